/*
 * Lets the operator edit, try and save the settings of the configuration and integration
 * databases. Opening reads an existing file into the widgets; from then on they hold the values,
 * and each button collects a fresh TDadosConexao from them through Dados. Saving validates first,
 * then protects the passwords and writes the file, and the dialog is accepted only after the
 * write. Testing neither validates nor writes. An integration database equal to the configuration
 * one is an absent `integracao` in memory, yet its section is still written in full.
 */
#include "desktop/uTezmoNFeConfigConexao.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <stdexcept>

#include "desktop/uPrompter.h"
#include "desktop/uSeletorPasta.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uArquivoSeguro.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uIniFile.h"
#include "foundation/texto/uPastaPrograma.h"

std::optional<TFalhaConexao> ValidaDadosConexao(const TDadosBanco& dados) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(dados.tipo);
  // Has to come first: which of the later fields are required depends on the descriptor's flags.
  if (!descritor) return TFalhaConexao{"Tipo de Banco não foi informado.", TCampoConexao::Tipo};
  // Each call reports one failure at most: with host and user both empty on a kind that uses a
  // host, only the host is named, and the user comes up on the next attempt.
  if (descritor->usaHost && dados.host.empty())
    return TFalhaConexao{"Servidor do Banco de dados não foi informado.", TCampoConexao::Host};
  if (dados.dataBase.empty()) return TFalhaConexao{"Banco de dados não foi informado.", TCampoConexao::DataBase};
  if (descritor->bancoEmArquivo) return std::nullopt;  // a file: no user, no password
  if (dados.usuario.empty()) return TFalhaConexao{"Usuário do banco não foi informado.", TCampoConexao::Usuario};
  if (dados.senha.empty())
    return TFalhaConexao{"Senha do usuário do banco não foi informado.", TCampoConexao::Senha};
  return std::nullopt;
}

std::string PastaComSeparador(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == '/') return pasta;
  return pasta + "/";
}

TDadosConexao LeDadosConexao(const std::string& arquivo) {
  const TIniFile ini(arquivo);
  const auto valor = [&ini](const char* secao, const char* chave) {
    return TextoDoArquivoConexao(ini.ReadString(secao, chave));
  };
  const auto banco = [&](const char* secao) {
    TDadosBanco dados{TipoBancoDaPalavra(valor(secao, "Tipo")), valor(secao, "Host"), valor(secao, "DataBase"),
                      valor(secao, "Usuario"), ""};
    try {
      // The place given here must be the one MontaArquivoConexao used to protect this section's
      // password, so both derive it from the section name.
      dados.senha = RevelaSenha(valor(secao, "Senha"), LugarSenhaConexao(secao));
    } catch (const ESenhaProtegida&) {
      // Another installation's key: the password has to be typed again.
    }
    return dados;
  };
  TDadosConexao dados;
  dados.configuracao = banco("BANCO_SVR");
  const TDadosBanco integracao = banco("BANCO_TEZMO");
  // A file without the section (the configuration program reads only
  // BANCO_SVR) names no other database.
  if (integracao != TDadosBanco{} && integracao != dados.configuracao) dados.integracao = integracao;
  dados.pastaAtualizacao = valor("CONFIG", "PATH_UPDATE");
  dados.pastaSchema = valor("CONFIG", "PATH_SCHEMA");
  dados.arquivoCa = valor("CONFIG", "PATH_CA");
  dados.diasLog = valor("CONFIG", "DIAS_LOG");
  dados.esperasPorAutorizador = valor("CONFIG", "ESPERAS_POR_AUTORIZADOR");
  return dados;
}

std::string MontaArquivoConexao(const TDadosConexao& dados) {
  const auto secao = [](const std::string& nome, const TDadosBanco& banco, const std::string& senha) {
    return "[" + nome + "]\r\n" + "Tipo=" + TextoTipoBanco(banco.tipo) + "\r\n" + "Host=" + banco.host + "\r\n" +
           "DataBase=" + banco.dataBase + "\r\n" + "Usuario=" + banco.usuario + "\r\n" + "Senha=" + senha + "\r\n";
  };
  // Each section's password is protected for that section.
  const std::string senha = ProtegeSenha(dados.configuracao.senha, LugarSenhaConexao("BANCO_SVR"));
  // Without a separate integration database, Integracao() gives the configuration's values, so
  // BANCO_TEZMO repeats them and LeDadosConexao later folds the two into one again.
  const std::string senhaIntegracao = ProtegeSenha(dados.Integracao().senha, LugarSenhaConexao("BANCO_TEZMO"));
  // PATH_UPDATE is written even when empty, while the keys after it appear only with a value. A
  // folder "/srv/nfe" becomes "/srv/nfe/".
  std::string config = "[CONFIG]\r\nPATH_UPDATE=" + PastaComSeparador(dados.pastaAtualizacao) + "\r\n";
  if (!dados.pastaSchema.empty()) config += "PATH_SCHEMA=" + dados.pastaSchema + "\r\n";
  if (!dados.arquivoCa.empty()) config += "PATH_CA=" + dados.arquivoCa + "\r\n";
  if (!dados.diasLog.empty()) config += "DIAS_LOG=" + dados.diasLog + "\r\n";
  if (!dados.esperasPorAutorizador.empty())
    config += "ESPERAS_POR_AUTORIZADOR=" + dados.esperasPorAutorizador + "\r\n";
  return config + "\r\n" + secao("BANCO_TEZMO", dados.Integracao(), senhaIntegracao) + "\r\n" +
         secao("BANCO_SVR", dados.configuracao, senha);
}

