#include "server/tipos/envio/uPexoEnvio.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uRespostaErp.h"
#include "server/operacoes/uAutorizadoresDaChave.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/tipos/envio/uSchemaEmissao.h"

namespace {

// Why an answer of the Zandor service that gives a protocol of use without
// its document waits for the key's consultation.
std::string TextoSemDocumento(const TCodigoStatus& codigo) {
  return std::string(UsoDenegado(codigo) ? "denegada" : "autorizada") + " sem o documento na resposta";
}

}  // namespace

// ------------------------------------------------------------- TPexoEnvio

std::string TPexoEnvio::AssinaXml() const {
  const std::string& xml = Requisicao().xmlOriginal;
  if (ModoZandor()) return xml;
  const TResultadoComValor<std::string> assinatura = AssinaXmlNfe(Contexto().certificado, xml, "infNFe");
  if (!assinatura.sucesso) throw EErroPexo(TCodigoPexo::cpErroAssinatura, kTextoErroAssinatura + assinatura.xMotivo);
  std::string assinado = SemDeclaracao(assinatura.valor);
  return assinado;
}

void TPexoEnvio::ConfereSchema(const TXmlLido& xmlAssinado) const {
  const TResultadoOperacao conferencia =
      ConfereSchemaNfe(Contexto().configuracao.pastaSchema, Requisicao().versao, xmlAssinado);
  if (!conferencia.sucesso) throw EErroPexo(TCodigoPexo::cpSchemaInvalido, conferencia.xMotivo);
  if (!conferencia.xMotivo.empty()) GravaLog(conferencia.xMotivo + " - NFe: [" + Requisicao().chaveNfe + "]");
}

void TPexoEnvio::ConfereTamanhoDaMensagem(const TEnvioNfe& envio) const {
  // Measured with the longest lot number, so the lot the call builds is
  // never larger than the one judged here.
  const std::size_t bytes = TConversaSefaz(envio.webService, CanalSefaz())
                                .MensagemAutorizacao(Requisicao().versao, envio.nfe.Dados().cUF,
                                                     std::numeric_limits<int>::max(), 1, envio.xmlAssinado)
                                .size();
  if (bytes > kMaximoBytesMensagemSefaz)
    throw EErroPexo(TCodigoPexo::cpForaDosLimites,
                    kTextoMensagemAlemDoLimite + FormataMilhar(kMaximoBytesMensagemSefaz) +
                        "] bytes da SEFAZ (rejeição 214) - lote assinado: [" + FormataMilhar(bytes) + "] bytes");
}

TWebService TPexoEnvio::VerificaWebservice(const TNfeCarregada& nfe) const {
  const TDadosNfe dados = nfe.Dados();
  // An NF-e of SVC contingency goes to its SVC alone, never to its state.
  const TConjuntoServicos conjunto =
      AutorizadoresDaChave(Requisicao().chaveNfe, TConjuntoServicos::Autorizacao).front().conjunto;
  const int codigoUf = NumeroDosDigitos(dados.cUF).value_or(0), ambiente = NumeroDosDigitos(dados.tpAmb).value_or(0);
  if (codigoUf == 0 || ambiente == 0)
    throw EErroPexo(TCodigoPexo::cpUfAmbienteInvalido,
                    "UF (cUF) ou ambiente (tpAmb) inválido na NF-e: [" + dados.cUF + "] - [" + dados.tpAmb + "]");
  return LeWebservice(codigoUf, ambiente, conjunto);
}

void TPexoEnvio::ConfereVersaoDoServico(const TWebService& webService) const {
  const std::string& versao = Requisicao().versao;
  const std::string layout = versao == "4.00" ? "4.00" : "3.10";
  if (LayoutDoServico(webService, TColunaWeb::NfeAutorizacao, layout) == layout) return;
  throw EErroPexo(TCodigoPexo::cpVersaoNaoAceita,
                  "NF-e versão " + versao + " não aceita pelo serviço de autorização versão " +
                      webService.Versao(TColunaWeb::NfeAutorizacao) + " do conjunto de webservices da UF [" +
                      std::to_string(webService.CodigoUf()) + "] - a NF-e não foi enviada: [" +
                      Requisicao().chaveNfe + "]");
}

