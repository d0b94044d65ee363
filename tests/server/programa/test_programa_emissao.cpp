// The server program itself killed or stopped (SIGTERM) on the emission
// road: while SEFAZ holds the authorisation it made, before the
// authorisation was called, while the e-mail of the finalised NF-e is on
// its way (and again once the restart's e-mail failed), and in the printing
// step. Started again, the program settles the NF-e without sending it a
// second time and the ERP gets exactly one line, cStat 100. And the
// waits a run sets survive it: a lot SEFAZ is still processing (105) is
// asked for once per attempt, never answered as failed, and a restart keeps
// its next attempt; a restart inside a 656 pause makes no call to that
// service.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "FakeServidorMudo.h"
#include "FakeSmtp.h"
#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;
using tezmo::fakes::FakeServidorMudo;
using tezmo::fakes::FakeSmtp;
using tezmo::fakes::TConfiguracaoFakeSmtp;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TModoSmtp;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kUsuarioEmail = "nfe@empresa.teste";
constexpr const char* kSenhaEmail = "Senha-Do-Email#42";

class ProgramaEmissao : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor(); }
  void TearDown() override {
    if (pid_ > 0) Termina(SIGKILL);
  }

  // The NF-e of the fixtures waiting to be sent, as the intake leaves it.
  std::int64_t Emissao() {
    return ops.Estrada().InsereEnvio(Nfe400(), 0, "4.00", kChave400, kCnpjEmpresa, "", kEmailDestinatario);
  }
  void Inicia() { pid_ = IniciaPrograma(ops.Instalacao()); }
  // The wait status of the program once the signal ended it.
  int Termina(int sinal) {
    kill(pid_, sinal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // SIGTERM, as systemctl stop sends it: the program ends by itself, with 0.
  void Para() {
    const int status = Termina(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Saida();
  }
  // The next call of `grupo` is held by the stand-in as `falha` says.
  void Pendura(TGrupoSefaz grupo, TFalhaFake falha) {
    TRoteiroSefaz roteiro;
    roteiro.Falha = falha;
    ops.Sefaz().Roteiriza(grupo, roteiro);
  }
  // Started again, the program settles the NF-e of the row with one line.
  void ReiniciaAteALinhaUnica(std::int64_t sequencia) {
    Inicia();
    ASSERT_TRUE(AguardaEstado([&] { return Linhas() == 1 && Coluna(sequencia, "SITUACAO") == "9"; },
                              std::chrono::seconds(240)))
        << Saida();
    Para();
    ConfereLinhaUnicaAutorizada();
  }
  // The stop's line of what the next start finds.
  std::string Pendentes() {
    const std::string log = ops.Instalacao().LogDoDia();
    const std::size_t inicio = log.rfind("Parada do servidor - fica para o próximo início: ");
    return inicio == std::string::npos ? "" : log.substr(inicio, log.find('\n', inicio) - inicio);
  }
  std::size_t Autorizacoes() { return ops.Pedidos("enviNFe").size(); }
  std::size_t Recibos() { return ops.Pedidos("consReciNFe").size(); }
  // The passes that ended in the daily log (each tick runs each once).
  std::size_t Passos(const std::string& fim) {
    const std::string log = ops.Instalacao().LogDoDia();
    std::size_t passos = 0;
    for (std::size_t i = log.find(fim); i != std::string::npos; i = log.find(fim, i + 1)) ++passos;
    return passos;
  }
  // The row's next attempt brought to now, as if its wait had passed: the
  // program reads the attempts kept in the database at each pass.
  void AntecipaTentativa(std::int64_t sequencia) {
    ops.Instalacao().Executa("update QZEV_TENTATIVAS set PROXIMA = '2000-01-01 00:00:00' where SEQUENCIA = :S",
                             {{"S", TValor::Inteiro(sequencia)}});
  }
  std::size_t Linhas() { return ops.Estrada().Linhas().size(); }
  std::string Coluna(std::int64_t sequencia, const char* coluna) { return ops.Estrada().Coluna(sequencia, coluna); }
  std::string Saida() { return LeArquivo(ops.Instalacao().Pasta() + "/saida.txt"); }
  // The company mails its NF-e through 127.0.0.1:porta over STARTTLS.
  void ContaEmail(int porta) {
    ops.Instalacao().Executa(
        "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
        " USUARIO_EMAIL = :USUARIO, SENHA_EMAIL = :SENHA, UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
        {{"PORTA", TValor::Inteiro(porta)},
         {"USUARIO", TValor::Texto(kUsuarioEmail)},
         {"SENHA", TValor::Texto(ProtegeSenha(kSenhaEmail, LugarSenhaEmpresa(kColunaSenhaEmail, kCnpjEmpresa, "1", "1")))}});
  }
  // The SMTP server of the company's account: STARTTLS with the stand-ins'
  // certificate, taking the account's login.
  TConfiguracaoFakeSmtp ServidorDaConta() {
    TConfiguracaoFakeSmtp configuracao;
    configuracao.Modo = TModoSmtp::StartTls;
    configuracao.ArquivoCertificado = ops.Estrada().CertificadoServidor().arquivoCertificado;
    configuracao.ArquivoChave = ops.Estrada().CertificadoServidor().arquivoChave;
    configuracao.Usuario = kUsuarioEmail;
    configuracao.Senha = kSenhaEmail;
    return configuracao;
  }
  // The program answers the NF-e and is killed while its e-mail waits for
  // the greeting of `mudo` (the row at 9 with the e-mail's pending mark).
  void MataComOEmailACaminho(std::int64_t sequencia, const FakeServidorMudo& mudo) {
    Inicia();
    ASSERT_TRUE(AguardaEstado([&] {
      return Coluna(sequencia, "SITUACAO") == "9" && Coluna(sequencia, "CODIGO_STATUS") == "9920" &&
             mudo.EsperaConexoes(1, 0);
    })) << Saida();
    Termina(SIGKILL);
    ASSERT_EQ(Linhas(), 1u);
  }
  // The one line of the NF-e: authorised, with the protocol of the one
  // authorisation SEFAZ made.
  void ConfereLinhaUnicaAutorizada() {
    const auto linhas = ops.Estrada().Linhas();
    ASSERT_EQ(linhas.size(), 1u) << Saida();
    const auto campos = Campos(linhas[0]);
    ASSERT_GT(campos.size(), 7u) << linhas[0];
    EXPECT_EQ(campos[3], kChave400) << linhas[0];
    EXPECT_EQ(campos[7], "100") << linhas[0];
    EXPECT_FALSE(campos[5].empty()) << linhas[0];
    EXPECT_EQ(campos[5], SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false));
    EXPECT_EQ(Autorizacoes(), 1u);
  }

  TOperacoesSefaz ops;

 private:
  pid_t pid_ = -1;
};

// SEFAZ authorised the lot and the program died before the answer came:
// the restart finds the NF-e authorised by its key and never sends it
// again. (The stand-in serves the restart's consultation once it lets the
// held call go, within the wait's bound.)
TEST_F(ProgramaEmissao, KilledWhileSefazHeldTheAuthorisationTheRestartAnswersItOnce) {
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, pendura);
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Autorizacoes() == 1; })) << Saida();
  Termina(SIGKILL);
  EXPECT_EQ(Linhas(), 0u);
  EXPECT_FALSE(Coluna(sequencia, "XML_ENVIADO").empty()) << "the row knows its NF-e may be at SEFAZ";

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Linhas() == 1 && Coluna(sequencia, "SITUACAO") == "9"; })) << Saida();
  Termina(SIGTERM);
  ConfereLinhaUnicaAutorizada();
}

