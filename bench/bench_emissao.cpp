// An emission built and signed in process (TXT request, NF-e 4.00 builder,
// XML-DSig signature, enviNFe message) next to what it cannot go below: one
// RSA-2048 signature, and the XML work of the same signed document (libxml2
// parse, Canonical XML, SHA-1 digest, writing it out) plus that signature.

#include <benchmark/benchmark.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "CertificadoBench.h"
#include "VendaTxt.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace {

std::string SemDeclaracao(const std::string& xml) {
  if (xml.rfind("<?xml", 0) != 0) return xml;
  size_t fim = xml.find("?>");
  fim = fim == std::string::npos ? 0 : fim + 2;
  while (fim < xml.size() && (xml[fim] == '\n' || xml[fim] == '\r')) ++fim;
  return xml.substr(fim);
}

// The road of an emission inside the server, from the request's lines to
// the message sent to SEFAZ.
std::string Emite(const std::vector<std::string>& linhas) {
  TProcessaTXT400 processo;
  processo.SetMensagem(linhas);
  if (const TResultadoOperacao montado = processo.MontaXml400(); !montado.sucesso)
    throw std::runtime_error(montado.xMotivo);
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(CertificadoEmpresa(), processo.Xml(), "infNFe");
  if (!assinatura.sucesso) throw std::runtime_error(assinatura.xMotivo);
  const std::string& assinado = assinatura.valor;
  return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
         "<indSinc>0</indSinc>" +
         SemDeclaracao(assinado) + "</enviNFe>";
}

// One RSA-2048 SHA-1 signature of a text the size of a SignedInfo.
std::string Assina(const std::string& texto) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, CertificadoEmpresa()->ChavePrivada()) != 1)
    throw std::runtime_error("EVP_DigestSignInit");
  size_t tamanho = 0;
  EVP_DigestSign(ctx.get(), nullptr, &tamanho, reinterpret_cast<const unsigned char*>(texto.data()), texto.size());
  std::string assinatura(tamanho, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho,
                     reinterpret_cast<const unsigned char*>(texto.data()), texto.size()) != 1)
    throw std::runtime_error("EVP_DigestSign");
  return assinatura;
}

const std::string kSignedInfo(560, 'x');

void BM_Emissao(benchmark::State& state) {
  tezmo::bench::PreparaPastaPrograma();
  const auto linhas = tezmo::bench::VendaTxt(static_cast<int>(state.range(0)), true);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string mensagem = Emite(linhas);
    bytes = mensagem.size();
    benchmark::DoNotOptimize(mensagem.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Emissao)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_AssinaturaRsa2048(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Assina(kSignedInfo));
}
BENCHMARK(BM_AssinaturaRsa2048)->Unit(benchmark::kMicrosecond);

// The floor of the XML work of the emission of `state.range(0)` items.
void BM_PisoXml(benchmark::State& state) {
  tezmo::bench::PreparaPastaPrograma();
  const std::string mensagem = Emite(tezmo::bench::VendaTxt(static_cast<int>(state.range(0)), true));
  xmlInitParser();
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(mensagem.data(), static_cast<int>(mensagem.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) throw std::runtime_error("xmlReadMemory");
    xmlChar* canonico = nullptr;
    const int tamanho = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &canonico);
    unsigned char resumo[SHA_DIGEST_LENGTH];
    SHA1(canonico, static_cast<size_t>(tamanho), resumo);
    benchmark::DoNotOptimize(resumo);
    xmlFree(canonico);
    benchmark::DoNotOptimize(Assina(kSignedInfo));
    xmlChar* texto = nullptr;
    int bytes = 0;
    xmlDocDumpMemory(doc, &texto, &bytes);
    benchmark::DoNotOptimize(texto);
    xmlFree(texto);
    xmlFreeDoc(doc);
  }
  state.counters["bytes"] = static_cast<double>(mensagem.size());
}
BENCHMARK(BM_PisoXml)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
