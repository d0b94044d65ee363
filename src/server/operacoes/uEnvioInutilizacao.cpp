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

TResultadoOperacao FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return operacao.AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto = kTextoFalhaInutilizacao + operacao.Requisicao().chaveNfe + "] - Req: [" +
                            FormataMilhar(operacao.Sequencia()) + "] - [" + motivo + "]";
  GravaLog(texto);
  throw TErroPexo(cpFalhaEnvio, texto);
}

void ConfereReenvioInutilizacao(const std::string& chave, bool reenvio, std::string& codigo, std::string& motivo) {
  if (!reenvio || !FaixaJaInutilizada(codigo)) return;
  GravaLog("Inutilização enviada novamente já registrada na SEFAZ: [" + chave + "] - [" + codigo + "-" + motivo + "]");
  motivo = kTextoFaixaJaInutilizada + codigo + " - " + motivo + "]";
  codigo = "102";
}

TResultadoOperacao EnviaInutilizacaoSefaz(TPexoBase& operacao, const TWebService& webService,
                                          const std::string& layout, const std::string& cUF,
                                          const std::string& inutNFe, bool reenvio) {
  operacao.AtualizaRequisicao({.XmlEnviado = inutNFe});
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(webService, CanalSefaz(operacao.Contexto())).Inutilizacao(layout, cUF, inutNFe);
  } catch (const EFalhaConversa& falha) {
    return FalhaInutilizacao(operacao, falha.what(), falha.PodeTerChegado());
  }
  const std::string& chave = operacao.Requisicao().chaveNfe;
  std::string codigo = resposta.CStat, motivo = resposta.XMotivo;
  ConfereReenvioInutilizacao(chave, reenvio, codigo, motivo);
  std::vector<std::string> campos = CamposInutilizacao(resposta.Documento);
  campos[3] = codigo;
  campos[4] = motivo;
  return operacao.RespondeServico({.codigo = codigo,
                                   .motivo = motivo,
                                   .campos = campos,
                                   .kindRetorno = kKindInutilizacao,
                                   .chave = chave,
                                   .xmlRetorno = resposta.Documento});
}
