/*
 * Wraps libxml2's C tree in small functions that return std::string, vectors or node pointers. A
 * TDocXml owns the tree; the xmlNode pointers handed out only borrow from it and die with it. The
 * lookups and text readers accept a null node and answer null or empty, so calls can be nested
 * without a check at each step. Names are compared without their namespace.
 */
#include "FakeXml.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cstring>

namespace tezmo::fakes {

TDocXml LeDocXml(const std::string& texto) {
  return TDocXml(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

std::string NomeXml(const xmlNode* no) { return no ? reinterpret_cast<const char*>(no->name) : ""; }

std::string NamespaceXml(const xmlNode* no) {
  return no && no->ns && no->ns->href ? reinterpret_cast<const char*>(no->ns->href) : "";
}

bool EhElemento(const xmlNode* no, const char* nome) {
  return no && no->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(no->name), nome) == 0;
}

std::vector<xmlNode*> FilhosXml(const xmlNode* pai) {
  std::vector<xmlNode*> filhos;
  // Only element nodes are kept; the text nodes that indentation produces are skipped.
  for (xmlNode* n = pai ? pai->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) filhos.push_back(n);
  return filhos;
}

xmlNode* FilhoXml(const xmlNode* pai, const char* nome) {
  for (xmlNode* n = pai ? pai->children : nullptr; n; n = n->next)
    if (EhElemento(n, nome)) return n;
  return nullptr;
}

xmlNode* DescendenteXml(const xmlNode* pai, const char* nome) {
  for (xmlNode* n = pai ? pai->children : nullptr; n; n = n->next) {
    if (EhElemento(n, nome)) return n;
    // The subtree of n is searched before its next sibling, so "first" means document order, not
    // nearest to pai.
    if (xmlNode* achado = DescendenteXml(n, nome)) return achado;
  }
  return nullptr;
}

std::vector<xmlNode*> DescendentesXml(const xmlNode* pai, const char* nome) {
  std::vector<xmlNode*> achados;
  for (xmlNode* n = pai ? pai->children : nullptr; n; n = n->next) {
    if (EhElemento(n, nome)) achados.push_back(n);
    for (xmlNode* d : DescendentesXml(n, nome)) achados.push_back(d);
  }
  return achados;
}

std::string TextoXml(const xmlNode* no) {
  if (!no) return {};
  // xmlNodeGetContent joins the text of the whole subtree into a string the caller owns, hence the
  // copy and the xmlFree.
  xmlChar* t = xmlNodeGetContent(no);
  std::string r = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  return r;
}

std::string TextoFilhoXml(const xmlNode* pai, std::initializer_list<const char*> caminho) {
  const xmlNode* no = pai;
  // Once a step is missing, no stays null through the remaining names and the result is empty. An
  // empty path gives the text of pai itself.
  for (const char* nome : caminho) no = FilhoXml(no, nome);
  return TextoXml(no);
}

std::string AtributoXml(const xmlNode* no, const char* nome) {
  if (!no) return {};
  xmlChar* v = xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome));
  std::string r = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return r;
}

TDocXml CopiaComoDocumento(const xmlNode* elemento) {
  TDocXml doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  // The 1 asks for a deep copy, with attributes and descendants. The new document owns the copy,
  // so it outlives the source tree.
  xmlNode* copia = xmlDocCopyNode(const_cast<xmlNode*>(elemento), doc.get(), 1);
  xmlDocSetRootElement(doc.get(), copia);
  return doc;
}

std::string TextoDocumento(xmlDoc* doc) {
  xmlBuffer* buffer = xmlBufferCreate();
  xmlSaveCtxt* salva = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  xmlSaveDoc(salva, doc);
  // Closing the context flushes it into the buffer, so it must come before the buffer is read.
  xmlSaveClose(salva);
  std::string r(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r;
}

}  // namespace tezmo::fakes
