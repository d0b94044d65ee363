// The printing step with the real print system: a CUPS of the test's own
// with cups-pdf queues (skipped where the machine does not allow it).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "../../danfe/CupsTeste.h"
#include "AplicacaoQtTeste.h"
#include "ResultadoTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "server/operacoes/uPexoImpressaoDanfe.h"
#include "server/operacoes/uPexoImpressoras.h"

using namespace tezmo::test;

namespace {

const std::string kChave = "35261211222333000181550010000004211000004212";

class ImpressaoCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CupsDoProcesso().Disponivel()) GTEST_SKIP() << CupsDoProcesso().Motivo();
    app_ = AplicacaoOffscreen();  // the print system is the real one
    DefineProvedorImpressoras([] { return std::vector<std::string>{"TezmoSala", "TezmoParada"}; });
  }
  void TearDown() override { app_.reset(); }
  std::unique_ptr<QGuiApplication> app_;
};

TEST_F(ImpressaoCups, DisponibilidadePeloCups) {
  TCupsTeste& cups = CupsDoProcesso();
  ASSERT_TRUE(cups.AdicionaFila("TezmoLivre")) << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoPausada")) << cups.Motivo();
  cups.Pausa("TezmoPausada");
  EXPECT_EQ(SistemaImpressao().StatusImpressora("TezmoLivre"), 0);
  EXPECT_NE(SistemaImpressao().StatusImpressora("TezmoPausada"), 0);
  EXPECT_EQ(SistemaImpressao().StatusImpressora("Fila_Que_Nao_Existe"), 1);
}

// The configuration database with the authorised NF-e stored and one
// emission row at 4 for `impressora`, and the printing step of that row.
class ImpressaoCupsDoBanco : public ImpressaoCups {
 protected:
  void SetUp() override {
    ImpressaoCups::SetUp();
    if (IsSkipped()) return;
    banco_.SetTipo(tbSQLite);
    banco_.SetDataBase(instalacao.BancoConfiguracao());
    ASSERT_TRUE(Sucesso(banco_.Abrir()));
    ASSERT_TRUE(Sucesso(AtualizaVersaoBanco(banco_, 2.0)));
    instalacao.Executa(
        "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE, XML, NRO_DOCUMENTO, SERIE_DOCUMENTO)"
        " values ('11222333000181@1@1', 421, :K, :X, 421, 1)",
        {{"K", TValor::Texto(kChave)}, {"X", TValor::Memo(nfeProc_)}});
  }
  TResultadoOperacao Imprime(const std::string& impressora) {
    instalacao.Executa("delete from QZEV_REQANDAMENTO");
    instalacao.Executa(
        "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, SITUACAO, XML_ORIGINAL, VERSAO,"
        " CODIGO_STATUS, EMITENTE, ID_SERVER, ID_INSTANCIA, IMPRESSORA, COPIA)"
        " values (1, 0, 'ENVIO', :K, 4, :X, '4.00', 0, '11222333000181', '1', '1', :I, 1)",
        {{"K", TValor::Texto(kChave)}, {"X", TValor::Memo(nfeProc_)}, {"I", TValor::Texto(impressora)}});
    TContextoOperacao contexto;
    contexto.sequencia = 1;
    contexto.baseConfiguracao = banco_.Conexao();
    contexto.configuracao = ConfiguracaoDoPrograma();
    TPexoImpressaoDanfe op(AbreContexto(contexto, TCertificadoExigido::Nenhum));
    return op.ExecutaImpressao();
  }
  bool DanfeGuardado() {
    return instalacao.Valor("select coalesce(length(danfe_nfe), 0) from qzevnotas") != "0";
  }
  std::vector<std::string> ArquivosDoTrabalho() const {
    std::vector<std::string> arquivos;
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(instalacao.Pasta() + "/Work", erro))
      arquivos.push_back(entrada.path().string());
    return arquivos;
  }

  TInstalacaoTeste instalacao;
  TBanco banco_;
  const std::string nfeProc_ = LeArquivo(PastaFontes() + "/tests/fixtures/danfe/nfeProc400_venda.xml");
};

