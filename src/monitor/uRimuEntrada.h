#pragma once
// The received documents screen: the DF-e register QZEV_DESTDFE (the NF-e
// other issuers addressed to the installation's companies) filtered by
// addressee, issuer and issue date; the four recipient manifestations of the
// current document, each left as a request row in qzeventrada for the
// server (the monitor never calls SEFAZ); and the conversion of one received
// XML file into the ERP's TXT file.

#include <string>

#include "desktop/uRowSetModel.h"
#include "foundation/config/uTezmoWebService.h"
#include "monitor/uConsultaEntrada.h"
#include "monitor/uManifestoDestinatario.h"
#include "monitor/uTelaMonitor.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class CheckComboBox;
class Clock;
class OptionalDateEdit;
class Prompter;

class TfrmRimuEntrada : public TTelaMonitor {
  Q_OBJECT

 public:
  TfrmRimuEntrada(Prompter& prompter, const Clock& relogio, QWidget* pai = nullptr);

  // An empty list and the companies of the filter read again.
  void onShown() override;
  void onClosed() override;

  // "Consultar": the register rows the filter selects (at most a few
  // thousand; lblAviso says when there are more). Errors reach the caller.
  void BitBtn1Click();
  // "Limpar": an empty list and an empty filter.
  void BitBtn2Click();
  // The manifestation buttons after a change of the current row: all
  // enabled but the one of the row's last event and those SEFAZ refuses
  // for the row's NF-e (ManifestoRecusado), whose tooltip says why.
  void dtsCadEntradaDataChange();
  // One manifestation request for the current row (nothing without one;
  // one SEFAZ would refuse is only explained).
  void Manifesta(TTipoManifesto tipo);
  // "Converte XML -> TXT": one file chosen by the operator into a folder
  // chosen by the operator, once the document is proved
  // (xml2txt/uProvaNfeRecebida.h, its signer against the authorities of the
  // system's store and of the connection file's PATH_CA); one that fails is refused with
  // "NF-e recusada: [file] - " + the check, and nothing is written.
  void btnSalvaNFeClick();

  RowSetModel& cdsCadEntrada() { return cdsCadEntrada_; }
  QTableView& grdCadastro() { return *grdCadastro_; }
  CheckComboBox& cbDestinatario() { return *cbDestinatario_; }
  QLineEdit& edtCnpjEmitente() { return *edtCnpjEmitente_; }
  QLineEdit& edtRazaoSocial() { return *edtRazaoSocial_; }
  OptionalDateEdit& edtEmissaoInicial() { return *edtEmissaoInicial_; }
  OptionalDateEdit& edtEmissaoFinal() { return *edtEmissaoFinal_; }
  QPushButton& Botao(TTipoManifesto tipo) { return *botoes_[static_cast<int>(tipo)]; }
  QLabel& lblAviso() { return *lblAviso_; }

 private:
  // The current row, or -1.
  int LinhaAtual() const;
  // The request row for the server.
  void GravaEnvio(const std::string& texto, const std::string& empresa);

  Prompter& prompter_;
  const Clock& relogio_;
  TWebService oPvWebService_;
  RowSetModel cdsCadEntrada_;
  QTableView* grdCadastro_;
  CheckComboBox* cbDestinatario_;
  QLineEdit* edtCnpjEmitente_;
  QLineEdit* edtRazaoSocial_;
  OptionalDateEdit* edtEmissaoInicial_;
  OptionalDateEdit* edtEmissaoFinal_;
  QPushButton* botoes_[4];
  QLabel* lblAviso_;
};
