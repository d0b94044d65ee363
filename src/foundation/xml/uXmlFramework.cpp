#include "foundation/xml/uXmlFramework.h"

#include <utility>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/base64.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/errors.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"

// ---- SeparaTagXml -----------------------------------------------------------

namespace {

// Moves a byte position back to the first byte of the UTF-8 character it lies in.
size_t InicioDoCaractere(const std::string& texto, size_t posicao) {
  while (posicao > 0 && (static_cast<unsigned char>(texto[posicao]) & 0xC0) == 0x80) --posicao;
  return posicao;
}

std::string ElementoInteiro(const std::string& texto, const std::string& chave) {
  size_t nome = texto.find(chave);
  size_t fim = texto.find("</" + chave);
  size_t tamanhoFim = chave.size() + 3;
  if (nome == std::string::npos || fim == std::string::npos) {
    nome = texto.find("ns2:" + chave);
    fim = texto.find("</ns2:" + chave);
    tamanhoFim = chave.size() + 7;
  }
  if (nome == std::string::npos || fim == std::string::npos) return "";
  // From the character in front of the name, normally the "<" of its tag.
  const size_t inicio = nome == 0 ? 0 : InicioDoCaractere(texto, nome - 1);
  const size_t depois = std::min(fim + tamanhoFim, texto.size());
  return depois <= inicio ? "" : texto.substr(inicio, depois - inicio);
}

std::string ConteudoInterno(const std::string& texto, const std::string& chave) {
  size_t nome = texto.find(chave);
  size_t fim = texto.find("</" + chave);
  if (fim == std::string::npos) {
    nome = texto.find("ns2:" + chave);
    fim = texto.find("</ns2:" + chave);
  }
  if (nome == std::string::npos || fim == std::string::npos) return "";
  const size_t fimTag = texto.find('>', nome);
  if (fimTag == std::string::npos) return "";
  const size_t inicio = fimTag + 1;
  return fim <= inicio ? "" : texto.substr(inicio, fim - inicio);
}

}  // namespace

std::string SemDeclaracao(const std::string& xml) {
  const auto inicio = xml.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos || xml.compare(inicio, 5, "<?xml") != 0) return xml;
  const auto fim = xml.find("?>", inicio);
  if (fim == std::string::npos) return xml;
  const auto resto = xml.find_first_not_of(" \t\r\n", fim + 2);
  return resto == std::string::npos ? std::string() : xml.substr(resto);
}

std::string SemPrefixoNs2(std::string xml) {
  const std::pair<std::string, std::string> trocas[] = {{"<ns2:", "<"}, {"</ns2:", "</"}};
  for (const auto& [prefixado, simples] : trocas)
    for (std::size_t p = xml.find(prefixado); p != std::string::npos; p = xml.find(prefixado, p))
      xml.replace(p, prefixado.size(), simples);
  return xml;
}

std::string SeparaTagXml(const std::string& Texto, const std::string& Chave, bool MantemChave) {
  if (Chave.empty()) return "";
  return MantemChave ? ElementoInteiro(Texto, Chave) : ConteudoInterno(Texto, Chave);
}

// ---- AssinaXmlNfe -----------------------------------------------------------

