/*
 * Sends one NF-e event (correction letter, cancellation or another type) to SEFAZ by SOAP or to
 * the Zandor service by JSON, and records the answer. ExecutaEnvio drives it: the endpoint is
 * chosen first, then the event is signed, then it is sent. A request that may already have gone
 * out by SOAP is first looked up under its key. The steps share the key, event type, version and
 * signed XML as members, so their order matters. Whatever answer is obtained ends in
 * RegistraResposta, which stores the document and writes the ERP's line together with the row's
 * end.
 */
#include "server/operacoes/uPexoEvento.h"

#include <stdexcept>
#include <vector>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uEventoSefaz.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/operacoes/uPexoEnvio.h"
#include "server/operacoes/uRegistrosGuardados.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/sefaz/uZandorCliente.h"

namespace {

// The document id qzevnotas keeps for an NF-e: the key's cNF as a number.
std::string IdDaChave(const std::string& chave) {
  // In a 44-digit key the cNF is the eight digits before the check digit, so 43 characters are
  // enough to cut it. Going through a number drops leading zeros: "00012345" becomes "12345".
  return std::to_string(CodigoNumerico(chave.size() >= 43 ? chave.substr(35, 8) : ""));
}

// Replaces each occurrence of `de` by `para`. `de` must not be empty, since an empty text is found
// at every position and the loop would not end.
std::string Trocado(std::string texto, const std::string& de, const std::string& para) {
  // The search resumes after the inserted text, so a `para` that contains `de`, as in
  // MensagemSOAP, is not replaced again.
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

}  // namespace


// Returns the first procEventoNFe in the answer with this type and sequence, or an empty string
// when there is none. Both values are read inside infEvento of the evento part, so those repeated
// in retEvento play no role.
std::string ProcEventoRegistrado(const std::string& resposta, const std::string& tipoEvento,
                                 const std::string& nSeqEvento) {
  const std::string texto = SemPrefixoNs2(resposta);
  // The opening tag is left without its ">" because attributes may follow the name.
  const std::string abre = "<procEventoNFe", fecha = "</procEventoNFe>";
  for (std::size_t p = texto.find(abre); p != std::string::npos; p = texto.find(abre, p + abre.size())) {
    const std::size_t fim = texto.find(fecha, p);
    // A block without its end tag cannot be cut out, and no later one can be closed either, so the
    // search stops.
    if (fim == std::string::npos) break;
    const std::string proc = texto.substr(p, fim + fecha.size() - p);
    const std::string infEvento = SeparaTagXml(SeparaTagXml(proc, "evento", true), "infEvento", true);
    // The sequence is compared as a number, so "1" and "01" are the same event; the type must
    // match as text.
    if (SeparaTagXml(infEvento, "tpEvento", false) == tipoEvento &&
        CodigoNumerico(SeparaTagXml(infEvento, "nSeqEvento", false)) == CodigoNumerico(nSeqEvento))
      return proc;
  }
  return "";
}

// Joins the evento of `enviado` and the retEvento of `resposta` into one document. Both arguments
// may be the same complete procEventoNFe, which is then rebuilt with the given version.
std::string MontaProcEvento(const std::string& versao, const std::string& enviado, const std::string& resposta) {
  return "<procEventoNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + EscapaXml(versao) + "\">" +
         SeparaTagXml(enviado, "evento", true) + SemPrefixoNs2(SeparaTagXml(resposta, "retEvento", true)) +
         "</procEventoNFe>";
}

TResultadoOperacao TPexoEvento::ExecutaEnvio() {
  chave_ = Requisicao().chaveNfe;
  // An earlier attempt sent the event (its answer was lost, or the server
  // stopped): it is settled before anything goes out again.
  reenvio_ = PodeTerSidoEnviada();
  // Must run before the signing and sending steps: it reads the event type and loads the web
  // service they rely on.
  VerificaWebservice();
  AssinaXml();
  if (ModoZandor()) return EnviaEventoZandor();
  // Set only on the SOAP road; in Zandor mode versao_ is not assigned here, which is why
  // RegistroDoProc also handles an empty one.
  versao_ = webService_.Versao(TColunaWeb::RecepcaoEvento);
  if (reenvio_) {
    const TRegistro registro = ConsultaRegistro();
    switch (registro.estado) {
      case TRegistroEvento::Registrado:
        return RegistraResposta(registro.evento, true, registro.evento.xmlRetorno, registro.protocolo, true);
      case TRegistroEvento::Desconhecido:
        // Without knowing whether SEFAZ has the event, sending again could duplicate it, so the
        // request waits instead.
        return AguardaDesfecho(kTextoRequisicaoSemResposta, registro.erro);
      case TRegistroEvento::NaoRegistrado:
        // SEFAZ answered and does not list the event as registered, so sending it now is right.
        break;
    }
  }
  return EnviaEventoSoap(versao_ == "4.00");
}

// The key's situation at its authoriser lists the events SEFAZ registered
// for it: the one of this type and sequence, when there, is this request's.
TPexoEvento::TRegistro TPexoEvento::ConsultaRegistro() {
  const std::string& xml = Requisicao().xmlOriginal;
  // The first two digits of the key are the state's code: a key starting with "35" is asked at the
  // authoriser of state 35. The event's own web service is not used, because the consultation
  // belongs to the authorisation set.
  const std::string uf = SeparaTagXml(xml, "chNFe", false).substr(0, 2);
  const int tpAmb = CodigoNumerico(SeparaTagXml(xml, "tpAmb", false));
  TRegistro registro;
  TRespostaSefaz resposta;
  try {
    const TWebService autorizacao =
        LeWebservice(CodigoNumerico(uf) != 0 ? CodigoNumerico(uf) : -1, tpAmb, TConjuntoServicos::Autorizacao);
    resposta = TConversaSefaz(autorizacao, CanalSefaz())
                   .ConsultaProtocolo(versao_ == "4.00" ? "4.00" : "3.10", tpAmb, chave_);
  } catch (const std::exception& e) {
    // A failed consultation is kept apart from "not registered": ExecutaEnvio then waits, while
    // DuplicidadeRegistrada turns to the stored event.
    registro.estado = TRegistroEvento::Desconhecido;
    registro.erro = e.what();
    GravaLog("Erro ao consultar o registro do evento: [" + chave_ + "] - [" + registro.erro + "]");
    return registro;
  }
  return RegistroDoProc(ProcEventoRegistrado(resposta.Documento, tipoEvento_, SeparaTagXml(xml, "nSeqEvento", false)));
}

// Reads a procEventoNFe into a registro. An empty `proc` gives back the initial registro and
// leaves the members as they are; otherwise the key and document id are set too, since this road
// skips the sending that would set them.
TPexoEvento::TRegistro TPexoEvento::RegistroDoProc(const std::string& proc) {
  TRegistro registro;
  if (proc.empty()) return registro;
  const std::string& xml = Requisicao().xmlOriginal;
  const std::string retEvento = SeparaTagXml(proc, "retEvento", true);
  registro.evento.codigo = SeparaTagXml(retEvento, "cStat", false);
  registro.evento.motivo = LimitaTextoSefaz(SeparaTagXml(retEvento, "xMotivo", false));
  registro.protocolo = SeparaTagXml(retEvento, "nProt", false);
  // The event document has its own version: service version "4.00", or none, gives "1.00", and
  // another value is used as it is. `proc` is passed twice because it holds both the evento and
  // the retEvento.
  registro.evento.xmlRetorno = MontaProcEvento(versao_ == "4.00" || versao_.empty() ? "1.00" : versao_, proc, proc);
  chave_ = SeparaTagXml(xml, "chNFe", false);
  idNfCapa_ = IdDaChave(chave_);
  GravaLog("Evento já registrado na SEFAZ: [" + chave_ + "] - [" + registro.evento.codigo + "-" +
           registro.evento.motivo + "] - Protocolo: [" + registro.protocolo + "]");
  // Finding the document is not enough: its cStat must also count as registered, otherwise the
  // state stays at its initial value.
  if (EventoRegistrado(registro.evento.codigo)) registro.estado = TRegistroEvento::Registrado;
  return registro;
}

// The event this installation stored when SEFAZ registered it before.
TPexoEvento::TRegistro TPexoEvento::RegistroGuardado() {
  const std::string& xml = Requisicao().xmlOriginal;
  try {
    return RegistroDoProc(EventoGuardado(Banco(), SeparaTagXml(xml, "chNFe", false), tipoEvento_,
                                         SeparaTagXml(xml, "nSeqEvento", false)));
  } catch (const std::exception& e) {
    GravaLog("Erro ao ler o evento registrado anteriormente: [" + chave_ + "] - [" + e.what() + "]");
    // A database error counts as nothing found, so the duplicate is still answered, only without
    // the stored protocol.
    return {};
  }
}

// Refused as a duplicate, the event is one SEFAZ already holds (sent
// before by this row or by an earlier request): it is registered, with the
// protocol the key's situation or the stored event gives, or without one
// when neither has it.
TResultadoOperacao TPexoEvento::DuplicidadeRegistrada(const TRespostaEvento& recusa, const std::string& resposta) {
  const std::string motivo = recusa.codigo + " - " + recusa.motivo;
  // Zandor mode has no consultation of the key here, so it goes straight to the stored event.
  TRegistro registro = ModoZandor() ? TRegistro{} : ConsultaRegistro();
  if (registro.estado != TRegistroEvento::Registrado) registro = RegistroGuardado();
  if (registro.estado == TRegistroEvento::Registrado) {
    registro.evento.motivo = JaRegistrado(registro.evento.codigo, registro.evento.motivo);
    return RegistraResposta(registro.evento, true, registro.evento.xmlRetorno, registro.protocolo, true);
  }
  // Neither source had the event. It is answered as registered under 135, with the refusal quoted
  // in the text and no protocol. The last argument is false because `resposta` is a refusal and
  // must not replace a stored document.
  return RegistraResposta({.codigo = "135", .motivo = kTextoEventoJaRegistrado + motivo + "]", .xmlRetorno = resposta},
                          true, resposta, "", false);
}

void TPexoEvento::VerificaWebservice() {
  const std::string& xml = Requisicao().xmlOriginal;
  const std::string tpAmb = SeparaTagXml(xml, "tpAmb", false);
  tipoEvento_ = SeparaTagXml(xml, "tpEvento", false);
  GravaLog("Tipo de evento: [" + tipoEvento_ + "]");
  // A zero is accepted only when the text is exactly "0"; other text that converts to 0, such as
  // "00", stops the request before anything is signed or sent.
  if (CodigoNumerico(tpAmb) == 0 && tpAmb != "0")
    throw TErroPexo(TCodigoPexo::cpUfAmbienteInvalido, "'" + tpAmb + "' is not a valid integer value");
  // No state is given (-1); the event type alone decides between the two sets of event services.
  webService_ = LeWebservice(-1, CodigoNumerico(tpAmb),
                             EventoNaUF(tipoEvento_) ? TConjuntoServicos::EventosUF : TConjuntoServicos::Eventos);
  GravaLog("Url de evento: [" + webService_.Endereco(TColunaWeb::RecepcaoEvento) + "] - Versão: [" +
           webService_.Versao(TColunaWeb::RecepcaoEvento) + "]");
}

void TPexoEvento::AssinaXml() {
  const std::string& xml = Requisicao().xmlOriginal;
  if (ModoZandor()) {
    assinado_ = xml;
    return;
  }
  // The lot is built before signing, so infEvento is signed in the place where it will be sent.
  const std::string lote = "<envEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.00\"><idLote>" +
                           std::to_string(NroLote()) + "</idLote>" + xml + "</envEvento>";
  std::string erro;
  assinado_ = SemDeclaracao(AssinaXmlNfe(Contexto().certificado, lote, "infEvento", erro));
  // The signing error comes back as text, so it has to be checked here; otherwise the unsigned
  // result would go on to the sending.
  if (!erro.empty()) throw TErroPexo(TCodigoPexo::cpErroAssinatura, kTextoErroAssinatura + erro);
}

// Decides by whether the event may have arrived: if so, the outcome is awaited; if it certainly
// did not, the error is raised as a plain sending failure.
TResultadoOperacao TPexoEvento::FalhaEnvio(const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  throw TErroPexo(TCodigoPexo::cpFalhaEnvio,
                  kTextoFalhaEvento + chave_ + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + motivo + "]");
}

std::string TPexoEvento::MensagemSOAP(bool versao400) const {
  std::string mensagem = assinado_;
  // The 4.00 service takes a lot whose last evento closes right before the
  // lot's own end tag.
  if (versao400) mensagem = Trocado(Trocado(mensagem, "</evento>", ""), "</envEvento>", "</evento></envEvento>");
  const TServicoSoap servico = versao400 ? TServicoSoap::RecepcaoEvento4 : TServicoSoap::RecepcaoEvento;
  GravaLog(std::string(versao400 ? "XML-Evento 4.00: [" : "XML-Evento 3.10: [") + "<nfeDadosMsg xmlns=\"" +
           NamespaceWsdl(DescritorServico(servico)) + "\">" + mensagem + "</nfeDadosMsg>]");
  return mensagem;
}

TResultadoOperacao TPexoEvento::EnviaEventoSoap(bool versao400) {
  const std::string& xml = Requisicao().xmlOriginal;
  // The row receives the signed event before the call, so it is kept even when the answer gets
  // lost.
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(assinado_, "evento", true)});
  idNfCapa_ = IdDaChave(chave_);
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(webService_, CanalSefaz())
                   .RecepcaoEvento(versao_, SeparaTagXml(xml, "cOrgao", false), MensagemSOAP(versao400));
  } catch (const EFalhaConversa& falha) {
    return FalhaEnvio(falha.what(), falha.PodeTerChegado());
  }
  // Starts with the lot's own outcome; if the lot itself was refused, this is what gets recorded,
  // as not registered.
  TRespostaEvento evento{.codigo = resposta.CStat, .motivo = resposta.XMotivo, .xmlRetorno = resposta.Documento};
  std::string nProt;
  bool registrado = false;
  // 128: the lot was processed; the event's own outcome is in its retEvento.
  if (evento.codigo == "128") {
    const std::string retEvento = SemPrefixoNs2(resposta.Protocolo);
    evento.codigo = SeparaTagXml(retEvento, "cStat", false);
    evento.motivo = LimitaTextoSefaz(SeparaTagXml(retEvento, "xMotivo", false));
    nProt = SeparaTagXml(retEvento, "nProt", false);
    // Checked before EventoRegistrado, because a duplicate is a refusal in form but means that
    // SEFAZ already holds the event.
    if (evento.codigo == kDuplicidadeEvento) return DuplicidadeRegistrada(evento, resposta.Documento);
    registrado = EventoRegistrado(evento.codigo);
    if (registrado) {
      // Only a registered event is stored as the joined document of what was sent and what came
      // back; a refusal keeps the raw answer.
      evento.xmlRetorno = MontaProcEvento(versao400 ? "1.00" : webService_.Versao(TColunaWeb::RecepcaoEvento),
                                          assinado_, resposta.Documento);
      chave_ = SeparaTagXml(xml, "chNFe", false);
    }
  }
  return RegistraResposta(evento, registrado, resposta.Documento, nProt, true);
}