TEST_F(ImpressaoCupsDoBanco, ImprimeOAutorizadoNaFilaPedida) {
  TCupsTeste& cups = CupsDoProcesso();
  ASSERT_TRUE(cups.AdicionaFila("TezmoSala")) << cups.Motivo();
  const TResultadoOperacao resultado = Imprime("tezmosala");
  ASSERT_TRUE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9025") << resultado.xMotivo;
  // The job reached the queue: cups-pdf wrote the DANFE, titled with the key.
  const std::string impresso = cups.EsperaPdf("DANFE_" + kChave);
  ASSERT_FALSE(impresso.empty());
  std::string codigos;
  Executa("pdftoppm -png -singlefile -r 300 '" + impresso + "' '" + instalacao.Pasta() + "/impresso' && zbarimg " +
              "--nodbus --raw -q '" + instalacao.Pasta() + "/impresso.png' 2>/dev/null",
          &codigos);
  EXPECT_EQ(codigos, kChave + "\n");
  std::filesystem::remove(impresso);
  EXPECT_TRUE(DanfeGuardado());
  EXPECT_TRUE(ArquivosDoTrabalho().empty()) << "the job went from memory";
}

// A request that names no printer prints on the system's default queue;
// a queue that refuses jobs gives CUPS's own cause, and the DANFE is
// stored all the same.
TEST_F(ImpressaoCupsDoBanco, SemImpressoraVaiParaAPadraoEUmaRecusaDizACausaDoCups) {
  TCupsTeste& cups = CupsDoProcesso();
  ASSERT_TRUE(cups.AdicionaFila("TezmoPadrao")) << cups.Motivo();
  ASSERT_TRUE(cups.DefinePadrao("TezmoPadrao"));
  const TResultadoOperacao resultado = Imprime("");
  ASSERT_TRUE(resultado.sucesso) << resultado.xMotivo;
  EXPECT_EQ(resultado.xMotivo, "NFe: [" + kChave + "] enviada para impressora: [TezmoPadrao]");
  const std::string impresso = cups.EsperaPdf("DANFE_" + kChave);
  EXPECT_FALSE(impresso.empty()) << "nothing printed on the default queue";
  std::filesystem::remove(impresso);
  EXPECT_TRUE(DanfeGuardado());

  instalacao.Executa("update qzevnotas set danfe_nfe = null");
  ASSERT_TRUE(cups.AdicionaFila("TezmoRecusa")) << cups.Motivo();
  cups.Recusa("TezmoRecusa", "toner acabou");
  // An idle queue that refuses jobs is not available.
  ASSERT_EQ(SistemaImpressao().StatusImpressora("TezmoRecusa"), kImpressoraRecusando);
  // A name the system's list lacks goes by the default queue's
  // availability, and CUPS refuses its job.
  const TResultadoOperacao recusa = Imprime("TezmoRecusa");
  EXPECT_FALSE(recusa.sucesso);
  EXPECT_EQ(recusa.cStat.Texto(), "9024");
  EXPECT_EQ(recusa.xMotivo.rfind("Impressão recusada - NFe: [" + kChave + "] - Impressora: [TezmoRecusa] - Cópia: [1] - [", 0), 0u)
      << recusa.xMotivo;
  // CUPS's cause: the queue does not take jobs.
  EXPECT_NE(recusa.xMotivo.find("not accepting jobs"), std::string::npos) << recusa.xMotivo;
  EXPECT_EQ(instalacao.Valor("select DESCR_STATUS from QZEV_REQANDAMENTO"), recusa.xMotivo);
  EXPECT_TRUE(DanfeGuardado());
  EXPECT_TRUE(ArquivosDoTrabalho().empty());
}

