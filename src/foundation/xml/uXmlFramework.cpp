#include "foundation/xml/uXmlFramework.h"

#include <utility>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "foundation/texto/uTexto.h"
#include "foundation/xml/interno/uAssinaturaXml.h"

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

// A failure whose text goes to vErro as it is.
struct FalhaAssinatura : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ErroXml() {
  const xmlError* erro = xmlGetLastError();
  if (!erro || !erro->message) return "documento XML inválido";
  std::string texto = erro->message;
  while (!texto.empty() && std::isspace(static_cast<unsigned char>(texto.back()))) texto.pop_back();
  return texto;
}

struct LiberaDoc {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Documento = std::unique_ptr<xmlDoc, LiberaDoc>;

Documento LeDocumento(const std::string& texto) {
  xmlResetLastError();
  return Documento(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                 kOpcoesLeitura));
}

// What the reading of the cut element keeps: the root's Id, if any.
struct LeituraRaiz {
  bool raizLida = false;
  std::string id;
};

// SAX2 start of an element: only the root's own Id attribute (no namespace)
// is kept. The parser gives "&" inside an attribute as "&#38;".
void InicioElemento(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                    int quantidade, int, const xmlChar** atributos) {
  auto* leitura = static_cast<LeituraRaiz*>(static_cast<xmlParserCtxtPtr>(contexto)->_private);
  if (leitura->raizLida) return;
  leitura->raizLida = true;
  for (int i = 0; i < quantidade; ++i, atributos += 5) {
    if (atributos[2] || !xmlStrEqual(atributos[0], BAD_CAST "Id")) continue;
    std::string valor(reinterpret_cast<const char*>(atributos[3]),
                      static_cast<size_t>(atributos[4] - atributos[3]));
    for (size_t p = valor.find("&#38;"); p != std::string::npos; p = valor.find("&#38;", p + 1))
      valor.replace(p, 5, "&");
    leitura->id = valor;
  }
}

// The Id of the root element of the cut text, read on its own: the text
// must be a well-formed document by itself. Read as events, without building
// its tree, with the same parser and options as the whole document.
std::string BuscaURI(const std::string& elemento) {
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> contexto(xmlNewParserCtxt(),
                                                                        xmlFreeParserCtxt);
  if (!contexto) throw FalhaAssinatura(kPrefixoErro + "falha ao iniciar a leitura do XML");
  xmlSAXHandler* eventos = contexto->sax;
  eventos->startElementNs = InicioElemento;
  eventos->endElementNs = nullptr;
  eventos->characters = nullptr;
  eventos->ignorableWhitespace = nullptr;
  eventos->cdataBlock = nullptr;
  eventos->comment = nullptr;
  eventos->processingInstruction = nullptr;
  eventos->reference = nullptr;
  LeituraRaiz leitura;
  contexto->_private = &leitura;
  xmlResetLastError();
  Documento doc(xmlCtxtReadMemory(contexto.get(), elemento.data(), static_cast<int>(elemento.size()),
                                  nullptr, "UTF-8", kOpcoesLeitura));
  if (!doc) throw FalhaAssinatura(kPrefixoErro + ErroXml());
  return leitura.id;
}

std::string RemoveCrLf(std::string texto) {
  if (texto.find('\r') == std::string::npos) return texto;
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
    xmlInitParser();  // libxml2's one-time set-up; later calls return at once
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
    texto = RemoveCrLf(std::move(texto));

    Documento doc = LeDocumento(texto);
    if (!doc) throw FalhaAssinatura(kPrefixoErro + ErroXml());
    CalculaAssinatura(doc.get(), pCertif.get());

    return LimpaAssinatura(RemoveCrLf(Declaracao(texto) + Serializa(doc.get())));
  } catch (const FalhaAssinatura& falha) {
    vErro = falha.what();
  } catch (const FalhaCertificadoAssinatura& falha) {
    vErro = kPrefixoCertificado + falha.what();
  } catch (const std::exception& falha) {
    vErro = kPrefixoErro + falha.what();
  }
  return "";
}
