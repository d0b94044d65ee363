#include "server/tipos/cancinut/uPexoCanInu.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/txt/uChaveAcesso.h"
#include "server/operacoes/uAutorizadoresDaChave.h"
#include "server/operacoes/uEnvioInutilizacao.h"
#include "server/tipos/cancinut/uRespostaErpCanInut.h"
#include "server/tipos/envio/uPexoEnvio.h"
#include "server/tipos/evento/uPexoEvento.h"
#include "server/operacoes/uRegistrosGuardados.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uSefazSoap.h"

TResultadoOperacao TPexoCanInu::ExecutaCanInu() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  // An earlier attempt sent the cancellation or the voiding: the road it
  // took is the one settled, whatever the key's situation says now.
  const bool reenvio = PodeTerSidoEnviada();
  const bool reenvioCancelamento = reenvio && requisicao.xmlEnviado.find("<evento") != std::string::npos;
  const int codigoUf = CodigoUfOuDaEmpresa(PartesChave(requisicao.chaveNfe).UF);
  // The voiding is the state's alone, whoever authorised the key's NF-e.
  const auto estado = [&] { return LeWebservice(codigoUf, requisicao.ambiente, TConjuntoServicos::Autorizacao); };
  if (reenvio && !reenvioCancelamento) return Inutiliza(estado(), reenvio);
  // An NF-e of SVC contingency is asked of its SVC first, then of its
  // state (where SVC passes it on some time later).
  TSituacaoNosAutorizadores situacao;
  try {
    situacao = ConsultaNosAutorizadores(Contexto(), requisicao.chaveNfe, codigoUf, requisicao.ambiente, "");
  } catch (const EFalhaConversa& falha) {
    if (falha.Adiada()) throw;
    return FalhaConsulta(falha, reenvio);
  }
  const TRespostaSefaz& consulta = situacao.resposta;
  const TWebService& webService = situacao.webService;
  const std::string protocolo = TXmlLido(consulta.Documento).Valor("nProt");
  GravaLog("Consulta para cancelar ou inutilizar: [" + requisicao.chaveNfe + "] - [" + consulta.CStat.Texto() + "-" +
           consulta.XMotivo + "] - Protocolo: [" + protocolo + "]");
  // A cancellation SEFAZ registered (this row's earlier sending, or an
  // earlier request): the NF-e is cancelled, and its number is never
  // voided.
  const bool cancelada = NfeCancelada(consulta.CStat);
  if (cancelada || reenvioCancelamento) {
    std::string proc = ProcEventoRegistrado(consulta.Documento, "110111", "1");
    if (proc.empty()) proc = CancelamentoGuardado();
    if (!proc.empty()) return CancelamentoRegistrado(proc, webService, !reenvioCancelamento);
    if (cancelada)
      return CancelamentoSemProtocolo(consulta.CStat.Texto() + " - " + consulta.XMotivo, consulta.Documento,
                                      requisicao.chaveNfe);
  }
  // A denied NF-e's number is used for good: it is neither cancelled nor
  // voided, and the line says so with SEFAZ's code.
  if (UsoDenegado(consulta.CStat))
    return RespondeCancelamento(consulta.CStat, kTextoDenegadaSemCancelamento + consulta.CStat.Texto() + "-" +
                                                    consulta.XMotivo + "]",
                                consulta.Documento, requisicao.chaveNfe, "", "");
  if (UsoAutorizado(consulta.CStat) && !protocolo.empty())
    return Cancela(situacao.autorizador, webService, protocolo);
  // Only a key no authoriser holds an NF-e under has its number voided:
  // any other answer (the service paused, a refusal of the consultation,
  // an authorisation without its protocol) may hide an authorised NF-e,
  // and the key is asked again on the waits of the next attempts.
  if (!NfeNaoConsta(consulta.CStat)) {
    if (ServicoParalisado(consulta.CStat))
      return AguardaServicoParalisado(consulta.CStat, consulta.XMotivo, consulta.Documento);
    return AguardaSefaz(consulta.CStat, consulta.XMotivo, consulta.Documento, kTextoSituacaoNaoConfirmada,
                        kTextoSituacaoNaoConfirmada);
  }
  // Nor one this installation holds authorised: an NF-e SVC authorised
  // reaches its state only some time later, and SVC may have stopped
  // answering for the state meanwhile.
  if (NfeAutorizadaGuardada())
    return AguardaSefaz(consulta.CStat, consulta.XMotivo, consulta.Documento, kTextoAutorizadaSemConsulta,
                        kTextoAutorizadaSemConsulta);
  return Inutiliza(estado(), reenvio);
}

