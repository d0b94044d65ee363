/*
 * Takes one event row from its stored XML to its final answer: finds the endpoints that may serve
 * the key, signs the lot for the first, sends it and records what came back. ExecutaEnvio drives
 * this. A row that may already have gone out over SOAP is looked up by its key first and is sent
 * again only when no registration is found. The SOAP and Zandor paths both reduce the answer to a
 * code, a text and a document, and meet in RegistraResposta, which writes the row, the stores and
 * the ERP line. The target key and document id travel beside the event in a small struct that is
 * replaced once the event's own key is confirmed.
 */
#include "server/tipos/evento/uPexoEvento.h"

#include <stdexcept>
#include <vector>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/tipos/envio/uPexoEnvio.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/operacoes/uAutorizadoresDaChave.h"
#include "server/operacoes/uRegistrosGuardados.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/sefaz/uZandorCliente.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// The document id qzevnotas keeps for an NF-e: the key's cNF as a number.
std::string IdDaChave(const std::string& chave) {
  // Takes the 8 digits at offset 35, so the key must have at least 43 characters; a shorter one
  // yields "0" instead of making substr throw. Going through a number drops leading zeros:
  // "00012345" becomes "12345".
  return std::to_string(NumeroDosDigitos(chave.size() >= 43 ? chave.substr(35, 8) : "").value_or(0));
}

// Replaces each occurrence of `de`, which must not be empty or the loop would never end.
std::string Trocado(std::string texto, const std::string& de, const std::string& para) {
  // The search resumes after the inserted text. MensagemSOAP replaces "</envEvento>" by a text
  // that itself ends in "</envEvento>", and searching from `p` again would find it forever.
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

}  // namespace


// Joins two pieces cut from separate documents. `enviado` and `resposta` may be the same text, as
// in RegistroDoProc, where one procEventoNFe already holds both elements.
std::string MontaProcEvento(const std::string& versao, const std::string& enviado, const std::string& resposta) {
  return "<procEventoNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + EscapaXml(versao) + "\">" +
         TXmlLido(enviado).TextoDoElemento("evento") +
         TXmlLido(resposta).TextoDoElementoSemPrefixo("retEvento") + "</procEventoNFe>";
}

TResultadoOperacao TPexoEvento::ExecutaEnvio() {
  // Only the key is known here; the document id stays empty until a sending path or RegistroDoProc
  // derives it from the key.
  TDestinoEvento destino{.chave = Requisicao().chaveNfe};
  // An earlier attempt sent the event (its answer was lost, or the server
  // stopped): it is settled before anything goes out again.
  const bool reenvio = PodeTerSidoEnviada();
  const std::string tipoEvento = SeparaTagXml(Requisicao().xmlOriginal, "tpEvento", false);
  const std::optional<TTipoEvento> tipo = TipoEvento(tipoEvento);
  // A row stored before its type left the table.
  if (!tipo) throw EErroPexo(TCodigoPexo::cpMontagemXml, "Tipo de evento não previsto: [" + tipoEvento + "]");
  // Built even when the row may turn out to be registered already, because ConsultaRegistro needs
  // the endpoint's version and the lot's version to query and to rebuild the document.
  const TEnvioEvento envio = MontaEnvio(tipoEvento, *tipo, VerificaWebservice(*tipo));
  // Mode "M" leaves before the lookup below, so a repeated row is sent again there; a duplicate
  // answer is then settled by DuplicidadeRegistrada from the stored event.
  if (ModoZandor()) return EnviaEventoZandor(envio, destino);
  if (reenvio) {
    const TRegistro registro = ConsultaRegistro(envio, destino);
    switch (registro.estado) {
      case TRegistroEvento::Registrado:
        // The rebuilt procEventoNFe serves both as the document to keep and as the answer the
        // line's fields are read from.
        return RegistraResposta(envio, registro.destino, registro.evento, true, registro.evento.xmlRetorno,
                                registro.protocolo, true);
      case TRegistroEvento::Desconhecido:
        // Without knowing whether SEFAZ holds the event, nothing is sent; the row waits with the
        // reason the lookup failed.
        return AguardaDesfecho(kTextoRequisicaoSemResposta, registro.erro);
      case TRegistroEvento::NaoRegistrado:
        // A record found with a code that is not a registration still carries the event's own key,
        // so its destination is taken before sending.
        destino = registro.destino;
        break;
    }
  }
  return EnviaEventoSoap(envio, destino);
}

