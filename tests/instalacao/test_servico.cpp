// The installed server under its systemd unit's command line: installed by
// the build's install step, run as a user that is not root (nobody, in the
// place of the unit's service user) with the folders the unit lets it write
// made its own, and stopped as systemd stops it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// The value of each "Key=" line of the unit, in order.
std::vector<std::string> ValoresDaUnidade(const std::string& unidade, const std::string& chave) {
  std::vector<std::string> valores;
  std::istringstream linhas(unidade);
  for (std::string linha; std::getline(linhas, linha);)
    if (linha.rfind(chave + "=", 0) == 0) valores.push_back(linha.substr(chave.size() + 1));
  return valores;
}

std::vector<std::string> Palavras(const std::string& texto) {
  std::vector<std::string> palavras;
  std::istringstream leitor(texto);
  for (std::string palavra; leitor >> palavra;) palavras.push_back(palavra);
  return palavras;
}

// The Uid line of a running process.
std::string UsuarioDoProcesso(pid_t pid) {
  std::istringstream status(LeArquivo("/proc/" + std::to_string(pid) + "/status"));
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind("Uid:", 0) == 0) return Palavras(linha.substr(4)).front();
  return "";
}

class Servico : public ::testing::Test, public TInstalacaoComAlfa {};

TEST_F(Servico, TheInstalledServerRunsUnderItsUnitAsAnotherUserAndStopsOnSigterm) {
  if (!TestesComoRoot()) GTEST_SKIP() << "needs root to run the server as another user (nobody)";
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string pasta = instalacao.Pasta();
  std::string saida;
  ASSERT_EQ(Executa("cmake --install '" + build.string() + "' --prefix '" + pasta + "'", &saida), 0) << saida;
  for (const char* programa : {"TezmoNFeServer", "TezmoNFeMonitorDFe", "TezmoNFeConfig"})
    EXPECT_TRUE(fs::exists(pasta + "/" + programa)) << programa << "\n" << saida;
  EXPECT_TRUE(fs::exists(pasta + "/sql/base.sql"));

  const std::string unidade = LeArquivo(pasta + "/packaging/tezmo-nfe-server.service");
  const std::vector<std::string> comando = Palavras(ValoresDaUnidade(unidade, "ExecStart").at(0));
  ASSERT_EQ(comando, (std::vector<std::string>{pasta + "/TezmoNFeServer", "/AUTO"}));
  EXPECT_EQ(ValoresDaUnidade(unidade, "Restart"), std::vector<std::string>{"on-failure"});
  EXPECT_EQ(ValoresDaUnidade(unidade, "User"), std::vector<std::string>{"tezmo"});
  EXPECT_EQ(ValoresDaUnidade(unidade, "WorkingDirectory"), std::vector<std::string>{pasta});
  const std::vector<std::string> gravaveis = Palavras(ValoresDaUnidade(unidade, "ReadWritePaths").at(0));
  for (const char* gravavel : {"/Log", "/Work"})
    EXPECT_NE(std::find(gravaveis.begin(), gravaveis.end(), pasta + gravavel), gravaveis.end()) << gravavel;

  // The service user's own: the folders the unit lets it write (its only),
  // the database and the key file; the programs stay root's.
  const std::int64_t idEnvio = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  EntregaAoNobody(pasta);
  for (const char* programa : {"/TezmoNFeServer", "/TezmoNFeMonitorDFe", "/TezmoNFeConfig"})
    ASSERT_EQ(chown((pasta + programa).c_str(), 0, 0), 0);
  for (const char* propria : {"/Log", "/Work"}) fs::permissions(pasta + propria, fs::perms(0700));

  TInicioPrograma inicio;
  inicio.comoNobody = true;
  inicio.semTela = true;
  inicio.ambiente = ValoresDaUnidade(unidade, "Environment");
  const pid_t pid = IniciaExecutavel(comando[0], {comando.begin() + 1, comando.end()}, pasta + "/saida.txt", inicio);
  ASSERT_GE(pid, 0);
  const bool serviu = AguardaEstado([&] {
    return instalacao.LogDoDia().find("Processando envio da NFe ao ERP - FIM") != std::string::npos;
  });
  const std::string usuario = UsuarioDoProcesso(pid);
  kill(pid, SIGTERM);
  const int status = AguardaFimPrograma(pid);

  ASSERT_TRUE(serviu) << LeArquivo(pasta + "/saida.txt");
  EXPECT_EQ(usuario, std::to_string(kUidNobody));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), 7);
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find("] -> Servidor encerrado: sinal SIGTERM"), std::string::npos) << log;
  struct stat dono {};
  ASSERT_EQ(stat(NomeArquivoLog(Date()).c_str(), &dono), 0);
  EXPECT_EQ(dono.st_uid, kUidNobody);
}

}  // namespace
