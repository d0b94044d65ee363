/*
 * Takes one NF-e to authorisation in two steps. ExecutaEnvio signs it, asks for its key and sends
 * it only when the consultation neither finds an authorisation nor leaves an earlier sending in
 * doubt; ExecutaRetorno later polls the receipt of a lot taken asynchronously. Both start with
 * CarregaNfe and VerificaWebservice, since the later steps read the parsed NF-e, xmlAssinado_,
 * idNfCapa_, tpEmis_ and webService_ from the object. Authorisations end in ArmazenaAutorizada and
 * most refusals in EncerraRecusada; a failure is sorted by whether SEFAZ may already hold the
 * document. ModoZandor swaps the signing, the consultation and the sending for its own variants.
 */
#include "server/operacoes/uPexoEnvio.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/dados/uDadosTransacao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/sefaz/uSefazConversa.h"

namespace {

// Calls of one receipt-polling step.
constexpr int kChamadasRetorno = 6;

// The two layouts are unrelated generated types with the same accessor names, so one template
// reads both and the rest of the class works on plain values, whatever the version. The codes stay
// as text here; callers convert them where they need numbers.
template <class TProc>
TDadosNfe LeDadosNfe(const TProc& proc) {
  const auto infNFe = proc.NFe().InfNFe();
  const auto ide = infNFe.Ide();
  TDadosNfe dados;
  dados.versao = infNFe.Versao();
  dados.cUF = ide.CUF();
  dados.cNF = ide.CNF();
  dados.tpAmb = ide.TpAmb();
  dados.tpEmis = ide.TpEmis();
  dados.verProc = ide.VerProc();
  dados.dhEmi = ide.DhEmi();
  dados.xNomeEmitente = infNFe.Emit().XNome();
  dados.emailDestinatario = infNFe.Dest().Email();
  return dados;
}

// The values are matched to the fields of TDadosProtocolo by position alone: exchanging two of the
// same type would still compile and silently swap their contents.
template <class TProc>
TDadosProtocolo LeDadosProtocolo(const TProc& proc) {
  const auto inf = proc.ProtNFe().InfProt();
  return {inf.Id(),     inf.TpAmb(),  inf.VerAplic(), inf.ChNFe(),  inf.DhRecbto(),
          inf.NProt(), inf.DigVal(), inf.CStat(),    inf.XMotivo()};
}

}  // namespace

// ------------------------------------------------------------- TPexoEnvio

TPexoEnvio::TPexoEnvio(TContextoOperacao contexto)
    : TPexoBase(std::move(contexto)), oNfe310(procNFe_v310::NewnfeProc()), oNfe400(procNFe_v400::NewnfeProc()) {}

// Every version but "4.00" reads the 3.10 tree. CarregaNfe and CarregaProtocolo choose by the same
// test, so the tree read is the one they filled; a new layout has to be added to all of them
// together.
TDadosNfe TPexoEnvio::DadosNfe() const {
  return Requisicao().versao == "4.00" ? LeDadosNfe(oNfe400) : LeDadosNfe(oNfe310);
}

// Has a protocol to read only after CarregaProtocolo received a document carrying one: CarregaNfe
// wraps the NF-e alone.
TDadosProtocolo TPexoEnvio::DadosProtocolo() const {
  return Requisicao().versao == "4.00" ? LeDadosProtocolo(oNfe400) : LeDadosProtocolo(oNfe310);
}

// Parses the request's NF-e into the tree of its version and sets idNfCapa_ and tpEmis_ from it.
// It runs before anything that calls DadosNfe.
void TPexoEnvio::CarregaNfe() {
  const std::string& versaoRequisicao = Requisicao().versao;
  // Reduced to the two known layouts so that the wrapper agrees with the parser chosen below: a
  // request of version "3.00", for example, is wrapped and parsed as 3.10.
  const std::string versao = versaoRequisicao == "4.00" ? "4.00" : "3.10";
  // The parsers expect an nfeProc as the root, while the request may hold a bare NFe; wrapping the
  // extracted element gives them the same shape as an authorised document, only without the
  // protocol.
  const std::string proc = "<nfeProc versao=\"" + versao + "\" xmlns=\"" + kNamespaceNFe + "\">" +
                           SeparaTagXml(Requisicao().xmlOriginal, "NFe", true) + "</nfeProc>";
  if (versaoRequisicao == "4.00")
    oNfe400 = procNFe_v400::GetnfeProc(proc);
  else
    oNfe310 = procNFe_v310::GetnfeProc(proc);
  const TDadosNfe dados = DadosNfe();
  // cNF is the id under which ArmazenaAutorizada stores the document.
  idNfCapa_ = dados.cNF;
  tpEmis_ = CodigoNumerico(dados.tpEmis);
  // Text that converts to 0 without being exactly "0" counts as 1, normal emission; a literal "0"
  // stays 0. Only tpEmis_ is adjusted: DadosNfe().tpEmis keeps the text of the XML.
  if (tpEmis_ == 0 && dados.tpEmis != "0") tpEmis_ = 1;
}

