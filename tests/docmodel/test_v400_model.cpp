// The NF-e 4.00 model's own rules: its entry points, the types bound under
// each holder, the attributes, the lists and the signature namespace.

#include <gtest/gtest.h>

#include <type_traits>

#include "ModelCaseTable.h"
#include "docmodel/v400/procNFe_v400.h"

namespace {

using namespace procNFe_v400;
using Case = tezmo::test::ModelCase<IXMLTNfeProc>;

const std::string kNs = nfedom::kNFeNamespace;
const std::string kDsig = nfedom::kXmlDsigNamespace;

// The same tag is bound to the type its holder names.
static_assert(std::is_same_v<decltype(IXMLImposto().IPI()), IXMLTIpi>);
// impostoDevol has an IPI of its own type, which holds the returned amount instead of the full tax
// group. decltype does not run its expression, so these are checks at build time: a wrong binding
// stops the compilation.
static_assert(std::is_same_v<decltype(IXMLImpostoDevol().IPI()), IXMLIPI>);
static_assert(std::is_same_v<decltype(IXMLTransp().VeicTransp()), IXMLTVeiculo>);
// A list entry must have the same type as the single veicTransp, so a trailer is filled in with
// the same calls.
static_assert(std::is_same_v<decltype(IXMLTransp().Reboque().Get_Item(0)), IXMLTVeiculo>);
static_assert(std::is_same_v<decltype(IXMLInfNFe().Retirada()), decltype(IXMLInfNFe().Entrega())>);
static_assert(!std::is_same_v<IXMLTEnderEmi, IXMLTEndereco>);
static_assert(std::is_same_v<decltype(IXMLProd().NVE().Get_Item(0)), std::string>);

// Each row gives a label, the XML inside the root before the action, the action, the text it must
// return or the message of the error it must raise, and the XML inside the root afterwards. A
// sixth value, where present, is the root's attribute text with its leading space. The same rules
// hold across the rows: reading an absent element or attribute adds it empty, counting a list adds
// nothing, and a new element goes after its existing siblings unless Insert is used.
TEST(NFe400Model, TableOfCases) {
  // Serves as both input and expected output of its row, so an extra element would fail the
  // comparison. No signature is computed here.
  const std::string signedNFe = "<NFe><infNFe/><Signature xmlns=\"" + kDsig +
                                "\"><SignedInfo><Reference URI=\"#NFe1\"/></SignedInfo>"
                                "<SignatureValue>c2ln</SignatureValue></Signature></NFe>";
  const std::vector<Case> cases = {
      {"reading NFe/InfNFe/Ide/CUF nests four empty elements", "",
       [](auto& p) { return p.NFe().InfNFe().Ide().CUF(); }, "", "<NFe><infNFe><ide><cUF/></ide></infNFe></NFe>"},
      {"reading Versao adds it empty, setting replaces it", "",
       [](auto& p) { p.Versao(); p.SetVersao("4.00"); return p.Versao(); }, "4.00", "", " versao=\"4.00\""},
      {"CRT set before IE is written first", "",
       [](auto& p) { auto e = p.NFe().InfNFe().Emit(); e.SetCRT("3"); e.SetIE("1"); return std::string(); }, "",
       "<NFe><infNFe><emit><CRT>3</CRT><IE>1</IE></emit></infNFe></NFe>"},
      {"CPF of an emit holding CNPJ is appended after xNome",
       "<NFe><infNFe><emit><CNPJ>1</CNPJ><xNome>A</xNome></emit></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Emit().CPF(); }, "",
       "<NFe><infNFe><emit><CNPJ>1</CNPJ><xNome>A</xNome><CPF/></emit></infNFe></NFe>"},
      {"mod is the property Mod_", "",
       [](auto& p) { p.NFe().InfNFe().Ide().SetMod_("55"); return std::string(); }, "",
       "<NFe><infNFe><ide><mod>55</mod></ide></infNFe></NFe>"},
      {"reading the NFref list adds nothing", "<NFe><infNFe><ide/></infNFe></NFe>",
       [](auto& p) { return std::to_string(p.NFe().InfNFe().Ide().NFref().GetCount()); }, "0",
       "<NFe><infNFe><ide/></infNFe></NFe>"},
      {"three parsed NFref, the third's refNF reached",
       "<NFe><infNFe><ide><NFref><refNFe>1</refNFe></NFref><NFref><refCTe>2</refCTe></NFref>"
       "<NFref><refNF><nNF>3</nNF></refNF></NFref></ide></infNFe></NFe>",
       [](auto& p) {
         // The result 33 is the count 3 followed by the nNF text 3. Index 2 is the third entry,
         // the one that holds a refNF; another index would add an empty one and change the output.
         auto refs = p.NFe().InfNFe().Ide().NFref();
         return std::to_string(refs.GetCount()) + refs.Get_Item(2).RefNF().NNF();
       },
       "33",
       "<NFe><infNFe><ide><NFref><refNFe>1</refNFe></NFref><NFref><refCTe>2</refCTe></NFref>"
       "<NFref><refNF><nNF>3</nNF></refNF></NFref></ide></infNFe></NFe>"},
      {"RefNFe read on an NFref holding refNF is appended after it",
       "<NFe><infNFe><ide><NFref><refNF/></NFref></ide></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Ide().NFref().Get_Item(0).RefNFe(); }, "",
       "<NFe><infNFe><ide><NFref><refNF/><refNFe/></NFref></ide></infNFe></NFe>"},
      {"retirada and entrega are separate elements of one type", "",
       [](auto& p) {
         // inf is a handle on the element, so both writes reach the same infNFe. Reading Retirada
         // again at the end shows that writing E did not replace R.
         auto inf = p.NFe().InfNFe();
         inf.Retirada().SetXNome("R");
         inf.Entrega().SetXNome("E");
         return inf.Retirada().XNome();
       },
       "R", "<NFe><infNFe><retirada><xNome>R</xNome></retirada><entrega><xNome>E</xNome></entrega></infNFe></NFe>"},
      {"an autXML added after the items lands after them", "<NFe><infNFe><det nItem=\"1\"/></infNFe></NFe>",
       [](auto& p) { p.NFe().InfNFe().AutXML().Add().SetCNPJ("9"); return std::string(); }, "",
       "<NFe><infNFe><det nItem=\"1\"/><autXML><CNPJ>9</CNPJ></autXML></infNFe></NFe>"},
      {"nItem is an attribute of det", "",
       [](auto& p) { p.NFe().InfNFe().Det().Add().SetNItem("1"); return std::string(); }, "",
       "<NFe><infNFe><det nItem=\"1\"/></infNFe></NFe>"},
      {"Insert(0) on DI goes before cProd",
       "<NFe><infNFe><det><prod><cProd>1</cProd><DI><nDI>A</nDI></DI></prod></det></infNFe></NFe>",
       [](auto& p) {
         // di stays usable across the insertion and sees it: the count is 2 and the entries are B,
         // then A. Insert(0) puts the new element in front of cProd, and not merely in front of
         // the existing DI, so the model does not restore the order of the schema.
         auto di = p.NFe().InfNFe().Det().Get_Item(0).Prod().DI();
         di.Insert(0).SetNDI("B");
         return std::to_string(di.GetCount()) + di.Get_Item(0).NDI() + di.Get_Item(1).NDI();
       },
       "2BA",
       "<NFe><infNFe><det><prod><DI><nDI>B</nDI></DI><cProd>1</cProd><DI><nDI>A</nDI></DI></prod></det>"
       "</infNFe></NFe>"},
      {"an NVE added after CFOP lands after it and reads back as the code",
       "<NFe><infNFe><det><prod><NCM>1</NCM><CFOP>5102</CFOP></prod></det></infNFe></NFe>",
       [](auto& p) {
         // The list holds plain text, so Add takes the code directly. It appends after CFOP
         // although the schema wants NVE before it; a caller who needs valid output must add
         // elements in schema order.
         auto nve = p.NFe().InfNFe().Det().Get_Item(0).Prod().NVE();
         nve.Add("AA0001");
         return nve.Get_Item(0);
       },
       "AA0001", "<NFe><infNFe><det><prod><NCM>1</NCM><CFOP>5102</CFOP><NVE>AA0001</NVE></prod></det></infNFe></NFe>"},
      {"Get_Item(0) on an empty NVE list fails", "<NFe><infNFe><det><prod/></det></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Det().Get_Item(0).Prod().NVE().Get_Item(0); },
       "List index out of bounds (0)", "<NFe><infNFe><det><prod/></det></infNFe></NFe>"},
      {"an empty NVE item fails with the conversion error",
       "<NFe><infNFe><det><prod><NVE/></prod></det></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Det().Get_Item(0).Prod().NVE().Get_Item(0); },
       "Could not convert variant of type (Null) into type (String)",
       "<NFe><infNFe><det><prod><NVE/></prod></det></infNFe></NFe>"},
      {"Med gives the first med", "<NFe><infNFe><det><prod><med><vPMC>1</vPMC></med><med><vPMC>2</vPMC></med>"
                                  "</prod></det></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Det().Get_Item(0).Prod().Med().VPMC(); }, "1",
       "<NFe><infNFe><det><prod><med><vPMC>1</vPMC></med><med><vPMC>2</vPMC></med></prod></det></infNFe></NFe>"},
      {"nSerie of veicProd and of arma are their own elements", "<NFe><infNFe><det><prod/></det></infNFe></NFe>",
       [](auto& p) {
         auto prod = p.NFe().InfNFe().Det().Get_Item(0).Prod();
         prod.VeicProd().SetNSerie("V");
         prod.Arma().Add().SetNSerie("A");
         return prod.VeicProd().NSerie() + prod.Arma().Get_Item(0).NSerie();
       },
       "VA",
       "<NFe><infNFe><det><prod><veicProd><nSerie>V</nSerie></veicProd><arma><nSerie>A</nSerie></arma></prod>"
       "</det></infNFe></NFe>"},
      {"comb and med can both be filled; CIDE and encerrante live under comb",
       "<NFe><infNFe><det><prod/></det></infNFe></NFe>",
       [](auto& p) {
         // The second Comb() must find the comb that the first one made, otherwise encerrante
         // would land in another. Filling med as well is accepted: choosing a single product kind
         // is left to the caller.
         auto prod = p.NFe().InfNFe().Det().Get_Item(0).Prod();
         prod.Comb().CIDE().SetVCIDE("1");
         prod.Comb().Encerrante().SetNBico("2");
         prod.Med().SetVPMC("3");
         return std::string();
       },
       "",
       "<NFe><infNFe><det><prod><comb><CIDE><vCIDE>1</vCIDE></CIDE><encerrante><nBico>2</nBico></encerrante>"
       "</comb><med><vPMC>3</vPMC></med></prod></det></infNFe></NFe>"},
      {"an ICMS touched and nothing below it is <ICMS/>", "<NFe><infNFe><det/></infNFe></NFe>",
       [](auto& p) { p.NFe().InfNFe().Det().Get_Item(0).Imposto().ICMS(); return std::string(); }, "",
       "<NFe><infNFe><det><imposto><ICMS/></imposto></det></infNFe></NFe>"},
      {"reading ICMS00 of an ICMS60 item adds it after ICMS60",
       "<NFe><infNFe><det><imposto><ICMS><ICMS60><CST>60</CST></ICMS60></ICMS></imposto></det></infNFe></NFe>",
       [](auto& p) { return p.NFe().InfNFe().Det().Get_Item(0).Imposto().ICMS().ICMS00().CST(); }, "",
       "<NFe><infNFe><det><imposto><ICMS><ICMS60><CST>60</CST></ICMS60><ICMS00><CST/></ICMS00></ICMS>"
       "</imposto></det></infNFe></NFe>"},
      {"ICMS90 written vBC then pRedBC; ICMS51 keeps its small-letter names",
       "<NFe><infNFe><det/></infNFe></NFe>",
       [](auto& p) {
         // Repeated calls to ICMS90() and ICMS51() must find the group made by the first call.
         // Elements come out in the order of their first write, so the caller decides that vBC
         // precedes pRedBC. The ICMS51 setters used here keep the tag's small letter: SetpFCPDif
         // writes pFCPDif.
         auto icms = p.NFe().InfNFe().Det().Get_Item(0).Imposto().ICMS();
         icms.ICMS90().SetVBC("1");
         icms.ICMS90().SetPRedBC("2");
         icms.ICMS51().SetpFCPDif("3");
         icms.ICMS51().SetvFCPDif("4");
         icms.ICMS51().SetvFCPEfet("5");
         return std::string();
       },
       "",
       "<NFe><infNFe><det><imposto><ICMS><ICMS90><vBC>1</vBC><pRedBC>2</pRedBC></ICMS90><ICMS51>"
       "<pFCPDif>3</pFCPDif><vFCPDif>4</vFCPDif><vFCPEfet>5</vFCPEfet></ICMS51></ICMS></imposto></det>"
       "</infNFe></NFe>"},
      {"IPI is the full group under imposto and the returned amount under impostoDevol",
       "<NFe><infNFe><det/></infNFe></NFe>",
       [](auto& p) {
         // The two IPI() calls look alike but return different types, picked by the holder: CEnq
         // and IPITrib under imposto, VIPIDevol under impostoDevol.
         auto det = p.NFe().InfNFe().Det().Get_Item(0);
         det.Imposto().IPI().SetCEnq("999");
         det.Imposto().IPI().IPITrib().SetVIPI("1.00");
         det.ImpostoDevol().SetPDevol("100.00");
         det.ImpostoDevol().IPI().SetVIPIDevol("1.00");
         return std::string();
       },
       "",
       "<NFe><infNFe><det><imposto><IPI><cEnq>999</cEnq><IPITrib><vIPI>1.00</vIPI></IPITrib></IPI></imposto>"
       "<impostoDevol><pDevol>100.00</pDevol><IPI><vIPIDevol>1.00</vIPIDevol></IPI></impostoDevol></det>"
       "</infNFe></NFe>"},
      {"PISAliq then PISOutr keeps both; indSomaPISST keeps its small letter",
       "<NFe><infNFe><det/></infNFe></NFe>",
       [](auto& p) {
         // Setting PISOutr does not remove PISAliq, so code that changes an item's tax situation
         // cannot rely on the new group replacing the old one.
         auto imp = p.NFe().InfNFe().Det().Get_Item(0).Imposto();
         imp.PIS().PISAliq().SetCST("01");
         imp.PIS().PISOutr().SetCST("99");
         imp.PISST().SetindSomaPISST("1");
         imp.COFINSST().SetindSomaCOFINSST("0");
         return std::string();
       },
       "",
       "<NFe><infNFe><det><imposto><PIS><PISAliq><CST>01</CST></PISAliq><PISOutr><CST>99</CST></PISOutr></PIS>"
       "<PISST><indSomaPISST>1</indSomaPISST></PISST><COFINSST><indSomaCOFINSST>0</indSomaCOFINSST></COFINSST>"
       "</imposto></det></infNFe></NFe>"},
      {"the Reboque list never counts veicTransp; a reboque added after a vol lands after it",
       "<NFe><infNFe><transp><veicTransp><placa>A</placa></veicTransp><vol/></transp></infNFe></NFe>",
       [](auto& p) {
         // The result 1BA is one trailer, its plate B and the vehicle's plate A. Entries are
         // picked by the tag reboque, not by the type they share with veicTransp, so Get_Item(0)
         // is the trailer even though veicTransp comes first.
         auto transp = p.NFe().InfNFe().Transp();
         transp.Reboque().Add().SetPlaca("B");
         return std::to_string(transp.Reboque().GetCount()) + transp.Reboque().Get_Item(0).Placa() +
                transp.VeicTransp().Placa();
       },
       "1BA",
       "<NFe><infNFe><transp><veicTransp><placa>A</placa></veicTransp><vol/><reboque><placa>B</placa></reboque>"
       "</transp></infNFe></NFe>"},
      {"each vol has its own lacres", "<NFe><infNFe><transp><vol/><vol/></transp></infNFe></NFe>",
       [](auto& p) {
         auto vols = p.NFe().InfNFe().Transp().Vol();
         vols.Get_Item(1).Lacres().Add().SetNLacre("L2");
         return std::to_string(vols.Get_Item(0).Lacres().GetCount()) +
                std::to_string(vols.Get_Item(1).Lacres().GetCount());
       },
       "01", "<NFe><infNFe><transp><vol/><vol><lacres><nLacre>L2</nLacre></lacres></vol></transp></infNFe></NFe>"},
      {"xCampo and dia are attributes, read absent they are added empty",
       "<NFe><infNFe><infAdic><obsCont><xTexto>t</xTexto></obsCont></infAdic><cana><forDia/></cana></infNFe></NFe>",
       [](auto& p) {
         // XCampo of the obsCont and Dia of the forDia are absent, so reading them writes empty
         // attributes. The two reads touch different elements, so the order in which + evaluates
         // them does not matter.
         auto inf = p.NFe().InfNFe();
         inf.InfAdic().ObsFisco().Add().SetXCampo("c");
         return inf.InfAdic().ObsCont().Get_Item(0).XCampo() + inf.Cana().ForDia().Get_Item(0).Dia();
       },
       "",
       "<NFe><infNFe><infAdic><obsCont xCampo=\"\"><xTexto>t</xTexto></obsCont><obsFisco xCampo=\"c\"/></infAdic>"
       "<cana><forDia dia=\"\"/></cana></infNFe></NFe>"},
      {"a forDia added after qTotMes lands after it", "<NFe><infNFe><cana><qTotMes>1</qTotMes></cana></infNFe></NFe>",
       [](auto& p) { p.NFe().InfNFe().Cana().ForDia().Add().SetQtde("2"); return std::string(); }, "",
       "<NFe><infNFe><cana><qTotMes>1</qTotMes><forDia><qtde>2</qtde></forDia></cana></infNFe></NFe>"},
      {"each detPag has its own card", "",
       [](auto& p) {
         // Add returns the new detPag, so card is created inside that entry. Reading entry 0
         // afterwards must still give 01, not the 02 written last.
         auto pag = p.NFe().InfNFe().Pag();
         pag.DetPag().Add().Card().SetTBand("01");
         pag.DetPag().Add().Card().SetTBand("02");
         pag.SetVTroco("0.00");
         return pag.DetPag().Get_Item(0).Card().TBand();
       },
       "01",
       "<NFe><infNFe><pag><detPag><card><tBand>01</tBand></card></detPag><detPag><card><tBand>02</tBand></card>"
       "</detPag><vTroco>0.00</vTroco></pag></infNFe></NFe>"},
      {"infNFeSupl is a sibling of infNFe", "<NFe><infNFe/></NFe>",
       [](auto& p) { p.NFe().InfNFeSupl().SetUrlChave("u"); return std::string(); }, "",
       "<NFe><infNFe/><infNFeSupl><urlChave>u</urlChave></infNFeSupl></NFe>"},
      {"Signature of a signed NFe is the real one, nothing is appended", signedNFe,
       [](auto& p) {
         // The lookup has to match the XML-DSig namespace as well as the tag. Searching in the
         // NF-e namespace would miss this Signature and append an empty second one.
         auto sig = p.NFe().Signature();
         return sig.SignedInfo().Reference().URI() + " " + sig.SignatureValue().GetText();
       },
       "#NFe1 c2ln", signedNFe},
      {"a new Signature is made in the XML-DSig namespace; Type_ is the attribute Type", "<NFe/>",
       [](auto& p) { p.NFe().Signature().SignedInfo().Reference().SetType_("t"); return std::string(); }, "",
       "<NFe><Signature xmlns=\"" + kDsig + "\"><SignedInfo><Reference Type=\"t\"/></SignedInfo></Signature></NFe>"},
      {"the transforms of a reference are a list of their own",
       "<NFe><Signature xmlns=\"" + kDsig + "\"><SignedInfo><Reference><Transforms><Transform Algorithm=\"a\"/>"
       "<Transform Algorithm=\"b\"><XPath>x</XPath></Transform></Transforms></Reference></SignedInfo></Signature></NFe>",
       [](auto& p) {
         // The result 2bx is two transforms, then the algorithm and the first XPath text of the
         // second. Transforms is read with Get_Transform, also zero-based, in place of Get_Item.
         auto t = p.NFe().Signature().SignedInfo().Reference().Transforms();
         return std::to_string(t.GetCount()) + t.Get_Transform(1).Algorithm() + t.Get_Transform(1).Get_XPath(0);
       },
       "2bx",
       "<NFe><Signature xmlns=\"" + kDsig + "\"><SignedInfo><Reference><Transforms><Transform Algorithm=\"a\"/>"
       "<Transform Algorithm=\"b\"><XPath>x</XPath></Transform></Transforms></Reference></SignedInfo></Signature></NFe>"},
      {"CStat of a protNFe without infProt creates both", "",
       [](auto& p) { return p.ProtNFe().InfProt().CStat(); }, "", "<protNFe><infProt><cStat/></infProt></protNFe>"},
  };
  // The root tag is given once here, since the rows hold only what goes inside it. GetnfeProc
  // accepts plain text as well, so the lambda settles that the form taking a document is used.
  tezmo::test::RunModelCases<IXMLTNfeProc>(cases, "nfeProc",
                                           [](const nfedom::DocumentPtr& d) { return GetnfeProc(d); });
}

TEST(NFe400Model, NewnfeProcIsTheDeclarationAndAnEmptyRoot) {
  IXMLTNfeProc proc = NewnfeProc();
  // The declaration carries a version and no encoding, and a line break follows both it and the
  // root. The namespace sits on the root, so elements made below it need no xmlns.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<nfeProc xmlns=\"" + kNs + "\"/>\n",
            nfedom::DocumentXML(proc.GetOwnerDocument()));
}

