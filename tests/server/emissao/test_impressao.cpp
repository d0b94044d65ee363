// The printing step of an authorised NF-e and the print request parser, on a
// real SQLite configuration database, with the DANFE really drawn (offscreen
// Qt) and a print system of the test's own that prints through QPrinter into
// PDF files.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <tuple>

#include "AplicacaoQtTeste.h"
#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "danfe/uKelvoDanfeBase.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/tipos/impressao/uPexoImpressao.h"
#include "server/operacoes/uPexoImpressaoDanfe.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;

namespace {

const std::string kChave = "35261211222333000181550010000004211000004212";
const std::string kEmpresa = "11222333000181@1@1";

std::string Fixture(const std::string& nome) { return LeArquivo(PastaFontes() + "/tests/fixtures/danfe/" + nome); }

std::string TextoPdf(const std::string& arquivo) {
  std::string saida;
  Executa("pdftotext -layout '" + arquivo + "' - 2>&1", &saida);
  return saida;
}

// The same text with every run of blanks as one: the printer's job (Qt's
// PDF writer) and the stored file (the report's own) hold the same glyphs at the same
// places, but pdftotext may set a column one blank apart between them.
std::string TextoPdfSemColunas(const std::string& arquivo) {
  return std::regex_replace(TextoPdf(arquivo), std::regex("[ \t]+"), " ");
}

// Printers by name with a status word each ("" is the default printer);
// every copy is printed through QPrinter into a PDF file of its own.
class TSistemaImpressaoTeste : public TSistemaImpressao {
 public:
  explicit TSistemaImpressaoTeste(std::string pasta) : pasta_(std::move(pasta)) {}
  int StatusImpressora(const std::string& nome) override {
    if (aoConsultar) aoConsultar();
    consultadas.push_back(nome);
    const auto it = status.find(nome);
    return it == status.end() ? 1 : it->second;
  }
  void Imprime(TfrmKelvoDanfeBase& danfe, const std::string& nome) override {
    if (static_cast<int>(impressos.size()) + 1 == falhaNaCopia) throw EPrinter("impressora parou");
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    const std::string arquivo = pasta_ + "/impresso" + std::to_string(impressos.size() + 1) + ".pdf";
    impressora.setOutputFileName(QString::fromStdString(arquivo));
    danfe.Print(impressora);
    impressos.push_back({nome, arquivo});
  }

  std::string ImpressoraPadrao() override { return padrao; }

  std::map<std::string, int> status;
  std::string padrao;  // the default printer's name
  // Called as the step asks for the printer's status, in the middle of it.
  std::function<void()> aoConsultar;
  int falhaNaCopia = 0;  // the copy whose printing fails (0: none)
  std::vector<std::string> consultadas;
  std::vector<std::pair<std::string, std::string>> impressos;  // printer, file

