/*
 * Builds the editing form over the parameter row and keeps its widgets in step with the data set.
 * Values go from qryParametroEmpresa into the model and on through the mapper to the editors, and
 * edits return the same way, with the navigator following each mapped editor. The constructor just
 * wires this up; the row arrives when FormShow opens the query and reloads the model. The data
 * module must exist before the constructor runs, because the model is built on its query.
 */
#include "config/uSovekParametros.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/uBarraNavegacao.h"
#include "desktop/uEditoresDados.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"

namespace {

// The slider with its value and unit beside it (`formato` as "%1 s"); the
// value is the stored one while the slider has not been moved.
QWidget* ComValor(SliderDados& slider, QLabel& valor, const QString& formato) {
  auto* linha = new QWidget(slider.parentWidget());
  auto* layout = new QHBoxLayout(linha);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&slider, 1);
  layout->addWidget(&valor);
  // Reserves room for two digits ("88 s"), so the slider keeps its length when the value goes from
  // 9 to 10. Both sliders end at 20, so two digits are enough.
  valor.setMinimumWidth(valor.fontMetrics().horizontalAdvance(formato.arg(88)));
  // The captured references stay valid for as long as the connection does: Qt drops it when the
  // slider or the label is destroyed.
  QObject::connect(&slider, &SliderDados::ValorMudou, &valor,
                   [&slider, &valor, formato] { valor.setText(formato.arg(slider.Valor())); });
  return linha;
}

}  // namespace

TfrmSovekParametros::TfrmSovekParametros(Prompter& prompter, QWidget* pai)
    : TTelaConfig(pai),
      modelo_(dmTezmoNFeConfiguracao->qryParametroEmpresa,
              {{"VAL_INTERVALO_VERIFICACAO", Q("Intervalo")},
               {"QTD_TIME_OUT_WS", Q("Time-out")},
               {"USA_PARADA_BACKUP", Q("Backup")},
               {"HRA_INICIO_BACKUP", Q("Início")},
               {"HRA_FIM_BACKUP", Q("Fim")},
               {"URL_ZANDOR", Q("Url do Zandor Client")},
               {"TIPO_INTEGRACAO", Q("Integração"), true}}) {
  setWindowTitle(Q("Manutenção de parâmetros"));
  mapeador_.setModel(&modelo_);
  auto* layout = new QVBoxLayout(this);
  navegador_ = new BarraNavegacao(modelo_, mapeador_, prompter, this);
  navegador_->actIncluir().setVisible(false);
  navegador_->actExcluir().setVisible(false);
  layout->addWidget(navegador_);

  auto* grupo = new QGroupBox(Q("Parâmetros gerais"), this);
  auto* formulario = new QFormLayout(grupo);
  intervalo_ = new SliderDados(5, 20, grupo);
  timeOut_ = new SliderDados(5, 20, grupo);
  valorIntervalo_ = new QLabel(grupo);
  valorTimeOut_ = new QLabel(grupo);
  formulario->addRow(Q("Intervalo de verificação de requisição em segundos: "),
                     ComValor(*intervalo_, *valorIntervalo_, Q("%1 s")));
  formulario->addRow(Q("Quantidade de tentativas para time-out:"),
                     ComValor(*timeOut_, *valorTimeOut_, Q("%1 tentativas")));
  backup_ = new CaixaSN(Q("Utiliza parada programada de backup"), grupo);
  formulario->addRow(backup_);
  horarios_ = new QGroupBox(grupo);
  auto* horas = new QFormLayout(horarios_);
  inicio_ = new HoraDados(horarios_);
  fim_ = new HoraDados(horarios_);
  horas->addRow(Q("Início:"), inicio_);
  horas->addRow(Q("Fim:"), fim_);
  formulario->addRow(horarios_);
  rotuloZandor_ = new QLabel(Q("Url do Zandor Client:"), grupo);
  zandor_ = new QLineEdit(grupo);
  formulario->addRow(rotuloZandor_, zandor_);
  // Hidden until FormShow has read the integration kind.
  rotuloZandor_->setVisible(false);
  zandor_->setVisible(false);
  layout->addWidget(grupo, 1);

  const std::pair<QWidget*, const char*> ligacoes[] = {
      {intervalo_, "VAL_INTERVALO_VERIFICACAO"}, {timeOut_, "QTD_TIME_OUT_WS"}, {backup_, "USA_PARADA_BACKUP"},
      {inicio_, "HRA_INICIO_BACKUP"},            {fim_, "HRA_FIM_BACKUP"}};
  for (const auto& [editor, campo] : ligacoes) {
    // The property must be named here. Without a name the mapper takes the widget's user property,
    // which is what the plain QLineEdit below relies on.
    mapeador_.addMapping(editor, modelo_.ColunaDoCampo(campo), "valor");
    navegador_->AcompanhaEditor(*editor);
  }
  mapeador_.addMapping(zandor_, modelo_.ColunaDoCampo("URL_ZANDOR"));
  navegador_->AcompanhaEditor(*zandor_);
  // moving a slider or changing a time edits the row as typing does
  const auto comeca = [this] {
    // An edit is opened from dsBrowse only, so further movements during an edit do not start
    // another.
    if (modelo_.State() == dsBrowse) modelo_.Edita();
  };
  for (SliderDados* slider : {intervalo_, timeOut_}) connect(slider, &SliderDados::Alterado, this, comeca);
  for (HoraDados* hora : {inicio_, fim_}) connect(hora, &HoraDados::Alterado, this, comeca);
  // clicked reports what the user does, not values set by the mapper. Those are covered by the
  // modelReset and EstadoAlterado connections below.
  connect(backup_, &QCheckBox::clicked, this, &TfrmSovekParametros::DBCheckBox1Click);
  // A reset invalidates the mapper's persistent index, so the row has to be set again; a negative
  // LinhaAtual means there is none. The times are enabled afterwards because the check box gets
  // its value from the mapper.
  connect(&modelo_, &QAbstractItemModel::modelReset, this, [this] {
    if (modelo_.LinhaAtual() >= 0) mapeador_.setCurrentIndex(modelo_.LinhaAtual());
    DBCheckBox1Click();
  });
  connect(&modelo_, &CachedTableModel::EstadoAlterado, this, &TfrmSovekParametros::DBCheckBox1Click);
}

void TfrmSovekParametros::FormShow() {
  TQuery& consulta = dmTezmoNFeConfiguracao->qryParametroEmpresa;
  // The query must be open before Recarrega reads it.
  if (!consulta.Active()) consulta.Open();
  modelo_.Recarrega();
  const TField* tipo = consulta.FindField("TIPO_INTEGRACAO");
  // A missing field counts as "not M" and keeps the address hidden.
  const bool zandor = tipo && tipo->AsString() == "M";
  rotuloZandor_->setVisible(zandor);
  zandor_->setVisible(zandor);
}

void TfrmSovekParametros::FormClose() { dmTezmoNFeConfiguracao->qryParametroEmpresa.Close(); }

// Looks at the check box and not at the field, so the times react before the row is posted.
void TfrmSovekParametros::DBCheckBox1Click() { horarios_->setEnabled(backup_->isChecked()); }