TPexoEvento::TEnvioEvento TPexoEvento::MontaEnvio(const std::string& tipoEvento, const TTipoEvento& tipo,
                                                  std::vector<TWebService> autorizadores) {
  // Copied by value because the erase on the next line shifts the vector's elements. The list must
  // not be empty: front() has no valid result on an empty vector.
  const TWebService webService = autorizadores.front();
  autorizadores.erase(autorizadores.begin());
  const std::string versaoLote = ModoZandor() ? "1.00" : VersaoDaMensagem(webService, TColunaWeb::RecepcaoEvento);
  // Signing happens here, so each authoriser gets a lot signed for its own version. With endpoints
  // A and B, A becomes `webService` and `seguintes` holds only B; the next call, given that list,
  // leaves `seguintes` empty.
  return {.tipoEvento = tipoEvento,
          .tipo = tipo,
          .webService = webService,
          .versao = ModoZandor() ? "" : webService.Versao(TColunaWeb::RecepcaoEvento),
          .versaoLote = versaoLote,
          .assinado = AssinaXml(versaoLote),
          .seguintes = std::move(autorizadores)};
}

// The key's situation at its authorisers lists the events SEFAZ registered
// for it: the one of this type and sequence, when there, is this request's.
TPexoEvento::TRegistro TPexoEvento::ConsultaRegistro(const TEnvioEvento& envio, const TDestinoEvento& destino) {
  const std::string& xml = Requisicao().xmlOriginal;
  // The first two digits of a key are the state's code: a key starting with "35" is asked about as
  // state 35.
  const std::string uf = SeparaTagXml(xml, "chNFe", false).substr(0, 2);
  // The 0 is not reached in the normal flow, since VerificaWebservice has already raised on a
  // tpAmb that is not a number.
  const int tpAmb = NumeroDosDigitos(SeparaTagXml(xml, "tpAmb", false)).value_or(0);
  TRegistro registro{.destino = destino};
  TRespostaSefaz resposta;
  try {
    // The lookup speaks 4.00 only when the event endpoint does; any other event version is looked
    // up as 3.10.
    resposta = ConsultaNosAutorizadores(Contexto(), destino.chave, CodigoUfOuDaEmpresa(uf), tpAmb,
                                        envio.versao == "4.00" ? "4.00" : "3.10")
                   .resposta;
  } catch (const std::exception& e) {
    // A postponed call goes up unchanged for the caller to handle. Any other failure becomes
    // Desconhecido, which makes ExecutaEnvio wait and makes DuplicidadeRegistrada try the stored
    // event.
    if (const auto* falha = dynamic_cast<const EFalhaConversa*>(&e); falha && falha->Adiada()) throw;
    registro.estado = TRegistroEvento::Desconhecido;
    registro.erro = e.what();
    GravaLog("Erro ao consultar o registro do evento: [" + destino.chave + "] - [" + registro.erro + "]");
    return registro;
  }
  return RegistroDoProc(
      envio, destino,
      ProcEventoRegistrado(resposta.Documento, envio.tipoEvento, SeparaTagXml(xml, "nSeqEvento", false)));
}