 private:
  std::string pasta_;
};

class Impressao : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = AplicacaoOffscreen();
    ASSERT_TRUE(Sucesso(AtualizaVersaoBanco(Banco(), 2.0)));
    sistema_ = std::make_shared<TSistemaImpressaoTeste>(instalacao.Pasta());
    DefineSistemaImpressao(sistema_);
    DefineProvedorImpressoras([] { return std::vector<std::string>{"PDF", "Sala_Expedicao"}; });
  }
  void TearDown() override {
    menu.reset();
    ambiente.reset();
    app_.reset();
  }
  TBanco& Banco() {
    if (!banco_.Conectado()) {
      banco_.SetTipo(tbSQLite);
      banco_.SetDataBase(instalacao.BancoConfiguracao());
      EXPECT_TRUE(Sucesso(banco_.Abrir()));
    }
    return banco_;
  }
  void InsereNota(const std::string& xml, const std::string& xmlCanc = "", const std::string& empresa = kEmpresa) {
    instalacao.Executa(
        "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, CNPJ, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO,"
        " XML_CANC) values (:E, 421, :X, '11222333000181', :K, 421, 1, :C)",
        {{"E", TValor::Texto(empresa)},
         {"X", TValor::Memo(xml)},
         {"K", TValor::Texto(kChave)},
         {"C", TValor::Memo(xmlCanc)}});
  }
  std::int64_t InsereTrabalho(const std::string& impressora, int copias, const std::string& xml) {
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, SITUACAO, XML_ORIGINAL, VERSAO,"
        " CODIGO_STATUS, EMITENTE, ID_SERVER, ID_INSTANCIA, IMPRESSORA, COPIA)"
        " values ((select coalesce(max(SEQUENCIA), 0) + 1 from QZEV_REQANDAMENTO), 0, 'ENVIO', :K, 4, :X,"
        " '4.00', 0, '11222333000181', '1', '1', :I, :N)",
        {{"K", TValor::Texto(kChave)},
         {"X", TValor::Memo(xml)},
         {"I", TValor::Texto(impressora)},
         {"N", TValor::Inteiro(copias)}});
    return std::stoll(instalacao.Valor("select max(SEQUENCIA) from QZEV_REQANDAMENTO"));
  }
  std::unique_ptr<TPexoImpressaoDanfe> Operacao(std::int64_t sequencia) {
    TContextoOperacao contexto;
    contexto.sequencia = sequencia;
    contexto.baseConfiguracao = Banco().Conexao();
    contexto.configuracao = ConfiguracaoDoPrograma();
    return std::make_unique<TPexoImpressaoDanfe>(AbreContexto(contexto, TCertificadoExigido::Nenhum));
  }
  std::string Coluna(const std::string& coluna, std::int64_t sequencia) {
    return instalacao.Valor("select " + coluna + " from QZEV_REQANDAMENTO where SEQUENCIA = :S",
                            {{"S", TValor::Inteiro(sequencia)}});
  }
  // The stored PDF of the document, written out to a file.
  std::string PdfGuardado() {
    const TResultado r = instalacao.Consulta("select danfe_nfe from qzevnotas where ID_NFCAPA = 421");
    if (r.linhas.empty() || r.linhas[0][0].IsNull()) return {};
    const std::string arquivo = instalacao.Pasta() + "/guardado.pdf";
    GravaArquivo(arquivo, r.linhas[0][0].AsString());
    return arquivo;
  }
  std::string ArquivoDanfe() const { return instalacao.Pasta() + "/Work/Danfe_00000421.pdf"; }
  // The PDF files the Work folder keeps.
  std::vector<std::string> PdfsDoTrabalho() const {
    std::vector<std::string> arquivos;
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(instalacao.Pasta() + "/Work", erro))
      if (entrada.path().extension() == ".pdf") arquivos.push_back(entrada.path().string());
    return arquivos;
  }

  TInstalacaoTeste instalacao;
  TBanco banco_;
  std::shared_ptr<TSistemaImpressaoTeste> sistema_;
  std::unique_ptr<QGuiApplication> app_;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

TEST_F(Impressao, ImprimeAsCopiasESalvaOPdfComODocumento) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  sistema_->status["Sala_Expedicao"] = 0;
  const std::int64_t seq = InsereTrabalho("sala_expedicao", 2, nfeProc);
  auto op = Operacao(seq);
  const TResultadoOperacao resultado = op->ExecutaImpressao();
  ASSERT_TRUE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9025");
  EXPECT_EQ(resultado.xMotivo, "NFe: [" + kChave + "] enviada para impressora: [Sala_Expedicao]");
  // The row is printed (8); the codes stay off it.
  EXPECT_EQ(Coluna("SITUACAO", seq), "8");
  EXPECT_EQ(Coluna("CODIGO_STATUS", seq), "0");
  // Two copies on the printer as the list names it, each the same DANFE.
  ASSERT_EQ(sistema_->impressos.size(), 2u);
  EXPECT_EQ(sistema_->impressos[0].first, "Sala_Expedicao");
  EXPECT_EQ(sistema_->consultadas, std::vector<std::string>{"Sala_Expedicao"});
  const std::string guardado = PdfGuardado();
  ASSERT_FALSE(guardado.empty());
  // The jobs and the stored DANFE go from memory: Work keeps nothing.
  EXPECT_TRUE(PdfsDoTrabalho().empty());
  const std::string texto = TextoPdf(guardado);
  EXPECT_NE(texto.find("3526.1211.2223.3300.0181.5500.1000.0004.2110.0000.4212"), std::string::npos);
  EXPECT_NE(texto.find("JOSÉ DA CONCEIÇÃO ÁVILA"), std::string::npos);
  EXPECT_EQ(TextoPdfSemColunas(sistema_->impressos[0].second), TextoPdfSemColunas(guardado));
  EXPECT_EQ(TextoPdfSemColunas(sistema_->impressos[1].second), TextoPdfSemColunas(guardado));
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find("Inicio - Impressão da NF-e: [" + kChave + "] - Impressora: [sala_expedicao]"), std::string::npos);
  EXPECT_NE(log.find("Fim - Impressão da NF-e: [" + kChave + "]"), std::string::npos);
}