// Loads an nfeProc that is already complete, so it is parsed without wrapping. An empty one falls
// back to the request's NF-e, which leaves the protocol absent.
void TPexoEnvio::CarregaProtocolo(const std::string& documento) {
  if (documento.empty()) {
    // CarregaNfe overwrites tpEmis_, so the value held before the call is put back: on either path
    // this method changes the tree and idNfCapa_, but not tpEmis_.
    const int tpEmis = tpEmis_;
    CarregaNfe();
    tpEmis_ = tpEmis;
    return;
  }
  if (Requisicao().versao == "4.00")
    oNfe400 = procNFe_v400::GetnfeProc(documento);
  else
    oNfe310 = procNFe_v310::GetnfeProc(documento);
  idNfCapa_ = DadosNfe().cNF;
}

// Fills xmlAssinado_, the text that is recorded as sent and, outside ModoZandor, later joined to
// the protocol.
void TPexoEnvio::AssinaXml() {
  const std::string& xml = Requisicao().xmlOriginal;
  // No signature is made in this mode. AutorizaZandor sends xmlOriginal, so the copy keeps
  // xmlAssinado_ equal to what leaves.
  if (ModoZandor()) {
    xmlAssinado_ = xml;
    return;
  }
  std::string erro;
  // An XML declaration may stand only at the start of a document, so the signed text is kept
  // without one and can be placed inside another message.
  xmlAssinado_ = SemDeclaracao(AssinaXmlNfe(Contexto().certificado, xml, "infNFe", erro));
  // Signing reports failure through `erro`, not by throwing. Stopping here comes before any call
  // to SEFAZ and before XmlEnviado is written, so the row does not look like one already sent.
  if (!erro.empty()) throw TErroPexo(TCodigoPexo::cpErroAssinatura, kTextoErroAssinatura + erro);
}

// Chooses the service addresses from the NF-e's own state, environment and emission type. tpEmis 6
// and 7 are the SVC contingencies (SVC-AN and SVC-RS), served by other addresses than the state's
// usual ones; any other value takes the normal set.
void TPexoEnvio::VerificaWebservice() {
  const TDadosNfe dados = DadosNfe();
  const TConjuntoServicos conjunto =
      dados.tpEmis == "6" || dados.tpEmis == "7" ? TConjuntoServicos::ContingenciaSvc : TConjuntoServicos::Autorizacao;
  // A code that converts to 0 cannot select a service, so it is refused before the lookup, with
  // both original texts in the message: cUF "35" with tpAmb "2" passes, cUF "0" does not.
  if (CodigoNumerico(dados.cUF) == 0 || CodigoNumerico(dados.tpAmb) == 0)
    throw TErroPexo(TCodigoPexo::cpUfAmbienteInvalido,
                    "UF (cUF) ou ambiente (tpAmb) inválido na NF-e: [" + dados.cUF + "] - [" + dados.tpAmb + "]");
  webService_ = LeWebservice(CodigoNumerico(dados.cUF), CodigoNumerico(dados.tpAmb), conjunto);
}