// A printer on the network that takes its data and never says it is done:
// a listening socket nobody reads, so the queue's first job stays printing.
class TImpressoraOcupada {
 public:
  TImpressoraOcupada() {
    descritor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(descritor_, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0 && ::listen(descritor_, 16) == 0 &&
        ::getsockname(descritor_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
      porta_ = ntohs(endereco.sin_port);
  }
  ~TImpressoraOcupada() { ::close(descritor_); }
  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(porta_); }

 private:
  int descritor_ = -1;
  int porta_ = 0;
};

// CUPS's word on a queue (printer-state: 3 idle, 4 processing, 5 stopped).
std::string EstadoDaFila(const std::string& fila) {
  cups_dest_t* destino = cupsGetNamedDest(CUPS_HTTP_DEFAULT, fila.c_str(), nullptr);
  if (!destino) return "";
  const char* estado = cupsGetOption("printer-state", destino->num_options, destino->options);
  const std::string lido = estado ? estado : "";
  cupsFreeDests(1, destino);
  return lido;
}

int TrabalhosDaFila(const std::string& fila) {
  cups_job_t* trabalhos = nullptr;
  const int quantos = cupsGetJobs(&trabalhos, fila.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(quantos, trabalhos);
  return quantos;
}

// A queue printing the job before takes the next ones: every DANFE goes to
// it, and CUPS queues them.
TEST_F(ImpressaoCupsDoBanco, UmaFilaImprimindoRecebeOsProximosDanfes) {
  TCupsTeste& cups = CupsDoProcesso();
  DefineProvedorImpressoras([] { return std::vector<std::string>{"TezmoOcupada"}; });
  TImpressoraOcupada impressora;
  ASSERT_TRUE(cups.AdicionaFilaNoDispositivo("TezmoOcupada", impressora.Uri())) << cups.Motivo();
  const TResultadoOperacao primeira = Imprime("TezmoOcupada");
  ASSERT_EQ(primeira.cStat.Texto(), "9025") << primeira.xMotivo;
  ASSERT_TRUE(AguardaEstado([] { return EstadoDaFila("TezmoOcupada") == "4"; }))
      << "the queue never went on printing: " << EstadoDaFila("TezmoOcupada");
  for (int danfe = 2; danfe <= 4; ++danfe) {
    const TResultadoOperacao resultado = Imprime("TezmoOcupada");
    EXPECT_EQ(resultado.cStat.Texto(), "9025") << "DANFE " << danfe << ": " << resultado.xMotivo;
  }
  EXPECT_EQ(TrabalhosDaFila("TezmoOcupada"), 4);
  cups.Pausa("TezmoOcupada");
}

// A stopped queue is not available: each row says its DANFE was not
// printed, and the log says the queue and its state once while it lasts.
TEST_F(ImpressaoCupsDoBanco, UmaFilaParadaEDitaUmaVezEOTextoDeCadaLinhaDizONaoImpresso) {
  TCupsTeste& cups = CupsDoProcesso();
  ASSERT_TRUE(cups.AdicionaFila("TezmoParada")) << cups.Motivo();
  cups.Pausa("TezmoParada");
  for (int danfe = 1; danfe <= 2; ++danfe) {
    const TResultadoOperacao resultado = Imprime("TezmoParada");
    EXPECT_EQ(resultado.cStat.Texto(), "9024");
    EXPECT_EQ(resultado.xMotivo.rfind("Impressora não está disponível para impressão - NFe: [" + kChave +
                                          "] - [TezmoParada] - [parada",
                                      0),
              0u)
        << resultado.xMotivo;
    EXPECT_EQ(instalacao.Valor("select DESCR_STATUS from QZEV_REQANDAMENTO"), resultado.xMotivo);
  }
  const std::string log = instalacao.LogDoDia();
  const std::string aviso = "Impressora não disponível: [TezmoParada] - [parada";
  const std::size_t primeiro = log.find(aviso);
  ASSERT_NE(primeiro, std::string::npos) << log;
  EXPECT_EQ(log.find(aviso, primeiro + 1), std::string::npos) << log;
}

}  // namespace
