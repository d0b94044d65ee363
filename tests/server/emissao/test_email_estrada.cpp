// The e-mail step of an emission (TPexoEnvio::EnviaEmail): the stored
// nfeProc and its DANFE PDF (the stored one, or one drawn for the mail)
// mailed through the company's account to a real SMTP server on loopback
// (implicit TLS, STARTTLS: an account without SSL that logs in takes
// STARTTLS).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "SenhaSemLugarTeste.h"
#include "TestSupport.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/xml/uXmlExterno.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/uPassosDosTipos.h"

using namespace tezmo::test;
using tezmo::fakes::FakeSmtp;
using tezmo::fakes::TAnexoSmtp;
using tezmo::fakes::TConfiguracaoFakeSmtp;
using tezmo::fakes::TModoSmtp;

namespace {

// What pdftotext reads of a PDF, and pdfimages' list of its pictures.
struct LeituraPdf {
  std::string texto, imagens;
};
LeituraPdf LePdf(const std::string& bytes) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "anexo.pdf", bytes);
  LeituraPdf leitura;
  Executa("pdftotext -enc UTF-8 '" + (pasta / "anexo.pdf") + "' - 2>&1", &leitura.texto);
  Executa("pdfimages -list '" + (pasta / "anexo.pdf") + "' 2>&1", &leitura.imagens);
  return leitura;
}

// The access key as the DANFE prints it: groups of four digits.
std::string ChaveComPontos(const std::string& chave) {
  std::string texto;
  for (std::size_t i = 0; i < chave.size(); ++i) texto += (i && i % 4 == 0 ? "." : "") + chave.substr(i, 1);
  return texto;
}

constexpr const char* kUsuario = "nfe@empresa.teste";
constexpr const char* kSenha = "Senha-Do-Email#42";
const std::string kPdf = std::string("%PDF-1.4\n\0\xff DANFE de teste\n%%EOF\n", 30);

class EmailEstrada : public ::testing::Test {
 protected:
  void SetUp() override { estrada.InsereEmpresa(kCnpjEmpresa); }

  // A server that takes kUsuario with `senha`, and has no mailbox for
  // `inexistentes`.
  std::unique_ptr<FakeSmtp> Servidor(TModoSmtp modo, const std::string& senha = kSenha,
                                     const std::vector<std::string>& inexistentes = {}) {
    TConfiguracaoFakeSmtp configuracao;
    configuracao.Modo = modo;
    configuracao.CaixasInexistentes = inexistentes;
    configuracao.ArquivoCertificado = estrada.CertificadoServidor().arquivoCertificado;
    configuracao.ArquivoChave = estrada.CertificadoServidor().arquivoChave;
    configuracao.Usuario = kUsuario;
    configuracao.Senha = senha;
    return std::make_unique<FakeSmtp>(configuracao);
  }

  // The company's account, its password stored protected.
  void Conta(const std::string& envia, int porta, const std::string& ssl = "N", const std::string& office365 = "N",
             const std::string& senha = kSenha) {
    estrada.Instalacao().Executa(
        "update QZEV_EMPRESAS set ENVIA_EMAIL = :ENVIA, SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
        " USUARIO_EMAIL = :USUARIO, SENHA_EMAIL = :SENHA, UTILIZA_SSL_EMAIL = :SSL, UTILIZA_OFFICE_365 = :O365",
        {{"ENVIA", TValor::Texto(envia)},
         {"PORTA", TValor::Inteiro(porta)},
         {"USUARIO", TValor::Texto(kUsuario)},
         {"SENHA", TValor::Texto(ProtegeSenha(senha, LugarEmail()))},
         {"SSL", TValor::Texto(ssl)},
         {"O365", TValor::Texto(office365)}});
  }

  static TLugarSenha LugarEmail(const std::string& cnpj = kCnpjEmpresa) {
    return LugarSenhaEmpresa(kColunaSenhaEmail, cnpj, "1", "1");
  }

