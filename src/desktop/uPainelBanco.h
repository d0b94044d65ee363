#pragma once
// One database of the connection settings dialog: its kind (radio group
// "Tipo do Banco") and the host, database, user and password fields. For
// SQLite the database is a file and host, user and password are not used:
// those fields are disabled and give nothing.

#include <QGroupBox>
#include <string>

#include "foundation/dados/uDialetoSql.h"

class QButtonGroup;
class QLineEdit;

// Radio positions of the kind; kTipoNenhum when none is chosen.
inline constexpr int kTipoNenhum = -1;
inline constexpr int kTipoOracle = 0;
inline constexpr int kTipoSqlServer = 1;
inline constexpr int kTipoInformix = 2;
inline constexpr int kTipoSqlite = 3;

// The text written for a radio position ("ORACLE", "SQLSERVER", "INFORMIX",
// "SQLITE"); empty for none.
std::string TextoTipoBanco(int tipo);
// The radio position of a connection file's kind text (kTipoNenhum for any
// other text).
int PosicaoTipoBanco(const std::string& texto);
// The kind a connection test uses for a radio position (none: tbOutro).
TTipoBanco TipoBancoDaPosicao(int tipo);

struct TDadosBanco {
  int tipo = kTipoNenhum;
  std::string host;
  std::string dataBase;  // for SQLite, the database file
  std::string usuario;
  std::string senha;     // as typed
  bool operator==(const TDadosBanco&) const = default;
};

enum class TCampoConexao { Tipo, Host, DataBase, Usuario, Senha };

class TPainelBanco : public QGroupBox {
 public:
  TPainelBanco(const QString& titulo, QWidget* pai = nullptr);

  QButtonGroup& rdgTipoBanco() { return *rdgTipoBanco_; }
  QLineEdit& edtHost() { return *edtHost_; }
  QLineEdit& edtDataBase() { return *edtDataBase_; }
  QLineEdit& edtUser() { return *edtUser_; }
  QLineEdit& edtPasswd() { return *edtPasswd_; }
  QWidget& Controle(TCampoConexao campo);

  // The values as typed; for SQLite without host, user and password.
  TDadosBanco Dados() const;
  void SetDados(const TDadosBanco& dados);

 private:
  // Enables the fields the chosen kind uses.
  void MostraCamposDoTipo();

  QButtonGroup* rdgTipoBanco_;
  QWidget* grupoTipo_;
  QLineEdit* edtHost_;
  QLineEdit* edtDataBase_;
  QLineEdit* edtUser_;
  QLineEdit* edtPasswd_;
};
