#pragma once
// The canonical forms XML-DSig names (Canonical XML 1.0 and 1.1, Exclusive
// XML Canonicalization 1.0, each with or without comments) of part of a
// parsed document, and the digest over them: what a signature is computed
// over and what its verification computes again.

#include <libxml/c14n.h>
#include <libxml/tree.h>
#include <openssl/evp.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A canonical form that cannot be written or digested; the text names the cause.
struct FalhaCalculoAssinatura : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TCanonizacao {
  xmlC14NMode modo = XML_C14N_1_0;
  bool comentarios = false;
  // Exclusive canonicalisation only: the prefixes of its InclusiveNamespaces
  // PrefixList ("#default" for the default namespace).
  std::vector<std::string> prefixosInclusivos;
};

// The canonicalisation an Algorithm URI names; nullopt for any other URI.
std::optional<TCanonizacao> CanonizacaoDoAlgoritmo(std::string_view algoritmo);

// The digest `md` of the canonical form of the subtree of `apice` without
// the subtree of `excluido` (null: nothing left out). Comments never count,
// whatever `c14n` says: a same-document reference "#Id" leaves them out.
std::string ResumoCanonico(xmlDocPtr doc, const xmlNode* apice, const xmlNode* excluido, const TCanonizacao& c14n,
                           const EVP_MD* md);

// The canonical form of the element `elemento` and its subtree (a
// signature's SignedInfo).
std::string FormaCanonica(xmlDocPtr doc, xmlNodePtr elemento, const TCanonizacao& c14n);

// The text of OpenSSL's last error, which it then forgets.
std::string ErroOpenSsl();