  // An authorised, printed emission: the nfeProc and its PDF stored.
  std::int64_t Autorizada(const std::string& email = "", const std::string& chave = kChave400) {
    const auto sequencia = estrada.InsereEnvio(Nfe400(), 1, "4.00", chave, kCnpjEmpresa, "", email);
    EXPECT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
    estrada.Instalacao().Executa("update qzevnotas set danfe_nfe = :PDF", {{"PDF", TValor::Bytes(kPdf)}});
    estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8 where SEQUENCIA = :SEQ",
                                 {{"SEQ", TValor::Inteiro(sequencia)}});
    return sequencia;
  }

  // The NF-e's cancellation registered by SEFAZ (the stand-in's event
  // service) through the event road, from the ERP's request on: the event
  // is stored with the document (XML_CANC).
  void Cancela() {
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00' where COD_WEBSERVICE = 1",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
    TEventoXML leitor;
    leitor.SetBaseConfiguracao(ConfiguracaoNFe->BancoSrv().Conexao());
    leitor.SetEmpresa(std::string(kCnpjEmpresa) + "@1@1");
    ASSERT_NO_THROW(leitor.LerRequisicao(std::string("0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110111") +
                                         kChave400 + "01;35;2;" + kCnpjEmpresa + ";" + kChave400 +
                                         ";2024-12-10T10:15:30-03:00;110111;1;1.00\n"
                                         "3100;1.00;Cancelamento;135240000000001;Cancelamento por erro de digitacao\n"));
    ASSERT_NO_THROW(leitor.GravaRequisicao(1, "EVENTO"));
    const TResultadoOperacao resultado = estrada.Executa(&TTipoRequisicao::envio, leitor.Sequencia(), "EVENTO");
    ASSERT_TRUE(resultado.sucesso) << resultado.cStat.Texto() << " " << resultado.xMotivo;
  }

  std::string Nota(const std::string& coluna) { return estrada.Instalacao().Valor("select " + coluna + " from qzevnotas"); }

  static bool PastaWorkVazia() { return std::filesystem::is_empty(PastaPrograma() + "Work"); }

  TEstradaEnvio estrada;
};

TEST_F(EmailEstrada, TheStoredXmlAndPdfGoToTheAddresseeOfTheNfe) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada();
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
  auto operacao = estrada.Operacao(sequencia);  // the e-mail reads the row the final step left
  const TResultadoOperacao resultado = operacao->EnviaEmail();
  EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
  EXPECT_EQ(resultado.cStat.Texto(), "9900");
  EXPECT_EQ(resultado.xMotivo, "");

  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  const auto& m = mensagens[0];
  EXPECT_EQ(m.Assunto, std::string("Nota Fiscal Eletrônica: ") + kChave400);
  EXPECT_EQ(m.Para, std::vector<std::string>{kEmailDestinatario});
  EXPECT_EQ(m.ResponderPara, kEmailDestinatario);
  EXPECT_EQ(m.De, kUsuario);
  EXPECT_EQ(m.Remetente, std::string("Comércio de Peças São João Ltda <") + kUsuario + ">");
  EXPECT_TRUE(m.Autenticado);
  EXPECT_TRUE(m.Tls) << "an account without SSL that logs in goes over STARTTLS";
  EXPECT_EQ(m.Corpo, std::string("Prezado(a) cliente\r\n\r\nSegue em anexo NFe: ") + kChave400 +
                         " emitida em 2024-12-10T10:15:30-03:00\r\n\r\nAtenciosamente\r\n\r\nComércio de Peças São João Ltda");
  ASSERT_EQ(m.Anexos.size(), 2u);
  EXPECT_EQ(m.Anexos[0].Nome, std::string(kChave400) + "-nfe.xml");
  EXPECT_EQ(m.Anexos[0].Conteudo, estrada.XmlNota());
  EXPECT_EQ(m.Anexos[1].Nome, std::string(kChave400) + "-nfe.pdf");
  EXPECT_EQ(m.Anexos[1].Conteudo, kPdf);

  EXPECT_TRUE(PastaWorkVazia());
  const std::string log = estrada.Instalacao().LogDoDia();
  EXPECT_NE(log.find(std::string("Iniciando rotina de envio de e-mail da NF-e: [") + kChave400 + "]"),
            std::string::npos);
  EXPECT_NE(log.find(std::string("Finalizando rotina de envio de e-mail da NF-e: [") + kChave400 + "]"),
            std::string::npos);
  EXPECT_EQ(log.find(kSenha), std::string::npos);
}

// The attachments go from memory: the mail leaves nothing in Work/ and
// does not need it (a Work that is a file, where nothing can be written,
// still mails both whole, and the log tells of no attachment missing).
TEST_F(EmailEstrada, TheAttachmentsNeverTouchTheWorkFolder) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada();
  const std::string work = PastaPrograma() + "Work";
  ASSERT_TRUE(PastaWorkVazia());
  std::filesystem::remove(work);
  GravaArquivo(work, "");
  const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
  std::filesystem::remove(work);
  std::filesystem::create_directory(work);
  EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  ASSERT_EQ(mensagens[0].Anexos.size(), 2u);
  EXPECT_EQ(mensagens[0].Anexos[0].Tipo, "application/xml");
  EXPECT_EQ(mensagens[0].Anexos[0].Conteudo, estrada.XmlNota());
  EXPECT_EQ(mensagens[0].Anexos[1].Tipo, "application/pdf");
  EXPECT_EQ(mensagens[0].Anexos[1].Conteudo, kPdf);
  EXPECT_EQ(estrada.Instalacao().LogDoDia().find("Erro ao gravar anexo"), std::string::npos);
}

