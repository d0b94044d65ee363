/*
 * Types the answer's root, matching its name exactly but its namespace regardless of case.
 */
#include "docmodel/dfe/retDistDFeInt_v100.h"

namespace retDistDFeInt_v100 {

IXMLRetDistDFeInt GetretDistDFeInt(const nfedom::DocumentPtr& doc) {
  return nfedom::As<IXMLRetDistDFeInt>(nfedom::BindRoot(doc, "retDistDFeInt", nfedom::kNFeNamespace));
}

}  // namespace retDistDFeInt_v100
