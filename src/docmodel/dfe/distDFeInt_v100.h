#pragma once
// The DF-e distribution request distDFeInt: the company's tax number (CNPJ
// or CPF) and either the last NSU already seen (distNSU) or one NSU to
// fetch (consNSU). The binding enforces neither choice: only the members a
// caller touches appear in the document.
//
//   distDFeInt_v100::IXMLDistDFeInt pedido = distDFeInt_v100::NewdistDFeInt();
//   pedido.SetVersao("1.01"); pedido.SetTpAmb("2"); pedido.SetCUFAutor("35");
//   pedido.SetCNPJ(cnpj); pedido.DistNSU().SetUltNSU("000000000012340");
//   const std::string xml = pedido.GetXML();

#include "docmodel/nfedom.h"

namespace distDFeInt_v100 {

NFEDOM_NODE(IXMLDistDFeInt_distNSU)
  NFEDOM_TEXT(UltNSU, "ultNSU")
NFEDOM_END

NFEDOM_NODE(IXMLDistDFeInt_consNSU)
  NFEDOM_TEXT(NSU, "NSU")
NFEDOM_END

NFEDOM_NODE(IXMLDistDFeInt)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_TEXT(TpAmb, "tpAmb")
  NFEDOM_TEXT(CUFAutor, "cUFAutor")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_CHILD(IXMLDistDFeInt_distNSU, DistNSU, "distNSU")
  NFEDOM_CHILD(IXMLDistDFeInt_consNSU, ConsNSU, "consNSU")
NFEDOM_END

// A new document holding only an empty "distDFeInt" that declares the NF-e
// namespace as its default namespace.
IXMLDistDFeInt NewdistDFeInt();

}  // namespace distDFeInt_v100
