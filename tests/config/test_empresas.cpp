// The companies screen: saving through its editors, the certificate tab, the
// logo and the e-mail tabs.
#include <QStyledItemDelegate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/uAplicacaoDesktop.h"
#include "CertificadosTeste.h"
#include "ConfigTeste.h"
#include "ResultadoTeste.h"
#include "SenhaSemLugarTeste.h"
#include "config/uSovekEmpresas.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uEditoresDados.h"
#include "desktop/uSeletorPasta.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/xml/uVorquelCertificado.h"

using namespace tezmo::test;

namespace {

// Drives the companies screen as an operator would, by typing, clicking and answering scripted
// prompts, and then reads QZEV_EMPRESAS directly to see what was stored. Most tests insert this
// row with SQL, open the screen with Abre, act on it and save with Grava. Answers are queued in
// the prompter before the click that asks for them, and what was asked or announced is collected
// in its avisos. Stored passwords are checked by revealing them with the place they were protected
// for: column, CNPJ, Server and Instância.
const char* const kEmpresa =
    "insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, AMBIENTE_DFE, ENVIA_EMAIL)"
    " values ('ERP01', 'MATRIZ', '12345678000195', 'Comercial Andorinha Ltda', 35, 2, 'N');";

// Writes two hexadecimal digits a byte, for the X'..' blob literals of the SQL below. The bytes
// are taken as unsigned so that one above 127 does not give a negative index: 0xA7 becomes "A7".
std::string Hex(const std::string& bytes) {
  static const char digitos[] = "0123456789ABCDEF";
  std::string texto;
  for (const unsigned char c : bytes) {
    texto += digitos[c >> 4];
    texto += digitos[c & 15];
  }
  return texto;
}

// Adds to the base fixture the steps these tests repeat on the companies screen. Tela() can be
// used only after Abre, and rows inserted with SQL must be there before Abre for the screen to
// load them.
class EmpresasTeste : public TelaConfigTeste {
 protected:
  void Abre() {
    Inicia();
    janela->Botao(TfrmSovekMenu::btnEmpresa).click();
    QApplication::processEvents();
  }
  TfrmSovekEmpresas& Tela() { return *janela->frmSovekEmpresas(); }
  // The column is pasted into the SQL as it is, so an expression such as length(CERTIF) works too.
  // The row is found by CNPJ alone, so a test with several companies gives each its own CNPJ.
  std::string Empresa(const std::string& coluna, const std::string& cnpj = "12345678000195") {
    return instalacao.Valor("select " + coluna + " from QZEV_EMPRESAS where CNPJ = '" + cnpj + "'");
  }
  void Grava() { Tela().Navegador().actGravar().trigger(); }
  // The company key typed in, the CNPJ as 14 digits into its mask.
  void DigitaChave(const QString& server, const QString& instancia, const char* cnpj) {
    Digita(Tela().edtServer(), server);
    Digita(Tela().edtInstancia(), instancia);
    Tela().edtCnpj().setFocus();
    // The mask fills from the cursor onwards, so typing has to begin at its first position:
    // 98765432000110 then reads 98.765.432/0001-10.
    Tela().edtCnpj().home(false);
    QTest::keyClicks(&Tela().edtCnpj(), cnpj);
  }
  // A password column of the row of kEmpresa, or of the same Server with
  // another Instância or CNPJ.
  static TLugarSenha Lugar(const char* coluna, const std::string& instancia = "MATRIZ",
                           const std::string& cnpj = "12345678000195") {
    // The place is part of the protection: a value protected for one company key or column cannot
    // be revealed with another. Tests that move or copy passwords pass a different Instância or
    // CNPJ here.
    return LugarSenhaEmpresa(coluna, cnpj, "ERP01", instancia);
  }
  // "Carregar certificado" with a file and a password answered.
  void CarregaCertificado(const std::string& arquivo, const std::string& senha) {
    // Both answers are queued before the click, because the screen asks for the file and the
    // password while it handles that click.
    prompter.arquivos.push_back(arquivo);
    prompter.textos.push_back(senha);
    QTest::mouseClick(&Tela().SpeedButton1(), Qt::LeftButton);
  }
  // The picture is a plain colour and its name comes from its size, so a second call with the same
  // size writes the same file again. The logo test relies on this to learn the expected length.
  std::string Bitmap(int largura, int altura) {
    QImage imagem(largura, altura, QImage::Format_RGB32);
    imagem.fill(Qt::darkBlue);
    const std::string arquivo = instalacao / ("logo" + std::to_string(largura) + "x" + std::to_string(altura) + ".bmp");
    imagem.save(QString::fromStdString(arquivo), "BMP");
    return arquivo;
  }
};

}  // namespace

