// The connection settings dialog driven through its widgets: the checks of
// "Salvar", the file it writes and its read-back, "Testar conexão" on real
// SQLite databases, a file that cannot be written, SQLite without user and
// password, the two databases apart, the schema folder and CA file, and an
// existing file saved again.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "NovoBancoTeste.h"
#include "PrompterRoteiro.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "desktop/uSeletorPasta.h"
#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uCodePage.h"
#include "test_dados_apoio.h"

using namespace tezmo::test;

namespace {

// One filling of the main panel. The type is the id of a radio button, and a negative one means no
// button is clicked. The pointers own nothing, so a path passed through c_str() must come from a
// string that outlives the row.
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
  // The literals are UTF-8, so they are decoded first: "joão" is five bytes in the source but four
  // QChars here, and the test below looks at letters, not bytes.
  const QString q = QString::fromUtf8(texto);
  // One character outside ASCII letters and digits sends the whole text to insert(), so "srv-nfe"
  // goes there for its hyphen. An empty text passes all_of and types nothing. Neither way clears
  // the field: the text goes in at the cursor, beside what is already there.
  if (std::all_of(q.begin(), q.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
    QTest::keyClicks(&campo, q);
  else
    campo.insert(q);
}

void Preenche(TfrmTezmoNFeConfigConexao& dialogo, const Campos& c) {
  // The kind comes first because choosing it enables or disables the other fields. With -1 the
  // group stays as the dialog opened it.
  if (c.tipo >= 0) dialogo.rdgTipoBanco().button(c.tipo)->click();
  Digita(dialogo.edtHost(), c.host);
  Digita(dialogo.edtDataBase(), c.banco);
  Digita(dialogo.edtUser(), c.usuario);
  Digita(dialogo.edtPasswd(), c.senha);
  // The folder selector is a composite widget, so the path is typed into its inner line edit and
  // the picker is not involved.
  Digita(dialogo.edtAtualizacao().Campo(), c.pasta);
}

// The value of `chave` in the section `secao` of the file's text.
std::string ValorNoArquivo(const std::string& texto, const std::string& secao, const std::string& chave) {
  // The brackets and the line end are part of the search, so only a whole header line matches, not
  // a section whose name merely begins the same way.
  const std::size_t inicio = texto.find("[" + secao + "]\r\n");
  if (inicio == std::string::npos) return "<sem seção>";
  // For the last section there is no next header and this is npos. No position is greater than
  // that, so the check below then accepts a key anywhere up to the end of the text.
  const std::size_t fimSecao = texto.find("\r\n[", inicio + 1);
  // The leading line break ties the match to the start of a line, so a longer key ending in the
  // same letters is not taken. The first key of a section uses the break that ends its header.
  const std::size_t linha = texto.find("\r\n" + chave + "=", inicio);
  if (linha == std::string::npos || linha > fimSecao) return "<sem chave>";
  // Skips the two characters of the line break, the key and the equals sign. With "Tipo" found at
  // 20 the value starts at 20 + 2 + 4 + 1 = 27. An empty value gives "", which differs from both
  // markers returned above.
  const std::size_t valor = linha + 2 + chave.size() + 1;
  return texto.substr(valor, texto.find("\r\n", valor) - valor);
}

// Each test gets a new folder and a new prompter. The prompter collects the messages of every
// dialog a test opens on it, so tests with several dialogs compare the accumulated list or bring a
// prompter of their own.
class ConfigConexaoTeste : public ::testing::Test {
 protected:
  PastaProgramaTemporaria pasta;
  PrompterRoteiro prompter;
  // Must stay declared after the folder it is built from, since members are initialised in
  // declaration order. The name matters too: TConfigNFe is given no path in these tests and still
  // has to find this file.
  std::string arquivo = pasta / "TezmoNFeConexao.dat";
};

}  // namespace

// Each row leaves out one required field and expects exactly one message, the focus on that field
// and no file. The Oracle row has both host and database empty, yet the message is about the
// database, because that kind does not require a host.
TEST_F(ConfigConexaoTeste, SalvarChecksEachFieldInOrderAndFocusesTheMissingOne) {
  struct Caso {
    Campos campos;
    const char* mensagem;
    const char* foco;  // objectName given below to the control
  };
  const Caso casos[] = {
      {{-1, "srv", "nfe", "u", "s"}, "Tipo de Banco não foi informado.", "tipo"},
      {{tbSqlServer, "", "nfe", "u", "s"}, "Servidor do Banco de dados não foi informado.", "host"},
      {{tbInformix, "", "nfe", "u", "s"}, "Servidor do Banco de dados não foi informado.", "host"},
      {{tbOracle, "", "", "u", "s"}, "Banco de dados não foi informado.", "banco"},
      {{tbSqlServer, "srv", "nfe", "", "s"}, "Usuário do banco não foi informado.", "usuario"},
      {{tbInformix, "srv", "nfe", "u", ""}, "Senha do usuário do banco não foi informado.", "senha"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    // A prompter per row keeps the comparison to a list of exactly one message; the shared one
    // would still hold those of earlier rows.
    PrompterRoteiro roteiro;
    TfrmTezmoNFeConfigConexao dialogo(roteiro, nullptr, arquivo);
    // The names let the focus check compare words, so a failure prints which field had the focus
    // and not a pointer.
    dialogo.edtHost().setObjectName("host");
    dialogo.edtDataBase().setObjectName("banco");
    dialogo.edtUser().setObjectName("usuario");
    dialogo.edtPasswd().setObjectName("senha");
    // With no kind chosen there is no single button to point at, so the name goes to the widget
    // that holds the buttons, and that is where the focus is expected.
    dialogo.rdgTipoBanco().button(0)->parentWidget()->setObjectName("tipo");
    dialogo.show();
    Preenche(dialogo, caso.campos);
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
    ASSERT_EQ(roteiro.avisos, (std::vector<Aviso>{{"informa", caso.mensagem}}));
    // focusWidget() gives the child that last received the focus inside this window, whether or
    // not the window is the active one.
    ASSERT_NE(dialogo.focusWidget(), nullptr);
    EXPECT_EQ(dialogo.focusWidget()->objectName().toStdString(), caso.foco);
    // A QDialog starts with this result, so the check shows that "Salvar" did not accept the
    // dialog.
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
    EXPECT_FALSE(ArquivoExiste(arquivo));
  }
}

TEST_F(ConfigConexaoTeste, OracleAndSqliteNeedNoHost) {
  for (const TTipoBanco tipo : {tbOracle, tbSQLite}) {
    // The dialog loads an existing file when it opens. Without this the second round would start
    // with the first one's values, "nfe" would be typed into a field already filled, and the file
    // check below would pass on the old file.
    std::filesystem::remove(arquivo);
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.show();
    Preenche(dialogo, {tipo, "", "nfe", "u", "s"});
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
    // The streamed text is evaluated only when the expectation fails, so index 0 is not read from
    // an empty list.
    EXPECT_TRUE(prompter.avisos.empty()) << prompter.avisos[0].texto;
    EXPECT_EQ(dialogo.result(), QDialog::Accepted);
    EXPECT_TRUE(ArquivoExiste(arquivo));
  }
}

// A kind added to the table (tests/server/esteira/test_novo_tipo_banco.cpp
// serves one end to end) is one of the dialog's kinds as the built-in ones
// are: its button with its label, the fields its row asks for checked, its
// word written and read back.
TEST_F(ConfigConexaoTeste, AKindAddedToTheTableHasItsButtonItsChecksAndItsWord) {
  // The kind is added before the dialog is constructed, so that its button can be there, and the
  // same row later turns the word in the file back into the kind for TConfigNFe.
  AdicionaTipoBanco(NovoBanco());
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  ASSERT_NE(dialogo.rdgTipoBanco().button(kNovoBanco), nullptr);
  EXPECT_EQ(dialogo.rdgTipoBanco().button(kNovoBanco)->text().toStdString(), "Novo Banco");
  // The host is left empty on purpose: this kind asks for one, so the first "Salvar" must stop on
  // it.
  Preenche(dialogo, {kNovoBanco, "", "nfe", "u", "s"});
  EXPECT_TRUE(dialogo.edtHost().isEnabled());
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"informa", "Servidor do Banco de dados não foi informado."}}));
  // Only the missing field is typed; the rest still holds what was entered before the refused
  // "Salvar", and the second click goes through.
  Digita(dialogo.edtHost(), "srv");
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted) << ::testing::PrintToString(prompter.avisos);
  EXPECT_EQ(ValorNoArquivo(AnsiToUtf8(LeArquivo(arquivo)), "BANCO_SVR", "Tipo"), "NOVOBANCO");
  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().Tipo(), kNovoBanco);
  EXPECT_EQ(config.BancoSrv().Host(), "srv");
}

