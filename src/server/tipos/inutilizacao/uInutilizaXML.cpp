#include "server/tipos/inutilizacao/uInutilizaXML.h"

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
                            {"1000", "Id", kFormaTexto},
                            {"1100", "tpAmb", kFormaAmbiente},
                            {"1100", "cUF", kFormaUf},
                            {"1100", "ano", kFormaAno},
                            {"1100", "CNPJ", kFormaCnpj},
                            {"1100", "mod", kFormaModelo},
                            {"1100", "serie", kFormaSerie},
                            {"1100", "nNFIni", kFormaNumero},
                            {"1100", "nNFFin", kFormaNumero},
                            {"1100", "xJust", kFormaJustificativa}});
  FVersao = registros.Valor("0000", "versao");
  SetChaveNfe(TrocaSemCaixa(registros.Valor("1000", "Id"), "ID", ""));
  // The CNPJ the company check compares is the one the message carries.
  SetEmitente(registros.Valor("1100", "CNPJ"));
  std::vector<std::pair<std::string, std::string>> valores = {{"@CHAVE@", EscapaXml(ChaveNfe())},
                                                              {"@CNPJ@", EscapaXml(Emitente())}};
  const std::pair<const char*, const char*> trocas[] = {
      {"@AMBIENTE@", "tpAmb"}, {"@UF@", "cUF"},       {"@ANO@", "ano"},       {"@MODELO@", "mod"},
      {"@SERIE@", "serie"},    {"@NFINI@", "nNFIni"}, {"@NFFIM@", "nNFFin"}, {"@JUSTIFICATIVA@", "xJust"}};
  for (const auto& [marcador, nome] : trocas) valores.emplace_back(marcador, EscapaXml(registros.Valor("1100", nome)));
  // The message's version is left for the operation (VersaoDaMensagem).
  SetXml(PreencheMarcadores(modelo, valores));
}
