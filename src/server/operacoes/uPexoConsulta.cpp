/*
 * Asks for the situation of one NF-e key, from SEFAZ or through the Zandor service, and writes the
 * answer to the request. The endpoints are loaded first, as both roads read them from
 * WebService(). SEFAZ's answer finishes the request whatever its status, while the Zandor road
 * succeeds only with status 100 and the document stored.
 */
#include "server/operacoes/uPexoConsulta.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/sefaz/uChaveAcesso.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uZandorCliente.h"

// Always throws; the bool result only lets the callers write it as a return. The XML is cleared so
// no earlier answer stays beside the failure.
bool TPexoConsulta::FalhaConsulta(const std::string& motivo) {
  FXmlRetorno.clear();
  const std::string texto = kTextoFalhaConsulta + FChaveNfe + "] - [" + motivo + "]";
  GravaLog(texto);
  throw TErroPexo(cpFalhaEnvio, texto);
}

bool TPexoConsulta::ExecutaConsulta() {
  VerificaWebservice();
  // The mark serves the log only, and the first match wins: a 4.00 query for a key starting with
  // 29 shows 4.00, not BA.
  const std::string marca = ModoZandor()                        ? std::string("Zandor ") + kZandorConsulta
                            : FVersao == "4.00"                  ? "4.00"
                            : FChaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                                 : "OU";
  GravaLog("Consultando NFe: [" + FChaveNfe + "] - " + marca);
  return ModoZandor() ? EnviaConsultaZandor() : EnviaConsulta();
}

void TPexoConsulta::VerificaWebservice() {
  const std::string tpAmb = SeparaTagXml(FXml, "tpAmb", false);
  // CodigoNumerico gives 0 for a missing tag as well as for "0", so the text is compared too: "1"
  // gives 1, "0" gives 0, and an empty tag gives 2, homologation.
  FAmbienteConsulta = CodigoNumerico(tpAmb) != 0 || tpAmb == "0" ? CodigoNumerico(tpAmb) : 2;
  const std::string uf = PartesChave(FChaveNfe).UF;
  LeWebservice(CodigoNumerico(uf) != 0 ? CodigoNumerico(uf) : -1, FAmbienteConsulta, 0);
}

bool TPexoConsulta::EnviaConsulta() {
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(WebService(), CanalSefaz()).ConsultaProtocolo(FVersao, FAmbienteConsulta, FChaveNfe);
  } catch (const EFalhaConversa& falha) {
    return FalhaConsulta(falha.what());
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  GravaLog("Consulta situação da NFe: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo + "]");
  // A rejection is still an answer to the query, so the request ends as finished, with SEFAZ's
  // status as its code.
  AtualizaRequisicao({.Situacao = srFinalizada,
                      .Codigo = CodigoNumerico(FCStat),
                      .Descricao = FXMotivo,
                      .XmlRetorno = FXmlRetorno});
  return true;
}

bool TPexoConsulta::EnviaConsultaZandor() {
  TRetornoZandor resposta;
  try {
    resposta = TConversaZandor(WebService()).Consulta(FAmbiente, FChaveNfe);
  } catch (const EFalhaConversa& falha) {
    return FalhaConsulta(falha.what());
  }
  FXmlRetorno = resposta.Protocolo;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  if (FCStat != "100") {
    AtualizaRequisicao({.Situacao = srErro, .Codigo = CodigoNumerico(FCStat), .Descricao = FXMotivo});
    return false;
  }
  if (resposta.Documento.empty()) throw TErroPexo(cpDocumentoAusente, kTextoAutorizadaSemDocumento + FChaveNfe + "]");
  FIdNfCapa = std::to_string(CodigoNumerico(PartesChave(FChaveNfe).CNF));
  // Stored before the request is marked authorised, so that state is never recorded for a document
  // that was not saved.
  if (GravaRetornoXml(FIdNfCapa, resposta.Documento, "N") != TGravacaoDocumento::Gravado) {
    // Nothing stored, nothing to print: the ERP may ask again.
    AtualizaRequisicao({.Situacao = srErro,
                        .Codigo = Numero(cpGravacaoDocumento),
                        .Descricao = FXMotivo,
                        .XmlRetorno = resposta.Documento});
    return false;
  }
  AtualizaRequisicao({.Situacao = srAutorizada,
                      .Codigo = 100,
                      .Descricao = FXMotivo,
                      .XmlRetorno = FXmlRetorno,
                      .Recibo = FRecibo});
  return true;
}
