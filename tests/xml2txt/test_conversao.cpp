// The frame of one conversion: the layout choice, what is refused, the
// record writer and a failure in mid-conversion.

#include <gtest/gtest.h>

#include <stdexcept>

#include "NfeTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uTexto.h"
#include "xml2txt/uConversaoEntrada.h"

namespace {

using namespace tezmo::test;
using xml2txt::ConverteNfeRecebida;
using xml2txt::Layout;
using xml2txt::Variant;

// The layout is chosen by looking for one exact piece of text, not by parsing, which is why the
// samples can be unclosed fragments. Single quotes, spaces around "=", capitals or any other
// version all fall back to 3.10, even "5.00".
TEST(ConversaoEntrada, LayoutSoComVersaoExataEntreAspasDuplas) {
  struct Caso {
    const char* texto;
    Layout layout;
  } casos[] = {
      {"<nfeProc versao=\"4.00\">", Layout::V400},
      {"<x a=\"1\"/><infNFe versao=\"4.00\"", Layout::V400},
      {"<nfeProc versao='4.00'>", Layout::V310},
      {"<nfeProc versao = \"4.00\">", Layout::V310},
      {"<nfeProc VERSAO=\"4.00\">", Layout::V310},
      {"<nfeProc versao=\"3.10\">", Layout::V310},
      {"<nfeProc versao=\"5.00\">", Layout::V310},
  };
  for (const Caso& caso : casos) EXPECT_EQ(xml2txt::LayoutDoTexto(caso.texto), caso.layout) << caso.texto;
}

TEST(ConversaoEntrada, DocumentoComAspasSimplesVaiPara3_10) {
  std::string xml = MontaNfe(Layout::V400, {});
  // Both spellings are 13 characters long. The loop ends because the single-quoted form no longer
  // matches the search.
  for (std::size_t p; (p = xml.find("versao=\"4.00\"")) != std::string::npos;) xml.replace(p, 13, "versao='4.00'");
  const auto linhas = Linhas(xml);
  // The 3.10 identification has indPag in position 5 and no indIntermed.
  EXPECT_EQ(Campos(DoRegistro(linhas, "2100")[0]).size(), 22u);
  // The 3.10 record has the indPag field, but this 4.00 document has no such element, so position
  // 5 is empty and the model "55" follows it.
  EXPECT_EQ(Campos(DoRegistro(linhas, "2100")[0])[4], "");
  EXPECT_EQ(Campos(DoRegistro(linhas, "2100")[0])[5], "55");
  EXPECT_EQ(Campos(DoRegistro(linhas, "3000")[0]).size(), 25u);
}

TEST(ConversaoEntrada, RegistroDeValores) {
  struct Caso {
    std::vector<std::string> valores;
    // A record whose values are all empty, or that has no values, is not written at all. One
    // non-empty value is enough to write it with every separator, and a single space counts as a
    // value. Inside a value ";" becomes "," and CR and LF become one space each, so "x\r\ny" turns
    // into "x", two spaces and "y", and the line keeps its shape.
    std::vector<std::string> linhas;
  } casos[] = {
      {{"", "", ""}, {}},
      {{}, {}},
      {{"A", "", ""}, {"9999;A;;"}},
      {{"", "", "C"}, {"9999;;;C"}},
      {{" "}, {"9999; "}},
      {{"a;b", "x\r\ny"}, {"9999;a,b;x  y"}},
  };
  for (const Caso& caso : casos) {
    std::vector<std::string> linhas;
    xml2txt::EnvioTxtMapper::MontaRegistro(linhas, "9999", caso.valores);
    EXPECT_EQ(linhas, caso.linhas);
  }
}

TEST(ConversaoEntrada, RecusaOQueNaoENfeAutorizada) {
  const std::string prefixo = "Erro ao montar TXT da nota - ";
  // These two differ from an accepted document in one respect each: the first has no namespace,
  // the second has no infNFe inside NFe.
  const std::string semNamespace = "<nfeProc versao=\"4.00\"><NFe><infNFe versao=\"4.00\"/></NFe></nfeProc>";
  const std::string semInfNFe = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe/></nfeProc>";
  const std::string textos[] = {DocumentoReal("dfe-docs/01-resNFe-310.xml"), DocumentoReal("realdocs/nfce.xml"),
                                DocumentoReal("realdocs/mod55-nfe-veiculo.xml"),
                                DocumentoReal("dfe-docs/07-resEvento-310-cce.xml"), semNamespace, semInfNFe};
  for (const std::string& texto : textos) {
    std::vector<std::string> log;
    const auto resultado =
        ConverteNfeRecebida(texto, Variant::Server, [&](const std::string& linha) { log.push_back(linha); });
    EXPECT_FALSE(resultado.Sucesso);
    EXPECT_EQ(resultado.CStat, "9010");
    EXPECT_EQ(resultado.XMotivo.substr(0, prefixo.size()), prefixo);
    EXPECT_NE(resultado.XMotivo.find("não é uma NF-e autorizada"), std::string::npos) << resultado.XMotivo;
    EXPECT_TRUE(resultado.Linhas.empty());
    // The refusal is the only line logged. The "Montando TXT" line is absent because the document
    // is rejected before assembly starts.
    EXPECT_EQ(log, std::vector<std::string>{resultado.XMotivo});
  }
}

TEST(ConversaoEntrada, ChaveQueNaoTem44DigitosEErro) {
  std::string xml = MontaNfe(Layout::V400, {});
  const std::string chave = std::string("<chNFe>") + kChaveTeste + "</chNFe>";
  // A letter as the 44th character, a path, an empty key and 45 digits: both the length and the
  // digits are checked.
  const struct {
    const char* chave;
  } casos[] = {{"3524011234567800019555001000001234100001234X"}, {"../../../etc/x"}, {""},
               {"352401123456780001955500100000123410000123456"}};
  for (const auto& caso : casos) {
    // Each case edits a fresh copy, since the search for the original chNFe would fail on a text
    // already altered.
    std::string alterado = xml;
    alterado.replace(alterado.find(chave), chave.size(), std::string("<chNFe>") + caso.chave + "</chNFe>");
    const auto resultado = ConverteNfeRecebida(alterado, Variant::Folder);
    EXPECT_FALSE(resultado.Sucesso) << caso.chave;
    EXPECT_EQ(resultado.CStat, "9010");
    EXPECT_NE(resultado.XMotivo.find("chave de acesso inválida"), std::string::npos);
    EXPECT_TRUE(resultado.Linhas.empty());
  }
  const auto real = ConverteNfeRecebida(DocumentoReal("dfe-docs/10-procNFe-nondigit-key.xml"), Variant::Server);
  EXPECT_FALSE(real.Sucesso);
  EXPECT_EQ(real.CStat, "9010");
}

// A received document with a DOCTYPE is refused as a whole, with the
// converter's code: nothing of it is read, so no declared entity can take
// text out of a value or put text in.
TEST(ConversaoEntrada, DocumentoComDoctypeERecusadoCom9010) {
  std::string xml = MontaNfe(Layout::V400, {});
  const std::string doctype = "<!DOCTYPE nfeProc [<!ENTITY inj \"\">]>";
  // A DOCTYPE has to stand before the root element, hence the insertion right in front of nfeProc.
  const size_t raiz = xml.find("<nfeProc");
  xml.insert(raiz, doctype);
  // The 7 is the length of "<xNome>", so the entity reference lands at the start of the issuer's
  // name.
  const size_t nome = xml.find("<xNome>") + 7;
  xml.replace(nome, 0, "A&inj;B");
  for (const Variant variant : {Variant::Server, Variant::SingleFile, Variant::Folder}) {
    std::vector<std::string> log;
    const auto resultado = ConverteNfeRecebida(xml, variant, [&](const std::string& linha) { log.push_back(linha); });
    EXPECT_FALSE(resultado.Sucesso);
    EXPECT_EQ(resultado.CStat, "9010");
    EXPECT_EQ(resultado.XMotivo, "Erro ao montar TXT da nota - XML com declaração DOCTYPE não é aceito");
    EXPECT_TRUE(resultado.Linhas.empty());
    EXPECT_EQ(log, std::vector<std::string>{resultado.XMotivo});
  }
}

// A value of the document never breaks a log line: a key holding a line
// break (written as character references) shows it as "\x0D\x0A".
TEST(ConversaoEntrada, ValorDoDocumentoNaoQuebraALinhaDoLog) {
  std::string xml = MontaNfe(Layout::V400, {});
  const std::string chave = std::string("<chNFe>") + kChaveTeste + "</chNFe>";
  // Written as character references, the CR, LF and tab reach the value as real control characters
  // after parsing. The rest imitates a log entry, which would look like a separate line if the
  // break were kept.
  const std::string forjada = "1&#13;&#10;16/12/2026 10:00:00 [Ver: 4.22] -> NF-e autorizada&#9;";
  xml.replace(xml.find(chave), chave.size(), "<chNFe>" + forjada + "</chNFe>");
  std::vector<std::string> log;
  const auto resultado =
      ConverteNfeRecebida(xml, Variant::Server, [&](const std::string& linha) { log.push_back(linha); });
  EXPECT_EQ(resultado.CStat, "9010");
  // One line announces the key and the other gives the failure; the first is the one that carries
  // the document's raw value.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Montando TXT da NF-e: 1\\x0D\\x0A16/12/2026 10:00:00 [Ver: 4.22] -> NF-e autorizada\\x09");
  for (const std::string& linha : log) {
    SCOPED_TRACE(linha);
    // Without the cast, the bytes of accented UTF-8 letters would be negative where char is signed
    // and would wrongly count as below 0x20.
    for (const char c : linha) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
  }
  EXPECT_EQ(resultado.XMotivo, log[1]);
  // Only control characters are escaped, DEL included; the UTF-8 "ç" passes unchanged.
  EXPECT_EQ(ValorParaLog("Peças\r\n\x01\x7F"), "Peças\\x0D\\x0A\\x01\\x7F");
}

// Text that does not parse raises nfedom::Error instead of returning a result with code 9010, so
// callers have to handle both ways of failing.
TEST(ConversaoEntrada, TextoMalFormadoELevantado) {
  EXPECT_THROW(ConverteNfeRecebida("<nfeProc><NFe>", Variant::Server), nfedom::Error);
  EXPECT_THROW(ConverteNfeRecebida("", Variant::SingleFile), nfedom::Error);
}

TEST(ConversaoEntrada, EntidadesNaoSaoExpandidas) {
  std::string xml = MontaNfe(Layout::V400, {});
  // One entity points to a file on disk and the other holds its text directly. Both are aimed at
  // the same marker, so a single search of the message below covers either kind of expansion.
  xml.replace(xml.find("<nfeProc"), 0,
              "<!DOCTYPE nfeProc [<!ENTITY externa SYSTEM \"file://" + PastaFontes() +
                  "/CMakeLists.txt\"><!ENTITY interna \"cmake_minimum_required\">]>");
  // The 9 is the length of "</transp>", which places infAdic right after transp.
  xml.replace(xml.find("</transp>") + 9, 0, "<infAdic><infCpl>&externa;&interna;</infCpl></infAdic>");
  const auto resultado = ConverteNfeRecebida(xml, Variant::Server);
  EXPECT_EQ(resultado.CStat, "9010");
  EXPECT_TRUE(resultado.Linhas.empty());
  EXPECT_EQ(resultado.XMotivo.find("cmake_minimum_required"), std::string::npos);
}

// A view whose reading of one element fails, as a damaged model would.
class VisaoComFalha : public xml2txt::NfeView {
 public:
  using NfeView::NfeView;
  std::string Texto(No base, const std::string& caminho) const override {
    // Fails only for the product name, which is read while the items are converted, so the header
    // records come before the failure. Every other path goes to the real view.
    if (caminho == "xProd") throw std::runtime_error("falha simulada na leitura");
    return NfeView::Texto(base, caminho);
  }
};

TEST(ConversaoEntrada, FalhaNoMeioDaConversao) {
  // Uses the overload that takes a ready view, which needs the layout passed in because there is
  // no text to find it in.
  const VisaoComFalha visao(nfedom::ParseDocument(MontaNfe(Layout::V400, {})));
  std::vector<std::string> log;
  const auto resultado = ConverteNfeRecebida(visao, Layout::V400, Variant::Server,
                                             [&](const std::string& linha) { log.push_back(linha); });
  EXPECT_FALSE(resultado.Sucesso);
  EXPECT_EQ(resultado.CStat, "9010");
  EXPECT_EQ(resultado.XMotivo, "Erro ao montar TXT da nota - falha simulada na leitura");
  // The records built before the failure are discarded: the caller gets no lines rather than part
  // of a document.
  EXPECT_TRUE(resultado.Linhas.empty());
  EXPECT_EQ(log, (std::vector<std::string>{std::string("Montando TXT da NF-e: ") + kChaveTeste, resultado.XMotivo}));
}

TEST(ConversaoEntrada, ChaveDoProtocoloNoResultado) {
  const auto resultado = ConverteNfeRecebida(MontaNfe(Layout::V400, {}), Variant::SingleFile);
  EXPECT_TRUE(resultado.Sucesso);
  EXPECT_EQ(resultado.Chave, kChaveTeste);
  // CStat is left empty on success; the converter's own code 9010 appears with the failures.
  EXPECT_TRUE(resultado.CStat.empty());
}

}  // namespace
