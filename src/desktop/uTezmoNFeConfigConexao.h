#pragma once
// The connection settings dialog "Configura conexão" that both desktop
// programs show at start-up when the connection file TezmoNFeConexao.dat is
// missing, and the configuration program on request (--conexao). It names
// the two databases apart: the configuration database (BANCO_SVR) and the
// ERP's integration database (BANCO_TEZMO), by default the same one. Over an
// existing file it starts from the file's values. "Salvar" checks the fields
// and writes the file (the passwords protected, also one the file held in
// plain text); "Testar conexão" tries the values on a temporary TBanco. The
// result is Accepted only when the file was written.
//
// The file, in Windows-1252, each line ended by CR LF:
//   [CONFIG] / PATH_UPDATE=<folder ending in "/", or empty>
//   / PATH_SCHEMA= and PATH_CA= when given / (empty)
//   [BANCO_TEZMO] / Tipo= / Host= / DataBase= / Usuario= / Senha=<protected> / (empty)
//   [BANCO_SVR] / the same five lines.
// For SQLite, Host, Usuario and Senha are written empty (not used).

#include <QDialog>
#include <optional>
#include <string>

#include "desktop/uPainelBanco.h"
#include "foundation/texto/uArquivoSeguro.h"

class QCheckBox;
class QPushButton;
class Prompter;
class SeletorPasta;

struct TDadosConexao {
  TDadosBanco configuracao;               // BANCO_SVR
  std::optional<TDadosBanco> integracao;  // BANCO_TEZMO; none: the same as configuracao
  std::string pastaAtualizacao;
  std::string pastaSchema;  // PATH_SCHEMA
  std::string arquivoCa;    // PATH_CA
  std::string diasLog;      // DIAS_LOG: days of daily logs the server keeps (empty: all)
  // ESPERAS_POR_AUTORIZADOR: NF-e of one authoriser in their waits at once
  // (empty: the server's own number); kept as the file has it.
  std::string esperasPorAutorizador{};

  const TDadosBanco& Integracao() const { return integracao ? *integracao : configuracao; }
};

struct TFalhaConexao {
  std::string mensagem;
  TCampoConexao campo;
};

// The first missing value, in the order kind, host (not for Oracle or
// SQLite), database, user and password (neither for SQLite); nothing when
// all are there.
std::optional<TFalhaConexao> ValidaDadosConexao(const TDadosBanco& dados);
// The update folder ending in exactly one "/" (empty stays empty).
std::string PastaComSeparador(const std::string& pasta);

// What an existing connection file holds, its passwords in plain text (a
// protected one that does not decrypt reads as empty); an empty kind and
// fields when there is no file. The integration database is `none` when its
// section equals the configuration database's or is empty.
TDadosConexao LeDadosConexao(const std::string& arquivo);
// The file's lines (UTF-8), the passwords in protected form.
std::string MontaArquivoConexao(const TDadosConexao& dados);
// A new connection file: the owner writes, the group (the service's) reads.
inline constexpr TModoArquivo kModoArquivoConexao{0640, true};

// Writes MontaArquivoConexao as Windows-1252 to `arquivo`, replacing it as a
// whole (a failed write leaves the old file): written as `arquivo` + ".novo"
// created new, never through a symlink, and renamed over it. The file keeps
// the permissions, owner and group of the one it replaces, whatever the
// umask; a new one is kModoArquivoConexao. The key file of the passwords
// is made first when missing (PreparaChaveSenha), so nothing is written
// when it can be neither made nor read. Throws std::runtime_error.
void GravaArquivoConexao(const std::string& arquivo, const TDadosConexao& dados);
// Opens a temporary TBanco with the values as typed; true when it opened.
bool TestaConexao(const TDadosBanco& dados);

class TfrmTezmoNFeConfigConexao : public QDialog {
  Q_OBJECT

 public:
  // The file goes to `arquivo` (the program folder's TezmoNFeConexao.dat
  // when empty); when it exists, the dialog starts from its values.
  explicit TfrmTezmoNFeConfigConexao(Prompter& prompter, QWidget* pai = nullptr,
                                     std::string arquivo = {});

  // The configuration database's fields.
  QButtonGroup& rdgTipoBanco() { return pnlConfiguracao_->rdgTipoBanco(); }
  QLineEdit& edtHost() { return pnlConfiguracao_->edtHost(); }
  QLineEdit& edtDataBase() { return pnlConfiguracao_->edtDataBase(); }
  QLineEdit& edtUser() { return pnlConfiguracao_->edtUser(); }
  QLineEdit& edtPasswd() { return pnlConfiguracao_->edtPasswd(); }
  TPainelBanco& pnlConfiguracao() { return *pnlConfiguracao_; }
  // The integration database: the same one while chkMesmoBanco is checked.
  QCheckBox& chkMesmoBanco() { return *chkMesmoBanco_; }
  TPainelBanco& pnlIntegracao() { return *pnlIntegracao_; }
  SeletorPasta& edtAtualizacao() { return *edtAtualizacao_; }
  SeletorPasta& edtSchema() { return *edtSchema_; }
  SeletorPasta& edtCa() { return *edtCa_; }
  QPushButton& btnTestarConexao() { return *btnTestar_; }
  QPushButton& btnCancelar() { return *btnCancelar_; }
  QPushButton& btnSalvar() { return *btnSalvar_; }

  TDadosConexao Dados() const;

  // "Salvar": validates, writes the file, ends with Accepted.
  void SpeedButton1Click();
  // "Cancelar": ends with Rejected; nothing is written.
  void SpeedButton2Click() { reject(); }
  // "Testar conexão": reports whether the values open a connection.
  void cxButton1Click();

 private:
  void SetDados(const TDadosConexao& dados);

  Prompter& prompter_;
  std::string arquivo_;
  TPainelBanco* pnlConfiguracao_;
  QCheckBox* chkMesmoBanco_;
  TPainelBanco* pnlIntegracao_;
  SeletorPasta* edtAtualizacao_;
  SeletorPasta* edtSchema_;
  SeletorPasta* edtCa_;
  // DIAS_LOG and ESPERAS_POR_AUTORIZADOR of the file opened, written back
  // as they were.
  std::string diasLog_;
  std::string esperasPorAutorizador_;
  QPushButton* btnTestar_;
  QPushButton* btnCancelar_;
  QPushButton* btnSalvar_;
};
