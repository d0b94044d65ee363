#pragma once
// NfeView: read-only access to a parsed authorised NF-e (nfeProc) for the
// received-document converter.
//
// Paths name child elements by their local name, "/" between levels
// ("prod/comb/CIDE/qBCProd"); a last step "@name" reads an attribute. Only
// elements of the NF-e namespace (or of none) are seen, so the signature is
// never mistaken for a group, and a prefix ("ns2:protNFe") makes no
// difference. Reading never changes the document: an absent element reads
// as an empty text, an absent group as an empty list, which is what the
// record mapper relies on. Lists are gathered in one pass over the holder's
// children, so a conversion takes time linear in the document's size.
//
// Every member is virtual so that tests can put a failing view in place of
// the real one.

#include <string>
#include <vector>

#include "docmodel/nfedom.h"

struct _xmlNode;

namespace xml2txt {

class NfeView {
 public:
  // One element of the document; a null handle stands for an absent one.
  using No = const _xmlNode*;

  explicit NfeView(nfedom::DocumentPtr documento);
  virtual ~NfeView() = default;

  // The root element (null for a document without one).
  virtual No Raiz() const;
  // The element at `caminho` below `base`; null when any step is absent.
  virtual No Elemento(No base, const std::string& caminho) const;
  // Every element named by the last step of `caminho`, in document order,
  // below the element of the other steps.
  virtual std::vector<No> Lista(No base, const std::string& caminho) const;
  // The text at `caminho` below `base` (element or "@attribute"): the
  // element's text and CDATA content as stored; "" when absent. An empty
  // path reads `base` itself.
  virtual std::string Texto(No base, const std::string& caminho) const;

  // True when the root is nfeProc in the NF-e namespace and holds NFe/infNFe:
  // the only documents the converter takes.
  bool NfeAutorizada() const;

 private:
  nfedom::DocumentPtr FDocumento;
};

}  // namespace xml2txt