TEST_F(ConfigConexaoTeste, WritesSixteenLinesInWindows1252WithTheProtectedPassword) {
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  // The accents in the user and in the folder make the encoding visible in the file, and the
  // folder has no final separator, so the one added on writing shows as well.
  Preenche(dialogo, {tbSqlServer, "srv-nfe", "TEZMO", "joão", "s3nh@Forte", "/srv/atualização"});
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted);

  const std::string bytes = LeArquivo(arquivo);
  EXPECT_EQ(bytes.find("s3nh@Forte"), std::string::npos);
  // In Windows-1252 the letter ã is the single byte E3, while UTF-8 would give C3 A3. The search
  // runs on the raw bytes, before the conversion.
  EXPECT_NE(bytes.find("Usuario=jo\xE3o\r\n"), std::string::npos) << "Windows-1252, not UTF-8";
  const std::string texto = AnsiToUtf8(bytes);
  // Each section's password is protected for that section alone.
  const std::string senhaTezmo = ValorNoArquivo(texto, "BANCO_TEZMO", "Senha");
  const std::string senhaSvr = ValorNoArquivo(texto, "BANCO_SVR", "Senha");
  // rfind from position 0 can match only at the very start, so this is a "starts with" test for
  // the marker.
  EXPECT_EQ(senhaTezmo.rfind(kMarcaSenhaNoLugar, 0), 0u) << senhaTezmo;
  EXPECT_EQ(RevelaSenha(senhaTezmo, LugarSenhaConexao("BANCO_TEZMO")), "s3nh@Forte");
  EXPECT_EQ(RevelaSenha(senhaSvr, LugarSenhaConexao("BANCO_SVR")), "s3nh@Forte");
  // The place is part of the protection: a value copied from one section to the other must fail to
  // open, not yield the password.
  EXPECT_THROW(RevelaSenha(senhaTezmo, LugarSenhaConexao("BANCO_SVR")), ESenhaProtegida);
  // The protected password is taken from the file itself, having been checked above; the other
  // four lines are fixed.
  const auto secao = [](const std::string& senha) {
    return "Tipo=SQLSERVER\r\nHost=srv-nfe\r\nDataBase=TEZMO\r\nUsuario=joão\r\nSenha=" + senha + "\r\n";
  };
  // The whole text is compared, so an extra key, a changed order or a missing blank line fails.
  // The count is 3 lines for CONFIG with its blank, 7 for BANCO_TEZMO with its blank and 6 for
  // BANCO_SVR: 16.
  EXPECT_EQ(texto, "[CONFIG]\r\nPATH_UPDATE=/srv/atualização/\r\n\r\n[BANCO_TEZMO]\r\n" + secao(senhaTezmo) +
                       "\r\n[BANCO_SVR]\r\n" + secao(senhaSvr));

  // Read back as every program reads it.
  TConfigNFe config;
  config.LeConexao();
  // One set of fields was filled in, and both databases must come back with it, each password
  // opened from its own section.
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
    // The text is built straight from the data, with no dialog and no file on disk.
    TDadosConexao dados;
    dados.configuracao = {tbSQLite, "", "/tmp/x.db", "u", "s"};
    dados.pastaAtualizacao = digitada;
    const std::string texto = MontaArquivoConexao(dados);
    // The header "[CONFIG]" and its line break take 10 characters, so the second line starts
    // there. For the empty folder its break is at 22, and 22 + 2 - 10 = 14 characters are taken,
    // the break included.
    EXPECT_EQ(texto.substr(10, texto.find("\r\n", 10) + 2 - 10), linha) << digitada;
  }
}