void GravaArquivoConexao(const std::string& arquivo, const TDadosConexao& dados) {
  // The installation's key is made with its connection file, whatever the
  // database: the screens that store a password later need it.
  PreparaChaveSenha();
  try {
    // The text is built, passwords protected, before GravaArquivoSeguro is entered, so a failure
    // there happens before this call touches the file.
    GravaArquivoSeguro(arquivo, Utf8ToAnsi(MontaArquivoConexao(dados)),
                       ModoDoArquivoSubstituido(arquivo, kModoArquivoConexao), ".novo");
  } catch (const EArquivoSeguro& erro) {
    // Adds the file's name to the writer's error; exceptions of other types pass through as they
    // are, and SpeedButton1Click catches those derived from std::exception.
    throw std::runtime_error("Não foi possível gravar o arquivo [" + arquivo + "] - " + erro.what());
  }
}

bool TestaConexao(const TDadosBanco& dados) {
  TBanco banco;
  banco.SetDataBase(dados.dataBase);
  banco.SetHost(dados.host);
  banco.SetUsuario(dados.usuario);
  banco.SetSenha(dados.senha);
  banco.SetTipo(dados.tipo);
  banco.SetConectado(false);
  // The outcome is kept before Fechar, which runs whether or not the database opened.
  const bool abriu = banco.Abrir().sucesso;
  banco.Fechar();
  return abriu;
}

namespace {

// The text after a message about the integration database, when it is not
// the configuration database.
constexpr const char* kDoBancoIntegracao = " (banco de integração do ERP)";

}  // namespace

