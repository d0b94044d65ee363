/*
 * Takes one event request from its work row to the service and back to the ERP. ExecutaEnvio reads
 * the row, finds the certificate, loads the endpoint and signs, then sends by one of two roads:
 * SOAP to SEFAZ, or a JSON call to Zandor. Both roads leave the outcome in FCStat, FXMotivo and
 * FXmlRetorno and meet in RegistraResposta, which stores a registered event and writes the ERP's
 * line together with the end of the row. The steps share their state through the object's fields,
 * so their order in ExecutaEnvio matters.
 */
#include "server/uPexoEvento.h"

#include <stdexcept>
#include <vector>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/uPexoCodigos.h"
#include "server/uPexoEnvio.h"
#include "server/uSefazConversa.h"
#include "server/uSefazSoap.h"
#include "server/uZandorCliente.h"

namespace {

// These two types make VerificaWebservice pass 4 as the last argument of LeWebservice; the other
// types pass 1.
bool EventoNaUF(const std::string& tipoEvento) { return tipoEvento == "110110" || tipoEvento == "110111"; }
// 155 is in this set but not in Vinculado: such an event gets its procEventoNFe on the row and
// counts as registered, but RegistraResposta does not run Armazena for it.
bool Registrado(const std::string& cStat) { return cStat == "135" || cStat == "136" || cStat == "155"; }
bool Vinculado(const std::string& cStat) { return cStat == "135" || cStat == "136"; }

int KindRetorno(const std::string& tipoEvento) {
  if (tipoEvento == "110110") return 4;
  if (tipoEvento == "110111") return 1;
  return 9;
}

// The document id qzevnotas keeps for an NF-e: the key's cNF as a number.
std::string IdDaChave(const std::string& chave) {
  // cNF sits at offset 35 of the key, eight digits long, so "00001234" there gives the id "1234".
  // The size test keeps substr within the text when the key is short or empty.
  return std::to_string(CodigoNumerico(chave.size() >= 43 ? chave.substr(35, 8) : ""));
}

std::string Trocado(std::string texto, const std::string& de, const std::string& para) {
  // The search goes on after the inserted text. MensagemSOAP replaces "</envEvento>" with a text
  // that contains it, and searching from p again would find it without end.
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

}  // namespace

// Joins the event as it was sent with the service's retEvento. Only the evento element is cut out
// of `enviado`, so a whole lot can be passed in without its envEvento wrapper reaching the result.
std::string MontaProcEvento(const std::string& versao, const std::string& enviado, const std::string& resposta) {
  return "<procEventoNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + EscapaXml(versao) + "\">" +
         SeparaTagXml(enviado, "evento", true) + SemPrefixoNs2(SeparaTagXml(resposta, "retEvento", true)) +
         "</procEventoNFe>";
}

bool TPexoEvento::ExecutaEnvio() {
  if (!LerRequisicao())
    return EncerraLeituraFalhou();
  // A missing certificate ends the request only outside the Zandor mode, because in that mode
  // AssinaXml passes the message on unsigned.
  FCertificado = BuscaCertificado(Empresa());
  if (!FCertificado && !ModoZandor())
    return EncerraSemCertificado();
  // Has to come before the sending: it sets FTipoEvento, which EnviaEventoZandor and Armazena
  // choose by, and loads the endpoint and version read below.
  VerificaWebservice();
  if (!AssinaXml()) return EncerraComErro(cpErroAssinatura, kTextoErroAssinatura + FXMotivo);
  if (ModoZandor()) return EnviaEventoZandor();
  FVersao = WebService().RecepcaoEventoVersao();
  // Only the exact text "4.00" takes the 4.00 road; any other version, an empty one included, goes
  // by the 3.10 one.
  return FVersao == "4.00" ? EnviaEvento400() : EnviaEvento310();
}

void TPexoEvento::VerificaWebservice() {
  const std::string tpAmb = SeparaTagXml(FXml, "tpAmb", false);
  FTipoEvento = SeparaTagXml(FXml, "tpEvento", false);
  GravaLog("Tipo de evento: [" + FTipoEvento + "]");
  // A zero from CodigoNumerico can be a real "0" or a text that is not a number, so the text is
  // compared as well: "2" and "0" pass, while "" and "x" raise before anything is signed or sent.
  if (CodigoNumerico(tpAmb) == 0 && tpAmb != "0")
    throw std::invalid_argument("'" + tpAmb + "' is not a valid integer value");
  LeWebservice(-1, CodigoNumerico(tpAmb), EventoNaUF(FTipoEvento) ? 4 : 1);
  GravaLog("Url de evento: [" + WebService().RecepcaoEvento() + "] - Versão: [" +
           WebService().RecepcaoEventoVersao() + "]");
}

bool TPexoEvento::AssinaXml() {
  // AssinaXmlNfe reports failure through FXMotivo, and an empty text is read as success below. A
  // text left from an earlier step would be taken for a signing error.
  FXMotivo.clear();
  if (ModoZandor()) {
    FXmlAssinado = FXml;
  } else {
    FNroLote = NroLote(FEmitente, FIdServer, FIdInstancia);
    // The event is wrapped in its lot before signing, so FXmlAssinado holds the whole envEvento
    // and later steps cut evento out of it.
    const std::string lote = "<envEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.00\"><idLote>" +
                             std::to_string(FNroLote) + "</idLote>" + FXml + "</envEvento>";
    FXmlAssinado = SemDeclaracao(AssinaXmlNfe(FCertificado, lote, "infEvento", FXMotivo));
  }
  if (FXMotivo.empty()) return true;
  FCStat = CodigoTexto(cpAssinatura);
  return false;
}

bool TPexoEvento::EnviaEvento310() { return EnviaEventoSoap(false); }
bool TPexoEvento::EnviaEvento400() { return EnviaEventoSoap(true); }

bool TPexoEvento::FalhaEnvio(const std::string& motivo, bool podeTerChegado) {
  const std::string texto =
      kTextoFalhaEvento + FChaveNfe + "] - Req: [" + FormataMilhar(FSequencia) + "] - [" + motivo + "]";
  if (podeTerChegado) GravaLog("Evento enviado sem resposta conhecida (pode ter chegado ao serviço): " + texto);
  return EncerraComErro(cpFalhaEnvio, texto);
}

std::string TPexoEvento::MensagemSOAP(bool versao400) const {
  std::string mensagem = FXmlAssinado;
  // The 4.00 service takes a lot whose last evento closes right before the
  // lot's own end tag.
  if (versao400) mensagem = Trocado(Trocado(mensagem, "</evento>", ""), "</envEvento>", "</evento></envEvento>");
  const TServicoSoap servico = versao400 ? TServicoSoap::RecepcaoEvento4 : TServicoSoap::RecepcaoEvento;
  // The nfeDadosMsg wrapper is added for the log only; the message is returned without it.
  GravaLog(std::string(versao400 ? "XML-Evento 4.00: [" : "XML-Evento 3.10: [") + "<nfeDadosMsg xmlns=\"" +
           NamespaceWsdl(DescritorServico(servico)) + "\">" + mensagem + "</nfeDadosMsg>]");
  return mensagem;
}

bool TPexoEvento::EnviaEventoSoap(bool versao400) {
  // Kept on the row before the call: after a stop, RecuperaRequisicoesInterrompidas tells a row
  // that may have reached SEFAZ by its XML_ENVIADO.
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(FXmlAssinado, "evento", true)});
  FIdNfCapa = IdDaChave(FChaveNfe);
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(WebService(), CanalSefaz())
                   .RecepcaoEvento(FVersao, SeparaTagXml(FXml, "cOrgao", false), MensagemSOAP(versao400));
  } catch (const EFalhaConversa& falha) {
    return FalhaEnvio(falha.what(), falha.PodeTerChegado());
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  std::string nProt;
  // Stays false when the lot itself is refused, and FCStat then keeps the lot's code. With 128 the
  // event's code replaces it: 128 with an inner 135 leaves FCStat at "135" and the event
  // registered.
  bool registrado = false;
  // 128: the lot was processed; the event's own outcome is in its retEvento.
  if (FCStat == "128") {
    const std::string retEvento = SemPrefixoNs2(resposta.Protocolo);
    FCStat = SeparaTagXml(retEvento, "cStat", false);
    FXMotivo = SeparaTagXml(retEvento, "xMotivo", false);
    nProt = SeparaTagXml(retEvento, "nProt", false);
    registrado = Registrado(FCStat);
    if (registrado) {
      FXmlRetorno = MontaProcEvento(versao400 ? "1.00" : WebService().RecepcaoEventoVersao(), FXmlAssinado,
                                    resposta.Documento);
      FChaveNfe = SeparaTagXml(FXml, "chNFe", false);
    }
  }
  // The last argument is true here because the conversation returned an answer; the Zandor road
  // has to test whether a document came with it.
  return RegistraResposta(registrado, resposta.Documento, nProt, true);
}