// The mail's DANFE: the one the printing step stored while the NF-e stands;
// one drawn for the mail, read back with pdftotext and pdfimages, when none
// was stored or the NF-e was cancelled since, then with the CANCELADO
// picture (225 x 286, the page's only one: the company has no logo). The
// monitor's resend of a cancelled NF-e is drawn the same way.
TEST_F(EmailEstrada, TheDanfeIsDrawnForTheMailWhenNoneIsStoredOrTheNfeIsCancelled) {
  const auto aplicacao = AplicacaoOffscreen();
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto emissao = Autorizada();
  Cancela();
  const std::string cancelamento = Nota("XML_CANC");
  ASSERT_NE(cancelamento.find("<tpEvento>110111</tpEvento>"), std::string::npos) << cancelamento;
  const auto reenvio = estrada.InsereEnvio(estrada.XmlNota(), 8, "4.00", kChave400, kCnpjEmpresa, "", "reenvio@cliente.teste");
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set TIPO_KIND = 'AQUISICAO', KIND = 9 where SEQUENCIA = :SEQ",
                               {{"SEQ", TValor::Inteiro(reenvio)}});

  struct Caso {
    const char* nome;
    bool danfeArmazenado, cancelada, reenvio;
    bool desenhado;  // otherwise the stored one goes
  };
  for (const Caso caso : {Caso{"stored, not cancelled", true, false, false, false},
                          Caso{"none stored", false, false, false, true},
                          Caso{"stored before the cancellation", true, true, false, true},
                          Caso{"cancelled, none stored", false, true, false, true},
                          Caso{"the monitor's resend of a cancelled NF-e", true, true, true, true}}) {
    SCOPED_TRACE(caso.nome);
    estrada.Instalacao().Executa("update qzevnotas set danfe_nfe = :PDF, XML_CANC = :CANC",
                                 {{"PDF", caso.danfeArmazenado ? TValor::Bytes(kPdf) : TValor()},
                                  {"CANC", caso.cancelada ? TValor::Texto(cancelamento) : TValor()}});
    const std::size_t enviadas = servidor->Mensagens().size();
    const TResultadoOperacao resultado = estrada.Operacao(caso.reenvio ? reenvio : emissao)->EnviaEmail();
    EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), enviadas + 1);
    ASSERT_EQ(mensagens.back().Anexos.size(), 2u);
    const TAnexoSmtp& anexo = mensagens.back().Anexos[1];
    EXPECT_EQ(anexo.Nome, std::string(kChave400) + "-nfe.pdf");
    EXPECT_EQ(anexo.Tipo, "application/pdf");
    if (!caso.desenhado) {
      EXPECT_EQ(anexo.Conteudo, kPdf);
      continue;
    }
    EXPECT_NE(anexo.Conteudo, kPdf);
    ASSERT_EQ(anexo.Conteudo.rfind("%PDF-", 0), 0u);
    const LeituraPdf pdf = LePdf(anexo.Conteudo);
    EXPECT_NE(pdf.texto.find("DANFE"), std::string::npos) << pdf.texto;
    EXPECT_NE(pdf.texto.find(ChaveComPontos(kChave400)), std::string::npos) << pdf.texto;
    EXPECT_EQ(std::regex_search(pdf.imagens, std::regex(R"( image +225 +286 )")), caso.cancelada) << pdf.imagens;
  }
  EXPECT_EQ(estrada.Instalacao().LogDoDia().find("Erro ao gravar anexo"), std::string::npos);
  EXPECT_TRUE(PastaWorkVazia());
}

// The company's mails go over one connection while its account stays the
// same; an account changed since (a new password) gets a connection of its
// own, on which the old login does not carry over.
TEST_F(EmailEstrada, TheMailsOfAnAccountShareAConnectionUntilTheAccountChanges) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta(), "N", "S");
  const auto sequencia = Autorizada();
  for (int i = 0; i < 2; ++i) {
    const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
    EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
  }
  auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[0].Sessao, 1);
  EXPECT_EQ(mensagens[1].Sessao, 1);

  Conta("S", servidor->Porta(), "N", "S", "senha-trocada");
  const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9921");
  EXPECT_NE(resultado.xMotivo.find("usuário ou senha do e-mail recusados pelo servidor"), std::string::npos)
      << resultado.xMotivo;
  EXPECT_EQ(servidor->Mensagens().size(), 2u);
  EXPECT_EQ(servidor->Autenticacoes(),
            (std::vector<std::string>{std::string(kUsuario) + " aceito", std::string(kUsuario) + " recusado"}));
}

