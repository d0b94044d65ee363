// A real installation set up as a new user does it: a fresh configuration
// database made from db/, the configuration program's screens (upgrade and
// shipped web-service sets at its start, then a company with its
// certificate, e-mail account and logo, and the homologation addresses of
// its state's shipped set pointed at the SEFAZ stand-in), no SQL in between;
// then the server program itself authorises, prints and mails the ERP's
// request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "CertificadosTeste.h"
#include "ConfigTeste.h"
#include "FakeSefaz.h"
#include "FakeSmtp.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "config/uSovekCadWebService.h"
#include "config/uSovekEmpresas.h"
#include "desktop/uBarraNavegacao.h"
#include "desktop/uEditoresDados.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/mensagens/uMensagem.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsuarioEmail = "nfe@padaria.teste";
constexpr const char* kSenhaEmail = "Correio#Secreto-77";

// The request's issuer (record 2200) and state (record 2100).
struct TEmissor {
  std::string cnpj, nome, uf;
};
TEmissor EmissorDa(const std::string& requisicao) {
  TEmissor emissor;
  for (const std::string& linha : SeparaLinhas(requisicao)) {
    if (SeparaCampos(linha, 1, ';') == "2100") emissor.uf = SeparaCampos(linha, 2, ';');
    if (SeparaCampos(linha, 1, ';') == "2200") {
      emissor.cnpj = SeparaCampos(linha, 2, ';');
      emissor.nome = SeparaCampos(linha, 3, ';');
    }
  }
  return emissor;
}

// Every file under `pasta` that holds `segredo` as it is.
std::vector<std::string> ArquivosCom(const std::string& pasta, const std::string& segredo) {
  std::vector<std::string> achados;
  for (const auto& arquivo : fs::recursive_directory_iterator(pasta))
    if (arquivo.is_regular_file() && LeArquivo(arquivo.path()).find(segredo) != std::string::npos)
      achados.push_back(arquivo.path());
  return achados;
}

QToolButton* BotaoComDica(QWidget& tela, const char* dica) {
  for (QToolButton* botao : tela.findChildren<QToolButton*>())
    if (botao->toolTip() == QString::fromUtf8(dica)) return botao;
  return nullptr;
}

}  // namespace

