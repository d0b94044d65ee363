// The whole server emitting a 2-item NF-e, next to the real work inside it.
//
// BM_EmissaoServidor: the server as the program runs it (activated with
// "/AUTO", certificates from the database, the catalogue's parsers and
// operations) takes a TXT request from the inbox and in one tick builds and
// signs the NF-e, has it authorised by the SEFAZ stand-in over TLS with a
// client certificate, stores it, draws and stores the DANFE, writes the
// return line and mails XML and PDF to an SMTP server on loopback. Its
// designed waits (7 s before authorising, 1 s before the mail) go through
// the program's waiter, which here records them instead of sleeping. Its
// counter leituras_xml is how many XML texts the server parsed per
// emission.
//
// BM_EmissaoEmProcesso: the same request built, signed and drawn as a DANFE
// in process, the reference the server's cost is set against.
//
// Both report the CPU time of the benchmark's own thread, where the server
// does all its work; the stand-ins serve from threads and a process of
// their own and are not counted, nor are the ERP's insert of each request
// and the check of each emission, made on the same thread with the timing
// paused. One emission of each runs before the timing (trust store, fonts,
// certificates: once per process).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "FakeSmtp.h"
#include "ServidorTeste.h"
#include "VendaTxt.h"
#include "danfe/RelKelvoDanfe400.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uHeapProcesso.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlExterno.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uPexoMenu.h"
#include "server/tipos/envio/uSchemaEmissao.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

using namespace tezmo::test;

constexpr const char* kCnpjEmitente = "11222333000181";  // the issuer of bench/VendaTxt

// The event log of the window, without the window: nothing kept.
class TSaidaEventosDescartados : public TSaidaEventos {
 public:
  void GravaEvento(const std::string&, bool) override {}
};

// The installation, the stand-ins and the activated server, made once for
// the whole process.
class TServidorEmissao {
 public:
  TServidorEmissao() : smtp_({}), ambiente_(TContextoPrograma::Atual()), menu_(saida_, agendador_, ambiente_) {
    ExecutandoBackup = false;
    // The program's clock stands still, so each designed wait is recorded
    // whole, as asked, however long the work around it took.
    agendador_.agora = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
    estrada_.InsereEmpresa(kCnpjEmitente, false);
    estrada_.Instalacao().Executa(
        "update QZEV_EMPRESAS set ENVIA_EMAIL = 'S', SERVIDOR_EMAIL = '127.0.0.1', PORTA_EMAIL = :PORTA,"
        " USUARIO_EMAIL = 'nfe@empresa.teste', UTILIZA_SSL_EMAIL = 'N', UTILIZA_OFFICE_365 = 'N'",
        {{"PORTA", TValor::Inteiro(smtp_.Porta())}});
    menu_.FormShow({"/AUTO"});
    if (Certificados().size() != 1) throw std::runtime_error("o servidor não carregou o certificado da empresa");
    std::string erro;
    Emite(erro);
    if (!erro.empty()) throw std::runtime_error(erro);
  }

  // One emission of a new NF-e from the inbox to the mail; `erro` tells
  // what did not happen as it should.
  void Emite(std::string& erro) {
    PoeNaEntrada();
    Processa();
    Confere(erro);
  }

  // The ERP's part: the next request in the inbox.
  void PoeNaEntrada() {
    ++numero_;
    estrada_.Instalacao().InsereEntrada(tezmo::bench::TextoTxt(tezmo::bench::VendaNumerada(numero_, kEmailDestinatario)).c_str(), std::string(kCnpjEmitente) + "@1@1");
    agendador_.esperas.clear();
  }
  // The server's part: one tick.
  void Processa() { menu_.Principal().tmProcessaRequisicaoTimer(); }
  // Whether every request so far has its return line and ended authorised
  // and mailed, and this one waited as designed.
  void Confere(std::string& erro) {
    const std::string linhas = estrada_.Instalacao().Valor("select count(*) from qzevsaida");
    const std::string prontas = estrada_.Instalacao().Valor(
        "select count(*) from QZEV_REQANDAMENTO where SITUACAO = 9 and CODIGO_STATUS = 100");
    if (linhas != std::to_string(numero_) || prontas != std::to_string(numero_))
      erro = "emissão " + std::to_string(numero_) + ": " + linhas + " linhas de retorno, " + prontas +
             " autorizadas e finalizadas; a última: " +
             estrada_.Instalacao().Valor("select SITUACAO || ' ' || CODIGO_STATUS || ' ' || DESCR_STATUS"
                                         " from QZEV_REQANDAMENTO order by SEQUENCIA desc limit 1");
    else if (agendador_.esperas != std::vector<int>{7000, 1000})
      erro = "esperas da emissão fora do previsto";
  }

