/*
 * Binds the root handle of the model: parsed text and new documents alike pass through the
 * DocumentPtr overload and its BindRoot call.
 */
#include "docmodel/v310/procNFe_v310.h"

namespace procNFe_v310 {

IXMLTNfeProc GetnfeProc(const nfedom::DocumentPtr& doc) {
  return nfedom::As<IXMLTNfeProc>(nfedom::BindRoot(doc, "nfeProc", nfedom::kNFeNamespace));
}

IXMLTNfeProc GetnfeProc(const std::string& xmlText) { return GetnfeProc(nfedom::ParseDocument(xmlText)); }

IXMLTNfeProc NewnfeProc() { return GetnfeProc(nfedom::NewDocument()); }

}  // namespace procNFe_v310
