/*
 * Runs one voiding request: opens the row, loads the endpoint, signs, sends to SEFAZ or Zandor,
 * then records the answer and replies to the ERP. Both roads set FCStat and FXMotivo, pass them
 * through ConfereReenvio and end in RegistraResposta. FReenvio, set before the sending, decides
 * how an "already voided" answer and a call without an answer are understood across ticks.
 */
#include "server/uPexoInutiliza.h"

#include <stdexcept>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/config/uTezmoWebService.h"
#include "server/uPexoEnvio.h"
#include "server/uZandorCliente.h"

namespace {

// SEFAZ's answers to a range it already voided.
bool FaixaJaInutilizada(const std::string& cStat) { return cStat == "256" || cStat == "563"; }

}  // namespace

bool TPexoInutiliza::FalhaEnvio(const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto =
      kTextoFalhaInutilizacao + FChaveNfe + "] - Req: [" + FormataMilhar(FSequencia) + "] - [" + motivo + "]";
  GravaLog(texto);
  return EncerraComErro(cpFalhaEnvio, texto);
}

void TPexoInutiliza::ConfereReenvio() {
  // On a first sending 256 or 563 stays a refusal, since this request did not void the range.
  if (!FReenvio || !FaixaJaInutilizada(FCStat)) return;
  GravaLog("Inutilização enviada novamente já registrada na SEFAZ: [" + FChaveNfe + "] - [" + FCStat + "-" +
           FXMotivo + "]");
  // The text is built while FCStat still holds SEFAZ's code; with the two assignments swapped it
  // would quote 102 instead of, say, 256.
  FXMotivo = kTextoFaixaJaInutilizada + FCStat + " - " + FXMotivo + "]";
  FCStat = "102";
}

bool TPexoInutiliza::ExecutaInutilizacao() {
  if (!AbreRequisicao(TCertificadoExigido::ForaDoZandor)) return false;
  // An earlier attempt sent it: sent again, SEFAZ's "already voided" is its
  // outcome.
  FReenvio = PodeTerSidoEnviada();
  VerificaWebservice();
  if (!AssinaXml()) return EncerraComErro(cpErroAssinatura, kTextoErroAssinatura + FXMotivo);
  const bool zandor = ModoZandor();
  // The label is for the log only and does not choose the road; "BA" stands for a key that begins
  // with 29.
  GravaLog("Enviando inutilização: [" + FChaveNfe + "] - " +
           (zandor || FVersao == "4.00"          ? "400"
            : FChaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                 : "OU"));
  return zandor ? EnviaInutilizacaoZandor() : EnviaInutilizacao();
}

void TPexoInutiliza::VerificaWebservice() {
  const std::string cUF = SeparaTagXml(FXml, "cUF", false);
  const std::string tpAmb = SeparaTagXml(FXml, "tpAmb", false);
  // Zero is accepted only when the text is really "0", because CodigoNumerico also gives 0 for a
  // text that is not a number.
  if (CodigoNumerico(tpAmb) == 0 && tpAmb != "0")
    throw std::invalid_argument("Ambiente (tpAmb) inválido na inutilização: [" + tpAmb + "]");
  // A cUF of "35" with tpAmb "2" asks for (35, 2, 0); without a numeric cUF the first argument is
  // -1.
  LeWebservice(CodigoNumerico(cUF) != 0 ? CodigoNumerico(cUF) : -1, CodigoNumerico(tpAmb), 0);
}

bool TPexoInutiliza::AssinaXml() {
  // An empty FXMotivo is the sign of success after signing, so an earlier text must not remain in
  // it.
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
  return EnviaInutilizacaoSefaz(FVersao, SeparaTagXml(FXml, "cUF", false));
}

bool TPexoInutiliza::EnviaInutilizacaoSefaz(const std::string& layout, const std::string& cUF) {
  FKind = kKindInutilizacao;
  // The row has to hold the message before the call: if the process stops in between, the recovery
  // at the next start finds XML_ENVIADO filled and treats the voiding as possibly sent.
  AtualizaRequisicao({.XmlEnviado = FXmlAssinado});
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(WebService(), CanalSefaz()).Inutilizacao(layout, cUF, FXmlAssinado);
  } catch (const EFalhaConversa& falha) {
    return FalhaEnvio(falha.what(), falha.PodeTerChegado());
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  ConfereReenvio();
  std::vector<std::string> campos = CamposInutilizacao(resposta.Documento);
  // The fields were read from SEFAZ's document, which still says 256 or 563 when ConfereReenvio
  // has turned the answer into 102. Code and text are therefore written over positions 3 and 4.
  campos[3] = FCStat;
  campos[4] = FXMotivo;
  return RegistraResposta(campos, FXmlRetorno);
}

bool TPexoInutiliza::EnviaInutilizacaoZandor() {
  auto valor = [this](const char* nome) { return SeparaTagXml(FXml, nome, false); };
  FKind = kKindInutilizacao;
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
    return FalhaEnvio(falha.what(), falha.PodeTerChegado());
  } catch (const std::exception& e) {
    return FalhaEnvio(e.what(), false);
  }
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  ConfereReenvio();
  // The same fourteen positions as the SEFAZ line, with code and text again at 3 and 4. The range
  // and issuer fields come from the request's own message, and only the id, time and protocol from
  // Zandor's reply.
  return RegistraResposta({resposta.Id, valor("tpAmb"), "", FCStat, FXMotivo, valor("cUF"), valor("ano"),
                           valor("CNPJ"), valor("mod"), valor("serie"), valor("nNFIni"), valor("nNFFin"),
                           resposta.DhRetorno, resposta.NProt},
                          FXmlRetorno);
}

bool TPexoInutiliza::RegistraResposta(const std::vector<std::string>& campos, const std::string& xmlRetorno,
                                      const std::function<void()>& armazena) {
  // Copied before `armazena` runs, because it may replace FCStat; the ERP's line keeps these
  // values.
  const std::string codigo = FCStat, motivo = FXMotivo;
  try {
    AtualizaRequisicao({.Codigo = CodigoNumerico(codigo), .Descricao = motivo, .XmlRetorno = xmlRetorno});
  } catch (const std::exception& e) {
    // The line below still tells the ERP what the service said.
    GravaLog("Erro ao gravar a resposta da SEFAZ: [" + FChaveNfe + "] - [" + e.what() + "]");
  }
  if (armazena) armazena();
  TCamposRequisicao fim{.Situacao = srFinalizada};
  // A changed code means that storing failed, and the row ends with that failure. When SEFAZ
  // answered 102 and storing left 9022, the ERP is told 102 and the row shows 9022; without a
  // failure the service's own code is used below.
  if (FCStat != codigo) {
    fim.Codigo = CodigoNumerico(FCStat);
    fim.Descricao = FXMotivo;
  }
  if (!fim.Codigo) {
    fim.Codigo = CodigoNumerico(codigo);
    fim.Descricao = motivo;
  }
  RespondeOuGuarda(MontaLinhaRetorno(campos), FKind, codigo, motivo, fim);
  return true;
}
