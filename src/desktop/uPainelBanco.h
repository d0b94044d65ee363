#pragma once
// One database of the connection settings dialog: its kind (radio group
// "Tipo do Banco", one button per kind of uTipoBanco.h, whose id is the
// kind's number) and the host, database, user and password fields. For a
// kind whose database is a file (SQLite) host, user and password are not
// used: those fields are disabled and give nothing.

#include <QGroupBox>
#include <string>

#include "foundation/dados/uTipoBanco.h"

class QButtonGroup;
class QLineEdit;

// The kind's word as the connection file holds it (its row's); empty for
// none (tbOutro).
std::string TextoTipoBanco(TTipoBanco tipo);

struct TDadosBanco {
  TTipoBanco tipo = tbOutro;  // tbOutro: none chosen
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
