// What sets the 3.10 model apart: the members that only one layout has, the
// payment and medicine lists, the types bound per holder, the signature
// namespace, and the failure texts as the 3.10 types raise them.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "ModelCaseTable.h"
#include "docmodel/v310/procNFe_v310.h"
#include "docmodel/v400/procNFe_v400.h"

namespace {

namespace v310 = procNFe_v310;
namespace v400 = procNFe_v400;

// The two models are separate types: no handle of one converts to the other.
static_assert(!std::is_convertible_v<v400::IXMLTNfeProc, v310::IXMLTNfeProc>);
// Each direction needs its own assertion, because std::is_convertible_v looks one way only.
// Nothing here runs: a handle that converted would stop the build.
static_assert(!std::is_convertible_v<v310::IXMLTNfeProc, v400::IXMLTNfeProc>);
static_assert(!std::is_convertible_v<v400::IXMLTotal, v310::IXMLTotal>);
static_assert(!std::is_convertible_v<v400::IXMLPag, v310::IXMLPag>);

// Each holder binds the tag to its own type.
static_assert(std::is_same_v<decltype(v310::IXMLImposto().IPI()), v310::IXMLTIpi>);
// The calls stand inside decltype and are never run, so an unassigned handle will do. The same
// accessor IPI() gives IXMLTIpi under IXMLImposto and IXMLIPI under IXMLImpostoDevol.
static_assert(std::is_same_v<decltype(v310::IXMLImpostoDevol().IPI()), v310::IXMLIPI>);
static_assert(std::is_same_v<decltype(v310::IXMLInfNFe().Retirada()), v310::IXMLTLocal>);
static_assert(std::is_same_v<decltype(v310::IXMLInfNFe().Entrega()), v310::IXMLTLocal>);
static_assert(std::is_same_v<decltype(v310::IXMLTransp().Reboque().Get_Item(0)), v310::IXMLTVeiculo>);
static_assert(!std::is_same_v<v310::IXMLTEnderEmi, v310::IXMLTEndereco>);
// Payment and medicine are lists in 3.10, single children in 4.00.
static_assert(std::is_same_v<decltype(v310::IXMLInfNFe().Pag()), v310::IXMLPagList>);
// The difference matters to callers: a list with nothing in it just counts 0, whereas touching an
// absent single child creates it.
static_assert(std::is_same_v<decltype(v310::IXMLProd().Med()), v310::IXMLMedList>);
static_assert(std::is_same_v<decltype(v400::IXMLInfNFe().Pag()), v400::IXMLPag>);
static_assert(std::is_same_v<decltype(v400::IXMLProd().Med()), v400::IXMLMed>);

// Members that one layout has and the other lacks, each checked on both sides.
#define TEZMO_CONCEITO_MEMBRO(Membro) \
  template <class T>                  \
  concept Tem##Membro = requires(const T& t) { t.Membro(); };
// One use makes two assertions on types of the same name: TEZMO_SO_EM(TemIndPag, v310, v400,
// IXMLIde) requires IndPag() on v310::IXMLIde and forbids it on v400::IXMLIde. The second half is
// what catches a member copied into the wrong layout.
#define TEZMO_SO_EM(Tem, Modelo, Outro, Tipo)                 \
  static_assert(Tem<Modelo::Tipo>, #Tem " in " #Modelo);      \
  static_assert(!Tem<Outro::Tipo>, "no " #Tem " in " #Outro);

// Each line defines a concept named Tem plus the member as spelled, so indSomaPISST gives
// TemindSomaPISST. It asks whether the reader can be called on a const handle; the type it returns
// is not checked. A misspelled member would be missing on both sides and so fail the assertion
// that wants it present.
TEZMO_CONCEITO_MEMBRO(IndPag)
TEZMO_CONCEITO_MEMBRO(IndIntermed)
TEZMO_CONCEITO_MEMBRO(InfIntermed)
TEZMO_CONCEITO_MEMBRO(InfRespTec)
TEZMO_CONCEITO_MEMBRO(XNome)
TEZMO_CONCEITO_MEMBRO(Email)
TEZMO_CONCEITO_MEMBRO(CBarra)
TEZMO_CONCEITO_MEMBRO(CBenef)
TEZMO_CONCEITO_MEMBRO(Rastro)
TEZMO_CONCEITO_MEMBRO(NLote)
TEZMO_CONCEITO_MEMBRO(CProdANVISA)
TEZMO_CONCEITO_MEMBRO(PMixGN)
TEZMO_CONCEITO_MEMBRO(DescANP)
TEZMO_CONCEITO_MEMBRO(PFCP)
TEZMO_CONCEITO_MEMBRO(VBCFCPUFDest)
TEZMO_CONCEITO_MEMBRO(ClEnq)
TEZMO_CONCEITO_MEMBRO(indSomaPISST)
TEZMO_CONCEITO_MEMBRO(indSomaCOFINSST)
TEZMO_CONCEITO_MEMBRO(VFCP)
TEZMO_CONCEITO_MEMBRO(VFCPST)
TEZMO_CONCEITO_MEMBRO(VFCPSTRet)
TEZMO_CONCEITO_MEMBRO(VIPIDevol)
TEZMO_CONCEITO_MEMBRO(TPag)
TEZMO_CONCEITO_MEMBRO(VTroco)
TEZMO_CONCEITO_MEMBRO(UrlChave)
TEZMO_CONCEITO_MEMBRO(CMsg)

TEZMO_SO_EM(TemIndPag, v310, v400, IXMLIde)
TEZMO_SO_EM(TemIndIntermed, v400, v310, IXMLIde)
TEZMO_SO_EM(TemInfIntermed, v400, v310, IXMLInfNFe)
TEZMO_SO_EM(TemInfRespTec, v400, v310, IXMLInfNFe)
TEZMO_SO_EM(TemXNome, v400, v310, IXMLTLocal)
TEZMO_SO_EM(TemEmail, v400, v310, IXMLTLocal)
TEZMO_SO_EM(TemCBarra, v400, v310, IXMLProd)
TEZMO_SO_EM(TemCBenef, v400, v310, IXMLProd)
TEZMO_SO_EM(TemRastro, v400, v310, IXMLProd)
TEZMO_SO_EM(TemNLote, v310, v400, IXMLMed)
TEZMO_SO_EM(TemCProdANVISA, v400, v310, IXMLMed)
TEZMO_SO_EM(TemPMixGN, v310, v400, IXMLComb)
TEZMO_SO_EM(TemDescANP, v400, v310, IXMLComb)
TEZMO_SO_EM(TemPFCP, v400, v310, IXMLICMS00)
TEZMO_SO_EM(TemVBCFCPUFDest, v400, v310, IXMLICMSUFDest)
TEZMO_SO_EM(TemClEnq, v310, v400, IXMLTIpi)
TEZMO_SO_EM(TemindSomaPISST, v400, v310, IXMLPISST)
TEZMO_SO_EM(TemindSomaCOFINSST, v400, v310, IXMLCOFINSST)
TEZMO_SO_EM(TemVFCP, v400, v310, IXMLICMSTot)
TEZMO_SO_EM(TemVFCPST, v400, v310, IXMLICMSTot)
TEZMO_SO_EM(TemVFCPSTRet, v400, v310, IXMLICMSTot)
TEZMO_SO_EM(TemVIPIDevol, v400, v310, IXMLICMSTot)
TEZMO_SO_EM(TemTPag, v310, v400, IXMLPag)
TEZMO_SO_EM(TemVTroco, v400, v310, IXMLPag)
TEZMO_SO_EM(TemUrlChave, v400, v310, IXMLInfNFeSupl)
TEZMO_SO_EM(TemCMsg, v400, v310, IXMLInfProt)

using Caso = tezmo::test::ModelCase<v310::IXMLTNfeProc>;
const std::string kDsig = nfedom::kXmlDsigNamespace;

TEST(ProcNFeV310Diferencas, TabelaDeCasos) {
  const std::string assinatura = "<Signature xmlns=\"" + kDsig +
                                 "\"><SignedInfo><Reference URI=\"#X\"/></SignedInfo>"
                                 "<SignatureValue>c2ln</SignatureValue></Signature>";
  const std::string assinada = "<NFe><infNFe/>" + assinatura + "</NFe><protNFe><infProt/>" + assinatura + "</protNFe>";
  const std::string transforms = "<NFe><Signature xmlns=\"" + kDsig +
                                 "\"><SignedInfo><Reference><Transforms><Transform Algorithm=\"a\"><XPath/>"
                                 "</Transform></Transforms></Reference></SignedInfo></Signature></NFe>";
  // A row gives the name, the content of nfeProc before, the action, its result or the message of
  // its error, and the content after. Since reading can add elements, the last field is stated for
  // reads too.
  const std::vector<Caso> casos = {
      {"indPag belongs to ide and follows natOp when set after it", "",
       [](auto& p) {
         // The document starts empty, so this chain creates NFe, infNFe and ide on the way. The
         // elements then follow the order of the setters; SetMod_ writes the tag mod, without the
         // underscore.
         auto ide = p.NFe().InfNFe().Ide();
         ide.SetNatOp("VENDA");
         ide.SetIndPag("1");
         ide.SetMod_("55");
         return ide.IndPag();
       },
       "1", "<NFe><infNFe><ide><natOp>VENDA</natOp><indPag>1</indPag><mod>55</mod></ide></infNFe></NFe>"},
      {"clEnq is the first member of IPI", "<NFe><infNFe><det/></infNFe></NFe>",
       [](auto& p) {
         // The det is in the input because a list does not create items on reading; imposto, IPI
         // and IPINT are single children and come into being as they are touched.
         auto ipi = p.NFe().InfNFe().Det().Get_Item(0).Imposto().IPI();
         ipi.SetClEnq("99999");
         ipi.SetCEnq("999");
         ipi.IPINT().SetCST("53");
         return std::string();
       },
       "",
       "<NFe><infNFe><det><imposto><IPI><clEnq>99999</clEnq><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"
       "</imposto></det></infNFe></NFe>"},
      {"two payments are two pag under infNFe, each with its own card", "<NFe><infNFe><transp/></infNFe></NFe>",
       [](auto& p) {
         // Taking the list adds nothing to the document; each Add appends one pag to infNFe. The
         // result "202" is the count 2 followed by the tBand "02" of the second.
         auto pag = p.NFe().InfNFe().Pag();
         auto dinheiro = pag.Add();
         dinheiro.SetTPag("01");
         dinheiro.SetVPag("10.00");
         auto cartao = pag.Add();
         cartao.SetTPag("03");
         // Card() creates the card inside this pag only; asking the first pag for it would add an
         // empty one there.
         cartao.Card().SetTBand("02");
         return std::to_string(pag.GetCount()) + pag.Get_Item(1).Card().TBand();
       },
       "202",
       "<NFe><infNFe><transp/><pag><tPag>01</tPag><vPag>10.00</vPag></pag><pag><tPag>03</tPag><card>"
       "<tBand>02</tBand></card></pag></infNFe></NFe>"},
      {"a pag added after infAdic was touched lands after it",
       "<NFe><infNFe><infAdic><infCpl>x</infCpl></infAdic></infNFe></NFe>",
       [](auto& p) { p.NFe().InfNFe().Pag().Add().SetTPag("01"); return std::string(); }, "",
       "<NFe><infNFe><infAdic><infCpl>x</infCpl></infAdic><pag><tPag>01</tPag></pag></infNFe></NFe>"},
      {"med is a list of batches in document order",
       "<NFe><infNFe><det><prod><med><nLote>A</nLote></med><med><nLote>B</nLote></med><med><nLote>C</nLote></med>"
       "</prod></det><det><prod/></det></infNFe></NFe>",
       [](auto& p) {
         // The result "3B0" is three med in the first det, the nLote of the one at index 1, and
         // none in the second det. There the list is only counted, so the empty prod stays as it
         // is.
         auto det = p.NFe().InfNFe().Det();
         return std::to_string(det.Get_Item(0).Prod().Med().GetCount()) + det.Get_Item(0).Prod().Med().Get_Item(1).NLote() +
                std::to_string(det.Get_Item(1).Prod().Med().GetCount());
       },
       "3B0",
       "<NFe><infNFe><det><prod><med><nLote>A</nLote></med><med><nLote>B</nLote></med><med><nLote>C</nLote></med>"
       "</prod></det><det><prod/></det></infNFe></NFe>"},
      {"pMixGN stands between cProdANP and CODIF", "<NFe><infNFe><det><prod/></det></infNFe></NFe>",
       [](auto& p) {
         auto comb = p.NFe().InfNFe().Det().Get_Item(0).Prod().Comb();
         comb.SetCProdANP("320102001");
         comb.SetPMixGN("0.50");
         comb.SetCODIF("1");
         return std::string();
       },
       "",
       "<NFe><infNFe><det><prod><comb><cProdANP>320102001</cProdANP><pMixGN>0.50</pMixGN><CODIF>1</CODIF></comb>"
       "</prod></det></infNFe></NFe>"},
      {"retirada and entrega are two elements of the place type", "",
       [](auto& p) {
         // Both members have the type IXMLTLocal, so only the tag keeps them apart. The second
         // Entrega() finds the element the first one made, which is why UF joins its CNPJ.
         auto inf = p.NFe().InfNFe();
         inf.Retirada().SetCNPJ("1");
         inf.Entrega().SetCNPJ("2");
         inf.Entrega().SetUF("MG");
         return inf.Retirada().CNPJ();
       },
       "1",
       "<NFe><infNFe><retirada><CNPJ>1</CNPJ></retirada><entrega><CNPJ>2</CNPJ><UF>MG</UF></entrega></infNFe></NFe>"},
      {"Insert(0) of NFref lands ahead of the text members; the list counts NFref only",
       "<NFe><infNFe><ide><cUF>35</cUF><NFref><refNFe>A</refNFe></NFref></ide></infNFe></NFe>",
       [](auto& p) {
         // Insert counts every child of ide, Get_Item only the NFref. Position 0 is therefore
         // ahead of cUF, and the new entry becomes item 0 while A moves to item 1: "2BA" is the
         // count and the two keys in order.
         auto refs = p.NFe().InfNFe().Ide().NFref();
         refs.Insert(0).SetRefNFe("B");
         return std::to_string(refs.GetCount()) + refs.Get_Item(0).RefNFe() + refs.Get_Item(1).RefNFe();
       },
       "2BA",
       "<NFe><infNFe><ide><NFref><refNFe>B</refNFe></NFref><cUF>35</cUF><NFref><refNFe>A</refNFe></NFref></ide>"
       "</infNFe></NFe>"},
      {"Insert beyond the children of ide fails and changes nothing", "<NFe><infNFe><ide><cUF>35</cUF></ide></infNFe></NFe>",
       [](auto& p) { p.NFe().InfNFe().Ide().NFref().Insert(2); return std::string(); }, "Argument out of range",
       "<NFe><infNFe><ide><cUF>35</cUF></ide></infNFe></NFe>"},
      {"Get_Item(2) of a det list of two fails", "",
       [](auto& p) {
         // The read at index 2 throws, so the return below is not reached. The two det added
         // before it stay in the document: the failure undoes nothing done earlier.
         auto det = p.NFe().InfNFe().Det();
         det.Add().SetNItem("1");
         det.Add().SetNItem("2");
         det.Get_Item(2);
         return std::string();
       },
       "List index out of bounds (2)", "<NFe><infNFe><det nItem=\"1\"/><det nItem=\"2\"/></infNFe></NFe>"},
      {"a cUF holding an element fails to read", "<NFe><infNFe><ide><cUF><b/></cUF></ide></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Ide().CUF(); }, "Element \"cUF\" does not contain a single text node",
       "<NFe><infNFe><ide><cUF><b/></cUF></ide></infNFe></NFe>"},
      {"and to write", "<NFe><infNFe><ide><cUF><b/></cUF></ide></infNFe></NFe>",
       [](auto& p) { p.NFe().InfNFe().Ide().SetCUF("35"); return std::string(); },
       "Element \"cUF\" does not contain a single text node", "<NFe><infNFe><ide><cUF><b/></cUF></ide></infNFe></NFe>"},
      {"an empty NVE item fails with the conversion error", "<NFe><infNFe><det><prod/></det></infNFe></NFe>",
       [](auto& p) {
         // Adding the empty text succeeds and leaves an NVE in the document; it is the read that
         // throws. The XPath in the next row behaves differently and reads as empty.
         auto nve = p.NFe().InfNFe().Det().Get_Item(0).Prod().NVE();
         nve.Add("");
         return nve.Get_Item(0);
       },
       "Could not convert variant of type (Null) into type (String)",
       "<NFe><infNFe><det><prod><NVE></NVE></prod></det></infNFe></NFe>"},
      {"a Transform counts its XPath items, not its attribute; an empty XPath reads empty", transforms,
       [](auto& p) {
         // Algorithm is an attribute and XPath a child, so the count is 1. The brackets make the
         // empty text visible in the result.
         auto t = p.NFe().Signature().SignedInfo().Reference().Transforms().Get_Transform(0);
         return std::to_string(t.GetCount()) + "[" + t.Get_XPath(0) + "]";
       },
       "1[]", transforms},
      {"Get_Transform(count) fails", transforms,
       [](auto& p) { p.NFe().Signature().SignedInfo().Reference().Transforms().Get_Transform(1); return std::string(); },
       "List index out of bounds (1)", transforms},
      {"the signatures of NFe and protNFe are the signer's elements", assinada,
       [](auto& p) {
         // URI() reads an attribute, while SignatureValue() is a node whose content comes from
         // GetText(). The Base64 stays as written: "#X" and "c2ln" joined give the result.
         return p.NFe().Signature().SignedInfo().Reference().URI() + p.ProtNFe().Signature().SignatureValue().GetText();
       },
       "#Xc2ln", assinada},
      {"a new protNFe Signature is made in the XML-DSig namespace after infProt", "",
       [](auto& p) {
         // The order of the calls puts infProt before Signature. The namespace declaration is
         // written on Signature itself, as its parent is in another namespace; versao and Id are
         // attributes and play no part in the order of the elements.
         auto prot = p.ProtNFe();
         prot.SetVersao("3.10");
         prot.InfProt().SetCStat("100");
         prot.Signature().SetId("S1");
         return std::string();
       },
       "",
       "<protNFe versao=\"3.10\"><infProt><cStat>100</cStat></infProt><Signature xmlns=\"" + kDsig +
           "\" Id=\"S1\"/></protNFe>"},
      {"Type_ is the attribute Type of Reference, URI beside it", "<NFe/>",
       [](auto& p) {
         // The missing Signature and the levels under it are created on the way. Type_ has its
         // underscore in C++ only; the attribute is written as Type, after URI because it is set
         // second.
         auto ref = p.NFe().Signature().SignedInfo().Reference();
         ref.SetURI("#NFe1");
         ref.SetType_("t");
         return ref.Type_();
       },
       "t",
       "<NFe><Signature xmlns=\"" + kDsig + "\"><SignedInfo><Reference URI=\"#NFe1\" Type=\"t\"/></SignedInfo>"
       "</Signature></NFe>"},
      {"a 4.00 ICMS00 keeps pFCP; a 3.10 member is appended after it",
       "<NFe><infNFe><det><imposto><ICMS><ICMS00><vICMS>1</vICMS><pFCP>2</pFCP></ICMS00></ICMS></imposto></det>"
       "</infNFe></NFe>",
       [](auto& p) {
         // ICMS00 has no pFCP member in this model, yet the element stays, because a binding
         // touches only what it is asked for. pICMS is absent, so setting it appends it as the
         // last child, behind the undeclared element as well.
         auto g = p.NFe().InfNFe().Det().Get_Item(0).Imposto().ICMS().ICMS00();
         g.SetPICMS("18.00");
         return g.VICMS();
       },
       "1",
       "<NFe><infNFe><det><imposto><ICMS><ICMS00><vICMS>1</vICMS><pFCP>2</pFCP><pICMS>18.00</pICMS></ICMS00>"
       "</ICMS></imposto></det></infNFe></NFe>"},
      {"reading a group through an absent imposto creates the chain", "<NFe><infNFe><det/></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Det().Get_Item(0).Imposto().ICMS().ICMS40().CST(); }, "",
       "<NFe><infNFe><det><imposto><ICMS><ICMS40><CST/></ICMS40></ICMS></imposto></det></infNFe></NFe>"},
  };
  tezmo::test::RunModelCases<v310::IXMLTNfeProc>(casos, "nfeProc",
                                                 [](const nfedom::DocumentPtr& d) { return v310::GetnfeProc(d); });
}

TEST(ProcNFeV310Diferencas, NewnfeProcEhADeclaracaoEUmaRaizVazia) {
  // The owner document is serialised rather than the root, because the declaration belongs to the
  // document. The root has no versao until a caller sets it.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<nfeProc xmlns=\"" + std::string(nfedom::kNFeNamespace) + "\"/>\n",
            nfedom::DocumentXML(v310::NewnfeProc().GetOwnerDocument()));
}

}  // namespace
