#include "desktop/uPainelBanco.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/config/uTezmoNFeConfiguracao.h"

std::string TextoTipoBanco(int tipo) {
  switch (tipo) {
    case kTipoOracle: return "ORACLE";
    case kTipoSqlServer: return "SQLSERVER";
    case kTipoInformix: return "INFORMIX";
    case kTipoSqlite: return "SQLITE";
    default: return "";
  }
}

int PosicaoTipoBanco(const std::string& texto) {
  for (int posicao : {kTipoOracle, kTipoSqlServer, kTipoInformix, kTipoSqlite})
    if (TextoTipoBanco(posicao) == texto) return posicao;
  return kTipoNenhum;
}

TTipoBanco TipoBancoDaPosicao(int tipo) { return StringToTipoBanco(TextoTipoBanco(tipo)); }

TPainelBanco::TPainelBanco(const QString& titulo, QWidget* pai) : QGroupBox(titulo, pai) {
  auto* grupo = new QGroupBox(QStringLiteral("Tipo do Banco"), this);
  grupoTipo_ = grupo;
  rdgTipoBanco_ = new QButtonGroup(this);
  auto* grade = new QGridLayout(grupo);
  const char* tipos[] = {"Oracle", "SQL Server", "Informix", "SQLite"};
  for (int posicao = 0; posicao < 4; ++posicao) {
    auto* opcao = new QRadioButton(QString::fromUtf8(tipos[posicao]), grupo);
    rdgTipoBanco_->addButton(opcao, posicao);
    grade->addWidget(opcao, posicao / 2, posicao % 2);
  }
  grupo->setFocusPolicy(Qt::StrongFocus);

  edtHost_ = new QLineEdit(this);
  edtDataBase_ = new QLineEdit(this);
  edtUser_ = new QLineEdit(this);
  edtPasswd_ = new QLineEdit(this);
  edtPasswd_->setEchoMode(QLineEdit::Password);

  auto* campos = new QFormLayout;
  campos->addRow(QStringLiteral("Host"), edtHost_);
  campos->addRow(QStringLiteral("Banco de Dados"), edtDataBase_);
  campos->addRow(QString::fromUtf8("Usuário"), edtUser_);
  campos->addRow(QStringLiteral("Senha"), edtPasswd_);
  for (QLineEdit* campo : {edtHost_, edtDataBase_, edtUser_, edtPasswd_}) campo->setMinimumWidth(280);

  auto* coluna = new QVBoxLayout(this);
  coluna->addWidget(grupo);
  coluna->addLayout(campos);

  connect(rdgTipoBanco_, &QButtonGroup::idToggled, this, [this] { MostraCamposDoTipo(); });
}

void TPainelBanco::MostraCamposDoTipo() {
  const bool sqlite = rdgTipoBanco_->checkedId() == kTipoSqlite;
  const QString naoUsado = sqlite ? QString::fromUtf8("não usado pelo SQLite") : QString();
  for (QLineEdit* campo : {edtHost_, edtUser_, edtPasswd_}) {
    campo->setEnabled(!sqlite);
    campo->setPlaceholderText(naoUsado);
  }
  edtDataBase_->setPlaceholderText(sqlite ? QStringLiteral("arquivo do banco (.db)") : QString());
}

TDadosBanco TPainelBanco::Dados() const {
  TDadosBanco dados;
  dados.tipo = rdgTipoBanco_->checkedId();
  dados.dataBase = edtDataBase_->text().toStdString();
  if (dados.tipo == kTipoSqlite) return dados;
  dados.host = edtHost_->text().toStdString();
  dados.usuario = edtUser_->text().toStdString();
  dados.senha = edtPasswd_->text().toStdString();
  return dados;
}

void TPainelBanco::SetDados(const TDadosBanco& dados) {
  if (QAbstractButton* opcao = rdgTipoBanco_->button(dados.tipo)) opcao->setChecked(true);
  edtHost_->setText(QString::fromStdString(dados.host));
  edtDataBase_->setText(QString::fromStdString(dados.dataBase));
  edtUser_->setText(QString::fromStdString(dados.usuario));
  edtPasswd_->setText(QString::fromStdString(dados.senha));
}

QWidget& TPainelBanco::Controle(TCampoConexao campo) {
  switch (campo) {
    case TCampoConexao::Tipo: return *grupoTipo_;
    case TCampoConexao::Host: return *edtHost_;
    case TCampoConexao::DataBase: return *edtDataBase_;
    case TCampoConexao::Usuario: return *edtUser_;
    case TCampoConexao::Senha: return *edtPasswd_;
  }
  return *edtHost_;
}
