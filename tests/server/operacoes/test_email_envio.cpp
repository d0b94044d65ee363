// The e-mail sender against a real SMTP server on loopback (aiosmtpd):
// plain, implicit TLS and STARTTLS, authentication only when asked for and
// never without TLS,
// the MIME message as a standard parser reads it, and the failures.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CertificadosTeste.h"
#include "FakeSmtp.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uBase64.h"
#include "server/operacoes/uPexoEmail.h"

using namespace tezmo::test;
using tezmo::fakes::FakeSmtp;
using tezmo::fakes::TConfiguracaoFakeSmtp;
using tezmo::fakes::TModoSmtp;

namespace {

constexpr const char* kUsuario = "nfe@vorquel.teste";
constexpr const char* kSenha = "S3nh@-Secreta!";

class EmailEnvio : public ::testing::Test {
 protected:
  EmailEnvio() : autoridade(pastaCa.Caminho()) {
    OpcoesCertificado opcoes;
    opcoes.nome = "127.0.0.1";
    opcoes.servidor = true;
    certificadoServidor = autoridade.Emite(opcoes);
  }

  std::unique_ptr<FakeSmtp> Servidor(TModoSmtp modo, bool comUsuario = true, TConfiguracaoFakeSmtp configuracao = {}) {
    configuracao.Modo = modo;
    configuracao.ArquivoCertificado = certificadoServidor.arquivoCertificado;
    configuracao.ArquivoChave = certificadoServidor.arquivoChave;
    if (comUsuario) {
      configuracao.Usuario = kUsuario;
      configuracao.Senha = kSenha;
    }
    return std::make_unique<FakeSmtp>(configuracao);
  }

  TMensagemEmail Mensagem() {
    TMensagemEmail m;
    m.EnderecoRemetente = kUsuario;
    m.NomeRemetente = "Comércio de Peças São João Ltda";
    m.Destinatarios = {"cliente@destino.teste", "fiscal@destino.teste"};
    m.ResponderPara = m.Destinatarios;
    m.Assunto = "Nota Fiscal Eletrônica: 35241212345678000195550010000012341102030408";
    m.Corpo = "Prezado(a) cliente\r\n\r\nSegue em anexo NFe emitida em 10/12/2024\r\n\r\nAtenciosamente";
    m.Anexos = {{"35241212345678000195550010000012341102030408-nfe.xml", xml},
                {"35241212345678000195550010000012341102030408-nfe.pdf", pdf}};
    return m;
  }

  // The server an account of the mode meets in these tests. An account
  // without SSL ("Plain") meets a LAN server that offers STARTTLS without
  // requiring it: it logs in over STARTTLS, and relays in plain text only
  // without a login.
  static TModoSmtp ServidorDaConta(TModoSmtp conta) {
    return conta == TModoSmtp::Plain ? TModoSmtp::StartTlsOpcional : conta;
  }

  // A sender whose one-second pause before connecting is recorded, not slept.
  TPexoEmail SemPausa() {
      TPexoEmail email;
    email.SetEspera([this](int milissegundos) { pausas.push_back(milissegundos); });
    return email;
  }

  // One mail of the account in the mode's own way (a new sender each time,
  // as the emission makes one per mail); the error text when it fails.
  std::string EnviaConta(TModoSmtp modo, int porta, const std::string& servidor = "127.0.0.1",
                         const std::string& usuario = kUsuario, const std::string& senha = kSenha,
                         const std::string& arquivoCa = "") {
    TPexoEmail email = SemPausa();
    email.SetArquivoCa(arquivoCa.empty() ? autoridade.ArquivoCertificado() : arquivoCa);
    const TResultadoOperacao envio =
        modo == TModoSmtp::StartTls
            ? email.Enviar365(servidor, usuario, senha, porta, Mensagem(), 35)
            : email.Enviar(servidor, usuario, senha, porta, modo == TModoSmtp::Tls, Mensagem(), 35);
    return envio.xMotivo;
  }

