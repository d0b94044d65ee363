/*
 * Binds a new document, whose missing root makes BindRoot add and namespace one.
 */
#include "docmodel/dfe/distDFeInt_v100.h"

namespace distDFeInt_v100 {

IXMLDistDFeInt NewdistDFeInt() {
  return nfedom::As<IXMLDistDFeInt>(
      nfedom::BindRoot(nfedom::NewDocument(), "distDFeInt", nfedom::kNFeNamespace));
}

}  // namespace distDFeInt_v100