  std::shared_ptr<TCertificado> CertificadoEmpresa() const {
    return BuscaCertificado(FormataEmissor(kCnpjEmitente, "1", "1"));
  }

 private:

  TEstradaEnvio estrada_;
  tezmo::fakes::FakeSmtp smtp_;
  TSaidaEventosDescartados saida_;
  TAgendadorTeste agendador_;
  TAmbienteServidor ambiente_;
  TPexoMenu menu_;
  int numero_ = 0;
};

std::unique_ptr<TServidorEmissao> servidor;

TServidorEmissao& Servidor() {
  if (!servidor) servidor = std::make_unique<TServidorEmissao>();
  return *servidor;
}

void BM_EmissaoServidor(benchmark::State& state) {
  TServidorEmissao& emissao = Servidor();
  const std::uint64_t leiturasAntes = LeiturasXmlExterno();
  for (auto _ : state) {
    // The ERP's insert and the check are not the server's work; the check
    // reads every row so far, and timed it would grow with the iterations.
    state.PauseTiming();
    emissao.PoeNaEntrada();
    state.ResumeTiming();
    emissao.Processa();
    state.PauseTiming();
    std::string erro;
    emissao.Confere(erro);
    state.ResumeTiming();
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      break;
    }
  }
  // The XML texts the server parsed per emission (the check's reads of the
  // database parse none).
  state.counters["leituras_xml"] = benchmark::Counter(static_cast<double>(LeiturasXmlExterno() - leiturasAntes),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmissaoServidor)->Unit(benchmark::kMillisecond);

// Build, signature, schema check (the official schemas, as the server's
// PATH_SCHEMA names them) and DANFE of the same request, as the server's own
// steps do them, without database, network or mail.
std::string EmiteEmProcesso(const std::vector<std::string>& linhas, const std::shared_ptr<TCertificado>& certificado,
                            const std::string& pdf) {
  TProcessaTXT400 processo;
  processo.SetMensagem(linhas);
  if (const TResultadoOperacao montado = processo.MontaXml400(); !montado.sucesso)
    throw std::runtime_error(montado.xMotivo);
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(certificado, processo.Xml(), "infNFe");
  if (!assinatura.sucesso) throw std::runtime_error(assinatura.xMotivo);
  const std::string& assinado = assinatura.valor;
  const TResultadoOperacao schema = ConfereSchemaNfe(PastaSchemas(), "4.00", assinado);
  if (!schema.sucesso || !schema.xMotivo.empty()) throw std::runtime_error("schema: " + schema.xMotivo);
  TfrmKelvoDanfe400 danfe;
  danfe.SetXML(assinado);
  danfe.SaveToFile(pdf);
  return assinado;
}

void BM_EmissaoEmProcesso(benchmark::State& state) {
  const auto certificado = Servidor().CertificadoEmpresa();
  const auto linhas = tezmo::bench::VendaNumerada(1, kEmailDestinatario);
  PastaTemporaria pasta;
  const std::string pdf = pasta / "danfe.pdf";
  EmiteEmProcesso(linhas, certificado, pdf);
  for (auto _ : state) benchmark::DoNotOptimize(EmiteEmProcesso(linhas, certificado, pdf));
}
BENCHMARK(BM_EmissaoEmProcesso)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MantemHeapDoProcesso();  // as the server program starts
  const auto aplicacao = AplicacaoOffscreen();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  servidor.reset();
  return 0;
}