  std::vector<int> pausas;
  PastaTemporaria pastaCa;
  AutoridadeTeste autoridade;
  CertificadoTeste certificadoServidor;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc><xNome>Peças & Cia</xNome></nfeProc>";
  // Binary with a NUL and a line of one dot, which SMTP would end the message on.
  static constexpr char kPdf[] = "%PDF-1.4\n\0\x01\xff\xfe binary\r\n\r\n.\r\nend";
  const std::string pdf = std::string(kPdf, sizeof kPdf - 1);
};

TEST_F(EmailEnvio, WithoutSslALoginGoesOverStartTlsAndTheMimeMessageArrivesAsAParserReadsIt) {
  auto servidor = Servidor(TModoSmtp::StartTlsOpcional);
  TPexoEmail email = SemPausa();
  email.SetArquivoCa(autoridade.ArquivoCertificado());
  ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", kUsuario, kSenha, servidor->Porta(), false, Mensagem(), 35)));
  EXPECT_EQ(pausas, std::vector<int>{1000});

  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  const auto& m = mensagens[0];
  EXPECT_TRUE(m.Autenticado);
  EXPECT_EQ(m.Usuario, kUsuario);
  EXPECT_TRUE(m.Tls);
  EXPECT_EQ(m.De, kUsuario);
  EXPECT_EQ(m.Para, (std::vector<std::string>{"cliente@destino.teste", "fiscal@destino.teste"}));
  EXPECT_EQ(m.Assunto, "Nota Fiscal Eletrônica: 35241212345678000195550010000012341102030408");
  EXPECT_EQ(m.Remetente, "Comércio de Peças São João Ltda <nfe@vorquel.teste>");
  EXPECT_EQ(m.Destinatarios, "cliente@destino.teste, fiscal@destino.teste");
  EXPECT_EQ(m.ResponderPara, "cliente@destino.teste, fiscal@destino.teste");
  EXPECT_EQ(m.Tipo, "multipart/mixed");
  EXPECT_NE(m.Corpo.find("Segue em anexo NFe emitida em 10/12/2024"), std::string::npos);
  ASSERT_EQ(m.Anexos.size(), 2u);
  EXPECT_EQ(m.Anexos[0].Nome, "35241212345678000195550010000012341102030408-nfe.xml");
  EXPECT_EQ(m.Anexos[0].Tipo, "application/xml");
  EXPECT_EQ(m.Anexos[0].Conteudo, xml);
  EXPECT_EQ(m.Anexos[1].Nome, "35241212345678000195550010000012341102030408-nfe.pdf");
  EXPECT_EQ(m.Anexos[1].Tipo, "application/pdf");
  EXPECT_EQ(m.Anexos[1].Conteudo, pdf);
  // The raw message holds the encoded words, never 8-bit header text.
  EXPECT_NE(m.Dados.find("Subject: =?UTF-8?B?"), std::string::npos);
}

// A DANFE of many pages as an attachment (every byte value, sizes that end
// on each of base64's three remainders): it arrives byte for byte, in lines
// of at most 76 characters of base64.
TEST_F(EmailEnvio, LargeBinaryAttachmentsArriveWholeInShortBase64Lines) {
  auto servidor = Servidor(TModoSmtp::Plain, false);
  TPexoEmail email = SemPausa();
  TMensagemEmail m = Mensagem();
  m.Anexos.clear();
  std::vector<std::string> conteudos;
  for (std::size_t tamanho : {300000u, 300001u, 300002u}) {
    std::string bytes(tamanho, '\0');
    for (std::size_t i = 0; i < tamanho; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    m.Anexos.push_back({"grande-" + std::to_string(tamanho) + ".pdf", bytes});
    conteudos.push_back(bytes);
  }
  ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", "", "", servidor->Porta(), false, m, 35)));

  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  ASSERT_EQ(mensagens[0].Anexos.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mensagens[0].Anexos[i].Nome, "grande-" + std::to_string(conteudos[i].size()) + ".pdf");
    EXPECT_EQ(mensagens[0].Anexos[i].Tipo, "application/pdf");
    EXPECT_TRUE(mensagens[0].Anexos[i].Conteudo == conteudos[i]) << "anexo " << i;
  }
  // The lines of base64 text (the attachments' bodies): none over 76.
  const std::string& dados = mensagens[0].Dados;
  std::size_t linhasBase64 = 0, longas = 0;
  for (std::size_t inicio = 0, fim; inicio < dados.size(); inicio = fim + 1) {
    fim = dados.find('\n', inicio);
    if (fim == std::string::npos) fim = dados.size();
    std::string linha = dados.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.empty() || linha.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
                             std::string::npos)
      continue;
    ++linhasBase64;
    if (linha.size() > 76) ++longas;
  }
  EXPECT_GT(linhasBase64, 3 * 400000u / 76);
  EXPECT_EQ(longas, 0u);
}