namespace {

const std::string kPrefixoErro = "Erro ao assinar XML: ";
const std::string kPrefixoCertificado = "falha ao carregar certificado: ";

// The signature as SEFAZ expects it, on one line, in the default XML-DSig
// namespace; "@URI@" becomes the signed element's Id.
const std::string kModeloAssinatura =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"#@URI@\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
    "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
    "<KeyInfo></KeyInfo></Signature>";

// Outside XML is read without network access and without expanding entities
// or loading external DTDs; problems are kept for the error text, not printed.
constexpr int kOpcoesLeitura = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Base64 width: xmlsec wants a positive one; one wider than any signature
// value or certificate keeps each on one line.
constexpr int kLinhaUnica = 1 << 20;

// A failure whose text goes to vErro as it is.
struct FalhaAssinatura : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The first xmlsec error of the current call: the innermost, which names the cause.
thread_local std::string primeiroErroXmlSec;

void GuardaErroXmlSec(const char*, int, const char* funcao, const char*, const char* sujeito,
                      int motivo, const char* mensagem) {
  std::string texto = xmlSecErrorsGetMsg(motivo) ? xmlSecErrorsGetMsg(motivo) : "";
  if (mensagem && *mensagem) texto += std::string(texto.empty() ? "" : ": ") + mensagem;
  if (sujeito && *sujeito) texto += std::string(" (") + sujeito + ")";
  if (texto.empty() && funcao) texto = funcao;
  if (primeiroErroXmlSec.empty()) primeiroErroXmlSec = texto;
}

std::string ErroXmlSec() {
  return primeiroErroXmlSec.empty() ? "falha da biblioteca de assinatura" : primeiroErroXmlSec;
}

std::string ErroXml() {
  const xmlError* erro = xmlGetLastError();
  if (!erro || !erro->message) return "documento XML inválido";
  std::string texto = erro->message;
  while (!texto.empty() && std::isspace(static_cast<unsigned char>(texto.back()))) texto.pop_back();
  return texto;
}

// xmlsec and its OpenSSL backend, once per process: Base64 on one line and no
// line feeds between the nodes it creates.
void IniciaXmlSec() {
  static std::once_flag iniciado;
  static bool ok = false;
  std::call_once(iniciado, [] {
    xmlInitParser();
    ok = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecOpenSSLAppInit(nullptr) >= 0 &&
         xmlSecOpenSSLInit() >= 0;
    // After the initialisation, which installs the default callback that prints.
    xmlSecErrorsSetCallback(GuardaErroXmlSec);
    xmlSecBase64SetDefaultLineSize(kLinhaUnica);
    xmlSecSetDefaultLineFeed(BAD_CAST "");
  });
  if (!ok) throw FalhaAssinatura(kPrefixoErro + "falha ao iniciar a biblioteca de assinatura: " +
                                 ErroXmlSec());
}

struct LiberaDoc {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Documento = std::unique_ptr<xmlDoc, LiberaDoc>;

struct LiberaContexto {
  void operator()(xmlSecDSigCtxPtr ctx) const { xmlSecDSigCtxDestroy(ctx); }
};

Documento LeDocumento(const std::string& texto) {
  xmlResetLastError();
  return Documento(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                 kOpcoesLeitura));
}

// The Id of the root element of the cut text, read on its own.
std::string BuscaURI(const std::string& elemento) {
  Documento doc = LeDocumento(elemento);
  if (!doc) throw FalhaAssinatura(kPrefixoErro + ErroXml());
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  if (!raiz) return "";
  xmlChar* valor = xmlGetNoNsProp(raiz, BAD_CAST "Id");
  if (!valor) return "";
  std::string id = reinterpret_cast<const char*>(valor);
  xmlFree(valor);
  return id;
}

std::string RemoveCrLf(std::string texto) {
  size_t saida = 0;
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
      ++i;
      continue;
    }
    texto[saida++] = texto[i];
  }
  texto.resize(saida);
  return texto;
}

// The XML declaration the caller wrote, kept as written.
std::string Declaracao(const std::string& texto) {
  if (texto.compare(0, 5, "<?xml") != 0) return "";
  const size_t fim = texto.find("?>");
  return fim == std::string::npos ? "" : texto.substr(0, fim + 2);
}

std::string Serializa(xmlDocPtr doc) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr contexto = buffer ? xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL) : nullptr;
  if (!contexto) {
    xmlBufferFree(buffer);
    throw FalhaAssinatura(kPrefixoErro + "falha ao gravar o documento assinado");
  }
  // Node by node: a document dump would add a line break after each.
  for (xmlNodePtr no = doc->children; no; no = no->next) xmlSaveTree(contexto, no);
  xmlSaveClose(contexto);
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return texto;
}

