#pragma once
// The connection settings dialog "Configura conexão" that both desktop
// programs show at start-up when the connection file TezmoNFeConexao.dat is
// missing. "Salvar" checks the fields and writes the file (both database
// sections with the same values, the password protected); "Testar conexão"
// tries the values on a temporary TBanco. The result is Accepted only when
// the file was written.
//
// The file: 16 lines in Windows-1252, each ended by CR LF:
//   [CONFIG] / PATH_UPDATE=<folder ending in "/", or empty> / (empty)
//   [BANCO_TEZMO] / Tipo= / Host= / DataBase= / Usuario= / Senha=<protected> / (empty)
//   [BANCO_SVR] / the same five lines.

#include <QDialog>
#include <optional>
#include <string>

#include "foundation/dados/uDialetoSql.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class Prompter;
class SeletorPasta;

// Radio positions of the kind; kTipoNenhum when none is chosen.
inline constexpr int kTipoNenhum = -1;
inline constexpr int kTipoOracle = 0;
inline constexpr int kTipoSqlServer = 1;
inline constexpr int kTipoInformix = 2;
inline constexpr int kTipoSqlite = 3;

struct TDadosConexao {
  int tipo = kTipoNenhum;
  std::string host;
  std::string dataBase;  // for SQLite, the database file
  std::string usuario;
  std::string senha;     // as typed
  std::string pastaAtualizacao;
};

enum class TCampoConexao { Tipo, Host, DataBase, Usuario, Senha };

struct TFalhaConexao {
  std::string mensagem;
  TCampoConexao campo;
};

// The first missing value, in the order kind, host (not for Oracle or
// SQLite), database, user, password; nothing when all are there.
std::optional<TFalhaConexao> ValidaDadosConexao(const TDadosConexao& dados);

// The text written for a radio position ("ORACLE", "SQLSERVER", "INFORMIX",
// "SQLITE"); empty for none.
std::string TextoTipoBanco(int tipo);
// The kind a connection test uses for a radio position (none: tbOutro).
TTipoBanco TipoBancoDaPosicao(int tipo);
// The update folder ending in exactly one "/" (empty stays empty).
std::string PastaComSeparador(const std::string& pasta);

// The file's 16 lines (UTF-8), the password in protected form.
std::string MontaArquivoConexao(const TDadosConexao& dados);
// Writes MontaArquivoConexao as Windows-1252 to `arquivo`, replacing it as a
// whole (a failed write leaves the old file): written as `arquivo` + ".novo"
// created new, never through a symlink, and renamed over it. Throws
// std::runtime_error.
void GravaArquivoConexao(const std::string& arquivo, const TDadosConexao& dados);
// Opens a temporary TBanco with the values as typed; true when it opened.
bool TestaConexao(const TDadosConexao& dados);

class TfrmTezmoNFeConfigConexao : public QDialog {
  Q_OBJECT

 public:
  // The file goes to `arquivo` (the program folder's TezmoNFeConexao.dat
  // when empty).
  explicit TfrmTezmoNFeConfigConexao(Prompter& prompter, QWidget* pai = nullptr,
                                     std::string arquivo = {});

  QButtonGroup& rdgTipoBanco() { return *rdgTipoBanco_; }
  QLineEdit& edtHost() { return *edtHost_; }
  QLineEdit& edtDataBase() { return *edtDataBase_; }
  QLineEdit& edtUser() { return *edtUser_; }
  QLineEdit& edtPasswd() { return *edtPasswd_; }
  SeletorPasta& edtAtualizacao() { return *edtAtualizacao_; }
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
  QWidget& Controle(TCampoConexao campo);

  Prompter& prompter_;
  std::string arquivo_;
  QButtonGroup* rdgTipoBanco_;
  QWidget* grupoTipo_;
  QLineEdit* edtHost_;
  QLineEdit* edtDataBase_;
  QLineEdit* edtUser_;
  QLineEdit* edtPasswd_;
  SeletorPasta* edtAtualizacao_;
  QPushButton* btnTestar_;
  QPushButton* btnCancelar_;
  QPushButton* btnSalvar_;
};
