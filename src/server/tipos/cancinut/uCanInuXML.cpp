/*
 * Turns a cancel-or-void request into the cancellation event, the consultation and the voiding,
 * filled from one template. The record's fields are checked first, then the access key is split
 * and its parts feed the placeholders. Key and issuer are stored before the values are collected,
 * since the CNPJ and the environment are read back through the issuer. Placeholders given no value
 * here are filled when the operation picks a message.
 */
#include "server/tipos/cancinut/uCanInuXML.h"

#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "server/mensagens/uCamposExigidos.h"
#include "foundation/txt/uChaveAcesso.h"
#include "server/sefaz/uSefazSoap.h"

namespace {

// The three messages stand side by side with no common root, so the text is not one XML document;
// the operation cuts each out by its tag. The evento carries no xmlns because it is later wrapped
// in an envEvento that declares it.
std::string ModeloCanInu() {
  const std::string ns = std::string("\"") + kNamespaceNFe + "\"";
  // The event Id is ID, the event type 110111, the key and the sequence in two digits; it has to
  // agree with the tpEvento and nSeqEvento written below.
  return "<evento versao=\"@VERSAO_EVENTO@\"><infEvento Id=\"ID110111@CHAVE@01\"><cOrgao>@ORGAO@</cOrgao>"
         "<tpAmb>@AMBIENTE@</tpAmb><CNPJ>@CNPJ@</CNPJ><chNFe>@CHAVE@</chNFe><dhEvento>@DATA_EVENTO@</dhEvento>"
         "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>@VERSAO_EVENTO@</verEvento>"
         "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>" +
         EscapaXml(TipoEvento(kTipoEventoCancelamento)->Descricao()) + "</descEvento><nProt>@PROTOCOLO@</nProt>"
         "<xJust>@JUST_CANCEL@</xJust></detEvento></infEvento></evento>"
         "<consSitNFe versao=\"@VERSAO_CONSULTA@\" xmlns=" + ns +
         "><tpAmb>@AMBIENTE@</tpAmb><xServ>CONSULTAR</xServ><chNFe>@CHAVE@</chNFe></consSitNFe>"
         "<inutNFe xmlns=" + ns +
         " versao=\"@VERSAO_INUT@\"><infInut Id=\"ID@CHAVE_INUT@\"><tpAmb>@AMBIENTE@</tpAmb>"
         "<xServ>INUTILIZAR</xServ><cUF>@UF@</cUF><ano>@ANO@</ano><CNPJ>@CNPJ@</CNPJ><mod>@MODELO@</mod>"
         "<serie>@SERIE@</serie><nNFIni>@NFINI@</nNFIni><nNFFin>@NFFIM@</nNFFin><xJust>@JUST_INUT@</xJust>"
         "</infInut></inutNFe>";
}

}  // namespace

void TCanInuXML::LerRequisicao(const std::string& texto) {
  // Goes first: MontaXml reads the request from FMensagem.
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TCanInuXML::MontaXml() {
  const TRegistrosRequisicao registros(FMensagem, QzevTxtCanInu(), {{"0000"}});
  // The reasons of the cancellation's event and of the voiding, which
  // takes the cancellation's when it has none of its own.
  const TFormaCampo justificativaPropria{"nada ou " + kFormaJustificativa.esperado, [](const std::string& valor) {
                                           return valor.empty() || kFormaJustificativa.aceita(valor);
                                         }};
  // The key's own form is checked here, ahead of the check below that takes it apart.
  ConfereCampos(registros, {{"0000", "chave", kFormaChaveAcesso},
                            {"0000", "justCancel", kFormaJustificativa},
                            {"0000", "justInutil", justificativaPropria}});
  // Voided, the key's number goes out in a voiding made of the key's parts:
  // a key whose state, model or number the voiding's schema does not take
  // (no NF-e SEFAZ authorised has one) is refused before anything is sent.
  const TFormaCampo chaveInutilizavel{
      kFormaChaveAcesso.esperado + " de um estado (" + kFormaUf.esperado + "), modelo " + kFormaModelo.esperado +
          " e número de 1 a 999999999",
      [](const std::string& valor) {
        // The number is tested without its leading zeros, the form nNFIni and nNFFin carry:
        // 000000015 is tested as 15, and an all-zero number is refused.
        const TChaveAcesso partes = PartesChave(valor);
        return kFormaUf.aceita(partes.UF) && kFormaModelo.aceita(partes.Modelo) &&
               kFormaNumeroNfe.aceita(SemZerosAEsquerda(partes.Numero));
      }};
  ConfereCampos(registros, {{"0000", "chave", chaveInutilizavel}});
  std::vector<std::pair<std::string, std::string>> valores;
  // Every value is escaped on its way in, so a justification holding & or < cannot break the
  // markup.
  auto troca = [&valores](const char* marcador, const std::string& valor) {
    valores.emplace_back(marcador, EscapaXml(valor));
  };
  const auto campo = [&registros](const char* nome) { return registros.Valor("0000", nome); };
  FVersao = "3.10";
  SetChaveNfe(campo("chave"));
  const std::string justCancel = campo("justCancel");
  const std::string justInutil = campo("justInutil").empty() ? justCancel : campo("justInutil");
  const TChaveAcesso chave = PartesChave(ChaveNfe());
  // The issuer the company check compares is the one both messages carry.
  SetEmitente(chave.Cnpj);
  const std::string numero = SemZerosAEsquerda(chave.Numero);
  troca("@CHAVE@", ChaveNfe());
  troca("@UF@", chave.UF);
  troca("@ANO@", chave.Ano);
  troca("@CNPJ@", Emitente());
  troca("@MODELO@", chave.Modelo);
  troca("@SERIE@", SemZerosAEsquerda(chave.Serie));
  troca("@NFINI@", numero);
  troca("@NFFIM@", numero);
  troca("@JUST_INUT@", justInutil);
  troca("@JUST_CANCEL@", justCancel);
  // Uses the key's parts with their zeros, unlike the serie and nNFIni elements, because the Id
  // has fixed widths: state 2, year 2, CNPJ 14, model 2, series 3 and the number 9 twice, 41
  // digits. Series 001 and number 15 end it in 001000000015000000015.
  troca("@CHAVE_INUT@", chave.UF + chave.Ano + chave.Cnpj + chave.Modelo + chave.Serie + chave.Numero + chave.Numero);
  // The clock is read once, so date, time and offset belong to the same instant even around
  // midnight.
  const TDateTime agora = Agora();
  troca("@DATA_EVENTO@",
        FormatDateTime("yyyy-mm-dd", agora) + "T" + FormatDateTime("hh:nn:ss", agora) + TimeZone(agora));
  // Looked up by the issuer, so it must come after SetEmitente.
  troca("@AMBIENTE@", std::to_string(Ambiente(Emitente(), IdServer(), IdInstancia())));
  SetXml(PreencheMarcadores(ModeloCanInu(), valores));
}
