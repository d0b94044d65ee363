#include "server/tipos/evento/uRespostaErpEvento.h"

#include <vector>

#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uTipoServico.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uRegistrosRequisicao.h"

namespace {

// The environment and type of the event the request names, as it gave
// them: an older cancellation request is always a cancellation (110111).
struct TEventoPedido {
  std::string tpAmb, tpEvento;
};

TEventoPedido EventoDoPedido(const std::string& texto) {
  const bool cancelamento = TipoServico(PrimeiraLinhaDoRegistro(texto, "0000")) == Numero(TTipoServico::Cancelamento);
  const char* registro = cancelamento ? "1100" : "2100";
  const TLayoutTxt& layout = cancelamento ? QzevTxtCancelamento() : QzevTxtEvento();
  const auto valor = [&](const char* campo) { return CampoEcoado(texto, layout, registro, campo); };
  return {.tpAmb = valor("tpAmb"), .tpEvento = cancelamento ? kTipoEventoCancelamento : valor("tpEvento")};
}

}  // namespace

std::optional<TLinhaPendente> TRespostaErpEvento::LinhaDeFalha(const std::string& xml, const std::string& texto,
                                                               const std::string& chave, TCodigoStatus cStat,
                                                               const std::string& xMotivo) const {
  const std::string evento = SeparaTagXml(xml, "evento", true);
  if (!evento.empty())
    return TLinhaPendente{MontaLinhaRetorno(CamposEvento(evento, "", cStat, xMotivo, chave, "", "")),
                          KindRetornoEvento(SeparaTagXml(evento, "tpEvento", false)), ""};
  // Refused before the event was built: the kind and the fields the ERP
  // pairs the line by come from the request's own text.
  const TEventoPedido pedido = EventoDoPedido(texto);
  std::vector<std::string> campos = CamposEvento("", "", cStat, xMotivo, chave, "", "");
  campos[1] = pedido.tpAmb;
  campos[7] = pedido.tpEvento;
  return TLinhaPendente{MontaLinhaRetorno(campos), KindRetornoEvento(pedido.tpEvento), ""};
}