// SEFAZ authorised the NF-e out of time (150) or denied it (110) and the
// program died before the answer came: the restart learns it from the
// key's situation and answers once, with SEFAZ's own code and protocol,
// the nfeProc kept; the NF-e is never sent again.
class ProgramaUsoDaNota : public ProgramaEmissao, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProgramaUsoDaNota, KilledWhileSefazHeldItsDecisionTheRestartAnswersItOnceWithItsCode) {
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  pendura.CStatInterno = GetParam();
  ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, pendura);
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Autorizacoes() == 1; })) << Saida();
  Termina(SIGKILL);
  EXPECT_EQ(Linhas(), 0u);

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Linhas() == 1 && Coluna(sequencia, "SITUACAO") == "9"; })) << Saida();
  Termina(SIGTERM);
  const auto linhas = ops.Estrada().Linhas();
  ASSERT_EQ(linhas.size(), 1u) << Saida();
  const auto campos = Campos(linhas[0]);
  ASSERT_GT(campos.size(), 7u) << linhas[0];
  EXPECT_EQ(campos[3], kChave400) << linhas[0];
  EXPECT_EQ(campos[7], GetParam()) << linhas[0];
  const std::string nfeProc = ops.Estrada().XmlNota();
  EXPECT_EQ(SeparaTagXml(SeparaTagXml(nfeProc, "protNFe", true), "cStat", false), GetParam());
  EXPECT_FALSE(campos[5].empty()) << linhas[0];
  EXPECT_EQ(campos[5], SeparaTagXml(nfeProc, "nProt", false));
  EXPECT_EQ(Autorizacoes(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Codigos, ProgramaUsoDaNota, ::testing::Values("150", "110"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "150" ? "ForaDePrazo" : "Denegada";
                         });

// A stop while SEFAZ holds the authorisation it made: the call is cut as
// one that may have reached SEFAZ, so the row waits to be settled and the
// ERP is told nothing; the restart finds the NF-e authorised by its key.
TEST_F(ProgramaEmissao, StoppedWhileSefazHeldTheAuthorisationTheRestartAnswersItOnce) {
  Pendura(TGrupoSefaz::Autorizacao, TFalhaFake::AtrasoAposProcessar);
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Autorizacoes() == 1; })) << Saida();
  Para();
  EXPECT_EQ(Linhas(), 0u);
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_NE(Pendentes().find("requisições do ERP não lidas: [0] - a enviar: [1] (a confirmar com a SEFAZ: [1])"),
            std::string::npos)
      << Pendentes() << "\n" << Saida();
  ReiniciaAteALinhaUnica(sequencia);
}