TResultadoOperacao TPexoEnvio::ExecutaEnvio() {
  const TNfeCarregada nfe = CarregaNfe(Requisicao());
  // XML_ENVIADO is written just before each sending: an earlier attempt
  // (interrupted, or whose answer was lost) may have reached SEFAZ.
  const bool jaEnviada = PodeTerSidoEnviada();
  // Signed before the endpoints are chosen (a braced list runs in order).
  TEnvioNfe envio{.nfe = nfe, .xmlAssinado = AssinaXml(), .webService = VerificaWebservice(nfe)};
  if (!ModoZandor()) {
    // Refused before anything goes out; a row an earlier attempt may have
    // sent is settled by its consultation first.
    if (!jaEnviada) ConfereVersaoDoServico(envio.webService);
    // The signed NF-e is read once: for its schema, and for what SEFAZ's
    // protocol must name of it.
    const TXmlLido assinada(envio.xmlAssinado);
    envio.enviada = NfeEnviada(assinada);
    if (!jaEnviada) {
      ConfereTamanhoDaMensagem(envio);
      ConfereSchema(assinada);
    }
  }
  GravaLog("Consultando a NFe: [" + Requisicao().chaveNfe + "]");
  const TConsulta consulta = Consulta(envio);
  switch (consulta.situacao) {
    case TSituacaoConsulta::Autorizada:
    case TSituacaoConsulta::Denegada:
      return consulta.resultado;
    case TSituacaoConsulta::SemDocumento:
      return AguardaConsulta(consulta.detalhe);
    case TSituacaoConsulta::Paralisada:
      return AguardaServico(consulta.resposta, TSituacaoRequisicao::srRecebida);
    case TSituacaoConsulta::Desconhecida:
      // Nothing goes out before SEFAZ has said what it holds of the key.
      return jaEnviada ? AguardaConsulta(consulta.detalhe) : AguardaNovaConsulta(consulta.detalhe);
    case TSituacaoConsulta::Indefinida:
      // Sent again, an NF-e SEFAZ holds would be refused as a duplicate:
      // only a key SEFAZ says it does not have goes again. A row never
      // sent goes: SEFAZ's answer to the NF-e itself tells.
      if (jaEnviada) return AguardaConsulta(consulta.resposta.codigo.Texto() + "-" + consulta.resposta.motivo);
      break;
    case TSituacaoConsulta::NaoConsta:
      break;
  }
  Espera(tempos_.esperaAutorizacao);
  if (ModoZandor()) return AutorizaZandor(envio);
  ConfereVersaoDoServico(envio.webService);
  return Autoriza(envio, 1);
}

TResultadoOperacao TPexoEnvio::AguardaConsulta(const std::string& detalhe) {
  return AguardaDesfecho(kTextoEnvioSemResposta, detalhe);
}

TResultadoOperacao TPexoEnvio::AguardaNovaConsulta(const std::string& erro) {
  const std::string motivo = TextoDaRequisicao(kTextoConsultaSemResposta, erro);
  GravaLog(motivo);
  AtualizaRequisicao(
      {.Situacao = TSituacaoRequisicao::srRecebida, .Codigo = TCodigoPexo::cpFalhaEnvio, .Descricao = motivo});
  return Resultado(false, TCodigoPexo::cpFalhaEnvio, motivo);
}

TResultadoOperacao TPexoEnvio::FalhaChamada(const EFalhaConversa &falha,
                                            const char *texto,
                                            TSituacaoRequisicao situacao) {
  if (falha.Adiada()) throw falha;  // the runner leaves the row for its next attempt
  if (falha.PodeTerChegado() && situacao == TSituacaoRequisicao::srErro)
    return AguardaConsulta(falha.what());
  const std::string motivo = TextoDaRequisicao(texto, falha.what());
  if (situacao == TSituacaoRequisicao::srErro)
    throw EErroPexo(TCodigoPexo::cpFalhaEnvio, motivo);
  AtualizaRequisicao({.Situacao = situacao, .Codigo = TCodigoPexo::cpFalhaEnvio, .Descricao = motivo});
  return Resultado(false, TCodigoPexo::cpFalhaEnvio, motivo);
}

