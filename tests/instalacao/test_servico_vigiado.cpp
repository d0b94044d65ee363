// The installed unit's watchdog, under a systemd of the test's own: a server
// that stops answering (SIGSTOP, as a database lock never released leaves
// it) is ended and started again, and the request it was serving is
// answered once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "EstradaEnvioTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "SystemdDoTeste.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

int Autorizacoes(tezmo::fakes::FakeSefaz& sefaz) {
  int quantas = 0;
  for (const tezmo::fakes::TRequisicaoSefaz& requisicao : sefaz.Requisicoes())
    quantas += requisicao.RaizMensagem == "enviNFe";
  return quantas;
}

TEST(ServicoVigiado, AServerThatStopsAnsweringIsRestartedByTheWatchdogAndAnswersOnce) {
  TEstradaEnvio estrada(false, {.alcance = TAlcance::SoOTeste, .pastaBancos = "var"});
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  const std::string pasta = instalacao.Pasta();
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  const std::int64_t sequencia = estrada.InsereEnvio(Nfe400(), 0, "4.00", kChave400, kCnpjEmpresa);
  fs::copy_file(estrada.Autoridade().ArquivoCertificado(), pasta + "/icp-brasil.pem");
  FechaPastasDoServico(pasta);

  PastaTemporaria unidades, semCups;
  TSystemdDoTeste systemd(pasta, semCups.Caminho(), unidades.Caminho());
  if (!systemd.Motivo().empty()) GTEST_SKIP() << systemd.Motivo();

  GravaArquivo(pasta + "/TezmoNFeConexao.dat", "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=/srv/tezmo/var/config.db\r\n"
                                               "[BANCO_TEZMO]\r\nTipo=SQLITE\r\nDataBase=/srv/tezmo/var/integracao.db\r\n"
                                               "[CONFIG]\r\nPATH_CA=/srv/tezmo/icp-brasil.pem\r\n");
  fs::permissions(pasta, fs::perms(0755));
  for (const char* propria : {"/Log", "/Work", "/var"}) EntregaAoNobody(pasta + propria);
  if (fs::exists(pasta + "/TezmoNFe.chave")) {
    ASSERT_EQ(chown((pasta + "/TezmoNFe.chave").c_str(), kUidNobody, kGidNobody), 0);
  }
  ASSERT_EQ(chown((pasta + "/TezmoNFeConexao.dat").c_str(), 0, kGidNobody), 0);
  fs::permissions(pasta + "/TezmoNFeConexao.dat", fs::perms(0640));

  const std::string unidade = LeArquivo(pasta + "/packaging/tezmo-nfe-server.service");
  EXPECT_EQ(ValoresDaUnidade(unidade, "Type"), std::vector<std::string>{"notify"});
  EXPECT_EQ(ValoresDaUnidade(unidade, "WatchdogSec"), std::vector<std::string>{"180"});
  GravaArquivo(unidades / "tezmo-nfe-server.service", unidade);
  fs::create_directory(unidades / "tezmo-nfe-server.service.d");
  // A watchdog far shorter than the 7 s pause before the authorisation's
  // result, and a restart at once, so the test sees both in seconds.
  const std::string complemento =
      "[Service]\nUser=nobody\nGroup=nogroup\nStandardOutput=append:/srv/tezmo/saida.txt\nStandardError=inherit\n"
      "WatchdogSec=2\nRestartSec=1\nTimeoutAbortSec=5\n" + AmbienteDoServicoNoTeste();
  GravaArquivo(unidades / "tezmo-nfe-server.service.d/teste.conf", complemento);
  std::string saida;
  ASSERT_EQ(systemd.Systemctl("daemon-reload", &saida), 0) << saida;
  // Type=notify: start returns once the server said it is active.
  ASSERT_EQ(systemd.Systemctl("start tezmo-nfe-server", &saida), 0) << saida << LeArquivo(pasta + "/saida.txt");
  const std::string situacao = systemd.Propriedade("tezmo-nfe-server", "StatusText");
  EXPECT_EQ(situacao.rfind("Serviço ativado - requisições do ERP não lidas: [0] - a enviar: [1]", 0), 0u) << situacao;
  EXPECT_NE(situacao.find(" - próxima consulta de documentos destinados: ["), std::string::npos) << situacao;
  std::string estado;
  systemd.Systemctl("status tezmo-nfe-server", &estado);
  EXPECT_NE(estado.find("Status: \"Serviço ativado - "), std::string::npos) << estado;

  // The NF-e went out; the server sleeps its pause, which tells the
  // watchdog it goes on (2 s pass within it without a restart).
  ASSERT_TRUE(AguardaEstado([&] { return Autorizacoes(estrada.Sefaz()) == 1; })) << LeArquivo(pasta + "/saida.txt");
  const std::string primeiro = systemd.Propriedade("tezmo-nfe-server", "MainPID");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(systemd.Propriedade("tezmo-nfe-server", "MainPID"), primeiro);
  ASSERT_EQ(systemd.Propriedade("tezmo-nfe-server", "NRestarts"), "0") << LeArquivo(pasta + "/saida.txt");

  const pid_t processo = systemd.ProcessoDaMaquina(std::stoi("0" + primeiro));
  ASSERT_GT(processo, 0);
  ASSERT_EQ(kill(processo, SIGSTOP), 0);
  std::string segundo;
  ASSERT_TRUE(AguardaEstado([&] {
    segundo = systemd.Propriedade("tezmo-nfe-server", "MainPID");
    return segundo != primeiro && segundo != "0" && systemd.Propriedade("tezmo-nfe-server", "ActiveState") == "active";
  })) << systemd.Propriedade("tezmo-nfe-server", "ActiveState") << "\n" << LeArquivo(pasta + "/saida.txt");
  EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "NRestarts"), "1");

  // The new server settles the row by its key: one line, the NF-e sent once.
  ASSERT_TRUE(AguardaEstado([&] { return estrada.Coluna(sequencia, "SITUACAO") == "9"; }))
      << LeArquivo(pasta + "/saida.txt");
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  const std::vector<std::string> linha = Campos(estrada.Linhas().front());
  ASSERT_GT(linha.size(), 7u);
  EXPECT_EQ(linha[7], "100") << estrada.Linhas().front();
  EXPECT_EQ(Autorizacoes(estrada.Sefaz()), 1);
  EXPECT_NE(LeArquivo(pasta + "/saida.txt").find("Banco de configuração assumido do servidor que parou sem encerrar"),
            std::string::npos)
      << LeArquivo(pasta + "/saida.txt");

  ASSERT_EQ(systemd.Systemctl("stop tezmo-nfe-server", &saida), 0) << saida;
  EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "ExecMainStatus"), "0");
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

}  // namespace