TEST_F(ConfigConexaoTeste, CloseBoxAndCancelGiveRejectedAndWriteNothing) {
  {
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    // open() shows the dialog modally but returns at once, unlike exec(), so the test can go on to
    // fill it and close it.
    dialogo.open();
    Preenche(dialogo, {tbOracle, "", "nfe", "u", "s"});
    dialogo.close();
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
  }
  {
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.open();
    Preenche(dialogo, {tbOracle, "", "nfe", "u", "s"});
    QTest::mouseClick(&dialogo.btnCancelar(), Qt::LeftButton);
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
  }
  EXPECT_FALSE(ArquivoExiste(arquivo));
  EXPECT_TRUE(prompter.avisos.empty());
}

TEST_F(ConfigConexaoTeste, TestarConexaoOnAGoodAndABadDatabase) {
  const std::string bom = pasta / "configuracao.db";
  // Only the path is made up; no file is created under it.
  const std::string ausente = pasta / "nao-existe.db";
  CriaBaseConfiguracao(bom);
  struct Caso {
    Campos campos;
    Aviso esperado;
  };
  // The last row uses the good database without a kind, so its failure comes from the missing kind
  // and not from the path.
  const Caso casos[] = {
      {{tbSQLite, "", bom.c_str(), "tezmo", "tezmo"}, {"informa", "Conexão realizada com sucesso!"}},
      {{tbSQLite, "", ausente.c_str(), "tezmo", "tezmo"}, {"avisa", "Conexão não realizada!"}},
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
  // SQLite by default creates a database that is not there when it is opened. The test of the
  // connection must not do so, or a mistyped path would leave an empty file and pass the next
  // time.
  EXPECT_FALSE(ArquivoExiste(ausente));
  EXPECT_FALSE(ArquivoExiste(arquivo));
}

TEST_F(ConfigConexaoTeste, AFileThatCannotBeWrittenIsWarnedAndLoggedAndTheDialogStaysOpen) {
  // The subfolder is never created, so the write fails even when the tests run as root, which a
  // read-only permission would not stop.
  const std::string inalcancavel = pasta / "sem-pasta/TezmoNFeConexao.dat";
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, inalcancavel);
  dialogo.show();
  Preenche(dialogo, {tbOracle, "", "nfe", "u", "s"});
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].tipo, "avisa");
  EXPECT_NE(prompter.avisos[0].texto.find("Falha ao gravar a configuração de conexão"), std::string::npos);
  EXPECT_NE(dialogo.result(), QDialog::Accepted);
  EXPECT_TRUE(dialogo.isVisible());
  // The log is converted before the search because the accented text looked for is UTF-8.
  const std::string log = AnsiToUtf8(LeArquivo(NomeArquivoLog(Date())));
  EXPECT_NE(log.find("Falha ao gravar a configuração de conexão"), std::string::npos);
}

