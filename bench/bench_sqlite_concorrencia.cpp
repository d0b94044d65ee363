// Three programs on one SQLite configuration database, each in its own
// process through the data-access layer: the ERP inserting 50 requests a
// second, the server's passes taking them (intake, sending with the stored
// document, finalisation writing the return line and the end state in one
// transaction) and a reader going through every table each 2.5 s.
// Prints, on one line, "name=value" pairs: requests inserted and answered,
// those lost, "database is locked" failures and the reads made; the exit
// status is 0 when nothing was lost or locked.
//
//   bench_sqlite_concorrencia [seconds of ERP inserts, 20 by default]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

namespace {

using Relogio = std::chrono::steady_clock;

constexpr auto kIntervaloErp = std::chrono::milliseconds(20);    // 50 a second
constexpr auto kIntervaloLeitor = std::chrono::milliseconds(2500);
constexpr auto kIntervaloServidor = std::chrono::milliseconds(100);

std::shared_ptr<TConexao> Abre(const std::string& arquivo) {
  auto conexao = ConexaoSQLite(arquivo, "", "");
  conexao->Open();
  return conexao;
}

TParams Parametro(const std::string& nome, std::int64_t valor) {
  TParams params;
  params.Add(nome).SetAsInteger(valor);
  return params;
}

// Runs `passo`, counting a failure for a locked database (any other failure ends the run).
template <class F>
bool Tenta(F passo, int& bloqueios) {
  try {
    passo();
    return true;
  } catch (const EErroBanco& erro) {
    if (std::string(erro.what()).find("locked") == std::string::npos &&
        std::string(erro.what()).find("busy") == std::string::npos)
      throw;
    ++bloqueios;
    return false;
  }
}

// What a child process reports to the parent through its exit: its count of
// failures (and 255 for any other error).
int Filho(const std::function<int()>& corpo) {
  try {
    return std::min(corpo(), 254);
  } catch (const std::exception& erro) {
    std::cerr << "bench_sqlite_concorrencia: " << erro.what() << "\n";
    return 255;
  }
}

int Erp(const std::string& arquivo, int pedidos) {
  auto conexao = Abre(arquivo);
  int bloqueios = 0;
  auto proximo = Relogio::now();
  const std::string texto(2000, 'T');  // a TXT request of some 50 lines
  for (int i = 0; i < pedidos; ++i) {
    std::this_thread::sleep_until(proximo += kIntervaloErp);
    TParams params;
    params.Add("TEXTO").SetAsString(texto);
    Tenta([&] { conexao->Executa("insert into entrada (status, texto) values (0, :TEXTO)", params); }, bloqueios);
  }
  return bloqueios;
}

int Leitor(const std::string& arquivo, const Relogio::time_point& fim, int& leituras) {
  auto conexao = Abre(arquivo);
  int bloqueios = 0;
  for (auto proximo = Relogio::now(); proximo < fim;) {
    std::this_thread::sleep_until(proximo += kIntervaloLeitor);
    Tenta(
        [&] {
          conexao->Consulta("select e.status, t.situacao, length(t.documento), r.linha from entrada e"
                            " left join trabalho t on t.id_entrada = e.id"
                            " left join retorno r on r.id_entrada = e.id");
        },
        bloqueios);
    ++leituras;
  }
  return bloqueios;
}

// One request tick of the server: the passes that write.
void Passos(TConexao& conexao, const std::string& documento, int& bloqueios) {
  for (const auto& linha : conexao.Consulta("select id from entrada where status = 0").linhas) {
    const auto id = linha.at(0).AsInteger();
    Tenta(
        [&] {
          TTransacao transacao(conexao);
          conexao.Executa("update entrada set status = 7 where id = :ID", Parametro("ID", id));
          conexao.Executa("insert into trabalho (id_entrada, situacao) values (:ID, 0)", Parametro("ID", id));
          transacao.Commit();
        },
        bloqueios);
  }
  for (const auto& linha : conexao.Consulta("select id from trabalho where situacao = 0").linhas) {
    TParams params = Parametro("ID", linha.at(0).AsInteger());
    params.Add("DOCUMENTO").SetAsMemo(documento);
    Tenta([&] { conexao.Executa("update trabalho set situacao = 1 where id = :ID", params); }, bloqueios);
    Tenta([&] { conexao.Executa("update trabalho set situacao = 3, documento = :DOCUMENTO where id = :ID", params); },
          bloqueios);
  }
  for (const auto& linha : conexao.Consulta("select id, id_entrada from trabalho where situacao = 3").linhas) {
    TParams params = Parametro("ID", linha.at(0).AsInteger());
    params.Add("ENTRADA").SetAsInteger(linha.at(1).AsInteger());
    Tenta(
        [&] {
          // The step reads its row, then answers the ERP and ends the row, all in one transaction.
          TTransacao transacao(conexao);
          conexao.Consulta("select situacao, length(documento) from trabalho where id = :ID", params);
          conexao.Executa("insert into retorno (id_entrada, linha) values (:ENTRADA, '100;Autorizado o uso da NF-e')",
                          params);
          conexao.Executa("update trabalho set situacao = 9 where id = :ID", params);
          transacao.Commit();
        },
        bloqueios);
  }
}

int Servidor(const std::string& arquivo, const Relogio::time_point& fim) {
  auto conexao = Abre(arquivo);
  const std::string documento(43000, 'X');  // the stored nfeProc of a 50-item sale
  int bloqueios = 0;
  for (auto proximo = Relogio::now(); proximo < fim;) {
    std::this_thread::sleep_until(proximo += kIntervaloServidor);
    Passos(*conexao, documento, bloqueios);
  }
  Passos(*conexao, documento, bloqueios);  // what the ERP's last inserts left
  return bloqueios;
}

int Espera(pid_t filho) {
  int estado = 0;
  if (waitpid(filho, &estado, 0) != filho || !WIFEXITED(estado)) return 255;
  return WEXITSTATUS(estado);
}

}  // namespace

