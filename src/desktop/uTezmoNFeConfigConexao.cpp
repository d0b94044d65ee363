#include "desktop/uTezmoNFeConfigConexao.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "desktop/uPrompter.h"
#include "desktop/uSeletorPasta.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uArquivoSeguro.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uPastaPrograma.h"

std::optional<TFalhaConexao> ValidaDadosConexao(const TDadosConexao& dados) {
  if (dados.tipo == kTipoNenhum) return TFalhaConexao{"Tipo de Banco não foi informado.", TCampoConexao::Tipo};
  if (dados.tipo != kTipoOracle && dados.tipo != kTipoSqlite && dados.host.empty())
    return TFalhaConexao{"Servidor do Banco de dados não foi informado.", TCampoConexao::Host};
  if (dados.dataBase.empty()) return TFalhaConexao{"Banco de dados não foi informado.", TCampoConexao::DataBase};
  if (dados.usuario.empty()) return TFalhaConexao{"Usuário do banco não foi informado.", TCampoConexao::Usuario};
  if (dados.senha.empty())
    return TFalhaConexao{"Senha do usuário do banco não foi informado.", TCampoConexao::Senha};
  return std::nullopt;
}

std::string TextoTipoBanco(int tipo) {
  switch (tipo) {
    case kTipoOracle: return "ORACLE";
    case kTipoSqlServer: return "SQLSERVER";
    case kTipoInformix: return "INFORMIX";
    case kTipoSqlite: return "SQLITE";
    default: return "";
  }
}

TTipoBanco TipoBancoDaPosicao(int tipo) { return StringToTipoBanco(TextoTipoBanco(tipo)); }

std::string PastaComSeparador(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == '/') return pasta;
  return pasta + "/";
}

std::string MontaArquivoConexao(const TDadosConexao& dados) {
  const std::string senha = ProtegeSenha(dados.senha);
  const auto secao = [&](const std::string& nome) {
    return "[" + nome + "]\r\n" + "Tipo=" + TextoTipoBanco(dados.tipo) + "\r\n" + "Host=" + dados.host +
           "\r\n" + "DataBase=" + dados.dataBase + "\r\n" + "Usuario=" + dados.usuario + "\r\n" +
           "Senha=" + senha + "\r\n";
  };
  return "[CONFIG]\r\nPATH_UPDATE=" + PastaComSeparador(dados.pastaAtualizacao) + "\r\n\r\n" +
         secao("BANCO_TEZMO") + "\r\n" + secao("BANCO_SVR");
}

void GravaArquivoConexao(const std::string& arquivo, const TDadosConexao& dados) {
  try {
    GravaArquivoSeguro(arquivo, Utf8ToAnsi(MontaArquivoConexao(dados)), {}, ".novo");
  } catch (const EArquivoSeguro& erro) {
    throw std::runtime_error("Não foi possível gravar o arquivo [" + arquivo + "] - " + erro.what());
  }
}

bool TestaConexao(const TDadosConexao& dados) {
  TBanco banco;
  banco.SetDataBase(dados.dataBase);
  banco.SetHost(dados.host);
  banco.SetUsuario(dados.usuario);
  banco.SetSenha(dados.senha);
  banco.SetTipo(TipoBancoDaPosicao(dados.tipo));
  banco.SetConectado(false);
  const bool abriu = banco.Abrir();
  banco.Fechar();
  return abriu;
}

TfrmTezmoNFeConfigConexao::TfrmTezmoNFeConfigConexao(Prompter& prompter, QWidget* pai, std::string arquivo)
    : QDialog(pai), prompter_(prompter),
      arquivo_(arquivo.empty() ? PastaPrograma() + kArquivoConexao : std::move(arquivo)) {
  setWindowTitle(QString::fromUtf8("Configura conexão"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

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
  edtAtualizacao_ = new SeletorPasta(prompter_, QString::fromUtf8("Pasta de atualização"), this);

  auto* campos = new QFormLayout;
  campos->addRow(QStringLiteral("Host"), edtHost_);
  campos->addRow(QStringLiteral("Banco de Dados"), edtDataBase_);
  campos->addRow(QString::fromUtf8("Usuário"), edtUser_);
  campos->addRow(QStringLiteral("Senha"), edtPasswd_);
  campos->addRow(QString::fromUtf8("Pasta de atualização:"), edtAtualizacao_);

  btnTestar_ = new QPushButton(QString::fromUtf8("Testar conexão"), this);
  btnCancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
  btnSalvar_ = new QPushButton(QStringLiteral("Salvar"), this);
  btnSalvar_->setAutoDefault(false);
  btnCancelar_->setAutoDefault(false);
  btnTestar_->setAutoDefault(false);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnTestar_);
  botoes->addStretch();
  botoes->addWidget(btnCancelar_);
  botoes->addWidget(btnSalvar_);

  auto* coluna = new QVBoxLayout(this);
  coluna->addWidget(grupo);
  coluna->addLayout(campos);
  coluna->addLayout(botoes);
  for (QWidget* campo : {static_cast<QWidget*>(edtHost_), static_cast<QWidget*>(edtDataBase_),
                         static_cast<QWidget*>(edtUser_), static_cast<QWidget*>(edtPasswd_)})
    campo->setMinimumWidth(280);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnSalvar_, &QPushButton::clicked, this, &TfrmTezmoNFeConfigConexao::SpeedButton1Click);
  connect(btnCancelar_, &QPushButton::clicked, this, &TfrmTezmoNFeConfigConexao::SpeedButton2Click);
  connect(btnTestar_, &QPushButton::clicked, this, &TfrmTezmoNFeConfigConexao::cxButton1Click);
}

TDadosConexao TfrmTezmoNFeConfigConexao::Dados() const {
  TDadosConexao dados;
  dados.tipo = rdgTipoBanco_->checkedId();
  dados.host = edtHost_->text().toStdString();
  dados.dataBase = edtDataBase_->text().toStdString();
  dados.usuario = edtUser_->text().toStdString();
  dados.senha = edtPasswd_->text().toStdString();
  dados.pastaAtualizacao = edtAtualizacao_->Pasta();
  return dados;
}

QWidget& TfrmTezmoNFeConfigConexao::Controle(TCampoConexao campo) {
  switch (campo) {
    case TCampoConexao::Tipo: return *grupoTipo_;
    case TCampoConexao::Host: return *edtHost_;
    case TCampoConexao::DataBase: return *edtDataBase_;
    case TCampoConexao::Usuario: return *edtUser_;
    case TCampoConexao::Senha: return *edtPasswd_;
  }
  return *edtHost_;
}

void TfrmTezmoNFeConfigConexao::SpeedButton1Click() {
  const TDadosConexao dados = Dados();
  if (const auto falha = ValidaDadosConexao(dados)) {
    prompter_.Informa(falha->mensagem);
    Controle(falha->campo).setFocus();
    return;
  }
  try {
    GravaArquivoConexao(arquivo_, dados);
  } catch (const std::exception& erro) {
    const std::string texto = std::string("Falha ao gravar a configuração de conexão: ") + erro.what();
    GravaLogSemFalha(texto);  // the warning below tells the operator anyway
    prompter_.Avisa(texto);
    return;
  }
  accept();
}

void TfrmTezmoNFeConfigConexao::cxButton1Click() {
  if (TestaConexao(Dados()))
    prompter_.Informa("Conexão realizada com sucesso!");
  else
    prompter_.Avisa("Conexão não realizada!");
}