// A key file that cannot be made is said as the file's failure: nothing is
// written, even for a database without a password.
TEST_F(ConfigConexaoTeste, AKeyFileThatCannotBeMadeIsWarnedAndTheFileIsNotWritten) {
  const std::string semPasta = pasta / "sem-pasta/TezmoNFe.chave";
  // The variable points the key file into a folder that does not exist, while the folder of the
  // connection file itself can be written.
  setenv(kVariavelArquivoChave, semPasta.c_str(), 1);
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  Preenche(dialogo, {tbSQLite, "", "/srv/tezmo/var/configuracao.db", "", ""});
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  // Cleared before the first ASSERT, which returns from the test on failure and would otherwise
  // leave the variable set for the tests that follow.
  unsetenv(kVariavelArquivoChave);
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0],
            (Aviso{"avisa", "Falha ao gravar a configuração de conexão: Não foi possível criar o arquivo de chave das "
                            "senhas " + semPasta + ": No such file or directory"}));
  EXPECT_NE(dialogo.result(), QDialog::Accepted);
  EXPECT_FALSE(ArquivoExiste(arquivo));
}

TEST_F(ConfigConexaoTeste, TheFolderPickerFillsTheUpdateFolder) {
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  // The answer is queued before the click, since the picker asks the prompter for it while the
  // click is being handled.
  prompter.arquivos.push_back("/srv/monitor");
  QTest::mouseClick(&dialogo.edtAtualizacao().Botao(), Qt::LeftButton);
  // The field keeps the folder as chosen. The final separator belongs to the written file, where
  // this would be /srv/monitor/.
  EXPECT_EQ(dialogo.edtAtualizacao().Pasta(), "/srv/monitor");
}

