#pragma once
// The request movement screen: every 2.5 s it reads the server's unfinished
// requests from QZEV_REQANDAMENTO (not done, not taken, not cancel-or-void)
// and shows them in a read-only grid, with a readable label of each kind.
// It changes nothing. The main window starts and stops its timer.

#include <QTimer>

#include "desktop/uRowSetModel.h"
#include "monitor/uConsultaMovimentacao.h"
#include "monitor/uTelaMonitor.h"

class QTableView;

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