TPexoEvento::TRegistro TPexoEvento::RegistroDoProc(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                                   const std::string& proc) {
  TRegistro registro{.destino = destino};
  // The defaults stand: NaoRegistrado, with the destination as given.
  if (proc.empty()) return registro;
  const std::string& xml = Requisicao().xmlOriginal;
  const TXmlLido lido(proc);
  // The values are read under retEvento because a cancellation's detail has an nProt of its own,
  // the NF-e's, which must not be taken for the event's protocol.
  const xmlNode* retEvento = lido.Elemento("retEvento");
  registro.evento.codigo = LeCodigoStatus(lido.Valor(retEvento, "cStat"));
  registro.evento.motivo = LimitaTextoSefaz(lido.Valor(retEvento, "xMotivo"));
  registro.protocolo = lido.Valor(retEvento, "nProt");
  // The document is rebuilt with the lot's version instead of being kept as found, so it has the
  // same form as one made from a fresh answer.
  registro.evento.xmlRetorno = MontaProcEvento(envio.versaoLote, proc, proc);
  const std::string chave = SeparaTagXml(xml, "chNFe", false);
  registro.destino = {.chave = chave, .idNfCapa = IdDaChave(chave)};
  GravaLog("Evento já registrado na SEFAZ: [" + chave + "] - [" + registro.evento.codigo.Texto() + "-" +
           registro.evento.motivo + "] - Protocolo: [" + registro.protocolo + "]");
  // A retEvento with another code leaves the state at NaoRegistrado, though its code, text and
  // destination are already filled in.
  if (EventoRegistrado(registro.evento.codigo)) registro.estado = TRegistroEvento::Registrado;
  return registro;
}

// The event this installation stored when SEFAZ registered it before.
TPexoEvento::TRegistro TPexoEvento::RegistroGuardado(const TEnvioEvento& envio, const TDestinoEvento& destino) {
  const std::string& xml = Requisicao().xmlOriginal;
  try {
    return RegistroDoProc(envio, destino,
                          EventoGuardado(Banco(), SeparaTagXml(xml, "chNFe", false), envio.tipoEvento,
                                         SeparaTagXml(xml, "nSeqEvento", false)));
  } catch (const std::exception& e) {
    // SEFAZ has already said it holds the event, so a failed read here is only logged;
    // DuplicidadeRegistrada then answers without a protocol.
    GravaLog("Erro ao ler o evento registrado anteriormente: [" + destino.chave + "] - [" + e.what() + "]");
    return {.destino = destino};
  }
}

// Refused as a duplicate, the event is one SEFAZ already holds (sent
// before by this row or by an earlier request): it is registered, with the
// protocol the key's situation or the stored event gives, or without one
// when neither has it.
TResultadoOperacao TPexoEvento::DuplicidadeRegistrada(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                                      const TRespostaEvento& recusa, const std::string& resposta) {
  const std::string motivo = recusa.codigo.Texto() + " - " + recusa.motivo;
  // Two sources are tried in order: SEFAZ's own record of the key, then the local one. Mode "M"
  // skips the first and starts from an empty record, whose default state leads to the second.
  TRegistro registro = ModoZandor() ? TRegistro{.destino = destino} : ConsultaRegistro(envio, destino);
  if (registro.estado != TRegistroEvento::Registrado) registro = RegistroGuardado(envio, registro.destino);
  if (registro.estado == TRegistroEvento::Registrado) {
    registro.evento.motivo = JaRegistrado(registro.evento.codigo.Texto(), registro.evento.motivo);
    return RegistraResposta(envio, registro.destino, registro.evento, true, registro.evento.xmlRetorno,
                            registro.protocolo, true);
  }
  // Registered, but with no document: the last argument keeps SEFAZ's refusal from being saved as
  // the event's document, on the row or in the stores. The original code and text survive inside
  // the description.
  return RegistraResposta(envio, registro.destino,
                          {.codigo = TCodigoSefaz::csEventoVinculado,
                           .motivo = kTextoEventoJaRegistrado + motivo + "]",
                           .xmlRetorno = resposta},
                          true, resposta, "", false);
}

std::vector<TWebService> TPexoEvento::VerificaWebservice(const TTipoEvento& tipo) const {
  const std::string tpAmb = SeparaTagXml(Requisicao().xmlOriginal, "tpAmb", false);
  GravaLog("Tipo de evento: [" + tipo.tpEvento + "]");
  const std::optional<int> ambiente = NumeroDosDigitos(tpAmb);
  if (!ambiente) throw EErroPexo(TCodigoPexo::cpUfAmbienteInvalido, "'" + tpAmb + "' is not a valid integer value");
  // Through the Zandor service the key's authoriser is the service's to
  // find.
  const std::vector<TAutorizadorDaChave> autorizadores =
      ModoZandor() ? std::vector<TAutorizadorDaChave>{{ConjuntoDoEvento(tipo)}}
                   : AutorizadoresDaChave(Requisicao().chaveNfe, ConjuntoDoEvento(tipo));
  std::vector<TWebService> webServices;
  // The order of the authorisers is kept, since MontaEnvio sends to the first and holds the rest
  // as fallbacks.
  for (const TAutorizadorDaChave& autorizador : autorizadores) {
    const TWebService webService = LeWebservice(-1, *ambiente, autorizador.conjunto);
    GravaLog("Url de evento: [" + webService.Endereco(TColunaWeb::RecepcaoEvento) + "] - Versão: [" +
             webService.Versao(TColunaWeb::RecepcaoEvento) + "]");
    webServices.push_back(webService);
  }
  return webServices;
}

