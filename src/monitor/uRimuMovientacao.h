#pragma once
// The request movement screen: every 2.5 s it reads the server's unfinished
// requests from QZEV_REQANDAMENTO (not done, not taken, not cancel-or-void)
// and shows them in a read-only grid, with a readable label of each kind.
// It changes nothing. The main window starts and stops its timer.

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "desktop/uRowSetModel.h"
#include "monitor/uTelaMonitor.h"

class QTableView;
class TConexao;

// Columns of the grid, in order; kColunaSituacao is hidden.
enum TColunaMovimentacao {
  kColunaTipo, kColunaInstancia, kColunaBase, kColunaChave, kColunaEmitente,
  kColunaDataHora, kColunaStatus, kColunaDescricao, kColunaSituacao, kColunasMovimentacao
};

// The label of a request kind; an "EVENTO" takes the suffix of the first
// tpEvento of its sent XML. Kinds the server handles without a label of
// their own ("CONSULTA", "IMPRESSAO") get one; any other shows as stored.
std::string RotuloTipoKind(const std::string& tipoKind, const std::string& xmlEnviado);

// The rows the screen shows, read now on `conexao`, in grid column order.
// Database errors reach the caller.
std::vector<LinhaRowSet> LeMovimentacao(const std::shared_ptr<TConexao>& conexao);

class TfrmRimuMovientacao : public TTelaMonitor {
  Q_OBJECT

 public:
  explicit TfrmRimuMovientacao(QWidget* pai = nullptr);

  QTimer& tmrMovimento() { return tmrMovimento_; }
  RowSetModel& cdsMovimentacao() { return cdsMovimentacao_; }
  QTableView& grdCadastro() { return *grdCadastro_; }

  // The timer's tick: one refresh; a failure goes to the daily log.
  void tmrMovimentoTimer();
  // One refresh on the configuration database: the grid is emptied first,
  // so a failing query leaves it blank. Errors reach the caller.
  void AtualizaRegistros();

 private:
  QTimer tmrMovimento_;
  RowSetModel cdsMovimentacao_;
  QTableView* grdCadastro_;
};