// The signing key: the company's private key with its certificate alone,
// which xmlsec writes into KeyInfo/X509Data/X509Certificate.
xmlSecKeyPtr ChaveDeAssinatura(const TCertificado* certificado) {
  if (!certificado) throw FalhaAssinatura(kPrefixoCertificado + "nenhum certificado informado");
  EVP_PKEY* chave = certificado->ChavePrivada();
  X509* x509 = certificado->CertificadoX509();
  if (!chave) throw FalhaAssinatura(kPrefixoCertificado + "o certificado não tem chave privada");
  if (X509_check_private_key(x509, chave) != 1)
    throw FalhaAssinatura(kPrefixoCertificado + "a chave privada não corresponde ao certificado");

  EVP_PKEY_up_ref(chave);
  xmlSecKeyDataPtr valor = xmlSecOpenSSLEvpKeyAdopt(chave);
  if (!valor) {
    EVP_PKEY_free(chave);
    throw FalhaAssinatura(kPrefixoCertificado + ErroXmlSec());
  }
  xmlSecKeyPtr chaveXmlSec = xmlSecKeyCreate();
  if (!chaveXmlSec || xmlSecKeySetValue(chaveXmlSec, valor) < 0) {
    xmlSecKeyDataDestroy(valor);
    if (chaveXmlSec) xmlSecKeyDestroy(chaveXmlSec);
    throw FalhaAssinatura(kPrefixoCertificado + ErroXmlSec());
  }
  xmlSecKeyDataPtr dadosX509 = xmlSecKeyEnsureData(chaveXmlSec, xmlSecOpenSSLKeyDataX509Id);
  bool ok = dadosX509 != nullptr;
  if (ok) {
    X509_up_ref(x509);
    ok = xmlSecOpenSSLKeyDataX509AdoptKeyCert(dadosX509, x509) >= 0;
    if (!ok) X509_free(x509);
  }
  if (ok) {
    X509_up_ref(x509);
    ok = xmlSecOpenSSLKeyDataX509AdoptCert(dadosX509, x509) >= 0;
    if (!ok) X509_free(x509);
  }
  if (!ok) {
    xmlSecKeyDestroy(chaveXmlSec);
    throw FalhaAssinatura(kPrefixoCertificado + ErroXmlSec());
  }
  return chaveXmlSec;
}