TEST_F(Impressao, ImpressoraIndisponivelOuZeroCopiasAindaFazemOPdf) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  sistema_->status["Sala_Expedicao"] = kImpressoraParada;
  auto op = Operacao(InsereTrabalho("Sala_Expedicao", 1, nfeProc));
  const TResultadoOperacao resultado = op->ExecutaImpressao();
  ASSERT_TRUE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9024");
  EXPECT_EQ(resultado.xMotivo,
            "Impressora não está disponível para impressão - NFe: [" + kChave + "] - [Sala_Expedicao] - [parada]");
  EXPECT_TRUE(sistema_->impressos.empty());
  EXPECT_FALSE(PdfGuardado().empty());
  // Stored with the document, not left in Work.
  EXPECT_FALSE(ArquivoExiste(ArquivoDanfe()));
  EXPECT_TRUE(PdfsDoTrabalho().empty());

  instalacao.Executa("update qzevnotas set danfe_nfe = null");
  sistema_->status["Sala_Expedicao"] = 0;
  auto zero = Operacao(InsereTrabalho("Sala_Expedicao", 0, nfeProc));
  const TResultadoOperacao resultadoZero = zero->ExecutaImpressao();
  ASSERT_TRUE(resultadoZero.sucesso);
  EXPECT_TRUE(sistema_->impressos.empty());
  EXPECT_FALSE(PdfGuardado().empty());
  EXPECT_FALSE(ArquivoExiste(ArquivoDanfe()));
}

TEST_F(Impressao, ImpressoraDesconhecidaUsaADisponibilidadeDaPadrao) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  sistema_->status[""] = 0;
  auto op = Operacao(InsereTrabalho("Fila_Nova", 1, nfeProc));
  const TResultadoOperacao resultado = op->ExecutaImpressao();
  ASSERT_TRUE(resultado.sucesso);
  EXPECT_EQ(sistema_->consultadas, std::vector<std::string>{""});
  ASSERT_EQ(sistema_->impressos.size(), 1u);
  EXPECT_EQ(sistema_->impressos[0].first, "Fila_Nova");  // printed by the requested name

  sistema_->status[""] = 1;
  auto semPadrao = Operacao(InsereTrabalho("Fila_Nova", 1, nfeProc));
  const TResultadoOperacao resultadoSemPadrao = semPadrao->ExecutaImpressao();
  ASSERT_TRUE(resultadoSemPadrao.sucesso);
  EXPECT_EQ(resultadoSemPadrao.cStat.Texto(), "9024");
  EXPECT_EQ(sistema_->impressos.size(), 1u);

  // A request that names no printer prints on the default printer, by its
  // name (CUPS takes a job only for a named queue).
  sistema_->status[""] = 0;
  sistema_->padrao = "Padrao_Do_Sistema";
  auto padrao = Operacao(InsereTrabalho("", 1, nfeProc));
  const TResultadoOperacao resultadoPadrao = padrao->ExecutaImpressao();
  ASSERT_TRUE(resultadoPadrao.sucesso);
  EXPECT_EQ(resultadoPadrao.xMotivo, "NFe: [" + kChave + "] enviada para impressora: [Padrao_Do_Sistema]");
  ASSERT_EQ(sistema_->impressos.size(), 2u);
  EXPECT_EQ(sistema_->impressos[1].first, "Padrao_Do_Sistema");

  // Without a default the message says so.
  sistema_->status[""] = 1;
  sistema_->padrao.clear();
  auto semNome = Operacao(InsereTrabalho("", 1, nfeProc));
  const TResultadoOperacao resultadoSemNome = semNome->ExecutaImpressao();
  ASSERT_TRUE(resultadoSemNome.sucesso);
  EXPECT_EQ(resultadoSemNome.xMotivo, "Impressora não está disponível para impressão - NFe: [" + kChave +
                                          "] - [nenhuma impressora configurada] - [não encontrada]");
  EXPECT_EQ(sistema_->impressos.size(), 2u);
  EXPECT_FALSE(ArquivoExiste(ArquivoDanfe()));
}