// Enters a whole company through the widgets, to show that each kind of editor, text, mask, list,
// radio button and check box, reaches its own column.
TEST_F(EmpresasTeste, ACompanyTypedInIsSavedWithTheDigitsOfItsCnpjAndItsPasswordProtected) {
  Abre();
  EXPECT_EQ(Tela().pgcEmpresa().currentIndex(), TfrmSovekEmpresas::tabCertificado);
  Tela().Navegador().actIncluir().trigger();
  ASSERT_EQ(Tela().Modelo().State(), dsInsert);
  DigitaChave("ERP01", "FILIAL", "98765432000110");
  EXPECT_EQ(Tela().edtCnpj().text().toStdString(), "98.765.432/0001-10");
  Digita(Tela().edtRazaoSocial(), QString::fromUtf8("Andorinha Filial São Paulo"));
  Tela().cbxUf().setCurrentIndex(Tela().cbxUf().findData("35"));
  // Qt emits activated only when a user picks an item, so after setCurrentIndex the signal is sent
  // by hand for the screen to take the choice.
  emit Tela().cbxUf().activated(Tela().cbxUf().currentIndex());
  QTest::mouseClick(Tela().rdgAmbiente().Botao("2"), Qt::LeftButton);
  // Sending has to be switched on before the e-mail password is typed, since the box is what
  // enables the e-mail tab.
  Tela().DBCheckBox2().click();
  EXPECT_TRUE(Tela().pgcEmpresa().isTabEnabled(TfrmSovekEmpresas::tabEmail));
  Digita(Tela().edtSenhaEmail(), "smtp#Secreta");
  Grava();
  ASSERT_TRUE(prompter.avisos.empty()) << prompter.avisos[0].texto;
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);

  EXPECT_EQ(Empresa("DES_EMPRESA", "98765432000110"), "Andorinha Filial São Paulo");
  EXPECT_EQ(Empresa("ID_INSTANCIA", "98765432000110"), "FILIAL");
  EXPECT_EQ(Empresa("COD_UF", "98765432000110"), "35");
  EXPECT_EQ(Empresa("AMBIENTE_DFE", "98765432000110"), "2");
  EXPECT_EQ(Empresa("ENVIA_EMAIL", "98765432000110"), "S");
  const std::string senha = Empresa("SENHA_EMAIL", "98765432000110");
  EXPECT_TRUE(EhSenhaProtegida(senha)) << "never stored in clear";
  // Revealing with the key that was typed, FILIAL and the new CNPJ, proves that the password was
  // bound to this row and not merely encrypted.
  EXPECT_EQ(RevelaSenha(senha, LugarSenhaEmpresa(kColunaSenhaEmail, "98765432000110", "ERP01", "FILIAL")),
            "smtp#Secreta");
  EXPECT_EQ(LogDoDia().find("smtp#Secreta"), std::string::npos);
}

// An older row keeps its passwords in plain text or protected but bound to
// no place: they are still read, and the next save of the row writes them
// protected for the row, unchanged in value.
TEST_F(EmpresasTeste, PasswordsAnOlderRowHoldsInClearOrUnboundAreSavedBound) {
  instalacao.Sql(kEmpresa);
  // Called for its side effect, since the result is dropped: it creates the key file that
  // SenhaSemLugar reads on the next statement.
  ProtegeSenha("makes the key", Lugar(kColunaSenhaEmail));
  instalacao.Sql("update QZEV_EMPRESAS set SENHA_EMAIL = '" + SenhaSemLugar("smtp-antiga", ArquivoChaveSenha()) +
                 "', PASSWD_CERTIFICADO = 'pfx-antiga';");
  Abre();
  EXPECT_EQ(Tela().edtSenhaEmail().text().toStdString(), "smtp-antiga");
  // Only the company name is edited, so both passwords are rewritten by the save itself and not
  // because their fields were touched.
  Digita(Tela().edtRazaoSocial(), "Comercial Andorinha S.A.");
  Grava();
  ASSERT_TRUE(prompter.avisos.empty()) << prompter.avisos[0].texto;
  EXPECT_EQ(Empresa("DES_EMPRESA"), "Comercial Andorinha S.A.");
  for (const auto& [coluna, senha] : {std::pair{"SENHA_EMAIL", "smtp-antiga"}, std::pair{"PASSWD_CERTIFICADO", "pfx-antiga"}}) {
    const std::string armazenada = Empresa(coluna);
    // rfind with position 0 tests for a prefix: the stored text must begin with the mark of a
    // value bound to its place.
    EXPECT_EQ(armazenada.rfind(kMarcaSenhaNoLugar, 0), 0u) << coluna;
    EXPECT_EQ(RevelaSenha(armazenada, Lugar(coluna)), senha) << coluna;
  }
}

