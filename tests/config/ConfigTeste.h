#pragma once
// What the configuration program's tests share: a program folder with a
// SQLite configuration database made from SQLite's base schema and a
// connection file naming it, a fixed clock, the main window opened on it
// (schema upgraded, as at start-up), direct reads of the database and typing
// into the screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>

#include "ContextoTeste.h"
#include "PrompterRoteiro.h"
#include "TestSupport.h"
#include "config/uSovekMenu.h"
#include "desktop/uClock.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uCodePage.h"
#include "test_dados_apoio.h"

namespace tezmo::test {

class RelogioFixo : public Clock {
 public:
  TDateTime agora = Now();
  TDateTime Agora() const override { return agora; }
  int OffsetUtcMinutos() const override { return -180; }
};

// Typing into a line edit, as the operator does (QTest types ASCII only: the
// rest is set with the signal typing gives).
inline void Digita(QLineEdit& campo, const QString& texto) {
  campo.setFocus();
  campo.selectAll();
  QString ascii;
  for (const QChar c : texto) ascii += c.unicode() < 128 ? c : QChar('?');
  QTest::keyClicks(&campo, ascii);
  if (ascii != texto) {
    campo.setText(texto);
    emit campo.textEdited(texto);
  }
}

// Today's daily log as UTF-8 ("" when nothing was logged).
inline std::string LogDoDia() {
  const std::string arquivo = NomeArquivoLog(Date());
  return ArquivoExiste(arquivo) ? AnsiToUtf8(LeArquivo(arquivo)) : std::string();
}

// A program folder for the configuration program in a program context of
// its own: the settings and data modules start empty and end with the
// installation.
class InstalacaoConfig : private ContextoTeste, public PastaProgramaTemporaria {
 public:
  std::string banco = *this / "configuracao.db";

  InstalacaoConfig() { CriaBaseConfiguracao(banco); }
  // The program's state ends before its folder goes.
  ~InstalacaoConfig() { Esvazia(); }

  void GravaConexaoSqlite(const std::string& dataBase) {
    GravaArquivo(*this / "TezmoNFeConexao.dat",
                 "[CONFIG]\r\nPATH_UPDATE=\r\n\r\n[BANCO_SVR]\r\nTipo=SQLITE\r\nHost=\r\nDataBase=" + dataBase +
                     "\r\nUsuario=tezmo\r\nSenha=tezmo\r\n");
  }
  void Sql(const std::string& sql) { ExecutaScriptSqlite(banco, sql); }

  // One value read straight from the database ("<nulo>" for null, "<nenhum>"
  // without a row); `sql` selects one column.
  std::string Valor(const std::string& sql) {
    TQuery consulta(ConfiguracaoNFe->BancoSrv().Conexao());
    consulta.SQL().Add(sql);
    consulta.Open();
    if (consulta.Eof()) return "<nenhum>";
    const TField& campo = consulta.Fields(0);
    return campo.IsNull() ? "<nulo>" : campo.AsString();
  }
};

// The main window started on an installation, as the program does after
// the connection file exists.
class TelaConfigTeste : public ::testing::Test {
 protected:
  InstalacaoConfig instalacao;
  PrompterRoteiro prompter;
  RelogioFixo relogio;
  std::unique_ptr<TfrmSovekMenu> janela;

  void SetUp() override { instalacao.GravaConexaoSqlite(instalacao.banco); }
  void TearDown() override { janela.reset(); }

  void Inicia() {
    janela = std::make_unique<TfrmSovekMenu>(prompter, relogio);
    ASSERT_TRUE(janela->FormShow()) << (prompter.avisos.empty() ? "" : prompter.avisos[0].texto);
    janela->resize(1100, 760);
    janela->show();
    QApplication::processEvents();
  }
};

}  // namespace tezmo::test
