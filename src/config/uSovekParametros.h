#pragma once
// The parameters screen "Manutenção de parâmetros": the system's single
// parameter row (QZEV_PARAMETROS, COD_PARAMETRO = 0) through the data
// module's qryParametroEmpresa, which saves each post at once.

#include <QDataWidgetMapper>

#include "config/uTelaConfig.h"
#include "desktop/uCachedTableModel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class BarraNavegacao;
class CaixaSN;
class HoraDados;
class Prompter;
class SliderDados;

class TfrmSovekParametros : public TTelaConfig {
  Q_OBJECT

 public:
  explicit TfrmSovekParametros(Prompter& prompter, QWidget* pai = nullptr);

  // Opens the query, enables the backup times by the check box and shows the
  // Zandor address only for the integration kind "M".
  void FormShow() override;
  void FormClose() override;

  CachedTableModel& Modelo() { return modelo_; }
  BarraNavegacao& Navegador() { return *navegador_; }
  SliderDados& trbIntervalo() { return *intervalo_; }
  SliderDados& trbTimeOut() { return *timeOut_; }
  QLabel& lblIntervalo() { return *valorIntervalo_; }
  QLabel& lblTimeOut() { return *valorTimeOut_; }
  CaixaSN& DBCheckBox1() { return *backup_; }
  QGroupBox& grpHorarios() { return *horarios_; }
  HoraDados& edtInicio() { return *inicio_; }
  HoraDados& edtFim() { return *fim_; }
  QLabel& lblUrlZandor() { return *rotuloZandor_; }
  QLineEdit& edtUrlZandor() { return *zandor_; }

 private:
  void DBCheckBox1Click();

  CachedTableModel modelo_;
  QDataWidgetMapper mapeador_;
  BarraNavegacao* navegador_;
  SliderDados* intervalo_;
  SliderDados* timeOut_;
  QLabel* valorIntervalo_;
  QLabel* valorTimeOut_;
  CaixaSN* backup_;
  QGroupBox* horarios_;
  HoraDados* inicio_;
  HoraDados* fim_;
  QLabel* rotuloZandor_;
  QLineEdit* zandor_;
};