TEST_F(EmailEnvio, PlainAuthenticatesOnlyWhenUserAndPasswordAreBothGiven) {
  struct Caso {
    const char* usuario;
    const char* senha;
  };
  for (const Caso caso : {Caso{"", kSenha}, Caso{kUsuario, ""}, Caso{kUsuario, "   "}, Caso{"  ", "  "}}) {
    auto servidor = Servidor(TModoSmtp::Plain);
    TPexoEmail email = SemPausa();
    ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", caso.usuario, caso.senha, servidor->Porta(), false, Mensagem(), 35)));
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_FALSE(mensagens[0].Autenticado) << "[" << caso.usuario << "] [" << caso.senha << "]";
    EXPECT_TRUE(servidor->Autenticacoes().empty());
  }
}

// An account without SSL that logs in never sends its password over a plain
// connection: it requires STARTTLS, and a server that does not offer it gets
// no login and no mail.
TEST_F(EmailEnvio, APasswordNeverCrossesAPlainConnection) {
  auto comStartTls = Servidor(TModoSmtp::StartTls);
  TPexoEmail email = SemPausa();
  email.SetArquivoCa(autoridade.ArquivoCertificado());
  ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", kUsuario, kSenha, comStartTls->Porta(), false, Mensagem(), 35)));
  const auto mensagens = comStartTls->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_TRUE(mensagens[0].Tls);
  EXPECT_TRUE(mensagens[0].Autenticado);

  auto semTls = Servidor(TModoSmtp::Plain);
  TPexoEmail semStartTls = SemPausa();
  semStartTls.SetArquivoCa(autoridade.ArquivoCertificado());
  const std::string erro =
      TextoDaFalha(semStartTls.Enviar("127.0.0.1", kUsuario, kSenha, semTls->Porta(), false, Mensagem(), 35));
  EXPECT_EQ(erro.rfind("Erro ao enviar e-mail: [", 0), 0u) << erro;
  EXPECT_EQ(erro.find(kSenha), std::string::npos);
  EXPECT_TRUE(semTls->Autenticacoes().empty());
  EXPECT_TRUE(semTls->Mensagens().empty());
}

TEST_F(EmailEnvio, ImplicitTlsVerifiesTheServerAgainstTheConfiguredAuthorities) {
  auto servidor = Servidor(TModoSmtp::Tls);
  TPexoEmail email = SemPausa();
  email.SetArquivoCa(autoridade.ArquivoCertificado());
  ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", kUsuario, kSenha, servidor->Porta(), true, Mensagem(), 35)));
  auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_TRUE(mensagens[0].Tls);
  EXPECT_TRUE(mensagens[0].Autenticado);

  // Without the test authority the server's certificate is not trusted.
  TPexoEmail semCa = SemPausa();
  const std::string erro =
      TextoDaFalha(semCa.Enviar("127.0.0.1", kUsuario, kSenha, servidor->Porta(), true, Mensagem(), 35));
  EXPECT_EQ(erro.rfind("Erro ao enviar e-mail: [", 0), 0u) << erro;
  EXPECT_NE(erro.find("certificado do servidor de e-mail não confiável"), std::string::npos) << erro;
  EXPECT_NE(erro.find("certificate"), std::string::npos) << erro;
  EXPECT_EQ(servidor->Mensagens().size(), 1u);
}

TEST_F(EmailEnvio, Enviar365NegotiatesStartTlsAndAuthenticates) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  TPexoEmail email = SemPausa();
  email.SetArquivoCa(autoridade.ArquivoCertificado());
  ASSERT_TRUE(Sucesso(email.Enviar365("127.0.0.1", kUsuario, kSenha, servidor->Porta(), Mensagem(), 35)));
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_TRUE(mensagens[0].Tls);
  EXPECT_TRUE(mensagens[0].Autenticado);
  EXPECT_EQ(mensagens[0].Anexos.size(), 2u);
}

