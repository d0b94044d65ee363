#pragma once
// The summary of an NF-e addressed to a company (resNFe), as the DF-e
// distribution delivers it. The issuer is named by CNPJ or by CPF.

#include "docmodel/nfedom.h"

namespace resNFe_v100 {

NFEDOM_NODE(IXMLResNFe)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_TEXT(ChNFe, "chNFe")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_TEXT(XNome, "xNome")
  NFEDOM_TEXT(IE, "IE")
  NFEDOM_TEXT(DhEmi, "dhEmi")
  NFEDOM_TEXT(TpNF, "tpNF")
  NFEDOM_TEXT(VNF, "vNF")
  NFEDOM_TEXT(DigVal, "digVal")
  NFEDOM_TEXT(DhRecbto, "dhRecbto")
  NFEDOM_TEXT(NProt, "nProt")
  NFEDOM_TEXT(CSitNFe, "cSitNFe")
NFEDOM_END

// The root "resNFe" of the NF-e namespace; another root fails with
// "Interface not supported".
IXMLResNFe GetresNFe(const nfedom::DocumentPtr& doc);

}  // namespace resNFe_v100
