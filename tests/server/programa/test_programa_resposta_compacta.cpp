// The server program itself answered by SEFAZ's address with a compact
// answer under the byte bound that would be a tree of gigabytes: millions
// of empty elements beside a valid answer. Under a data bound as the
// service's MemoryMax gives it, the program lives on: the answer is read no
// further than SEFAZ's answers go, the request waits as one whose answer
// was lost (it may have reached SEFAZ), and the next request is served.
// The distribution's own answer is MonitorDFe's (tests/server/esteira).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "EstradaEnvioTeste.h"
#include "FakeSefaz.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "server/sefaz/uHttpPost.h"

using namespace tezmo::test;

namespace {

constexpr const char* kChaveConsultada = "35241212345678000195550010000012351000012354";

#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long long kLimiteDados = 0;  // the sanitizer reserves far more than it uses
#else
// Half the service's MemoryMax: the tree of the old reading took 2.8 GB.
constexpr unsigned long long kLimiteDados = 1ull << 30;
#endif

std::string Empresa() { return std::string(kCnpjEmpresa) + "@1@1"; }

std::string CartaCorrecao() {
  const std::string chave = kChave400;
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
         ";2024-12-10T10:15:30-03:00;110110;1;1.00\n3000;1.00;Carta de Correcao;Endereco de entrega corrigido\n";
}

std::string Consulta() { return "0000;4.00;CONSULTA\n1000;" + std::string(kChaveConsultada) + ";1\n1100;2\n10501;ERP\n"; }

// The program's peak resident memory so far, in MiB.
long PicoMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind("VmHWM:", 0) == 0) return std::stol(linha.substr(6)) / 1024;
  return -1;
}

// An event lot's valid answer with empty elements after its reason, up to
// 1 MiB under the byte bound: some 16 million elements.
std::string RespostaCompacta() {
  std::string corpo =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
      "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">"
      "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
      "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
      "<xMotivo>Lote de Evento Processado</xMotivo>";
  const std::string fim = "</retEnvEvento></nfeResultMsg></soap:Body></soap:Envelope>";
  const std::size_t alvo = kTamanhoMaximoRespostaHttp - (1u << 20);
  corpo.reserve(alvo);
  while (corpo.size() + 4 + fim.size() <= alvo) corpo += "<a/>";
  return corpo + fim;
}

TEST(ProgramaRespostaCompacta, MillionsOfEmptyElementsWaitAsAnUnansweredCallAndTheNextRequestIsServed) {
  ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa, false);
  TInstalacaoTeste& instalacao = estrada.Instalacao();
  instalacao.Executa(
      "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00' where COD_WEBSERVICE = 1",
      {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
  tezmo::fakes::TRoteiroSefaz compacta;
  compacta.CorpoBruto = RespostaCompacta();
  estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Evento, compacta);
  const std::int64_t carta = instalacao.InsereEntrada(CartaCorrecao().c_str(), Empresa());
  TInicioPrograma inicio;
  inicio.limiteDados = kLimiteDados;
  const pid_t pid = IniciaPrograma(instalacao, inicio);
  const auto saida = [&] { return LeArquivo(instalacao.Pasta() + "/saida.txt"); };
  const auto trabalho = [&](std::int64_t id, const std::string& colunas) {
    try {
      return instalacao.Valor("select " + colunas + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                              {{"ID", TValor::Inteiro(id)}});
    } catch (const std::exception&) {
      return std::string();  // the program holds the database busy
    }
  };
  const auto refusal = [&] { return instalacao.LogDoDia().find("XML com mais de 100.000 nós"); };
  ASSERT_TRUE(AguardaEstado([&] { return refusal() != std::string::npos; })) << saida();
  const std::int64_t consulta = instalacao.InsereEntrada(Consulta().c_str(), Empresa());
  const bool servida = AguardaEstado([&] { return trabalho(consulta, "SITUACAO") == "9"; });
  const long pico = PicoMiB(pid);
  kill(pid, SIGTERM);
  const int fim = AguardaFimPrograma(pid);
  ASSERT_TRUE(servida) << saida();
  EXPECT_TRUE(WIFEXITED(fim) && WEXITSTATUS(fim) == 0) << fim;
  EXPECT_EQ(trabalho(consulta, "CODIGO_STATUS"), "217");

  // The event may be registered at SEFAZ: it waits for its next attempt,
  // which asks SEFAZ first, never refused, and says why.
  EXPECT_EQ(trabalho(carta, "SITUACAO || ' ' || CODIGO_STATUS"), "0 9013");
  EXPECT_NE(trabalho(carta, "DESCR_STATUS").find("Resposta SOAP inválida: XML com mais de 100.000 nós"),
            std::string::npos)
      << trabalho(carta, "DESCR_STATUS");
  EXPECT_TRUE(estrada.Linhas().empty()) << "nothing is answered to the ERP of the event yet";
  EXPECT_GT(pico, 0);
  EXPECT_LT(pico, 1024) << "MiB at the peak";
}

}  // namespace