// The DF-e lists offer only the sets with the service; a new company starts
// on the national environment, a company on another set keeps it.
TEST_F(EmpresasTeste, TheDfeListsOfferTheSetsWithTheServiceAndANewCompanyStartsOnTheNationalOne) {
  instalacao.Sql(kEmpresa);
  instalacao.Sql("update QZEV_EMPRESAS set AUT_DFE = 35, DOWNLOAD_NFE = 35");
  Abre();
  // a set (written at start-up) given only a download address, read again
  instalacao.Sql("update QZEV_WEBSERVICE set HOM_NFEDOWNLOADNF = 'https://download.example/ws' where COD_WEBSERVICE = 43");
  // The lists were filled when the screen opened, before set 43 had its address; showing the form
  // again makes them read the table anew.
  Tela().FormShow();
  const auto itens = [](const ComboLookup& lista) {
    std::vector<std::string> textos;
    for (int i = 0; i < lista.count(); ++i) textos.push_back(lista.itemText(i).toStdString());
    return textos;
  };
  EXPECT_EQ(itens(Tela().cbxAutDfe()), std::vector<std::string>{"AN - Ambiente Nacional"});
  // Set 43 gained only a download address, so it joins this list and stays out of the DF-e one
  // above.
  EXPECT_EQ(itens(Tela().cbxDownloadNfe()), (std::vector<std::string>{"SEFAZ RS", "AN - Ambiente Nacional"}));
  EXPECT_EQ(Tela().cbxAutDfe().currentIndex(), -1);  // set 35 is not offered, and not rewritten
  // With no item selected, the list still holds the stored code. That is what lets a company on a
  // set not offered be saved without losing it.
  EXPECT_EQ(Tela().cbxAutDfe().Valor().toStdString(), "35");

  Tela().Navegador().actIncluir().trigger();
  ASSERT_EQ(Tela().Modelo().State(), dsInsert);
  EXPECT_EQ(Tela().cbxAutDfe().currentText().toStdString(), "AN - Ambiente Nacional");
  EXPECT_EQ(Tela().cbxDownloadNfe().currentText().toStdString(), "AN - Ambiente Nacional");
  DigitaChave("ERP01", "NOVA", "98765432000110");
  Grava();
  ASSERT_TRUE(prompter.avisos.empty()) << prompter.avisos[0].texto;
  EXPECT_EQ(Empresa("AUT_DFE", "98765432000110"), "91");
  EXPECT_EQ(Empresa("DOWNLOAD_NFE", "98765432000110"), "91");
  // The first company must still have its own set after the new one was saved with the defaults.
  EXPECT_EQ(Empresa("AUT_DFE"), "35");
}

// Types the same Server, Instância and CNPJ as the stored row. The refusal must name the key in
// the operator's terms, keep what was typed and leave the table with its single row.
TEST_F(EmpresasTeste, ADuplicateCompanyKeyIsRefusedAndTheRowStaysInEdit) {
  instalacao.Sql(kEmpresa);
  Abre();
  Tela().Navegador().actIncluir().trigger();
  DigitaChave("ERP01", "MATRIZ", "12345678000195");
  Digita(Tela().edtRazaoSocial(), "Outra");
  Grava();
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].texto,
            "Registro não gravado: Já existe uma empresa com o Server ERP01, a Instância MATRIZ e o CNPJ "
            "12.345.678/0001-95.");
  EXPECT_NE(Tela().Modelo().State(), dsBrowse);
  EXPECT_EQ(Tela().edtRazaoSocial().text().toStdString(), "Outra");
  EXPECT_EQ(Empresa("DES_EMPRESA"), "Comercial Andorinha Ltda");
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_EMPRESAS"), "1");

  Tela().Navegador().actCancelar().trigger();
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);
  // Cancelling drops the refused row from the grid as well, leaving only the stored company.
  EXPECT_EQ(Tela().Modelo().rowCount(), 1);
}

// Runs through the refused files first and the accepted one last, on the same open screen. A
// refusal must leave the row in browse state, so each case starts as the one before it did.
TEST_F(EmpresasTeste, CertificatesAreCheckedBeforeTheyReachTheRow) {
  instalacao.Sql(kEmpresa);
  AutoridadeTeste autoridade(instalacao / "");
  const CertificadoTeste valido = autoridade.EmiteEmpresa("COMERCIAL ANDORINHA LTDA", "12345678000195");
  OpcoesCertificado opcoesVencido;
  opcoesVencido.nome = "VENCIDA LTDA:12345678000195";
  // Days are counted from today, so this certificate ended 30 days ago.
  opcoesVencido.diasInicio = -400;
  opcoesVencido.diasFim = -30;
  const CertificadoTeste vencido = autoridade.Emite(opcoesVencido);
  const std::string semChave = instalacao / "sem-chave.pfx";
  // Exports the good certificate without its private key, under the same password, so the missing
  // key is the only thing wrong with the file.
  ASSERT_EQ(Executa("openssl pkcs12 -export -nokeys -in '" + valido.arquivoCertificado + "' -passout pass:" +
                    valido.senha + " -out '" + semChave + "'"),
            0);
  Abre();
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado não carregado");
  EXPECT_NE(Tela().lblStatus().styleSheet().indexOf("red"), -1);
  EXPECT_TRUE(Tela().lblSubject().text().isEmpty());

  const struct {
    const char* caso;
    std::string arquivo;
    std::string senha;
    const char* motivo;
  } recusados[] = {
      {"wrong password", valido.arquivoPfx, "errada", ""},
      {"expired", vencido.arquivoPfx, vencido.senha, "Certificado vencido em "},
      {"no private key", semChave, valido.senha, "O arquivo não contém a chave privada do certificado."},
      {"not a certificate", instalacao / "configuracao.db", "x", ""},
  };
  for (const auto& caso : recusados) {
    SCOPED_TRACE(caso.caso);
    prompter.avisos.clear();
    CarregaCertificado(caso.arquivo, caso.senha);
    // A refused load leaves three entries: the file choice, the password question at index 1 and
    // the warning at index 2.
    ASSERT_EQ(prompter.avisos.size(), 3u);
    EXPECT_EQ(prompter.avisos[1], (Aviso{"texto", "Informe a senha do certificado"}));
    EXPECT_EQ(prompter.avisos[2].tipo, "avisa");
    EXPECT_EQ(prompter.avisos[2].texto.rfind("Não foi possível carregar o certificado: \r\n", 0), 0u);
    EXPECT_NE(prompter.avisos[2].texto.find(caso.motivo), std::string::npos) << prompter.avisos[2].texto;
    EXPECT_EQ(Tela().Modelo().State(), dsBrowse) << "the row is not changed";
    EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado não carregado");
  }
  EXPECT_EQ(Empresa("CERTIF"), "<nulo>");

  prompter.avisos.clear();
  prompter.arquivos.push_back(valido.arquivoPfx);  // a cancelled password stops the load
  QTest::mouseClick(&Tela().SpeedButton1(), Qt::LeftButton);
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);

  CarregaCertificado(valido.arquivoPfx, valido.senha);
  EXPECT_EQ(prompter.filtros.back(), "Certificados (*.pfx *.p12)");
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado carregado");
  EXPECT_NE(Tela().lblStatus().styleSheet().indexOf("green"), -1);
  Grava();
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);
  // In SQLite the length of a blob is its number of bytes, so it can be compared with the size of
  // the original file.
  EXPECT_EQ(Empresa("length(CERTIF)"), std::to_string(valido.pfx.size()));
  const std::string senha = Empresa("PASSWD_CERTIFICADO");
  EXPECT_TRUE(EhSenhaProtegida(senha));
  EXPECT_EQ(RevelaSenha(senha, Lugar(kColunaSenhaCertificado)), valido.senha);

  // read back from the database as the screen opens it again
  janela.reset();
  // The window, the data module and the configuration are all dropped, so Abre builds them again
  // and the checks below see what was stored, not what the screen still held.
  dmTezmoNFeConfiguracao.reset();
  ConfiguracaoNFe.reset();
  Abre();
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado carregado");
  EXPECT_NE(Tela().lblSubject().text().indexOf("CN=COMERCIAL ANDORINHA LTDA:12345678000195"), -1)
      << Tela().lblSubject().text().toStdString();
  EXPECT_NE(Tela().lblIssuer().text().indexOf("AC TESTE TEZMO"), -1);
  // The expected period is one day back to 365 days ahead, the validity EmiteEmpresa gives when no
  // days are passed to it.
  const QString hoje = QDate::currentDate().addDays(-1).toString("dd/MM/yyyy");
  const QString fim = QDate::currentDate().addDays(365).toString("dd/MM/yyyy");
  EXPECT_EQ(Tela().lblValidade().text(), hoje + " a " + fim);
}

