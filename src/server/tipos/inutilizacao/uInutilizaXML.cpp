/*
 * Builds the unsigned voiding message from the request's records. The fields of record 1100 are
 * checked first, then the id is computed from them, and only then is the request's own Id compared
 * with it. The checked values, escaped for XML, replace the markers of a fixed template, and the
 * result is left in the parser with the id, the CNPJ and the version for the row writer.
 */
#include "server/tipos/inutilizacao/uInutilizaXML.h"

#include <string_view>

#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "server/mensagens/uCamposExigidos.h"
#include "server/sefaz/uSefazSoap.h"

void TInutilizaXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TInutilizaXML::MontaXml() {
  const std::string modelo = std::string("<inutNFe xmlns=\"") + kNamespaceNFe +
                    "\" versao=\"@VERSAO_INUT@\"><infInut Id=\"ID@CHAVE@\"><tpAmb>@AMBIENTE@</tpAmb>"
                    "<xServ>INUTILIZAR</xServ><cUF>@UF@</cUF><ano>@ANO@</ano><CNPJ>@CNPJ@</CNPJ>"
                    "<mod>@MODELO@</mod><serie>@SERIE@</serie><nNFIni>@NFINI@</nNFIni><nNFFin>@NFFIM@</nNFFin>"
                    "<xJust>@JUSTIFICATIVA@</xJust></infInut></inutNFe>";
  const TRegistrosRequisicao registros(FMensagem, QzevTxtInutilizacao(), {{"0000"}, {"1000"}, {"1100"}});
  ConfereCampos(registros, {{"0000", "versao", kFormaVersao},
                            {"1100", "tpAmb", kFormaAmbiente},
                            {"1100", "cUF", kFormaUf},
                            {"1100", "ano", kFormaAno},
                            {"1100", "CNPJ", kFormaCnpj},
                            {"1100", "mod", kFormaModelo},
                            {"1100", "serie", kFormaSerieNfe},
                            {"1100", "nNFIni", kFormaNumeroNfe},
                            {"1100", "nNFFin", kFormaNumeroNfe},
                            {"1100", "xJust", kFormaJustificativa}});
  // The Id is the one SEFAZ makes of the range's fields: "ID" (which the
  // request may leave out) + state, year, CNPJ, model, the series in 3
  // digits and both numbers in 9.
  const auto campo = [&registros](const char* nome) { return registros.Valor("1100", nome); };
  // Call it only on fields that passed the check above: a value longer than tamanho would wrap the
  // unsigned subtraction. Series 5 in 3 digits becomes 005.
  const auto comZeros = [](const std::string& valor, std::size_t tamanho) {
    return std::string(tamanho - valor.size(), '0') + valor;
  };
  // The order and widths are fixed. State 35, year 24, model 55, series 1 and numbers 10 to 12
  // give 3524, the CNPJ, then 55001000000010000000012.
  const std::string id = campo("cUF") + campo("ano") + campo("CNPJ") + campo("mod") + comZeros(campo("serie"), 3) +
                         comZeros(campo("nNFIni"), 9) + comZeros(campo("nNFFin"), 9);
  // Accepts the id alone or after the letters ID in either case. The length is tested before the
  // prefix is cut, so a shorter value never reaches substr or compare.
  const TFormaCampo formaId{"ID" + id, [&id](const std::string& valor) {
                              return valor == id || (valor.size() == id.size() + 2 &&
                                                     IguaisSemCaixa(std::string_view(valor).substr(0, 2), "ID") &&
                                                     valor.compare(2, std::string::npos, id) == 0);
                            }};
  // A check of its own, because the accepted form exists only once the 1100 fields are known to be
  // good.
  ConfereCampos(registros, {{"1000", "Id", formaId}});
  FVersao = registros.Valor("0000", "versao");
  // Stored without the prefix, since the template already writes ID in front of @CHAVE@.
  SetChaveNfe(id);
  // The CNPJ the company check compares is the one the message carries.
  SetEmitente(registros.Valor("1100", "CNPJ"));
  std::vector<std::pair<std::string, std::string>> valores = {{"@CHAVE@", EscapaXml(ChaveNfe())},
                                                              {"@CNPJ@", EscapaXml(Emitente())}};
  const std::pair<const char*, const char*> trocas[] = {
      {"@AMBIENTE@", "tpAmb"}, {"@UF@", "cUF"},       {"@ANO@", "ano"},       {"@MODELO@", "mod"},
      {"@SERIE@", "serie"},    {"@NFINI@", "nNFIni"}, {"@NFFIM@", "nNFFin"}, {"@JUSTIFICATIVA@", "xJust"}};
  // Escaping keeps a justification with & or < from breaking the message.
  for (const auto& [marcador, nome] : trocas) valores.emplace_back(marcador, EscapaXml(registros.Valor("1100", nome)));
  // The message's version is left for the operation (VersaoDaMensagem).
  SetXml(PreencheMarcadores(modelo, valores));
}
