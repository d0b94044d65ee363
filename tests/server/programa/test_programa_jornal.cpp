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
using tezmo::fakes::TModoSmtp;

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

  // Standard output is the stream JOURNAL_STREAM names, as systemd hands it
  // to a unit that writes to the journal (the file the program's output
  // goes to keeps its inode).
  const std::string saida = instalacao.Pasta() + "/saida.txt";
  GravaArquivo(saida, "");
  struct stat fluxo {};
  ASSERT_EQ(stat(saida.c_str(), &fluxo), 0);
  TInicioPrograma inicio;
  inicio.ambiente = {"JOURNAL_STREAM=" + std::to_string(fluxo.st_dev) + ":" + std::to_string(fluxo.st_ino)};
  const pid_t pid = IniciaPrograma(instalacao, inicio);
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
    const std::string fimDoTick = "-> Verificando requisição";
    const bool tick = linha.size() >= fimDoTick.size() &&
                      linha.compare(linha.size() - fimDoTick.size(), fimDoTick.size(), fimDoTick) == 0;
    ticks += tick;
    EXPECT_EQ(linha.substr(0, 3), tick ? "<7>" : "<6>") << linha;
  }
  EXPECT_GE(ticks, 1u);
  // The first DF-e pass is announced once, at the activation.
  EXPECT_EQ(Ocorrencias(jornal, "Próxima consulta de documentos destinados: ["), 1u) << jornal;
  EXPECT_EQ(jornal.find("QStandardPaths"), std::string::npos) << jornal;
}

}  // namespace