TResultadoOperacao TPexoEnvio::ExecutaEnvio() {
  CarregaNfe();
  // XML_ENVIADO is written just before each sending: an earlier attempt
  // (interrupted, or whose answer was lost) may have reached SEFAZ.
  const bool jaEnviada = PodeTerSidoEnviada();
  // Signed before the consultation, although nothing may need sending: an authorisation found by
  // ConsultaSefaz is stored as xmlAssinado_ plus the protocol.
  AssinaXml();
  VerificaWebservice();
  GravaLog("Consultando a NFe: [" + Requisicao().chaveNfe + "]");
  const TConsulta consulta = Consulta();
  switch (consulta.situacao) {
    case TSituacaoConsulta::Autorizada:
      // Consulta has already stored the document and updated the row; only the result is left to
      // hand back.
      return consulta.resultado;
    case TSituacaoConsulta::SemDocumento:
      return AguardaConsulta("autorizada sem o documento na resposta");
    case TSituacaoConsulta::Desconhecida:
      // Sending again could not issue twice, but SEFAZ would refuse the
      // copy as a duplicate: the key is asked again at the next tick.
      if (jaEnviada) return AguardaConsulta(consulta.erro);
      // With no earlier sending in question, a failed consultation does not hold the NF-e back.
      break;
    case TSituacaoConsulta::NaoAutorizada:
      break;
  }
  Espera(esperaAutorizacao_);
  if (ModoZandor()) return AutorizaZandor();
  // Synchronous first (1); Autoriza itself falls back to asynchronous (0) when SEFAZ answers 776.
  return Autoriza(1);
}

// The common way out when SEFAZ may hold the NF-e but its result is not in hand: the row is
// neither refused nor sent again now, and the key is to be asked later.
TResultadoOperacao TPexoEnvio::AguardaConsulta(const std::string& detalhe) {
  return AguardaDesfecho(kTextoEnvioSemResposta, detalhe);
}

// A call that brought no answer has three outcomes. A sending that may have arrived waits for a
// consultation; a sending that did not arrive throws cpFalhaEnvio; a failed poll, which passes
// srAguardandoRetorno, writes that state back with the reason and returns a failure.
TResultadoOperacao TPexoEnvio::FalhaChamada(const EFalhaConversa &falha,
                                            const char *texto,
                                            TSituacaoRequisicao situacao) {
  // Only a sending has to fear having arrived. Asking for a receipt changes nothing at SEFAZ, so a
  // poll can simply be repeated.
  if (falha.PodeTerChegado() && situacao == TSituacaoRequisicao::srErro)
    return AguardaConsulta(falha.what());
  // `texto` has to end with its bracket open just before the key, which is closed here.
  const std::string motivo =
      texto + Requisicao().chaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + falha.what() + "]";
  if (situacao == TSituacaoRequisicao::srErro)
    throw TErroPexo(TCodigoPexo::cpFalhaEnvio, motivo);
  AtualizaRequisicao({.Situacao = situacao, .Codigo = Numero(TCodigoPexo::cpFalhaEnvio), .Descricao = motivo});
  return Resultado(false, TCodigoPexo::cpFalhaEnvio, motivo);
}

// SEFAZ answered, but handling the answer threw. The exception ends here: the row goes to the
// state given by the caller, with the raw answer in XmlRetorno, so that the next check obtains the
// result again instead of taking a local failure for a refusal. Sendings pass srRecebida, polls
// srAguardandoRetorno.
TResultadoOperacao TPexoEnvio::FalhaAposResposta(const std::exception &erro,
                                                 const std::string &resposta,
                                                 TSituacaoRequisicao situacao) {
  const std::string motivo = "Resposta da SEFAZ não registrada; será obtida novamente na próxima verificação: [" +
                             Requisicao().chaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" +
                             erro.what() + "]";
  GravaLog(motivo);
  AtualizaRequisicao({.Situacao = situacao,
                      .Codigo = Numero(TCodigoPexo::cpGravacaoDocumento),
                      .Descricao = motivo,
                      .XmlRetorno = resposta});
  return Resultado(false, TCodigoPexo::cpGravacaoDocumento, motivo);
}

// ---------------------------------------------------------- consultation

TPexoEnvio::TConsulta TPexoEnvio::Consulta() {
  // Exceptions become Desconhecida, with their text in `erro`, so each caller decides what an
  // unanswered question means: ExecutaEnvio may still send, ExecutaRetorno gives up.
  try {
    return ModoZandor() ? ConsultaZandor() : ConsultaSefaz();
  } catch (const std::exception& e) {
    GravaLog("Erro ao consulta situação da NFe: [" + Requisicao().chaveNfe + "] - [" + e.what() + "]");
    return {.situacao = TSituacaoConsulta::Desconhecida, .erro = e.what()};
  }
}

