#include "server/operacoes/uEnvioInutilizacao.h"

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uArvoreXml.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/operacoes/uPexoBase.h"
#include "server/operacoes/uRegistrosGuardados.h"
#include "server/sefaz/uConfereResposta.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// SEFAZ's answers to a range it already voided.
bool FaixaJaInutilizada(TCodigoStatus cStat) {
  return cStat == TCodigoSefaz::csFaixaJaInutilizada || cStat == TCodigoSefaz::csInutilizacaoDuplicada;
}

// The answer names the very range sent: each of its fields is there, as
// sent.
bool NomeiaAFaixa(const std::string& documento, const std::string& inutNFe) {
  if (documento.empty()) return false;
  const TXmlLido resposta(documento);
  const xmlNode* retInutNFe = resposta.Elemento("retInutNFe");
  const xmlNode* infInut = ElementoXml(retInutNFe ? retInutNFe : resposta.Raiz(), "infInut");
  if (!infInut) return false;
  for (const char* nome : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"})
    if (!ElementoXml(infInut, nome)) return false;
  return DivergenciaInutilizacao(documento, inutNFe).empty();
}

// SEFAZ holds the range sent voided: a voiding of that same range exists
// (563), or the numbers of a range the answer names as the one sent are
// voided (256). A 256 that names no range may be a smaller range's: its
// refusal stands.
bool SefazTemAFaixa(const TRespostaInutilizacao& resposta, const std::string& inutNFe) {
  return resposta.codigo == TCodigoSefaz::csInutilizacaoDuplicada ||
         (resposta.codigo == TCodigoSefaz::csFaixaJaInutilizada && NomeiaAFaixa(resposta.documento, inutNFe));
}

// The protocol of the homologation SEFAZ holds, where its answer gives it:
// its nProt, or a "nProt" its text quotes (15 digits).
std::string ProtocoloDaResposta(const TRespostaInutilizacao& resposta) {
  if (!resposta.nProt.empty()) return resposta.nProt;
  const std::size_t marca = resposta.motivo.find("nProt");
  if (marca == std::string::npos) return "";
  const std::size_t inicio = resposta.motivo.find_first_of("0123456789", marca);
  if (inicio == std::string::npos || inicio > marca + 8) return "";
  const std::size_t fim = resposta.motivo.find_first_not_of("0123456789", inicio);
  const std::string protocolo = resposta.motivo.substr(inicio, fim == std::string::npos ? fim : fim - inicio);
  return protocolo.size() == 15 ? protocolo : "";
}

}  // namespace

TResultadoOperacao FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado) {
  if (podeTerChegado) return operacao.AguardaDesfecho(kTextoRequisicaoSemResposta, motivo);
  const std::string texto = operacao.TextoDaRequisicao(kTextoFalhaInutilizacao, motivo);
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
  if (!reenvio && !daInstalacao) {
    // A range SEFAZ holds voided that this installation does not know it
    // sent (a send after the copy a restore came from, another system of
    // the company): the range is voided, with the protocol the answer gives.
    if (!SefazTemAFaixa(resposta, inutNFe)) return resposta;
    GravaLog("Inutilização já registrada na SEFAZ para a mesma faixa: [" + chave + "] - [" +
             resposta.codigo.Texto() + "-" + resposta.motivo + "]");
    resposta.nProt = ProtocoloDaResposta(resposta);
    resposta.motivo = (resposta.nProt.empty() ? kTextoFaixaInutilizadaSemProtocolo : kTextoFaixaInutilizadaNaSefaz) +
                      resposta.codigo.Texto() + " - " + resposta.motivo + "]";
    resposta.codigo = TCodigoSefaz::csInutilizada;
    return resposta;
  }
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
  if (ServicoParalisado(resposta.CStat))
    return operacao.AguardaServicoParalisado(resposta.CStat, resposta.XMotivo, resposta.Documento);
  const std::string& chave = operacao.Requisicao().chaveNfe;
  std::vector<std::string> campos = CamposInutilizacao(resposta.Documento);
  const TRespostaInutilizacao respondida =
      ConfereFaixaJaInutilizada(operacao, inutNFe, reenvio,
                                {.codigo = resposta.CStat,
                                 .motivo = resposta.XMotivo,
                                 .dhRecbto = campos[12],
                                 .nProt = campos[13],
                                 .documento = resposta.Documento});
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