bool TPexoCanInu::NfeAutorizadaGuardada() {
  const std::string protocolo = ProtocoloAutorizacaoGuardado(Banco(), Requisicao().chaveNfe);
  if (!protocolo.empty())
    GravaLog("NF-e autorizada armazenada nesta instalação: [" + Requisicao().chaveNfe + "] - Protocolo: [" + protocolo +
             "] - o número não é inutilizado");
  return !protocolo.empty();
}

TResultadoOperacao TPexoCanInu::FalhaConsulta(const EFalhaConversa& falha, bool reenvio) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  GravaLog(kTextoFalhaConsulta + requisicao.chaveNfe + "] - [" + falha.what() + "]");
  // Settling a request that may be at SEFAZ waits for the next tick.
  if (reenvio) return AguardaDesfecho(kTextoRequisicaoSemResposta, falha.what());
  throw EErroPexo(TCodigoPexo::cpConsultaCanInu,
                  kTextoFalhaConsultaCanInu + requisicao.emitente + "] - Nfe: [" + requisicao.chaveNfe + "]");
}

// ------------------------------------------------------------- voiding

TResultadoOperacao TPexoCanInu::Inutiliza(const TWebService& webService, bool reenvio) {
  const std::string inutNFe =
      MensagemComVersao(SeparaTagXml(Requisicao().xmlOriginal, "inutNFe", true), "@VERSAO_INUT@",
                        VersaoDaMensagem(webService, TColunaWeb::NfeInutilizacao));
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(Contexto().certificado, inutNFe, "infInut");
  if (!assinatura.sucesso)
    throw EErroPexo(TCodigoPexo::cpErroAssinatura, kTextoAssinaturaInutilizacao + assinatura.xMotivo);
  const std::string assinado = SemDeclaracao(assinatura.valor);
  GravaLog("Enviando inutilização: [" + Requisicao().chaveNfe + "] - OU");
  return EnviaInutilizacaoSefaz(*this, webService, webService.Versao(TColunaWeb::NfeInutilizacao),
                                SeparaTagXml(assinado, "cUF", false), assinado, reenvio);
}

// -------------------------------------------------------- cancellation

TResultadoOperacao TPexoCanInu::Cancela(const TAutorizadorDaChave& autorizador, const TWebService& autorizacao,
                                        const std::string& protocolo) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  // The SVC that authorised the NF-e takes its cancellation at its own
  // event service; the state at its cancellation set.
  const TWebService webService =
      autorizador.contingencia ? autorizacao
                               : LeWebservice(-1, requisicao.ambiente, TConjuntoServicos::EventosUF, autorizacao);
  const std::string& versaoServico = webService.Versao(TColunaWeb::RecepcaoEvento);
  const std::string versaoLote = VersaoDaMensagem(webService, TColunaWeb::RecepcaoEvento);
  const std::string versao = EscapaXml(versaoLote);
  const std::string cOrgao = webService.TipoWebService() == 2 ? "91" : PartesChave(requisicao.chaveNfe).UF;
  // Each placeholder at its own place: the justification, typed by the
  // ERP, goes as it was typed whatever it holds.
  const std::string evento = MensagemComMarcadores(SeparaTagXml(requisicao.xmlOriginal, "evento", true),
                                                   {{"evento", true, "@VERSAO_EVENTO@", versaoLote},
                                                    {"cOrgao", false, "@ORGAO@", cOrgao},
                                                    {"verEvento", false, "@VERSAO_EVENTO@", versaoLote},
                                                    {"detEvento", true, "@VERSAO_DETALHE@", versaoLote},
                                                    {"nProt", false, "@PROTOCOLO@", protocolo}});
  const std::string lote = "<envEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + versao +
                           "\"><idLote>" + std::to_string(NroLote()) + "</idLote>" + evento + "</envEvento>";
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(Contexto().certificado, lote, "infEvento");
  if (!assinatura.sucesso)
    throw EErroPexo(TCodigoPexo::cpErroAssinatura, kTextoAssinaturaCancelamento + assinatura.xMotivo);
  const std::string assinado = SemDeclaracao(assinatura.valor);

  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(assinado, "evento", true)});
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(webService, CanalSefaz())
                   .RecepcaoEvento(versaoServico, SeparaTagXml(assinado, "cOrgao", false), assinado);
  } catch (const EFalhaConversa& falha) {
    if (falha.Adiada()) throw;
    return FalhaEvento(falha.what(), falha.PodeTerChegado());
  }
  if (ServicoParalisado(resposta.CStat))
    return AguardaServicoParalisado(resposta.CStat, resposta.XMotivo, resposta.Documento);
  // The SVC stopped serving the state between the consultation and the
  // event: the next attempt asks again, and finds the NF-e at the state.
  if (autorizador.contingencia && SvcDesativada(CodigoDoEvento(resposta)))
    return AguardaSefaz(CodigoDoEvento(resposta), resposta.XMotivo, resposta.Documento, kTextoSituacaoNaoConfirmada,
                        kTextoSituacaoNaoConfirmada);
  TCodigoStatus codigo = resposta.CStat;
  std::string motivo = resposta.XMotivo, xmlRetorno = resposta.Documento;
  std::string chave = requisicao.chaveNfe, nProt, dhRegEvento;
  if (codigo == TCodigoSefaz::csLoteEventoProcessado) {
    codigo = resposta.CStatProtocolo;
    motivo = resposta.XMotivoProtocolo;
    const TXmlLido retEvento(resposta.Protocolo);
    nProt = retEvento.Valor("nProt");
    dhRegEvento = retEvento.Valor("dhRegEvento");
    if (codigo == TCodigoSefaz::csEventoDuplicado) {
      const std::string proc = CancelamentoGuardado();
      if (!proc.empty()) return CancelamentoRegistrado(proc, webService, true);
      return CancelamentoSemProtocolo(codigo.Texto() + " - " + motivo, xmlRetorno, chave);
    }
  }
  if (EventoRegistrado(codigo)) {
    xmlRetorno = MontaProcEvento(versaoLote, assinado, resposta.Documento);
    chave = SeparaTagXml(requisicao.xmlOriginal, "chNFe", false);
  }
  return RespondeCancelamento(codigo, motivo, xmlRetorno, chave, nProt, dhRegEvento);
}

