// The folder conversion screen over a scratch folder of real NF-e documents
// of other issuers (signed anew by the tests' authority, which the
// installation trusts, where they are to be converted): the memo lines of a
// run and the files it writes into each company's entry folder, and the
// cases where it writes none.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "EntradaTeste.h"
#include "desktop/uSeletorPasta.h"
#include "monitor/uConversaoMonitor.h"
#include "monitor/uRimuMenu.h"
#include "monitor/uTezmoConverteXML.h"
#include "xml2txt/uArquivoEntrada.h"
#include "xml2txt/uConversaoEntrada.h"

using namespace tezmo::test;

namespace {

constexpr const char* kChave400 = "43180906929383000163550010000000261000010301";
constexpr const char* kDestinatario400 = "58716523000119";
constexpr const char* kChaveCpf = "32191107670813000825550010059062251133037938";
// The key of nfe_4.0.xml made its issuer's (07670813000823, where the
// document's own key names 07670813000825), check digit and all.
constexpr const char* kChaveCpfDoEmitente = "32191107670813000823550010059062251133037930";

// nfe_4.0.xml, addressed to a person, whose signature names another key
// than its own: under the key of its issuer, signed again with a
// certificate of the tests' authority for its issuer, with its protocol's
// digVal to match.
const std::string& NfeCpfAssinada() {
  static const std::string assinada = [] {
    std::string xml = DocumentoReal("nfe_4.0.xml");
    for (std::size_t onde = xml.find(kChaveCpf); onde != std::string::npos; onde = xml.find(kChaveCpf, onde))
      xml.replace(onde, 44, kChaveCpfDoEmitente);
    return AssinaNfeProc(xml);
  }();
  return assinada;
}

class ConverteTeste : public TelaEntradaTeste {
 protected:
  PastaTemporaria xmls;
  PastaTemporaria entrada;
  std::string nfe400 = NfeDoEmitente();

  void SetUp() override {
    TelaEntradaTeste::SetUp();
    // The folder of the run: a 4.00 NF-e, one addressed to a person, an NF-e
    // without its protocol envelope, a malformed document, and a file that
    // is no XML.
    GravaArquivo(xmls / "a-nfe400.xml", nfe400);
    GravaArquivo(xmls / "b-cpf.XML", NfeCpfAssinada());
    GravaArquivo(xmls / "c-sem-protocolo.xml", DocumentoReal("nfe_layout4_contingencia_sem_assinatura.xml"));
    std::string malformado = DocumentoReal("nfe_layout4_com_prot.xml");
    malformado.erase(malformado.find("</emit>"), 7);
    GravaArquivo(xmls / "d-malformado.xml", malformado);
    GravaArquivo(xmls / "notas.txt", nfe400);
  }

  std::unique_ptr<TfrmTezmoConverteXML> Tela() {
    auto tela = std::make_unique<TfrmTezmoConverteXML>(prompter, relogio);
    tela->onShown();
    return tela;
  }

  std::vector<std::string> Executa(TfrmTezmoConverteXML& tela, const std::string& pasta) {
    tela.findChild<QLineEdit*>("edtPastaEntrada")->setText(QString::fromStdString(pasta));
    tela.findChild<QPushButton*>("btnSalvaNFe")->click();
    std::vector<std::string> linhas;
    const QString texto = tela.findChild<QPlainTextEdit*>("mmoLog")->toPlainText();
    for (const QString& linha : texto.split('\n')) linhas.push_back(linha.toStdString());
    return linhas;
  }