std::string TPexoEvento::AssinaXml(const std::string& versaoLote) {
  const std::string& xml = Requisicao().xmlOriginal;
  if (ModoZandor()) return xml;
  // The lot is assembled before signing because the namespace declared on envEvento is inherited
  // by infEvento and enters its canonical form. A signature made on the bare evento would no
  // longer match once it was placed in the lot.
  const std::string lote = "<envEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                           EscapaXml(versaoLote) + "\"><idLote>" + std::to_string(NroLote()) + "</idLote>" + xml +
                           "</envEvento>";
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(Contexto().certificado, lote, "infEvento");
  if (!assinatura.sucesso) throw EErroPexo(TCodigoPexo::cpErroAssinatura, kTextoErroAssinatura + assinatura.xMotivo);
  // The lot is embedded in the SOAP body, and an XML declaration is allowed only at the very start
  // of a document.
  std::string assinado = SemDeclaracao(assinatura.valor);
  return assinado;
}

TResultadoOperacao TPexoEvento::FalhaEnvio(const TDestinoEvento& destino, const std::string& motivo,
                                           bool podeTerChegado) {
  // A request that may have arrived cannot be reported as a failed sending, as SEFAZ may have
  // registered the event; the exception is kept for one that did not get there.
  if (podeTerChegado) return AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  throw EErroPexo(TCodigoPexo::cpFalhaEnvio, kTextoFalhaEvento + destino.chave + "] - Req: [" +
                                                 FormataMilhar(Sequencia()) + "] - [" + motivo + "]");
}

std::string TPexoEvento::MensagemSOAP(const TEnvioEvento& envio, bool versao400) const {
  std::string mensagem = envio.assinado;
  // The 4.00 service takes a lot whose last evento closes right before the
  // lot's own end tag.
  if (versao400) mensagem = Trocado(Trocado(mensagem, "</evento>", ""), "</envEvento>", "</evento></envEvento>");
  const TServicoSoap servico = versao400 ? TServicoSoap::RecepcaoEvento4 : TServicoSoap::RecepcaoEvento;
  // The nfeDadosMsg wrapper is added to the log text only; the caller receives the bare lot.
  GravaLog(std::string(versao400 ? "XML-Evento 4.00: [" : "XML-Evento 3.10: [") + "<nfeDadosMsg xmlns=\"" +
           NamespaceWsdl(DescritorServico(servico)) + "\">" + mensagem + "</nfeDadosMsg>]");
  return mensagem;
}

