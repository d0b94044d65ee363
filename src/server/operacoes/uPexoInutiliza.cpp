/*
 * Carries out a request to void a range of NF-e numbers, by one of two routes: signed XML to
 * SEFAZ, or a JSON body to the Zandor service. ExecutaInutilizacao notes whether an earlier
 * attempt may have been sent, loads the web service for the state and environment named in the
 * XML, prepares FXmlAssinado and then picks the route. Both routes use FReenvio, so it is set
 * before either starts.
 */
#include "server/operacoes/uPexoInutiliza.h"

#include <stdexcept>

#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/operacoes/uEnvioInutilizacao.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/sefaz/uZandorCliente.h"

bool TPexoInutiliza::ExecutaInutilizacao() {
  // An earlier attempt sent it: sent again, SEFAZ's "already voided" is its
  // outcome.
  FReenvio = PodeTerSidoEnviada();
  VerificaWebservice();
  if (!AssinaXml()) throw TErroPexo(cpErroAssinatura, kTextoErroAssinatura + FXMotivo);
  const bool zandor = ModoZandor();
  // The label serves the log alone and does not choose the route: outside Zandor, version "3.10"
  // with a key starting "29" logs BA, and with another key OU.
  GravaLog("Enviando inutilização: [" + FChaveNfe + "] - " +
           (zandor || FVersao == "4.00"          ? "400"
            : FChaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                 : "OU"));
  return zandor ? EnviaInutilizacaoZandor() : EnviaInutilizacao();
}

void TPexoInutiliza::VerificaWebservice() {
  const std::string cUF = SeparaTagXml(FXml, "cUF", false);
  const std::string tpAmb = SeparaTagXml(FXml, "tpAmb", false);
  // Text that converts to 0 passes only when it is exactly "0", so an unusable environment stops
  // here, before signing or sending.
  if (CodigoNumerico(tpAmb) == 0 && tpAmb != "0")
    throw std::invalid_argument("Ambiente (tpAmb) inválido na inutilização: [" + tpAmb + "]");
  // A state code that converts to 0 is passed on as -1.
  LeWebservice(CodigoNumerico(cUF) != 0 ? CodigoNumerico(cUF) : -1, CodigoNumerico(tpAmb), 0);
}

bool TPexoInutiliza::AssinaXml() {
  // An empty FXMotivo is the test of success below, so text left from before would count as a
  // signing failure. The Zandor route takes the XML unsigned and cannot fail here.
  FXMotivo.clear();
  if (ModoZandor())
    FXmlAssinado = FXml;
  else
    FXmlAssinado = SemDeclaracao(AssinaXmlNfe(FCertificado, FXml, "infInut", FXMotivo));
  if (FXMotivo.empty()) return true;
  FCStat = CodigoTexto(cpAssinatura);
  return false;
}

bool TPexoInutiliza::EnviaInutilizacao() {
  return EnviaInutilizacaoSefaz(*this, FVersao, SeparaTagXml(FXml, "cUF", false), FXmlAssinado, FReenvio);
}

bool TPexoInutiliza::EnviaInutilizacaoZandor() {
  auto valor = [this](const char* nome) { return SeparaTagXml(FXml, nome, false); };
  FKind = kKindInutilizacao;
  // The request is recorded before the conversation starts, so a failed call still leaves what was
  // being sent.
  AtualizaRequisicao({.XmlEnviado = FXml});
  TRetornoZandor resposta;
  try {
    const std::string corpo =
        MontaJsonZandor(kJsonZandorInutiliza, {{"@CNPJ@", valor("CNPJ")},
                                               {"@NF_INI@", valor("nNFIni")},
                                               {"@NF_FIN@", valor("nNFFin")},
                                               {"@NF_SERIE@", valor("serie")},
                                               {"@ANO@", valor("ano")},
                                               {"@JUST@", valor("xJust")},
                                               {"@TPAMB@", valor("tpAmb")}});
    resposta = TConversaZandor(WebService()).Chama(WebService().NfeInutilizacao(), corpo);
  } catch (const EFalhaConversa& falha) {
    // Only a conversation failure can say that the request may have arrived; other exceptions pass
    // false.
    return FalhaInutilizacao(*this, falha.what(), falha.PodeTerChegado());
  } catch (const std::exception& e) {
    return FalhaInutilizacao(*this, e.what(), false);
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  // Takes this object, so the answer's fields must be stored first; RespondeServico reads FCStat
  // and FXMotivo after it.
  ConfereReenvioInutilizacao(*this, FReenvio);
  return RespondeServico({resposta.Id, valor("tpAmb"), "", FCStat, FXMotivo, valor("cUF"), valor("ano"),
                           valor("CNPJ"), valor("mod"), valor("serie"), valor("nNFIni"), valor("nNFFin"),
                           resposta.DhRetorno, resposta.NProt},
                          FXmlRetorno);
}