TEST_F(EmailEnvio, Enviar365RefusesAServerWithoutStartTls) {
  auto servidor = Servidor(TModoSmtp::Plain);
  TPexoEmail email = SemPausa();
  const std::string erro =
      TextoDaFalha(email.Enviar365("127.0.0.1", kUsuario, kSenha, servidor->Porta(), Mensagem(), 35));
  EXPECT_EQ(erro.rfind("Erro ao enviar e-mail: [", 0), 0u);
  EXPECT_TRUE(servidor->Mensagens().empty());
  // The password never went out in the clear.
  EXPECT_TRUE(servidor->Autenticacoes().empty());
}

TEST_F(EmailEnvio, ARefusedLoginFailsWithTheServersReasonAndNoPassword) {
  auto servidor = Servidor(TModoSmtp::StartTls);
  TPexoEmail email = SemPausa();
  email.SetArquivoCa(autoridade.ArquivoCertificado());
  const std::string erro =
      TextoDaFalha(email.Enviar365("127.0.0.1", kUsuario, "senha-errada", servidor->Porta(), Mensagem(), 35));
  EXPECT_EQ(erro.rfind("Erro ao enviar e-mail: [", 0), 0u);
  EXPECT_EQ(erro.back(), ']');
  EXPECT_NE(erro.find("usuário ou senha do e-mail recusados pelo servidor ("), std::string::npos) << erro;
  EXPECT_EQ(erro.find("senha-errada"), std::string::npos);
  EXPECT_EQ(servidor->Autenticacoes(), std::vector<std::string>{std::string(kUsuario) + " recusado"});
  EXPECT_TRUE(servidor->Mensagens().empty());
}

TEST_F(EmailEnvio, NoServerListeningIsAnError) {
  int porta = 0;
  {
    auto servidor = Servidor(TModoSmtp::Plain);
    porta = servidor->Porta();
  }
  TPexoEmail email = SemPausa();
  const std::string erro = TextoDaFalha(email.Enviar("127.0.0.1", "", "", porta, false, Mensagem(), 5));
  EXPECT_EQ(erro.rfind("Erro ao enviar e-mail: [", 0), 0u);
}

// The mails of one account, one after another, go over one connection: one
// login, and each of them whole.
TEST_F(EmailEnvio, MailsOfOneAccountShareOneConnection) {
  for (const TModoSmtp modo : {TModoSmtp::Plain, TModoSmtp::Tls, TModoSmtp::StartTls}) {
    SCOPED_TRACE(static_cast<int>(modo));
    auto servidor = Servidor(ServidorDaConta(modo));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(EnviaConta(modo, servidor->Porta()), "");
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), 3u);
    for (const auto& m : mensagens) {
      EXPECT_EQ(m.Sessao, 1);
      EXPECT_TRUE(m.Autenticado);
      EXPECT_TRUE(m.Tls);
      ASSERT_EQ(m.Anexos.size(), 2u);
      EXPECT_EQ(m.Anexos[0].Conteudo, xml);
      EXPECT_EQ(m.Anexos[1].Conteudo, pdf);
    }
    EXPECT_EQ(servidor->Autenticacoes(), std::vector<std::string>{std::string(kUsuario) + " aceito"});
  }
}