TResultadoOperacao TPexoEnvio::FalhaAposResposta(const std::exception &erro,
                                                 const std::string &resposta,
                                                 TSituacaoRequisicao situacao) {
  const std::string motivo = "Resposta da SEFAZ não registrada; será obtida novamente na próxima verificação: [" +
                             Requisicao().chaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" +
                             erro.what() + "]";
  GravaLog(motivo);
  AtualizaRequisicao({.Situacao = situacao,
                      .Codigo = TCodigoPexo::cpGravacaoDocumento,
                      .Descricao = motivo,
                      .XmlRetorno = resposta});
  return Resultado(false, TCodigoPexo::cpGravacaoDocumento, motivo);
}

// ---------------------------------------------------------- consultation

TPexoEnvio::TConsulta TPexoEnvio::Consulta(const TEnvioNfe& envio) {
  try {
    return ModoZandor() ? ConsultaZandor(envio) : ConsultaSefaz(envio);
  } catch (const std::exception& e) {
    // Put off, the consultation puts the whole step off: nothing is sent
    // before the key is known.
    if (const auto* falha = dynamic_cast<const EFalhaConversa*>(&e); falha && falha->Adiada()) throw;
    GravaLog(kTextoFalhaConsulta + Requisicao().chaveNfe + "] - [" + e.what() + "]");
    return {.situacao = TSituacaoConsulta::Desconhecida, .detalhe = e.what()};
  }
}

TPexoEnvio::TConsulta TPexoEnvio::SemProtocoloDeUso(const TRespostaNfe& resposta) {
  const TSituacaoConsulta situacao = resposta.codigo == TCodigoSefaz::csNfeNaoConsta ? TSituacaoConsulta::NaoConsta
                                     : ServicoParalisado(resposta.codigo)            ? TSituacaoConsulta::Paralisada
                                                                                     : TSituacaoConsulta::Indefinida;
  return {.situacao = situacao, .resposta = resposta};
}

TPexoEnvio::TConsulta TPexoEnvio::ConsultaSefaz(const TEnvioNfe& envio) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  GravaLog("Consulta situação da NFe: [" + requisicao.chaveNfe + "] - " +
           (requisicao.versao == "4.00"                   ? "4.00"
            : requisicao.chaveNfe.compare(0, 2, "29") == 0 ? "BA"
                                                           : "OU"));
  TCanalSefaz canal = CanalSefaz();
  canal.TemposCurtos = tempos_.consulta;
  const TRespostaSefaz resposta =
      TConversaSefaz(envio.webService, canal)
          .ConsultaProtocolo(requisicao.versao, requisicao.ambiente, requisicao.chaveNfe, envio.xmlAssinado,
                             envio.enviada ? &*envio.enviada : nullptr);
  const TRespostaNfe protocolo{resposta.CStatProtocolo, resposta.XMotivoProtocolo, resposta.Protocolo};
  // A denied NF-e is SEFAZ's last word on the key, as an authorised one.
  if (UsoDenegado(protocolo.codigo))
    return {.situacao = TSituacaoConsulta::Denegada,
            .resultado = ArmazenaDenegada(envio, protocolo,
                                          CompartilhaNfe(envio.nfe, envio.xmlAssinado, protocolo.xmlRetorno))};
  if (!UsoAutorizado(protocolo.codigo)) return SemProtocoloDeUso({resposta.CStat, resposta.XMotivo, resposta.Documento});
  return {.situacao = TSituacaoConsulta::Autorizada,
          .resultado = ArmazenaAutorizada(envio.nfe, protocolo,
                                          CompartilhaNfe(envio.nfe, envio.xmlAssinado, protocolo.xmlRetorno),
                                          requisicao.recibo, TSituacaoRequisicao::srRecebida)};
}

TPexoEnvio::TConsulta TPexoEnvio::ConsultaZandor(const TEnvioNfe& envio) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  const TRetornoZandor resposta = ConversaZandor(envio.webService).Consulta(requisicao.ambiente, requisicao.chaveNfe);
  const TRespostaNfe protocolo{resposta.CStat, resposta.XMotivo, resposta.Protocolo};
  const bool denegada = UsoDenegado(protocolo.codigo);
  if (!denegada && !UsoAutorizado(protocolo.codigo)) return SemProtocoloDeUso(protocolo);
  if (resposta.Documento.empty())
    return {.situacao = TSituacaoConsulta::SemDocumento, .detalhe = TextoSemDocumento(protocolo.codigo)};
  if (denegada)
    return {.situacao = TSituacaoConsulta::Denegada, .resultado = ArmazenaDenegada(envio, protocolo, resposta.Documento)};
  return {.situacao = TSituacaoConsulta::Autorizada,
          .resultado = ArmazenaAutorizada(envio.nfe, protocolo, resposta.Documento, requisicao.recibo, TSituacaoRequisicao::srRecebida)};
}

