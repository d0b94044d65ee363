// Time to convert a received NF-e 4.00 into the ERP's TXT (parsing included),
// per item, on generated documents of 1 to 990 items: the time per item must
// stay flat as the document grows. And what the proof of a document taken
// from a file (signature, digVal, key, protocol, and the signer's chain,
// validity and CNPJ) adds to its conversion, on the same documents signed as
// their issuer signs them, by an authority the proof trusts through PATH_CA. The process is set up as the programs
// set theirs up (MantemHeapDoProcesso) and has converted smaller documents
// before any measured one (BENCH_HEAP_PADRAO=1 leaves glibc's heap as it
// comes).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "CertificadosTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uHeapProcesso.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uProvaNfeRecebida.h"

namespace {

std::string Item(int numero) {
  const std::string n = std::to_string(numero);
  return "<det nItem=\"" + n + "\"><prod><cProd>P" + n + "</cProd><cEAN>SEM GTIN</cEAN><xProd>Produto " + n +
         "</xProd><NCM>61091000</NCM><NVE>AA0001</NVE><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom>"
         "<vUnCom>10.00</vUnCom><vProd>20.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
         "<qTrib>2.0000</qTrib><vUnTrib>10.00</vUnTrib><indTot>1</indTot></prod><imposto><vTotTrib>4.00</vTotTrib>"
         "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>20.00</vBC><pICMS>18.00</pICMS>"
         "<vICMS>3.60</vICMS></ICMS00></ICMS><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>20.00</vBC>"
         "<pIPI>5.00</pIPI><vIPI>1.00</vIPI></IPITrib></IPI><PIS><PISAliq><CST>01</CST><vBC>20.00</vBC>"
         "<pPIS>1.65</pPIS><vPIS>0.33</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>20.00</vBC>"
         "<pCOFINS>7.60</pCOFINS><vCOFINS>1.52</vCOFINS></COFINSAliq></COFINS></imposto>"
         "<infAdProd>Lote " + n + "</infAdProd></det>";
}

std::string Documento(int itens) {
  std::string dets;
  for (int i = 1; i <= itens; ++i) dets += Item(i);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
         "versao=\"4.00\"><NFe><infNFe Id=\"NFe35240112345678000195550010000012341000012340\" versao=\"4.00\">"
         "<ide><cUF>35</cUF><cNF>00001234</cNF><natOp>Venda</natOp><mod>55</mod><serie>1</serie><nNF>1234</nNF>"
         "<dhEmi>2024-01-15T10:00:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
         "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>0</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
         "<indPres>1</indPres><procEmi>0</procEmi><verProc>1.0</verProc></ide><emit><CNPJ>12345678000195</CNPJ>"
         "<xNome>Emitente</xNome><enderEmit><xLgr>Rua A</xLgr><nro>1</nro><xBairro>Centro</xBairro>"
         "<cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF></enderEmit><IE>111222333444</IE><CRT>3</CRT>"
         "</emit><dest><CNPJ>99888777000166</CNPJ><xNome>Destinatario</xNome><indIEDest>1</indIEDest></dest>" +
         dets +
         "<total><ICMSTot><vBC>1.00</vBC><vNF>1.00</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
         "<pag><detPag><tPag>01</tPag><vPag>1.00</vPag></detPag></pag><infAdic><infCpl>Obs</infCpl></infAdic>"
         "</infNFe></NFe><protNFe versao=\"4.00\"><infProt><chNFe>35240112345678000195550010000012341000012340"
         "</chNFe><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

// One conversion; the instruction count of scripts/bench-report is taken
// inside this function, so the conversions made before are not counted.
[[gnu::noinline]] void ConverteMedido(const std::string& xml) {
  const auto resultado = xml2txt::ConverteNfeRecebida(xml, xml2txt::Variant::Server);
  if (!resultado.Sucesso) throw std::runtime_error(resultado.XMotivo);
  benchmark::DoNotOptimize(resultado.Linhas.data());
}

// What the server has done before a large document comes.
void ConverteMenoresAntes() {
  for (int itens : {2, 2, 2, 2, 10, 50, 100, 300, 600, 2, 2, 2, 2}) {
    const auto resultado = xml2txt::ConverteNfeRecebida(Documento(itens), xml2txt::Variant::Server);
    if (!resultado.Sucesso) throw std::runtime_error(resultado.XMotivo);
  }
}

void BM_ConverteNfeRecebida(benchmark::State& state) {
  const int itens = static_cast<int>(state.range(0));
  const std::string xml = Documento(itens);
  for (auto _ : state) ConverteMedido(xml);
  state.SetItemsProcessed(state.iterations() * itens);
  // Seconds per item (the inverse of the item rate).
  state.counters["s_per_item"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * itens, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetComplexityN(itens);
}
BENCHMARK(BM_ConverteNfeRecebida)->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Arg(990)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The issuer's certificate (its CNPJ, valid at the documents' date of issue)
// and the file of the authority that issued it, kept for the process: the
// PATH_CA of the proof.
struct Emitente {
  tezmo::test::PastaTemporaria pasta;
  std::string arquivoCa;
  std::shared_ptr<TCertificado> certificado;
};

const Emitente& EmitenteDosDocumentos() {
  static const std::unique_ptr<Emitente> emitente = [] {
    auto novo = std::make_unique<Emitente>();
    tezmo::test::AutoridadeTeste autoridade(novo->pasta.Caminho());
    tezmo::test::OpcoesCertificado opcoes;
    opcoes.nome = "EMITENTE DE TESTE LTDA:12345678000195";
    opcoes.inicio = "20170101000000Z";
    const tezmo::test::CertificadoTeste emitido = autoridade.Emite(opcoes);
    const auto carregado = Certificado(emitido.pfx, emitido.senha);
    if (!carregado.sucesso) throw std::runtime_error("certificado de teste: " + carregado.xMotivo);
    novo->certificado = carregado.valor;
    novo->arquivoCa = autoridade.ArquivoCertificado();
    return novo;
  }();
  return *emitente;
}

// The document signed, with its protocol's digVal.
std::string DocumentoAssinado(int itens) {
  const TResultadoComValor<std::string> assinatura =
      AssinaXmlNfe(EmitenteDosDocumentos().certificado, Documento(itens), "infNFe");
  if (!assinatura.sucesso) throw std::runtime_error(assinatura.xMotivo);
  std::string xml = assinatura.valor;
  const std::size_t de = xml.find("<DigestValue>") + 13;
  const std::string resumo = xml.substr(de, xml.find("</DigestValue>") - de);
  return xml.insert(xml.find("</chNFe>") + 8, "<digVal>" + resumo + "</digVal>");
}

// As the monitor converts a file: the proof, then the mapping of the
// document the proof read.
[[gnu::noinline]] void ProvaEConverteMedido(const std::string& xml) {
  const xml2txt::TProvaNfe prova = xml2txt::ProvaNfeRecebida(xml, EmitenteDosDocumentos().arquivoCa);
  if (!prova.Aceita()) throw std::runtime_error(prova.motivo);
  const auto resultado =
      xml2txt::ConverteNfeRecebida(*prova.nfe, xml2txt::LayoutDoTexto(xml), xml2txt::Variant::Server);
  if (!resultado.Sucesso) throw std::runtime_error(resultado.XMotivo);
  benchmark::DoNotOptimize(resultado.Linhas.data());
}

void BM_ConverteNfeAssinada(benchmark::State& state) {
  const std::string xml = DocumentoAssinado(static_cast<int>(state.range(0)));
  for (auto _ : state) ConverteMedido(xml);
}
BENCHMARK(BM_ConverteNfeAssinada)->Arg(1)->Arg(990)->Unit(benchmark::kMillisecond);

void BM_ProvaEConverteNfeAssinada(benchmark::State& state) {
  const std::string xml = DocumentoAssinado(static_cast<int>(state.range(0)));
  for (auto _ : state) ProvaEConverteMedido(xml);
}
BENCHMARK(BM_ProvaEConverteNfeAssinada)->Arg(1)->Arg(990)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("BENCH_HEAP_PADRAO")) MantemHeapDoProcesso();
  benchmark::Initialize(&argc, argv);
  ConverteMenoresAntes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
