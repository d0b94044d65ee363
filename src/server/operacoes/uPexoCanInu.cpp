/*
 * Settles an NF-e key by cancelling or voiding it, letting SEFAZ's answer about the key choose.
 * Status 100 with a protocol leads to a signed cancellation event; otherwise a signed voiding
 * request normally goes out. The steps share fields: the query fills FCStat and FProtocolo,
 * signing fills FXmlAssinado from the templates in FXml, and sending reads it back. Endpoints are
 * loaded before use, since query and event take different services.
 */
#include "server/operacoes/uPexoCanInu.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uEventoSefaz.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/sefaz/uChaveAcesso.h"
#include "server/operacoes/uEnvioInutilizacao.h"
#include "server/operacoes/uPexoEnvio.h"
#include "server/operacoes/uPexoEvento.h"
#include "server/sefaz/uSefazConversa.h"

namespace {

// The services this operation uses are always those of the 3.10 generation.
constexpr const char* kLayoutCanInu = "3.10";
constexpr int kKindCancelamento = 1;


}  // namespace

bool TPexoCanInu::ExecutaCanInu() {
  // An earlier attempt sent the cancellation or the voiding: the road it
  // took is the one settled, whatever the key's situation says now.
  FReenvio = PodeTerSidoEnviada();
  // Read before any signing overwrites FXmlAssinado: an event in it means the earlier attempt was
  // a cancellation, otherwise a voiding, which is resent without a query.
  const bool reenvioCancelamento = FReenvio && FXmlAssinado.find("<evento") != std::string::npos;
  const std::string uf = PartesChave(FChaveNfe).UF;
  // A key without a usable UF passes -1, so LeWebservice takes the state from the company's row.
  // The final true keeps to the SEFAZ tables even in Zandor mode.
  LeWebservice(CodigoNumerico(uf) != 0 ? CodigoNumerico(uf) : -1, FAmbiente, 0, true);
  if (FReenvio && !reenvioCancelamento) return Inutiliza();
  if (!EnviaConsulta()) return false;
  if (reenvioCancelamento) {
    const std::string proc = ProcEventoRegistrado(FXmlRetorno, "110111", "1");
    if (!proc.empty()) return CancelamentoRegistrado(proc);
    // Cancelled at SEFAZ, the event not listed with the situation.
    if (FCStat == "101") return CancelamentoSemProtocolo(FCStat + " - " + FXMotivo);
  }
  // The cancellation event must quote the authorisation's protocol, so status 100 alone is not
  // enough.
  if (FCStat != "100" || FProtocolo.empty()) return Inutiliza();
  return Cancela();
}

// The old status and protocol are cleared first, so a failed call cannot leave them to decide
// between cancelling and voiding. Without an answer, a first attempt throws, while a resend waits
// for its outcome.
bool TPexoCanInu::EnviaConsulta() {
  FCStat.clear();
  FXMotivo.clear();
  FProtocolo.clear();
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(WebService(), CanalSefaz()).ConsultaProtocolo(kLayoutCanInu, FAmbiente, FChaveNfe);
  } catch (const EFalhaConversa& falha) {
    FXmlRetorno.clear();
    GravaLog(kTextoFalhaConsulta + FChaveNfe + "] - [" + falha.what() + "]");
    // Settling a request that may be at SEFAZ waits for the next tick.
    if (FReenvio) return AguardaDesfecho(kTextoRequisicaoSemResposta, falha.what());
    throw TErroPexo(cpConsultaCanInu, kTextoFalhaConsultaCanInu + FEmitente + "] - Nfe: [" + FChaveNfe + "]");
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  FProtocolo = SeparaTagXml(resposta.Documento, "nProt", false);
  GravaLog("Consulta para cancelar ou inutilizar: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo +
           "] - Protocolo: [" + FProtocolo + "]");
  return true;
}

// ------------------------------------------------------------- voiding

bool TPexoCanInu::Inutiliza() {
  if (!AssinaInutilizacao()) throw TErroPexo(cpErroAssinatura, kTextoAssinaturaInutilizacao + FXMotivo);
  return EnviaInutilizacao();
}

// FXMotivo doubles as the signer's error output: it is cleared first, and still being empty
// afterwards means success. The version goes in before signing, because a signed text must not
// change.
bool TPexoCanInu::AssinaInutilizacao() {
  FXMotivo.clear();
  const std::string inutNFe = TrocaSemCaixa(SeparaTagXml(FXml, "inutNFe", true), "@VERSAO_INUT@",
                                            EscapaXml(WebService().NfeInutilizacaoVersao()));
  FXmlAssinado = SemDeclaracao(AssinaXmlNfe(FCertificado, inutNFe, "infInut", FXMotivo));
  if (FXMotivo.empty()) return true;
  FCStat = CodigoTexto(cpAssinatura);
  return false;
}

bool TPexoCanInu::EnviaInutilizacao() {
  GravaLog("Enviando inutilização: [" + FChaveNfe + "] - OU");
  return EnviaInutilizacaoSefaz(*this, kLayoutCanInu, SeparaTagXml(FXmlAssinado, "cUF", false), FXmlAssinado,
                                FReenvio);
}

// -------------------------------------------------------- cancellation

bool TPexoCanInu::Cancela() {
  // Replaces the query's endpoints with the event service's, for the company's own state. It has
  // to precede signing, which takes the event version and the value of cOrgao from this record.
  LeWebservice(-1, FAmbiente, 4, true);
  if (!AssinaCancelamento()) throw TErroPexo(cpErroAssinatura, kTextoAssinaturaCancelamento + FXMotivo);
  return ExecutaCancelamento();
}