// A stop while the consultation that comes before the authorisation is
// under way: the authorisation is not called (nothing is sent before SEFAZ
// has said what it holds of the key), and the row goes back to be served
// at the next start, neither ended (3) nor answered; the restart
// authorises the NF-e with one line.
TEST_F(ProgramaEmissao, StoppedBeforeTheAuthorisationWasCalledTheRowIsServedAtTheNextStart) {
  Pendura(TGrupoSefaz::Consulta, TFalhaFake::Atraso);
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(ops.Sefaz().EsperaChamadasRetidas(1, 120000)) << Saida();
  Para();
  EXPECT_EQ(Autorizacoes(), 0u);
  EXPECT_EQ(Linhas(), 0u);
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
  const std::string texto = Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(texto.rfind(kTextoConsultaSemResposta, 0), 0u) << texto;
  EXPECT_NE(texto.find("o servidor está parando"), std::string::npos) << texto;
  EXPECT_NE(Pendentes().find("a enviar: [1]"), std::string::npos) << Pendentes() << "\n" << Saida();
  ReiniciaAteALinhaUnica(sequencia);
}

// The NF-e was answered and its e-mail was on its way (the row at 9 with
// the e-mail's pending mark) when the program died: the restart sends the
// e-mail, and the ERP's line is not written again.
TEST_F(ProgramaEmissao, KilledWhileTheEmailWasOnItsWayTheRestartSendsItAndWritesNoSecondLine) {
  FakeServidorMudo mudo;  // takes the connection and never greets
  ContaEmail(mudo.Porta());
  const std::int64_t sequencia = Emissao();
  MataComOEmailACaminho(sequencia, mudo);

  FakeSmtp smtp(ServidorDaConta());
  ContaEmail(smtp.Porta());
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return smtp.Mensagens().size() == 1; })) << Saida();
  ASSERT_TRUE(AguardaEstado([&] { return Coluna(sequencia, "CODIGO_STATUS") != "9920"; })) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100") << "once mailed, the row shows its authorisation again";
  EXPECT_EQ(smtp.Mensagens()[0].Para, std::vector<std::string>{kEmailDestinatario});
  ConfereLinhaUnicaAutorizada();
}

