#pragma once
// The issued documents screen ("Autorização de Uso"): four tabs listing the
// authorised NF-e of the companies and their authorised events,
// cancellations and voidings, each with its filter (number, series, issue
// dates, issuer companies) and its "Consultar" / "Limpar". Below the NF-e
// list, the requests of the current NF-e with the details of the current
// one (event data, the sent XML, the e-mail addresses).
//
// Actions: the DANFE preview of an NF-e, saves of the stored XML (the bytes
// as stored, never replacing a file without asking), and the e-mail
// request, the only thing the screen writes: a row the server serves.
//
// Every query or "Limpar" empties all four lists first. The lists hold the
// list columns only; a document's XML is read by its key when it is shown,
// saved, previewed or mailed.

#include <functional>
#include <memory>
#include <string>

#include "desktop/uRowSetModel.h"
#include "monitor/uConsultaEmitidas.h"
#include "monitor/uTelaMonitor.h"

class CheckComboBox;
class Clock;
class OptionalDateEdit;
class Prompter;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class TConexao;
class TfrmKelvoDanfeBase;
class TVisualizadorXml;

class TfrmRimuEmitidas : public TTelaMonitor {
  Q_OBJECT

 public:
  // What the preview does with the DANFE form, set up with the document,
  // the logo and the watermark; by default its modal preview.
  using TMostraDanfe = std::function<void(TfrmKelvoDanfeBase& danfe)>;

  TfrmRimuEmitidas(Prompter& prompter, const Clock& relogio, QWidget* pai = nullptr);
  ~TfrmRimuEmitidas() override;

  void onShown() override { FormShow(); }
  void onClosed() override { FormClose(); }
  void SetMostraDanfe(TMostraDanfe mostra) { mostraDanfe_ = std::move(mostra); }

  // Rebuilds the four company lists and hides the detail tabs.
  void FormShow();
  // Empties the NF-e list.
  void FormClose();

  void btnConsultaNFeClick();
  void btnConsultaEventoClick();
  void btnCancelamentoClick();
  void btnConsultaInutClick();
  void btnLimpaNFeClick();
  void btnLimpaEventoClick();
  void btnLimpaCancelClick();
  void BitBtn4Click();
  void dtsCadEmitidaDataChange();
  void dtsResumoDataChange();
  void tbXMLEnvioShow();
  void btnImprimeDanfeClick();
  void btnSalvaNFeClick();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton6Click();
  void btnSalvaXmlInutClick();
  void SpeedButton1Click();
  void btnEnvioEmailClick();
  void SpeedButton4Click();
  void SpeedButton7Click();

  // Recreates the four lists (and the operations) empty.
  void CriaDataSet();
  // The e-mail request for the current row of the list `pTipo` names
  // ("NFe", "Evento", "Cancel"); a failure is shown and nothing stays
  // written.
  void GravaAquisicaoEmail(const std::string& pEmail, const std::string& pTipo);

  RowSetModel& cdsCadEmitida() { return *abas_[kAbaNFe].modelo; }
  RowSetModel& cdsEventos() { return *abas_[kAbaEventos].modelo; }
  RowSetModel& cdsCancel() { return *abas_[kAbaCancel].modelo; }
  RowSetModel& cdsInut() { return *abas_[kAbaInut].modelo; }
  RowSetModel& qryResumo() { return qryResumo_; }

 private:
  enum TAba { kAbaNFe, kAbaEventos, kAbaCancel, kAbaInut, kAbas };
  struct TControlesAba {
    QLineEdit* numero = nullptr;
    QLineEdit* serie = nullptr;
    OptionalDateEdit* inicio = nullptr;
    OptionalDateEdit* fim = nullptr;
    CheckComboBox* emitente = nullptr;
    QTableView* grade = nullptr;
    RowSetModel* modelo = nullptr;
    QLabel* aviso = nullptr;
  };

  QWidget* CriaAba(TAba aba, const char* sufixo, const char* rotuloNumero);
  QWidget* CriaDetalhe();
  TFiltroEmitidas Filtro(TAba aba) const;
  void Consulta(TAba aba);
  void Limpa(TAba aba);
  // The current row of a tab's list, or null.
  const LinhaRowSet* Atual(TAba aba) const;
  const LinhaRowSet* OperacaoAtual() const;
  // Asks for a file (proposing `nome`), asks before replacing one, and
  // writes `conteudo` as it is.
  void SalvaXml(const std::string& nome, const std::string& conteudo);
  void SalvaRequisicao(TAba aba, const std::string& sufixo, const std::vector<std::size_t>& tamanhos);
  void PedeEmail(const std::string& tipo);

  Prompter& prompter_;
  const Clock& relogio_;
  TMostraDanfe mostraDanfe_;
  TControlesAba abas_[kAbas];
  RowSetModel qryResumo_;
  QTabWidget* pgcEmitidas_ = nullptr;
  QTabWidget* pgcDetalhe_ = nullptr;
  QTableView* grdResumo_ = nullptr;
  QWidget* tbEventos_ = nullptr;
  QWidget* tbXMLEnvio_ = nullptr;
  QWidget* tbEmail_ = nullptr;
  QLabel* lblTipoEvento_ = nullptr;
  QLabel* lblRotuloMotivo_ = nullptr;
  QLabel* lblMotivo_ = nullptr;
  QLabel* lblEmail_ = nullptr;
  TVisualizadorXml* wbXmlEnvio_ = nullptr;
};
