/*
 * Turns the ERP's text into the consSitNFe message in one pass: the records are split and checked,
 * the version and key are kept, and the template's markers are filled. A refusal is thrown before
 * SetXml, so a request that fails a check leaves no message built here.
 */
#include "server/tipos/consulta/uConsultaXML.h"

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "server/mensagens/uCamposExigidos.h"
#include "server/sefaz/uSefazSoap.h"

void TConsultaXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TConsultaXML::MontaXml() {
  const TRegistrosRequisicao registros(FMensagem, QzevTxtConsulta(), {{"0000"}, {"1000"}, {"1100"}});
  ConfereCampos(registros, {{"0000", "versao", kFormaVersao}, {"1100", "tpAmb", kFormaAmbiente}});
  const std::string modelo = std::string("<consSitNFe versao=\"@VERSAO@\" xmlns=\"") + kNamespaceNFe +
                             "\"><tpAmb>@AMBIENTE@</tpAmb><xServ>CONSULTAR</xServ><chNFe>@CHAVE@</chNFe></consSitNFe>";
  FVersao = registros.Valor("0000", "versao");
  // The key is tested for absence before its form, so a missing key gets its own text and not the
  // form check's.
  SetChaveNfe(registros.Valor("1000", "Id"));
  // Without a key there is nothing to ask SEFAZ about.
  if (ChaveNfe().empty()) throw EErroPexo(TCodigoPexo::cpMontagemXml, kTextoConsultaSemChave);
  ConfereCampos(registros, {{"1000", "Id", kFormaChaveAcesso}});
  SetXml(PreencheMarcadores(modelo, {{"@VERSAO@", EscapaXml(FVersao)},
                                     {"@AMBIENTE@", EscapaXml(registros.Valor("1100", "tpAmb"))},
                                     {"@CHAVE@", EscapaXml(ChaveNfe())}}));
}
