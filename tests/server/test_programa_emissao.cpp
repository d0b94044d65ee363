// The server program itself killed on the emission road: while SEFAZ holds
// the authorisation it made, and while the e-mail of the finalised NF-e is
// on its way. Started again, the program settles the NF-e without sending
// it a second time and the ERP gets exactly one line, cStat 100.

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
  void Termina(int sinal) {
    kill(pid_, sinal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::size_t Autorizacoes() { return ops.Pedidos("enviNFe").size(); }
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

// The NF-e was answered and its e-mail was on its way (the row at 9 with
// the e-mail's pending mark) when the program died: the restart sends the
// e-mail, and the ERP's line is not written again.
TEST_F(ProgramaEmissao, KilledWhileTheEmailWasOnItsWayTheRestartSendsItAndWritesNoSecondLine) {
  FakeServidorMudo mudo;  // takes the connection and never greets
  ContaEmail(mudo.Porta());
  const std::int64_t sequencia = Emissao();
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Coluna(sequencia, "SITUACAO") == "9" && Coluna(sequencia, "CODIGO_STATUS") == "9920" &&
           mudo.EsperaConexoes(1, 0);
  })) << Saida();
  Termina(SIGKILL);
  ASSERT_EQ(Linhas(), 1u);

  TConfiguracaoFakeSmtp configuracao;
  configuracao.Modo = TModoSmtp::StartTls;
  configuracao.ArquivoCertificado = ops.Estrada().CertificadoServidor().arquivoCertificado;
  configuracao.ArquivoChave = ops.Estrada().CertificadoServidor().arquivoChave;
  configuracao.Usuario = kUsuarioEmail;
  configuracao.Senha = kSenhaEmail;
  FakeSmtp smtp(configuracao);
  ContaEmail(smtp.Porta());
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return smtp.Mensagens().size() == 1; })) << Saida();
  ASSERT_TRUE(AguardaEstado([&] { return Coluna(sequencia, "CODIGO_STATUS") != "9920"; })) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100") << "once mailed, the row shows its authorisation again";
  EXPECT_EQ(smtp.Mensagens()[0].Para, std::vector<std::string>{kEmailDestinatario});
  ConfereLinhaUnicaAutorizada();
}

}  // namespace
