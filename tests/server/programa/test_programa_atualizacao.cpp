// The server program's schema upgrade as its unit runs it, with the notify
// socket of a service manager of the test's own: the re-keying of a 3.20
// database's documents tells the manager it is alive and how long it
// needs, with its progress; SIGTERM while it copies rolls it back and ends
// the program; the next start completes it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "BancoAntigoTeste.h"
#include "GerenteDeServicoTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"

using namespace tezmo::test;

namespace {

constexpr int kNotas = 1000;

// An installation whose database stands at 3.20, its qzevnotas keyed by the
// company and the invoice id alone, with kNotas documents of Alfa.
class ProgramaAtualizacao : public ::testing::Test, public TInstalacaoComAlfa {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
    ASSERT_FALSE(gerente.Nome().empty()) << "the notification socket was not bound";
    FazBancoVersao320(instalacao, kNotas, 500, 2000);
  }

  // The program started under the test's manager.
  pid_t Inicia() {
    TInicioPrograma inicio;
    inicio.ambiente = {"NOTIFY_SOCKET=" + gerente.Nome()};
    return IniciaPrograma(instalacao, inicio);
  }
  // The messages that arrive while `condicao` is awaited; true once one satisfies it.
  bool EsperaMensagem(const std::function<bool(const std::string&)>& condicao) {
    return AguardaEstado([&] {
      for (const std::string& mensagem : gerente.Mensagens()) {
        mensagens.push_back(mensagem);
        if (condicao(mensagem)) return true;
      }
      return false;
    });
  }
  std::string ChavePrimariaNotas() {
    return instalacao.Valor(
        "select group_concat(name, ',') from (select name from pragma_table_info('qzevnotas') where pk > 0"
        " order by pk)");
  }
  std::string Mensagens() const {
    std::string todas;
    for (const std::string& mensagem : mensagens) todas += mensagem + "\n--\n";
    return todas;
  }

  TGerenteDeServico gerente{"tezmo-teste-atualizacao"};
  std::vector<std::string> mensagens;
};

// Holds the database's write lock from the test's own connection until
// Libera, as another writer would.
class TTravaEscrita {
 public:
  explicit TTravaEscrita(const std::string& arquivo) {
    if (sqlite3_open(arquivo.c_str(), &banco_) == SQLITE_OK)
      travado_ = sqlite3_exec(banco_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~TTravaEscrita() {
    Libera();
    sqlite3_close(banco_);
  }
  bool Travado() const { return travado_; }
  void Libera() {
    if (travado_) sqlite3_exec(banco_, "ROLLBACK", nullptr, nullptr, nullptr);
    travado_ = false;
  }

 private:
  sqlite3* banco_ = nullptr;
  bool travado_ = false;
};

TEST_F(ProgramaAtualizacao, SigtermWhileTheCopyRunsRollsItBackAndTheNextStartCompletesIt) {
  const std::string copiando = "Atualizando o banco para 3.30: copiando qzevnotas - ";
  // The copy announced, its transaction waiting for the lock another writer
  // holds: SIGTERM comes before its first part and is seen after it.
  {
    TTravaEscrita trava(instalacao.BancoConfiguracao());
    ASSERT_TRUE(trava.Travado());
    const pid_t pid = Inicia();
    ASSERT_GT(pid, 0);
    const bool anunciada = EsperaMensagem(
        [&](const std::string& mensagem) { return mensagem.find("STATUS=" + copiando + "início") != std::string::npos; });
    kill(pid, SIGTERM);
    trava.Libera();
    const int status = AguardaFimPrograma(pid);
    for (const std::string& mensagem : gerente.Mensagens()) mensagens.push_back(mensagem);
    ASSERT_TRUE(anunciada) << Mensagens() << instalacao.LogDoDia();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find(kTextoAtualizacaoInterrompida), std::string::npos) << log;
  // One part went over, and no more.
  EXPECT_NE(Mensagens().find("STATUS=" + copiando + "200 de 1000 linhas (20%)"), std::string::npos) << Mensagens();
  EXPECT_EQ(Mensagens().find("400 de 1000"), std::string::npos) << Mensagens();
  EXPECT_EQ(ChavePrimariaNotas(), "ID_EMPRESA,ID_NFCAPA");
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevnotas"), std::to_string(kNotas));
  EXPECT_EQ(instalacao.Valor("select count(*) from sqlite_master where name = 'QZEV_NOTAS_CHAVE'"), "0");
  EXPECT_EQ(instalacao.Valor("select cast(versao_db as text) from qzev_parametros"), "3.2");

  // Started again, it copies every part, each word with the time it asks
  // of the manager, before it says it is ready.
  mensagens.clear();
  const pid_t pid = Inicia();
  ASSERT_GT(pid, 0);
  const bool pronto =
      EsperaMensagem([](const std::string& mensagem) { return mensagem.rfind("READY=1", 0) == 0; });
  kill(pid, SIGTERM);
  AguardaFimPrograma(pid);
  ASSERT_TRUE(pronto) << Mensagens() << instalacao.LogDoDia();
  std::vector<std::string> partes;
  for (const std::string& mensagem : mensagens) {
    if (mensagem.find(copiando) == std::string::npos) continue;
    std::smatch campos;
    ASSERT_TRUE(std::regex_match(mensagem, campos, std::regex("EXTEND_TIMEOUT_USEC=([0-9]+)\nSTATUS=(.*)")))
        << mensagem;
    EXPECT_GE(std::stoll(campos[1]), 60'000'000) << mensagem;
    partes.push_back(campos[2].str().substr(copiando.size()));
  }
  EXPECT_EQ(partes, (std::vector<std::string>{"início", "200 de 1000 linhas (20%)", "400 de 1000 linhas (40%)",
                                              "600 de 1000 linhas (60%)", "800 de 1000 linhas (80%)",
                                              "1000 de 1000 linhas (100%)"}));
  EXPECT_NE(Mensagens().find("STATUS=Atualizando o banco para 3.30: gravando a cópia no arquivo do banco"),
            std::string::npos)
      << Mensagens();
  EXPECT_EQ(ChavePrimariaNotas(), "ID_EMPRESA,ID_NFCAPA,CHAVE_NFE");
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevnotas"), std::to_string(kNotas));
  EXPECT_EQ(instalacao.Valor("select cast(versao_db as text) from qzev_parametros"), "3.3");
  const std::string logFinal = instalacao.LogDoDia();
  EXPECT_NE(logFinal.find("Atualização realizada com sucesso!"), std::string::npos) << logFinal;
  // The daily log says the progress at every tenth.
  EXPECT_NE(logFinal.find(copiando + "600 de 1000 linhas (60%)"), std::string::npos) << logFinal;
}

}  // namespace