TResultadoOperacao TPexoEvento::EnviaEventoZandor() {
  const char* caminho = tipoEvento_ == "110110"   ? kZandorCartaCorrecao
                        : tipoEvento_ == "110111" ? kZandorCancela
                                                  : kZandorManifesta;
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(assinado_, "evento", true)});
  TRetornoZandor resposta;
  try {
    resposta = ConversaZandor(webService_)
                   .Chama(webService_.Endereco(TColunaWeb::RecepcaoEvento) + caminho,
                          MontaJsonZandor(kJsonZandorEvento, {{"@XML_EVENTO@", assinado_}}));
  } catch (const EFalhaConversa& falha) {
    return FalhaEnvio(falha.what(), falha.PodeTerChegado());
  }
  // Set before the duplicate check, since that road returns early; it is computed again below
  // because the answer may bring another key.
  idNfCapa_ = IdDaChave(chave_);
  if (resposta.CStat == kDuplicidadeEvento)
    return DuplicidadeRegistrada(
        {.codigo = resposta.CStat, .motivo = resposta.XMotivo, .xmlRetorno = resposta.Documento}, resposta.Documento);
  const bool registrado = EventoRegistrado(resposta.CStat);
  if (registrado && !resposta.ChNFe.empty()) chave_ = resposta.ChNFe;
  idNfCapa_ = IdDaChave(chave_);
  // An answer without a document is still recorded, but the last argument then keeps the stored
  // document from being overwritten.
  return RegistraResposta({.codigo = resposta.CStat, .motivo = resposta.XMotivo, .xmlRetorno = resposta.Documento},
                          registrado, resposta.Documento, resposta.NProt, !resposta.Documento.empty());
}

