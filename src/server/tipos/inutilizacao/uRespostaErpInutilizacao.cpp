#include "server/tipos/inutilizacao/uRespostaErpInutilizacao.h"

#include <vector>

#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uRegistrosRequisicao.h"

std::optional<TLinhaPendente> TRespostaErpInutilizacao::LinhaDeFalha(const std::string& xml, const std::string& texto,
                                                                     const std::string& chave, TCodigoStatus cStat,
                                                                     const std::string& xMotivo) const {
  const std::string inutNFe = SeparaTagXml(xml, "inutNFe", true);
  std::vector<std::string> campos = CamposInutilizacao(inutNFe);
  if (inutNFe.empty()) {
    // Refused before the message was built: the range as the request gave
    // it, so the ERP pairs the line by it all the same.
    const std::pair<std::size_t, const char*> doPedido[] = {{1, "tpAmb"}, {5, "cUF"},   {6, "ano"},
                                                            {7, "CNPJ"},  {8, "mod"},   {9, "serie"},
                                                            {10, "nNFIni"}, {11, "nNFFin"}};
    for (const auto& [campo, nome] : doPedido) campos[campo] = CampoEcoado(texto, QzevTxtInutilizacao(), "1100", nome);
  }
  // The request's own voiding id (or its ID_ENVIO) where SEFAZ's answer
  // puts its Id.
  campos[0] = chave;
  campos[3] = cStat.Texto();
  campos[4] = xMotivo;
  return TLinhaPendente{MontaLinhaRetorno(campos), kKindInutilizacao, ""};
}