// SQLite is a file: the dialog does not ask for host, user or password, the
// test and "Salvar" agree, and every program opens what it wrote.
TEST_F(ConfigConexaoTeste, SqliteNeedsNoUserOrPasswordAndTestAndSaveAgree) {
  const std::string banco = pasta / "configuracao.db";
  CriaBaseConfiguracao(banco);
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  // Typed while no kind is chosen and the field still accepts input; choosing SQLite must then
  // keep this user out of the file.
  Digita(dialogo.edtUser(), "antigo");
  dialogo.rdgTipoBanco().button(tbSQLite)->click();
  for (QLineEdit* campo : {&dialogo.edtHost(), &dialogo.edtUser(), &dialogo.edtPasswd()})
    EXPECT_FALSE(campo->isEnabled());
  EXPECT_TRUE(dialogo.edtDataBase().isEnabled());
  Digita(dialogo.edtDataBase(), banco.c_str());
  QTest::mouseClick(&dialogo.btnTestarConexao(), Qt::LeftButton);
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  // Both buttons have been clicked by now, so a single message means that "Salvar" had nothing to
  // object to.
  EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"informa", "Conexão realizada com sucesso!"}}));
  ASSERT_EQ(dialogo.result(), QDialog::Accepted);

  const std::string texto = AnsiToUtf8(LeArquivo(arquivo));
  for (const char* secao : {"BANCO_SVR", "BANCO_TEZMO"}) {
    EXPECT_EQ(ValorNoArquivo(texto, secao, "Tipo"), "SQLITE");
    EXPECT_EQ(ValorNoArquivo(texto, secao, "DataBase"), banco);
    EXPECT_EQ(ValorNoArquivo(texto, secao, "Usuario"), "") << "a user typed before SQLite was chosen is not kept";
    EXPECT_EQ(ValorNoArquivo(texto, secao, "Senha"), "");
  }
  TConfigNFe config;
  config.LeConexao();
  EXPECT_TRUE(Sucesso(config.BancoSrv().Abrir()));
  config.BancoSrv().Fechar();
  struct stat chave {};
  ASSERT_EQ(stat((pasta / "TezmoNFe.chave").c_str(), &chave), 0) << "the key is made with the file, for later passwords";
  // The mask drops the file type and keeps the permission and special bits: only the owner may
  // read or write the key.
  EXPECT_EQ(chave.st_mode & 07777, 0600u);

  // Another kind asks for them again.
  dialogo.rdgTipoBanco().button(tbSqlServer)->click();
  for (QLineEdit* campo : {&dialogo.edtHost(), &dialogo.edtUser(), &dialogo.edtPasswd()})
    EXPECT_TRUE(campo->isEnabled());
}