  static std::vector<std::string> Arquivos(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& arquivo : std::filesystem::directory_iterator(pasta)) nomes.push_back(arquivo.path().filename());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  std::string Nome() const { return std::string(kChave400) + "_20241210_101530_env.txt"; }
  std::string Convertido() const { return entrada / Nome(); }
  std::string LinhaNfe400() const {
    return std::string("Arquivo: [a-nfe400.xml] - NF-e: [") + kChave400 + "] - Destinatario: [" + kDestinatario400 + "]";
  }
  std::string LinhaCpf() const {
    return std::string("Arquivo: [b-cpf.XML] - NF-e: [") + kChaveCpfDoEmitente +
           "] - Destinatario: [014345733812] - Pasta de notas de entrada para a empresa: [014345733812] não "
           "encontrada ou não informada.";
  }
  // The parser's own message, alone: the file never got as far as its
  // addressee.
  static std::string LinhaMalformado() {
    return " - Erro ao montar TXT da nota - [Invalid XML document (line 199): Premature end of data in tag nfeProc"
           " line 2]";
  }
};

}  // namespace

TEST_F(ConverteTeste, ARunWritesOneLinePerNfeProcAndTheTxtIntoTheAddresseesEntryFolder) {
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Comercial Andorinha Matriz", 43, entrada.Caminho());
  auto tela = Tela();
  const std::vector<std::string> esperado = {
      "Iniciando processamento",
      "",
      LinhaNfe400() + " - Convertido: [" + Convertido() + "]",
      LinhaCpf(),
      LinhaMalformado(),
      "",
      "Fim do processamento",
  };
  EXPECT_EQ(Executa(*tela, xmls.Caminho()), esperado);
  ASSERT_EQ(Arquivos(entrada.Caminho()), std::vector<std::string>{Nome()});
  const auto resultado = xml2txt::ConverteNfeRecebida(nfe400, xml2txt::Variant::Folder);
  ASSERT_TRUE(resultado.Sucesso);
  EXPECT_EQ(LeArquivo(Convertido()), xml2txt::ConteudoArquivoEntrada(resultado.Linhas));
  // The documents are only read.
  EXPECT_EQ(Arquivos(xmls.Caminho()), (std::vector<std::string>{"a-nfe400.xml", "b-cpf.XML", "c-sem-protocolo.xml",
                                                                 "d-malformado.xml", "notas.txt"}));
  EXPECT_TRUE(prompter.avisos.empty());
}

// A file over the bound is not read: its line says so and the others are
// converted.
TEST_F(ConverteTeste, AFileOverTheSizeBoundIsSkippedAndTheOthersConverted) {
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Comercial Andorinha Matriz", 43, entrada.Caminho());
  std::string grande = nfe400;
  grande.insert(grande.find("</nfeProc>"), std::string(kTamanhoMaximoXmlNfe, ' '));
  GravaArquivo(xmls / "0-grande.xml", grande);
  auto tela = Tela();
  const std::vector<std::string> linhas = Executa(*tela, xmls.Caminho());
  ASSERT_EQ(linhas.size(), 8u);
  EXPECT_EQ(linhas[2].rfind("Arquivo: [0-grande.xml] - Ignorado - ", 0), 0u) << linhas[2];
  EXPECT_NE(linhas[2].find("passa do limite de 8 MiB"), std::string::npos) << linhas[2];
  EXPECT_EQ(linhas[3], LinhaNfe400() + " - Convertido: [" + Convertido() + "]");
  EXPECT_EQ(Arquivos(entrada.Caminho()), std::vector<std::string>{Nome()});
}

