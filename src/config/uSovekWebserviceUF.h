#pragma once
// The states screen "Relacionamento de WebService por Estados": an editable
// grid of QZEV_ESTADOS (through the data module's qryWebserviceUF, saved at
// each post) where each state gets the web-service set of each kind of
// service. The state's code and name are read-only, and states are neither
// added nor removed here: they are the country's.

#include <QDataWidgetMapper>

#include "config/uTelaConfig.h"
#include "desktop/uCachedTableModel.h"

class QTableView;
class BarraNavegacao;
class Prompter;
class TDelegateLookup;

class TfrmSovekWebserviceUF : public TTelaConfig {
  Q_OBJECT

 public:
  explicit TfrmSovekWebserviceUF(Prompter& prompter, QWidget* pai = nullptr);

  void FormShow() override;
  void FormClose() override;

  CachedTableModel& Modelo() { return modelo_; }
  BarraNavegacao& Navegador() { return *navegador_; }
  QTableView& grdCadastro() { return *grade_; }

 private:
  CachedTableModel modelo_;
  QDataWidgetMapper mapeador_;  // no editors: the grid edits the model itself
  BarraNavegacao* navegador_;
  QTableView* grade_;
  TDelegateLookup* lookup_;
};
