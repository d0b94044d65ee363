/*
 * Binds XML text, a parsed document or a new one to the typed nfeProc root, all through the
 * DocumentPtr overload.
 */
#include "docmodel/v400/procNFe_v400.h"

namespace procNFe_v400 {

IXMLTNfeProc GetnfeProc(const nfedom::DocumentPtr& doc) {
  return nfedom::As<IXMLTNfeProc>(nfedom::BindRoot(doc, "nfeProc", nfedom::kNFeNamespace));
}

IXMLTNfeProc GetnfeProc(const std::string& xmlText) { return GetnfeProc(nfedom::ParseDocument(xmlText)); }

IXMLTNfeProc NewnfeProc() { return GetnfeProc(nfedom::NewDocument()); }

}  // namespace procNFe_v400