TResultadoOperacao TPexoCanInu::FalhaEvento(const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto = TextoDaRequisicao(kTextoFalhaEvento, motivo);
  GravaLog(texto);
  throw EErroPexo(TCodigoPexo::cpFalhaEnvio, texto);
}

TResultadoOperacao TPexoCanInu::RespondeCancelamento(TCodigoStatus codigo, const std::string& motivo,
                                                     const std::string& xmlRetorno, const std::string& chave,
                                                     const std::string& nProt, const std::string& dhRegEvento) {
  const std::string idNfCapa = std::to_string(NumeroDosDigitos(PartesChave(chave).CNF).value_or(0));
  const bool registrado = !nProt.empty() && EventoRegistrado(codigo);
  return RespondeServico({.codigo = codigo,
                          .motivo = motivo,
                          .campos = TRespostaErpCanInut::CamposCancelamento(codigo, motivo, chave, dhRegEvento, nProt),
                          .kindRetorno = kKindCancelamento,
                          .chave = chave,
                          .xmlRetorno = xmlRetorno},
                         [&]() -> std::optional<TDocumentoGravado> {
                           if (!registrado) return std::nullopt;
                           return GravaRetornoXml(idNfCapa, chave, xmlRetorno, "C");
                         });
}

TResultadoOperacao TPexoCanInu::CancelamentoRegistrado(const std::string& procEvento, const TWebService& webService,
                                                       bool pedidoAnterior) {
  const TXmlLido proc(procEvento);
  const xmlNode* retEvento = proc.Elemento("retEvento");
  const TCodigoStatus codigo = LeCodigoStatus(proc.Valor(retEvento, "cStat"));
  const std::string motivo = LimitaTextoSefaz(proc.Valor(retEvento, "xMotivo"));
  GravaLog("Cancelamento já registrado na SEFAZ: [" + Requisicao().chaveNfe + "] - [" + codigo.Texto() + "-" + motivo +
           "]");
  return RespondeCancelamento(codigo, pedidoAnterior ? JaRegistrado(codigo.Texto(), motivo) : motivo,
                              MontaProcEvento(VersaoDaMensagem(webService, TColunaWeb::RecepcaoEvento), procEvento,
                                              procEvento),
                              Requisicao().chaveNfe, proc.Valor(retEvento, "nProt"),
                              proc.Valor(retEvento, "dhRegEvento"));
}

std::string TPexoCanInu::CancelamentoGuardado() {
  try {
    return EventoGuardado(Banco(), Requisicao().chaveNfe, "110111", "1");
  } catch (const std::exception& e) {
    GravaLog("Erro ao ler o cancelamento registrado anteriormente: [" + Requisicao().chaveNfe + "] - [" + e.what() +
             "]");
    return "";
  }
}

TResultadoOperacao TPexoCanInu::CancelamentoSemProtocolo(const std::string& motivo, const std::string& xmlRetorno,
                                                         const std::string& chave) {
  GravaLog("Cancelamento já registrado na SEFAZ: [" + chave + "] - [" + motivo + "]");
  return RespondeCancelamento(TCodigoSefaz::csEventoVinculado, kTextoEventoJaRegistrado + motivo + "]", xmlRetorno,
                              chave, "", "");
}
