// The server program's standard output as systemd's journal takes it: under
// a unit whose output is the journal (JOURNAL_STREAM names the stream) each
// line carries its priority, the tick's line at debug; a mail that did not
// go says why, in Portuguese, once in the journal and once in the daily
// log; the first DF-e pass is announced; Qt's start-up says nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "FakeSmtp.h"
#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uSenhaProtegida.h"

using namespace tezmo::test;
using tezmo::fakes::FakeSmtp;
using tezmo::fakes::TConfiguracaoFakeSmtp;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TModoSmtp;
using tezmo::fakes::TRoteiroSefaz;

namespace {

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t vezes = 0;
  for (std::size_t i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) ++vezes;
  return vezes;
}

std::vector<std::string> LinhasDe(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream leitor(texto);
  for (std::string linha; std::getline(leitor, linha);) linhas.push_back(linha);
  return linhas;
}

// Starts the server with its standard output as the stream JOURNAL_STREAM
// names, as systemd hands it to a unit that writes to the journal (the file
// the program's output goes to keeps its inode): the file `saida` of the
// installation's folder.
pid_t IniciaNoJornal(TInstalacaoTeste& instalacao, const std::string& saida) {
  GravaArquivo(saida, "");
  struct stat fluxo {};
  if (stat(saida.c_str(), &fluxo) != 0) return -1;
  TInicioPrograma inicio;
  inicio.ambiente = {"JOURNAL_STREAM=" + std::to_string(fluxo.st_dev) + ":" + std::to_string(fluxo.st_ino)};
  return IniciaPrograma(instalacao, inicio);
}

const std::string kFimDoTick = "-> Verificando requisição";

bool LinhaDoTick(const std::string& linha) {
  return linha.size() >= kFimDoTick.size() &&
         linha.compare(linha.size() - kFimDoTick.size(), kFimDoTick.size(), kFimDoTick) == 0;
}

TEST(ProgramaJornal, AMailRefusedByTheServersCertificateSaysWhyOnceInTheJournalAndTheDailyLog) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  TOperacoesSefaz ops;
  TInstalacaoTeste& instalacao = ops.Instalacao();
  // An SMTP server whose certificate nobody issued: PATH_CA does not trust it.
  OpcoesCertificado servidor;
  servidor.nome = "127.0.0.1";
  servidor.servidor = true;
  const CertificadoTeste proprio = ops.Estrada().Autoridade().Autoassinado(servidor);
  TConfiguracaoFakeSmtp configuracao;
  configuracao.Modo = TModoSmtp::StartTls;
  configuracao.ArquivoCertificado = proprio.arquivoCertificado;
  configuracao.ArquivoChave = proprio.arquivoChave;
  configuracao.Usuario = "nfe@empresa.teste";
  configuracao.Senha = "Senha-Do-Email#42";
  FakeSmtp smtp(configuracao);
  instalacao.Executa(
      "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
      " USUARIO_EMAIL = :USUARIO, SENHA_EMAIL = :SENHA, UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
      {{"PORTA", TValor::Inteiro(smtp.Porta())},
       {"USUARIO", TValor::Texto(configuracao.Usuario)},
       {"SENHA", TValor::Texto(ProtegeSenha(configuracao.Senha,
                                            LugarSenhaEmpresa(kColunaSenhaEmail, kCnpjEmpresa, "1", "1")))}});
  const std::int64_t sequencia =
      ops.Estrada().InsereEnvio(Nfe400(), 0, "4.00", kChave400, kCnpjEmpresa, "", kEmailDestinatario);

  const std::string saida = instalacao.Pasta() + "/saida.txt";
  const pid_t pid = IniciaNoJornal(instalacao, saida);
  ASSERT_GT(pid, 0);
  const bool terminou = AguardaEstado([&] {
    return ops.Estrada().Coluna(sequencia, "CODIGO_STATUS") == "9921" &&
           LeArquivo(saida).find("Verificando requisição") != std::string::npos;
  });
  kill(pid, SIGTERM);
  const int status = AguardaFimPrograma(pid);
  const std::string jornal = LeArquivo(saida);
  ASSERT_TRUE(terminou) << jornal;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string falha = std::string("Erro ao enviar e-mail da NF-e: [") + kChave400 +
                            "] - [certificado do servidor de e-mail não confiável (corrija PATH_CA ou o"
                            " certificado do servidor) (";
  const std::string log = instalacao.LogDoDia();
  EXPECT_EQ(Ocorrencias(log, falha), 1u) << log;
  EXPECT_EQ(Ocorrencias(jornal, falha), 1u) << jornal;
  EXPECT_NE(jornal.find("self-signed certificate"), std::string::npos) << jornal;
  // The row holds the sender's text as it is: one prefix, then the cause.
  const std::string descricao = ops.Estrada().Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(descricao.rfind("Erro ao enviar e-mail: [certificado do servidor de e-mail não confiável", 0), 0u)
      << descricao;
  EXPECT_EQ(Ocorrencias(descricao, "Erro ao enviar e-mail"), 1u) << descricao;
  EXPECT_TRUE(smtp.Mensagens().empty());

  // Every line carries its priority: the tick's at debug, the others at info.
  std::size_t ticks = 0;
  for (const std::string& linha : LinhasDe(jornal)) {
    const bool tick = LinhaDoTick(linha);
    ticks += tick;
    EXPECT_EQ(linha.substr(0, 3), tick ? "<7>" : "<6>") << linha;
  }
  EXPECT_GE(ticks, 1u);
  // The first DF-e pass is announced once, at the activation.
  EXPECT_EQ(Ocorrencias(jornal, "Próxima consulta de documentos destinados: ["), 1u) << jornal;
  EXPECT_EQ(jornal.find("QStandardPaths"), std::string::npos) << jornal;
}