// The NF-e is authorised: its nfeProc goes to qzevnotas and the row to 4.
// A store that failed keeps the row at `pendente` with the document, so the
// next tick obtains the authorisation again and stores it.
TResultadoOperacao TPexoEnvio::ArmazenaAutorizada(const TNfeCarregada& nfe, const TRespostaNfe& resposta,
                                                  const std::string& documento, const std::string& recibo,
                                                  TSituacaoRequisicao pendente) {
  // The document and the row's move to it, in one commit; a store that
  // failed every time leaves the row pending.
  const TDocumentoGravado gravado =
      GravaRetornoXml(nfe.idNfCapa, Requisicao().chaveNfe, documento, "N", [&](const TDocumentoGravado& armazenado) {
        AtualizaGravacao(resposta, armazenado, documento, recibo, pendente);
      });
  if (gravado.gravacao == TGravacaoDocumento::Falhou) AtualizaGravacao(resposta, gravado, documento, recibo, pendente);
  if (gravado.Gravado()) return {.sucesso = true, .cStat = resposta.codigo, .xMotivo = resposta.motivo};
  return Resultado(true, TCodigoPexo::cpGravacaoDocumento, gravado.motivo);
}

void TPexoEnvio::AtualizaGravacao(const TRespostaNfe &resposta,
                                  const TDocumentoGravado &gravado,
                                  const std::string &documento,
                                  const std::string &recibo,
                                  TSituacaoRequisicao pendente) {
  switch (gravado.gravacao) {
    case TGravacaoDocumento::Gravado:
      AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAutorizada,
                          .Codigo = resposta.codigo,
                          .Descricao = resposta.motivo,
                          .XmlRetorno = resposta.xmlRetorno,
                          .Recibo = recibo});
      break;
    case TGravacaoDocumento::Falhou:
      AtualizaRequisicao({.Situacao = pendente,
                          .Codigo = TCodigoPexo::cpGravacaoDocumento,
                          .Descricao = gravado.motivo,
                          .XmlRetorno = documento,
                          .Recibo = recibo});
      break;
  }
}

// A refusal: its line for the ERP and the row at 9 together. When the line
// cannot be written, the row ends at 3 with SEFAZ's code and text, and
// finalisation writes the same line.
TResultadoOperacao TPexoEnvio::EncerraRecusada(const TNfeCarregada& nfe, const TRespostaNfe& resposta,
                                               const std::string* recibo, bool zandor) {
  TCamposRequisicao campos{.Situacao = TSituacaoRequisicao::srFinalizada,
                           .Codigo = resposta.codigo,
                           .Descricao = resposta.motivo,
                           .XmlRetorno = resposta.xmlRetorno};
  if (recibo) campos.Recibo = *recibo;
  if (!GravaRetornoTxt(Requisicao().chaveNfe, MontaLinhaRetorno(CamposRecusa(nfe, resposta, zandor)), kKindNfe,
                       resposta.codigo, resposta.motivo, campos)
           .sucesso) {
    campos.Situacao = TSituacaoRequisicao::srErro;
    AtualizaRequisicao(campos);
  }
  return {.sucesso = true, .cStat = resposta.codigo, .xMotivo = resposta.motivo};
}

// --------------------------------------------------------- authorisation

TResultadoOperacao TPexoEnvio::Autoriza(const TEnvioNfe& envio, int pModo) {
  // The lot's number and the message about to leave, in one commit before
  // the call.
  int lote = 0;
  EmTransacao(Banco(), [&] {
    lote = NroLote();
    AtualizaRequisicao({.XmlEnviado = envio.xmlAssinado});
  });
  TCanalSefaz canal = CanalSefaz();
  canal.TemposLongos = tempos_.autorizacao;
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(envio.webService, canal)
                   .Autorizacao(Requisicao().versao, envio.nfe.Dados().cUF, lote, pModo, envio.xmlAssinado,
                                envio.enviada ? &*envio.enviada : nullptr);
  } catch (const EFalhaConversa& falha) {
    return FalhaChamada(falha, kTextoFalhaEnvio, TSituacaoRequisicao::srErro);
  }
  // SEFAZ answered: from here on a failure is ours and must not refuse it.
  std::optional<TResultadoOperacao> resultado;
  try {
    resultado = TrataAutorizacao(envio, resposta, pModo);
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento,
                             TSituacaoRequisicao::srRecebida);
  }
  // The synchronous lot refused as such (776): it goes again, asynchronous.
  return resultado ? *resultado : Autoriza(envio, 0);
}

