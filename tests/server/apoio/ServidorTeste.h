#pragma once
// What the server's tests share: a program folder with a real SQLite
// configuration database made from SQLite's base schema, the connection file
// naming it, a main loop played by hand (timers fired and queued calls run
// by the test) and an event log kept as a list.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTipoBancoNumero.h"
#include "server/esteira/uPexoAgenda.h"
#include "server/esteira/uPexoSaidaEventos.h"

namespace tezmo::test {

class TTemporizadorTeste : public TTemporizador {
 public:
  int Interval() const override { return intervalo_; }
  void SetInterval(int milissegundos) override { intervalo_ = milissegundos; }
  bool Enabled() const override { return ligado_; }
  void SetEnabled(bool ligado) override { ligado_ = ligado; }
  // Fires the timer as the main loop would (whether enabled or not).
  void Dispara() { TTemporizador::Dispara(); }

 private:
  int intervalo_ = 0;
  bool ligado_ = false;
};

class TAgendadorTeste : public TAgendador {
 public:
  std::unique_ptr<TTemporizador> CriaTemporizador() override {
    return std::make_unique<TTemporizadorTeste>();
  }
  void ProcessaMensagens() override { ++bombeamentos; }
  TDateTime Agora() override { return agora > 0 ? agora : Now(); }
  // Records the pause instead of sleeping.
  void Aguarda(int milissegundos) override { esperas.push_back(milissegundos); }
  // Calls in flight are waited for as they go, however long the test's
  // clock says the wait would be: the clock's part is Aguarda's.
  void AguardaChamadas(int, TChamadasSimultaneas& chamadas) override { TAgendador::AguardaChamadas(-1, chamadas); }

  int bombeamentos = 0;
  TDateTime agora = 0;  // 0: the real clock
  std::vector<int> esperas;
};

// The program's clock, moved by the test's own thread while the main one
// waits in a call.
class TAgendadorDeRelogio : public TAgendadorTeste {
 public:
  TDateTime Agora() override { return relogio.load(); }
  std::atomic<TDateTime> relogio{EncodeDate(2026, 12, 15) + EncodeTime(10, 0, 0)};
};

struct TEventoTeste {
  std::string mensagem;
  bool critico;
};

class TSaidaEventosTeste : public TSaidaEventos {
 public:
  void GravaEvento(const std::string& mensagem, bool critico) override {
    eventos.push_back({mensagem, critico});
  }
  // The messages, in order.
  std::vector<std::string> Mensagens() const;
  bool Contem(const std::string& mensagem) const;
  // How many messages start with `prefixo`.
  int Conta(const std::string& prefixo) const;

