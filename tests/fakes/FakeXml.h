#pragma once
// libxml2 in the small, for the stand-ins: parsing, finding children,
// reading text and attributes, writing an element out as a document.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace tezmo::fakes {

struct TLiberaDocXml {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TDocXml = std::unique_ptr<xmlDoc, TLiberaDocXml>;

// Null when the text is not well-formed XML.
TDocXml LeDocXml(const std::string& texto);

std::string NomeXml(const xmlNode* no);
std::string NamespaceXml(const xmlNode* no);
bool EhElemento(const xmlNode* no, const char* nome);
std::vector<xmlNode*> FilhosXml(const xmlNode* pai);
xmlNode* FilhoXml(const xmlNode* pai, const char* nome);
// The first descendant of that name, at any depth.
xmlNode* DescendenteXml(const xmlNode* pai, const char* nome);
std::vector<xmlNode*> DescendentesXml(const xmlNode* pai, const char* nome);
std::string TextoXml(const xmlNode* no);
// Text of the child (or of the path of children) of that name; empty when absent.
std::string TextoFilhoXml(const xmlNode* pai, std::initializer_list<const char*> caminho);
std::string AtributoXml(const xmlNode* no, const char* nome);

// The element copied into a document of its own (its namespaces declared on
// it), and that document's text without an XML declaration.
TDocXml CopiaComoDocumento(const xmlNode* elemento);
std::string TextoDocumento(xmlDoc* doc);

}  // namespace tezmo::fakes
