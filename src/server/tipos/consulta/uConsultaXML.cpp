#include "server/tipos/consulta/uConsultaXML.h"

#include "foundation/requisicao/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/mensagens/uCamposExigidos.h"
#include "server/sefaz/uSefazSoap.h"

void TConsultaXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TConsultaXML::MontaXml() {
  ConfereCampos(FMensagem, QzevTxtConsulta(), {{"0000", "versao", kFormaVersao}, {"1100", "tpAmb", kFormaAmbiente}});
  const std::string modelo = std::string("<consSitNFe versao=\"@VERSAO@\" xmlns=\"") + kNamespaceNFe +
                             "\"><tpAmb>@AMBIENTE@</tpAmb><xServ>CONSULTAR</xServ><chNFe>@CHAVE@</chNFe></consSitNFe>";
  std::vector<std::pair<std::string, std::string>> valores;
  for (const std::string& linha : FMensagem) {
    const std::string registro = SeparaCampos(linha, 1, ';');
    if (registro == "0000") {
      FVersao = RetornaValorCampo(QzevTxtConsulta(), linha, "versao", ';');
    } else if (registro == "1000") {
      SetChaveNfe(RetornaValorCampo(QzevTxtConsulta(), linha, "Id", ';'));
      valores.emplace_back("@CHAVE@", EscapaXml(ChaveNfe()));
    } else if (registro == "1100") {
      valores.emplace_back("@AMBIENTE@", EscapaXml(RetornaValorCampo(QzevTxtConsulta(), linha, "tpAmb", ';')));
    }
  }
  // Without a key there is nothing to ask SEFAZ about.
  if (ChaveNfe().empty()) throw TErroPexo(TCodigoPexo::cpMontagemXml, kTextoConsultaSemChave);
  ConfereCampos(FMensagem, QzevTxtConsulta(), {{"1000", "Id", kFormaChaveAcesso}});
  // The first value of each placeholder is the one that counts.
  valores.emplace_back("@VERSAO@", EscapaXml(FVersao));
  SetXml(PreencheMarcadores(modelo, valores));
}