// The print system's list can change while a DANFE is being printed (a
// queue removed): the copy still goes to the printer the request named.
TEST_F(Impressao, ImpressoraRemovidaDuranteAImpressao) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  sistema_->status["Sala_Expedicao"] = 0;
  auto chamadas = std::make_shared<int>(0);
  DefineProvedorImpressoras([chamadas] {
    return ++*chamadas <= 2 ? std::vector<std::string>{"PDF", "Sala_Expedicao"} : std::vector<std::string>{};
  });
  auto op = Operacao(InsereTrabalho("Sala_Expedicao", 1, nfeProc));
  const TResultadoOperacao resultado = op->ExecutaImpressao();
  ASSERT_TRUE(resultado.sucesso);
  ASSERT_EQ(sistema_->impressos.size(), 1u);
  EXPECT_EQ(sistema_->impressos[0].first, "Sala_Expedicao");
}

TEST_F(Impressao, MarcaDaguaParaCancelamentoRegistrado) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  const std::string evento = Fixture("procEventoCancelamento.xml");
  for (const auto& [cStat, marca] : std::vector<std::pair<std::string, bool>>{
           {"135", true}, {"136", true}, {"155", true}, {"573", false}}) {
    instalacao.Executa("delete from qzevnotas");
    std::string canc = evento;
    canc.replace(canc.find("<cStat>135</cStat>"), 18, "<cStat>" + cStat + "</cStat>");
    InsereNota(nfeProc, canc);
    auto op = Operacao(InsereTrabalho("PDF", 0, nfeProc));
    const TResultadoOperacao resultado = op->ExecutaImpressao();
    ASSERT_TRUE(resultado.sucesso) << cStat;
    std::string imagens;
    Executa("pdfimages -list '" + PdfGuardado() + "'", &imagens);
    // The watermark is the page's only picture (the company has no logo).
    EXPECT_EQ(imagens.find(" image ") != std::string::npos, marca) << cStat << "\n" << imagens;
  }
}

// Two NF-e of the company with one cNF (the document id, 421): each
// printing finds the document of its own key, prints its own number and
// stores its DANFE with it, the other's left as it is.
TEST_F(Impressao, DuasNfeComOMesmoCnfImprimemCadaUmaASuaEGuardamNelaOSeuDanfe) {
  const std::string kOutraChave = "35261211222333000181550010000004221000004219";
  const std::string primeira = Fixture("nfeProc400_venda.xml");
  std::string segunda = TrocaSemCaixa(primeira, kChave, kOutraChave);
  segunda.replace(segunda.find("<nNF>421</nNF>"), 14, "<nNF>422</nNF>");
  InsereNota(primeira);
  instalacao.Executa(
      "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, CNPJ, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO)"
      " values (:E, 421, :X, '11222333000181', :K, 422, 1)",
      {{"E", TValor::Texto(kEmpresa)}, {"X", TValor::Memo(segunda)}, {"K", TValor::Texto(kOutraChave)}});
  const std::int64_t daSegunda = InsereTrabalho("PDF", 0, segunda);
  instalacao.Executa("update QZEV_REQANDAMENTO set CHAVE_NFE = :K where SEQUENCIA = :S",
                     {{"K", TValor::Texto(kOutraChave)}, {"S", TValor::Inteiro(daSegunda)}});
  const TResultadoOperacao resultado = Operacao(daSegunda)->ExecutaImpressao();
  ASSERT_TRUE(resultado.sucesso) << resultado.xMotivo;
  const auto Guardado = [&](const std::string& chave) {
    return instalacao.Valor("select danfe_nfe from qzevnotas where CHAVE_NFE = :K", {{"K", TValor::Texto(chave)}});
  };
  EXPECT_EQ(Guardado(kChave), "");
  const std::string pdf = instalacao.Pasta() + "/segunda.pdf";
  GravaArquivo(pdf, Guardado(kOutraChave));
  EXPECT_NE(TextoPdf(pdf).find("3526.1211.2223.3300.0181.5500.1000.0004.2210.0000.4219"), std::string::npos)
      << TextoPdf(pdf);

  ASSERT_TRUE(Operacao(InsereTrabalho("PDF", 0, primeira))->ExecutaImpressao().sucesso);
  GravaArquivo(pdf, Guardado(kChave));
  EXPECT_NE(TextoPdf(pdf).find("3526.1211.2223.3300.0181.5500.1000.0004.2110.0000.4212"), std::string::npos)
      << TextoPdf(pdf);
  GravaArquivo(pdf, Guardado(kOutraChave));
  EXPECT_NE(TextoPdf(pdf).find("3526.1211.2223.3300.0181.5500.1000.0004.2210.0000.4219"), std::string::npos);
}