bool TPexoCanInu::AssinaCancelamento() {
  FXMotivo.clear();
  const std::string versao = EscapaXml(WebService().RecepcaoEventoVersao());
  const std::string cOrgao = WebService().TipoWebService() == 2 ? "91" : PartesChave(FChaveNfe).UF;
  const std::string evento = PreencheMarcadores(SeparaTagXml(FXml, "evento", true), {{"@ORGAO@", EscapaXml(cOrgao)},
                                                                                    {"@PROTOCOLO@", EscapaXml(FProtocolo)},
                                                                                    {"@VERSAO_EVENTO@", versao},
                                                                                    {"@VERSAO_DETALHE@", versao}});
  // NroLote advances the stored sequence on each call, so a lot number is used up even when the
  // signing below fails: a company's first lot is 1, the next 2.
  const std::string lote = "<envEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + versao +
                           "\"><idLote>" + std::to_string(NroLote(FEmitente, FIdServer, FIdInstancia)) +
                           "</idLote>" + evento + "</envEvento>";
  FXmlAssinado = SemDeclaracao(AssinaXmlNfe(FCertificado, lote, "infEvento", FXMotivo));
  if (FXMotivo.empty()) return true;
  FCStat = CodigoTexto(cpAssinatura);
  return false;
}

// Only a request that surely never arrived is raised as a failure; one that may have arrived is
// left awaiting its outcome.
bool TPexoCanInu::FalhaEvento(const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto =
      kTextoFalhaEvento + FChaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + motivo + "]";
  GravaLog(texto);
  throw TErroPexo(cpFalhaEnvio, texto);
}

// Common end of the cancellation roads. The event is stored only with a protocol and a status
// EventoVinculado accepts. The lambda captures locals by reference, so it must run before this
// method returns. FIdNfCapa loses leading zeros: a CNF of 00012345 gives 12345.
bool TPexoCanInu::RespondeCancelamento(const std::string& nProt, const std::string& dhRegEvento) {
  FKind = kKindCancelamento;
  FIdNfCapa = std::to_string(CodigoNumerico(PartesChave(FChaveNfe).CNF));
  const std::string procEvento = FXmlRetorno;
  const bool vinculado = !nProt.empty() && EventoVinculado(FCStat);
  return RespondeServico({"", FCStat, FXMotivo, FChaveNfe, dhRegEvento, nProt, ""}, FXmlRetorno, [&] {
    if (vinculado) GravaRetornoXml(FIdNfCapa, procEvento, "C");
  });
}

// The key's situation lists the cancellation SEFAZ registered from the
// first sending.
bool TPexoCanInu::CancelamentoRegistrado(const std::string& procEvento) {
  // Values are read from retEvento alone, because the event beside it carries an nProt too, that
  // of the authorisation.
  const std::string retEvento = SeparaTagXml(procEvento, "retEvento", true);
  FCStat = SeparaTagXml(retEvento, "cStat", false);
  FXMotivo = SeparaTagXml(retEvento, "xMotivo", false);
  FXmlRetorno = MontaProcEvento(WebService().RecepcaoEventoVersao(), procEvento, procEvento);
  GravaLog("Cancelamento já registrado na SEFAZ: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo + "]");
  return RespondeCancelamento(SeparaTagXml(retEvento, "nProt", false),
                              SeparaTagXml(retEvento, "dhRegEvento", false));
}

// Reports 135 whatever code SEFAZ gave, such as 101, which survives only in the text. The empty
// protocol keeps RespondeCancelamento from storing a document.
bool TPexoCanInu::CancelamentoSemProtocolo(const std::string& motivo) {
  FCStat = "135";
  FXMotivo = kTextoEventoJaRegistrado + motivo + "]";
  GravaLog("Cancelamento já registrado na SEFAZ: [" + FChaveNfe + "] - [" + motivo + "]");
  return RespondeCancelamento("", "");
}

bool TPexoCanInu::ExecutaCancelamento() {
  FKind = kKindCancelamento;
  // Recorded before the call, so what was sent is known even if the call breaks off.
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(FXmlAssinado, "evento", true)});
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(WebService(), CanalSefaz())
                   .RecepcaoEvento(kLayoutCanInu, SeparaTagXml(FXmlAssinado, "cOrgao", false), FXmlAssinado);
  } catch (const EFalhaConversa& falha) {
    return FalhaEvento(falha.what(), falha.PodeTerChegado());
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  std::string nProt, dhRegEvento;
  // 128 speaks for the lot only; the event's own result lies inside the protocol, so 128 outside
  // with 135 inside becomes 135. With another status nProt stays empty and no event is stored.
  if (FCStat == "128") {
    FCStat = resposta.CStatProtocolo();
    FXMotivo = resposta.XMotivoProtocolo();
    nProt = SeparaTagXml(resposta.Protocolo, "nProt", false);
    dhRegEvento = SeparaTagXml(resposta.Protocolo, "dhRegEvento", false);
    if (FCStat == kDuplicidadeEvento && FReenvio) return CancelamentoSemProtocolo(FCStat + " - " + FXMotivo);
  }
  // Joins the signed event and its answer before RespondeCancelamento, which stores FXmlRetorno as
  // it finds it.
  if (EventoRegistrado(FCStat)) {
    FXmlRetorno = MontaProcEvento(WebService().RecepcaoEventoVersao(), FXmlAssinado, resposta.Documento);
    FChaveNfe = SeparaTagXml(FXml, "chNFe", false);
  }
  return RespondeCancelamento(nProt, dhRegEvento);
}
