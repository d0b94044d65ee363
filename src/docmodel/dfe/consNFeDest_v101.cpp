/*
 * Starts the request on a fresh rootless document, so BindRoot creates the root.
 */
#include "docmodel/dfe/consNFeDest_v101.h"

namespace consNFeDest_v101 {

IXMLTConsNFeDest NewconsNFeDest() {
  return nfedom::As<IXMLTConsNFeDest>(
      nfedom::BindRoot(nfedom::NewDocument(), "consNFeDest", nfedom::kNFeNamespace));
}

}  // namespace consNFeDest_v101