std::optional<TDocumentoGravado> TPexoEvento::Armazena(const TRespostaEvento& evento) {
  if (tipoEvento_ == "110110") return GravaRetornoXml(idNfCapa_, chave_, evento.xmlRetorno, "E");
  if (tipoEvento_ == "110111") return GravaRetornoXml(idNfCapa_, chave_, evento.xmlRetorno, "C");
  // Other event types keep only their code, so there is no document result to report and the
  // caller gets nullopt.
  AtualizaEvento(chave_, tipoEvento_, evento.codigo);
  return std::nullopt;
}

// Common end of the answered roads. `registrado` tells whether SEFAZ holds the event, and
// `documentoRecebido` whether evento.xmlRetorno is a document worth keeping.
TResultadoOperacao TPexoEvento::RegistraResposta(const TRespostaEvento& evento, bool registrado,
                                                 const std::string& resposta, const std::string& nProt,
                                                 bool documentoRecebido) {
  const int kind = KindRetornoEvento(SeparaTagXml(assinado_, "tpEvento", false));
  const std::vector<std::string> campos =
      CamposEvento(assinado_, resposta, evento.codigo, evento.motivo, chave_,
                   SeparaTagXml(SeparaTagXml(evento.xmlRetorno, "retEvento", true), "dhRegEvento", false), nProt);
  // `sucesso` means that the request was answered, so it is true for a refusal as well; the
  // outcome is in the code and text.
  TResultadoOperacao resultado{.sucesso = true, .cStat = evento.codigo, .xMotivo = evento.motivo};
  TCamposRequisicao fim{.Situacao = TSituacaoRequisicao::srFinalizada,
                        .Codigo = CodigoNumerico(evento.codigo),
                        .Descricao = evento.motivo};
  if (!registrado) {
    fim.XmlRetorno = resposta;
  } else {
    if (documentoRecebido) fim.XmlRetorno = evento.xmlRetorno;
    // SEFAZ registered the event: the row keeps the document first, then
    // it is stored. A failure from here on is a storing failure (9022),
    // shown on the row, and never sends the event again.
    std::optional<std::string> falha;
    try {
      std::optional<TDocumentoGravado> gravado;
      if (documentoRecebido) {
        AtualizaRequisicao({.Codigo = fim.Codigo, .Descricao = fim.Descricao, .XmlRetorno = evento.xmlRetorno});
        // A registered event whose code does not count as linked to the NF-e stays on the row
        // only.
        if (EventoVinculado(evento.codigo)) gravado = Armazena(evento);
      } else {
        GravaLog("Evento registrado sem o documento na resposta: [" + chave_ + "] - [" + evento.codigo + "-" +
                 evento.motivo + "] - o documento armazenado não foi alterado");
        // A manifestation's register takes its code alone.
        if (EventoVinculado(evento.codigo) && !EventoNaUF(tipoEvento_)) gravado = Armazena(evento);
      }
      // Storing can fail by a returned reason or by an exception; both end in `falha`. An empty
      // `gravado` means there was no result to check.
      if (gravado && !gravado->Gravado()) falha = gravado->motivo;
    } catch (const std::exception& e) {
      falha = kTextoGravacaoEvento + chave_ + "] - [" + e.what() + "]";
    }
    if (falha) {
      GravaLog("Evento registrado com protocolo [" + nProt + "] não armazenado: " + *falha);
      // Only the row and the result change. `campos` was built earlier, so an event registered
      // with 135 but not stored still gives the ERP 135, while the row shows the storing failure.
      fim.Codigo = Numero(TCodigoPexo::cpGravacaoDocumento);
      fim.Descricao = *falha;
      resultado = Resultado(true, TCodigoPexo::cpGravacaoDocumento, *falha);
    }
  }
  // The line tells the ERP what the service said; it and the row's end are
  // written together.
  if (const auto recusa = RespondeOuGuarda(chave_, MontaLinhaRetorno(campos), kind, evento.codigo, evento.motivo, fim))
    resultado = Resultado(true, TCodigoPexo::cpGravacaoRetorno, *recusa);
  return resultado;
}