// The screen refuses to load an expired certificate, so this one is put in the row with SQL. It
// stands for a certificate that was valid when loaded and ran out later; its password is stored in
// clear, which the screen still reads.
TEST_F(EmpresasTeste, AStoredCertificateThatHasExpiredShowsAsSuch) {
  AutoridadeTeste autoridade(instalacao / "");
  OpcoesCertificado opcoes;
  opcoes.nome = "VENCIDA LTDA:12345678000195";
  opcoes.diasInicio = -400;
  opcoes.diasFim = -30;
  const CertificadoTeste vencido = autoridade.Emite(opcoes);
  instalacao.Sql(kEmpresa);
  instalacao.Sql("update QZEV_EMPRESAS set CERTIF = X'" + Hex(vencido.pfx) + "', PASSWD_CERTIFICADO = '" +
                 vencido.senha + "'");
  Abre();
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado vencido");
  EXPECT_NE(Tela().lblStatus().styleSheet().indexOf("red"), -1);
  EXPECT_FALSE(Tela().lblValidade().text().isEmpty());
}

// Tries exactly 480 x 480, then one pixel too many in width. A picture that is too large does more
// than bring a message: it also empties the logo already shown, and the save that follows stores
// null.
TEST_F(EmpresasTeste, TheLogoMayBeAtMost480PixelsEachWay) {
  instalacao.Sql(kEmpresa);
  Abre();
  QToolButton* seleciona = nullptr;
  QToolButton* limpa = nullptr;
  // The two buttons are found by their tooltips, so changing those texts breaks this test at the
  // ASSERT_TRUE below.
  for (QToolButton* botao : Tela().findChildren<QToolButton*>()) {
    if (botao->toolTip() == "Selecionar logotipo") seleciona = botao;
    if (botao->toolTip() == "Limpar logotipo") limpa = botao;
  }
  ASSERT_TRUE(seleciona && limpa);

  prompter.arquivos.push_back(Bitmap(480, 480));
  seleciona->click();
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  EXPECT_FALSE(Tela().imgLogo().pixmap().isNull());
  Grava();
  // Bitmap writes the same picture again, and the size of that file is the length the stored logo
  // must have.
  EXPECT_EQ(Empresa("length(LOGO)"), std::to_string(LeArquivo(Bitmap(480, 480)).size()));

  prompter.avisos.clear();
  prompter.arquivos.push_back(Bitmap(481, 100));
  seleciona->click();
  ASSERT_EQ(prompter.avisos.size(), 2u);
  EXPECT_EQ(prompter.avisos[1], (Aviso{"informa", "Sua imagem não pode ser maior que 480 x 480"}));
  // The row is in edit although the picture was refused, because the earlier logo was taken out.
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  EXPECT_TRUE(Tela().imgLogo().pixmap().isNull());
  Grava();
  EXPECT_EQ(Empresa("LOGO"), "<nulo>");

  prompter.arquivos.push_back(Bitmap(100, 481));
  seleciona->click();
  Tela().Navegador().actCancelar().trigger();
  // LOGO is already null here and the row is back from a cancel, yet clearing must still put it in
  // edit.
  limpa->click();
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  Tela().Navegador().actCancelar().trigger();
}

