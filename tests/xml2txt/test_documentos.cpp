// Real documents of other issuers and the ways other software writes them:
// every line has the fields of its layout entry, and the writing style makes
// no difference.

#include <gtest/gtest.h>

#include <map>

#include "NfeTeste.h"
#include "TestSupport.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "xml2txt/uConversaoEntrada.h"

namespace {

using namespace tezmo::test;
using xml2txt::Layout;
using xml2txt::Variant;

// Authorised documents (nfeProc) of other issuers, both layouts.
const char* const kDocumentosReais[] = {
    "realdocs/2017protocoled.xml",     "realdocs/NFCeHom2.xml",          "realdocs/NFCeProd1.xml",
    "realdocs/NFCeProd2.xml",          "realdocs/cancelada_55_new.xml",  "realdocs/mod55-nfe.xml",
    "realdocs/mod55-nfe_1.xml",        "realdocs/mod55-nfe_5.xml",       "realdocs/nfce111.xml",
    "realdocs/nfce112_1.xml",          "realdocs/nfce112_2.xml",         "realdocs/nfe-ibscbstot.xml",
    "realdocs/nfe.xml",                "realdocs/nfe_4.0.xml",           "realdocs/nfe_com_12_duplicatas.xml",
    "realdocs/nfe_layout4_com_prot.xml", "dfe-docs/06-procNFe-310.xml",  "dfe-docs/09-procNFe-400a.xml",
    "dfe-docs/11-procNFe-400b.xml"};

// Field count (id included) of every record of a layout list.
std::map<std::string, std::size_t> CamposDoLayout(const TLayoutTxt& layout) {
  std::map<std::string, std::size_t> campos;
  for (const std::string& entrada : layout) {
    const auto c = Campos(entrada);
    // The first field of an entry has four characters before the record id, which substr(4) drops;
    // a shorter field would throw. emplace keeps the first count if an id comes twice.
    campos.emplace(c[0].substr(4), c.size());
  }
  return campos;
}

// The field count a line of the converter has where it differs from its
// layout entry on purpose: ICMSPart leaves out the group's FCP-ST values,
// and the 3.10 entry of 2180 ends with a separator that names no field.
std::size_t CamposEsperados(Layout layout, const std::string& id, const std::map<std::string, std::size_t>& lista) {
  if (id == "3130") return 16;
  if (id == "2180" && layout == Layout::V310) return 3;
  // at() throws for an id the list does not have, so the caller checks the id first.
  return lista.at(id);
}

// Compares only the number of fields, not their values. A failed ASSERT here leaves this helper
// but not the calling test, which goes on with its next document.
void ConfereCampos(Layout layout, const std::vector<std::string>& linhas, const std::string& nome) {
  // The lists are parsed once and kept for all later calls, as the tests come here for many
  // documents and variants.
  static const auto v400 = CamposDoLayout(QzevTxtEnvio400());
  static const auto v310 = CamposDoLayout(QzevTxtEnvio());
  const auto& lista = layout == Layout::V400 ? v400 : v310;
  for (const std::string& linha : linhas) {
    const std::string id = Campos(linha)[0];
    // An unknown id has to stop the check here, before CamposEsperados looks it up.
    ASSERT_TRUE(lista.count(id)) << nome << ": " << linha;
    EXPECT_EQ(Campos(linha).size(), CamposEsperados(layout, id, lista)) << nome << ": " << linha;
  }
}

TEST(DocumentosReais, CadaLinhaTemOsCamposDoSeuRegistro) {
  for (const char* nome : kDocumentosReais) {
    const std::string xml = DocumentoReal(nome);
    // The layout comes from the document's own text, since the list above mixes 3.10 and 4.00
    // files.
    const Layout layout = xml2txt::LayoutDoTexto(xml);
    for (Variant variant : {Variant::Server, Variant::SingleFile, Variant::Folder}) {
      const auto resultado = xml2txt::ConverteNfeRecebida(xml, variant);
      ASSERT_TRUE(resultado.Sucesso) << nome << ": " << resultado.XMotivo;
      ASSERT_GE(resultado.Linhas.size(), 8u) << nome;
      // The single-file 2100 of layout 4.00 has no indIntermed.
      std::vector<std::string> linhas = resultado.Linhas;
      // The added ";" makes one more empty field, which brings the line up to the count of its
      // entry. It goes into the copy, and the prefix is compared with its separator so that only
      // record 2100 is touched.
      if (variant == Variant::SingleFile && layout == Layout::V400)
        for (std::string& linha : linhas)
          if (linha.compare(0, 5, "2100;") == 0) linha += ";";
      ConfereCampos(layout, linhas, nome);
    }
  }
}

TEST(DocumentosReais, DocumentosDaEstradaDeEmissao) {
  const struct {
    const char* arquivo;
    Layout layout;
  } fixtures[] = {{"/tests/fixtures/nfe400/nfeProc_autorizada.xml", Layout::V400},
                  {"/tests/fixtures/nfe310/nfeProc310_autorizada.xml", Layout::V310},
                  {"/tests/fixtures/nfe310/nfeProc400_autorizada.xml", Layout::V400}};
  // The layout is stated per file because the folder does not tell it: nfe310 also holds a 4.00
  // document.
  for (const auto& fixture : fixtures) {
    const std::string xml = LeArquivo(PastaFontes() + fixture.arquivo);
    ASSERT_EQ(xml2txt::LayoutDoTexto(xml), fixture.layout) << fixture.arquivo;
    const auto linhas = Linhas(xml);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[1], "1000;000000001");
    ConfereCampos(fixture.layout, linhas, fixture.arquivo);
  }
}

