#pragma once
// The name test of the code that walks a parsed libxml2 document.

#include <libxml/tree.h>

// Whether `no` is an element named `nome` (its own name, whatever its
// prefix); a null node is none.
inline bool ElementoDeNome(const xmlNode* no, const char* nome) {
  return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, reinterpret_cast<const xmlChar*>(nome));
}