bool TPexoEvento::EnviaEventoZandor() {
  const char* caminho = FTipoEvento == "110110"   ? kZandorCartaCorrecao
                        : FTipoEvento == "110111" ? kZandorCancela
                                                  : kZandorManifesta;
  TRetornoZandor resposta;
  try {
    resposta = TConversaZandor(WebService())
                   .Chama(WebService().RecepcaoEvento() + caminho,
                          MontaJsonZandor(kJsonZandorEvento, {{"@XML_EVENTO@", FXmlAssinado}}));
  } catch (const EFalhaConversa& falha) {
    return FalhaEnvio(falha.what(), falha.PodeTerChegado());
  }
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  FXmlRetorno = resposta.Documento;
  const bool registrado = Registrado(FCStat);
  // The key Zandor returns replaces the row's only for a registered event and only when there is
  // one. IdDaChave comes after it, so Armazena files the document under the key finally used.
  if (registrado && !resposta.ChNFe.empty()) FChaveNfe = resposta.ChNFe;
  FIdNfCapa = IdDaChave(FChaveNfe);
  return RegistraResposta(registrado, resposta.Documento, resposta.NProt, !resposta.Documento.empty());
}

// Types 110110 and 110111 store FXmlRetorno under FIdNfCapa, marked "E" or "C"; for the others
// only the event's status is updated. RegistraResposta recognises a failure here by an exception
// or by a changed FCStat.
void TPexoEvento::Armazena() {
  if (FTipoEvento == "110110")
    GravaRetornoXml(FIdNfCapa, FXmlRetorno, "E");
  else if (FTipoEvento == "110111")
    GravaRetornoXml(FIdNfCapa, FXmlRetorno, "C");
  else
    AtualizaEvento(FTipoEvento, FCStat);
}