TResultadoOperacao TPexoEvento::EnviaEventoSoap(const TEnvioEvento& envio, TDestinoEvento destino) {
  const bool versao400 = envio.versao == "4.00";
  const std::string& xml = Requisicao().xmlOriginal;
  // Written before the call, so the row already holds the signed evento if the process stops while
  // waiting for the answer.
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(envio.assinado, "evento", true)});
  destino.idNfCapa = IdDaChave(destino.chave);
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(envio.webService, CanalSefaz())
                   .RecepcaoEvento(envio.versao, SeparaTagXml(xml, "cOrgao", false), MensagemSOAP(envio, versao400));
  } catch (const EFalhaConversa& falha) {
    if (falha.Adiada()) throw;
    return FalhaEnvio(destino, falha.what(), falha.PodeTerChegado());
  }
  // Checked before the switch of authoriser: a paused service makes the row wait and does not pass
  // the event on to the next endpoint.
  if (ServicoParalisado(resposta.CStat))
    return AguardaServicoParalisado(resposta.CStat, resposta.XMotivo, resposta.Documento);
  // SVC does not know the key, or serves the state no more: the event goes
  // to the state, which refused nothing yet.
  if (!envio.seguintes.empty() && PassaAoProximoAutorizador(CodigoDoEvento(resposta))) {
    GravaLog("Evento não atendido pela contingência SVC: [" + destino.chave + "] - [" +
             CodigoDoEvento(resposta).Texto() + "-" +
             (resposta.CStat == TCodigoSefaz::csLoteEventoProcessado ? resposta.XMotivoProtocolo : resposta.XMotivo) +
             "] - enviando à SEFAZ da UF");
    // Each round signs again for the next endpoint and overwrites XmlEnviado. The list loses one
    // entry per round, so the recursion ends; with none left, the same answer is recorded as a
    // refusal.
    return EnviaEventoSoap(MontaEnvio(envio.tipoEvento, envio.tipo, envio.seguintes), destino);
  }
  // Starts from the lot's own code, which stands when the lot was refused as a whole. Only a
  // processed lot carries a verdict on the event: a lot answer of 128 with an event code of 135 is
  // recorded as 135.
  TRespostaEvento evento{.codigo = resposta.CStat, .motivo = resposta.XMotivo, .xmlRetorno = resposta.Documento};
  std::string nProt;
  bool registrado = false;
  if (evento.codigo == TCodigoSefaz::csLoteEventoProcessado) {
    evento.codigo = resposta.CStatProtocolo;
    evento.motivo = resposta.XMotivoProtocolo;
    nProt = TXmlLido(resposta.Protocolo).Valor("nProt");
    // Must come before the registration test, since a duplicate code would otherwise be recorded
    // as a plain refusal.
    if (evento.codigo == TCodigoSefaz::csEventoDuplicado)
      return DuplicidadeRegistrada(envio, destino, evento, resposta.Documento);
    registrado = EventoRegistrado(evento.codigo);
    if (registrado) {
      evento.xmlRetorno = MontaProcEvento(envio.versaoLote, envio.assinado, resposta.Documento);
      // The stores keep the document id of the key it was sent for.
      destino.chave = SeparaTagXml(xml, "chNFe", false);
    }
  }
  return RegistraResposta(envio, destino, evento, registrado, resposta.Documento, nProt, true);
}

TResultadoOperacao TPexoEvento::EnviaEventoZandor(const TEnvioEvento& envio, TDestinoEvento destino) {
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(envio.assinado, "evento", true)});
  TRetornoZandor resposta;
  try {
    resposta = ConversaZandor(envio.webService)
                   .Evento(envio.webService.Endereco(TColunaWeb::RecepcaoEvento) + envio.tipo.caminhoZandor,
                           MontaJsonZandor(kJsonZandorEvento, {{"@XML_EVENTO@", envio.assinado}}), envio.assinado);
  } catch (const EFalhaConversa& falha) {
    if (falha.Adiada()) throw;
    return FalhaEnvio(destino, falha.what(), falha.PodeTerChegado());
  }
  if (ServicoParalisado(resposta.CStat))
    return AguardaServicoParalisado(resposta.CStat, resposta.XMotivo, resposta.Documento);
  // Set before the duplicate branch, which passes the destination on to the lookup and the stores.
  destino.idNfCapa = IdDaChave(destino.chave);
  const TRespostaEvento evento{.codigo = resposta.CStat, .motivo = resposta.XMotivo, .xmlRetorno = resposta.Documento};
  if (evento.codigo == TCodigoSefaz::csEventoDuplicado)
    return DuplicidadeRegistrada(envio, destino, evento, resposta.Documento);
  const bool registrado = EventoRegistrado(evento.codigo);
  // The reply names the key sent (TConversaZandor::Evento): the stores keep
  // the document id of that key.
  if (registrado) destino.chave = SeparaTagXml(Requisicao().xmlOriginal, "chNFe", false);
  // Derived again because the key may just have been replaced by the event's own.
  destino.idNfCapa = IdDaChave(destino.chave);
  // An empty document counts as not received, so a registration without one leaves the stored
  // document alone.
  return RegistraResposta(envio, destino, evento, registrado, resposta.Documento, resposta.NProt,
                          !resposta.Documento.empty());
}

