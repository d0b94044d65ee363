/*
 * Collects the e-mail and printing fields from request records and strips empty ICMS elements from
 * NF-e text.
 */
#include "txt2xml/uPexoProcessaTXT.h"
#include "foundation/texto/uTexto.h"

#include <cctype>

void TProcessaTXT::LeEmail(const TLayoutTxt& layout, const std::string& linha) {
  const std::string conteudo = RetornaValorCampo(layout, linha, "xConteudo", ';');
  // Records "a" then "b" give "a;b", without a leading separator.
  FEmail = FEmail.empty() ? conteudo : FEmail + ";" + conteudo;
}

void TProcessaTXT::LeImpressao(const TLayoutTxt& layout, const std::string& linha) {
  FImpressora = RetornaValorCampo(layout, linha, "xImpressora", ';');
  FCopia = RetornaValorCampo(layout, linha, "nCopia", ';');
}

// Only the self-closed form matches.
std::string RemoveICMSVazio(const std::string& xml) { return TrocaSemCaixa(xml, "<icms/>", ""); }