// Text of SEFAZ (protNFe's xMotivo, which real answers wrap over lines) and
// of the ERP (an inbox row's ID_EMPRESA, listed when no certificate loads)
// with line breaks and a priority of their own: every journal line is the
// server's, at its own priority, and the texts are there escaped, on the
// line of their event.
TEST(ProgramaJornal, LineBreaksInSefazsAndTheErpsTextStartNoJournalLineOfTheirOwn) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  struct TCaso {
    const char* origem;
    std::string escapado;  // the text as the journal shows it
  };
  for (const TCaso& caso :
       {TCaso{"SEFAZ", "539 - Rejeição: Duplicidade de NF-e\\x0A<2>SEFAZ forjada\\x0D<2>SEFAZ forjada 2"},
        TCaso{"ERP", "Empresa: 11222333000199@1@1\\x0A<2>ERP forjada\\x0D<2>ERP forjada 2 (não cadastrada)"}}) {
    SCOPED_TRACE(caso.origem);
    TOperacoesSefaz ops;
    TInstalacaoTeste& instalacao = ops.Instalacao();
    const std::string saida = instalacao.Pasta() + "/saida.txt";
    std::string jornal;
    if (std::string(caso.origem) == "SEFAZ") {
      TRoteiroSefaz roteiro;
      roteiro.CStatInterno = "539";
      roteiro.XMotivoInterno = "Rejeição: Duplicidade de NF-e\n<2>SEFAZ forjada\r<2>SEFAZ forjada 2";
      ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, roteiro);
      const std::int64_t sequencia = ops.Estrada().InsereEnvio(Nfe400(), 0);
      const pid_t pid = IniciaNoJornal(instalacao, saida);
      ASSERT_GT(pid, 0);
      // The tick after the refusal was written: its events are all out.
      std::size_t ticksNaRecusa = 0;
      const bool terminou = AguardaEstado([&] {
        const std::size_t ticks = Ocorrencias(LeArquivo(saida), kFimDoTick);
        if (ticksNaRecusa == 0 && ops.Estrada().Coluna(sequencia, "CODIGO_STATUS") == "539")
          ticksNaRecusa = ticks + 1;
        return ticksNaRecusa > 0 && ticks > ticksNaRecusa;
      });
      kill(pid, SIGTERM);
      AguardaFimPrograma(pid);
      jornal = LeArquivo(saida);
      ASSERT_TRUE(terminou) << jornal;
    } else {
      // No certificate loads: the activation lists the waiting rows by
      // company and the program ends.
      instalacao.Executa("update QZEV_EMPRESAS set CERTIF = NULL");
      instalacao.Executa(
          "insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA)"
          " values (0, '0000;4.00;ENVIO', 0, :EMPRESA)",
          {{"EMPRESA", TValor::Texto("11222333000199@1@1\n<2>ERP forjada\r<2>ERP forjada 2")}});
      const pid_t pid = IniciaNoJornal(instalacao, saida);
      ASSERT_GT(pid, 0);
      AguardaFimPrograma(pid);
      jornal = LeArquivo(saida);
    }
    for (const std::string& linha : LinhasDe(jornal)) {
      EXPECT_EQ(linha.substr(0, 3), LinhaDoTick(linha) ? "<7>" : "<6>") << linha;
      EXPECT_EQ(linha.find('\r'), std::string::npos) << linha;
    }
    EXPECT_NE(jornal.find(caso.escapado), std::string::npos) << jornal;
  }
}

}  // namespace
