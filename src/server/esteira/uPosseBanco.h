#pragma once
// The hold of the configuration database: one server serves a
// configuration database at a time. The holder is the one row of
// QZEV_SERVIDOR (created by the schema upgrade,
// foundation/config/uTezmoNFeAtualizaBanco.h): its host, process and an
// identification of its own, since when it holds the database and until
// when (VALIDADE, its clock). The holder renews the hold well before it
// ends; a server that finds it held by another refuses to serve, unless the
// holder is gone: its hold has ended (a holder that died elsewhere, a
// power loss) or it names this host and a process that no longer runs
// (kill -9: taken over at once). Every change is one statement conditional
// on the row as read, so of two servers starting together one takes it.
// Plain SQL on a table, the same on every database kind.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uDataHora.h"

// Who holds the database, as its row says.
struct TDetentorBanco {
  std::string host;
  long long processo = 0;  // 0: released by a server that ended
  std::string identificacao;
  TDateTime inicio = 0;
  TDateTime validade = 0;
};

// "Host: [h] - Processo: [p] - Desde: [dd/mm/yyyy hh:nn:ss]".
std::string DescreveDetentor(const TDetentorBanco& detentor);

enum class TTomadaPosse {
  Tomada,    // free (no row, or released): now this server's
  Assumida,  // taken over from a holder that is gone (`anterior`)
  Recusada,  // another server holds it (`anterior`)
};

struct TResultadoPosse {
  TTomadaPosse tomada = TTomadaPosse::Recusada;
  TDetentorBanco anterior;
};

// True when a process of that number runs on this host.
bool ProcessoAtivo(long long processo);

class TPosseBanco {
 public:
  // How long a hold lasts, and how often its holder renews it: the longest
  // step a pass makes without renewing (a few SEFAZ calls of at most two
  // minutes each) stays well within a hold.
  static constexpr int kDuracaoSegundos = 600;
  static constexpr int kRenovacaoSegundos = 60;

  // `conexao` gives the configuration connection of the moment, `agora` the
  // clock; `host` and `processo` name this server.
  TPosseBanco(std::function<std::shared_ptr<TConexao>()> conexao, std::function<TDateTime()> agora,
              std::string host, long long processo);

  // Takes the database (or renews a hold this server has). Database errors
  // are raised.
  TResultadoPosse Toma();
  // Renews the hold: false when it is no longer this server's (Detentor()
  // then names who holds it). Database errors are raised.
  bool Renova();
  // Renews when kRenovacaoSegundos have passed since the last renewal; true
  // while the hold is this server's (also when nothing had to be done).
  bool RenovaSeDevida();
  // Gives the database up (its row says released), when this server holds
  // it. Errors are not raised: a hold not released ends by itself.
  void Libera();

  bool Detida() const { return detida_; }
  const TDetentorBanco& Detentor() const { return detentor_; }
  const std::string& Identificacao() const { return identificacao_; }

 private:
  // The connection of the moment (a EErroBanco without one).
  std::shared_ptr<TConexao> Conexao() const;
  std::optional<TDetentorBanco> Le(TConexao& banco);
  // Writes this server into the row that still holds `lida` (none: inserts
  // the row). False when another got there first.
  bool Escreve(TConexao& banco, const std::optional<TDetentorBanco>& lida, TDateTime agora);
  bool Livre(const TDetentorBanco& detentor, TDateTime agora) const;

  std::function<std::shared_ptr<TConexao>()> conexao_;
  std::function<TDateTime()> agora_;
  const std::string host_;
  const long long processo_;
  const std::string identificacao_;
  bool detida_ = false;
  TDateTime renovada_ = 0;
  TDetentorBanco detentor_;
};
