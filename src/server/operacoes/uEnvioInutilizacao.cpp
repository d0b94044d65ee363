#include "server/operacoes/uEnvioInutilizacao.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uArvoreXml.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/operacoes/uPexoBase.h"
#include "server/operacoes/uRegistrosGuardados.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// SEFAZ's answers to a range it already voided.
bool FaixaJaInutilizada(TCodigoStatus cStat) {
  return cStat == TCodigoSefaz::csFaixaJaInutilizada || cStat == TCodigoSefaz::csInutilizacaoDuplicada;
}

}  // namespace

TResultadoOperacao FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return operacao.AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto = kTextoFalhaInutilizacao + operacao.Requisicao().chaveNfe + "] - Req: [" +
                            FormataMilhar(operacao.Sequencia()) + "] - [" + motivo + "]";
  GravaLog(texto);
  throw EErroPexo(TCodigoPexo::cpFalhaEnvio, texto);
}

TRespostaInutilizacao ConfereFaixaJaInutilizada(const TPexoBase& operacao, const std::string& inutNFe, bool reenvio,
                                                TRespostaInutilizacao resposta) {
  if (!FaixaJaInutilizada(resposta.codigo)) return resposta;
  const std::string& chave = operacao.Requisicao().chaveNfe;
  std::optional<std::string> daInstalacao;
  try {
    daInstalacao = InutilizacaoDaInstalacao(*operacao.BaseConfiguracao(), operacao.Sequencia(),
                                            operacao.Requisicao().emitente, inutNFe);
  } catch (const std::exception& e) {
    GravaLog("Erro ao ler a inutilização homologada anteriormente: [" + chave + "] - [" + e.what() + "]");
  }
  // Voided by someone else (or the number used): SEFAZ's refusal stands.
  if (!reenvio && !daInstalacao) return resposta;
  GravaLog("Inutilização enviada novamente já registrada na SEFAZ: [" + chave + "] - [" + resposta.codigo.Texto() +
           "-" + resposta.motivo + "]");
  resposta.motivo = kTextoFaixaJaInutilizada + resposta.codigo.Texto() + " - " + resposta.motivo + "]";
  resposta.codigo = TCodigoSefaz::csInutilizada;
  if (daInstalacao && !daInstalacao->empty()) {
    const TXmlLido homologada(*daInstalacao);
    resposta.dhRecbto = homologada.Valor("dhRecbto");
    resposta.nProt = homologada.Valor("nProt");
  }
  return resposta;
}

TResultadoOperacao EnviaInutilizacaoSefaz(TPexoBase& operacao, const TWebService& webService,
                                          const std::string& layout, const std::string& cUF,
                                          const std::string& inutNFe, bool reenvio) {
  operacao.AtualizaRequisicao({.XmlEnviado = inutNFe});
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(webService, CanalSefaz(operacao.Contexto())).Inutilizacao(layout, cUF, inutNFe);
  } catch (const EFalhaConversa& falha) {
    if (falha.Adiada()) throw;
    return FalhaInutilizacao(operacao, falha.what(), falha.PodeTerChegado());
  }
  const std::string& chave = operacao.Requisicao().chaveNfe;
  std::vector<std::string> campos = CamposInutilizacao(resposta.Documento);
  const TRespostaInutilizacao respondida =
      ConfereFaixaJaInutilizada(operacao, inutNFe, reenvio,
                                {.codigo = resposta.CStat, .motivo = resposta.XMotivo, .dhRecbto = campos[12],
                                 .nProt = campos[13]});
  campos[3] = respondida.codigo.Texto();
  campos[4] = respondida.motivo;
  campos[12] = respondida.dhRecbto;
  campos[13] = respondida.nProt;
  return operacao.RespondeServico({.codigo = respondida.codigo,
                                   .motivo = respondida.motivo,
                                   .campos = campos,
                                   .kindRetorno = kKindInutilizacao,
                                   .chave = chave,
                                   .xmlRetorno = resposta.Documento});
}