// Documents changed after SEFAZ authorised them, and one whose signature
// covers another document: each refused on its line with the check that
// caught it, and nothing in the entry folder but the genuine one's TXT.
TEST_F(ConverteTeste, AnAlteredNfeIsRefusedNamingTheCheckAndOnlyTheGenuineOneIsWritten) {
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Comercial Andorinha Matriz", 43, entrada.Caminho());
  PastaTemporaria recebidas;
  GravaArquivo(recebidas / "a-nfe400.xml", nfe400);
  for (const NfeAlterada& alterada : NfesAlteradas()) GravaArquivo(recebidas / alterada.arquivo, alterada.xml);
  GravaArquivo(recebidas / "f-outra-referencia.xml", DocumentoReal("nfe_4.0.xml"));
  auto tela = Tela();
  const std::vector<std::string> linhas = Executa(*tela, recebidas.Caminho());
  ASSERT_EQ(linhas.size(), 11u);
  EXPECT_EQ(linhas[2], LinhaNfe400() + " - Convertido: [" + Convertido() + "]");
  const std::vector<NfeAlterada> alteradas = NfesAlteradas();
  for (std::size_t i = 0; i < alteradas.size(); ++i) {
    SCOPED_TRACE(alteradas[i].arquivo);
    const std::string inicio = "Arquivo: [" + alteradas[i].arquivo + "] - NF-e: [" + kChave400 +
                               "] - Destinatario: [" + kDestinatario400 + "] - NF-e recusada - [" +
                               alteradas[i].recusa;
    EXPECT_EQ(linhas[3 + i].substr(0, inicio.size()), inicio) << linhas[3 + i];
  }
  EXPECT_EQ(linhas[8], std::string("Arquivo: [f-outra-referencia.xml] - NF-e: [") + kChaveCpf +
                           "] - Destinatario: [014345733812] - NF-e recusada - [assinatura digital inválida - a "
                           "referência da assinatura [#NFe32191105570714000825550010059062251133037938] não é o Id "
                           "do infNFe [NFe" + kChaveCpf + "]]");
  EXPECT_EQ(Arquivos(entrada.Caminho()), std::vector<std::string>{Nome()});
}

// A real NF-e with its total raised and signed anew: refused on its line
// unless an authority of PATH_CA issued its certificate to the issuer,
// valid at its date of issue, and that certificate may sign documents (not
// a TLS server's, an authority's, a time-stamping service's); the real
// document as its issuer signed it is refused for its chain, and the one
// signed by its issuer under a key naming another CNPJ for that key. Only
// the one TXT is written.
TEST_F(ConverteTeste, ADocumentSignedAnewIsConvertedOnlyWhenATrustedAuthorityIssuedItsCertificateToTheIssuer) {
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Comercial Andorinha Matriz", 43, entrada.Caminho());
  PastaTemporaria recebidas;
  const std::vector<NfeAlterada> casos = NfesReassinadas();
  for (const NfeAlterada& caso : casos) GravaArquivo(recebidas / caso.arquivo, caso.xml);
  auto tela = Tela();
  const std::vector<std::string> linhas = Executa(*tela, recebidas.Caminho());
  ASSERT_EQ(linhas.size(), casos.size() + 4);
  for (std::size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].arquivo);
    const std::string inicio = "Arquivo: [" + casos[i].arquivo + "] - NF-e: [" + casos[i].chave + "] - Destinatario: [" +
                               kDestinatario400 + "] - " +
                               (casos[i].recusa.empty() ? "Convertido: [" + Convertido() + "]"
                                                        : "NF-e recusada - [" + casos[i].recusa);
    EXPECT_EQ(linhas[2 + i].substr(0, inicio.size()), inicio) << linhas[2 + i];
    if (!casos[i].recusa.empty()) {
      EXPECT_EQ(linhas[2 + i].back(), ']') << linhas[2 + i];
    }
  }
  EXPECT_EQ(Arquivos(entrada.Caminho()), std::vector<std::string>{Nome()});
  EXPECT_NE(LeArquivo(Convertido()).find("50000.00"), std::string::npos);
}

