/*
 * Takes the CNPJ or CPF of an NF-e's parties as one text and compares it character by character
 * with the document asked about, so punctuation on either side prevents a match.
 */
#include "xml2txt/uDestinoNfe.h"

#include <vector>

namespace xml2txt {

namespace {

constexpr std::size_t kTamanhoCnpj = 14;
constexpr std::size_t kRaizCnpj = 8;

// CNPJ or CPF of a party's group (dest, autXML, transporta).
std::string DocumentoDaParte(const NfeView& nfe, NfeView::No parte) {
  return nfe.Texto(parte, "CNPJ") + nfe.Texto(parte, "CPF");
}

// Without the test for empty, a missing party would equal an empty `documento`.
bool MesmaParte(const std::string& parte, const std::string& documento) {
  return !parte.empty() && parte == documento;
}

// Both sides need 14 characters, so a CPF never matches by root. 12345678000100 and 12345678000200
// match, as both begin with 12345678.
bool MesmaRaiz(const std::string& parte, const std::string& documento) {
  return parte.size() == kTamanhoCnpj && documento.size() == kTamanhoCnpj &&
         parte.compare(0, kRaizCnpj, documento, 0, kRaizCnpj) == 0;
}

}  // namespace

std::string DestinatarioDaNfe(const NfeView& nfe) {
  return DocumentoDaParte(nfe, nfe.Elemento(nfe.Raiz(), "NFe/infNFe/dest"));
}

bool NfeDestinadaA(const NfeView& nfe, const std::string& documento, bool transportadorPelaRaiz) {
  const NfeView::No infNFe = nfe.Elemento(nfe.Raiz(), "NFe/infNFe");
  std::vector<NfeView::No> partes = nfe.Lista(infNFe, "autXML");
  partes.push_back(nfe.Elemento(infNFe, "dest"));
  for (const NfeView::No parte : partes)
    if (MesmaParte(DocumentoDaParte(nfe, parte), documento)) return true;
  const std::string transportador = DocumentoDaParte(nfe, nfe.Elemento(infNFe, "transp/transporta"));
  return MesmaParte(transportador, documento) || (transportadorPelaRaiz && MesmaRaiz(transportador, documento));
}

}  // namespace xml2txt