TEST_F(Impressao, DocumentoAusenteOuLinhaIlegivel) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc, "", "11222333000181@1@2");  // the same CNPJ, another instance
  const std::int64_t seq = InsereTrabalho("PDF", 1, nfeProc);
  auto op = Operacao(seq);
  const TResultadoOperacao resultado = op->ExecutaImpressao();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9022");
  EXPECT_EQ(resultado.xMotivo, "Nfe não encontrada para impressao - Id: [00000421]");
  EXPECT_EQ(Coluna("SITUACAO", seq), "8");
  EXPECT_TRUE(sistema_->impressos.empty());

  auto semLinha = Operacao(999);
  const TResultadoOperacao resultadoSemLinha = semLinha->ExecutaImpressao();
  EXPECT_FALSE(resultadoSemLinha.sucesso);
  EXPECT_EQ(resultadoSemLinha.cStat.Texto(), "9005");
  EXPECT_EQ(resultadoSemLinha.xMotivo.rfind("Erro ler requisição - Seq: [999] - [", 0), 0u);
}

TEST_F(Impressao, UmPdfDeOutraImpressaoNuncaEGuardado) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  // A DANFE left by an earlier printing, and a stored document the form
  // cannot read.
  GravaArquivo(ArquivoDanfe(), "%PDF-1.4 antigo");
  instalacao.Executa("update qzevnotas set XML = '<nfeProc><NFe><ide></NFe></nfeProc>'");
  auto op = Operacao(InsereTrabalho("PDF", 1, nfeProc));
  EXPECT_THROW(op->ExecutaImpressao(), std::runtime_error);
  EXPECT_TRUE(PdfGuardado().empty());
  EXPECT_FALSE(ArquivoExiste(ArquivoDanfe()));
}

// What a server killed in the middle of the printing step leaves (looked at
// as the step asks for the printer's status): the row already at 8, which
// the restart finalises without printing, and no DANFE of an earlier
// printing standing for this document.
TEST_F(Impressao, NoMeioDaImpressaoODanfeDeOutraImpressaoJaNaoEsta) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  GravaArquivo(ArquivoDanfe(), "%PDF-1.4 antigo");
  sistema_->status["Sala_Expedicao"] = 4;
  const std::int64_t seq = InsereTrabalho("Sala_Expedicao", 1, nfeProc);
  bool existia = true;
  std::string situacao;
  sistema_->aoConsultar = [&] {
    existia = ArquivoExiste(ArquivoDanfe());
    situacao = Coluna("SITUACAO", seq);
  };
  const TResultadoOperacao resultado = Operacao(seq)->ExecutaImpressao();
  EXPECT_EQ(resultado.cStat.Texto(), "9024");
  EXPECT_EQ(situacao, "8");
  EXPECT_FALSE(existia) << "a server killed here leaves the earlier DANFE standing";
  EXPECT_TRUE(PdfsDoTrabalho().empty());
  EXPECT_FALSE(PdfGuardado().empty());
}

