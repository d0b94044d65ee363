/*
 * Turns the TXT of a protocol query into its consSitNFe XML: once the base class has accepted the
 * text, MontaXml walks the records and replaces the markers of a template with their escaped
 * fields.
 */
#include "server/uConsultaXML.h"

#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/uSefazSoap.h"

bool TConsultaXML::LerRequisicao(const std::string& texto) {
  if (TMensagem::LerRequisicao(texto)) MontaXml();
  return true;
}

bool TConsultaXML::MontaXml() {
  std::string xml = std::string("<consSitNFe versao=\"@VERSAO@\" xmlns=\"") + kNamespaceNFe +
                    "\"><tpAmb>@AMBIENTE@</tpAmb><xServ>CONSULTAR</xServ><chNFe>@CHAVE@</chNFe></consSitNFe>";
  // Each known record fills its own marker, so their order does not matter; records of other kinds
  // are passed over.
  for (const std::string& linha : FMensagem) {
    const std::string registro = SeparaCampos(linha, 1, ';');
    if (registro == "0000") {
      FVersao = RetornaValorCampo(QzevTxtConsulta(), linha, "versao", ';');
    } else if (registro == "1000") {
      SetChaveNfe(RetornaValorCampo(QzevTxtConsulta(), linha, "Id", ';'));
      xml = TrocaSemCaixa(xml, "@CHAVE@", EscapaXml(ChaveNfe()));
    } else if (registro == "1100") {
      xml = TrocaSemCaixa(xml, "@AMBIENTE@", EscapaXml(RetornaValorCampo(QzevTxtConsulta(), linha, "tpAmb", ';')));
    }
  }
  SetXml(TrocaSemCaixa(xml, "@VERSAO@", EscapaXml(FVersao)));
  return true;
}