// Computes the first Signature of the document.
void Assina(xmlDocPtr doc, const TCertificado* certificado) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr assinatura = raiz ? xmlSecFindNode(raiz, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
  if (!assinatura) throw FalhaAssinatura(kPrefixoErro + "elemento Signature não encontrado");

  xmlSecKeyPtr chave = ChaveDeAssinatura(certificado);
  std::unique_ptr<xmlSecDSigCtx, LiberaContexto> contexto(xmlSecDSigCtxCreate(nullptr));
  if (!contexto) {
    xmlSecKeyDestroy(chave);
    throw FalhaAssinatura(kPrefixoErro + ErroXmlSec());
  }
  contexto->signKey = chave;
  // Only the one same-document reference and the algorithms SEFAZ uses.
  contexto->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
  if (xmlSecDSigCtxEnableReferenceTransform(contexto.get(), xmlSecTransformEnvelopedId) < 0 ||
      xmlSecDSigCtxEnableReferenceTransform(contexto.get(), xmlSecTransformInclC14NId) < 0 ||
      xmlSecDSigCtxEnableReferenceTransform(contexto.get(), xmlSecOpenSSLTransformSha1Id) < 0 ||
      xmlSecDSigCtxEnableSignatureTransform(contexto.get(), xmlSecTransformInclC14NId) < 0 ||
      xmlSecDSigCtxEnableSignatureTransform(contexto.get(), xmlSecOpenSSLTransformRsaSha1Id) < 0)
    throw FalhaAssinatura(kPrefixoErro + ErroXmlSec());

  // KeyInfo receives exactly X509Data/X509Certificate.
  xmlNodePtr keyInfo = xmlSecFindChild(assinatura, xmlSecNodeKeyInfo, xmlSecDSigNs);
  xmlNodePtr x509Data = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
  if (!x509Data || !xmlSecTmplX509DataAddCertificate(x509Data))
    throw FalhaAssinatura(kPrefixoErro + "elemento KeyInfo inválido");

  const xmlChar* atributosId[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(doc, raiz, atributosId);
  if (xmlSecDSigCtxSign(contexto.get(), assinatura) < 0 ||
      contexto->status != xmlSecDSigStatusSucceeded)
    throw FalhaAssinatura(kPrefixoErro + ErroXmlSec());
}

// SEFAZ refuses editing characters inside the signature: from the signature
// value to the end of the first signature, blanks and line breaks go. After
// it, blanks go only where they stand alone between two tags, so that the
// attributes and text of anything that follows stay whole.
std::string LimpaAssinatura(const std::string& texto) {
  const std::string marca = "<SignatureValue>";
  const size_t inicio = texto.find(marca);
  if (inicio == std::string::npos) return texto;
  const size_t fimAssinatura = texto.find("</Signature>", inicio);
  const size_t fim = fimAssinatura == std::string::npos ? texto.size() : fimAssinatura;
  std::string saida = texto.substr(0, inicio + marca.size());
  for (size_t i = inicio + marca.size(); i < fim; ++i)
    if (texto[i] != ' ' && texto[i] != '\r' && texto[i] != '\n') saida += texto[i];
  for (size_t i = fim; i < texto.size(); ++i) {
    saida += texto[i];
    if (texto[i] != '>') continue;
    const size_t proximo = texto.find_first_not_of(" \t\r\n", i + 1);
    if (proximo == std::string::npos || texto[proximo] != '<') continue;
    for (size_t j = i + 1; j < proximo; ++j)
      if (texto[j] != ' ') saida += texto[j];
    i = proximo - 1;
  }
  return saida;
}

}  // namespace

std::string AssinaXmlNfe(const std::shared_ptr<TCertificado>& pCertif, const std::string& pXml,
                         const std::string& pTipo, std::string& vErro) {
  vErro.clear();
  if (pTipo.empty() || pXml.find("<" + pTipo) == std::string::npos) {
    vErro = kPrefixoErro + "XML inválido";
    return "";
  }
  try {
    IniciaXmlSec();
    primeiroErroXmlSec.clear();

    const std::string id = BuscaURI(SeparaTagXml(pXml, pTipo, true));
    if (id.empty())
      throw FalhaAssinatura(kPrefixoErro + "o elemento " + pTipo + " não tem o atributo Id");
    // The Id goes into the reference as "#" + Id: only a plain XML name
    // designates an element of this document.
    if (xmlValidateNCName(BAD_CAST id.c_str(), 0) != 0)
      throw FalhaAssinatura(kPrefixoErro + "Id inválido: " + id);

    // The Id goes into the template only: the document's own text is left as written.
    const std::string modelo = TrocaSemCaixa(kModeloAssinatura, "@URI@", id, true);
    std::string texto = TrocaSemCaixa(pXml, "</" + pTipo + ">", modelo, false);
    texto = RemoveCrLf(texto);

    Documento doc = LeDocumento(texto);
    if (!doc) throw FalhaAssinatura(kPrefixoErro + ErroXml());
    Assina(doc.get(), pCertif.get());

    return LimpaAssinatura(RemoveCrLf(Declaracao(texto) + Serializa(doc.get())));
  } catch (const FalhaAssinatura& falha) {
    vErro = falha.what();
  } catch (const std::exception& falha) {
    vErro = kPrefixoErro + falha.what();
  }
  return "";
}
