#pragma once
// The companies screen: the issuing companies of QZEV_EMPRESAS through the
// data module's cdsEmpresas, which saves each post and delete at once.
// Beside the bound editors it loads a company's certificate (a PKCS#12 file
// read into CERTIF with its password, protected, in PASSWD_CERTIFICADO),
// chooses the entry folder and loads or clears the logo (a picture of at most
// 480 x 480 in LOGO, in any format Qt reads, as the DANFE does).
//
// A row is saved only with its Server, Instância and a CNPJ of 14 digits
// (the check digits are not checked) and a company key no other row has. A
// certificate is loaded only when it has its private key and is valid now;
// one issued to another CNPJ root is kept only when the operator says so.
//
// The two passwords of a row are protected for the row's company key. While
// a row is edited they are protected for the key it was read with (none for
// a new row), so a Server, Instância or CNPJ changed afterwards loses
// nothing; the save protects them for the key it writes, and a save the
// database refuses gives them back as they were.

#include <string>
#include <vector>

#include "config/uTezmoNFePadrao.h"
#include "foundation/config/uSenhaProtegida.h"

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
class TCertificado;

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
  void PropoeAmbienteNacional();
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
  QLineEdit& edtUsuarioEmail() { return *usuarioEmail_; }
  EditaSenha& edtSenhaEmail() { return *senhaEmail_; }
  QLineEdit& edtServidorEmail() { return *servidorEmail_; }
  QLineEdit& edtPortaEmail() { return *portaEmail_; }
  QLineEdit& edtRemetente() { return *remetente_; }
  CaixaSN& chkSsl() { return *ssl_; }
  CaixaSN& chkEnviaDanfe() { return *enviaDanfe_; }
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
  // False when the certificate names another CNPJ root and the operator
  // does not want it.
  bool AceitaCnpjDoCertificado(const TCertificado& certificado);
  // Why the current row cannot be saved ("" when it can).
  std::string ValidaEmpresa();
  // The place of a password column for the current row's key as read
  // (`gravado`) or as it is now.
  TLugarSenha LugarSenha(const char* coluna, bool gravado);
  // The row being saved takes its passwords protected for the key it is
  // saved with, also a password an older row holds in clear or unbound.
  void VinculaSenhas();
  // The passwords as they were before VinculaSenhas, when the save failed.
  void DesfazVinculoSenhas();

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
  QLineEdit* usuarioEmail_;
  EditaSenha* senhaEmail_;
  QLineEdit* servidorEmail_;
  QLineEdit* portaEmail_;
  QLineEdit* remetente_;
  CaixaSN* ssl_;
  CaixaSN* enviaDanfe_;
  QPlainTextEdit* mensagem_;
  ComboLookup* downloadNfe_;
  ComboLookup* autDfe_;
  SeletorPasta* pathEntrada_;
  // (column, value before VinculaSenhas, value it wrote) of the last save.
  struct TSenhaVinculada {
    const char* coluna;
    std::string antes, depois;
  };
  std::vector<TSenhaVinculada> senhasVinculadas_;
};