TEST(InstalacaoReal, ACompanySetUpOnlyThroughTheScreensIsAuthorisedPrintedAndMailed) {
  ASSERT_TRUE(fs::exists(ProgramaServidor())) << "server program not built: " << ProgramaServidor();
  const std::string requisicao = LeArquivo(PastaFontes() + "/db/demo/envio-nfe-400.txt");
  const TEmissor emissor = EmissorDa(requisicao);
  ASSERT_EQ(emissor.uf, "35");

  // What the operator brings: the company's PKCS#12 and a logo in PNG; the
  // stand-ins are SEFAZ (HTTPS, client certificate) and an SMTP server with
  // implicit TLS and a login.
  TInstalacaoTeste instalacao;
  PastaTemporaria arquivos;
  AutoridadeTeste autoridade(arquivos.Caminho());
  const CertificadoTeste certificado = autoridade.EmiteEmpresa(emissor.nome, emissor.cnpj);
  OpcoesCertificado opcoesServidor;
  opcoesServidor.nome = "127.0.0.1";
  opcoesServidor.servidor = true;
  const CertificadoTeste tls = autoridade.Emite(opcoesServidor);
  tezmo::fakes::TConfiguracaoFakeSefaz configuracaoSefaz;
  configuracaoSefaz.CertificadoServidorPem = LeArquivo(tls.arquivoCertificado);
  configuracaoSefaz.ChaveServidorPem = LeArquivo(tls.arquivoChave);
  configuracaoSefaz.CaClientesPem = LeArquivo(autoridade.ArquivoCertificado());
  configuracaoSefaz.PastaSchemas = PastaSchemas();
  tezmo::fakes::FakeSefaz sefaz(configuracaoSefaz);
  tezmo::fakes::TConfiguracaoFakeSmtp configuracaoSmtp;
  configuracaoSmtp.Modo = tezmo::fakes::TModoSmtp::Tls;
  configuracaoSmtp.ArquivoCertificado = tls.arquivoCertificado;
  configuracaoSmtp.ArquivoChave = tls.arquivoChave;
  configuracaoSmtp.Usuario = kUsuarioEmail;
  configuracaoSmtp.Senha = kSenhaEmail;
  tezmo::fakes::FakeSmtp smtp(configuracaoSmtp);
  const std::string logo = arquivos / "logo.png";
  QImage imagem(96, 64, QImage::Format_RGB32);
  imagem.fill(QColor(200, 30, 30));
  ASSERT_TRUE(imagem.save(QString::fromStdString(logo), "PNG"));
  // The connection file trusts the authority of the stand-ins (PATH_CA), as
  // an installation names the ICP-Brasil chain.
  const std::string conexao = instalacao.Pasta() + "/TezmoNFeConexao.dat";
  GravaArquivo(conexao, LeArquivo(conexao) + "[CONFIG]\r\nPATH_CA=" + autoridade.ArquivoCertificado() + "\r\n");

  {
    PrompterRoteiro prompter;
    RelogioFixo relogio;
    TfrmSovekMenu janela(prompter, relogio);
    ASSERT_TRUE(janela.FormShow());
    janela.resize(1100, 760);
    janela.show();

    // The state's shipped set, its homologation addresses on the stand-in.
    janela.Botao(TfrmSovekMenu::btnWebServices).click();
    TfrmSovekCadWebService& servicos = *janela.frmSovekCadWebService();
    int linhaDoEstado = -1;
    for (int linha = 0; linha < servicos.Modelo().rowCount(); ++linha)
      if (servicos.Modelo().index(linha, 0).data().toString().toStdString() == emissor.uf) linhaDoEstado = linha;
    ASSERT_GE(linhaDoEstado, 0) << "no shipped set for the state";
    ASSERT_TRUE(servicos.SelecionaLinha(linhaDoEstado));
    servicos.pgcAmbientes().setCurrentIndex(1);
    const std::pair<const char*, std::string> enderecos[] = {
        {"HOM_NFEAUTORIZACAO", sefaz.Url("hom", "aut", "NFeAutorizacao4")},
        {"HOM_NFERETAUTORIZACAO", sefaz.Url("hom", "aut", "NFeRetAutorizacao4")},
        {"HOM_NFECONSULTAPROTOCOLO", sefaz.Url("hom", "aut", "NFeConsultaProtocolo4")},
        {"HOM_RECEPCAOEVENTO", sefaz.Url("hom", "evt", "NFeRecepcaoEvento4")},
        {"HOM_NFEINUTILIZACAO", sefaz.Url("hom", "aut", "NFeInutilizacao4")}};
    for (const auto& [coluna, url] : enderecos) {
      QLineEdit* editor = servicos.Editor(coluna);
      ASSERT_NE(editor, nullptr) << coluna;
      Digita(*editor, QString::fromStdString(url));
    }
    servicos.Navegador().actGravar().trigger();
    ASSERT_EQ(servicos.Modelo().State(), dsBrowse);

    // The company, typed in.
    janela.Botao(TfrmSovekMenu::btnEmpresa).click();
    TfrmSovekEmpresas& empresas = *janela.frmSovekEmpresas();
    empresas.Navegador().actIncluir().trigger();
    Digita(empresas.edtServer(), "1");
    Digita(empresas.edtInstancia(), "1");
    empresas.edtCnpj().setFocus();
    empresas.edtCnpj().home(false);
    QTest::keyClicks(&empresas.edtCnpj(), QString::fromStdString(emissor.cnpj));
    Digita(empresas.edtRazaoSocial(), QString::fromStdString(emissor.nome));
    empresas.cbxUf().setCurrentIndex(empresas.cbxUf().findData(QString::fromStdString(emissor.uf)));
    emit empresas.cbxUf().activated(empresas.cbxUf().currentIndex());
    QTest::mouseClick(empresas.rdgAmbiente().Botao("2"), Qt::LeftButton);
    prompter.arquivos.push_back(certificado.arquivoPfx);
    prompter.textos.push_back(certificado.senha);
    QTest::mouseClick(&empresas.SpeedButton1(), Qt::LeftButton);
    empresas.DBCheckBox2().click();
    empresas.pgcEmpresa().setCurrentIndex(TfrmSovekEmpresas::tabEmail);
    Digita(empresas.edtUsuarioEmail(), kUsuarioEmail);
    Digita(empresas.edtSenhaEmail(), kSenhaEmail);
    Digita(empresas.edtServidorEmail(), "127.0.0.1");
    Digita(empresas.edtPortaEmail(), QString::number(smtp.Porta()));
    Digita(empresas.edtRemetente(), kUsuarioEmail);
    empresas.chkSsl().click();
    empresas.chkEnviaDanfe().click();
    prompter.arquivos.push_back(logo);
    QToolButton* selecionaLogo = BotaoComDica(empresas, "Selecionar logotipo");
    ASSERT_NE(selecionaLogo, nullptr);
    selecionaLogo->click();
    empresas.Navegador().actGravar().trigger();
    ASSERT_EQ(empresas.Modelo().State(), dsBrowse);
    for (const Aviso& aviso : prompter.avisos) EXPECT_NE(aviso.tipo, "avisa") << aviso.texto;
    EXPECT_EQ(empresas.lblStatus().text().toStdString(), "Certificado carregado");
    janela.close();
  }
  ConfiguracaoNFe.reset();
  dmTezmoNFeConfiguracao.reset();

  // Nothing but the screens wrote the configuration: the state keeps its
  // shipped set, which now names the stand-in.
  EXPECT_EQ(instalacao.Valor("select WS_AUTORIZACAO from QZEV_ESTADOS where COD_UF = 35"), "35");
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_WEBSERVICE"), "15");

  // The ERP's request, then the server program.
  const std::string empresa = emissor.cnpj + "@1@1";
  instalacao.InsereEntrada(requisicao.c_str(), empresa);
  const pid_t pid = IniciaPrograma(instalacao);
  ASSERT_GE(pid, 0);
  const auto situacao = [&] {
    try {
      return instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO where TIPO_KIND = 'ENVIO'");
    } catch (const std::exception&) {
      return std::string();  // the server holds the database for a moment
    }
  };
  const bool terminou = AguardaEstado([&] { return situacao() == "9"; });
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string log = instalacao.LogDoDia();
  ASSERT_TRUE(terminou) << "SITUACAO " << situacao() << "\n" << log << LeArquivo(instalacao.Pasta() + "/saida.txt");

  // Authorised by the set the state was shipped with, signed and sent with
  // the certificate loaded on the screen.
  EXPECT_TRUE(sefaz.Violacoes().empty()) << sefaz.Violacoes().front();
  bool autorizou = false;
  for (const auto& chamada : sefaz.Requisicoes())
    autorizou |= chamada.Ambiente == "hom" && chamada.Sufixo == "NFeAutorizacao4" && chamada.Status == 200 &&
                 chamada.ImpressaoCertificado ==
                     tezmo::fakes::FakeSefaz::ImpressaoDigital(LeArquivo(certificado.arquivoCertificado));
  EXPECT_TRUE(autorizou);
  const std::string nota = instalacao.Valor("select XML from qzevnotas where ID_EMPRESA = '" + empresa + "'");
  EXPECT_NE(nota.find("<cStat>100</cStat>"), std::string::npos) << nota;
  const std::string retorno = instalacao.Valor("select DOCUMENTDATA from qzevsaida");
  EXPECT_NE(retorno.find("100"), std::string::npos) << retorno;

  // Mailed with the login typed on the screen, the DANFE with the PNG logo.
  const auto mensagens = smtp.Mensagens();
  ASSERT_EQ(mensagens.size(), 1u) << log;
  EXPECT_TRUE(mensagens[0].Tls);
  EXPECT_EQ(mensagens[0].Usuario, kUsuarioEmail);
  std::string pdf;
  for (const auto& anexo : mensagens[0].Anexos)
    if (anexo.Tipo == "application/pdf") pdf = anexo.Conteudo;
  ASSERT_FALSE(pdf.empty()) << "the mail went without the DANFE";
  GravaArquivo(arquivos / "danfe.pdf", pdf);
  std::string imagens;
  ASSERT_EQ(Executa("pdfimages -list '" + (arquivos / "danfe.pdf") + "'", &imagens), 0) << imagens;
  EXPECT_TRUE(std::regex_search(imagens, std::regex("image +96 +64 "))) << imagens;
  EXPECT_EQ(log.find("Bitmap image is not valid"), std::string::npos);

  // No password in clear in the installation's folder: database, connection
  // file, logs, working files.
  EXPECT_EQ(ArquivosCom(instalacao.Pasta(), certificado.senha), std::vector<std::string>{});
  EXPECT_EQ(ArquivosCom(instalacao.Pasta(), kSenhaEmail), std::vector<std::string>{});
}
