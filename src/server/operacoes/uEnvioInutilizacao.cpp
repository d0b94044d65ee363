#include "server/operacoes/uEnvioInutilizacao.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/operacoes/uPexoBase.h"
#include "server/sefaz/uSefazConversa.h"

namespace {

// SEFAZ's answers to a range it already voided.
bool FaixaJaInutilizada(const std::string& cStat) { return cStat == "256" || cStat == "563"; }

}  // namespace

bool FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return operacao.AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto = kTextoFalhaInutilizacao + operacao.ChaveNfe() + "] - Req: [" +
                            FormataMilhar(operacao.Sequencia()) + "] - [" + motivo + "]";
  GravaLog(texto);
  throw TErroPexo(cpFalhaEnvio, texto);
}

void ConfereReenvioInutilizacao(TPexoBase& operacao, bool reenvio) {
  if (!reenvio || !FaixaJaInutilizada(operacao.CStat())) return;
  GravaLog("Inutilização enviada novamente já registrada na SEFAZ: [" + operacao.ChaveNfe() + "] - [" +
           operacao.CStat() + "-" + operacao.XMotivo() + "]");
  operacao.SetXMotivo(kTextoFaixaJaInutilizada + operacao.CStat() + " - " + operacao.XMotivo() + "]");
  operacao.SetCStat("102");
}

bool EnviaInutilizacaoSefaz(TPexoBase& operacao, const std::string& layout, const std::string& cUF,
                            const std::string& inutNFe, bool reenvio) {
  operacao.SetKind(kKindInutilizacao);
  operacao.AtualizaRequisicao({.XmlEnviado = inutNFe});
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(operacao.WebService(), operacao.CanalSefaz()).Inutilizacao(layout, cUF, inutNFe);
  } catch (const EFalhaConversa& falha) {
    return FalhaInutilizacao(operacao, falha.what(), falha.PodeTerChegado());
  }
  operacao.SetCStat(resposta.CStat);
  operacao.SetXMotivo(resposta.XMotivo);
  ConfereReenvioInutilizacao(operacao, reenvio);
  std::vector<std::string> campos = CamposInutilizacao(resposta.Documento);
  campos[3] = operacao.CStat();
  campos[4] = operacao.XMotivo();
  return operacao.RespondeServico(campos, resposta.Documento);
}
