/*
 * Claims, renews and releases the single row ID_SERVIDOR = 1 of QZEV_SERVIDOR on behalf of this
 * server object. Toma reads the row with Le, asks Livre whether its holder may be replaced and
 * writes through Escreve; from then on RenovaSeDevida and Renova push the expiry forward until
 * Libera. Renewal and release match the row by identificacao_, so they cannot touch another
 * server's claim. detida_, renovada_ and detentor_ mirror the row's last known state, and only
 * Toma turns detida_ on.
 */
#include "server/esteira/uPosseBanco.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace {

constexpr int kTentativas = 3;
constexpr double kSegundosPorDia = 86400.0;

// An identification no other run shares, also of a process that had the
// same number before.
std::string NovaIdentificacao() {
  // Four draws of eight hex digits give 32 characters; parte has a ninth byte for the terminator.
  std::random_device aleatorio;
  std::string texto;
  for (int i = 0; i < 4; ++i) {
    char parte[9];
    std::snprintf(parte, sizeof parte, "%08x", static_cast<unsigned>(aleatorio()));
    texto += parte;
  }
  return texto;
}

// Names go in without the colon that marks them in the SQL text.
TParams Parametros(std::initializer_list<std::pair<const char*, TValor>> valores) {
  TParams params;
  for (const auto& [nome, valor] : valores) params.Add(nome).SetValue(valor);
  return params;
}

}  // namespace

std::string DescreveDetentor(const TDetentorBanco& detentor) {
  return "Host: [" + detentor.host + "] - Processo: [" + std::to_string(detentor.processo) + "] - Desde: [" +
         FormatDateTime("dd/mm/yyyy hh:nn:ss", detentor.inicio) + "]";
}

bool ProcessoAtivo(long long processo) {
  // To kill, zero and negative numbers mean process groups, not one process.
  if (processo <= 0) return false;
  // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
  // belongs to another user.
  return ::kill(static_cast<pid_t>(processo), 0) == 0 || errno == EPERM;
}

TPosseBanco::TPosseBanco(std::function<std::shared_ptr<TConexao>()> conexao, std::function<TDateTime()> agora,
                         std::string host, long long processo)
    : conexao_(std::move(conexao)),
      agora_(std::move(agora)),
      host_(std::move(host)),
      processo_(processo),
      identificacao_(NovaIdentificacao()) {}

std::optional<TDetentorBanco> TPosseBanco::Le(TConexao& banco) {
  const TResultado lida = banco.Consulta(
      "select HOST, PROCESSO, IDENTIFICACAO, INICIO, VALIDADE from QZEV_SERVIDOR where ID_SERVIDOR = 1");
  // No row is a different answer from a released row: Escreve then inserts instead of updating.
  if (lida.linhas.empty()) return std::nullopt;
  const std::vector<TValor>& linha = lida.linhas.front();
  // Null numbers and dates become 0, which Livre takes as released or expired.
  return TDetentorBanco{.host = linha[0].AsString(),
                        .processo = linha[1].IsNull() ? 0 : linha[1].AsLargeInt(),
                        .identificacao = linha[2].AsString(),
                        .inicio = linha[3].IsNull() ? 0 : linha[3].AsDateTime(),
                        .validade = linha[4].IsNull() ? 0 : linha[4].AsDateTime()};
}

bool TPosseBanco::Livre(const TDetentorBanco& detentor, TDateTime agora) const {
  if (detentor.processo == 0 || detentor.validade < agora) return true;
  // On this host the process itself says whether it still runs; a process
  // of this server's number is an earlier run of it.
  return detentor.host == host_ && (detentor.processo == processo_ || !ProcessoAtivo(detentor.processo));
}

// Writes one full term: 600 s / 86400 = about 0.00694 of a day after `agora`.
bool TPosseBanco::Escreve(TConexao& banco, const std::optional<TDetentorBanco>& lida, TDateTime agora) {
  TParams params = Parametros({{"HOST", TValor::Texto(host_)},
                               {"PROCESSO", TValor::Inteiro(processo_)},
                               {"IDENTIFICACAO", TValor::Texto(identificacao_)},
                               {"AGORA", TValor::DataHora(agora)},
                               {"VALIDADE", TValor::DataHora(agora + kDuracaoSegundos / kSegundosPorDia)}});
  if (!lida) {
    banco.Executa(
        "insert into QZEV_SERVIDOR (ID_SERVIDOR, HOST, PROCESSO, IDENTIFICACAO, INICIO, RENOVACAO, VALIDADE)"
        " values (1, :HOST, :PROCESSO, :IDENTIFICACAO, :AGORA, :AGORA, :VALIDADE)",
        params);
    return true;
  }
  params.Add("LIDA").SetAsString(lida->identificacao);
  // The update matches only while the row has the identification that was read; zero rows changed
  // means another server replaced it, and Toma reads again.
  return banco.Executa(
             "update QZEV_SERVIDOR set HOST = :HOST, PROCESSO = :PROCESSO, IDENTIFICACAO = :IDENTIFICACAO,"
             " INICIO = :AGORA, RENOVACAO = :AGORA, VALIDADE = :VALIDADE"
             " where ID_SERVIDOR = 1 and IDENTIFICACAO = :LIDA",
             params) > 0;
}