// A mail of another account, even to the same server, never goes over the
// first one's connection: a wrong password or another user is refused as
// on a new connection, and the server sees a connection of its own.
TEST_F(EmailEnvio, AccountsNeverShareAConnection) {
  PastaTemporaria outra;
  const std::string outroCa = outra / "mesma-autoridade.pem";
  GravaArquivo(outroCa, LeArquivo(autoridade.ArquivoCertificado()));
  struct Caso {
    const char* nome;
    TModoSmtp modo;
    std::string servidor, usuario, senha, arquivoCa;
    bool enviada;
  };
  const Caso casos[] = {
      {"senha errada", TModoSmtp::Plain, "127.0.0.1", kUsuario, "senha-errada", "", false},
      {"outro usuário", TModoSmtp::Plain, "127.0.0.1", "outro@vorquel.teste", kSenha, "", false},
      {"sem login", TModoSmtp::Plain, "127.0.0.1", "", "", "", true},
      {"outro nome do servidor", TModoSmtp::Plain, "localhost", kUsuario, kSenha, "", true},
      {"outro arquivo de autoridades", TModoSmtp::Tls, "127.0.0.1", kUsuario, kSenha, outroCa, true},
      {"senha errada com STARTTLS", TModoSmtp::StartTls, "127.0.0.1", kUsuario, "senha-errada", "", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto servidor = Servidor(ServidorDaConta(caso.modo));
    ASSERT_EQ(EnviaConta(caso.modo, servidor->Porta()), "");
    const std::string erro =
        EnviaConta(caso.modo, servidor->Porta(), caso.servidor, caso.usuario, caso.senha, caso.arquivoCa);
    const auto mensagens = servidor->Mensagens();
    if (caso.enviada) {
      EXPECT_EQ(erro, "");
      ASSERT_EQ(mensagens.size(), 2u);
      EXPECT_EQ(mensagens[1].Sessao, 2);
      EXPECT_EQ(mensagens[1].Autenticado, !caso.usuario.empty());
    } else {
      EXPECT_NE(erro.find("Login denied"), std::string::npos) << erro;
      ASSERT_EQ(mensagens.size(), 1u);
      const auto autenticacoes = servidor->Autenticacoes();
      ASSERT_EQ(autenticacoes.size(), 2u);
      EXPECT_EQ(autenticacoes[1], caso.usuario + " recusado");
    }
  }

  // Nor does a mail that requires STARTTLS go over the plain connection of
  // an account that relays without a login.
  auto servidor = Servidor(TModoSmtp::StartTlsOpcional);
  ASSERT_EQ(EnviaConta(TModoSmtp::Plain, servidor->Porta(), "127.0.0.1", "", ""), "");
  ASSERT_EQ(EnviaConta(TModoSmtp::StartTls, servidor->Porta()), "");
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_FALSE(mensagens[0].Tls);
  EXPECT_EQ(mensagens[1].Sessao, 2);
  EXPECT_TRUE(mensagens[1].Tls);
}

// A kept connection the server has closed since (it drops its idle
// clients) does not fail the next mail: it goes once, on a new connection.
TEST_F(EmailEnvio, AConnectionTheServerClosedDoesNotFailTheNextMail) {
  for (const TModoSmtp modo : {TModoSmtp::Plain, TModoSmtp::Tls, TModoSmtp::StartTls}) {
    SCOPED_TRACE(static_cast<int>(modo));
    auto servidor = Servidor(ServidorDaConta(modo));
    ASSERT_EQ(EnviaConta(modo, servidor->Porta()), "");
    servidor->FechaConexoes();
    ASSERT_EQ(EnviaConta(modo, servidor->Porta()), "");
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), 2u);
    EXPECT_EQ(mensagens[1].Sessao, 2);
    EXPECT_TRUE(mensagens[1].Autenticado);
  }
}

// A server that ends a connection at the MAIL after its limit of messages
// (421): the mail refused before any of it went out goes once more on a new
// connection, without a second pause, and arrives once.
TEST_F(EmailEnvio, AMailRefusedOnAKeptConnectionBeforeItWentOutGoesOnANewOne) {
  for (const TModoSmtp modo : {TModoSmtp::Plain, TModoSmtp::StartTls}) {
    SCOPED_TRACE(static_cast<int>(modo));
    TConfiguracaoFakeSmtp limite;
    limite.MensagensPorSessao = 1;
    auto servidor = Servidor(ServidorDaConta(modo), true, limite);
    pausas.clear();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(EnviaConta(modo, servidor->Porta()), "");
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(mensagens[i].Sessao, i + 1);
      EXPECT_EQ(mensagens[i].Anexos.size(), 2u);
    }
    EXPECT_EQ(pausas, std::vector<int>(modo == TModoSmtp::StartTls ? 0 : 3, 1000));
  }
}