TEST_F(ConverteTeste, TheFirstCompanyWithTheCnpjDecidesAndAnEmptyEntryFolderWritesNothing) {
  PastaTemporaria outra;
  // Query order is ID_SERVER, ID_INSTANCIA, DES_EMPRESA: ERP01 comes first.
  InsereEmpresa("ERP02", "FILIAL", kDestinatario400, "Filial", 43, outra.Caminho());
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Matriz", 43, entrada.Caminho());
  auto tela = Tela();
  EXPECT_EQ(tela->BuscaPathTxt(kDestinatario400), entrada.Caminho());
  EXPECT_EQ(tela->BuscaPathTxt("5871652300011"), "");
  EXPECT_EQ(Executa(*tela, xmls.Caminho()).at(2), LinhaNfe400() + " - Convertido: [" + Convertido() + "]");
  EXPECT_TRUE(std::filesystem::is_empty(outra.Caminho()));

  instalacao.Executa("update QZEV_EMPRESAS set PATH_ENTRADA = '' where ID_SERVER = 'ERP01'");
  std::filesystem::remove(Convertido());
  tela->onShown();
  EXPECT_EQ(Executa(*tela, xmls.Caminho()).at(2),
            LinhaNfe400() + " - Pasta de notas de entrada para a empresa: [" + kDestinatario400 +
                "] não encontrada ou não informada.");
  EXPECT_TRUE(std::filesystem::is_empty(entrada.Caminho()));
  EXPECT_TRUE(std::filesystem::is_empty(outra.Caminho()));
  EXPECT_FALSE(ArquivoExiste(Nome()));  // nothing in the working folder either
}

TEST_F(ConverteTeste, AnEntryFolderThatDoesNotExistIsAnErrorLine) {
  const std::string ausente = entrada / "nao-existe";
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Matriz", 43, ausente);
  auto tela = Tela();
  EXPECT_EQ(Executa(*tela, xmls.Caminho()).at(2),
            LinhaNfe400() + " - Erro ao montar TXT da nota - [Pasta não encontrada: [" + ausente + "]]");
  EXPECT_FALSE(std::filesystem::exists(ausente));
}

TEST_F(ConverteTeste, AnExistingFileIsReplacedOnlyWhenTheOperatorSaysSo) {
  InsereEmpresa("ERP01", "MATRIZ", kDestinatario400, "Matriz", 43, entrada.Caminho());
  GravaArquivo(Convertido(), "importado pelo ERP");
  auto tela = Tela();
  EXPECT_EQ(Executa(*tela, xmls.Caminho()).at(2),
            LinhaNfe400() + " - Arquivo já existe e foi mantido: [" + Convertido() + "]");
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"confirma", "O arquivo [" + Convertido() +
                                                                  "] já existe.\r\nDeseja substituí-lo?"}}));
  EXPECT_EQ(LeArquivo(Convertido()), "importado pelo ERP");
  prompter.confirmacoes = {true};
  EXPECT_EQ(Executa(*tela, xmls.Caminho()).at(2), LinhaNfe400() + " - Convertido: [" + Convertido() + "]");
  EXPECT_NE(LeArquivo(Convertido()), "importado pelo ERP");
}

TEST_F(ConverteTeste, EmptyOrMissingFolderAndAFolderWithoutXml) {
  auto tela = Tela();
  EXPECT_EQ(Executa(*tela, ""), std::vector<std::string>{""});
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"informa", "Pasta de XML de NF-e não informada!"}}));
  prompter.avisos.clear();
  EXPECT_EQ(Executa(*tela, xmls / "nao-existe"), std::vector<std::string>{""});
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"informa", "Pasta de XML de NF-e não encontrada: [" +
                                                                 (xmls / "nao-existe") + "]"}}));
  PastaTemporaria vazia;
  GravaArquivo(vazia / "leia-me.txt", "");
  EXPECT_EQ(Executa(*tela, vazia.Caminho()),
            (std::vector<std::string>{"Iniciando processamento", "", "", "Fim do processamento"}));
  EXPECT_EQ(TextoLog().find("Falha"), std::string::npos) << TextoLog();
  tela->onShown();
  EXPECT_TRUE(tela->edtPastaEntrada().Pasta().empty());
  EXPECT_TRUE(tela->mmoLog().toPlainText().isEmpty());
}

TEST_F(ConverteTeste, TheMenuButtonShowsTheScreen) {
  LancadorFalso lancador;
  TfrmRimuMenu janela(prompter, lancador, instalacao.programa);
  janela.MostraTela(TfrmRimuMenu::btnConverte);
  ASSERT_NE(qobject_cast<TfrmTezmoConverteXML*>(janela.Tela(TfrmRimuMenu::btnConverte)), nullptr);
}
