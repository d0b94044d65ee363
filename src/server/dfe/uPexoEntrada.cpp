/*
 * Runs the xml2txt conversion of a received NF-e and turns its outcome into an operation result,
 * with the lines moved out to the caller only on success.
 */
#include "server/dfe/uPexoEntrada.h"

#include "foundation/log/uTezmoNFeLog.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uNfeView.h"

TResultadoOperacao TPexoEntrada::Executa(const std::string& xml, std::vector<std::string>& texto) const {
  return Executa(xml2txt::NfeView(nfedom::ParseDocument(xml)), xml2txt::LayoutDoTexto(xml), texto);
}

TResultadoOperacao TPexoEntrada::Executa(const xml2txt::NfeView& nfe, xml2txt::Layout layout,
                                         std::vector<std::string>& texto) const {
  // Cleared before converting, so a failed conversion never leaves the lines of an earlier
  // document.
  texto.clear();
  xml2txt::ResultadoEntrada resultado = xml2txt::ConverteNfeRecebida(nfe, layout, xml2txt::Variant::Server, GravaLog);
  if (!resultado.Sucesso) return Resultado(false, TCodigoPexo::cpLeituraTxt, resultado.XMotivo);
  texto = std::move(resultado.Linhas);
  return {.sucesso = true};
}