TEST_F(EmailEstrada, TheRequestsOwnRecipientsTakePrecedence) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada("fiscal@cliente.teste; compras@cliente.teste");
  EXPECT_TRUE(estrada.Operacao(sequencia)->EnviaEmail().sucesso);
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].Para, (std::vector<std::string>{"fiscal@cliente.teste", "compras@cliente.teste"}));
}

// The envelope's and the From's sender: the account's "e-Mail do Remetente"
// when it is an address, else its user; a LAN relay without a user mails
// with the former, in plain text and without a login. Neither an address:
// nothing goes, and the row, the result and the log say why.
TEST_F(EmailEstrada, TheSenderIsTheAccountsSenderAddressOrElseItsUser) {
  struct Caso {
    const char* nome;
    std::string usuario, remetente;
    std::string enviadoPor;  // empty: not sent
    bool autenticado;
  } casos[] = {
      {"a LAN relay without a user", "", "nfe@empresa.teste", "nfe@empresa.teste", false},
      {"a login with a sender address of its own", kUsuario, "vendas@empresa.teste", "vendas@empresa.teste", true},
      {"a sender that is not an address", kUsuario, "Vendas", kUsuario, true},
      {"no sender", kUsuario, "", kUsuario, true},
      {"neither is an address", "nfe", "", "", false},
      {"neither is given", "", "", "", false},
  };
  auto servidor = Servidor(TModoSmtp::StartTlsOpcional);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    estrada.Instalacao().Executa("update QZEV_EMPRESAS set USUARIO_EMAIL = :USUARIO, EMAIL_ENVIO = :REMETENTE",
                                 {{"USUARIO", TValor::Texto(caso.usuario)},
                                  {"REMETENTE", TValor::Texto(caso.remetente)}});
    estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8, CODIGO_STATUS = 9920");
    const std::size_t enviadas = servidor->Mensagens().size();
    const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
    const auto mensagens = servidor->Mensagens();
    if (caso.enviadoPor.empty()) {
      const std::string motivo = "remetente inválido: nem o e-Mail do Remetente [" + caso.remetente +
                                 "] nem o Usuário [" + caso.usuario + "] da conta é um endereço de e-mail";
      EXPECT_EQ(resultado.cStat.Texto(), "9921");
      EXPECT_EQ(resultado.xMotivo, "Erro ao enviar e-mail: [" + motivo + "]");
      EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9921");
      EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"), resultado.xMotivo);
      EXPECT_NE(estrada.Instalacao().LogDoDia().find(std::string("Erro ao enviar e-mail da NF-e: [") + kChave400 +
                                                     "] - [" + motivo + "]"),
                std::string::npos);
      EXPECT_EQ(mensagens.size(), enviadas);
      continue;
    }
    EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
    ASSERT_EQ(mensagens.size(), enviadas + 1);
    EXPECT_EQ(mensagens.back().De, caso.enviadoPor);
    EXPECT_EQ(mensagens.back().Remetente, "Comércio de Peças São João Ltda <" + caso.enviadoPor + ">");
    EXPECT_EQ(mensagens.back().Autenticado, caso.autenticado);
    EXPECT_EQ(mensagens.back().Tls, caso.autenticado) << "only a login needs STARTTLS";
    if (caso.autenticado) {
      EXPECT_EQ(mensagens.back().Usuario, kUsuario);
    }
  }
}

// "Enviar PDF do DANFE" (ENVIA_DANFE): "N" mails the XML alone; "S" and
// an empty box both mail the XML and the DANFE.
TEST_F(EmailEstrada, TheDanfeGoesUnlessTheCompanySaysNo) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada();
  const struct {
    TValor enviaDanfe;
    std::size_t anexos;
  } casos[] = {{TValor::Texto("N"), 1}, {TValor::Texto("S"), 2}, {TValor(), 2}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.enviaDanfe.AsString());
    estrada.Instalacao().Executa("update QZEV_EMPRESAS set ENVIA_DANFE = :DANFE", {{"DANFE", caso.enviaDanfe}});
    const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
    EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
    const auto mensagens = servidor->Mensagens();
    ASSERT_FALSE(mensagens.empty());
    const auto& anexos = mensagens.back().Anexos;
    ASSERT_EQ(anexos.size(), caso.anexos);
    EXPECT_EQ(anexos[0].Nome, std::string(kChave400) + "-nfe.xml");
    EXPECT_EQ(anexos[0].Conteudo, estrada.XmlNota());
    if (caso.anexos == 2) {
      EXPECT_EQ(anexos[1].Conteudo, kPdf);
    }
  }
}

