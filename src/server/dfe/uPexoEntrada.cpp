#include "server/dfe/uPexoEntrada.h"

#include "foundation/log/uTezmoNFeLog.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uNfeView.h"

TResultadoOperacao TPexoEntrada::Executa(const std::string& xml, std::vector<std::string>& texto) const {
  const xml2txt::NfeView nfe(nfedom::ParseDocument(xml));
  texto.clear();
  xml2txt::ResultadoEntrada resultado =
      xml2txt::ConverteNfeRecebida(nfe, xml2txt::LayoutDoTexto(xml), xml2txt::Variant::Server, GravaLog);
  if (!resultado.Sucesso) return Resultado(false, TCodigoPexo::cpLeituraTxt, resultado.XMotivo);
  texto = std::move(resultado.Linhas);
  return {.sucesso = true};
}
