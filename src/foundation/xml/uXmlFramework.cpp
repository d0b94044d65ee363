#include "foundation/xml/uXmlFramework.h"

#include <utility>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/texto/uTexto.h"
#include "foundation/xml/interno/uAssinaturaXml.h"
#include "foundation/xml/uElementoXml.h"
#include "foundation/xml/uXmlExterno.h"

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
  constexpr const char* kBrancos = " \t\r\n";
  auto inicio = xml.find_first_not_of(kBrancos, xml.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
  if (inicio == std::string::npos) return {};
  if (xml.compare(inicio, 5, "<?xml") == 0) {
    const auto fim = xml.find("?>", inicio);
    if (fim == std::string::npos) return xml.substr(inicio);
    inicio = xml.find_first_not_of(kBrancos, fim + 2);
    if (inicio == std::string::npos) return {};
  }
  return xml.substr(inicio);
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
// namespace; the Reference's URI is set for each signed element.
const std::string kModeloAssinatura =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
    "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
    "<KeyInfo></KeyInfo></Signature>";

// A failure whose text goes to vErro as it is.
struct FalhaAssinatura : std::runtime_error {
  explicit FalhaAssinatura(const std::string& motivo) : std::runtime_error(kPrefixoErro + motivo) {}
};

std::string Nome(const xmlNode* no) { return reinterpret_cast<const char*>(no->name); }

bool Dentro(const xmlNode* no, const xmlNode* ancestral) {
  for (const xmlNode* pai = no->parent; pai; pai = pai->parent)
    if (pai == ancestral) return true;
  return false;
}

// Every element `nome` (its own name, whatever its prefix), in document order.
void ElementosDoNome(xmlNodePtr no, const char* nome, std::vector<xmlNodePtr>& achados) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    if (ElementoDeNome(no, nome)) achados.push_back(no);
    ElementosDoNome(no->children, nome, achados);
  }
}

// An element to sign, its Id and the Signature written for it.
struct Assinando {
  xmlNodePtr elemento;
  std::string id;
  xmlNodePtr assinatura = nullptr;
};

// The element's own attribute "Id" (no namespace): a plain XML name, since
// the reference "#" + Id designates an element of this document only then.
std::string IdDoElemento(xmlNodePtr elemento) {
  xmlChar* valor = xmlGetNoNsProp(elemento, BAD_CAST "Id");
  const std::string id = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  if (id.empty()) throw FalhaAssinatura("o elemento " + Nome(elemento) + " não tem o atributo Id");
  if (xmlValidateNCName(BAD_CAST id.c_str(), 0) != 0) throw FalhaAssinatura("Id inválido: " + id);
  return id;
}

// A verifier finds the signed element by its Id: any attribute of another
// element that a verifier may take for an ID (Id, id, ID, xml:id) with the
// same value would let the reference cover that element instead.
void RecusaIdRepetido(const xmlNode* no, const std::map<std::string, const xmlNode*>& assinados) {
  for (; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    for (const xmlAttr* atributo = no->properties; atributo; atributo = atributo->next) {
      if (!IguaisSemCaixa(reinterpret_cast<const char*>(atributo->name), "id")) continue;
      xmlChar* valor = xmlNodeListGetString(no->doc, atributo->children, 1);
      const std::string id = valor ? reinterpret_cast<const char*>(valor) : "";
      xmlFree(valor);
      const auto assinado = assinados.find(id);
      if (assinado != assinados.end() && assinado->second != no)
        throw FalhaAssinatura("o Id " + id + " se repete no elemento " + Nome(no));
    }
    RecusaIdRepetido(no->children, assinados);
  }
}

bool TemAssinaturaDentro(const xmlNode* no) {
  for (no = no->children; no; no = no->next)
    if (ElementoDeNome(no, "Signature") || TemAssinaturaDentro(no)) return true;
  return false;
}

// The elements to sign, each checked before anything of the document changes.
std::vector<Assinando> ElementosParaAssinar(xmlDocPtr doc, const std::string& tipo) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  std::vector<xmlNodePtr> elementos;
  ElementosDoNome(raiz, tipo.c_str(), elementos);
  if (elementos.empty()) throw FalhaAssinatura("elemento " + tipo + " não encontrado");
  std::vector<Assinando> assinando;
  for (xmlNodePtr elemento : elementos) {
    if (elemento == raiz) throw FalhaAssinatura("o elemento " + tipo + " não pode ser a raiz do documento");
    if (!assinando.empty() && Dentro(elemento, assinando.back().elemento))
      throw FalhaAssinatura("o elemento " + tipo + " está dentro de outro elemento " + tipo);
    if (TemAssinaturaDentro(elemento))
      throw FalhaAssinatura("o elemento " + tipo + " já contém um elemento Signature");
    assinando.push_back({elemento, IdDoElemento(elemento)});
  }
  std::map<std::string, const xmlNode*> ids;
  for (const Assinando& a : assinando) ids.emplace(a.id, a.elemento);
  RecusaIdRepetido(raiz, ids);
  return assinando;
}