// Of the request's two recipients the server has no mailbox for one (550):
// the other gets the mail, the row keeps its authorisation with the
// refused one named after its text, and the daily log names it. When the
// server takes neither, the e-mail fails with both named.
TEST_F(EmailEstrada, ARefusedRecipientIsNamedAndTheOthersGetTheMail) {
  const std::string kBom = "compras@cliente.teste", kInexistente = "inexistente@cliente.teste";
  const auto recusa = [](const std::string& endereco) {
    return endereco + " (550 5.1.1 <" + endereco + ">: caixa postal inexistente)";
  };
  const struct {
    const char* nome;
    std::vector<std::string> inexistentes;
  } casos[] = {{"one refused", {kInexistente}}, {"both refused", {kBom, kInexistente}}};
  const auto sequencia = Autorizada(kBom + "; " + kInexistente);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto servidor = Servidor(TModoSmtp::StartTls, kSenha, caso.inexistentes);
    Conta("S", servidor->Porta());
    // As the ERP's line leaves it: the e-mail under way.
    estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8, CODIGO_STATUS = 9920");
    const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
    const auto mensagens = servidor->Mensagens();
    const std::string log = estrada.Instalacao().LogDoDia();
    if (caso.inexistentes.size() == 2) {
      EXPECT_FALSE(resultado.sucesso);
      EXPECT_EQ(resultado.cStat.Texto(), "9921");
      EXPECT_EQ(resultado.xMotivo, "Erro ao enviar e-mail: [nenhum destinatário aceito pelo servidor de e-mail: " +
                                       recusa(kBom) + "; " + recusa(kInexistente) + "]");
      EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9921");
      EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"), resultado.xMotivo);
      EXPECT_TRUE(mensagens.empty());
      continue;
    }
    const std::string recusados = "e-mail recusado pelo servidor para: [" + recusa(kInexistente) + "]";
    EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
    EXPECT_EQ(resultado.cStat.Texto(), "9900");
    EXPECT_EQ(resultado.xMotivo, recusados);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");
    EXPECT_EQ(estrada.Coluna(sequencia, "DESCR_STATUS"), "Autorizado o uso da NF-e - " + recusados);
    EXPECT_NE(log.find(std::string("E-mail da NF-e: [") + kChave400 + "] " + recusados), std::string::npos) << log;
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].Para, std::vector<std::string>{kBom});
    EXPECT_EQ(mensagens[0].Anexos.size(), 2u);
  }
}

TEST_F(EmailEstrada, ImplicitTlsAndStartTlsBothDeliver) {
  struct Caso {
    TModoSmtp modo;
    const char* ssl;
    const char* office365;
  };
  const auto sequencia = Autorizada();
  for (const Caso caso : {Caso{TModoSmtp::Tls, "S", "N"}, Caso{TModoSmtp::StartTls, "N", "S"}}) {
    auto servidor = Servidor(caso.modo);
    Conta("S", servidor->Porta(), caso.ssl, caso.office365);
    auto operacao = estrada.Operacao(sequencia);
    const TResultadoOperacao resultado = operacao->EnviaEmail();
    EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_TRUE(mensagens[0].Tls);
    EXPECT_TRUE(mensagens[0].Autenticado);
    EXPECT_EQ(mensagens[0].Anexos.size(), 2u);
  }
  EXPECT_TRUE(PastaWorkVazia());
}

TEST_F(EmailEstrada, ARefusedLoginEndsIn9921WithTheTextAndNoPasswordAnywhere) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta(), "N", "S", "senha-recusada");
  const auto sequencia = Autorizada();
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->EnviaEmail();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9921");
  EXPECT_EQ(resultado.xMotivo.rfind("Erro ao enviar e-mail: [", 0), 0u);
  EXPECT_NE(resultado.xMotivo.find("usuário ou senha do e-mail recusados pelo servidor"), std::string::npos)
      << resultado.xMotivo;
  EXPECT_EQ(resultado.xMotivo.find("senha-recusada"), std::string::npos);
  const std::string log = estrada.Instalacao().LogDoDia();
  EXPECT_NE(log.find(std::string("Erro ao enviar e-mail da NF-e: [") + kChave400 +
                     "] - [usuário ou senha do e-mail recusados pelo servidor ("),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("senha-recusada"), std::string::npos);
  EXPECT_TRUE(servidor->Mensagens().empty());
  EXPECT_TRUE(PastaWorkVazia());
}