TPexoEnvio::TConsulta TPexoEnvio::ConsultaSefaz() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  // The last part only labels the log line. A key starts with the state's code and 29 is Bahia, so
  // a 3.10 key starting "29" logs "BA" and one starting "35" logs "OU".
  GravaLog("Consulta situação da NFe: [" + requisicao.chaveNfe + "] - " +
           (requisicao.versao == "4.00"                   ? "4.00"
            : requisicao.chaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                           : "OU"));
  TCanalSefaz canal = CanalSefaz();
  canal.TemposCurtos = temposConsulta_;
  const TRespostaSefaz resposta =
      TConversaSefaz(webService_, canal).ConsultaProtocolo(requisicao.versao, requisicao.ambiente, requisicao.chaveNfe);
  const TRespostaNfe protocolo{resposta.CStatProtocolo(), resposta.XMotivoProtocolo(), resposta.Protocolo};
  // The protocol's own code decides, not the status of the consultation as a whole.
  if (protocolo.codigo != "100") return {};
  // Storing is part of the consultation: by the time Autorizada is returned the row has been
  // updated. The row's own receipt is passed on so that the update keeps it.
  return {.situacao = TSituacaoConsulta::Autorizada,
          .resultado = ArmazenaAutorizada(
              protocolo, CompartilhaNfe(xmlAssinado_, protocolo.xmlRetorno),
              requisicao.recibo, TSituacaoRequisicao::srRecebida)};
}

// Here the answer brings the whole authorised document, so nothing is joined to xmlAssinado_. Code
// 100 without the document is kept apart as SemDocumento, because there is nothing to store yet
// and sending again would be wrong.
TPexoEnvio::TConsulta TPexoEnvio::ConsultaZandor() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  const TRetornoZandor resposta = ConversaZandor(webService_).Consulta(requisicao.ambiente, requisicao.chaveNfe);
  const TRespostaNfe protocolo{resposta.CStat, resposta.XMotivo, resposta.Protocolo};
  if (protocolo.codigo != "100") return {};
  if (resposta.Documento.empty()) return {.situacao = TSituacaoConsulta::SemDocumento};
  return {.situacao = TSituacaoConsulta::Autorizada,
          .resultado = ArmazenaAutorizada(protocolo, resposta.Documento,
                                          requisicao.recibo,
                                          TSituacaoRequisicao::srRecebida)};
}

// The NF-e is authorised: its nfeProc goes to qzevnotas and the row to 4.
// A row of the id holding another NF-e is left alone: the row goes on to 4
// with 9022, its document in XML_RETORNO, and is answered from there. A
// store that failed keeps the row at `pendente` with the document, so the
// next tick obtains the authorisation again and stores it.
TResultadoOperacao TPexoEnvio::ArmazenaAutorizada(
    const TRespostaNfe &resposta, const std::string &documento,
    const std::string &recibo, TSituacaoRequisicao pendente) {
  // The document and the row's move to it, in one commit; a store that
  // failed every time leaves the row pending.
  const TDocumentoGravado gravado =
      GravaRetornoXml(idNfCapa_, Requisicao().chaveNfe, documento, "N", [&](const TDocumentoGravado& armazenado) {
        // Runs inside the storing, so that the document and the row change together or not at all.
        AtualizaGravacao(resposta, armazenado, documento, recibo, pendente);
      });
  // A failed store has no commit to carry the row's update, so it is written separately here.
  if (gravado.gravacao == TGravacaoDocumento::Falhou) AtualizaGravacao(resposta, gravado, documento, recibo, pendente);
  if (gravado.Gravado()) return {.sucesso = true, .cStat = resposta.codigo, .xMotivo = resposta.motivo};
  // Still a success, since SEFAZ did authorise the NF-e; the code and text tell that its document
  // was not stored under the id.
  return Resultado(true, TCodigoPexo::cpGravacaoDocumento, gravado.motivo);
}