std::optional<TDocumentoGravado> TPexoEvento::Armazena(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                                       const TRespostaEvento& evento) {
  // An empty result means there is no stored document to check, and the caller does not take it
  // for a failure. A manifestation's failure can therefore reach it only as an exception.
  switch (envio.tipo.armazenamento) {
    case TArmazenamentoEvento::CartaNaNota:
      return GravaRetornoXml(destino.idNfCapa, destino.chave, evento.xmlRetorno, "E");
    case TArmazenamentoEvento::CancelamentoNaNota:
      return GravaRetornoXml(destino.idNfCapa, destino.chave, evento.xmlRetorno, "C");
    case TArmazenamentoEvento::RegistroRecebidos:
      AtualizaEvento(destino.chave, envio.tipoEvento, evento.codigo);
      return std::nullopt;
    case TArmazenamentoEvento::SoNaRequisicao:
      return std::nullopt;
  }
  return std::nullopt;
}

TResultadoOperacao TPexoEvento::RegistraResposta(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                                 const TRespostaEvento& evento, bool registrado,
                                                 const std::string& resposta, const std::string& nProt,
                                                 bool documentoRecebido) {
  const int kind = envio.tipo.kindErp;
  const TXmlLido retorno(evento.xmlRetorno);
  // Built from the service's code and text before anything is stored, so a later storing failure
  // changes the row and the result but not the line.
  const std::vector<std::string> campos =
      CamposEvento(envio.assinado, resposta, evento.codigo, evento.motivo, destino.chave,
                   retorno.Valor(retorno.Elemento("retEvento"), "dhRegEvento"), nProt);
  TResultadoOperacao resultado{.sucesso = true, .cStat = evento.codigo, .xMotivo = evento.motivo};
  TCamposRequisicao fim{
      .Situacao = TSituacaoRequisicao::srFinalizada, .Codigo = evento.codigo, .Descricao = evento.motivo};
  if (!registrado) {
    // A refusal keeps the raw answer, as there is no procEventoNFe to build.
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
        // This update leaves the row's situation alone; the move to finished comes with the line
        // at the end. Until then the document is already on the row if storing it fails.
        AtualizaRequisicao({.Codigo = fim.Codigo, .Descricao = fim.Descricao, .XmlRetorno = evento.xmlRetorno});
        if (EventoRegistrado(evento.codigo)) gravado = Armazena(envio, destino, evento);
      } else {
        GravaLog("Evento registrado sem o documento na resposta: [" + destino.chave + "] - [" +
                 evento.codigo.Texto() + "-" + evento.motivo + "] - o documento armazenado não foi alterado");
        // A manifestation's register takes its code alone.
        if (EventoRegistrado(evento.codigo) && envio.tipo.armazenamento == TArmazenamentoEvento::RegistroRecebidos)
          gravado = Armazena(envio, destino, evento);
      }
      // A store can fail by its result or by an exception; both end in `falha` and are handled
      // once below.
      if (gravado && !gravado->Gravado()) falha = gravado->motivo;
    } catch (const std::exception& e) {
      falha = kTextoGravacaoEvento + destino.chave + "] - [" + e.what() + "]";
    }
    if (falha) {
      GravaLog("Evento registrado com protocolo [" + nProt + "] não armazenado: " + *falha);
      // Only the code and description are replaced; the XmlRetorno set above stays in the final
      // update.
      fim.Codigo = TCodigoPexo::cpGravacaoDocumento;
      fim.Descricao = *falha;
      // The operation still counts as a success, because SEFAZ did register the event.
      resultado = Resultado(true, TCodigoPexo::cpGravacaoDocumento, *falha);
    }
  }
  // The line tells the ERP what the service said; it and the row's end are
  // written together.
  if (const TResultadoOperacao recusa =
          RespondeOuGuarda(destino.chave, MontaLinhaRetorno(campos), kind, evento.codigo, evento.motivo, fim);
      !recusa.sucesso)
    resultado = Resultado(true, TCodigoPexo::cpGravacaoRetorno, recusa.xMotivo);
  return resultado;
}