// How the company's SMTP server fails the e-mail a restart sends again.
enum class TFalhaSmtp { RecusaAMensagem, DerrubaAConexao };

class ProgramaEmailFalho : public ProgramaEmissao, public ::testing::WithParamInterface<TFalhaSmtp> {
 protected:
  // The daily log's lines that say the e-mail of the NF-e failed.
  std::size_t Falhas() { return Ocorrencias(std::string("Erro ao enviar e-mail da NF-e: [") + kChave400 + "] - ["); }
  std::size_t Tentativas() {
    return Ocorrencias(std::string("Iniciando rotina de envio de e-mail da NF-e: [") + kChave400 + "]");
  }
  std::size_t Ocorrencias(const std::string& trecho) {
    const std::string log = ops.Instalacao().LogDoDia();
    std::size_t vezes = 0;
    for (std::size_t i = log.find(trecho); i != std::string::npos; i = log.find(trecho, i + 1)) ++vezes;
    return vezes;
  }
};

// The e-mail was on its way when the program died; the restart sends it
// again and the company's server fails it (refuses the message, or drops
// the connection): the row ends with the sender's text, the daily log says
// the failure once with the same cause, and the ERP has its one line. Killed
// again right after the failure and started once more, the program neither
// sends the e-mail again nor says its failure a second time, and SEFAZ is
// never asked again.
TEST_P(ProgramaEmailFalho, KilledWhileTheEmailWasOnItsWayItsFailureAtTheRestartIsSaidOnceAndNotRepeated) {
  auto mudo = std::make_unique<FakeServidorMudo>();
  ContaEmail(mudo->Porta());
  const std::int64_t sequencia = Emissao();
  MataComOEmailACaminho(sequencia, *mudo);

  TConfiguracaoFakeSmtp configuracao = ServidorDaConta();
  configuracao.RecusaMensagem = 1;
  std::unique_ptr<FakeSmtp> smtp;
  if (GetParam() == TFalhaSmtp::RecusaAMensagem) {
    smtp = std::make_unique<FakeSmtp>(configuracao);
    ContaEmail(smtp->Porta());
  } else {
    mudo = std::make_unique<FakeServidorMudo>();
    ContaEmail(mudo->Porta());
  }
  Inicia();
  if (GetParam() == TFalhaSmtp::DerrubaAConexao) {
    ASSERT_TRUE(mudo->EsperaConexoes(1, 120000)) << Saida();
    mudo.reset();  // the connection dies under the client
  }
  ASSERT_TRUE(AguardaEstado([&] { return Coluna(sequencia, "CODIGO_STATUS") == "9921"; })) << Saida();
  Termina(SIGKILL);
  const std::string prefixo = "Erro ao enviar e-mail: [";
  const std::string descricao = Coluna(sequencia, "DESCR_STATUS");
  ASSERT_EQ(descricao.rfind(prefixo, 0), 0u) << descricao;
  ASSERT_TRUE(descricao.ends_with("]")) << descricao;
  const std::string causa = descricao.substr(prefixo.size(), descricao.size() - prefixo.size() - 1);
  EXPECT_EQ(Ocorrencias(std::string("Erro ao enviar e-mail da NF-e: [") + kChave400 + "] - [" + causa + "]"), 1u)
      << ops.Instalacao().LogDoDia();
  EXPECT_EQ(Falhas(), 1u);
  const std::size_t tentativas = Tentativas();
  EXPECT_EQ(tentativas, 2u) << "the first run's and the restart's";

  const std::size_t passos = Passos("Processando envio da NFe ao ERP - FIM");
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Passos("Processando envio da NFe ao ERP - FIM") > passos; })) << Saida();
  Para();
  EXPECT_EQ(Falhas(), 1u) << ops.Instalacao().LogDoDia();
  EXPECT_EQ(Tentativas(), tentativas) << "a failed e-mail is not sent again";
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9921");
  EXPECT_EQ(Coluna(sequencia, "DESCR_STATUS"), descricao);
  if (smtp) {
    EXPECT_TRUE(smtp->Mensagens().empty());
  }
  ConfereLinhaUnicaAutorizada();
}