TfrmTezmoNFeConfigConexao::TfrmTezmoNFeConfigConexao(Prompter& prompter, QWidget* pai, std::string arquivo)
    : QDialog(pai), prompter_(prompter),
      arquivo_(arquivo.empty() ? PastaConfiguracao() + kArquivoConexao : std::move(arquivo)) {
  setWindowTitle(QString::fromUtf8("Configura conexão"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  pnlConfiguracao_ = new TPainelBanco(QString::fromUtf8("Banco de configuração (BANCO_SVR)"), this);
  pnlIntegracao_ = new TPainelBanco(QString::fromUtf8("Banco de integração do ERP (BANCO_TEZMO)"), this);
  chkMesmoBanco_ = new QCheckBox(QString::fromUtf8("O mesmo banco de configuração"), pnlIntegracao_);
  // The cast relies on the panel's layout being a QVBoxLayout; position 0 puts the check box above
  // the panel's fields.
  static_cast<QVBoxLayout*>(pnlIntegracao_->layout())->insertWidget(0, chkMesmoBanco_, 0, Qt::AlignLeft);
  chkMesmoBanco_->setChecked(true);
  const auto mostraIntegracao = [this] {
    // Direct children are enough, as whatever they contain is hidden with them. The check box is
    // left out because it must stay visible to be unchecked again.
    for (QWidget* filho : pnlIntegracao_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (filho != chkMesmoBanco_) filho->setVisible(!chkMesmoBanco_->isChecked());
  };
  connect(chkMesmoBanco_, &QCheckBox::toggled, this, mostraIntegracao);

  edtAtualizacao_ = new SeletorPasta(prompter_, QString::fromUtf8("Pasta de atualização"), this);
  edtSchema_ = new SeletorPasta(prompter_, QString::fromUtf8("Pasta dos schemas da NF-e"), this);
  edtCa_ = new SeletorPasta(prompter_, QString::fromUtf8("Autoridades certificadoras (PEM)"), this);
  edtCa_->PedeArquivo(QStringLiteral("PEM (*.pem *.crt);;Todos (*)"));
  // Wide enough for an installed path to show whole.
  const int larguraCaminho =
      fontMetrics().horizontalAdvance(QStringLiteral("/usr/share/tezmo-nfe/schemas/PL_009_V4_2024_NT_001"));
  for (SeletorPasta* caminho : {edtAtualizacao_, edtSchema_, edtCa_}) caminho->Campo().setMinimumWidth(larguraCaminho);

  auto* pastas = new QFormLayout;
  pastas->addRow(QString::fromUtf8("Pasta de atualização:"), edtAtualizacao_);
  pastas->addRow(QString::fromUtf8("Pasta dos schemas (PATH_SCHEMA):"), edtSchema_);
  pastas->addRow(QString::fromUtf8("Autoridades certificadoras (PATH_CA):"), edtCa_);

  btnTestar_ = new QPushButton(QString::fromUtf8("Testar conexão"), this);
  btnCancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
  btnSalvar_ = new QPushButton(QStringLiteral("Salvar"), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
  // would then press one of them.
  btnSalvar_->setAutoDefault(false);
  btnCancelar_->setAutoDefault(false);
  btnTestar_->setAutoDefault(false);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnTestar_);
  botoes->addStretch();
  botoes->addWidget(btnCancelar_);
  botoes->addWidget(btnSalvar_);

  auto* coluna = new QVBoxLayout(this);
  coluna->addWidget(pnlConfiguracao_);
  coluna->addWidget(pnlIntegracao_);
  coluna->addLayout(pastas);
  coluna->addLayout(botoes);
  // Ties the dialog to its size hint: the operator cannot resize it, and it grows or shrinks by
  // itself as the integration fields appear or hide.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Runs after all the fields exist, since SetDados writes to them.
  if (std::filesystem::exists(arquivo_)) SetDados(LeDadosConexao(arquivo_));
  // Called directly because `toggled` fires only on a change: the box was checked before the
  // connection was made, and with no file, or one without a separate integration database, it
  // stays checked and sends no signal.
  mostraIntegracao();

  connect(btnSalvar_, &QPushButton::clicked, this, &TfrmTezmoNFeConfigConexao::SpeedButton1Click);
  connect(btnCancelar_, &QPushButton::clicked, this, &TfrmTezmoNFeConfigConexao::SpeedButton2Click);
  connect(btnTestar_, &QPushButton::clicked, this, &TfrmTezmoNFeConfigConexao::cxButton1Click);
}

void TfrmTezmoNFeConfigConexao::SetDados(const TDadosConexao& dados) {
  pnlConfiguracao_->SetDados(dados.configuracao);
  chkMesmoBanco_->setChecked(!dados.integracao);
  if (dados.integracao) pnlIntegracao_->SetDados(*dados.integracao);
  edtAtualizacao_->SetPasta(dados.pastaAtualizacao);
  edtSchema_->SetPasta(dados.pastaSchema);
  edtCa_->SetPasta(dados.arquivoCa);
  diasLog_ = dados.diasLog;
  esperasPorAutorizador_ = dados.esperasPorAutorizador;
}

TDadosConexao TfrmTezmoNFeConfigConexao::Dados() const {
  TDadosConexao dados;
  dados.configuracao = pnlConfiguracao_->Dados();
  // Values typed before the box was checked stay in the hidden panel, but are not returned while
  // it is checked.
  if (!chkMesmoBanco_->isChecked()) dados.integracao = pnlIntegracao_->Dados();
  dados.pastaAtualizacao = edtAtualizacao_->Pasta();
  dados.pastaSchema = edtSchema_->Pasta();
  dados.arquivoCa = edtCa_->Pasta();
  // No fields of their own: kept as the file had them.
  dados.diasLog = diasLog_;
  dados.esperasPorAutorizador = esperasPorAutorizador_;
  return dados;
}

void TfrmTezmoNFeConfigConexao::SpeedButton1Click() {
  // Taken once, so the values validated are the very ones written.
  const TDadosConexao dados = Dados();
  if (const auto falha = ValidaDadosConexao(dados.configuracao)) {
    prompter_.Informa(falha->mensagem);
    // Leads the operator to the field the message named; the dialog stays open with everything
    // typed.
    pnlConfiguracao_->Controle(falha->campo).setFocus();
    return;
  }
  // Checked only when it is a separate database; otherwise its values are the ones just validated.
  if (dados.integracao) {
    if (const auto falha = ValidaDadosConexao(*dados.integracao)) {
      prompter_.Informa(falha->mensagem + kDoBancoIntegracao);
      pnlIntegracao_->Controle(falha->campo).setFocus();
      return;
    }
  }
  // Any failure here leaves the dialog open, so the operator can correct the cause and save again.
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
  const TDadosConexao dados = Dados();
  // The integration database is tried only after the configuration one opens, so a click gives a
  // single message. The configuration database is named in it only when there are two to tell
  // apart.
  if (!TestaConexao(dados.configuracao))
    prompter_.Avisa(dados.integracao ? std::string("Conexão não realizada! (banco de configuração)")
                                     : std::string("Conexão não realizada!"));
  else if (dados.integracao && !TestaConexao(*dados.integracao))
    prompter_.Avisa(std::string("Conexão não realizada!") + kDoBancoIntegracao);
  else
    prompter_.Informa("Conexão realizada com sucesso!");
}
