#pragma once
// The DF-e distribution answer retDistDFeInt. loteDistDFeInt is itself the
// list of its docZip items; the document a docZip carries (the Base64 text
// of a gzip stream) is the item's own text, GetText().
//
//   auto resposta = retDistDFeInt_v100::GetretDistDFeInt(nfedom::ParseDocument(xml));
//   auto lote = resposta.LoteDistDFeInt();
//   for (int i = 0; i < lote.GetCount(); ++i)
//     use(lote.Get_DocZip(i).Schema(), lote.Get_DocZip(i).NSU(), lote.Get_DocZip(i).GetText());

#include "docmodel/nfedom.h"

namespace retDistDFeInt_v100 {

NFEDOM_NODE(IXMLRetDistDFeInt_loteDistDFeInt_docZip)
  NFEDOM_ATTR(NSU, "NSU")
  NFEDOM_ATTR(Schema, "schema")
NFEDOM_END

NFEDOM_NODE(IXMLRetDistDFeInt_loteDistDFeInt)
  NFEDOM_SELF_LIST(IXMLRetDistDFeInt_loteDistDFeInt_docZip, Get_DocZip, "docZip")
NFEDOM_END

NFEDOM_NODE(IXMLRetDistDFeInt)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_TEXT(TpAmb, "tpAmb")
  NFEDOM_TEXT(VerAplic, "verAplic")
  NFEDOM_TEXT(CStat, "cStat")
  NFEDOM_TEXT(XMotivo, "xMotivo")
  NFEDOM_TEXT(DhResp, "dhResp")
  NFEDOM_TEXT(UltNSU, "ultNSU")
  NFEDOM_TEXT(MaxNSU, "maxNSU")
  NFEDOM_CHILD(IXMLRetDistDFeInt_loteDistDFeInt, LoteDistDFeInt, "loteDistDFeInt")
NFEDOM_END

// The root "retDistDFeInt" of the NF-e namespace; another root fails with
// "Interface not supported".
IXMLRetDistDFeInt GetretDistDFeInt(const nfedom::DocumentPtr& doc);

}  // namespace retDistDFeInt_v100
