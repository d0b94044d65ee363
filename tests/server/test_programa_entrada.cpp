// The server program itself at its intake: requests beyond the bounds are
// refused without holding up the one behind them, and a request whose read
// the program never finishes (killed while it parses it, time after time)
// is refused unread after its last read instead of being read for ever.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "EstradaEnvioTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "server/esteira/uLimitesEntrada.h"
#include "server/tipos/envio/uTipoEnvio.h"

using namespace tezmo::test;

namespace {

constexpr const char* kCnpj = "11222333000181";  // the company of the sale's fixture
constexpr const char* kEmpresa = "11222333000181@1@1";

class ProgramaEntrada : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
    estrada.InsereEmpresa(kCnpj, false);
  }
  void TearDown() override {
    if (pid_ > 0) Termina(SIGKILL);
  }
  TInstalacaoTeste& Instalacao() { return estrada.Instalacao(); }
  void Inicia() { pid_ = IniciaPrograma(Instalacao()); }
  void Termina(int sinal) {
    kill(pid_, sinal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Saida() { return LeArquivo(Instalacao().Pasta() + "/saida.txt"); }
  // "" while the program holds the database busy.
  std::string Valor(const std::string& sql, std::int64_t idEnvio) {
    try {
      return Instalacao().Valor(sql, {{"ID", TValor::Inteiro(idEnvio)}});
    } catch (const std::exception&) {
      return "";
    }
  }
  std::string Status(std::int64_t idEnvio) { return Valor("select STATUS from qzeventrada where ID_ENVIO = :ID", idEnvio); }
  std::string Trabalho(std::int64_t idEnvio, const std::string& colunas) {
    return Valor("select " + colunas + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID", idEnvio);
  }
  // Waits until the inbox row holds `marca`, looking every millisecond (the
  // mark lasts as long as the parse), for at most two minutes.
  bool AguardaMarca(std::int64_t idEnvio, const std::string& marca) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < fim) {
      if (Status(idEnvio) == marca) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The ERP's line whose key field holds the request's ID_ENVIO.
  std::string LinhaDe(std::int64_t idEnvio) {
    for (const std::string& linha : estrada.Linhas())
      if (Campos(linha).size() > 3 && Campos(linha)[3] == std::to_string(idEnvio)) return linha;
    return "";
  }

  TEstradaEnvio estrada;

 private:
  pid_t pid_ = -1;
};

// A text beyond the byte bound and an emission beyond SEFAZ's items are
// refused, each with its line, and the consultation behind them is served
// in the same run.
TEST_F(ProgramaEntrada, RequestsBeyondTheBoundsAreRefusedAndTheOneBehindThemIsServed) {
  const std::int64_t grande =
      Instalacao().InsereEntrada(("0000;4.00;ENVIO\n" + std::string(kMaximoBytesRequisicao, 'X')).c_str(), kEmpresa);
  const std::int64_t itens = Instalacao().InsereEntrada(VendaComItens(kMaximoItensNfe + 1).c_str(), kEmpresa);
  const std::int64_t consulta = Instalacao().InsereEntrada(
      "0000;4.00;CONSULTA\n1000;35261211222333000181550010000012341000012349;1\n1100;2\n10501;ERP\n", kEmpresa);
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Trabalho(consulta, "SITUACAO") == "9" && !LinhaDe(grande).empty() && !LinhaDe(itens).empty();
  })) << Saida();
  Termina(SIGTERM);
  const auto pedidos = estrada.Sefaz().Requisicoes();
  EXPECT_EQ(std::count_if(pedidos.begin(), pedidos.end(),
                          [](const auto& pedido) { return pedido.RaizMensagem == "consSitNFe"; }),
            1)
      << "the consultation reached SEFAZ, and nothing else did";
  EXPECT_EQ(pedidos.size(), 1u);
  for (const std::int64_t id : {grande, itens}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Status(id), "7");
    const auto campos = Campos(LinhaDe(id));
    ASSERT_GT(campos.size(), 8u);
    EXPECT_EQ(campos[7], "9014");
    EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0");
  }
  EXPECT_NE(Campos(LinhaDe(grande))[8].find("bytes"), std::string::npos);
  EXPECT_NE(Campos(LinhaDe(itens))[8].find("itens"), std::string::npos);
  EXPECT_EQ(estrada.Linhas().size(), 2u) << "a consultation answers in its work row";
}

// The program is killed while it parses a large emission within the
// bounds, each time it starts: every start counts one read (STATUS 1, 2,
// 3) before the parse and writes no work row. The fourth start does not
// parse it again: it refuses it with a line that says why.
TEST_F(ProgramaEntrada, ARequestThatKillsTheProgramWhileParsedIsRefusedAfterItsLastRead) {
  const std::string venda = VendaComItens(kMaximoItensNfe, std::string(400, 'L'));
  ASSERT_LT(venda.size(), kMaximoBytesRequisicao);
  const std::int64_t id = Instalacao().InsereEntrada(venda.c_str(), kEmpresa);
  for (int leitura = 1; leitura <= kLeiturasEntrada; ++leitura) {
    SCOPED_TRACE(leitura);
    Inicia();
    // The mark is committed before the parse: the program is killed as
    // soon as it is seen, in the middle of the parse.
    const std::string marca = std::to_string(leitura);
    ASSERT_TRUE(AguardaMarca(id, marca)) << Saida();
    Termina(SIGKILL);
    ASSERT_EQ(Trabalho(id, "count(*)"), "0") << "killed before the parse ended";
    ASSERT_EQ(Status(id), marca);
  }
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return !LinhaDe(id).empty(); })) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Status(id), "7");
  EXPECT_EQ(Trabalho(id, "TIPO_KIND || '/' || CODIGO_STATUS"), "ENVIO/9015");
  EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0") << "not parsed a fourth time";
  const auto campos = Campos(LinhaDe(id));
  ASSERT_GT(campos.size(), 8u);
  EXPECT_EQ(campos[7], "9015");
  EXPECT_NE(campos[8].find("[3] leituras seguidas - não será lida de novo"), std::string::npos) << campos[8];
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

}  // namespace
