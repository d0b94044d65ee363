/*
 * Builds a form for one database connection from the table of kinds, and moves its contents to and
 * from TDadosBanco. The checked radio button's id is the kind's number, and the matching
 * descriptor decides which fields apply. A change of button, by the operator or by SetDados, goes
 * through MostraCamposDoTipo, which enables or disables the fields; Dados follows the same
 * descriptor when it reads them.
 */
#include "desktop/uPainelBanco.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>


std::string TextoTipoBanco(TTipoBanco tipo) {
  // A kind without a descriptor gives an empty word, so the pointer is tested before use.
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  return descritor ? std::string(descritor->palavra) : "";
}

namespace {

// The kind of a button's id (-1, none checked: nullptr).
const TDescritorTipoBanco* DescritorDoBotao(int id) {
  for (const TDescritorTipoBanco& descritor : DescritoresTipoBanco())
    if (descritor.tipo == id) return &descritor;
  return nullptr;
}

}  // namespace

TPainelBanco::TPainelBanco(const QString& titulo, QWidget* pai) : QGroupBox(titulo, pai) {
  auto* grupo = new QGroupBox(QStringLiteral("Tipo do Banco"), this);
  grupoTipo_ = grupo;
  rdgTipoBanco_ = new QButtonGroup(this);
  auto* grade = new QGridLayout(grupo);
  int posicao = 0;
  for (const TDescritorTipoBanco& descritor : DescritoresTipoBanco()) {
    auto* opcao = new QRadioButton(QString::fromUtf8(descritor.rotulo.data(), descritor.rotulo.size()), grupo);
    // The kind's number becomes the id, which DescritorDoBotao and SetDados use to get from button
    // to kind and back.
    rdgTipoBanco_->addButton(opcao, descritor.tipo);
    // Two buttons to a row: the fifth, at position 4, goes to row 2, column 0.
    grade->addWidget(opcao, posicao / 2, posicao % 2);
    ++posicao;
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

  // idToggled is raised for changes made in code too, unlike a click signal, so SetDados also
  // updates the fields. Changing kind raises it for the button left and for the one chosen; each
  // run reads the checked id afresh, so the last one settles the state.
  connect(rdgTipoBanco_, &QButtonGroup::idToggled, this, [this] { MostraCamposDoTipo(); });
}

void TPainelBanco::MostraCamposDoTipo() {
  const TDescritorTipoBanco* descritor = DescritorDoBotao(rdgTipoBanco_->checkedId());
  // With no kind chosen this is false, and all the fields stay enabled.
  const bool arquivo = descritor && descritor->bancoEmArquivo;
  const QString naoUsado =
      arquivo ? QString::fromUtf8("não usado pelo ") + QString::fromUtf8(descritor->rotulo.data(), descritor->rotulo.size())
              : QString();
  for (QLineEdit* campo : {edtHost_, edtUser_, edtPasswd_}) {
    // The text of a disabled field is kept, so it is there again if the operator returns to a kind
    // that uses it.
    campo->setEnabled(!arquivo);
    campo->setPlaceholderText(naoUsado);
  }
  edtDataBase_->setPlaceholderText(arquivo ? QStringLiteral("arquivo do banco (.db)") : QString());
}

TDadosBanco TPainelBanco::Dados() const {
  TDadosBanco dados;
  const TDescritorTipoBanco* descritor = DescritorDoBotao(rdgTipoBanco_->checkedId());
  dados.tipo = descritor ? descritor->tipo : tbOutro;
  dados.dataBase = edtDataBase_->text().toStdString();
  // Host, user and password may still hold text from another kind; returning here leaves them
  // empty in the result. Values given to SetDados for a file database can therefore come back
  // without them.
  if (descritor && descritor->bancoEmArquivo) return dados;
  dados.host = edtHost_->text().toStdString();
  dados.usuario = edtUser_->text().toStdString();
  dados.senha = edtPasswd_->text().toStdString();
  return dados;
}

void TPainelBanco::SetDados(const TDadosBanco& dados) {
  // Checking a new button updates the enabled fields through idToggled; the texts below are set
  // whatever the kind.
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
  // Reached only by a value outside the enumerators, since the function must return a reference to
  // some control.
  return *edtHost_;
}