INSTANTIATE_TEST_SUITE_P(Falhas, ProgramaEmailFalho,
                         ::testing::Values(TFalhaSmtp::RecusaAMensagem, TFalhaSmtp::DerrubaAConexao),
                         [](const ::testing::TestParamInfo<TFalhaSmtp>& info) {
                           return info.param == TFalhaSmtp::RecusaAMensagem ? "RecusaAMensagem" : "DerrubaAConexao";
                         });

// A DANFE an earlier printing left in Work for this document, and no
// printer: the program is killed as soon as its printing step has begun.
// No file stands for this document then nor after the restart, which
// answers the NF-e with one line and keeps the PDF the step stored, if it
// stored one before it died.
TEST_F(ProgramaEmissao, KilledInThePrintingStepNoEarlierDanfeStandsInWorkAndTheRestartAnswersOnce) {
  const std::string work = ops.Instalacao().Pasta() + "/Work";
  std::filesystem::create_directories(work);
  const std::string arquivo = work + "/Danfe_" + SeparaTagXml(Nfe400(), "cNF", false) + ".pdf";
  GravaArquivo(arquivo, "%PDF-1.4 de uma impressão anterior");
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    const std::string situacao = Coluna(sequencia, "SITUACAO");
    return situacao == "8" || situacao == "9";
  }, std::chrono::seconds(240))) << Saida();
  Termina(SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(arquivo)) << "the earlier printing's DANFE stands for this one";
  const std::string guardado = ops.Instalacao().Valor("select coalesce(danfe_nfe, '') from qzevnotas");

  // Started again, the program settles the row (the kill may have come
  // after its line) and one tick passes.
  const std::size_t passos = Passos("Processando envio da NFe ao ERP - FIM");
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Passos("Processando envio da NFe ao ERP - FIM") > passos && Coluna(sequencia, "SITUACAO") == "9";
  }, std::chrono::seconds(240))) << Saida();
  Para();
  ConfereLinhaUnicaAutorizada();
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  for (const auto& entrada : std::filesystem::directory_iterator(work))
    EXPECT_NE(entrada.path().extension(), ".pdf") << entrada.path();
  if (!guardado.empty()) {
    EXPECT_EQ(ops.Instalacao().Valor("select danfe_nfe from qzevnotas"), guardado) << "the stored DANFE is kept";
  }
}

