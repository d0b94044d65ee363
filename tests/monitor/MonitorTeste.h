#pragma once
// What the monitor's tests share: a fixed clock, a launcher that records
// instead of starting, the daily log's text, and a program folder with a
// SQLite configuration database made from SQLite's base schema and a
// connection file naming it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ContextoTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "desktop/uClock.h"
#include "desktop/uProcessLauncher.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uCodePage.h"
#include "test_dados_apoio.h"

namespace tezmo::test {

class ClockFixo : public Clock {
 public:
  TDateTime agora = EncodeDate(2024, 12, 10) + EncodeTime(10, 15, 30);
  TDateTime Agora() const override { return agora; }
  int OffsetUtcMinutos() const override { return -180; }
};

class LancadorFalso : public ProcessLauncher {
 public:
  std::vector<std::pair<std::string, std::vector<std::string>>> chamadas;
  bool inicia = true;
  std::function<void()> aoIniciar;  // what happens meanwhile, before the start returns
  bool IniciaDestacado(const std::string& programa, const std::vector<std::string>& argumentos) override {
    chamadas.emplace_back(programa, argumentos);
    if (aoIniciar) aoIniciar();
    return inicia;
  }
};

// Today's daily log as UTF-8 ("" when nothing was logged).
inline std::string TextoLog() {
  const std::string arquivo = NomeArquivoLog(Date());
  return ArquivoExiste(arquivo) ? AnsiToUtf8(LeArquivo(arquivo)) : std::string();
}

inline int Ocorrencias(const std::string& texto, const std::string& trecho) {
  int n = 0;
  for (auto pos = texto.find(trecho); pos != std::string::npos; pos = texto.find(trecho, pos + 1)) ++n;
  return n;
}

// A program folder for the monitor in a program context of its own: the
// settings and data modules start empty and end with the installation.
class InstalacaoMonitor : private ContextoTeste, public PastaProgramaTemporaria {
 public:
  std::string banco = *this / "configuracao.db";
  std::string programa = *this / "TezmoNFeMonitorDFe";

  InstalacaoMonitor() {
    CriaBaseConfiguracao(banco);
    GravaArquivo(programa, "programa");
  }
  // The program's state ends before its folder goes.
  ~InstalacaoMonitor() { Esvazia(); }

  // The connection file as an installer writes it (a plain password, as
  // older files hold it).
  void GravaConexao(const std::string& dataBase, const std::string& pastaAtualizacao = "",
                    const std::string& arquivoCa = "") {
    GravaArquivo(*this / "TezmoNFeConexao.dat",
                 "[CONFIG]\r\nPATH_UPDATE=" + pastaAtualizacao + "\r\nPATH_CA=" + arquivoCa +
                 "\r\n\r\n[BANCO_SVR]\r\nTipo=SQLITE\r\n"
                 "Host=\r\nDataBase=" + dataBase + "\r\nUsuario=tezmo\r\nSenha=tezmo\r\n");
  }

  void Executa(const std::string& sql) { ExecutaScriptSqlite(banco, sql); }

  // The program's globals on this folder's database, open, as the monitor
  // has them after start-up: with the connection file read, when there is
  // one.
  void AbreConfiguracao() {
    ConfiguracaoNFe = std::make_unique<TConfigNFe>();
    TBanco& conexao = ConfiguracaoNFe->BancoSrv();
    if (ArquivoExiste(*this / "TezmoNFeConexao.dat")) {
      ConfiguracaoNFe->LeConexao();
    } else {
      conexao.SetTipo(tbSQLite);
      conexao.SetDataBase(banco);
    }
    ASSERT_TRUE(Sucesso(conexao.Abrir()));
    dmTezmoNFeConfiguracao = std::make_unique<TdmTezmoNFeConfiguracao>();
    dmTezmoNFeConfiguracao->ConfiguraConexao(conexao.Conexao());
  }
};

}  // namespace tezmo::test
