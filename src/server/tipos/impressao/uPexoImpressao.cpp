/*
 * Turns a print request into a row that carries a document already stored. LerRequisicao keeps the
 * text, then MontaXml checks the records, looks the document up by number, series and company and
 * leaves its XML and key in the parser. Control then returns to LerRequisicao, which refuses the
 * request when the XML is empty or its protocol says the use was denied. Both refusals are raised
 * as EErroPexo, which the reader of Leitor turns into a refused row.
 */
#include "server/tipos/impressao/uPexoImpressao.h"

#include <cstdint>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uCamposExigidos.h"

namespace {

// NRO_DOCUMENTO and SERIE_DOCUMENTO hold numbers: a text that is not one
// finds nothing.
bool Numero(const std::string& texto, std::int64_t& valor) {
  // Eighteen digits always fit in 64 bits, so stoll cannot overflow here. An empty text, a sign or
  // a space gives false and leaves valor as it was; "000123" gives 123.
  if (texto.empty() || texto.size() > 18 || texto.find_first_not_of("0123456789") != std::string::npos) return false;
  valor = std::stoll(texto);
  return true;
}

}  // namespace

void TImpressaoXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  if (!MontaXml())
    throw EErroPexo(TCodigoPexo::cpMontagemXml,
                    "Requisição de impressão sem NF-e armazenada para o número e a série pedidos");
  // A denied NF-e is kept for its protocol, but it has no valid DANFE.
  const std::string protocolo = SeparaTagXml(Xml(), "protNFe", true);
  // The code is read from the protocol cut out above, so a cStat elsewhere in the stored XML
  // cannot be taken for it.
  const TCodigoStatus uso = LeCodigoStatus(SeparaTagXml(protocolo, "cStat", false));
  if (UsoDenegado(uso))
    throw EErroPexo(TCodigoPexo::cpMontagemXml, kTextoDenegadaSemDanfe + ChaveNfe() + "] - [" + uso.Texto() + "-" +
                                                    SeparaTagXml(protocolo, "xMotivo", false) + "]");
}

bool TImpressaoXML::MontaXml() {
  // The last "1000" counts: the check judges the number and series looked up.
  const TRegistrosRequisicao registros(FMensagem, QzevTxtImpressao(),
                                       {{"0000"}, {"1000", TCopiaRegistro::Ultima}});
  ConfereCampos(registros, {{"1000", "nNF", kFormaNumero}, {"1000", "serie", kFormaSerie}});
  FVersao = registros.Valor("0000", "versao");
  const std::string nNF = registros.Valor("1000", "nNF");
  const std::string serie = registros.Valor("1000", "serie");
  FImpressora = registros.Valor("1000", "impressora");
  FCopia = std::string(1, '1');  // a print request always asks for one copy
  // Cleared before the lookup: a number that does not convert, or a query without rows, then
  // leaves it empty, and the empty XML is what makes MontaXml return false.
  SetXml("");
  std::int64_t numero = 0, numeroSerie = 0;
  if (Numero(nNF, numero) && Numero(serie, numeroSerie)) {
    TParams params;
    params.Add("NRO_DOCUMENTO").SetAsInteger(numero);
    params.Add("SERIE_DOCUMENTO").SetAsInteger(numeroSerie);
    // Different issuers can use the same number and series, so the company has to be part of the
    // lookup.
    params.Add("ID_EMPRESA").SetAsString(FormataEmissor(Emitente(), IdServer(), IdInstancia()));
    TConexao& banco = *BaseConfiguracao();
    const TResultado r = banco.Consulta(
        CompatibilizaBanco("select XML from qzevnotas where NRO_DOCUMENTO = :NRO_DOCUMENTO"
                           " and SERIE_DOCUMENTO = :SERIE_DOCUMENTO and ID_EMPRESA = :ID_EMPRESA",
                           banco.Tipo()),
        params);
    if (!r.linhas.empty()) SetXml(r.linhas.front().front().AsString());
  }
  // The request gives only number and series, so the key comes from the stored document.
  SetChaveNfe(SeparaTagXml(Xml(), "chNFe", false));
  return !Xml().empty();
}