TEST_F(EmailEstrada, ACompanyThatDoesNotMailLeavesNoFilesBehind) {
  auto servidor = Servidor(TModoSmtp::Plain);
  Conta("N", servidor->Porta());
  const auto sequencia = Autorizada();
  // The line is read from the stored nfeProc alone; the mail step loads
  // nothing for a company that does not mail.
  const std::uint64_t antes = LeiturasXmlExterno();
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
  EXPECT_EQ(LeiturasXmlExterno() - antes, 1u);
  auto operacao = estrada.Operacao(sequencia);
  const std::uint64_t antesDoEmail = LeiturasXmlExterno();
  const TResultadoOperacao resultado = operacao->EnviaEmail();
  EXPECT_EQ(LeiturasXmlExterno() - antesDoEmail, 0u);
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "100");
  EXPECT_TRUE(servidor->Mensagens().empty());
  EXPECT_TRUE(PastaWorkVazia());
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

TEST_F(EmailEstrada, TheMonitorsResendRowMailsTheStoredNfeProc) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  Autorizada();
  const auto reenvio = estrada.InsereEnvio(estrada.XmlNota(), 8, "4.00", kChave400, kCnpjEmpresa, "", "reenvio@cliente.teste");
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set TIPO_KIND = 'AQUISICAO', KIND = 9 where SEQUENCIA = :SEQ",
                               {{"SEQ", TValor::Inteiro(reenvio)}});
  auto operacao = estrada.Operacao(reenvio);
  const TResultadoOperacao resultado = operacao->EnviaEmail();
  EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].Para, std::vector<std::string>{"reenvio@cliente.teste"});
  EXPECT_EQ(mensagens[0].Anexos.at(0).Conteudo, estrada.XmlNota());
}

// Two NF-e of the company with one cNF (the ERP's is often random): each is
// authorised and stored under its own key, its row ends with SEFAZ's 100
// and the ERP's line with its own protocol, and each is mailed with its
// own document and a DANFE of its own number; the monitor's resend of the
// second mails the second.
TEST_F(EmailEstrada, TwoNfeWithOneCnfAreEachStoredAnsweredAndMailedWithTheirOwnDocument) {
  const auto aplicacao = AplicacaoOffscreen();
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  constexpr const char* kChaveMesmoCnf = "35241212345678000195550010000012351102030405";
  std::string outra = Nfe400();
  outra.replace(outra.find(kChave400), std::string(kChave400).size(), kChaveMesmoCnf);
  outra.replace(outra.find("<nNF>1234</nNF>"), 15, "<nNF>1235</nNF>");
  outra.replace(outra.find("<cDV>8</cDV>"), 12, "<cDV>5</cDV>");
  const auto primeira = estrada.InsereEnvio(Nfe400(), 1);
  const auto segunda = estrada.InsereEnvio(outra, 1, "4.00", kChaveMesmoCnf);
  for (const auto sequencia : {primeira, segunda}) {
    ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaEnvio().sucesso);
    EXPECT_EQ(estrada.Situacao(sequencia), Numero(TSituacaoRequisicao::srAutorizada));
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100") << estrada.Coluna(sequencia, "DESCR_STATUS");
  }
  const TResultado notas = estrada.Instalacao().Consulta(
      "select ID_NFCAPA, CHAVE_NFE, NRO_DOCUMENTO, XML from qzevnotas order by NRO_DOCUMENTO");
  ASSERT_EQ(notas.linhas.size(), 2u);
  const std::string chaves[] = {kChave400, kChaveMesmoCnf};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(notas.linhas[i][0].AsInteger(), 10203040);
    EXPECT_EQ(notas.linhas[i][1].AsString(), chaves[i]);
    EXPECT_EQ(notas.linhas[i][2].AsInteger(), 1234 + static_cast<int>(i));
    EXPECT_NE(notas.linhas[i][3].AsString().find("<chNFe>" + chaves[i] + "</chNFe>"), std::string::npos);
  }

  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");
  for (const auto sequencia : {primeira, segunda}) {
    ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9920");  // its line written, its mail under way
    const TResultadoOperacao email = estrada.Operacao(sequencia)->EnviaEmail();
    EXPECT_TRUE(email.sucesso) << email.xMotivo;
    EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");  // mailed: its authorisation again
  }
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto campos = Campos(linhas[i]);
    EXPECT_EQ(campos[3], chaves[i]);
    EXPECT_EQ(campos[7], "100");
    EXPECT_EQ(campos[5], SeparaTagXml(notas.linhas[i][3].AsString(), "nProt", false));
  }
  EXPECT_NE(Campos(linhas[0])[5], Campos(linhas[1])[5]);

  const auto reenvio = estrada.InsereEnvio(notas.linhas[1][3].AsString(), 8, "4.00", kChaveMesmoCnf, kCnpjEmpresa,
                                           "", "reenvio@cliente.teste");
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set TIPO_KIND = 'AQUISICAO', KIND = 9 where SEQUENCIA = :SEQ",
                               {{"SEQ", TValor::Inteiro(reenvio)}});
  EXPECT_TRUE(estrada.Operacao(reenvio)->EnviaEmail().sucesso);

  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 3u);
  for (std::size_t m = 0; m < 3; ++m) {
    const std::size_t i = m == 0 ? 0 : 1;
    SCOPED_TRACE(chaves[i]);
    ASSERT_EQ(mensagens[m].Anexos.size(), 2u);
    EXPECT_EQ(mensagens[m].Anexos[0].Nome, chaves[i] + "-nfe.xml");
    EXPECT_EQ(mensagens[m].Anexos[0].Conteudo, notas.linhas[i][3].AsString());
    const LeituraPdf pdf = LePdf(mensagens[m].Anexos[1].Conteudo);
    EXPECT_NE(pdf.texto.find(ChaveComPontos(chaves[i])), std::string::npos) << pdf.texto;
  }
  EXPECT_EQ(mensagens[2].Para, std::vector<std::string>{"reenvio@cliente.teste"});
}

