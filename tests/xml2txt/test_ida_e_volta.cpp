// Round trips: the converter's TXT, fed to the emission builder of its
// layout, gives back the values of the original document.
//
// Layout 4.00 goes through the 4.00 builder and is compared element by
// element. For layout 3.10 the TXT is compared with the 3.10 model's reading
// of the original document.

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <map>
#include <regex>
#include <set>

#include "NfeTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "docmodel/v310/procNFe_v310.h"
#include "foundation/txt/uTxtFramework.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"
#include "xml2txt/uConversaoEntrada.h"

namespace {

using namespace tezmo::test;
using xml2txt::Layout;

// Every leaf value below an element, by path: local names, "[k]" for the
// k-th of siblings of one name, "@name" for attributes.
void Folhas(const xmlNode* no, const std::string& caminho, std::map<std::string, std::string>& folhas) {
  // xmlNodeGetContent returns a copy that the caller frees, here and below. The cast works because
  // libxml2 gives attributes and nodes the same leading members.
  for (const xmlAttr* a = no->properties; a != nullptr; a = a->next) {
    xmlChar* valor = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    folhas[caminho + "/@" + reinterpret_cast<const char*>(a->name)] = reinterpret_cast<const char*>(valor);
    xmlFree(valor);
  }
  // Counted per name and from 0, so two det give det[0] and det[1] whatever other elements stand
  // between them.
  std::map<std::string, int> vistos;
  bool temFilho = false;
  for (const xmlNode* f = no->children; f != nullptr; f = f->next) {
    // Skipping text and comments keeps the indentation of the source from counting as content.
    if (f->type != XML_ELEMENT_NODE) continue;
    temFilho = true;
    const std::string nome = reinterpret_cast<const char*>(f->name);
    Folhas(f, caminho + "/" + nome + "[" + std::to_string(vistos[nome]++) + "]", folhas);
  }
  // Only an element with no child element is a leaf; one without text is recorded as an empty
  // string.
  if (!temFilho) {
    xmlChar* valor = xmlNodeGetContent(no);
    folhas[caminho] = reinterpret_cast<const char*>(valor);
    xmlFree(valor);
  }
}

// Goes down through the first element child of each level, passing over a leading Signature, until
// it meets infNFe. That reaches it both below nfeProc and NFe and in a bare NFe, so the paths of
// an original and of a rebuilt document start alike. Without an infNFe on that way the map is
// empty.
std::map<std::string, std::string> FolhasDoInfNFe(const std::string& xml) {
  const nfedom::DocumentPtr doc = nfedom::ParseDocument(xml);
  const xmlNode* infNFe = nullptr;
  for (const xmlNode* n = xmlDocGetRootElement(doc->Raw()); n != nullptr && infNFe == nullptr;) {
    if (std::string(reinterpret_cast<const char*>(n->name)) == "infNFe") infNFe = n;
    const xmlNode* proximo = n->children;
    while (proximo != nullptr && proximo->type != XML_ELEMENT_NODE) proximo = proximo->next;
    // Only Signature is stepped over; any other first element is entered and its siblings are not
    // looked at.
    n = proximo;
    while (n != nullptr && std::string(reinterpret_cast<const char*>(n->name)) == "Signature") n = n->next;
  }
  std::map<std::string, std::string> folhas;
  if (infNFe != nullptr) Folhas(infNFe, "infNFe", folhas);
  return folhas;
}

// What the TXT layout has no place for (the elements no record carries).
bool NaoTransportado(const std::string& caminho) {
  // The ending of the pattern closes the name, so "/cana" matches "/cana[0]" but not a longer name
  // that starts the same. As the search may match anywhere in the path, everything below a listed
  // group is left out too, such as "/rastro[0]/nLote[0]".
  static const std::regex fora(
      "(/cBarra|/cBarraTrib|/rastro|/obsCont|/obsFisco|/procRef|/exporta|/compra|/cana|"
      "ICMSPart\\[0\\]/(vBCFCPST|pFCPST|vFCPST)|/indSomaPISST|/indSomaCOFINSST)(\\[|$|/)");
  return std::regex_search(caminho, fora);
}

// The builder writes its failures to the daily log of the program folder.
// What the 4.00 builder itself does not give back: it stamps its own verProc,
// writes a carrier only with its CNPJ or CPF and an addressee's CPF only
// with 11 digits (nfe_4.0.xml has 12); nfce111.xml's dest carries xFant,
// CNAE and CRT, which the schema does not have there.
bool PerdidoNoConstrutor(const std::string& caminho, const std::map<std::string, std::string>& original) {
  static const std::regex perdido("(/verProc|dest\\[0\\]/(xFant|CNAE|CRT))\\[");
  if (std::regex_search(caminho, perdido)) return true;
  // The whole carrier is excused only when the original has neither number; with either of them
  // each of its values must come back.
  if (caminho.find("/transporta[0]/") != std::string::npos)
    return !original.count("infNFe/transp[0]/transporta[0]/CNPJ[0]") &&
           !original.count("infNFe/transp[0]/transporta[0]/CPF[0]");
  // The path must be a key of original, as it is when called from the loop below. The iterator is
  // then valid whenever the comparison before it holds, and the && keeps it from being read for
  // other paths.
  const auto cpf = original.find("infNFe/dest[0]/CPF[0]");
  return caminho == "infNFe/dest[0]/CPF[0]" && cpf->second.size() != 11;
}

// A value as the TXT carries it (";" as ",", CR and LF as blanks) and the
// builder reads it (trimmed, folded to the plain characters it writes).
std::string ComoReconstruido(std::string valor) {
  // The separators are replaced before the cleaning, in the order the value meets them: "A;B\r\nC"
  // is first "A,B  C", with one blank for each of CR and LF, and only then folded.
  for (char& c : valor) {
    if (c == ';') c = ',';
    else if (c == '\r' || c == '\n') c = ' ';
  }
  return LimpaCaracterInvalido(valor, "", false);
}

std::string Reconstroi400(const std::vector<std::string>& linhas) {
  // Has to live as long as the builder works. Declared first, it is destroyed after the builder.
  const PastaProgramaTemporaria programa;
  TProcessaTXT400 processo;
  processo.SetMensagem(linhas);
  // A failure is recorded but the text is still returned, so the callers decide what an empty
  // result means.
  EXPECT_TRUE(Sucesso(processo.MontaXml400()));
  return processo.Xml();
}

// Runs from the original to the TXT, through the builder and back to paths and values. The
// comparison goes one way: each value of the original must be found again, while anything the
// builder adds goes unnoticed.
void IdaEVolta400(const std::string& nome, const std::string& xml) {
  SCOPED_TRACE(nome);
  const auto linhas = Linhas(xml);
  const std::string nfe = Reconstroi400(linhas);
  ASSERT_FALSE(nfe.empty());
  const auto original = FolhasDoInfNFe(xml);
  const auto refeito = FolhasDoInfNFe(nfe);
  int comparados = 0;
  for (const auto& [caminho, valor] : original) {
    // An empty element looks like an absent one in the TXT, an empty field in both cases, so it
    // cannot be expected back.
    if (NaoTransportado(caminho) || PerdidoNoConstrutor(caminho, original) || valor.empty()) continue;
    const auto achado = refeito.find(caminho);
    EXPECT_TRUE(achado != refeito.end() && achado->second == ComoReconstruido(valor))
        << caminho << " = [" << valor << "] rebuilt as [" << (achado == refeito.end() ? "(none)" : achado->second)
        << "]";
    ++comparados;
  }
  // Keeps the test from passing on nothing: with an empty map, or exclusions that match too much,
  // the loop would make no comparison.
  EXPECT_GT(comparados, 40);
}

TEST(IdaEVolta, Layout4_00DeOutrosEmissoresElementoAElemento) {
  const char* const reais[] = {"realdocs/nfe_layout4_com_prot.xml", "realdocs/nfe_4.0.xml", "realdocs/nfe.xml",
                               "realdocs/nfce111.xml", "realdocs/cancelada_55_new.xml", "realdocs/mod55-nfe_5.xml",
                               "realdocs/nfe_com_12_duplicatas.xml"};
  for (const char* nome : reais) IdaEVolta400(nome, DocumentoReal(nome));
}

TEST(IdaEVolta, Layout4_00ComGruposDeTodoTipo) {
  PartesNfe partes;
  // Groups that repeat are given with differing contents here and below, so that a lost or swapped
  // one shows up under its index, such as NFref[0] and NFref[1].
  partes.ide = "<NFref><refNFe>35170358716523000119550010000000301000000300</refNFe></NFref>"
               "<NFref><refECF><mod>2D</mod><nECF>001</nECF><nCOO>000123</nCOO></refECF></NFref>";
  partes.locais = "<entrega><CNPJ>99888777000166</CNPJ><xLgr>Rua E</xLgr><nro>2</nro><xBairro>C</xBairro>"
                  "<cMun>3304557</cMun><xMun>Rio de Janeiro</xMun><UF>RJ</UF></entrega>"
                  "<autXML><CPF>11122233396</CPF></autXML>";
  // The first item gathers the import and tax groups that are rare in the real documents, and the
  // second has a Simples Nacional group, so a tax that slips into the next item is found as well.
  partes.itens = {
      Item("<NVE>AA0001</NVE><NVE>AB0002</NVE><DI><nDI>DI-1</nDI><dDI>2024-01-02</dDI><xLocDesemb>Santos</xLocDesemb>"
           "<UFDesemb>SP</UFDesemb><dDesemb>2024-01-03</dDesemb><tpViaTransp>1</tpViaTransp><vAFRMM>12.50</vAFRMM>"
           "<tpIntermedio>1</tpIntermedio><cExportador>EXP1</cExportador><adi><nAdicao>1</nAdicao>"
           "<nSeqAdic>1</nSeqAdic><cFabricante>F1</cFabricante></adi></DI>",
           "<vTotTrib>2.00</vTotTrib><ICMS><ICMS90><orig>1</orig><CST>90</CST><modBC>3</modBC><vBC>10.00</vBC>"
           "<pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS90></ICMS><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST>"
           "<vBC>10.00</vBC><pIPI>10.00</pIPI><vIPI>1.00</vIPI></IPITrib></IPI><II><vBC>10.00</vBC>"
           "<vDespAdu>1.00</vDespAdu><vII>1.00</vII><vIOF>0.00</vIOF></II>"
           "<PIS><PISOutr><CST>99</CST><vBC>10.00</vBC><pPIS>1.00</pPIS><vPIS>0.10</vPIS></PISOutr></PIS>"
           "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"
           "<ICMSUFDest><vBCUFDest>10.00</vBCUFDest><vBCFCPUFDest>10.00</vBCFCPUFDest><pFCPUFDest>2.00</pFCPUFDest>"
           "<pICMSUFDest>18.00</pICMSUFDest><pICMSInter>12.00</pICMSInter><pICMSInterPart>100.00</pICMSInterPart>"
           "<vFCPUFDest>0.20</vFCPUFDest><vICMSUFDest>0.60</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet>"
           "</ICMSUFDest>",
           "<infAdProd>Importado</infAdProd>"),
      Item("", "<ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><pCredSN>1.25</pCredSN>"
               "<vCredICMSSN>0.12</vCredICMSSN></ICMSSN900></ICMS>")};
  // Seals L-1 and L-2 belong to the first volume and the second has none, which checks that nested
  // lists stay with their parent.
  partes.transp = "<transp><modFrete>0</modFrete><transporta><CNPJ>44555666000177</CNPJ><xNome>Transp</xNome>"
                  "<UF>SP</UF></transporta><reboque><placa>REB0001</placa><UF>SP</UF></reboque>"
                  "<vol><qVol>2</qVol><esp>Caixa</esp><lacres><nLacre>L-1</nLacre></lacres>"
                  "<lacres><nLacre>L-2</nLacre></lacres></vol><vol><qVol>1</qVol></vol></transp>";
  partes.fim = "<cobr><fat><nFat>1</nFat><vOrig>20.00</vOrig><vLiq>20.00</vLiq></fat><dup><nDup>001</nDup>"
               "<dVenc>2024-02-15</dVenc><vDup>20.00</vDup></dup></cobr>"
               "<pag><detPag><tPag>03</tPag><vPag>20.00</vPag><card><tpIntegra>2</tpIntegra>"
               "<CNPJ>01027058000191</CNPJ><tBand>01</tBand><cAut>AUT1</cAut></card></detPag>"
               "<vTroco>1.00</vTroco></pag><infAdic><infAdFisco>Fisco</infAdFisco><infCpl>Cliente</infCpl></infAdic>"
               "<infRespTec><CNPJ>33444555000166</CNPJ><xContato>Suporte</xContato><email>a@b.com</email>"
               "<fone>1133334444</fone></infRespTec>";
  IdaEVolta400("grupos", MontaNfe(Layout::V400, partes));
}

TEST(IdaEVolta, TextoDaNotaRefeitaEOMesmo) {
  const std::string xml = DocumentoReal("realdocs/nfe_layout4_com_prot.xml");
  const auto linhas = Linhas(xml);
  const std::string nfe = Reconstroi400(linhas);
  const auto inicio = xml.find("<protNFe");
  // The builder gives the NFe alone, so the original's protocol is put behind it to form a full
  // nfeProc again. The NFe must come without an XML declaration, which is allowed only at the
  // start of a document.
  const std::string refeito = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + nfe +
                              xml.substr(inicio, xml.find("</nfeProc>") - inicio) + "</nfeProc>";
  // The builder stamps its own verProc (position 21 of 2100); all else is the same.
  auto deNovo = Linhas(refeito);
  // Equal length first, so that a lost or added record is reported as such and not as a long
  // difference between the lists.
  ASSERT_EQ(deNovo.size(), linhas.size());
  // Index 20 holds for 4.00 only. The 3.10 line checked below has indPag at index 4, which moves
  // verProc to 21.
  const std::string verProcOriginal = Campos(DoRegistro(linhas, "2100")[0])[20];
  // The length counts the separator and the new value brings its own, so the fields after it keep
  // their places. If the builder's value did not begin with QZEV_, find would return npos and
  // replace would throw.
  for (std::string& linha : deNovo)
    if (linha.compare(0, 5, "2100;") == 0) linha.replace(linha.find(";QZEV_"), 1 + Campos(linha)[20].size(), ";" + verProcOriginal);
  EXPECT_EQ(deNovo, linhas);
}

// Layout 3.10: the TXT against the 3.10 model's reading of the original.
TEST(IdaEVolta, Layout3_10ConfereComOModelo) {
  const char* const reais[] = {"realdocs/2017protocoled.xml", "realdocs/mod55-nfe.xml", "realdocs/NFCeHom2.xml",
                               "realdocs/mod55-nfe_1.xml"};
  for (const char* nome : reais) {
    SCOPED_TRACE(nome);
    const std::string xml = DocumentoReal(nome);
    const auto linhas = Linhas(xml);
    // The model reads the same XML on its own, without the converter, which makes it an
    // independent source for the expected values.
    const auto proc = procNFe_v310::GetnfeProc(nfedom::ParseDocument(xml));
    const auto inf = proc.NFe().InfNFe();
    const auto ide = inf.Ide();
    EXPECT_EQ(DoRegistro(linhas, "0000")[0], "0000;" + proc.Versao() + ";ENVIO");
    EXPECT_EQ(DoRegistro(linhas, "2000")[0], "2000;" + inf.Versao() + ";" + inf.Id());
    const auto c2100 = Campos(DoRegistro(linhas, "2100")[0]);
    // The complete record in order, so an added, lost or shifted field fails here even where its
    // neighbours are empty.
    const std::vector<std::string> esperado2100 = {
        "2100",         ide.CUF(),    ide.CNF(),    ide.NatOp(),    ide.IndPag(),   ide.Mod_(),     ide.Serie(),
        ide.NNF(),      ide.DhEmi(),  ide.DhSaiEnt(), ide.TpNF(),   ide.IdDest(),   ide.CMunFG(),   ide.TpImp(),
        ide.TpEmis(),   ide.CDV(),    ide.TpAmb(),  ide.FinNFe(),   ide.IndFinal(), ide.IndPres(),  ide.ProcEmi(),
        ide.VerProc()};
    EXPECT_EQ(c2100, esperado2100);
    const auto emit = Campos(DoRegistro(linhas, "2200")[0]);
    // An issuer has a CNPJ or a CPF, not both, so the two joined are simply the one that is
    // present.
    EXPECT_EQ(emit[1], inf.Emit().CNPJ() + inf.Emit().CPF());
    EXPECT_EQ(emit[2], inf.Emit().XNome());
    EXPECT_EQ(Campos(DoRegistro(linhas, "2210")[0])[1], inf.Emit().EnderEmit().XLgr());
    const auto produtos = DoRegistro(linhas, "3000");
    // Must stop the test on a mismatch, as the loop takes the index of the model's item for the
    // lines too.
    ASSERT_EQ(static_cast<int>(produtos.size()), inf.Det().GetCount());
    for (int i = 0; i < inf.Det().GetCount(); ++i) {
      const auto prod = inf.Det().Get_Item(i).Prod();
      const auto c = Campos(produtos[i]);
      // The columns are those of 3.10. CFOP stands at 8 here but at 11 in a 4.00 line, which has
      // three more fields before it.
      EXPECT_EQ((std::vector<std::string>{c[1], c[3], c[4], c[8], c[9], c[10], c[11], c[12], c[15], c[16]}),
                (std::vector<std::string>{prod.CProd(), prod.XProd(), prod.NCM(), prod.CFOP(), prod.UCom(),
                                          prod.QCom(), prod.VUnCom(), prod.VProd(), prod.QTrib(), prod.VUnTrib()}));
    }
    const auto tot = inf.Total().ICMSTot();
    const auto c4000 = Campos(DoRegistro(linhas, "4000")[0]);
    // Needed before the indexes up to 19 are read.
    ASSERT_EQ(c4000.size(), 20u);
    EXPECT_EQ((std::vector<std::string>{c4000[1], c4000[2], c4000[9], c4000[18], c4000[19]}),
              (std::vector<std::string>{tot.VBC(), tot.VICMS(), tot.VProd(), tot.VNF(), tot.VTotTrib()}));
    EXPECT_EQ(DoRegistro(linhas, "5000")[0], "5000;" + inf.Transp().ModFrete());
    // Without duplicates the count is 0 and no 6100 may appear.
    EXPECT_EQ(static_cast<int>(DoRegistro(linhas, "6100").size()), inf.Cobr().Dup().GetCount());
    EXPECT_TRUE(IdsEntre(linhas, "6500", "6999").empty());
    EXPECT_EQ(Ids(linhas).back(), "7000");
  }
}

}  // namespace
