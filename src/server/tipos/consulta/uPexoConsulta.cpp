/*
 * Asks for one NF-e's situation and writes the outcome on the work row. ExecutaConsulta picks the
 * road: the SEFAZ authorisers, or Zandor in its mode. Both turn a failed call into an exception,
 * after AdiaSeParada has let the postponed ones through. The SEFAZ road only records the answer,
 * while the Zandor road must also store the document before the row may move on to printing.
 */
#include "server/tipos/consulta/uPexoConsulta.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/txt/uChaveAcesso.h"
#include "server/operacoes/uAutorizadoresDaChave.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uZandorCliente.h"

namespace {

// A consultation changes nothing at SEFAZ: one the program's stop cut short,
// even after it left, is put off and asked again at the next start instead
// of ending the request. Any other call put off goes on as it is.
void AdiaSeParada(const EFalhaConversa& falha) {
  // The stop is tested first because it needs a new exception marked Adiada, whatever moment the
  // original carried. The bare throw below passes on the exception being handled, so this may be
  // called only inside a catch block. For other failures it returns, and the caller goes on to
  // report them.
  if (falha.NaParada()) throw EFalhaConversa(TMomentoFalha::Adiada, falha.what(), {}, true);
  if (falha.Adiada()) throw;
}

}  // namespace

void TPexoConsulta::FalhaConsulta(const std::string& motivo) const {
  const std::string texto = kTextoFalhaConsulta + Requisicao().chaveNfe + "] - [" + motivo + "]";
  GravaLog(texto);
  throw EErroPexo(TCodigoPexo::cpFalhaEnvio, texto);
}

TResultadoOperacao TPexoConsulta::ExecutaConsulta() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  // The request's environment; 2 when it is not a number.
  const std::string tpAmb = SeparaTagXml(requisicao.xmlOriginal, "tpAmb", false);
  const int ambiente = NumeroDosDigitos(tpAmb).value_or(2);
  // The mark serves the log line alone and selects no service. The version is tested before the
  // state: a key starting with 29 is logged as "4.00" under version 4.00, and as "BA" under
  // another version.
  const std::string marca = ModoZandor()                                  ? std::string("Zandor ") + kZandorConsulta
                            : requisicao.versao == "4.00"                  ? "4.00"
                            : requisicao.chaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                                           : "OU";
  GravaLog("Consultando NFe: [" + requisicao.chaveNfe + "] - " + marca);
  // The state comes from the key, since the NF-e may belong to another state than the company's.
  // Only the Zandor road reads its web service here; the other hands the state on to the
  // authorisers' consultation.
  const int codigoUf = CodigoUfOuDaEmpresa(PartesChave(requisicao.chaveNfe).UF);
  return ModoZandor() ? EnviaConsultaZandor(LeWebservice(codigoUf, ambiente, TConjuntoServicos::Autorizacao))
                      : EnviaConsulta(codigoUf, ambiente);
}

TResultadoOperacao TPexoConsulta::EnviaConsulta(int codigoUf, int ambiente) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  TRespostaSefaz resposta;
  try {
    // An NF-e of SVC contingency is its SVC's until SVC passes it on.
    resposta =
        ConsultaNosAutorizadores(Contexto(), requisicao.chaveNfe, codigoUf, ambiente, requisicao.versao).resposta;
  } catch (const EFalhaConversa& falha) {
    // This must come before FalhaConsulta, which turns what is left into an EErroPexo and never
    // returns. A postponed call would otherwise end as a failed request.
    AdiaSeParada(falha);
    FalhaConsulta(falha.what());
  }
  GravaLog("Consulta situação da NFe: [" + requisicao.chaveNfe + "] - [" + resposta.CStat.Texto() + "-" +
           resposta.XMotivo + "]");
  if (ServicoParalisado(resposta.CStat)) {
    // The service answered nothing of the key: asked again on the next
    // attempts' waits.
    const std::string motivo = EsperaSefaz(resposta.CStat, false).texto + requisicao.chaveNfe + "] - Req: [" +
                               FormataMilhar(Sequencia()) + "] - [" + resposta.CStat.Texto() + "-" +
                               resposta.XMotivo + "]";
    // The row goes back to received, so it is taken again, and the result still counts as a
    // success because waiting is no failure of the request.
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srRecebida,
                        .Codigo = resposta.CStat,
                        .Descricao = motivo,
                        .XmlRetorno = resposta.Documento});
    return {.sucesso = true, .cStat = resposta.CStat, .xMotivo = motivo};
  }
  // A refusal or an unknown key ends the row just as an authorisation does: the question was
  // answered, and the code on the row tells which answer it was.
  AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srFinalizada,
                      .Codigo = resposta.CStat,
                      .Descricao = resposta.XMotivo,
                      .XmlRetorno = resposta.Documento});
  return {.sucesso = true, .cStat = resposta.CStat, .xMotivo = resposta.XMotivo};
}

TResultadoOperacao TPexoConsulta::EnviaConsultaZandor(const TWebService& webService) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  TRetornoZandor resposta;
  try {
    resposta = ConversaZandor(webService).Consulta(requisicao.ambiente, requisicao.chaveNfe);
  } catch (const EFalhaConversa& falha) {
    AdiaSeParada(falha);
    FalhaConsulta(falha.what());
  }
  if (!UsoAutorizado(resposta.CStat)) {
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srErro,
                        .Codigo = resposta.CStat,
                        .Descricao = resposta.XMotivo});
    return {.sucesso = false, .cStat = resposta.CStat, .xMotivo = resposta.XMotivo};
  }
  // An authorisation without its document leaves nothing to store or print, so it is raised before
  // any write to the row.
  if (resposta.Documento.empty())
    throw EErroPexo(TCodigoPexo::cpDocumentoAusente, kTextoAutorizadaSemDocumento + requisicao.chaveNfe + "]");
  // Going through a number drops the leading zeros: a cNF of "00001234" is stored under "1234",
  // and one that gives no number under "0".
  const std::string idNfCapa = std::to_string(NumeroDosDigitos(PartesChave(requisicao.chaveNfe).CNF).value_or(0));
  const TDocumentoGravado gravado = GravaRetornoXml(idNfCapa, requisicao.chaveNfe, resposta.Documento, "N");
  if (!gravado.Gravado()) {
    // Nothing stored, nothing to print: the ERP may ask again.
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srErro,
                        .Codigo = TCodigoPexo::cpGravacaoDocumento,
                        .Descricao = gravado.motivo,
                        .XmlRetorno = resposta.Documento});
    return Resultado(false, TCodigoPexo::cpGravacaoDocumento, gravado.motivo);
  }
  // This comes only after the document is stored, because the status hands the row to the printing
  // pass. XML_RETORNO gets just the protocol here, unlike the failed storing above, which keeps
  // the whole document on the row.
  AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAutorizada,
                      .Codigo = resposta.CStat,
                      .Descricao = resposta.XMotivo,
                      .XmlRetorno = resposta.Protocolo,
                      .Recibo = requisicao.recibo});
  return {.sucesso = true, .cStat = resposta.CStat, .xMotivo = resposta.XMotivo};
}