TEST_F(EmailEstrada, AnAccessKeyThatIsNotOneNamesNoFile) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada("", "../../../tmp/x");
  EXPECT_TRUE(estrada.Operacao(sequencia)->EnviaEmail().sucesso);
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  ASSERT_EQ(mensagens[0].Anexos.size(), 2u);
  EXPECT_EQ(mensagens[0].Anexos[0].Nome, "Req" + std::to_string(sequencia) + "-nfe.xml");
  EXPECT_EQ(mensagens[0].Anexos[1].Nome, "Req" + std::to_string(sequencia) + "-nfe.pdf");
  EXPECT_TRUE(PastaWorkVazia());
}

TEST_F(EmailEstrada, WithoutTheDocumentNothingIsMailed) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 3);
  auto operacao = estrada.Operacao(sequencia);
  const TResultadoOperacao resultado = operacao->EnviaEmail();
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9023");
  EXPECT_TRUE(servidor->Mensagens().empty());
}

// Whoever can write QZEV_EMPRESAS (the ERP shares the database) may copy a
// protected password into SENHA_EMAIL and point the account at a server of
// theirs: the certificate's password of the same company, or another
// company's e-mail password. The server here would take either one, yet the
// step never logs in nor sends: the value is refused as not this place's,
// and the row and the log say so without any password.
TEST_F(EmailEstrada, APasswordCopiedFromAnotherColumnOrCompanyIsNeverUsedToLogIn) {
  constexpr const char* kOutraEmpresa = "98765432000110";
  const std::string kSenhaCertificado = "Senha-Do-Certificado#7";
  estrada.InsereEmpresa(kOutraEmpresa, false);
  estrada.Instalacao().Executa(
      "update QZEV_EMPRESAS set PASSWD_CERTIFICADO = :CERT where CNPJ = :CNPJ",
      {{"CERT", TValor::Texto(ProtegeSenha(kSenhaCertificado,
                                           LugarSenhaEmpresa(kColunaSenhaCertificado, kCnpjEmpresa, "1", "1")))},
       {"CNPJ", TValor::Texto(kCnpjEmpresa)}});
  const struct {
    const char* caso;
    std::string copia;  // the statement that moves the value
    std::string senhaMovida;
  } casos[] = {
      {"the certificate's password of the company",
       "update QZEV_EMPRESAS set SENHA_EMAIL = PASSWD_CERTIFICADO where CNPJ = '" + std::string(kCnpjEmpresa) + "'",
       kSenhaCertificado},
      {"another company's e-mail password",
       "update QZEV_EMPRESAS set SENHA_EMAIL = (select SENHA_EMAIL from QZEV_EMPRESAS where CNPJ = '" +
           std::string(kOutraEmpresa) + "') where CNPJ = '" + kCnpjEmpresa + "'",
       kSenha},
  };
  const auto sequencia = Autorizada();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    auto servidor = Servidor(TModoSmtp::StartTls, caso.senhaMovida);
    Conta("S", servidor->Porta());
    estrada.Instalacao().Executa("update QZEV_EMPRESAS set SENHA_EMAIL = :EMAIL where CNPJ = :CNPJ",
                                 {{"EMAIL", TValor::Texto(ProtegeSenha(kSenha, LugarEmail(kOutraEmpresa)))},
                                  {"CNPJ", TValor::Texto(kOutraEmpresa)}});
    estrada.Instalacao().Executa(caso.copia);
    const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
    EXPECT_FALSE(resultado.sucesso);
    EXPECT_EQ(resultado.cStat.Texto(), "9921");
    EXPECT_EQ(resultado.xMotivo.rfind("Erro ao enviar e-mail: [Senha protegida de QZEV_EMPRESAS.SENHA_EMAIL, empresa " +
                                          FormataEmissor(kCnpjEmpresa, "1", "1") + " recusada",
                                      0),
              0u)
        << resultado.xMotivo;
    EXPECT_TRUE(servidor->Autenticacoes().empty()) << ::testing::PrintToString(servidor->Autenticacoes());
    EXPECT_TRUE(servidor->Mensagens().empty());
    const std::string log = estrada.Instalacao().LogDoDia();
    EXPECT_NE(log.find(std::string("Erro ao enviar e-mail da NF-e: [") + kChave400 + "] - [Senha protegida de"),
              std::string::npos);
    for (const std::string& senha : {caso.senhaMovida, std::string(kSenha), kSenhaCertificado}) {
      EXPECT_EQ(log.find(senha), std::string::npos);
      EXPECT_EQ(resultado.xMotivo.find(senha), std::string::npos);
    }
  }
}