std::optional<TResultadoOperacao> TPexoEnvio::TrataAutorizacao(const TEnvioNfe& envio, const TRespostaSefaz& resposta,
                                                               int pModo) {
  const std::string& chave = Requisicao().chaveNfe;
  const TRespostaNfe lote{resposta.CStat, resposta.XMotivo, resposta.Documento};
  GravaLog("Processando envio da NFe: [" + chave + "] - cStat/xMotivo: [" + lote.codigo.Texto() + "-" + lote.motivo +
           "] - nRec: [" + resposta.Recibo + "] - Modo: [" + std::to_string(pModo) + "] ");
  GravaLog("RetornoNFe: [" + chave + "] - Xml: [" + resposta.Documento + "]");
  if (pModo == 1 && lote.codigo == TCodigoSefaz::csLoteProcessado) {
    if (resposta.Protocolo.empty()) return AguardaConsulta("lote processado sem protocolo na resposta");
    return TrataProtocolo(envio, {resposta.CStatProtocolo, resposta.XMotivoProtocolo, resposta.Protocolo},
                          resposta.Recibo, TSituacaoRequisicao::srRecebida);
  }
  if (pModo == 1 && lote.codigo == TCodigoSefaz::csSincronoIndisponivel) return std::nullopt;
  // Nothing was processed: the NF-e goes again on the next attempts.
  if (ServicoParalisado(lote.codigo)) return AguardaServico(lote, TSituacaoRequisicao::srRecebida);
  if (lote.codigo == TCodigoSefaz::csLoteRecebido) {
    // The lot was taken: without its receipt only the key can tell.
    if (resposta.Recibo.empty()) return AguardaConsulta("lote recebido sem recibo na resposta");
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAguardandoRetorno,
                        .Codigo = lote.codigo,
                        .Descricao = lote.motivo,
                        .XmlRetorno = lote.xmlRetorno,
                        .Recibo = resposta.Recibo});
    return TResultadoOperacao{.sucesso = true, .cStat = lote.codigo, .xMotivo = lote.motivo};
  }
  // The lot refused as a copy of an NF-e SEFAZ holds (sent again after an
  // answer lost): the key's consultation gives its protocol.
  if (NfeJaRecebida(lote.codigo)) return AguardaConsulta(lote.codigo.Texto() + "-" + lote.motivo);
  if (pModo == 0) {
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srErro,
                        .Codigo = lote.codigo,
                        .Descricao = lote.motivo});
    return TResultadoOperacao{.sucesso = true, .cStat = lote.codigo, .xMotivo = lote.motivo};
  }
  return EncerraRecusada(envio.nfe, lote, nullptr);
}

TResultadoOperacao TPexoEnvio::AutorizaZandor(const TEnvioNfe& envio) {
  AtualizaRequisicao({.XmlEnviado = envio.xmlAssinado});
  TRetornoZandor resposta;
  try {
    resposta = ConversaZandor(envio.webService).Autoriza(Requisicao().xmlOriginal);
  } catch (const EFalhaConversa& falha) {
    return FalhaChamada(falha, kTextoFalhaEnvio, TSituacaoRequisicao::srErro);
  }
  try {
    const TRespostaNfe protocolo{resposta.CStat, resposta.XMotivo, resposta.Protocolo};
    if (ServicoParalisado(protocolo.codigo)) return AguardaServico(protocolo, TSituacaoRequisicao::srRecebida);
    if (NfeJaRecebida(protocolo.codigo)) return AguardaConsulta(protocolo.codigo.Texto() + "-" + protocolo.motivo);
    const bool denegada = UsoDenegado(protocolo.codigo);
    if (!denegada && !UsoAutorizado(protocolo.codigo)) return EncerraRecusada(envio.nfe, protocolo, nullptr, true);
    if (resposta.Documento.empty()) return AguardaConsulta(TextoSemDocumento(protocolo.codigo));
    // A denied NF-e is kept with its protocol, as on SEFAZ's road.
    if (denegada) return ArmazenaDenegada(envio, protocolo, resposta.Documento);
    return ArmazenaAutorizada(envio.nfe, protocolo, resposta.Documento, "", TSituacaoRequisicao::srRecebida);
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento,
                             TSituacaoRequisicao::srRecebida);
  }
}

