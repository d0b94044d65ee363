/*
 * Types a summary's root; a rootless document gains an empty one instead.
 */
#include "docmodel/dfe/resNFe_v100.h"

namespace resNFe_v100 {

IXMLResNFe GetresNFe(const nfedom::DocumentPtr& doc) {
  return nfedom::As<IXMLResNFe>(nfedom::BindRoot(doc, "resNFe", nfedom::kNFeNamespace));
}

}  // namespace resNFe_v100