// A password protected before values were bound to their place is still
// the account's password: the mail goes out with it.
TEST_F(EmailEstrada, AnUnboundPasswordOfAnOlderVersionStillLogsIn) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  estrada.Instalacao().Executa("update QZEV_EMPRESAS set SENHA_EMAIL = :SENHA",
                               {{"SENHA", TValor::Texto(SenhaSemLugar(kSenha, ArquivoChaveSenha()))}});
  const auto sequencia = Autorizada();
  const TResultadoOperacao resultado = estrada.Operacao(sequencia)->EnviaEmail();
  EXPECT_TRUE(resultado.sucesso) << resultado.xMotivo;
  ASSERT_EQ(servidor->Mensagens().size(), 1u);
  EXPECT_TRUE(servidor->Mensagens()[0].Autenticado);
}

// The server dies right after the ERP's line of an authorised NF-e was
// written, before its e-mail began (a run whose finalisation ends at the
// line): the row carries the e-mail's pending mark with the line, so the
// next start mails it, once, and the ERP gets no second line.
TEST_F(EmailEstrada, AServerThatDiesRightAfterTheLineStillMailsTheNfeAtItsNextStart) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada();
  TCatalogoPexo morreAposALinha = CatalogoPexo();
  for (TTipoRequisicao& tipo : morreAposALinha.tipos)
    if (tipo.tipoKind == kTipoKindEnvio)
      tipo.finalizacao.operacao = Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaFinal, {.exigeRequisicao = false});
  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida, std::move(morreAposALinha));
  ASSERT_EQ(estrada.Linhas().size(), 1u);
  EXPECT_EQ(estrada.Situacao(sequencia), 9);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9920");
  EXPECT_TRUE(servidor->Mensagens().empty());

  estrada.TiqueDoServidor(saida);
  EXPECT_EQ(servidor->Mensagens().size(), 1u);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100") << "once mailed, the row shows its authorisation";
  EXPECT_EQ(estrada.Linhas().size(), 1u);
  EXPECT_EQ(saida.Conta("Reenviando e-mail interrompido - Req: [" + std::to_string(sequencia) + "]"), 1);
}

// An e-mail that was marked under way and finds the company no longer
// mailing (or its document gone) leaves no mark behind: the row shows its
// outcome, and no later start mails it.
TEST_F(EmailEstrada, AnEmailMarkedUnderWayThatCannotGoLeavesTheRowWithItsOutcome) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  Conta("S", servidor->Porta());
  const auto sequencia = Autorizada();
  ASSERT_TRUE(estrada.Operacao(sequencia)->ExecutaFinal().sucesso);
  ASSERT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9920");
  Conta("N", servidor->Porta());
  const TResultadoOperacao semEmail = estrada.Operacao(sequencia)->EnviaEmail();
  EXPECT_EQ(semEmail.cStat.Texto(), "100");
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "100");

  Conta("S", servidor->Porta());
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set CODIGO_STATUS = 9920, XML_RETORNO = null where SEQUENCIA = :S",
                               {{"S", TValor::Inteiro(sequencia)}});
  estrada.Instalacao().Executa("delete from qzevnotas");
  const TResultadoOperacao semDocumento = estrada.Operacao(sequencia)->EnviaEmail();
  EXPECT_EQ(semDocumento.cStat.Texto(), "9023");
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9023");
  EXPECT_TRUE(servidor->Mensagens().empty());
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

}  // namespace