// What goes to XmlRetorno depends on where the document ended up. Once stored, the protocol alone
// is enough; with OutraChave or Falhou the row is the place that keeps the complete nfeProc, so it
// receives `documento`.
void TPexoEnvio::AtualizaGravacao(const TRespostaNfe &resposta,
                                  const TDocumentoGravado &gravado,
                                  const std::string &documento,
                                  const std::string &recibo,
                                  TSituacaoRequisicao pendente) {
  switch (gravado.gravacao) {
    case TGravacaoDocumento::Gravado:
      AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAutorizada,
                          .Codigo = CodigoNumerico(resposta.codigo),
                          .Descricao = resposta.motivo,
                          .XmlRetorno = resposta.xmlRetorno,
                          .Recibo = recibo});
      break;
    case TGravacaoDocumento::OutraChave:
      AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAutorizada,
                          .Codigo = Numero(TCodigoPexo::cpGravacaoDocumento),
                          .Descricao = gravado.motivo,
                          .XmlRetorno = documento,
                          .Recibo = recibo});
      break;
    case TGravacaoDocumento::Falhou:
      AtualizaRequisicao({.Situacao = pendente,
                          .Codigo = Numero(TCodigoPexo::cpGravacaoDocumento),
                          .Descricao = gravado.motivo,
                          .XmlRetorno = documento,
                          .Recibo = recibo});
      break;
  }
}

// Joins the NF-e and its protocol into the nfeProc, the NFe first as the layout demands. The
// version comes from the loaded tree, so CarregaNfe must have run. The ns2 prefix is removed from
// the protocol because the new root declares only the default namespace, and an undeclared prefix
// would make the XML invalid.
std::string TPexoEnvio::CompartilhaNfe(const std::string& pNfe, const std::string& pProt) const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + EscapaXml(DadosNfe().versao) +
         "\" xmlns=\"" + kNamespaceNFe + "\">" + SeparaTagXml(pNfe, "NFe", true) +
         SemPrefixoNs2(SeparaTagXml(pProt, "protNFe", true)) + "</nfeProc>";
}

// A refusal: its line for the ERP and the row at 9 together. When the line
// cannot be written, the row ends at 3 with SEFAZ's code and text, and
// finalisation writes the same line.
TResultadoOperacao TPexoEnvio::EncerraRecusada(const TRespostaNfe& resposta, const std::string* recibo, bool zandor) {
  TCamposRequisicao campos{.Situacao = TSituacaoRequisicao::srFinalizada,
                           .Codigo = CodigoNumerico(resposta.codigo),
                           .Descricao = resposta.motivo,
                           .XmlRetorno = resposta.xmlRetorno};
  // A null `recibo` leaves the field unset in the update.
  if (recibo) campos.Recibo = *recibo;
  // A true return means that the line was not written; `campos` then goes out again with srErro in
  // place of srFinalizada. In the normal case the row's update travels with the line.
  if (GravaRetornoTxt(Requisicao().chaveNfe, MontaLinhaRetorno(CamposRecusa(resposta, zandor)), kKindRetorno,
                      resposta.codigo, resposta.motivo, campos)) {
    campos.Situacao = TSituacaoRequisicao::srErro;
    AtualizaRequisicao(campos);
  }
  // A refusal is a complete answer, so the step succeeded; cStat tells the ERP's side that the
  // NF-e did not.
  return {.sucesso = true, .cStat = resposta.codigo, .xMotivo = resposta.motivo};
}

// --------------------------------------------------------- authorisation

TResultadoOperacao TPexoEnvio::Autoriza(int pModo) {
  // The lot's number and the message about to leave, in one commit before
  // the call.
  int lote = 0;
  // ExecutaRetorno takes XmlEnviado back as xmlAssinado_, so what is saved here must be exactly
  // what is sent, or the protocol would be joined to a different text.
  EmTransacao(Banco(), [&] {
    lote = NroLote();
    AtualizaRequisicao({.XmlEnviado = xmlAssinado_});
  });
  TCanalSefaz canal = CanalSefaz();
  canal.TemposLongos = temposAutorizacao_;
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(webService_, canal)
                   .Autorizacao(Requisicao().versao, DadosNfe().cUF, lote, pModo, xmlAssinado_);
  } catch (const EFalhaConversa& falha) {
    return FalhaChamada(falha, kTextoFalhaEnvio, TSituacaoRequisicao::srErro);
  }
  // SEFAZ answered: from here on a failure is ours and must not refuse it.
  std::optional<TResultadoOperacao> resultado;
  try {
    resultado = TrataAutorizacao(resposta, pModo);
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento,
                             TSituacaoRequisicao::srRecebida);
  }
  // The synchronous lot refused as such (776): it goes again, asynchronous.
  return resultado ? *resultado : Autoriza(0);
}

