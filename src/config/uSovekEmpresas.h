#pragma once
// The companies screen: the issuing companies of QZEV_EMPRESAS through the
// data module's cdsEmpresas, which saves each post and delete at once.
// Beside the bound editors it loads a company's certificate (a PKCS#12 file
// read into CERTIF with its password, protected, in PASSWD_CERTIFICADO),
// chooses the entry folder and loads or clears the logo (a bitmap of at most
// 480 x 480 in LOGO).

#include <string>

#include "config/uTezmoNFePadrao.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class CaixaSN;
class Clock;
class ComboLookup;
class EditaDigitos;
class EditaSenha;
class GrupoRadio;
class SeletorPasta;

// The largest logo, in pixels each way.
inline constexpr int kLadoMaximoLogo = 480;

class TfrmSovekEmpresas : public TfrmTezmoNFePadrao {
  Q_OBJECT

 public:
  TfrmSovekEmpresas(Prompter& prompter, Clock& relogio, QWidget* pai = nullptr);

  // Opens the companies (with the lists of states and web-service sets) on
  // the "Certificado Digital" tab.
  void FormShow() override;
  void FormClose() override;

  // The certificate tab and the e-mail tabs follow the current row.
  void dtsCadastroDataChange();
  // "Carregar certificado": a file, its password, then the row.
  void SpeedButton1Click();
  void btnSelLogoEmpresaClick();
  void btnLimpaLogoEmpresaClick();

  QTabWidget& pgcEmpresa() { return *abas_; }
  QLabel& lblStatus() { return *status_; }
  QLabel& lblSubject() { return *subject_; }
  QLabel& lblIssuer() { return *issuer_; }
  QLabel& lblValidade() { return *validade_; }
  QToolButton& SpeedButton1() { return *carregar_; }
  QLabel& imgLogo() { return *logo_; }
  QLineEdit& edtServer() { return *server_; }
  QLineEdit& edtInstancia() { return *instancia_; }
  EditaDigitos& edtCnpj() { return *cnpj_; }
  QLineEdit& edtRazaoSocial() { return *razao_; }
  ComboLookup& cbxUf() { return *uf_; }
  GrupoRadio& rdgAmbiente() { return *ambiente_; }
  CaixaSN& DBCheckBox2() { return *enviaEmail_; }
  EditaSenha& edtSenhaEmail() { return *senhaEmail_; }
  ComboLookup& cbxDownloadNfe() { return *downloadNfe_; }
  ComboLookup& cbxAutDfe() { return *autDfe_; }
  SeletorPasta& edtPathEntrada() { return *pathEntrada_; }

  // Index of each tab in pgcEmpresa.
  enum TAba { tabCertificado, tabEmail, tabFormatoEmail, tabDfe, tabImpressao };

 private:
  QWidget* CriaCabecalho();
  QWidget* CriaAbaCertificado();
  QWidget* CriaAbaEmail();
  QWidget* CriaAbaFormatoEmail();
  QWidget* CriaAbaDfe();
  QWidget* CriaAbaImpressao();
  void CarregaListas();
  void HabilitaEmail(bool habilita);
  void MostraLogo();
  void EditaRegistro();

  Clock& relogio_;
  QTabWidget* abas_;
  QLabel* status_;
  QLabel* subject_;
  QLabel* issuer_;
  QLabel* validade_;
  QToolButton* carregar_;
  QLabel* logo_;
  QLineEdit* server_;
  QLineEdit* instancia_;
  EditaDigitos* cnpj_;
  QLineEdit* razao_;
  ComboLookup* uf_;
  GrupoRadio* ambiente_;
  CaixaSN* enviaEmail_;
  EditaSenha* senhaEmail_;
  QPlainTextEdit* mensagem_;
  ComboLookup* downloadNfe_;
  ComboLookup* autDfe_;
  SeletorPasta* pathEntrada_;
};