// The integration database apart from the configuration database: its own
// fields and checks, its own section; the same database by default.
TEST_F(ConfigConexaoTeste, TheIntegrationDatabaseCanBeAnotherOne) {
  const std::string banco = pasta / "configuracao.db";
  CriaBaseConfiguracao(banco);
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  // isVisible() is true only when all the parents are shown too, so without this the hidden panel
  // and the opened one would look alike.
  dialogo.show();
  EXPECT_TRUE(dialogo.chkMesmoBanco().isChecked());
  EXPECT_FALSE(dialogo.pnlIntegracao().edtDataBase().isVisible());
  Preenche(dialogo, {tbSQLite, "", banco.c_str(), "", ""});
  QTest::mouseClick(&dialogo.chkMesmoBanco(), Qt::LeftButton);
  TPainelBanco& erp = dialogo.pnlIntegracao();
  ASSERT_TRUE(erp.edtDataBase().isVisible());
  erp.rdgTipoBanco().button(tbOracle)->click();
  Digita(erp.edtDataBase(), "ERPPROD");
  erp.edtUser().setObjectName("usuarioErp");
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  // The SQLite half passes without a user, while the Oracle half accepts its empty host and stops
  // on its empty user. The suffix tells which of the two databases the message is about.
  EXPECT_EQ(prompter.avisos,
            (std::vector<Aviso>{{"informa", "Usuário do banco não foi informado. (banco de integração do ERP)"}}));
  ASSERT_NE(dialogo.focusWidget(), nullptr);
  EXPECT_EQ(dialogo.focusWidget()->objectName().toStdString(), "usuarioErp");
  EXPECT_FALSE(ArquivoExiste(arquivo));

  Digita(erp.edtUser(), "erp");
  Digita(erp.edtPasswd(), "segredo-erp");
  QTest::mouseClick(&dialogo.btnTestarConexao(), Qt::LeftButton);
  // The list still holds the message of the refused "Salvar", so only the last entry is looked at.
  // The first database is a good one; the failure is that of ERPPROD.
  EXPECT_EQ(prompter.avisos.back(), (Aviso{"avisa", "Conexão não realizada! (banco de integração do ERP)"}));
  // Saving does not depend on the test: the connection has just failed, and the file is written
  // all the same.
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted);
  EXPECT_EQ(LeArquivo(arquivo).find("segredo-erp"), std::string::npos);

  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoSrv().Tipo(), tbSQLite);
  EXPECT_EQ(config.BancoSrv().DataBase(), banco);
  EXPECT_EQ(config.BancoTezmo().Tipo(), tbOracle);
  EXPECT_EQ(config.BancoTezmo().DataBase(), "ERPPROD");
  EXPECT_EQ(config.BancoTezmo().Usuario(), "erp");
  EXPECT_EQ(config.BancoTezmo().Senha(), "segredo-erp");

  // Opened again on that file, it shows both apart.
  TfrmTezmoNFeConfigConexao outro(prompter, nullptr, arquivo);
  EXPECT_FALSE(outro.chkMesmoBanco().isChecked());
  EXPECT_EQ(outro.pnlIntegracao().edtDataBase().text().toStdString(), "ERPPROD");
  EXPECT_EQ(outro.edtDataBase().text().toStdString(), banco);
}

// A file that names only the configuration database: the integration
// database is the same one when saved.
TEST_F(ConfigConexaoTeste, AFileWithoutTheIntegrationSectionIsOneDatabase) {
  // No database is created under this path, because "Salvar" checks the fields and does not open
  // the database.
  const std::string banco = pasta / "configuracao.db";
  GravaArquivo(arquivo, "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=" + banco + "\r\n");
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  EXPECT_TRUE(dialogo.chkMesmoBanco().isChecked());
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted) << ::testing::PrintToString(prompter.avisos);
  TConfigNFe config;
  config.LeConexao();
  EXPECT_EQ(config.BancoTezmo().Tipo(), tbSQLite);
  EXPECT_EQ(config.BancoTezmo().DataBase(), banco);
}