// Reads the lot's status first and the NF-e's protocol only when the lot was processed. An empty
// optional asks for the asynchronous sending; it is returned for pModo 1 alone, so Autoriza calls
// itself once at most.
std::optional<TResultadoOperacao> TPexoEnvio::TrataAutorizacao(const TRespostaSefaz& resposta, int pModo) {
  const std::string& chave = Requisicao().chaveNfe;
  const TRespostaNfe lote{resposta.CStat, resposta.XMotivo, resposta.Documento};
  GravaLog("Processando envio da NFe: [" + chave + "] - cStat/xMotivo: [" + lote.codigo + "-" + lote.motivo +
           "] - nRec: [" + resposta.Recibo + "] - Modo: [" + std::to_string(pModo) + "] ");
  GravaLog("RetornoNFe: [" + chave + "] - Xml: [" + resposta.Documento + "]");
  // 104 says only that the lot was processed; the protocol holds the NF-e's fate. Lot 104 with
  // protocol 100 is stored as authorised, lot 104 with protocol 204 is refused with 204.
  if (pModo == 1 && lote.codigo == "104") {
    if (resposta.Protocolo.empty()) return AguardaConsulta("lote processado sem protocolo na resposta");
    const TRespostaNfe protocolo{resposta.CStatProtocolo(), resposta.XMotivoProtocolo(), resposta.Protocolo};
    if (protocolo.codigo == "100")
      return ArmazenaAutorizada(
          protocolo, CompartilhaNfe(xmlAssinado_, protocolo.xmlRetorno),
          resposta.Recibo, TSituacaoRequisicao::srRecebida);
    return EncerraRecusada(protocolo, nullptr);
  }
  // Must come before the general refusal at the end, which would finalise an NF-e that can still
  // go asynchronously.
  if (pModo == 1 && lote.codigo == "776") return std::nullopt;
  if (lote.codigo == "103") {
    // The lot was taken: without its receipt only the key can tell.
    if (resposta.Recibo.empty()) return AguardaConsulta("lote recebido sem recibo na resposta");
    // The receipt and the waiting state are saved in one update: ExecutaRetorno polls by that
    // receipt.
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAguardandoRetorno,
                        .Codigo = CodigoNumerico(lote.codigo),
                        .Descricao = lote.motivo,
                        .XmlRetorno = lote.xmlRetorno,
                        .Recibo = resposta.Recibo});
    return TResultadoOperacao{.sucesso = true, .cStat = lote.codigo, .xMotivo = lote.motivo};
  }
  // A lot not taken in asynchronous mode leaves the row at srErro, and no return line is written
  // here; the synchronous refusal below writes its line through EncerraRecusada.
  if (pModo == 0) {
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srErro,
                        .Codigo = CodigoNumerico(lote.codigo),
                        .Descricao = lote.motivo});
    return TResultadoOperacao{.sucesso = true, .cStat = lote.codigo, .xMotivo = lote.motivo};
  }
  return EncerraRecusada(lote, nullptr);
}

TResultadoOperacao TPexoEnvio::AutorizaZandor() {
  // Recorded before the call, as in Autoriza, so that an interrupted sending leaves its trace.
  // This mode uses no lot number and no receipt.
  AtualizaRequisicao({.XmlEnviado = xmlAssinado_});
  TRetornoZandor resposta;
  try {
    resposta = ConversaZandor(webService_).Autoriza(Requisicao().xmlOriginal);
  } catch (const EFalhaConversa& falha) {
    return FalhaChamada(falha, kTextoFalhaEnvio, TSituacaoRequisicao::srErro);
  }
  try {
    const TRespostaNfe protocolo{resposta.CStat, resposta.XMotivo, resposta.Protocolo};
    // The `true` selects the return line built from the request instead of from the NF-e.
    if (protocolo.codigo != "100") return EncerraRecusada(protocolo, nullptr, true);
    if (resposta.Documento.empty()) return AguardaConsulta("autorizada sem o documento na resposta");
    return ArmazenaAutorizada(protocolo, resposta.Documento, "",
                              TSituacaoRequisicao::srRecebida);
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento,
                             TSituacaoRequisicao::srRecebida);
  }
}

// ------------------------------------------------------ receipt polling

