/*
 * Builds the program folder a server test runs in and the sale texts it feeds to the server. The
 * constructor creates both databases and the connection file; after that the test's statements
 * share one connection, opened at first use, through which company and inbox rows go in and outbox
 * rows come out. The sale texts are made from a single fixture read line by line, each record
 * known by the code before its first semicolon.
 */
#include "ServidorTeste.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uScriptSql.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/texto/uCodePage.h"

namespace tezmo::test {

std::vector<std::string> TSaidaEventosTeste::Mensagens() const {
  std::vector<std::string> mensagens;
  for (const auto& evento : eventos) mensagens.push_back(evento.mensagem);
  return mensagens;
}

// Compares the whole message, unlike Conta, which looks at its beginning only.
bool TSaidaEventosTeste::Contem(const std::string& mensagem) const {
  for (const auto& evento : eventos) {
    if (evento.mensagem == mensagem) return true;
  }
  return false;
}

int TSaidaEventosTeste::Conta(const std::string& prefixo) const {
  int quantidade = 0;
  for (const auto& evento : eventos) {
    // A search from position 0 backwards can match only at the start, so an empty prefix counts
    // every message.
    if (evento.mensagem.rfind(prefixo, 0) == 0) ++quantidade;
  }
  return quantidade;
}

// Throws std::bad_cast when the timer is not a TTemporizadorTeste, the kind TAgendadorTeste makes.
TTemporizadorTeste& Teste(TTemporizador& temporizador) {
  return dynamic_cast<TTemporizadorTeste&>(temporizador);
}

namespace {

// The base schema of the kind loaded into the file through a connection of
// the kind, as an installation runs its sql/<pasta>/base.sql.
void CriaBancoDoTipo(TTipoBanco tipo, const std::string& arquivo) {
  if (tipo == tbSQLite) return CriaBancoSQLite(arquivo, ScriptSchemaBase(tbSQLite));
  TBanco banco;
  banco.SetTipo(tipo);
  banco.SetHost("127.0.0.1");
  banco.SetDataBase(arquivo);
  // Raised out of the installation's constructor, so a test stops here with the kind and the
  // reason instead of running on a missing database.
  if (const TResultadoOperacao abertura = banco.Abrir(); !abertura.sucesso)
    throw std::runtime_error("configuration database " + NomeTipoBanco(tipo) + ": " + abertura.xMotivo);
  ExecutaScriptSql(*banco.Conexao(), ScriptSchemaBase(tipo));
  banco.Fechar();
}

}  // namespace

TInstalacaoTeste::TInstalacaoTeste(const TOpcoesInstalacao& opcoes)
    : pasta_(opcoes.alcance), pastaBancos_(opcoes.pastaBancos), arquivoBanco_(opcoes.arquivoBanco) {
  // Runs before the kind is first used, because it may be what adds that kind's row to the table.
  if (opcoes.preparaContexto) opcoes.preparaContexto();
  // "var" becomes a folder inside the program's own, while an absolute path replaces it, as the
  // path operator / does.
  if (!pastaBancos_.empty()) std::filesystem::create_directories(PastaBancos());
  std::string saida;
  CriaBancoDoTipo(opcoes.tipoBanco, BancoConfiguracao());
  // The qualified name reaches the shell helper; plain Executa would be the member that runs SQL
  // on the configuration database. The sqlite3 command must be installed.
  if (::tezmo::test::Executa(
          "sqlite3 '" + BancoIntegracao() + "' 'create table ERP_TESTE (ID integer)'", &saida) !=
      0) {
    throw std::runtime_error("integration database: " + saida);
  }
  const std::string host = opcoes.tipoBanco == tbSQLite ? "" : "Host=127.0.0.1\r\n";
  GravaArquivo(pasta_ / "TezmoNFeConexao.dat",
               "[BANCO_SVR]\r\nTipo=" + NomeTipoBanco(opcoes.tipoBanco) + "\r\n" + host +
                   "DataBase=" + BancoConfiguracao() + "\r\n[BANCO_TEZMO]\r\nTipo=SQLITE\r\nDataBase=" +
                   BancoIntegracao() + "\r\n");
}

TConexao& TInstalacaoTeste::Banco() {
  if (!banco_) {
    banco_ = ConexaoSQLite(BancoConfiguracao(), "", "");
    banco_->Open();
  }
  return *banco_;
}

namespace {
// Names come without the colon the statement writes: {"ID", ...} fills :ID.
TParams Parametros(const std::vector<std::pair<std::string, TValor>>& valores) {
  TParams params;
  for (const auto& [nome, valor] : valores) params.Add(nome).SetValue(valor);
  return params;
}
}  // namespace

void TInstalacaoTeste::Executa(const std::string& sql,
                               const std::vector<std::pair<std::string, TValor>>& valores) {
  Banco().Executa(sql, Parametros(valores));
}

TResultado TInstalacaoTeste::Consulta(const std::string& sql,
                                      const std::vector<std::pair<std::string, TValor>>& valores) {
  return Banco().Consulta(sql, Parametros(valores));
}

std::string TInstalacaoTeste::Valor(const std::string& sql,
                                    const std::vector<std::pair<std::string, TValor>>& valores) {
  const TResultado r = Consulta(sql, valores);
  if (r.linhas.empty()) return "";
  return r.linhas.front().front().AsString();
}

std::vector<TLinhaSaida> LinhasSaidaNaOrdem(TConexao& banco) {
  std::vector<TLinhaSaida> linhas;
  // Columns are read by position, so the select's order has to follow the order of TLinhaSaida's
  // fields.
  for (const auto& linha :
       banco.Consulta("select DOCUMENTDATA, STATUS, KIND, ID_EMPRESA from qzevsaida order by rowid", {}).linhas)
    linhas.push_back({linha[0].AsString(), static_cast<int>(linha[1].AsInteger()),
                      static_cast<int>(linha[2].AsInteger()), linha[3].AsString()});
  return linhas;
}

TLinhaSaida TInstalacaoTeste::UltimaLinhaSaida() {
  const std::vector<TLinhaSaida> linhas = LinhasSaida();
  return linhas.empty() ? TLinhaSaida{} : linhas.back();
}

// "" may mean no row or a busy database, so a caller waiting for a value should ask again rather
// than take it as an answer.
std::string TInstalacaoTeste::ValorSeLegivel(const std::string& sql) {
  try {
    return Valor(sql);
  } catch (const std::exception&) {
    return "";
  }
}

std::string TInstalacaoTeste::LogDoDia() const {
  // The day comes from Now(), not from a time the test set in its scheduler.
  const std::string arquivo = NomeArquivoLog(Now());
  return ArquivoExiste(arquivo) ? AnsiToUtf8(LeArquivo(arquivo)) : "";
}

void TInstalacaoTeste::InsereEmpresa(const std::string& cnpj, const std::string& idServer,
                                     const std::string& idInstancia, const std::string& nome, int codigoUf,
                                     const std::string& pfx, const std::string& senhaArmazenada,
                                     int ambiente) {
  // The password is stored as given, so the caller protects it beforehand. An empty certificate or
  // password becomes a null column, not an empty value.
  Executa(
      "insert into QZEV_EMPRESAS (CNPJ, ID_SERVER, ID_INSTANCIA, DES_EMPRESA, COD_UF, AMBIENTE_DFE, CERTIF,"
      " PASSWD_CERTIFICADO) values (:CNPJ, :S, :I, :NOME, :UF, :AMB, :CERTIF, :SENHA)",
      {{"CNPJ", TValor::Texto(cnpj)},
       {"S", TValor::Texto(idServer)},
       {"I", TValor::Texto(idInstancia)},
       {"NOME", TValor::Texto(nome)},
       {"UF", TValor::Inteiro(codigoUf)},
       {"AMB", TValor::Inteiro(ambiente)},
       {"CERTIF", pfx.empty() ? TValor() : TValor::Bytes(pfx)},
       {"SENHA", senhaArmazenada.empty() ? TValor() : TValor::Texto(senhaArmazenada)}});
}

std::int64_t TInstalacaoTeste::InsereEntrada(const char* arquivo, const std::string& empresa) {
  Executa("insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA) values (0, :ARQUIVO, 0, :EMPRESA)",
          {{"ARQUIVO", arquivo ? TValor::Memo(arquivo) : TValor()}, {"EMPRESA", TValor::Texto(empresa)}});
  // The id is read by a second statement, so it is this row's only while nobody else inserts in
  // between.
  return std::stoll(Valor("select max(ID_ENVIO) from qzeventrada"));
}

int TInstalacaoTeste::StatusEntrada(std::int64_t idEnvio) {
  // An unknown id yields "", on which std::stoi throws std::invalid_argument.
  return std::stoi(
      Valor("select STATUS from qzeventrada where ID_ENVIO = :ID", {{"ID", TValor::Inteiro(idEnvio)}}));
}

std::string VendaComItens(int itens, const std::string& textoDoItem) {
  std::string cabecalho, item, fim;
  // Says which part a line belongs to: 0 the header, 1 the first item, 2 the item left out, 3 the
  // tail from record 4000 on. This counts on a fixture of at most two items, since a third would
  // also reach 3 and be kept as tail.
  int itensLidos = 0;
  std::string linha;
  std::istringstream venda(LeArquivo(PastaFontes() + "/tests/fixtures/txt400/venda-normal.txt"));
  while (std::getline(venda, linha)) {
    // Drops the carriage return of a CRLF fixture, so the result has plain line feeds either way.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.rfind("3000;", 0) == 0) ++itensLidos;
    if (linha.rfind("4000;", 0) == 0) itensLidos = 3;
    // Replaces an existing 3600 record; an item without one gets no text.
    if (itensLidos == 1 && !textoDoItem.empty() && linha.rfind("3600;", 0) == 0) linha = "3600;" + textoDoItem;
    if (itensLidos == 0) cabecalho += linha + "\n";
    else if (itensLidos == 1) item += linha + "\n";
    else if (itensLidos == 3) fim += linha + "\n";
  }
  std::string texto = cabecalho;
  // The copies are identical and the tail is kept as read: item numbers and totals are not
  // recalculated. With `itens` 0, only header and tail remain.
  for (int i = 0; i < itens; ++i) texto += item;
  return texto + fim;
}

namespace {

std::string ComZeros(int numero, std::size_t digitos) {
  const std::string texto = std::to_string(numero);
  // ComZeros(42, 8) gives "00000042". A number longer than `digitos` stays whole: the min keeps
  // the unsigned subtraction from wrapping.
  return std::string(digitos - std::min(digitos, texto.size()), '0') + texto;
}

// The record's fields with field `campo` (1: the first after the record's
// code) made `valor`.
std::string ComCampo(const std::string& linha, std::size_t campo, const std::string& valor) {
  std::size_t inicio = 0;
  // For "2200;A;B" and field 1, `inicio` is 5 and `fim` 6, giving "2200;" + valor + ";B". The
  // record needs at least `campo` semicolons, because a failed find makes npos + 1, which is 0.
  for (std::size_t i = 0; i < campo; ++i) inicio = linha.find(';', inicio) + 1;
  const std::size_t fim = linha.find(';', inicio);
  return linha.substr(0, inicio) + valor + (fim == std::string::npos ? "" : linha.substr(fim));
}

}  // namespace

std::string ChaveDaVenda(const std::string& cnpj, int cUF, int numero) {
  // Adds up to 2 + 4 + 14 + 5 + 9 + 1 + 8 = 43 characters, given a two-digit state, a 14-character
  // CNPJ and a number of at most 8 digits. Number 7 appears as 000000007 and again as 00000007.
  const std::string semDigito =
      std::to_string(cUF) + "2612" + cnpj + "55001" + ComZeros(numero, 9) + "1" + ComZeros(numero, 8);
  return semDigito + Modulo11(semDigito, 9, false);
}

std::string VendaDaEmpresa(const std::string& cnpj, int cUF, int numero, const std::string& impressora) {
  const std::string chave = ChaveDaVenda(cnpj, cUF, numero);
  std::string texto, linha;
  std::istringstream venda(LeArquivo(PastaFontes() + "/tests/fixtures/txt400/venda-normal.txt"));
  while (std::getline(venda, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.rfind("2000;", 0) == 0) linha = "2000;4.00;NFe" + chave;
    if (linha.rfind("2100;", 0) == 0) {
      // These fields repeat parts of the key and must agree with it: the state, the 8-digit code,
      // the number and, at index 43, the check digit.
      linha = ComCampo(linha, 1, std::to_string(cUF));
      linha = ComCampo(linha, 2, ComZeros(numero, 8));
      linha = ComCampo(linha, 6, std::to_string(numero));
      linha = ComCampo(linha, 14, chave.substr(43));
    }
    if (linha.rfind("2200;", 0) == 0) linha = ComCampo(linha, 1, cnpj);
    if (linha.rfind("10500;", 0) == 0) linha = ComCampo(linha, 1, impressora);
    // Rewrites the whole record, leaving the CNPJ as its only field. The semicolon in the prefix
    // keeps 10500 and 10501 apart from longer codes.
    if (linha.rfind("10501;", 0) == 0) linha = "10501;" + cnpj;
    texto += linha + "\n";
  }
  return texto;
}

}  // namespace tezmo::test