// A mail whose data went out on a kept connection and was then refused is
// a failure, never sent again (the server may have kept it); the next mail
// goes as usual.
TEST_F(EmailEnvio, AMailWhoseDataWentOutIsNeverSentAgain) {
  TConfiguracaoFakeSmtp recusa;
  recusa.RecusaMensagem = 2;
  auto servidor = Servidor(ServidorDaConta(TModoSmtp::Plain), true, recusa);
  ASSERT_EQ(EnviaConta(TModoSmtp::Plain, servidor->Porta()), "");
  const std::string erro = EnviaConta(TModoSmtp::Plain, servidor->Porta());
  EXPECT_EQ(erro.rfind("Erro ao enviar e-mail: [", 0), 0u) << erro;
  EXPECT_EQ(servidor->SessoesRecusadas(), std::vector<std::string>{"1"});
  EXPECT_EQ(servidor->Mensagens().size(), 1u);
  ASSERT_EQ(EnviaConta(TModoSmtp::Plain, servidor->Porta()), "");
  EXPECT_EQ(servidor->Mensagens().size(), 2u);
  EXPECT_EQ(servidor->SessoesRecusadas().size(), 1u);
}

TEST_F(EmailEnvio, HeaderTextCannotAddHeadersOrRecipients) {
  auto servidor = Servidor(TModoSmtp::Plain, false);
  TMensagemEmail m = Mensagem();
  m.Assunto = "Nota\r\nBcc: intruso@fora.teste";
  m.NomeRemetente = "Loja \"A\" <x@y>\r\nBcc: intruso@fora.teste";
  // The last one is longer than SMTP carries.
  m.Destinatarios = {"cliente@destino.teste", "x@y>\r\nBcc: <intruso@fora.teste", "sem-arroba", "",
                     std::string(250, 'a') + "@destino.teste"};
  TPexoEmail email = SemPausa();
  ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", "", "", servidor->Porta(), false, m, 35)));
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].Para, std::vector<std::string>{"cliente@destino.teste"});
  EXPECT_EQ(mensagens[0].Dados.find("\nBcc:"), std::string::npos);
  EXPECT_EQ(mensagens[0].Destinatarios, "cliente@destino.teste");
}

TEST_F(EmailEnvio, WithoutAnyValidRecipientNothingIsSent) {
  auto servidor = Servidor(TModoSmtp::Plain, false);
  TMensagemEmail m = Mensagem();
  m.Destinatarios = {"", "nenhum"};
  TPexoEmail email = SemPausa();
  const std::string erro = TextoDaFalha(email.Enviar("127.0.0.1", "", "", servidor->Porta(), false, m, 35));
  EXPECT_EQ(erro, "Erro ao enviar e-mail: [nenhum destinatário válido]");
}

// A server that has no mailbox for a recipient answers its RCPT 550: the
// mail still goes to every other recipient, and the sender names the
// refused ones with the server's answer; only a mail no recipient was
// taken for fails, naming them all. An answer of endless continuation
// lines is kept only to its first 512 characters.
TEST_F(EmailEnvio, ARefusedMailboxCostsOnlyItsOwnMail) {
  struct Caso {
    const char* nome;
    std::vector<std::string> inexistentes;
    std::vector<std::string> entregues;
    int continuacoes;  // "550-" lines of the refusal before its last
  } casos[] = {
      {"one of two refused", {"fiscal@destino.teste"}, {"cliente@destino.teste"}, 0},
      {"both refused", {"cliente@destino.teste", "fiscal@destino.teste"}, {}, 0},
      {"one refused with a long answer", {"fiscal@destino.teste"}, {"cliente@destino.teste"}, 200},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TConfiguracaoFakeSmtp configuracao;
    configuracao.CaixasInexistentes = caso.inexistentes;
    configuracao.ContinuacoesRecusa = caso.continuacoes;
    auto servidor = Servidor(TModoSmtp::Plain, false, configuracao);
    TPexoEmail email = SemPausa();
    const TResultadoOperacao envio = email.Enviar("127.0.0.1", "", "", servidor->Porta(), false, Mensagem(), 35);
    EXPECT_EQ(servidor->CaixasRecusadas(), caso.inexistentes);
    std::string recusados;
    for (const std::string& r : caso.inexistentes)
      recusados += (recusados.empty() ? "" : "; ") + r + " (550 5.1.1 <" + r + ">: caixa postal inexistente)";
    if (caso.entregues.empty()) {
      EXPECT_EQ(TextoDaFalha(envio),
                "Erro ao enviar e-mail: [nenhum destinatário aceito pelo servidor de e-mail: " + recusados + "]");
      EXPECT_TRUE(servidor->Mensagens().empty());
      continue;
    }
    ASSERT_TRUE(Sucesso(envio));
    if (caso.continuacoes == 0) {
      EXPECT_EQ(email.DestinatariosRecusados(), recusados);
    } else {
      // Some 15,000 characters sent: the address and the answer's start.
      const std::string& r = caso.inexistentes[0];
      const std::string texto = email.DestinatariosRecusados();
      EXPECT_EQ(texto.rfind(r + " (550-5.1.1 <" + r + ">: caixa postal inexistente (linha 1 de 201) 550-", 0), 0u)
          << texto;
      EXPECT_LE(texto.size(), r.size() + std::string(" ()").size() + 512) << texto;
    }
    const auto mensagens = servidor->Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].Para, caso.entregues);
    ASSERT_EQ(mensagens[0].Anexos.size(), 2u);
    EXPECT_EQ(mensagens[0].Anexos[1].Conteudo, pdf);
  }
}