TResultadoOperacao TPexoEnvio::ExecutaRetorno() {
  CarregaNfe();
  // The text already sent is taken back instead of signing again: the protocol carries the digest
  // of that very document.
  xmlAssinado_ = Requisicao().xmlEnviado;
  VerificaWebservice();
  if (!Requisicao().recibo.empty()) {
    // The step served the row, whatever the lot's result.
    TResultadoOperacao resultado = RetAutoriza();
    // Overrides even the failures RetAutoriza returns, such as a poll without an answer; cStat and
    // xMotivo still tell what happened.
    resultado.sucesso = true;
    return resultado;
  }
  // Without a receipt only the key can be asked. Anything but a stored authorisation, a failed
  // consultation included, ends in cpSemRecibo.
  const TConsulta consulta = Consulta();
  if (consulta.situacao == TSituacaoConsulta::Autorizada) return consulta.resultado;
  throw TErroPexo(TCodigoPexo::cpSemRecibo, kTextoSemRecibo + Requisicao().chaveNfe + "]");
}

// Asks for the lot's result up to kChamadasRetorno times over one conversation. Only 105, lot
// still in process, leads to another call; every other answer or failure ends the step.
TResultadoOperacao TPexoEnvio::RetAutoriza() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  TCanalSefaz canal = CanalSefaz();
  canal.TemposLongos = temposAutorizacao_;
  const TConversaSefaz sefaz(webService_, canal);
  const std::string cUF = DadosNfe().cUF, tpAmb = DadosNfe().tpAmb;
  // Declared outside the loop because the text of the last 105 is used after it.
  TRespostaNfe lote;
  for (int chamadas = 0; chamadas < kChamadasRetorno; ++chamadas) {
    TRespostaSefaz resposta;
    try {
      resposta = sefaz.RetAutorizacao(requisicao.versao, cUF, tpAmb, requisicao.recibo);
    } catch (const EFalhaConversa& falha) {
      // The lot stays accepted: the row keeps waiting for its result.
      return FalhaChamada(falha, kTextoFalhaRetorno,
                          TSituacaoRequisicao::srAguardandoRetorno);
    }
    try {
      lote = {resposta.CStat, resposta.XMotivo, resposta.Documento};
      GravaLog("Processando retorno da NFe: [" + requisicao.chaveNfe + "] - cStat/xMotivo: [" + lote.codigo + "-" +
               lote.motivo + "]");
      if (lote.codigo == "105") continue;
      if (lote.codigo == "104") {
        const TRespostaNfe protocolo{resposta.CStatProtocolo(), resposta.XMotivoProtocolo(), resposta.Protocolo};
        if (protocolo.codigo == "100")
          return ArmazenaAutorizada(
              protocolo, CompartilhaNfe(xmlAssinado_, protocolo.xmlRetorno),
              requisicao.recibo, TSituacaoRequisicao::srAguardandoRetorno);
        return EncerraRecusada(protocolo, nullptr);
      }
      // The lot itself was refused, so there is no protocol to read; the receipt is passed to
      // remain with the finalised row.
      return EncerraRecusada(lote, &requisicao.recibo);
    } catch (const std::exception& e) {
      return FalhaAposResposta(e, resposta.Documento,
                               TSituacaoRequisicao::srAguardandoRetorno);
    }
  }
  // Reached only after six answers of 105, hence the fixed number in the text. The last motive is
  // quoted before being replaced: "Lote em processamento" ends up as "[105-Lote em processamento]"
  // after the key. The row is then closed like a refusal, under the code cpLoteSemRetorno.
  lote.motivo = kTextoLoteSemRetorno + requisicao.chaveNfe + "] - [105-" + lote.motivo + "]";
  lote.codigo = CodigoTexto(TCodigoPexo::cpLoteSemRetorno);
  return EncerraRecusada(lote, nullptr);
}

// ---------------------------------------------------------- return lines

std::vector<std::string> TPexoEnvio::CamposRecusa(const TRespostaNfe& resposta, bool zandor) const {
  // Twelve fields read by position, so the empty ones must stay. With `zandor` the environment and
  // version come from the request and the emission type from tpEmis_, already defaulted to 1;
  // otherwise the NF-e's own texts are used, with verProc in the third place.
  const TRequisicaoAndamento& requisicao = Requisicao();
  if (zandor)
    return {"", std::to_string(requisicao.ambiente), requisicao.versao, requisicao.chaveNfe, "", "", "",
            resposta.codigo, resposta.motivo, std::to_string(tpEmis_), "", ""};
  const TDadosNfe dados = DadosNfe();
  return {"", dados.tpAmb, dados.verProc, requisicao.chaveNfe, "", "", "", resposta.codigo, resposta.motivo,
          dados.tpEmis, "", ""};
}
