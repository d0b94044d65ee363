#pragma once
// The elements of an XML-DSig signature, as the code that writes and the
// code that verifies one finds them in a parsed document.

#include <libxml/tree.h>

inline const xmlChar* const kNsDsig = BAD_CAST "http://www.w3.org/2000/09/xmldsig#";

// Whether `no` is the element `nome` of the XML-DSig namespace.
inline bool EDsig(const xmlNode* no, const char* nome) {
  return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome) && no->ns &&
         xmlStrEqual(no->ns->href, kNsDsig);
}

// The first child of `pai` that is the XML-DSig element `nome`; null when none.
inline xmlNodePtr FilhoDsig(const xmlNode* pai, const char* nome) {
  for (xmlNodePtr no = pai ? pai->children : nullptr; no; no = no->next)
    if (EDsig(no, nome)) return no;
  return nullptr;
}
