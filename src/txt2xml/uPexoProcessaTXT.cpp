#include "uPexoProcessaTXT.h"

#include <cctype>

void TProcessaTXT::LeEmail(const TLayoutTxt& layout, const std::string& linha) {
  const std::string conteudo = RetornaValorCampo(layout, linha, "xConteudo", ';');
  FEmail = FEmail.empty() ? conteudo : FEmail + ";" + conteudo;
}

void TProcessaTXT::LeImpressao(const TLayoutTxt& layout, const std::string& linha) {
  FImpressora = RetornaValorCampo(layout, linha, "xImpressora", ';');
  FCopia = RetornaValorCampo(layout, linha, "nCopia", ';');
}

std::string RemoveICMSVazio(const std::string& xml) {
  static const std::string kVazio = "<icms/>";
  std::string resultado;
  resultado.reserve(xml.size());
  size_t i = 0;
  while (i < xml.size()) {
    bool igual = i + kVazio.size() <= xml.size();
    for (size_t k = 0; igual && k < kVazio.size(); ++k) {
      igual = std::tolower(static_cast<unsigned char>(xml[i + k])) == kVazio[k];
    }
    if (igual) {
      i += kVazio.size();
    } else {
      resultado += xml[i++];
    }
  }
  return resultado;
}

