// The connection settings dialog driven through its widgets: the checks of
// "Salvar", the file it writes and its read-back, "Testar conexão" on real
// SQLite databases, and a file that cannot be written.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "PrompterRoteiro.h"
#include "TestSupport.h"
#include "desktop/uSeletorPasta.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uCodePage.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

struct Campos {
  int tipo;
  const char* host;
  const char* banco;
  const char* usuario;
  const char* senha;
  const char* pasta = "";
};

// Types the text (QTest types ASCII only: other letters are inserted as a
// keyboard's input method would).
void Digita(QLineEdit& campo, const char* texto) {
  const QString q = QString::fromUtf8(texto);
  if (std::all_of(q.begin(), q.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
    QTest::keyClicks(&campo, q);
  else
    campo.insert(q);
}

void Preenche(TfrmTezmoNFeConfigConexao& dialogo, const Campos& c) {
  if (c.tipo >= 0) dialogo.rdgTipoBanco().button(c.tipo)->click();
  Digita(dialogo.edtHost(), c.host);
  Digita(dialogo.edtDataBase(), c.banco);
  Digita(dialogo.edtUser(), c.usuario);
  Digita(dialogo.edtPasswd(), c.senha);
  Digita(dialogo.edtAtualizacao().Campo(), c.pasta);
}

class ConfigConexaoTeste : public ::testing::Test {
 protected:
  PastaProgramaTemporaria pasta;
  PrompterRoteiro prompter;
  std::string arquivo = pasta / "TezmoNFeConexao.dat";
};

}  // namespace

TEST_F(ConfigConexaoTeste, SalvarChecksEachFieldInOrderAndFocusesTheMissingOne) {
  struct Caso {
    Campos campos;
    const char* mensagem;
    const char* foco;  // objectName given below to the control
  };
  const Caso casos[] = {
      {{-1, "srv", "nfe", "u", "s"}, "Tipo de Banco não foi informado.", "tipo"},
      {{kTipoSqlServer, "", "nfe", "u", "s"}, "Servidor do Banco de dados não foi informado.", "host"},
      {{kTipoInformix, "", "nfe", "u", "s"}, "Servidor do Banco de dados não foi informado.", "host"},
      {{kTipoOracle, "", "", "u", "s"}, "Banco de dados não foi informado.", "banco"},
      {{kTipoSqlServer, "srv", "nfe", "", "s"}, "Usuário do banco não foi informado.", "usuario"},
      {{kTipoInformix, "srv", "nfe", "u", ""}, "Senha do usuário do banco não foi informado.", "senha"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    PrompterRoteiro roteiro;
    TfrmTezmoNFeConfigConexao dialogo(roteiro, nullptr, arquivo);
    dialogo.edtHost().setObjectName("host");
    dialogo.edtDataBase().setObjectName("banco");
    dialogo.edtUser().setObjectName("usuario");
    dialogo.edtPasswd().setObjectName("senha");
    dialogo.rdgTipoBanco().button(0)->parentWidget()->setObjectName("tipo");
    dialogo.show();
    Preenche(dialogo, caso.campos);
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
    ASSERT_EQ(roteiro.avisos, (std::vector<Aviso>{{"informa", caso.mensagem}}));
    ASSERT_NE(dialogo.focusWidget(), nullptr);
    EXPECT_EQ(dialogo.focusWidget()->objectName().toStdString(), caso.foco);
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
    EXPECT_FALSE(ArquivoExiste(arquivo));
  }
}

TEST_F(ConfigConexaoTeste, OracleAndSqliteNeedNoHost) {
  for (const int tipo : {kTipoOracle, kTipoSqlite}) {
    std::filesystem::remove(arquivo);
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.show();
    Preenche(dialogo, {tipo, "", "nfe", "u", "s"});
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
    EXPECT_TRUE(prompter.avisos.empty()) << prompter.avisos[0].texto;
    EXPECT_EQ(dialogo.result(), QDialog::Accepted);
    EXPECT_TRUE(ArquivoExiste(arquivo));
  }
}

TEST_F(ConfigConexaoTeste, WritesSixteenLinesInWindows1252WithTheProtectedPassword) {
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  Preenche(dialogo, {kTipoSqlServer, "srv-nfe", "TEZMO", "joão", "s3nh@Forte", "/srv/atualização"});
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted);

  const std::string bytes = LeArquivo(arquivo);
  EXPECT_EQ(bytes.find("s3nh@Forte"), std::string::npos);
  EXPECT_NE(bytes.find("Usuario=jo\xE3o\r\n"), std::string::npos) << "Windows-1252, not UTF-8";
  const std::string texto = AnsiToUtf8(bytes);
  const auto inicioSenha = texto.find("Senha=") + 6;
  const std::string senha = texto.substr(inicioSenha, texto.find("\r\n", inicioSenha) - inicioSenha);
  EXPECT_TRUE(EhSenhaProtegida(senha));
  EXPECT_EQ(RevelaSenha(senha), "s3nh@Forte");
  const std::string secao = "Tipo=SQLSERVER\r\nHost=srv-nfe\r\nDataBase=TEZMO\r\nUsuario=joão\r\nSenha=" + senha + "\r\n";
  EXPECT_EQ(texto, "[CONFIG]\r\nPATH_UPDATE=/srv/atualização/\r\n\r\n[BANCO_TEZMO]\r\n" + secao +
                       "\r\n[BANCO_SVR]\r\n" + secao);

  // Read back as every program reads it.
  TConfigNFe config;
  config.LeConexao();
  for (TBanco* banco : {&config.BancoSrv(), &config.BancoTezmo()}) {
    EXPECT_EQ(banco->Tipo(), tbSqlServer);
    EXPECT_EQ(banco->Host(), "srv-nfe");
    EXPECT_EQ(banco->DataBase(), "TEZMO");
    EXPECT_EQ(banco->Usuario(), "joão");
    EXPECT_EQ(banco->Senha(), "s3nh@Forte");
  }
  EXPECT_EQ(config.PathAtualizacao(), "/srv/atualização/");
  EXPECT_EQ(config.PastaSchema(), "");
}

TEST_F(ConfigConexaoTeste, UpdateFolderEndsInExactlyOneSeparator) {
  const std::pair<const char*, const char*> casos[] = {
      {"", "PATH_UPDATE=\r\n"}, {"/srv/upd", "PATH_UPDATE=/srv/upd/\r\n"}, {"/srv/upd/", "PATH_UPDATE=/srv/upd/\r\n"}};
  for (const auto& [digitada, linha] : casos) {
    TDadosConexao dados{kTipoSqlite, "", "/tmp/x.db", "u", "s", digitada};
    const std::string texto = MontaArquivoConexao(dados);
    EXPECT_EQ(texto.substr(10, texto.find("\r\n", 10) + 2 - 10), linha) << digitada;
  }
}

TEST_F(ConfigConexaoTeste, CloseBoxAndCancelGiveRejectedAndWriteNothing) {
  {
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.open();
    Preenche(dialogo, {kTipoOracle, "", "nfe", "u", "s"});
    dialogo.close();
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
  }
  {
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.open();
    Preenche(dialogo, {kTipoOracle, "", "nfe", "u", "s"});
    QTest::mouseClick(&dialogo.btnCancelar(), Qt::LeftButton);
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
  }
  EXPECT_FALSE(ArquivoExiste(arquivo));
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(ConfigConexaoTeste, TestarConexaoOnAGoodAndABadDatabase) {
  const std::string bom = pasta / "configuracao.db";
  const std::string ausente = pasta / "nao-existe.db";
  CriaBaseConfiguracao(bom);
  struct Caso {
    Campos campos;
    Aviso esperado;
  };
  const Caso casos[] = {
      {{kTipoSqlite, "", bom.c_str(), "tezmo", "tezmo"}, {"informa", "Conexão realizada com sucesso!"}},
      {{kTipoSqlite, "", ausente.c_str(), "tezmo", "tezmo"}, {"avisa", "Conexão não realizada!"}},
      {{-1, "", bom.c_str(), "tezmo", "tezmo"}, {"avisa", "Conexão não realizada!"}},
  };
  for (const Caso& caso : casos) {
    PrompterRoteiro roteiro;
    TfrmTezmoNFeConfigConexao dialogo(roteiro, nullptr, arquivo);
    dialogo.show();
    Preenche(dialogo, caso.campos);
    QTest::mouseClick(&dialogo.btnTestarConexao(), Qt::LeftButton);
    EXPECT_EQ(roteiro.avisos, std::vector<Aviso>{caso.esperado}) << caso.campos.banco;
    EXPECT_TRUE(dialogo.isVisible());
  }
  EXPECT_FALSE(ArquivoExiste(ausente));
  EXPECT_FALSE(ArquivoExiste(arquivo));
}

TEST_F(ConfigConexaoTeste, AFileThatCannotBeWrittenIsWarnedAndLoggedAndTheDialogStaysOpen) {
  const std::string inalcancavel = pasta / "sem-pasta/TezmoNFeConexao.dat";
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, inalcancavel);
  dialogo.show();
  Preenche(dialogo, {kTipoOracle, "", "nfe", "u", "s"});
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].tipo, "avisa");
  EXPECT_NE(prompter.avisos[0].texto.find("Falha ao gravar a configuração de conexão"), std::string::npos);
  EXPECT_NE(dialogo.result(), QDialog::Accepted);
  EXPECT_TRUE(dialogo.isVisible());
  const std::string log = AnsiToUtf8(LeArquivo(NomeArquivoLog(Date())));
  EXPECT_NE(log.find("Falha ao gravar a configuração de conexão"), std::string::npos);
}

TEST_F(ConfigConexaoTeste, TheFolderPickerFillsTheUpdateFolder) {
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  prompter.arquivos.push_back("/srv/monitor");
  QTest::mouseClick(&dialogo.edtAtualizacao().Botao(), Qt::LeftButton);
  EXPECT_EQ(dialogo.edtAtualizacao().Pasta(), "/srv/monitor");
}

// The program folder may be shared: a symlink planted under the name the
// new file is written as is never written through, and the file in use stays.
TEST_F(ConfigConexaoTeste, ASymlinkPlantedAsTheNewFileIsNeverWrittenThrough) {
  TDadosConexao dados;
  dados.tipo = kTipoSqlite;
  dados.dataBase = "nfe.db";
  GravaArquivoConexao(arquivo, dados);
  const std::string emUso = LeArquivo(arquivo);
  AlvoDeLink alvo;
  alvo.Planta(arquivo + ".novo");
  dados.dataBase = "outro.db";
  EXPECT_THROW(GravaArquivoConexao(arquivo, dados), std::runtime_error);
  EXPECT_TRUE(alvo.Intacto());
  EXPECT_EQ(LeArquivo(arquivo), emUso);
}
