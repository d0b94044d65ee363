/*
 * Sends one voiding and turns the service's reply into the row's outcome. ExecutaInutilizacao
 * picks the endpoints from the stored message, writes the version into it and then takes one of
 * two roads: signed to SEFAZ, or unsigned to the Zandor service as JSON with the XML beside it.
 * Whether an earlier attempt may have arrived is read at the start and passed down both roads,
 * because it changes how an "already voided" reply is read. Failures before the sending are raised
 * as EErroPexo for the step's runner to end the row.
 */
#include "server/tipos/inutilizacao/uPexoInutiliza.h"

#include <stdexcept>

#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/operacoes/uEnvioInutilizacao.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/sefaz/uZandorCliente.h"
#include "server/mensagens/uRespostaErp.h"

TResultadoOperacao TPexoInutiliza::ExecutaInutilizacao() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  // An earlier attempt sent it: sent again, SEFAZ's "already voided" is its
  // outcome.
  const bool reenvio = PodeTerSidoEnviada();
  // The endpoints come first because Mensagem needs them to choose the version it writes.
  const TWebService webService = VerificaWebservice();
  const std::string inutNFe = Mensagem(webService);
  const bool zandor = ModoZandor();
  const std::string assinado = zandor ? inutNFe : AssinaXml(inutNFe);
  // The tag in the log tells the road taken: 400 for Zandor or version 4.00, otherwise BA when the
  // id begins with state 29 and OU for the rest. A 3.10 request whose id begins with 35 logs OU.
  GravaLog("Enviando inutilização: [" + requisicao.chaveNfe + "] - " +
           (zandor || requisicao.versao == "4.00"          ? "400"
            : requisicao.chaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                           : "OU"));
  if (zandor) return EnviaInutilizacaoZandor(webService, inutNFe, reenvio);
  return EnviaInutilizacaoSefaz(*this, webService, requisicao.versao, SeparaTagXml(inutNFe, "cUF", false),
                                assinado, reenvio);
}

TWebService TPexoInutiliza::VerificaWebservice() const {
  const std::string& xml = Requisicao().xmlOriginal;
  const std::string cUF = SeparaTagXml(xml, "cUF", false);
  const std::string tpAmb = SeparaTagXml(xml, "tpAmb", false);
  const std::optional<int> ambiente = NumeroDosDigitos(tpAmb);
  // Without a numeric environment no endpoint can be chosen, so the request stops here, before
  // signing or sending.
  if (!ambiente)
    throw EErroPexo(TCodigoPexo::cpUfAmbienteInvalido, "Ambiente (tpAmb) inválido na inutilização: [" + tpAmb + "]");
  return LeWebservice(CodigoUfOuDaEmpresa(cUF), *ambiente, TConjuntoServicos::Autorizacao);
}

std::string TPexoInutiliza::Mensagem(const TWebService& webService) const {
  const TRequisicaoAndamento& requisicao = Requisicao();
  return MensagemComVersao(requisicao.xmlOriginal, "@VERSAO_INUT@",
                           VersaoDaMensagem(webService, TColunaWeb::NfeInutilizacao, requisicao.versao));
}

std::string TPexoInutiliza::AssinaXml(const std::string& inutNFe) const {
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(Contexto().certificado, inutNFe, "infInut");
  if (!assinatura.sucesso) throw EErroPexo(TCodigoPexo::cpErroAssinatura, kTextoErroAssinatura + assinatura.xMotivo);
  // An XML declaration is allowed only at the start of a document, so it must go before the
  // message is placed inside a SOAP envelope.
  const std::string assinado = SemDeclaracao(assinatura.valor);
  return assinado;
}

TResultadoOperacao TPexoInutiliza::EnviaInutilizacaoZandor(const TWebService& webService, const std::string& xml,
                                                           bool reenvio) {
  auto valor = [&xml](const char* nome) { return SeparaTagXml(xml, nome, false); };
  // Written before the call, so the row holds the message sent even when the reply is lost.
  AtualizaRequisicao({.XmlEnviado = xml});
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
    resposta = ConversaZandor(webService).Inutilizacao(webService.Endereco(TColunaWeb::NfeInutilizacao), corpo, xml);
  } catch (const EFalhaConversa& falha) {
    // A call put off is no failure: it goes up to the runner in Operacao, which leaves the row for
    // its next attempt.
    if (falha.Adiada()) throw;
    return FalhaInutilizacao(*this, falha.what(), falha.PodeTerChegado());
  } catch (const std::exception& e) {
    // Any other exception is reported as not having reached the service. An error that can arise
    // after the post has to come as EFalhaConversa to count as possibly delivered.
    return FalhaInutilizacao(*this, e.what(), false);
  }
  // Tested before any result line is built, because a stopped service has decided nothing about
  // the range.
  if (ServicoParalisado(resposta.CStat))
    return AguardaServicoParalisado(resposta.CStat, resposta.XMotivo, resposta.Documento);
  // From here on the code, text, time and protocol are read from respondida, which may differ from
  // the raw reply when the range was already voided.
  const TRespostaInutilizacao respondida = ConfereFaixaJaInutilizada(
      *this, xml, reenvio,
      {.codigo = resposta.CStat,
       .motivo = resposta.XMotivo,
       .dhRecbto = resposta.DhRetorno,
       .nProt = resposta.NProt,
       .documento = resposta.Documento});
  // The 14 positions are fixed and shared with LinhaDeFalha: 0 the Id, 3 and 4 the code and text,
  // 5 to 11 the range, 12 and 13 the time and protocol. Position 2 stays empty.
  return RespondeServico({.codigo = respondida.codigo,
                          .motivo = respondida.motivo,
                          .campos = {resposta.Id, valor("tpAmb"), "", respondida.codigo.Texto(), respondida.motivo,
                                     valor("cUF"), valor("ano"), valor("CNPJ"), valor("mod"), valor("serie"),
                                     valor("nNFIni"), valor("nNFFin"), respondida.dhRecbto, respondida.nProt},
                          .kindRetorno = kKindInutilizacao,
                          .chave = Requisicao().chaveNfe,
                          .xmlRetorno = resposta.Documento});
}