  std::vector<TEventoTeste> eventos;
};

TTemporizadorTeste& Teste(TTemporizador& temporizador);

// The emission of tests/fixtures/txt400/venda-normal.txt (its company
// 11222333000181@1@1) with its first item repeated `itens` times and its
// other item left out; a `textoDoItem` given becomes that item's
// additional information (record 3600).
std::string VendaComItens(int itens, const std::string& textoDoItem = "");

// The sale of tests/fixtures/txt400/venda-normal.txt issued by the company
// `cnpj` of the state `cUF` as its NF-e number `numero` (its own key and
// check digit), printed on `impressora`.
std::string VendaDaEmpresa(const std::string& cnpj, int cUF, int numero,
                           const std::string& impressora = "IMPRESSORA_EXPEDICAO");
// The access key of that sale.
std::string ChaveDaVenda(const std::string& cnpj, int cUF, int numero);

// Where an installation of the tests lives.
struct TOpcoesInstalacao {
  // Who must reach its folder: another user when a test runs the program as
  // nobody.
  TAlcance alcance = TAlcance::SoOTeste;
  // The folder of its databases inside its own ("": the folder itself), as
  // an installed service keeps them in var/; an absolute path, that folder.
  std::string pastaBancos;
  // The configuration database's file name in that folder.
  std::string arquivoBanco = "config.db";
  // The configuration database's kind: the connection file names its word,
  // and its base schema is loaded into the file through a connection of the
  // kind (an ODBC kind's driver the SQLite ODBC driver standing for it,
  // RegistraDriversOdbc).
  TTipoBanco tipoBanco = tbSQLite;
  // What the program's run does first, in its context, before the
  // installation is made: adds a row of the test's own to one of its tables
  // (a kind of tipoBanco).
  std::function<void()> preparaContexto = {};
};

// One line of the ERP's outbox (qzevsaida).
struct TLinhaSaida {
  std::string documento;  // DOCUMENTDATA
  int status = 0;
  int kind = 0;
  std::string empresa;  // ID_EMPRESA
};

// The outbox's lines in the order they were written. The ERP pairs a line
// with its request by kind and key, and no program reads this order; the
// tests' databases are SQLite's, whose rowid keeps it, so this is the one
// place that reads the rowid.
std::vector<TLinhaSaida> LinhasSaidaNaOrdem(TConexao& banco);

// A program folder holding the configuration database (config.db unless
// named otherwise, made from its kind's base schema, version 2.00), an empty
// integration database and the connection file naming both. The test's own
// connection (Banco) reads the file as SQLite, whatever its kind.
class TInstalacaoTeste {
 public:
  explicit TInstalacaoTeste(const TOpcoesInstalacao& opcoes = {});

  const std::string& Pasta() const { return pasta_.Caminho(); }
  std::string BancoConfiguracao() const { return PastaBancos() + "/" + arquivoBanco_; }
  std::string BancoIntegracao() const { return PastaBancos() + "/integracao.db"; }
  // A connection of the test's own to the configuration database.
  TConexao& Banco();
  // Closes that connection: the next use opens the file at its path again
  // (a copy a restore put in its place).
  void FechaBanco() { banco_.reset(); }
  // Runs a statement with "?" free, named parameters given in order.
  void Executa(const std::string& sql, const std::vector<std::pair<std::string, TValor>>& valores = {});
  TResultado Consulta(const std::string& sql,
                      const std::vector<std::pair<std::string, TValor>>& valores = {});
  // The first column of the first row as text ("" when there is none).
  std::string Valor(const std::string& sql, const std::vector<std::pair<std::string, TValor>>& valores = {});
  // The same, "" also when the database cannot be read now (a program
  // writing it holds its lock).
  std::string ValorSeLegivel(const std::string& sql);
  // Today's daily log, UTF-8 ("" when there is none yet).
  std::string LogDoDia() const;
  // The outbox's lines as written (LinhasSaidaNaOrdem), and the last one
  // (an empty line when there is none).
  std::vector<TLinhaSaida> LinhasSaida() { return LinhasSaidaNaOrdem(Banco()); }
  TLinhaSaida UltimaLinhaSaida();

  // A company of QZEV_EMPRESAS with the given certificate bytes and stored
  // password (either may be empty).
  void InsereEmpresa(const std::string& cnpj, const std::string& idServer, const std::string& idInstancia,
                     const std::string& nome, int codigoUf, const std::string& pfx,
                     const std::string& senhaArmazenada, int ambiente = 2);
  // An inbox row; a null ARQUIVO when `arquivo` is nullptr. Returns ID_ENVIO.
  std::int64_t InsereEntrada(const char* arquivo, const std::string& empresa = "11222333000181@1@1");
  int StatusEntrada(std::int64_t idEnvio);

 private:
  std::string PastaBancos() const {
    return pastaBancos_.empty() ? Pasta() : (std::filesystem::path(Pasta()) / pastaBancos_).string();
  }

  PastaProgramaTemporaria pasta_;
  std::string pastaBancos_, arquivoBanco_;
  std::shared_ptr<TConexao> banco_;
};

}  // namespace tezmo::test