// PATH_SCHEMA and PATH_CA are chosen in the dialog, read by the programs,
// shown again and kept when the file is saved again.
TEST_F(ConfigConexaoTeste, SchemaFolderAndCaFileAreChosenAndKept) {
  const std::string banco = pasta / "configuracao.db";
  {
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.show();
    Preenche(dialogo, {tbSQLite, "", banco.c_str(), "", ""});
    // The answers are used up in order, so the clicks below must stay schema folder first, CA file
    // second.
    prompter.arquivos = {"/opt/tezmo/schemas", "/opt/tezmo/icp-brasil.pem"};
    QTest::mouseClick(&dialogo.edtSchema().Botao(), Qt::LeftButton);
    QTest::mouseClick(&dialogo.edtCa().Botao(), Qt::LeftButton);
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
    ASSERT_EQ(dialogo.result(), QDialog::Accepted);
    // The prompter also records each picker with its title. These two being the whole list shows
    // that "Salvar" added no message.
    EXPECT_EQ(prompter.avisos, (std::vector<Aviso>{{"pasta", "Pasta dos schemas da NF-e"},
                                                   {"abre", "Autoridades certificadoras (PEM)"}}));
  }
  {
    // An installed path shows whole in its field.
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.show();
    for (SeletorPasta* campo : {&dialogo.edtSchema(), &dialogo.edtCa()}) {
      // Set in the widgets only and never saved, so the file still holds the paths of the first
      // dialog for the checks that follow.
      campo->SetPasta("/usr/share/tezmo-nfe/schemas/PL_009_V4.00");
      QLineEdit& texto = campo->Campo();
      EXPECT_GE(texto.width(), texto.fontMetrics().horizontalAdvance(texto.text()) + 8);
    }
  }
  // Builds a new TConfigNFe on every call, so both calls see what is on disk at that moment.
  const auto confere = [&] {
    TConfigNFe config;
    config.LeConexao();
    EXPECT_EQ(config.PastaSchema(), "/opt/tezmo/schemas");
    EXPECT_EQ(config.PathCa(), "/opt/tezmo/icp-brasil.pem");
    EXPECT_EQ(config.BancoSrv().DataBase(), banco);
  };
  confere();
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  EXPECT_EQ(dialogo.edtSchema().Pasta(), "/opt/tezmo/schemas");
  EXPECT_EQ(dialogo.edtCa().Pasta(), "/opt/tezmo/icp-brasil.pem");
  EXPECT_TRUE(dialogo.rdgTipoBanco().button(tbSQLite)->isChecked());
  // Nothing was edited in this dialog, so what it writes is what it loaded, and the second check
  // would catch a path lost on the way.
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted);
  confere();
}

// An older file holds its passwords in plain text (and keys the dialog has
// no field for are its own to keep or drop): the next "Salvar" writes them
// protected, the values otherwise as they were.
TEST_F(ConfigConexaoTeste, APlainPasswordOfAnOlderFileIsWrittenBackProtected) {
  // The two sections differ in kind, database, user and password, so a mix-up between them would
  // show in the checks below.
  GravaArquivo(arquivo,
               "[CONFIG]\r\nPATH_UPDATE=/srv/upd/\r\nPATH_SCHEMA=/srv/schemas\r\nDIAS_LOG=30\r\n"
               "ESPERAS_POR_AUTORIZADOR=12\r\n\r\n"
               "[BANCO_TEZMO]\r\nTipo=SQLSERVER\r\nHost=srv\r\nDataBase=ERP\r\nUsuario=erp\r\nSenha=velha-erp\r\n\r\n"
               "[BANCO_SVR]\r\nTipo=INFORMIX\r\nHost=srv\r\nDataBase=TEZMO\r\nUsuario=tz\r\nSenha=velha-tz\r\n");
  TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
  dialogo.show();
  EXPECT_EQ(dialogo.edtPasswd().echoMode(), QLineEdit::Password);
  QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
  ASSERT_EQ(dialogo.result(), QDialog::Accepted) << ::testing::PrintToString(prompter.avisos);

  const std::string texto = AnsiToUtf8(LeArquivo(arquivo));
  // Both old passwords begin with this text, so one search covers the two sections.
  EXPECT_EQ(texto.find("velha-"), std::string::npos);
  EXPECT_EQ(ValorNoArquivo(texto, "CONFIG", "DIAS_LOG"), "30") << "the server's log retention is kept";
  EXPECT_EQ(ValorNoArquivo(texto, "CONFIG", "ESPERAS_POR_AUTORIZADOR"), "12") << "and its waits at once";
  const struct {
    const char* secao;
    const char* tipo;
    const char* banco;
    const char* senha;
  } casos[] = {{"BANCO_TEZMO", "SQLSERVER", "ERP", "velha-erp"}, {"BANCO_SVR", "INFORMIX", "TEZMO", "velha-tz"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.secao);
    const std::string senha = ValorNoArquivo(texto, caso.secao, "Senha");
    EXPECT_TRUE(EhSenhaProtegida(senha));
    // Each password is opened with the place of its own section, as the programs will do when they
    // read the file.
    EXPECT_EQ(RevelaSenha(senha, LugarSenhaConexao(caso.secao)), caso.senha);
    EXPECT_EQ(ValorNoArquivo(texto, caso.secao, "Tipo"), caso.tipo);
    EXPECT_EQ(ValorNoArquivo(texto, caso.secao, "DataBase"), caso.banco);
  }
  EXPECT_EQ(ValorNoArquivo(texto, "CONFIG", "PATH_UPDATE"), "/srv/upd/");
  EXPECT_EQ(ValorNoArquivo(texto, "CONFIG", "PATH_SCHEMA"), "/srv/schemas");
}