// A printer that refuses the second copy, after the first went: the step
// fails with the print system's cause, on the row too, the DANFE stored
// all the same, nothing in Work, the row at 8 for its finalisation.
TEST_F(Impressao, UmaCopiaRecusadaDizACausaEGuardaODanfe) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  GravaArquivo(ArquivoDanfe(), "%PDF-1.4 antigo");
  sistema_->status["Sala_Expedicao"] = 0;
  sistema_->falhaNaCopia = 2;
  const std::int64_t seq = InsereTrabalho("Sala_Expedicao", 3, nfeProc);
  const TResultadoOperacao resultado = Operacao(seq)->ExecutaImpressao();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9024");
  const std::string motivo = "Impressão recusada - NFe: [" + kChave +
                             "] - Impressora: [Sala_Expedicao] - Cópia: [2] - [impressora parou]";
  EXPECT_EQ(resultado.xMotivo, motivo);
  EXPECT_EQ(sistema_->impressos.size(), 1u) << "the third copy is not tried";
  EXPECT_TRUE(PdfsDoTrabalho().empty());
  EXPECT_FALSE(PdfGuardado().empty());
  EXPECT_EQ(Coluna("SITUACAO", seq), "8");
  EXPECT_EQ(Coluna("CODIGO_STATUS", seq), "9024");
  EXPECT_EQ(Coluna("DESCR_STATUS", seq), motivo);
}

// A logo no picture format reads does not stop the printing: the DANFE goes
// without it.
TEST_F(Impressao, UmLogotipoIlegivelSaiDoDanfeSemFalhar) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, "", "", 1);
  instalacao.Executa("update QZEV_EMPRESAS set LOGO = :L", {{"L", TValor::Bytes("não é imagem")}});
  auto op = Operacao(InsereTrabalho("PDF", 1, nfeProc));
  const TResultadoOperacao resultado = op->ExecutaImpressao();
  EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
  EXPECT_FALSE(PdfGuardado().empty());
}

class PedidoImpressao : public Impressao {
 protected:
  std::unique_ptr<TImpressaoXML> Parser(const std::string& instancia = "1") {
    auto p = std::make_unique<TImpressaoXML>();
    p->SetBaseConfiguracao(Banco().Conexao());
    p->SetEmitente("11222333000181");
    p->SetIdServer("1");
    p->SetIdInstancia(instancia);
    return p;
  }
};

TEST_F(PedidoImpressao, AchaANotaPeloNumeroSerieEEmpresa) {
  const std::string nfeProc = Fixture("nfeProc400_venda.xml");
  InsereNota(nfeProc);
  auto p = Parser();
  ASSERT_NO_THROW(p->LerRequisicao("0000;4.00;IMPRESSAO\r\n1000;999;1;Outra\r\n1000;421;1;Sala_Expedicao\r\n"));
  EXPECT_EQ(p->Xml(), nfeProc);
  EXPECT_EQ(p->ChaveNfe(), kChave);
  ASSERT_NO_THROW(p->GravaRequisicao(5, "IMPRESSAO"));
  const TResultado r = instalacao.Consulta(
      "select TIPO_KIND, SITUACAO, COPIA, IMPRESSORA, VERSAO, CHAVE_NFE from QZEV_REQANDAMENTO");
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_EQ(r.linhas[0][0].AsString(), "IMPRESSAO");
  EXPECT_EQ(r.linhas[0][1].AsInteger(), 4);
  EXPECT_EQ(r.linhas[0][2].AsInteger(), 1);
  EXPECT_EQ(r.linhas[0][3].AsString(), "Sala_Expedicao");
  EXPECT_EQ(r.linhas[0][4].AsString(), "4.00");
  EXPECT_EQ(r.linhas[0][5].AsString(), kChave);
}

TEST_F(PedidoImpressao, SemNotaDaEmpresa9006) {
  InsereNota(Fixture("nfeProc400_venda.xml"));
  for (const auto& [instancia, texto] : std::vector<std::pair<std::string, std::string>>{
           {"2", "0000;4.00;IMPRESSAO\r\n1000;421;1;PDF"},  // another instance of the same CNPJ
           {"1", "0000;4.00;IMPRESSAO\r\n10501;X"},         // no record 1000
           {"1", "0000;4.00;IMPRESSAO\r\n1000;42A;1;PDF"},  // not a number
           {"1", "0000;4.00;IMPRESSAO\r\n1000;421;2;PDF"},  // another series
       }) {
    auto p = Parser(instancia);
    try {
      p->LerRequisicao(texto);
      ADD_FAILURE() << "lida: " << texto;
    } catch (const EErroPexo& recusa) {
      EXPECT_EQ(recusa.Codigo(), TCodigoPexo::cpMontagemXml) << texto;
    }
    EXPECT_TRUE(p->Xml().empty());
  }
}