// A document with most groups, to be rewritten in other issuers' styles.
std::string DocumentoCompleto() {
  PartesNfe partes;
  partes.ide = "<NFref><refNFe>35170358716523000119550010000000301000000300</refNFe></NFref>";
  // The escapes are the UTF-8 bytes of the accented letters. A hex escape swallows every hex digit
  // that follows it, so a letter from a to f right after one would need the literal to be split.
  partes.dest = "<dest><CPF>12345678909</CPF><xNome>Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o</xNome>"
                "<enderDest><xLgr>Rua das Flores</xLgr><nro>5</nro><xBairro>Jardim</xBairro><cMun>3550308</cMun>"
                "<xMun>S\xC3\xA3o Paulo</xMun><UF>SP</UF><CEP>01001000</CEP></enderDest><indIEDest>9</indIEDest>"
                "<email>jose@exemplo.com.br</email></dest>";
  partes.locais = "<autXML><CNPJ>11222333000181</CNPJ></autXML>";
  partes.itens = {Item("<NVE>AA0001</NVE>",
                       "<vTotTrib>1.00</vTotTrib><ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC>"
                       "<vBC>10.00</vBC><pICMS>18.00</pICMS><vICMS>1.80</vICMS><modBCST>4</modBCST><vBCST>12.00</vBCST>"
                       "<pICMSST>18.00</pICMSST><vICMSST>0.36</vICMSST></ICMS10></ICMS>"
                       "<PIS><PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>"
                       "<COFINS><COFINSAliq><CST>01</CST><vBC>10.00</vBC><pCOFINS>7.60</pCOFINS>"
                       "<vCOFINS>0.76</vCOFINS></COFINSAliq></COFINS>",
                       "<infAdProd>Lote A</infAdProd>"),
                  Item("", "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>")};
  partes.transp = "<transp><modFrete>0</modFrete><vol><qVol>1</qVol><lacres><nLacre>9</nLacre></lacres></vol></transp>";
  partes.fim = "<pag><detPag><tPag>17</tPag><vPag>20.00</vPag></detPag></pag>"
               "<infAdic><infCpl>Pedido 123</infCpl></infAdic>";
  return MontaNfe(Layout::V400, partes);
}

// The search goes on behind the inserted text, so a replacement that contains what it replaces,
// such as "</" by "</ns2:", does not loop. The text to find must not be empty. Without a match the
// string stays as it is and nothing is reported.
void Troca(std::string& texto, const std::string& de, const std::string& para) {
  for (std::size_t p = 0; (p = texto.find(de, p)) != std::string::npos; p += para.size()) texto.replace(p, de.size(), para);
}