// A signature already beside the element (a stale one, an empty one, the
// signature of an earlier signing) goes: the element keeps only the one
// written now. The text around it joins again, as if it had never been there.
void RemoveAssinaturasAoLado(xmlNodePtr elemento) {
  for (xmlNodePtr no = elemento->parent->children; no;) {
    xmlNodePtr proximo = no->next;
    if (no != elemento && ElementoDeNome(no, "Signature")) {
      xmlNodePtr anterior = no->prev;
      xmlUnlinkNode(no);
      xmlFreeNode(no);
      if (anterior && proximo && anterior->type == XML_TEXT_NODE && proximo->type == XML_TEXT_NODE) {
        xmlNodePtr depois = proximo->next;
        xmlTextMerge(anterior, proximo);  // frees `proximo`
        proximo = depois;
      }
    }
    no = proximo;
  }
}

// The template's own document, copied beside each signed element.
TDocumentoXml Modelo() {
  TDocumentoXml modelo(xmlReadMemory(kModeloAssinatura.data(), static_cast<int>(kModeloAssinatura.size()),
                                     nullptr, "UTF-8", XML_PARSE_NONET));
  if (!modelo) throw std::bad_alloc();
  return modelo;
}

xmlNodePtr Referencia(xmlNodePtr assinatura) {
  return xmlLastElementChild(xmlFirstElementChild(assinatura));  // Signature/SignedInfo/Reference
}

// The place the schema gives the signature: right after the signed element,
// or after the supplementary data (infNFeSupl) that an NFC-e carries there.
void InsereModelo(xmlDocPtr doc, const xmlDoc* modelo, Assinando& assinando) {
  xmlNodePtr antes = assinando.elemento;
  if (xmlNodePtr proximo = xmlNextElementSibling(antes); proximo && ElementoDeNome(proximo, "infNFeSupl"))
    antes = proximo;
  assinando.assinatura = xmlDocCopyNode(xmlDocGetRootElement(const_cast<xmlDoc*>(modelo)), doc, 1);
  if (!assinando.assinatura || !xmlAddNextSibling(antes, assinando.assinatura)) throw std::bad_alloc();
  xmlSetProp(Referencia(assinando.assinatura), BAD_CAST "URI", BAD_CAST("#" + assinando.id).c_str());
}

// SEFAZ refuses editing characters around the signature: after it, blanks
// go where they stand alone between two tags (line breaks and tabs stay),
// outside the elements being signed, so that their digests hold.
void LimpaBrancos(xmlNodePtr no, const std::vector<Assinando>& assinando) {
  for (; no; no = no->next) {
    if (no->type == XML_TEXT_NODE && no->content) {
      const std::string texto = reinterpret_cast<const char*>(no->content);
      if (texto.find_first_not_of(" \t\n") != std::string::npos) continue;
      std::string limpo;
      for (char c : texto)
        if (c != ' ') limpo += c;
      xmlNodeSetContent(no, BAD_CAST limpo.c_str());
    } else if (no->type == XML_ELEMENT_NODE &&
               std::none_of(assinando.begin(), assinando.end(),
                            [no](const Assinando& a) { return a.elemento == no; })) {
      LimpaBrancos(no->children, assinando);
    }
  }
}

void LimpaBrancosDepois(xmlNodePtr assinatura, const std::vector<Assinando>& assinando) {
  for (xmlNodePtr no = assinatura; no && no->type != XML_DOCUMENT_NODE; no = no->parent)
    LimpaBrancos(no->next, assinando);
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
    throw FalhaAssinatura("falha ao gravar o documento assinado");
  }
  // Node by node: a document dump would add a line break after each.
  for (xmlNodePtr no = doc->children; no; no = no->next) xmlSaveTree(contexto, no);
  xmlSaveClose(contexto);
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return texto;
}

}  // namespace

TResultadoComValor<std::string> AssinaXmlNfe(const std::shared_ptr<TCertificado>& pCertif, const std::string& pXml,
                                             const std::string& pTipo) {
  const auto falha = [](std::string texto) -> TResultadoComValor<std::string> {
    return {{.sucesso = false, .xMotivo = std::move(texto)}};
  };
  if (pTipo.empty() || pXml.find("<" + pTipo) == std::string::npos) return falha(kPrefixoErro + "XML inválido");
  try {
    const std::string texto = RemoveCrLf(pXml);
    TXmlExterno lido = LeXmlExterno(texto, TRigorXml::Assinatura);
    if (!lido.documento)
      throw FalhaAssinatura(lido.mensagem.empty() ? "documento XML inválido" : lido.mensagem);
    xmlDocPtr doc = lido.documento.get();

    std::vector<Assinando> assinando = ElementosParaAssinar(doc, pTipo);
    for (const Assinando& a : assinando) RemoveAssinaturasAoLado(a.elemento);
    const TDocumentoXml modelo = Modelo();
    for (Assinando& a : assinando) InsereModelo(doc, modelo.get(), a);
    LimpaBrancosDepois(assinando.front().assinatura, assinando);
    for (const Assinando& a : assinando) CalculaAssinatura(doc, a.elemento, a.assinatura, pCertif.get());

    return {{.sucesso = true}, Declaracao(texto) + Serializa(doc)};
  } catch (const FalhaAssinatura& erro) {
    return falha(erro.what());
  } catch (const FalhaCertificadoAssinatura& erro) {
    return falha(kPrefixoCertificado + erro.what());
  } catch (const std::exception& erro) {
    return falha(kPrefixoErro + erro.what());
  }
}