// The inserted row has ENVIA_EMAIL 'N', so the single click on the box turns sending on. The
// e-mail tab follows the box at once, before any save, while the format tab stays hidden in both
// states.
TEST_F(EmpresasTeste, TheEmailTabsFollowTheSendBoxAndTheFormatTabNeverShows) {
  instalacao.Sql(kEmpresa);
  Abre();
  EXPECT_FALSE(Tela().pgcEmpresa().isTabEnabled(TfrmSovekEmpresas::tabEmail));
  EXPECT_FALSE(Tela().pgcEmpresa().isTabVisible(TfrmSovekEmpresas::tabFormatoEmail));
  Tela().DBCheckBox2().click();
  EXPECT_TRUE(Tela().pgcEmpresa().isTabEnabled(TfrmSovekEmpresas::tabEmail));
  EXPECT_FALSE(Tela().pgcEmpresa().isTabVisible(TfrmSovekEmpresas::tabFormatoEmail));
  Grava();
  EXPECT_EQ(Empresa("ENVIA_EMAIL"), "S");

  // the entry folder comes from the folder picker
  prompter.arquivos.push_back("/srv/nfe/entrada");
  // The folder picker takes its answer from the same queue as the file dialogs.
  Tela().edtPathEntrada().Botao().click();
  EXPECT_EQ(Tela().Modelo().State(), dsEdit);
  Grava();
  EXPECT_EQ(Empresa("PATH_ENTRADA"), "/srv/nfe/entrada");
  EXPECT_EQ(Empresa("COD_UF"), "35") << "fields not touched are not rewritten";
}

// Covers both ways to meet such a certificate: loading it, which is refused with its start date,
// and finding it already stored, which only changes the status label.
TEST_F(EmpresasTeste, ACertificateNotValidYetIsRefusedSayingFromWhen) {
  instalacao.Sql(kEmpresa);
  AutoridadeTeste autoridade(instalacao / "");
  OpcoesCertificado opcoes;
  opcoes.nome = "COMERCIAL ANDORINHA LTDA:12345678000195";
  opcoes.diasInicio = 30;
  opcoes.diasFim = 400;
  const CertificadoTeste futuro = autoridade.Emite(opcoes);
  // The certificate is opened directly to take its exact start. The message shows hours and
  // minutes, so a time worked out from the clock here could differ by a minute.
  const auto certificado = ValorDoSucesso(Certificado(futuro.pfx, futuro.senha));
  ASSERT_TRUE(certificado);
  Abre();
  CarregaCertificado(futuro.arquivoPfx, futuro.senha);
  ASSERT_EQ(prompter.avisos.size(), 3u);
  EXPECT_EQ(prompter.avisos[2],
            (Aviso{"avisa", "Não foi possível carregar o certificado: \r\nCertificado ainda não válido: válido a "
                            "partir de " + FormatDateTime("dd/mm/yyyy hh:nn", certificado->ValidFromDate()) + "."}));
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse);
  EXPECT_EQ(Empresa("CERTIF"), "<nulo>");

  // one already stored says the same on its tab
  janela.reset();
  // Everything is closed before the row is changed with SQL, so that Abre loads the certificate
  // from the database.
  dmTezmoNFeConfiguracao.reset();
  ConfiguracaoNFe.reset();
  instalacao.Sql("update QZEV_EMPRESAS set CERTIF = X'" + Hex(futuro.pfx) + "', PASSWD_CERTIFICADO = '" +
                 futuro.senha + "'");
  Abre();
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado ainda não válido");
}

// The root is the first eight digits of the CNPJ. 98765432000110 differs from the company's
// 12345678 and brings a question, while 12345678000276 is another branch of the same root and
// brings none.
TEST_F(EmpresasTeste, ACertificateOfAnotherCnpjRootIsKeptOnlyWhenTheOperatorSaysSo) {
  instalacao.Sql(kEmpresa);
  AutoridadeTeste autoridade(instalacao / "");
  const CertificadoTeste outra = autoridade.EmiteEmpresa("OUTRA EMPRESA SA", "98765432000110");
  const CertificadoTeste filial = autoridade.EmiteEmpresa("COMERCIAL ANDORINHA LTDA", "12345678000276");
  Abre();
  const std::string pergunta =
      "O certificado foi emitido para o CNPJ 98.765.432/0001-10, e a empresa tem o CNPJ 12.345.678/0001-95: a "
      "SEFAZ recusa documentos de emitente com outra raiz de CNPJ. Usar este certificado mesmo assim?";

  prompter.confirmacoes.push_back(false);
  CarregaCertificado(outra.arquivoPfx, outra.senha);
  ASSERT_EQ(prompter.avisos.size(), 3u);
  EXPECT_EQ(prompter.avisos[2], (Aviso{"confirma", pergunta}));
  // The prompter records whether the question was put with No as its default, so that pressing
  // Enter by habit does not accept the certificate.
  EXPECT_TRUE(prompter.padroesNao.back()) << "Enter answers No";
  EXPECT_EQ(Tela().Modelo().State(), dsBrowse) << "declined: the row is not changed";

  prompter.avisos.clear();
  // The same file is offered again with the opposite answer, which shows that the answer alone
  // decides whether it reaches the row.
  prompter.confirmacoes.push_back(true);
  CarregaCertificado(outra.arquivoPfx, outra.senha);
  ASSERT_EQ(prompter.avisos.size(), 3u);
  EXPECT_EQ(prompter.avisos[2], (Aviso{"confirma", pergunta}));
  Grava();
  EXPECT_EQ(Empresa("length(CERTIF)"), std::to_string(outra.pfx.size()));

  // a branch of the same root is no question
  prompter.avisos.clear();
  CarregaCertificado(filial.arquivoPfx, filial.senha);
  // Two entries are the file choice and the password question; a third would mean the operator was
  // asked about the CNPJ.
  EXPECT_EQ(prompter.avisos.size(), 2u) << prompter.avisos.back().texto;
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado carregado");
}