TEST(NFe400Model, GetnfeProcOnAnEmptyDocumentMakesTheRoot) {
  auto doc = nfedom::NewDocument();
  // The handle returned is a temporary, yet versao is found in doc afterwards: the root is made
  // inside the given document and not in a copy.
  GetnfeProc(doc).SetVersao("4.00");
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\"/>\n", nfedom::DocumentXML(doc));
}

TEST(NFe400Model, GetnfeProcRefusesAnotherRootOrNamespace) {
  // The first has the right tag in no namespace, the second the right namespace on another tag,
  // the third the right tag in another namespace. Both must match for the root to bind.
  const std::vector<std::string> texts = {
      "<nfeProc versao=\"4.00\"><NFe/></nfeProc>",
      "<NFe xmlns=\"" + kNs + "\"><infNFe/></NFe>",
      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/cte\"/>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto doc = nfedom::ParseDocument(text);
    try {
      GetnfeProc(doc);
      ADD_FAILURE() << "bound";
    } catch (const nfedom::Error& e) {
      EXPECT_STREQ("Interface not supported", e.what());
    }
    // A refusal must leave the document as it was, unlike an empty document, which is given a
    // root. The texts have no layout and use short empty tags, so the written form differs just by
    // the declaration and the final line break.
    EXPECT_EQ("<?xml version=\"1.0\"?>\n" + text + "\n", nfedom::DocumentXML(doc));
  }
}

TEST(NFe400Model, TheNFeTextCarriesItsNamespaceAndParsesBackInIt) {
  IXMLTNfeProc proc = NewnfeProc();
  proc.NFe().InfNFe().SetId("NFe1");
  proc.NFe().InfNFe().Ide().SetNatOp("VENDA & REMESSA <TESTE>");
  const std::string xml = proc.NFe().GetXML();
  // The document declares the namespace on nfeProc, so GetXML has to put it on NFe for the text to
  // stand alone. Ampersand and angle brackets come out escaped.
  EXPECT_EQ("<NFe xmlns=\"" + kNs + "\"><infNFe Id=\"NFe1\"><ide><natOp>VENDA &amp; REMESSA &lt;TESTE&gt;</natOp>"
            "</ide></infNFe></NFe>",
            xml);
  nfedom::Node nfe = nfedom::BindRoot(nfedom::ParseDocument(xml), "NFe", nfedom::kNFeNamespace);
  // The value comes back with its plain characters: escaping is done in writing and undone in
  // parsing.
  EXPECT_EQ("VENDA & REMESSA <TESTE>", nfedom::As<IXMLTNFe>(nfe).InfNFe().Ide().NatOp());
}

}  // namespace