TEST(DocumentosReais, EstiloDoEmissorNaoMudaOTexto) {
  const std::string base = DocumentoCompleto();
  const auto esperado = Linhas(base);
  ASSERT_FALSE(esperado.empty());

  std::string indentado = base;
  // Puts a line break and blanks between adjacent tags only. Text inside an element is not
  // touched, so any difference in the result would come from the whitespace between elements.
  Troca(indentado, "><", ">\r\n    <");
  std::string comBom = "\xEF\xBB\xBF" + base;
  std::string atributos = base;
  Troca(atributos, "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">",
        "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">");
  Troca(atributos, std::string("<infNFe Id=\"NFe") + kChaveTeste + "\" versao=\"4.00\">",
        std::string("<infNFe versao=\"4.00\" Id=\"NFe") + kChaveTeste + "\">");
  std::string prefixado = base;
  const auto inicio = prefixado.find("<protNFe");
  // Cuts out the protocol alone, from its opening tag up to the end of nfeProc, so that the prefix
  // is given to this part and the NFe keeps its unprefixed names.
  std::string protocolo = prefixado.substr(inicio, prefixado.find("</nfeProc>") - inicio);
  std::string protocoloNs2 = protocolo;
  // The order of the three replacements matters. "</chNFe>" first becomes "</ns2:chNFe>", the
  // second step also hits its "<" and gives "<ns2:/ns2:chNFe>", and the third turns that back into
  // "</ns2:chNFe>".
  Troca(protocoloNs2, "</", "</ns2:");
  Troca(protocoloNs2, "<", "<ns2:");
  Troca(protocoloNs2, "<ns2:/ns2:", "</ns2:");
  // The prefix has to be bound to the namespace of the document; undeclared, ns2 would not name
  // the same elements.
  Troca(protocoloNs2, "<ns2:protNFe ", "<ns2:protNFe xmlns:ns2=\"http://www.portalfiscal.inf.br/nfe\" ");
  // The length is that of the old text, as the prefixed one is longer and would cut into the
  // closing nfeProc.
  prefixado.replace(inicio, protocolo.size(), protocoloNs2);
  std::string declaracaoSimples = base;
  Troca(declaracaoSimples, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version='1.0' encoding='utf-8'?>");

  const struct {
    const char* estilo;
    std::string xml;
  } estilos[] = {{"indented", indentado}, {"bom", comBom}, {"attributes", atributos}, {"ns2 protNFe", prefixado},
                 {"declaration", declaracaoSimples}};
  for (const auto& estilo : estilos) EXPECT_EQ(Linhas(estilo.xml), esperado) << estilo.estilo;
  // Troca is silent when it finds nothing, so this proves that the prefix really reached the
  // document compared above.
  ASSERT_NE(prefixado.find("<ns2:chNFe>"), std::string::npos);
  EXPECT_EQ(xml2txt::ConverteNfeRecebida(prefixado, Variant::Server).Chave, kChaveTeste);
  // The values keep their UTF-8 bytes, and the three fields between indIEDest and email stay empty
  // instead of closing up.
  EXPECT_EQ(DoRegistro(esperado, "2300")[0],
            "2300;12345678909;Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o;9;;;;jose@exemplo.com.br");
}

TEST(DocumentosReais, CdataNoTextoComplementar) {
  std::string xml = DocumentoCompleto();
  // The value is made of a CDATA section and plain text after it. Both must come out joined, with
  // "<", "&" and the quotes as plain characters and the blank before "fim" kept.
  Troca(xml, "<infCpl>Pedido 123</infCpl>", "<infCpl><![CDATA[Pedido <123> & \"cia\"]]> fim</infCpl>");
  EXPECT_EQ(DoRegistro(Linhas(xml), "7000")[0], "7000;;Pedido <123> & \"cia\" fim");
}

TEST(DocumentosReais, NoveCentosENoventaItens) {
  PartesNfe partes;
  // Each item has its own number as vBC, so a value read from another item shows up: the first
  // must give 1.00 and the last 990.00. 990 is the most items an NF-e may have.
  for (int i = 1; i <= 990; ++i)
    partes.itens.push_back(Item("", "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>" +
                                        std::to_string(i) + ".00</vBC><pICMS>18.00</pICMS><vICMS>1.00</vICMS>"
                                        "</ICMS00></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS>"));
  partes.fim = "<infAdic><infCpl>fim</infCpl></infAdic>";
  const auto linhas = Linhas(MontaNfe(Layout::V400, partes));
  const auto icms = DoRegistro(linhas, "3100");
  ASSERT_EQ(DoRegistro(linhas, "3000").size(), 990u);
  // One 3100 per item, so that the index into icms is the index of the item.
  ASSERT_EQ(icms.size(), 990u);
  EXPECT_EQ(Campos(icms[0])[4], "1.00");
  EXPECT_EQ(Campos(icms[989])[4], "990.00");
  // The records that follow the items must still be written after the longest item list.
  EXPECT_EQ(Ids(linhas).back(), "7000");
  ConfereCampos(Layout::V400, linhas, "990 items");
}

}  // namespace