// Each case types a new row with one fault in its key and expects exactly one warning in the
// operator's words. Nothing may be inserted, and the row must stay open with its text so the fault
// can be corrected.
TEST_F(EmpresasTeste, ARowWithoutItsKeyOrWithAnIncompleteCnpjIsRefusedInWords) {
  instalacao.Sql(kEmpresa);
  Abre();
  const struct {
    const char* caso;
    const char* server;
    const char* instancia;
    const char* cnpj;  // typed into the mask
    const char* motivo;
  } casos[] = {
      {"10 digits", "ERP01", "FILIAL", "1234567890", "O CNPJ deve ter 14 dígitos."},
      {"no CNPJ", "ERP01", "FILIAL", "", "O CNPJ deve ter 14 dígitos."},
      {"no server", "", "FILIAL", "98765432000110", "Informe o Server e a Instância da empresa."},
      {"the key of another row", "ERP01", "MATRIZ", "12345678000195",
       "Já existe uma empresa com o Server ERP01, a Instância MATRIZ e o CNPJ 12.345.678/0001-95."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    prompter.avisos.clear();
    Tela().Navegador().actIncluir().trigger();
    ASSERT_EQ(Tela().Modelo().State(), dsInsert);
    if (*caso.server) Digita(Tela().edtServer(), caso.server);
    Digita(Tela().edtInstancia(), caso.instancia);
    Tela().edtCnpj().setFocus();
    // As in DigitaChave, the digits must start at the beginning of the mask. Ten digits then leave
    // its last positions blank, which the screen has to notice.
    Tela().edtCnpj().home(false);
    QTest::keyClicks(&Tela().edtCnpj(), caso.cnpj);
    Digita(Tela().edtRazaoSocial(), "Andorinha Filial");
    Grava();
    ASSERT_EQ(prompter.avisos.size(), 1u);
    EXPECT_EQ(prompter.avisos[0], (Aviso{"avisa", std::string("Registro não gravado: ") + caso.motivo}));
    EXPECT_EQ(Tela().Modelo().State(), dsInsert) << "the row stays in edit with what was typed";
    EXPECT_EQ(Tela().edtRazaoSocial().text().toStdString(), "Andorinha Filial");
    EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_EMPRESAS"), "1");
    // Closes the refused row so that the next case can begin with an insert of its own.
    Tela().Navegador().actCancelar().trigger();
  }
  // SQLite's own error text must not be in the log: the screen has to find these faults before the
  // database is asked to store the row.
  EXPECT_EQ(LogDoDia().find("constraint failed"), std::string::npos);
}

// The mask belongs to the column's delegate. The model keeps the bare digits, which are also what
// the queries by CNPJ compare with.
TEST_F(EmpresasTeste, TheGridShowsTheCnpjMaskedAndStoresItsDigits) {
  instalacao.Sql(kEmpresa);
  Abre();
  QTableView& grade = Tela().grdCadastro();
  const QModelIndex cnpj = grade.model()->index(0, 2);
  EXPECT_EQ(qobject_cast<QStyledItemDelegate*>(grade.itemDelegateForIndex(cnpj))
                ->displayText(cnpj.data(), QLocale())
                .toStdString(),
            "12.345.678/0001-95");
  EXPECT_EQ(cnpj.data().toString().toStdString(), "12345678000195");
}

// The two passwords of a row follow its company key: a Server, Instância or
// CNPJ changed on the screen, also on a new row whose certificate was
// loaded before its key was typed, takes them protected for the new key;
// a save the database refuses leaves them as they were, so a key changed
// again after it loses nothing.
TEST_F(EmpresasTeste, ThePasswordsFollowTheCompanyKeyAsTheScreenChangesIt) {
  instalacao.Sql(kEmpresa);
  instalacao.Sql("update QZEV_EMPRESAS set ENVIA_EMAIL = 'S';");
  // Stages a failure that only the database can raise: the screen's own checks accept RECUSADA,
  // and the trigger then aborts the update. It acts on updates alone, so the insert further down
  // is not affected.
  instalacao.Sql("create trigger recusa_instancia before update on QZEV_EMPRESAS when new.ID_INSTANCIA = 'RECUSADA'"
                 " begin select raise(abort, 'instância recusada'); end;");
  AutoridadeTeste autoridade(instalacao / "");
  const CertificadoTeste valido = autoridade.EmiteEmpresa("COMERCIAL ANDORINHA LTDA", "12345678000195");
  Abre();
  CarregaCertificado(valido.arquivoPfx, valido.senha);
  Digita(Tela().edtSenhaEmail(), "smtp#Secreta");
  Grava();
  ASSERT_EQ(Tela().Modelo().State(), dsBrowse) << ::testing::PrintToString(prompter.avisos);

  prompter.avisos.clear();
  // The first attempt to change the key fails in the database. The operator sees only the general
  // message, and the trigger's reason goes to the log.
  Digita(Tela().edtInstancia(), "RECUSADA");
  Grava();
  ASSERT_EQ(prompter.avisos.size(), 1u);
  EXPECT_EQ(prompter.avisos[0].texto, AvisoFalhaGravacao("Registro não gravado."));
  EXPECT_NE(LogDoDia().find("instância recusada"), std::string::npos);
  ASSERT_NE(Tela().Modelo().State(), dsBrowse);
  // The new key is typed over the refused one without a cancel. The passwords must then go from
  // MATRIZ, where they are still bound, to FILIAL; had the failed save rebound them to RECUSADA,
  // they could not be revealed here.
  Digita(Tela().edtInstancia(), "FILIAL");
  Grava();
  ASSERT_EQ(Tela().Modelo().State(), dsBrowse) << ::testing::PrintToString(prompter.avisos);
  for (const auto& [coluna, senha] : {std::pair{kColunaSenhaCertificado, valido.senha},
                                      std::pair{kColunaSenhaEmail, std::string("smtp#Secreta")}}) {
    const std::string armazenada = Empresa(coluna);
    EXPECT_EQ(RevelaSenha(armazenada, Lugar(coluna, "FILIAL")), senha) << coluna;
    // Neither the original nor the refused Instância may open the value any longer, which proves
    // it was protected again and not just carried along.
    for (const char* antiga : {"MATRIZ", "RECUSADA"})
      EXPECT_THROW(RevelaSenha(armazenada, Lugar(coluna, antiga)), ESenhaProtegida) << coluna << " " << antiga;
  }
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado carregado");
  EXPECT_EQ(Tela().edtSenhaEmail().text().toStdString(), "smtp#Secreta");

  Tela().Navegador().actIncluir().trigger();
  // The certificate is loaded while the key fields are still blank, so its password can only be
  // bound to the right company when the row is saved.
  CarregaCertificado(valido.arquivoPfx, valido.senha);
  DigitaChave("ERP01", "LOJA", "12345678000276");
  Grava();
  ASSERT_EQ(Tela().Modelo().State(), dsBrowse) << ::testing::PrintToString(prompter.avisos);
  EXPECT_EQ(RevelaSenha(Empresa(kColunaSenhaCertificado, "12345678000276"),
                        Lugar(kColunaSenhaCertificado, "LOJA", "12345678000276")),
            valido.senha);
}

// A protected value copied from another company (or column) is no password
// of this row: the screen shows no password and no certificate for it, and
// saving the row leaves the value as it is, never protected anew for it.
TEST_F(EmpresasTeste, AValueCopiedFromAnotherCompanyIsNeitherShownNorTakenOver) {
  instalacao.Sql(kEmpresa);
  instalacao.Sql("insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, AMBIENTE_DFE,"
                 " ENVIA_EMAIL) values ('ERP01', 'OUTRA', '98765432000110', 'Zeta Ltda', 35, 2, 'S');");
  AutoridadeTeste autoridade(instalacao / "");
  const CertificadoTeste valido = autoridade.EmiteEmpresa("COMERCIAL ANDORINHA LTDA", "12345678000195");
  // Both values are protected for the MATRIZ company. The update below has no where clause, so the
  // second company receives exactly the same texts, bound to a key that is not its own.
  const std::string senhaCertificado = ProtegeSenha(valido.senha, Lugar(kColunaSenhaCertificado));
  const std::string senhaEmail = ProtegeSenha("smtp#Andorinha", Lugar(kColunaSenhaEmail));
  instalacao.Sql("update QZEV_EMPRESAS set CERTIF = X'" + Hex(valido.pfx) + "', PASSWD_CERTIFICADO = '" +
                 senhaCertificado + "', SENHA_EMAIL = '" + senhaEmail + "';");
  Abre();
  int zeta = -1;
  // The row is looked up by its CNPJ in column 2, so the test does not depend on the order in
  // which the grid lists the companies.
  for (int linha = 0; linha < Tela().Modelo().rowCount(); ++linha)
    if (Tela().Modelo().data(Tela().Modelo().index(linha, 2)).toString() == "98765432000110") zeta = linha;
  ASSERT_GE(zeta, 0);
  ASSERT_TRUE(Tela().SelecionaLinha(zeta));
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado não carregado");
  EXPECT_TRUE(Tela().edtSenhaEmail().text().isEmpty());

  // An unrelated field is changed to force a save. The two copied values must come through it
  // character for character, as compared below.
  Digita(Tela().edtRazaoSocial(), "Zeta S.A.");
  Grava();
  ASSERT_EQ(Tela().Modelo().State(), dsBrowse) << ::testing::PrintToString(prompter.avisos);
  EXPECT_EQ(Empresa("DES_EMPRESA", "98765432000110"), "Zeta S.A.");
  EXPECT_EQ(Empresa(kColunaSenhaCertificado, "98765432000110"), senhaCertificado);
  EXPECT_EQ(Empresa(kColunaSenhaEmail, "98765432000110"), senhaEmail);
  // The password of the first company must not reach the log either, although its protected text
  // was read with the wrong place.
  EXPECT_EQ(LogDoDia().find("smtp#Andorinha"), std::string::npos);
}

// A key file that cannot be made (no folder for it) or used (others may read
// it, or it holds no key) stops every store of a password with its reason on
// the screen: "Carregar certificado" with the right password leaves the row
// as it was, and a typed e-mail password is not saved. With the key there,
// the same certificate loads.
TEST_F(EmpresasTeste, WithoutAUsableKeyFileAStoredPasswordIsRefusedWithItsReason) {
  instalacao.Sql(kEmpresa);
  // Sending is switched on in the row so that the e-mail tab is enabled and its password can be
  // typed.
  instalacao.Sql("update QZEV_EMPRESAS set ENVIA_EMAIL = 'S';");
  AutoridadeTeste autoridade(instalacao / "");
  const CertificadoTeste valido = autoridade.EmiteEmpresa("COMERCIAL ANDORINHA LTDA", "12345678000195");
  const std::string chave = instalacao / "TezmoNFe.chave";
  const std::string semPasta = instalacao / "sem-pasta/TezmoNFe.chave";
  // Each case sets up the key file in one of two ways: variavel names another path through the
  // environment, or conteudo is written to the usual file with the permissions in modo.
  const struct {
    const char* caso;
    std::string variavel, conteudo;
    mode_t modo;
    std::string motivo;
  } casos[] = {
      {"no folder for it", semPasta, "", 0,
       "Não foi possível criar o arquivo de chave das senhas " + semPasta + ": No such file or directory"},
      {"readable by others", "", "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE=\n", 0644, "corrija com chmod 600 " + chave},
      {"no key in it", "", "isto não é uma chave\n", 0600, "não contém uma chave válida"},
  };
  // The variable belongs to the whole process and an ASSERT leaves the test at once, so a
  // destructor takes it away; otherwise later tests would look for their key in the missing
  // folder.
  struct TiraVariavel {
    ~TiraVariavel() { unsetenv(kVariavelArquivoChave); }
  } tiraVariavel;
  Abre();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    if (!caso.variavel.empty()) setenv(kVariavelArquivoChave, caso.variavel.c_str(), 1);
    if (!caso.conteudo.empty()) {
      GravaArquivo(chave, caso.conteudo);
      // The mode is set after writing, so it does not depend on the umask. With 0644 the content
      // is never the issue, while 0600 lets the check go on to the content.
      chmod(chave.c_str(), caso.modo);
    }
    prompter.avisos.clear();
    CarregaCertificado(valido.arquivoPfx, valido.senha);
    ASSERT_EQ(prompter.avisos.size(), 3u);
    EXPECT_EQ(prompter.avisos[2].tipo, "avisa");
    EXPECT_EQ(prompter.avisos[2].texto.rfind("Não foi possível carregar o certificado: \r\n", 0), 0u)
        << prompter.avisos[2].texto;
    EXPECT_NE(prompter.avisos[2].texto.find(caso.motivo), std::string::npos) << prompter.avisos[2].texto;
    EXPECT_EQ(Tela().Modelo().State(), dsBrowse) << "the row is not changed";
    EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado não carregado");

    prompter.avisos.clear();
    // The second way to store a password: typed into its field and saved with the row. Here the
    // failure comes at the save, with another opening text but the same reason.
    Digita(Tela().edtSenhaEmail(), "smtp#Secreta");
    Grava();
    ASSERT_EQ(prompter.avisos.size(), 1u);
    EXPECT_EQ(prompter.avisos[0].texto.rfind("Falha ao gravar o registro: ", 0), 0u) << prompter.avisos[0].texto;
    EXPECT_NE(prompter.avisos[0].texto.find(caso.motivo), std::string::npos) << prompter.avisos[0].texto;
    EXPECT_NE(Tela().Modelo().State(), dsBrowse);
    // Unlike the refused certificate, the failed save leaves the row in edit; it is closed here so
    // the next case starts from browse state.
    Tela().Navegador().actCancelar().trigger();
    EXPECT_EQ(Empresa("CERTIF"), "<nulo>");
    EXPECT_EQ(Empresa("SENHA_EMAIL"), "<nulo>");
    EXPECT_EQ(caso.conteudo.empty() ? "" : LeArquivo(chave), caso.conteudo) << "a key there is never replaced";
    unsetenv(kVariavelArquivoChave);
    // The variable and the file are both removed so that the next case meets only its own fault.
    // After the last one no key is left at all.
    std::filesystem::remove(chave);
  }

  prompter.avisos.clear();
  // With no key file and no variable, storing the password creates the key at its usual place, so
  // the certificate refused in each case above now loads on the same open screen.
  CarregaCertificado(valido.arquivoPfx, valido.senha);
  EXPECT_EQ(Tela().lblStatus().text().toStdString(), "Certificado carregado")
      << ::testing::PrintToString(prompter.avisos);
  Grava();
  EXPECT_EQ(RevelaSenha(Empresa(kColunaSenhaCertificado), Lugar(kColunaSenhaCertificado)), valido.senha);
}