// ------------------------------------------------------ receipt polling

TResultadoOperacao TPexoEnvio::ExecutaRetorno() {
  const TNfeCarregada nfe = CarregaNfe(Requisicao());
  // The NF-e as it was sent.
  const TEnvioNfe envio{.nfe = nfe, .xmlAssinado = Requisicao().xmlEnviado, .webService = VerificaWebservice(nfe)};
  if (!Requisicao().recibo.empty()) {
    // The step served the row, whatever the lot's result.
    TResultadoOperacao resultado = RetAutoriza(envio);
    resultado.sucesso = true;
    return resultado;
  }
  const TConsulta consulta = Consulta(envio);
  if (consulta.situacao == TSituacaoConsulta::Autorizada || consulta.situacao == TSituacaoConsulta::Denegada)
    return consulta.resultado;
  // The lot was taken, so SEFAZ may hold the NF-e whatever the key's
  // consultation said now: the row waits with 9013, and the next tick asks
  // again before anything is sent.
  return AguardaConsulta(consulta.detalhe.empty()
                             ? consulta.resposta.codigo.Texto() + "-" + consulta.resposta.motivo
                             : consulta.detalhe);
}

TResultadoOperacao TPexoEnvio::RetAutoriza(const TEnvioNfe& envio) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  TCanalSefaz canal = CanalSefaz();
  canal.TemposLongos = tempos_.autorizacao;
  const TDadosNfe dados = envio.nfe.Dados();
  // One call per attempt: SEFAZ counts calls for one receipt made back to
  // back as undue use.
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(envio.webService, canal)
                   .RetAutorizacao(requisicao.versao, dados.cUF, dados.tpAmb, requisicao.recibo, envio.xmlAssinado);
  } catch (const ERespostaDivergente& divergente) {
    // The lot's result names another NF-e: the receipt cannot tell what
    // became of this one, the consultation of its key can.
    return AguardaConsulta(divergente.what());
  } catch (const EFalhaConversa& falha) {
    // The lot stays accepted: the row keeps waiting for its result.
    return FalhaChamada(falha, kTextoFalhaRetorno, TSituacaoRequisicao::srAguardandoRetorno);
  }
  try {
    const TRespostaNfe lote{resposta.CStat, resposta.XMotivo, resposta.Documento};
    GravaLog("Processando retorno da NFe: [" + requisicao.chaveNfe + "] - cStat/xMotivo: [" + lote.codigo.Texto() +
             "-" + lote.motivo + "]");
    if (lote.codigo == TCodigoSefaz::csLoteEmProcessamento) return AguardaLote(lote);
    if (ServicoParalisado(lote.codigo)) return AguardaServico(lote, TSituacaoRequisicao::srAguardandoRetorno);
    if (lote.codigo == TCodigoSefaz::csLoteProcessado && !resposta.Protocolo.empty())
      return TrataProtocolo(envio, {resposta.CStatProtocolo, resposta.XMotivoProtocolo, resposta.Protocolo},
                            requisicao.recibo, TSituacaoRequisicao::srAguardandoRetorno);
    // Any other answer is the receipt's (106: the lot is not found; a
    // refusal of the query itself) and says nothing of the NF-e, which SEFAZ
    // took in the lot: the key's consultation tells what became of it.
    GravaLog("Resposta do recibo sem o protocolo da NF-e: [" + requisicao.chaveNfe + "] - [" + lote.codigo.Texto() +
             "-" + lote.motivo + "] - Recibo: [" + requisicao.recibo + "]");
    return AguardaDesfecho(kTextoReciboSemProtocolo, lote.codigo.Texto() + "-" + lote.motivo + " - Recibo: [" +
                                                         requisicao.recibo + "]");
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento, TSituacaoRequisicao::srAguardandoRetorno);
  }
}