// The program folder may be shared: a symlink planted under the name the
// new file is written as is never written through, and the file in use stays.
TEST_F(ConfigConexaoTeste, ASymlinkPlantedAsTheNewFileIsNeverWrittenThrough) {
  TDadosConexao dados;
  dados.configuracao.tipo = tbSQLite;
  dados.configuracao.dataBase = "nfe.db";
  // A first ordinary write provides the file in use, whose content must survive the refused second
  // one.
  GravaArquivoConexao(arquivo, dados);
  const std::string emUso = LeArquivo(arquivo);
  AlvoDeLink alvo;
  // The link takes the name the new content is written under before it replaces the file, so the
  // second write runs into it.
  alvo.Planta(arquivo + ".novo");
  dados.configuracao.dataBase = "outro.db";
  EXPECT_THROW(GravaArquivoConexao(arquivo, dados), std::runtime_error);
  EXPECT_TRUE(alvo.Intacto());
  EXPECT_EQ(LeArquivo(arquivo), emUso);
}

// "Salvar" over the service's file (root:group 0640) keeps its mode, owner
// and group under any umask; a new file is 0640.
TEST_F(ConfigConexaoTeste, SalvarKeepsTheFilesModeOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the file to another group needs root";
  const struct group* grupo = getgrnam("users");
  ASSERT_NE(grupo, nullptr);
  // Under this mask a file created as 0640 would end up 0600, so the expected mode appears only if
  // it is set apart from the creation. The mask belongs to the whole process and is put back
  // below.
  const mode_t mascaraAntes = umask(077);
  const auto Salva = [this](const char* banco) {
    TfrmTezmoNFeConfigConexao dialogo(prompter, nullptr, arquivo);
    dialogo.show();
    dialogo.rdgTipoBanco().button(tbSQLite)->click();
    // setText replaces the content. The second call opens on the saved file, where typing would
    // add to the "novo.db" already shown.
    dialogo.edtDataBase().setText(QString::fromUtf8(banco));
    QTest::mouseClick(&dialogo.btnSalvar(), Qt::LeftButton);
    return dialogo.result();
  };
  struct stat dados {};
  EXPECT_EQ(Salva("novo.db"), QDialog::Accepted) << ::testing::PrintToString(prompter.avisos);
  ASSERT_EQ(stat(arquivo.c_str(), &dados), 0);
  EXPECT_EQ(dados.st_mode & 07777, 0640u);

  // Gives the file a group other than the one it was created with, so that the next save has
  // something to preserve.
  ASSERT_EQ(chown(arquivo.c_str(), 0, grupo->gr_gid), 0);
  EXPECT_EQ(Salva("outro.db"), QDialog::Accepted) << ::testing::PrintToString(prompter.avisos);
  umask(mascaraAntes);
  ASSERT_EQ(stat(arquivo.c_str(), &dados), 0);
  EXPECT_EQ(dados.st_mode & 07777, 0640u);
  EXPECT_EQ(dados.st_uid, 0u);
  EXPECT_EQ(dados.st_gid, grupo->gr_gid);
  // Shows that the second save really wrote: the mode, owner and group would also be right on a
  // file that had been left alone.
  EXPECT_EQ(ValorNoArquivo(AnsiToUtf8(LeArquivo(arquivo)), "BANCO_SVR", "DataBase"), "outro.db");
}
