#pragma once
// The requests-with-errors screen: the rows of the server's work table
// QZEV_REQANDAMENTO whose result code is not a success, filtered by company,
// kind and date. The operator hands a finished request back to the server
// ("Reprocessar Requisição"), saves its TXT, sent XML and returned XML, and
// reads the schema errors of an NF-e refused for its schema (215, 225).
//
// Reprocessing is offered only for a row that ended in error without an
// answer (uReprocessamento); for the current row a line under the buttons
// says why it is or is not offered and what the operator can do. The row is
// read again when the action runs, so a list read before the server moved
// it resends nothing.

#include <optional>

#include "desktop/uRowSetModel.h"
#include "monitor/uConsultaAndamento.h"
#include "monitor/uReprocessamento.h"
#include "monitor/uTelaMonitor.h"

class CheckComboBox;
class Clock;
class OptionalDateEdit;
class Prompter;
class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;

class TfrmRimuAndamento : public TTelaMonitor {
  Q_OBJECT

 public:
  TfrmRimuAndamento(Prompter& prompter, const Clock& relogio, QWidget* pai = nullptr);

  // Reloads the company filter (the list stays as it is).
  void onShown() override;

  // "Consultar": the list with the filters as they stand. Errors reach the
  // caller (the buttons run it protected).
  void Consultar();
  // "Limpar": an empty list and the filters back to their start.
  void Limpar();
  // The context menu opens: "Detalhe do erro de schema" only for a row
  // refused for its schema, enabled only with a schema folder configured.
  void PopupMenu1Popup();
  // The actions on the current row. Reprocessar refuses, with the reason, a
  // row that is not offered as it stands now.
  void Reprocessar();
  void SalvarTxt();
  void SalvarXmlEnviado();
  void SalvarXmlRetornado();
  void DetalheErroSchema();

  RowSetModel& cdsCadAndamento() { return cdsCadAndamento_; }
  QTableView& grdCadastro() { return *grdCadastro_; }

 private:
  struct TSalvamento;
  void MontaTela();
  void CarregaEmpresas();
  void AtualizaBotoes();
  // SEQUENCIA of the current row; nothing without one.
  std::optional<std::int64_t> SequenciaAtual() const;
  // The reprocessing decision on the current row as the list read it;
  // nothing without a current row.
  std::optional<TReprocessamento> ReprocessamentoAtual() const;
  void Salva(const TSalvamento& salvamento);

  Prompter& prompter_;
  const Clock& relogio_;
  RowSetModel cdsCadAndamento_;
  QTableView* grdCadastro_;
  OptionalDateEdit* edtDataInicial_;
  OptionalDateEdit* edtDataFinal_;
  CheckComboBox* cbEmitente_;
  QButtonGroup* rdgTipo_;  // "Tipo:": the kinds the descriptors offer, "Todos" last
  QLabel* lblAviso_;
  QLabel* lblReprocessamento_;
  QPushButton* btnReprocessar_;
  QPushButton* btnSalvaTXT_;
  QPushButton* btnSalvaXMLRec_;
  QPushButton* btnSalvaXMLRet_;
  QMenu* PopupMenu1_;
  QAction* ReprocessarRequisicao1_;
  QAction* Detalhedoerrodeschema1_;
};