std::shared_ptr<TConexao> TPosseBanco::Conexao() const {
  std::shared_ptr<TConexao> banco = conexao_();
  if (!banco) throw EErroBanco("Posse do banco sem conexão com o banco de configuração");
  return banco;
}

TResultadoPosse TPosseBanco::Toma() {
  // This copy keeps the connection alive while `banco` refers to it.
  const std::shared_ptr<TConexao> conexao = Conexao();
  TConexao& banco = *conexao;
  std::optional<TDetentorBanco> lida;
  // A lost race, whether an update that changed nothing or a failed insert, leads to a fresh read,
  // up to three attempts.
  for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
    lida = Le(banco);
    if (lida && lida->identificacao == identificacao_ && detida_) {
      if (Renova()) return {TTomadaPosse::Tomada, *lida};
      return {TTomadaPosse::Recusada, detentor_};
    }
    const TDateTime agora = agora_();
    if (lida && !Livre(*lida, agora)) break;
    bool escreveu = false;
    try {
      escreveu = Escreve(banco, lida, agora);
    } catch (const EErroBanco&) {
      // Another server inserted the row first: read it again; a failure
      // with no row to read is the database's.
      if (lida || tentativa == kTentativas) throw;
    }
    if (escreveu) {
      detida_ = true;
      renovada_ = agora;
      detentor_ = {host_, processo_, identificacao_, agora, agora + kDuracaoSegundos / kSegundosPorDia};
      // A process number other than 0 means the former holder never released the row, so this
      // counts as a takeover.
      if (lida && lida->processo != 0) return {TTomadaPosse::Assumida, *lida};
      return {TTomadaPosse::Tomada, lida.value_or(TDetentorBanco{})};
    }
  }
  // Reached when the holder is still valid or the last attempt changed no row.
  detida_ = false;
  detentor_ = lida.value_or(TDetentorBanco{});
  return {TTomadaPosse::Recusada, detentor_};
}

bool TPosseBanco::Renova() {
  if (!detida_) return false;
  const std::shared_ptr<TConexao> conexao = Conexao();
  TConexao& banco = *conexao;
  const TDateTime agora = agora_();
  const TDateTime validade = agora + kDuracaoSegundos / kSegundosPorDia;
  // If this raises, detida_ and renovada_ stay as they were, so the next RenovaSeDevida tries
  // again.
  if (banco.Executa("update QZEV_SERVIDOR set RENOVACAO = :AGORA, VALIDADE = :VALIDADE"
                    " where ID_SERVIDOR = 1 and IDENTIFICACAO = :IDENTIFICACAO",
                    Parametros({{"AGORA", TValor::DataHora(agora)},
                                {"VALIDADE", TValor::DataHora(validade)},
                                {"IDENTIFICACAO", TValor::Texto(identificacao_)}})) > 0) {
    renovada_ = agora;
    detentor_.validade = validade;
    return true;
  }
  // No row has this identification any more; the row is read again to name the present holder.
  detida_ = false;
  detentor_ = Le(banco).value_or(TDetentorBanco{});
  return false;
}

bool TPosseBanco::RenovaSeDevida() {
  if (!detida_) return false;
  // Clock values are in days: 45 s after a renewal this returns true without asking the database,
  // 75 s after it renews.
  if ((agora_() - renovada_) * kSegundosPorDia < kRenovacaoSegundos) return true;
  return Renova();
}

void TPosseBanco::Libera() {
  if (!detida_) return;
  // Cleared before the statement, so this object stops counting as holder even when the database
  // fails.
  detida_ = false;
  try {
    Conexao()->Executa(
        "update QZEV_SERVIDOR set PROCESSO = 0, VALIDADE = :AGORA"
        " where ID_SERVIDOR = 1 and IDENTIFICACAO = :IDENTIFICACAO",
        Parametros({{"AGORA", TValor::DataHora(agora_())}, {"IDENTIFICACAO", TValor::Texto(identificacao_)}}));
  } catch (const std::exception&) {
    // The hold ends by itself once its time is over.
  }
}