TResultadoOperacao TPexoEnvio::AguardaLote(const TRespostaNfe& lote) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  const std::string detalhe = lote.codigo.Texto() + "-" + lote.motivo + " - Recibo: [" + requisicao.recibo + "]";
  // Past its wait the receipt is not asked again: the key tells what SEFAZ
  // made of the NF-e, as for an answer lost on its way.
  if (const auto desde = Contexto().aguardaDesde;
      desde && MomentoChegou(*desde + kMinutosEsperaLote / (24.0 * 60.0), Agora()))
    return AguardaDesfecho(kTextoLoteSemResultado, detalhe);
  const std::string motivo = TextoDaRequisicao(kTextoLoteEmProcessamento, detalhe);
  AtualizaRequisicao({.Codigo = lote.codigo, .Descricao = motivo, .XmlRetorno = lote.xmlRetorno});
  return {.sucesso = true, .cStat = lote.codigo, .xMotivo = motivo};
}

TResultadoOperacao TPexoEnvio::TrataProtocolo(const TEnvioNfe& envio, const TRespostaNfe& protocolo,
                                              const std::string& recibo, TSituacaoRequisicao pendente) {
  if (UsoAutorizado(protocolo.codigo))
    return ArmazenaAutorizada(envio.nfe, protocolo, CompartilhaNfe(envio.nfe, envio.xmlAssinado, protocolo.xmlRetorno),
                              recibo, pendente);
  if (UsoDenegado(protocolo.codigo))
    return ArmazenaDenegada(envio, protocolo, CompartilhaNfe(envio.nfe, envio.xmlAssinado, protocolo.xmlRetorno));
  // SEFAZ holds the key already (an earlier sending whose answer was lost):
  // its consultation gives the protocol it gave, never a refusal.
  if (NfeJaRecebida(protocolo.codigo)) return AguardaConsulta(protocolo.codigo.Texto() + "-" + protocolo.motivo);
  return EncerraRecusada(envio.nfe, protocolo, nullptr);
}

TResultadoOperacao TPexoEnvio::ArmazenaDenegada(const TEnvioNfe& envio, const TRespostaNfe& protocolo,
                                                const std::string& documento) {
  const std::string& chave = Requisicao().chaveNfe;
  GravaLog("NF-e denegada: [" + chave + "] - [" + protocolo.codigo.Texto() + "-" + protocolo.motivo + "]");
  return RespondeServico({.codigo = protocolo.codigo,
                          .motivo = protocolo.motivo,
                          .campos = CamposProtocolo(CarregaProtocolo(envio.nfe, documento)),
                          .kindRetorno = kKindNfe,
                          .chave = chave,
                          .xmlRetorno = protocolo.xmlRetorno},
                         [&] { return GravaRetornoXml(envio.nfe.idNfCapa, chave, documento, "N"); });
}

TResultadoOperacao TPexoEnvio::AguardaServico(const TRespostaNfe& resposta, TSituacaoRequisicao situacao) {
  const TEsperaSefaz espera = EsperaSefaz(resposta.codigo, true);
  return AguardaSefaz(resposta.codigo, resposta.motivo, resposta.xmlRetorno, espera.texto, espera.aviso, situacao);
}

// ---------------------------------------------------------- return lines

std::vector<std::string> TPexoEnvio::CamposProtocolo(const TNfeCarregada& documento) {
  const TDadosProtocolo p = documento.Protocolo();
  return {p.Id, p.tpAmb, p.verAplic, p.chNFe, p.dhRecbto, p.nProt, p.digVal, p.cStat, p.xMotivo,
          documento.Dados().tpEmis, "", ""};
}

std::vector<std::string> TPexoEnvio::CamposRecusa(const TNfeCarregada& nfe, const TRespostaNfe& resposta,
                                                  bool zandor) const {
  const TRequisicaoAndamento& requisicao = Requisicao();
  if (zandor)
    return {"", std::to_string(requisicao.ambiente), requisicao.versao, requisicao.chaveNfe, "", "", "",
            resposta.codigo.Texto(), resposta.motivo, std::to_string(nfe.tpEmis), "", ""};
  const TDadosNfe dados = nfe.Dados();
  return {"", dados.tpAmb, dados.verProc, requisicao.chaveNfe, "", "", "", resposta.codigo.Texto(), resposta.motivo,
          dados.tpEmis, "", ""};
}
