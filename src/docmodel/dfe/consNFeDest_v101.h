#pragma once
// The request consNFeDest of the older addressee consultation service.

#include "docmodel/nfedom.h"

namespace consNFeDest_v101 {

NFEDOM_NODE(IXMLTConsNFeDest)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_TEXT(TpAmb, "tpAmb")
  NFEDOM_TEXT(XServ, "xServ")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(IndNFe, "indNFe")
  NFEDOM_TEXT(IndEmi, "indEmi")
  NFEDOM_TEXT(UltNSU, "ultNSU")
NFEDOM_END

// A new document holding only an empty "consNFeDest" that declares the
// NF-e namespace as its default namespace.
IXMLTConsNFeDest NewconsNFeDest();

}  // namespace consNFeDest_v101
