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
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/sefaz/uZandorCliente.h"

namespace {

// The document id qzevnotas keeps for an NF-e: the key's cNF as a number.
std::string IdDaChave(const std::string& chave) {
  return std::to_string(CodigoNumerico(chave.size() >= 43 ? chave.substr(35, 8) : ""));
}

std::string Trocado(std::string texto, const std::string& de, const std::string& para) {
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

}  // namespace


std::string ProcEventoRegistrado(const std::string& resposta, const std::string& tipoEvento,
                                 const std::string& nSeqEvento) {
  const std::string texto = SemPrefixoNs2(resposta);
  const std::string abre = "<procEventoNFe", fecha = "</procEventoNFe>";
  for (std::size_t p = texto.find(abre); p != std::string::npos; p = texto.find(abre, p + abre.size())) {
    const std::size_t fim = texto.find(fecha, p);
    if (fim == std::string::npos) break;
    const std::string proc = texto.substr(p, fim + fecha.size() - p);
    const std::string infEvento = SeparaTagXml(SeparaTagXml(proc, "evento", true), "infEvento", true);
    if (SeparaTagXml(infEvento, "tpEvento", false) == tipoEvento &&
        CodigoNumerico(SeparaTagXml(infEvento, "nSeqEvento", false)) == CodigoNumerico(nSeqEvento))
      return proc;
  }
  return "";
}

std::string MontaProcEvento(const std::string& versao, const std::string& enviado, const std::string& resposta) {
  return "<procEventoNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + EscapaXml(versao) + "\">" +
         SeparaTagXml(enviado, "evento", true) + SemPrefixoNs2(SeparaTagXml(resposta, "retEvento", true)) +
         "</procEventoNFe>";
}

bool TPexoEvento::ExecutaEnvio() {
  // An earlier attempt sent the event (its answer was lost, or the server
  // stopped): it is settled before anything goes out again.
  FReenvio = PodeTerSidoEnviada();
  VerificaWebservice();
  if (!AssinaXml()) throw TErroPexo(cpErroAssinatura, kTextoErroAssinatura + FXMotivo);
  if (ModoZandor()) return EnviaEventoZandor();
  FVersao = WebService().RecepcaoEventoVersao();
  if (FReenvio) {
    switch (ConsultaRegistro()) {
      case TRegistroEvento::Registrado:
        return RegistraResposta(true, FXmlRetorno, FProtocoloRegistrado, true);
      case TRegistroEvento::Desconhecido:
        return AguardaDesfecho(kTextoRequisicaoSemResposta, FXMotivo);
      case TRegistroEvento::NaoRegistrado:
        break;
    }
  }
  return FVersao == "4.00" ? EnviaEvento400() : EnviaEvento310();
}

// The key's situation at its authoriser lists the events SEFAZ registered
// for it: the one of this type and sequence, when there, is this request's.
TPexoEvento::TRegistroEvento TPexoEvento::ConsultaRegistro() {
  const TWebService eventos = WebService();
  const std::string uf = SeparaTagXml(FXml, "chNFe", false).substr(0, 2);
  const int tpAmb = CodigoNumerico(SeparaTagXml(FXml, "tpAmb", false));
  TRespostaSefaz resposta;
  try {
    LeWebservice(CodigoNumerico(uf) != 0 ? CodigoNumerico(uf) : -1, tpAmb, 0);
    resposta = TConversaSefaz(WebService(), CanalSefaz())
                   .ConsultaProtocolo(FVersao == "4.00" ? "4.00" : "3.10", tpAmb, FChaveNfe);
  } catch (const std::exception& e) {
    WebService() = eventos;
    FXMotivo = e.what();
    GravaLog("Erro ao consultar o registro do evento: [" + FChaveNfe + "] - [" + FXMotivo + "]");
    return TRegistroEvento::Desconhecido;
  }
  WebService() = eventos;
  const std::string proc = ProcEventoRegistrado(resposta.Documento, FTipoEvento,
                                                SeparaTagXml(FXml, "nSeqEvento", false));
  if (proc.empty()) return TRegistroEvento::NaoRegistrado;
  const std::string retEvento = SeparaTagXml(proc, "retEvento", true);
  FCStat = SeparaTagXml(retEvento, "cStat", false);
  FXMotivo = SeparaTagXml(retEvento, "xMotivo", false);
  FProtocoloRegistrado = SeparaTagXml(retEvento, "nProt", false);
  FXmlRetorno = MontaProcEvento(FVersao == "4.00" ? "1.00" : FVersao, proc, proc);
  FChaveNfe = SeparaTagXml(FXml, "chNFe", false);
  FIdNfCapa = IdDaChave(FChaveNfe);
  GravaLog("Evento já registrado na SEFAZ: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo + "] - Protocolo: [" +
           FProtocoloRegistrado + "]");
  return EventoRegistrado(FCStat) ? TRegistroEvento::Registrado : TRegistroEvento::NaoRegistrado;
}

// Sent again, the event SEFAZ already holds is refused as a duplicate: it
// is registered, with the protocol the key's situation gives, or without
// one when SEFAZ does not list it.
bool TPexoEvento::DuplicidadeRegistrada(const std::string& resposta) {
  const std::string motivo = FCStat + " - " + FXMotivo;
  if (ConsultaRegistro() == TRegistroEvento::Registrado)
    return RegistraResposta(true, FXmlRetorno, FProtocoloRegistrado, true);
  FCStat = "135";
  FXMotivo = kTextoEventoJaRegistrado + motivo + "]";
  FXmlRetorno = resposta;
  return RegistraResposta(true, resposta, "", false);
}

void TPexoEvento::VerificaWebservice() {
  const std::string tpAmb = SeparaTagXml(FXml, "tpAmb", false);
  FTipoEvento = SeparaTagXml(FXml, "tpEvento", false);
  GravaLog("Tipo de evento: [" + FTipoEvento + "]");
  if (CodigoNumerico(tpAmb) == 0 && tpAmb != "0")
    throw std::invalid_argument("'" + tpAmb + "' is not a valid integer value");
  LeWebservice(-1, CodigoNumerico(tpAmb), EventoNaUF(FTipoEvento) ? 4 : 1);
  GravaLog("Url de evento: [" + WebService().RecepcaoEvento() + "] - Versão: [" +
           WebService().RecepcaoEventoVersao() + "]");
}

bool TPexoEvento::AssinaXml() {
  FXMotivo.clear();
  if (ModoZandor()) {
    FXmlAssinado = FXml;
  } else {
    FNroLote = NroLote(FEmitente, FIdServer, FIdInstancia);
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
  if (podeTerChegado) return AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  throw TErroPexo(cpFalhaEnvio,
                        kTextoFalhaEvento + FChaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + motivo + "]");
}

std::string TPexoEvento::MensagemSOAP(bool versao400) const {
  std::string mensagem = FXmlAssinado;
  // The 4.00 service takes a lot whose last evento closes right before the
  // lot's own end tag.
  if (versao400) mensagem = Trocado(Trocado(mensagem, "</evento>", ""), "</envEvento>", "</evento></envEvento>");
  const TServicoSoap servico = versao400 ? TServicoSoap::RecepcaoEvento4 : TServicoSoap::RecepcaoEvento;
  GravaLog(std::string(versao400 ? "XML-Evento 4.00: [" : "XML-Evento 3.10: [") + "<nfeDadosMsg xmlns=\"" +
           NamespaceWsdl(DescritorServico(servico)) + "\">" + mensagem + "</nfeDadosMsg>]");
  return mensagem;
}

bool TPexoEvento::EnviaEventoSoap(bool versao400) {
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
  bool registrado = false;
  // 128: the lot was processed; the event's own outcome is in its retEvento.
  if (FCStat == "128") {
    const std::string retEvento = SemPrefixoNs2(resposta.Protocolo);
    FCStat = SeparaTagXml(retEvento, "cStat", false);
    FXMotivo = SeparaTagXml(retEvento, "xMotivo", false);
    nProt = SeparaTagXml(retEvento, "nProt", false);
    if (FCStat == kDuplicidadeEvento && FReenvio) return DuplicidadeRegistrada(resposta.Documento);
    registrado = EventoRegistrado(FCStat);
    if (registrado) {
      FXmlRetorno = MontaProcEvento(versao400 ? "1.00" : WebService().RecepcaoEventoVersao(), FXmlAssinado,
                                    resposta.Documento);
      FChaveNfe = SeparaTagXml(FXml, "chNFe", false);
    }
  }
  return RegistraResposta(registrado, resposta.Documento, nProt, true);
}

bool TPexoEvento::EnviaEventoZandor() {
  const char* caminho = FTipoEvento == "110110"   ? kZandorCartaCorrecao
                        : FTipoEvento == "110111" ? kZandorCancela
                                                  : kZandorManifesta;
  AtualizaRequisicao({.XmlEnviado = SeparaTagXml(FXmlAssinado, "evento", true)});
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
  FIdNfCapa = IdDaChave(FChaveNfe);
  if (FCStat == kDuplicidadeEvento && FReenvio) {
    FXMotivo = kTextoEventoJaRegistrado + FCStat + " - " + FXMotivo + "]";
    FCStat = "135";
    return RegistraResposta(true, resposta.Documento, "", false);
  }
  const bool registrado = EventoRegistrado(FCStat);
  if (registrado && !resposta.ChNFe.empty()) FChaveNfe = resposta.ChNFe;
  FIdNfCapa = IdDaChave(FChaveNfe);
  return RegistraResposta(registrado, resposta.Documento, resposta.NProt, !resposta.Documento.empty());
}

void TPexoEvento::Armazena() {
  if (FTipoEvento == "110110")
    GravaRetornoXml(FIdNfCapa, FXmlRetorno, "E");
  else if (FTipoEvento == "110111")
    GravaRetornoXml(FIdNfCapa, FXmlRetorno, "C");
  else
    AtualizaEvento(FTipoEvento, FCStat);
}

bool TPexoEvento::RegistraResposta(bool registrado, const std::string& resposta, const std::string& nProt,
                                   bool documentoRecebido) {
  FKind = KindRetornoEvento(SeparaTagXml(FXmlAssinado, "tpEvento", false));
  const std::vector<std::string> campos =
      CamposEvento(FXmlAssinado, resposta, FCStat, FXMotivo, FChaveNfe,
                   SeparaTagXml(SeparaTagXml(FXmlRetorno, "retEvento", true), "dhRegEvento", false), nProt);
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
        AtualizaRequisicao({.Codigo = fim.Codigo, .Descricao = fim.Descricao, .XmlRetorno = FXmlRetorno});
        if (EventoVinculado(cStatEvento)) Armazena();
      } else {
        GravaLog("Evento registrado sem o documento na resposta: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo +
                 "] - o documento armazenado não foi alterado");
        // A manifestation's register takes its code alone.
        if (EventoVinculado(cStatEvento) && !EventoNaUF(FTipoEvento)) Armazena();
      }
    } catch (const std::exception& e) {
      FCStat = CodigoTexto(cpGravacaoDocumento);
      FXMotivo = kTextoGravacaoEvento + FChaveNfe + "] - [" + e.what() + "]";
    }
    if (FCStat != cStatEvento) {
      GravaLog("Evento registrado com protocolo [" + nProt + "] não armazenado: " + FXMotivo);
      fim.Codigo = CodigoNumerico(FCStat);
      fim.Descricao = FXMotivo;
    }
  }
  // The line tells the ERP what the service said; it and the row's end are
  // written together.
  RespondeOuGuarda(MontaLinhaRetorno(campos), FKind, cStatEvento, xMotivoEvento, fim);
  return true;
}