// Forty recipients: To and Reply-To are folded between addresses, so no
// line of the message reaches the 998 characters the server takes, and a
// parser reads every address back.
TEST_F(EmailEnvio, ManyRecipientsAreFoldedIntoLinesTheServerTakes) {
  auto servidor = Servidor(TModoSmtp::Plain, false);
  TMensagemEmail m = Mensagem();
  m.Destinatarios.clear();
  std::string lista;
  for (int i = 1; i <= 40; ++i) {
    m.Destinatarios.push_back("departamento.fiscal." + std::to_string(i) + "@cliente-atacadista.teste");
    lista += (lista.empty() ? "" : ", ") + m.Destinatarios.back();
  }
  m.ResponderPara = m.Destinatarios;
  TPexoEmail email = SemPausa();
  ASSERT_TRUE(Sucesso(email.Enviar("127.0.0.1", "", "", servidor->Porta(), false, m, 35)));
  const auto mensagens = servidor->Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].Para, m.Destinatarios);
  EXPECT_EQ(mensagens[0].Destinatarios, lista);
  EXPECT_EQ(mensagens[0].ResponderPara, lista);
  std::size_t inicio = 0, maior = 0;
  for (std::size_t fim; (fim = mensagens[0].Dados.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    maior = std::max(maior, fim - inicio);
  EXPECT_LE(maior, 998u);
}

TEST(EmailCabecalho, EncodedWordsSplitBetweenWholeCharacters) {
  for (const std::string& texto :
       {std::string("Nota Fiscal Eletrônica: 35241212345678000195550010000012341102030408"),
        std::string("ação ação ação ação ação ação ação ação ação ação ação ação ação"), std::string("é")}) {
    const std::string codificado = CodificaCabecalhoEmail(texto);
    std::string devolvido;
    std::size_t inicio = 0;
    while (inicio < codificado.size()) {
      std::size_t fim = codificado.find(' ', inicio);
      if (fim == std::string::npos) fim = codificado.size();
      const std::string palavra = codificado.substr(inicio, fim - inicio);
      EXPECT_LE(palavra.size(), 75u);
      ASSERT_EQ(palavra.rfind("=?UTF-8?B?", 0), 0u);
      const std::string decodificado = DecodeBase64(palavra.substr(10, palavra.size() - 12));
      // Each word holds whole characters: it does not start with a
      // continuation byte.
      EXPECT_NE(static_cast<unsigned char>(decodificado[0]) & 0xC0, 0x80);
      devolvido += decodificado;
      inicio = fim + 1;
    }
    EXPECT_EQ(devolvido, texto);
  }
}

TEST(EmailCabecalho, AddressListsSplitAtSemicolonsAndCommas) {
  EXPECT_EQ(SeparaEnderecosEmail(" a@x.teste; b@y.teste ,c@z.teste;; "),
            (std::vector<std::string>{"a@x.teste", "b@y.teste", "c@z.teste"}));
  EXPECT_TRUE(SeparaEnderecosEmail("  ").empty());
}

}  // namespace