// The whole road of a print request: inbox row, work row at 4, printing,
// the row closed at 9 "NFe impressa" with the DANFE stored. When the printer
// is not available nothing is printed: the row ends in error with the
// printing step's text, and the printer codes stay off it. A job the print
// system refuses ends the row in error with its cause and code, said in the
// event log (the journal) and the daily log.
TEST_F(PedidoImpressao, PeloPipelineAteNove) {
  InsereNota(Fixture("nfeProc400_venda.xml"));
  ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
  menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, CatalogoPexo());
  menu->FormShow({});
  const std::string indisponivel =
      "Impressora não está disponível para impressão - NFe: [" + kChave + "] - [PDF] - [não aceita trabalhos]";
  const std::string recusada =
      "Impressão recusada - NFe: [" + kChave + "] - Impressora: [PDF] - Cópia: [1] - [impressora parou]";
  struct TCaso {
    int status, falhaNaCopia, situacao;
    std::string descricao;
    int codigo;
  };
  for (const TCaso& caso : std::vector<TCaso>{
           {0, 0, 9, "NFe impressa", 0}, {kImpressoraRecusando, 0, 3, indisponivel, 0}, {0, 1, 3, recusada, 9024}}) {
    instalacao.Executa("delete from QZEV_REQANDAMENTO");
    instalacao.Executa("update qzevnotas set danfe_nfe = null");
    sistema_->impressos.clear();
    sistema_->status["PDF"] = caso.status;
    sistema_->falhaNaCopia = caso.falhaNaCopia;
    instalacao.InsereEntrada("0000;4.00;IMPRESSAO\r\n1000;421;1;PDF\r\n", kEmpresa);
    menu->Principal().tmProcessaRequisicaoTimer();
    const TResultado r =
        instalacao.Consulta("select SITUACAO, DESCR_STATUS, TIPO_KIND, CODIGO_STATUS from QZEV_REQANDAMENTO");
    ASSERT_EQ(r.linhas.size(), 1u);
    EXPECT_EQ(r.linhas[0][0].AsInteger(), caso.situacao);
    EXPECT_EQ(r.linhas[0][1].AsString(), caso.descricao);
    EXPECT_EQ(r.linhas[0][2].AsString(), "IMPRESSAO");
    EXPECT_EQ(r.linhas[0][3].AsInteger(), caso.codigo);
    EXPECT_EQ(sistema_->impressos.size(), caso.status == 0 && caso.falhaNaCopia == 0 ? 1u : 0u);
    EXPECT_FALSE(PdfGuardado().empty());
  }
  EXPECT_TRUE(saida.Contem("9024 - " + recusada)) << "the event log (the journal) says the refusal";
  EXPECT_NE(instalacao.LogDoDia().find("9024 - " + recusada), std::string::npos);
  EXPECT_EQ(saida.Conta("Indice da impressora selecionada"), 0);
}

// A batch printed in one tick leaves the Work folder empty: every job went
// to the printer and every DANFE to the database from memory.
TEST_F(PedidoImpressao, UmLoteImpressoNaoDeixaNadaNoWork) {
  InsereNota(Fixture("nfeProc400_venda.xml"));
  ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
  menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, CatalogoPexo());
  menu->FormShow({});
  sistema_->status["PDF"] = 0;
  for (int pedido = 0; pedido < 3; ++pedido)
    instalacao.InsereEntrada("0000;4.00;IMPRESSAO\r\n1000;421;1;PDF\r\n", kEmpresa);
  menu->Principal().tmProcessaRequisicaoTimer();
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where SITUACAO = 9"), "3");
  EXPECT_EQ(sistema_->impressos.size(), 3u);
  EXPECT_FALSE(PdfGuardado().empty());
  EXPECT_TRUE(PdfsDoTrabalho().empty()) << ::testing::PrintToString(PdfsDoTrabalho());
}