// Seven answers 105 and then the lot processed (104, protNFe 100): each
// attempt asks for the receipt once, the row waits at 2 with 105 and its
// attempts, nothing is answered; a restart in between keeps the next
// attempt (the new run's ticks make no call); the eighth call stores the
// NF-e and the ERP gets one line, authorised.
TEST_F(ProgramaEmissao, SevenAnswers105ThenTheAuthorisationOneLineAndARestartKeepsTheNextAttempt) {
  ops.Sefaz().DefineConsultasEmProcessamento(7);
  TRoteiroSefaz sincronoIndisponivel;
  sincronoIndisponivel.CStat = "776";
  ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, sincronoIndisponivel);
  const std::int64_t sequencia = Emissao();
  Inicia();
  for (std::size_t chamada = 1; chamada <= 7; ++chamada) {
    const std::string nota = "Tentativa [" + std::to_string(chamada) + "] - próxima tentativa: [";
    ASSERT_TRUE(AguardaEstado([&] { return Coluna(sequencia, "DESCR_STATUS").find(nota) != std::string::npos; }))
        << chamada << "\n" << Coluna(sequencia, "DESCR_STATUS") << "\n" << Saida();
    EXPECT_EQ(Recibos(), chamada);
    EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "2");
    EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "105");
    EXPECT_EQ(Linhas(), 0u);
    if (chamada == 3) {
      Para();
      const std::size_t antes = Passos("Processando RETORNO do SEFAZ - FIM");
      Inicia();
      ASSERT_TRUE(AguardaEstado([&] { return Passos("Processando RETORNO do SEFAZ - FIM") >= antes + 2; }))
          << Saida();
      EXPECT_EQ(Recibos(), chamada) << "no call before the next attempt the earlier run set";
    }
    AntecipaTentativa(sequencia);
  }
  ASSERT_TRUE(AguardaEstado([&] { return Linhas() == 1 && Coluna(sequencia, "SITUACAO") == "9"; })) << Saida();
  Para();
  EXPECT_EQ(Recibos(), 8u);
  const auto linhas = ops.Estrada().Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  const auto campos = Campos(linhas[0]);
  ASSERT_GT(campos.size(), 7u) << linhas[0];
  EXPECT_EQ(campos[3], kChave400);
  EXPECT_EQ(campos[7], "100") << linhas[0];
  EXPECT_EQ(campos[5], SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false));
  EXPECT_EQ(Autorizacoes(), 2u);  // the synchronous one refused (776), the lot
}

// SEFAZ authorised the NF-e but its answer's protocol names another digest:
// the program stores nothing and leaves the row to the key's consultation;
// killed there and started again, it settles the NF-e from the consultation
// with one line, and the NF-e is never sent a second time.
TEST_F(ProgramaEmissao, AnAnswerNamingAnotherDigestIsNotStoredAndAfterAKillTheKeySettlesItOnce) {
  TRoteiroSefaz divergente;
  divergente.Divergencias = {{"digVal", "AAAAAAAAAAAAAAAAAAAAAAAAAAA="}};
  ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, divergente);
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Autorizacoes() == 1 && Coluna(sequencia, "SITUACAO") == "0" && Coluna(sequencia, "CODIGO_STATUS") == "9013";
  })) << Coluna(sequencia, "DESCR_STATUS") << "\n" << Saida();
  Termina(SIGKILL);
  EXPECT_EQ(Linhas(), 0u);
  EXPECT_EQ(ops.Estrada().XmlNota(), "") << "an answer of another NF-e was stored";

  AntecipaTentativa(sequencia);
  ReiniciaAteALinhaUnica(sequencia);
}

// A 656 to the consultation before the authorisation pauses the company's
// calls to that service for the hour; the program is stopped and started
// again inside it, the row's own wait brought to an end: the new run serves
// the row at once and still makes no call to the service, the row waiting
// with the pause's end, and nothing is answered.
TEST_F(ProgramaEmissao, ARestartDuringA656PauseMakesNoCallToThatService) {
  TRoteiroSefaz consumo;
  consumo.CStat = "656";
  consumo.XMotivo = "Rejeição: Consumo Indevido";
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, consumo);
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Coluna(sequencia, "DESCR_STATUS").find("Tentativa [1]") != std::string::npos; }))
      << Saida();
  Para();
  ASSERT_EQ(ops.Pedidos("consSitNFe").size(), 1u);

  AntecipaTentativa(sequencia);
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Coluna(sequencia, "DESCR_STATUS").find("Tentativa [2]") != std::string::npos; }))
      << Saida();
  Para();
  const std::string texto = Coluna(sequencia, "DESCR_STATUS");
  EXPECT_NE(texto.find("Chamada não feita: chamadas da empresa [" + std::string(kCnpjEmpresa) +
                       "] ao serviço NFeConsultaProtocolo4 suspensas até "),
            std::string::npos)
      << texto;
  EXPECT_EQ(ops.Pedidos("consSitNFe").size(), 1u);
  EXPECT_EQ(Autorizacoes(), 0u);
  EXPECT_EQ(Linhas(), 0u);
  EXPECT_EQ(Coluna(sequencia, "SITUACAO"), "0");
}

}  // namespace