// The fifteen fields are read by position, so the empty ones must stay as place holders. CNPJDest
// and CPFDest share one field by being joined, which gives a clean value when the answer carries
// only one of them.
std::vector<std::string> TPexoEvento::CamposLinha(const std::string& resposta, const std::string& nProt) const {
  return {
      "",
      SeparaTagXml(FXmlAssinado, "tpAmb", false),
      SeparaTagXml(resposta, "verAplic", false),
      SeparaTagXml(FXmlAssinado, "cOrgao", false),
      FCStat,
      FXMotivo,
      FChaveNfe,
      SeparaTagXml(FXmlAssinado, "tpEvento", false),
      SeparaTagXml(FXmlAssinado, "descEvento", false),
      "",
      SeparaTagXml(resposta, "CNPJDest", false) + SeparaTagXml(resposta, "CPFDest", false),
      SeparaTagXml(resposta, "emailDest", false),
      SeparaTagXml(SeparaTagXml(FXmlRetorno, "retEvento", true), "dhRegEvento", false),
      nProt,
      "",
  };
}

bool TPexoEvento::RegistraResposta(bool registrado, const std::string& resposta, const std::string& nProt,
                                   bool documentoRecebido) {
  FKind = KindRetorno(SeparaTagXml(FXmlAssinado, "tpEvento", false));
  // Built before anything is stored: a storing failure overwrites FCStat and FXMotivo, and the
  // ERP's line must carry the service's own answer.
  const std::vector<std::string> campos = CamposLinha(resposta, nProt);
  const std::string cStatEvento = FCStat, xMotivoEvento = FXMotivo;
  TCamposRequisicao fim{.Situacao = srFinalizada, .Codigo = CodigoNumerico(FCStat), .Descricao = FXMotivo};
  if (!registrado) {
    fim.XmlRetorno = resposta;
  } else {
    if (documentoRecebido) fim.XmlRetorno = FXmlRetorno;
    // SEFAZ registered the event: the row keeps the document first, then
    // it is stored. A failure from here on is a storing failure (9022),
    // shown on the row, and never sends the event again.
    try {
      if (documentoRecebido) {
        // No Situacao is given here, so the document is on the row before Armazena runs while the
        // row's end waits for the ERP's line.
        AtualizaRequisicao({.Codigo = fim.Codigo, .Descricao = fim.Descricao, .XmlRetorno = FXmlRetorno});
        if (Vinculado(cStatEvento)) Armazena();
      } else {
        GravaLog("Evento registrado sem o documento na resposta: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo +
                 "] - o documento armazenado não foi alterado");
      }
    } catch (const std::exception& e) {
      FCStat = CodigoTexto(cpGravacaoDocumento);
      FXMotivo = kTextoGravacaoEvento + FChaveNfe + "] - [" + e.what() + "]";
    }
    // Catches both an exception above and a storing step that only set FCStat. With a 135 that
    // could not be stored, the ERP's line still says 135 and the row ends with 9022.
    if (FCStat != cStatEvento) {
      GravaLog("Evento registrado com protocolo [" + nProt + "] não armazenado: " + FXMotivo);
      fim.Codigo = CodigoNumerico(FCStat);
      fim.Descricao = FXMotivo;
    }
  }
  // The line tells the ERP what the service said; it and the row's end are
  // written together.
  if (GravaRetornoTxt(MontaLinhaRetorno(campos), FKind, cStatEvento, xMotivoEvento, fim)) return true;
  // The line could not be written, so the row is ended by itself with that failure's code. An
  // error here is only logged, as the service has already answered and the result stays true.
  fim.Codigo = cpGravacaoRetorno;
  fim.Descricao = FXMotivo;
  try {
    AtualizaRequisicao(fim);
  } catch (const std::exception& e) {
    GravaLog("Erro ao atualizar requisição do evento: [" + FChaveNfe + "] - [" + e.what() + "]");
  }
  return true;
}
