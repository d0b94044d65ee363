// The signed form of every ordinary document stays the same bytes: our own
// fixtures (NF-e, cancellation event, voiding), the real documents of other
// issuers re-signed (their signatures taken out first) and small documents
// that stress the canonical form. Each output is checked by xmlsec1 and
// compared, through its SHA-256, with the form recorded in
// tests/fixtures/assinatura/formas-assinadas.txt. The signature value and the
// certificate, which change with the test key made at each run, are left out
// of the comparison; the value is fixed by SignedInfo, which is compared.
//
// After a deliberate change of the signed form, record the new one with
// TEZMO_GRAVA_FORMAS=1 and say why in the commit.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CertificadosTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;

namespace {

const std::string kNsNfe = "http://www.portalfiscal.inf.br/nfe";

struct Caso {
  std::string nome;
  std::string xml;
  std::string tipo;
};

// The document without its signatures (prefixed or not), as an issuer had it before signing.
std::string SemAssinaturas(std::string xml) {
  for (const std::string prefixo : {"", "ds:"}) {
    const std::string fim = "</" + prefixo + "Signature>";
    for (size_t inicio = xml.find("<" + prefixo + "Signature"); inicio != std::string::npos;
         inicio = xml.find("<" + prefixo + "Signature", inicio)) {
      const char depois = xml[inicio + prefixo.size() + 10];
      if (depois != ' ' && depois != '>') {
        ++inicio;
        continue;
      }
      const size_t final = xml.find(fim, inicio);
      if (final == std::string::npos) break;
      xml.erase(inicio, final + fim.size() - inicio);
    }
  }
  return xml;
}

std::vector<Caso> Casos() {
  std::vector<Caso> casos = {
      {"fixture nfe-4.00", LeArquivo(PastaFontes() + "/tests/fixtures/nfe-4.00-sem-assinatura.xml"), "infNFe"},
      {"fixture evento-cancelamento",
       LeArquivo(PastaFontes() + "/tests/fixtures/evento-cancelamento-sem-assinatura.xml"), "infEvento"},
      {"fixture inutilizacao", LeArquivo(PastaFontes() + "/tests/fixtures/inutilizacao-sem-assinatura.xml"),
       "infInut"},
      {"menor NF-e", "<NFe><infNFe Id='NFe1' versao='4.00'><ide/></infNFe></NFe>", "infNFe"},
      {"CR LF e brancos",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<inutNFe xmlns=\"" + kNsNfe +
           "\" versao=\"4.00\">\r\n<infInut Id=\"ID35241234567800019555001000001300000001310\">"
           "<xJust>Falha  no\r\nsistema\nde\tfaturamento</xJust></infInut>\r\n  \t </inutNFe>",
       "infInut"},
      {"namespaces herdados, comentarios, CDATA",
       "<?xml version=\"1.0\"?>\r\n<a:lote xmlns:a='urn:a' xmlns='" + kNsNfe +
           "' xml:lang='pt'><!-- antes --><NFe><infNFe Id='NFe9' b='&amp;&lt;' xmlns:z='urn:z'>\r\n"
           "<x z:y='1'>t&#13;<![CDATA[ <q> ]]></x><!-- dentro --><?pi x?></infNFe></NFe>\n</a:lote>",
       "infNFe"},
      {"atributos e texto escapados",
       "<NFe xmlns='" + kNsNfe + "'><infNFe versao=\"4.00\" Id=\"NFe2\" c='a&#9;b&#10;c\"d' a='&gt;'>"
           "<x>&lt;&amp;&gt;\"' &#xE9; ç</x><vazio></vazio><y xml:space='preserve'>  </y></infNFe>"
           "\n  <!-- depois -->  \n</NFe>",
       "infNFe"},
      {"marcador no texto",
       "<NFe><infNFe Id='NFe1' versao='4.00'><infAdic><infCpl>Ref. @URI@ e @uri@</infCpl></infAdic>"
       "</infNFe></NFe>",
       "infNFe"},
      {"NF-e no lote", "<enviNFe xmlns='" + kNsNfe + "' versao='4.00'><idLote>1</idLote><indSinc>1</indSinc>"
           "<NFe><infNFe Id='NFe3' versao='4.00'><ide><cUF>35</cUF></ide></infNFe></NFe></enviNFe>",
       "infNFe"},
      {"declaracao com standalone",
       "<?xml version='1.0' encoding='utf-8' standalone='yes'?><evento xmlns='" + kNsNfe +
           "' versao='1.00'><infEvento Id='ID1101113524'><cOrgao>35</cOrgao></infEvento></evento>",
       "infEvento"},
  };
  // Our signed fixtures and the documents of other issuers: every one that
  // carries the element once, but the NFC-e, whose signature now goes after
  // infNFeSupl.
  for (const char* pasta : {"tests/fixtures/nfe400", "tests/fixtures/nfe310", "tests/fixtures/danfe",
                            "../shared/realdocs", "../shared/dfe-docs"}) {
    std::vector<std::filesystem::path> arquivos;
    for (const auto& entrada : std::filesystem::directory_iterator(PastaFontes() + "/" + pasta))
      if (entrada.path().extension() == ".xml") arquivos.push_back(entrada.path());
    std::sort(arquivos.begin(), arquivos.end());
    for (const auto& arquivo : arquivos) {
      const std::string xml = SemAssinaturas(LeArquivo(arquivo.string()));
      if (xml.find("<infNFeSupl") != std::string::npos) continue;
      // A document with two elements of the name (a procEventoNFe holds
      // SEFAZ's infEvento too) is no ordinary one: it is refused now.
      for (const std::string tipo : {"infNFe", "infEvento"})
        if (const size_t p = xml.find("<" + tipo + " ");
            p != std::string::npos && xml.find("<" + tipo, p + 1) == std::string::npos)
          casos.push_back({std::string(pasta) + "/" + arquivo.filename().string() + " " + tipo, xml, tipo});
    }
  }
  return casos;
}

// The signed text with the key-dependent values emptied.
std::string SemValoresDaChave(std::string assinado) {
  for (const std::string elemento : {"SignatureValue", "X509Certificate"}) {
    const std::string abre = "<" + elemento + ">", fecha = "</" + elemento + ">";
    for (size_t p = assinado.find(abre); p != std::string::npos; p = assinado.find(abre, p + 1)) {
      const size_t fim = assinado.find(fecha, p);
      if (fim == std::string::npos) break;
      assinado.erase(p + abre.size(), fim - p - abre.size());
    }
  }
  return assinado;
}

std::string Sha256(const std::string& texto) {
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_Digest(texto.data(), texto.size(), resumo, &tamanho, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < tamanho; ++i) {
    hex += kHex[resumo[i] >> 4];
    hex += kHex[resumo[i] & 15];
  }
  return hex;
}

const std::string kArquivoFormas = "/tests/fixtures/assinatura/formas-assinadas.txt";

// Case name -> recorded SHA-256; one "sha256 name" line each.
std::map<std::string, std::string> FormasGravadas() {
  std::map<std::string, std::string> formas;
  std::istringstream linhas(LeArquivo(PastaFontes() + kArquivoFormas));
  for (std::string linha; std::getline(linhas, linha);)
    if (linha.size() > 65) formas[linha.substr(65)] = linha.substr(0, 64);
  return formas;
}

TEST(AssinaXmlFormas, OrdinaryDocumentsSignToTheRecordedBytes) {
  PastaTemporaria pasta;
  AutoridadeTeste ac(pasta.Caminho());
  const CertificadoTeste emitido = ac.EmiteEmpresa("COMERCIO DE PECAS SAO JOAO LTDA", "12345678000195");
  const auto certificado = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
  ASSERT_TRUE(certificado);

  const bool grava = std::getenv("TEZMO_GRAVA_FORMAS") != nullptr;
  const std::map<std::string, std::string> gravadas = grava ? std::map<std::string, std::string>{} : FormasGravadas();
  std::string novas;
  const std::vector<Caso> casos = Casos();
  ASSERT_GT(casos.size(), 30u);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string assinado = ValorDoSucesso(AssinaXmlNfe(certificado, caso.xml, caso.tipo));
    const std::string arquivo = pasta / "assinado.xml";
    GravaArquivo(arquivo, assinado);
    std::string saida;
    EXPECT_EQ(Executa("xmlsec1 --verify --trusted-pem '" + ac.ArquivoCertificado() + "' --id-attr:Id '" +
                          caso.tipo + "' --id-attr:Id '" + kNsNfe + ":" + caso.tipo + "' '" + arquivo + "'",
                      &saida),
              0)
        << saida;
    const std::string forma = SemValoresDaChave(assinado);
    novas += Sha256(forma) + " " + caso.nome + "\n";
    if (grava) continue;
    const auto gravada = gravadas.find(caso.nome);
    ASSERT_NE(gravada, gravadas.end()) << "no recorded form";
    EXPECT_EQ(Sha256(forma), gravada->second) << forma;
  }
  if (grava) GravaArquivo(PastaFontes() + kArquivoFormas, novas);
  EXPECT_EQ(gravadas.size(), grava ? 0u : casos.size());
}

}  // namespace