// Of two records 1000 the last counts, for the check as for the look-up: a
// first one that is no number is not read, and the document of the last is
// printed.
TEST_F(PedidoImpressao, PeloPipelineOUltimoRegistro1000Conta) {
  InsereNota(Fixture("nfeProc400_venda.xml"));
  ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
  menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, CatalogoPexo());
  menu->FormShow({});
  sistema_->status["PDF"] = 0;
  instalacao.InsereEntrada("0000;4.00;IMPRESSAO\r\n1000;ABC;1;Outra\r\n1000;421;1;PDF\r\n", kEmpresa);
  menu->Principal().tmProcessaRequisicaoTimer();
  const TResultado r =
      instalacao.Consulta("select SITUACAO, DESCR_STATUS, IMPRESSORA, CHAVE_NFE from QZEV_REQANDAMENTO");
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_EQ(r.linhas[0][0].AsInteger(), 9);
  EXPECT_EQ(r.linhas[0][1].AsString(), "NFe impressa");
  EXPECT_EQ(r.linhas[0][2].AsString(), "PDF");
  EXPECT_EQ(r.linhas[0][3].AsString(), kChave);
  EXPECT_EQ(sistema_->impressos.size(), 1u);
}

// A print request of a stored NF-e whose use SEFAZ denied prints nothing:
// a denied NF-e has no valid DANFE, and the request's row says so. A
// cancelled one still prints, with the cancellation's mark.
TEST_F(PedidoImpressao, PeloPipelineUmaNfeDenegadaNaoImprimeEUmaCanceladaImprimeComAMarca) {
  ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
  menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, CatalogoPexo());
  menu->FormShow({});
  sistema_->status["PDF"] = 0;
  const std::string autorizada = Fixture("nfeProc400_venda.xml");
  const struct {
    const char* cStat;  // of the stored protocol
    const char* xMotivo;
    bool cancelada;
  } casos[] = {
      {"110", "Uso Denegado", false},
      {"301", "Uso Denegado: Irregularidade fiscal do emitente", false},
      {"302", "Uso Denegado: Irregularidade fiscal do destinatário", false},
      {"303", "Uso Denegado: Destinatário não habilitado a operar na UF", false},
      {"100", "Autorizado o uso da NF-e", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.cStat);
    instalacao.Executa("delete from QZEV_REQANDAMENTO");
    instalacao.Executa("delete from qzevnotas");
    sistema_->impressos.clear();
    std::string nfeProc = autorizada;
    nfeProc.replace(nfeProc.find("<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"), 61,
                    std::string("<cStat>") + caso.cStat + "</cStat><xMotivo>" + caso.xMotivo + "</xMotivo>");
    InsereNota(nfeProc, caso.cancelada ? Fixture("procEventoCancelamento.xml") : "");
    instalacao.InsereEntrada("0000;4.00;IMPRESSAO\r\n1000;421;1;PDF\r\n", kEmpresa);
    menu->Principal().tmProcessaRequisicaoTimer();

    const TResultado r = instalacao.Consulta("select SITUACAO, CODIGO_STATUS, DESCR_STATUS from QZEV_REQANDAMENTO");
    ASSERT_EQ(r.linhas.size(), 1u);
    if (caso.cancelada) {
      EXPECT_EQ(r.linhas[0][0].AsInteger(), 9);
      EXPECT_EQ(r.linhas[0][2].AsString(), "NFe impressa");
      EXPECT_EQ(sistema_->impressos.size(), 1u);
      std::string imagens;
      Executa("pdfimages -list '" + PdfGuardado() + "'", &imagens);
      EXPECT_NE(imagens.find(" image "), std::string::npos) << "the cancellation's mark\n" << imagens;
    } else {
      EXPECT_EQ(r.linhas[0][0].AsInteger(), 3);
      EXPECT_EQ(r.linhas[0][1].AsInteger(), Numero(TCodigoPexo::cpMontagemXml));
      const std::string texto = r.linhas[0][2].AsString();
      EXPECT_EQ(texto.rfind(kTextoDenegadaSemDanfe + kChave, 0), 0u) << texto;
      EXPECT_NE(texto.find(std::string(caso.cStat) + "-" + caso.xMotivo), std::string::npos) << texto;
      EXPECT_TRUE(sistema_->impressos.empty());
      EXPECT_TRUE(PdfGuardado().empty());
    }
  }
}

}  // namespace