int main(int argc, char** argv) {
  const int segundos = argc > 1 ? std::stoi(argv[1]) : 20;
  const auto pasta = std::filesystem::temp_directory_path() / ("tezmo-bench-sqlite-" + std::to_string(getpid()));
  std::filesystem::create_directories(pasta);
  const std::string arquivo = (pasta / "config.db").string();
  std::ofstream(arquivo).close();  // an empty file is an empty database
  std::string journal;
  {
    auto conexao = Abre(arquivo);
    conexao->Executa("create table entrada (id integer primary key autoincrement, status integer, texto text)");
    conexao->Executa(
        "create table trabalho (id integer primary key autoincrement, id_entrada integer, situacao integer,"
        " documento text)");
    conexao->Executa("create table retorno (id integer primary key autoincrement, id_entrada integer, linha text)");
    journal = conexao->Consulta("pragma journal_mode").linhas.at(0).at(0).AsString();
  }

  const int pedidos = segundos * 50;
  const auto fim = Relogio::now() + std::chrono::seconds(segundos) + std::chrono::milliseconds(500);
  const pid_t erp = fork();
  if (erp == 0) _exit(Filho([&] { return Erp(arquivo, pedidos); }));
  const pid_t servidor = fork();
  if (servidor == 0) _exit(Filho([&] { return Servidor(arquivo, fim); }));
  int leituras = 0;
  const int bloqueiosLeitor = Filho([&] { return Leitor(arquivo, fim, leituras); });
  const int bloqueiosErp = Espera(erp);
  const int bloqueiosServidor = Espera(servidor);

  auto conexao = Abre(arquivo);
  const auto Conta = [&](const char* sql) { return conexao->Consulta(sql).linhas.at(0).at(0).AsInteger(); };
  const auto inseridas = Conta("select count(*) from entrada");
  const auto atendidas = Conta(
      "select count(*) from entrada e where e.status = 7"
      " and (select count(*) from trabalho t where t.id_entrada = e.id and t.situacao = 9) = 1"
      " and (select count(*) from retorno r where r.id_entrada = e.id) = 1");
  conexao.reset();
  std::filesystem::remove_all(pasta);

  const int bloqueios = bloqueiosErp + bloqueiosServidor + bloqueiosLeitor;
  const auto perdidas = pedidos - atendidas;
  std::cout << "inseridas=" << inseridas << " atendidas=" << atendidas << " perdidas=" << perdidas
            << " bloqueios=" << bloqueios << " leituras=" << leituras << " journal=" << journal << "\n";
  const bool falhou = bloqueiosErp == 255 || bloqueiosServidor == 255 || bloqueiosLeitor == 255;
  return !falhou && bloqueios == 0 && perdidas == 0 ? 0 : 1;
}
