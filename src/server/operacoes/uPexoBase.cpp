/*
 * Turns the outcome of an operation step into writes on its work row, a line for the ERP and
 * documents in qzevnotas. The row in the context is a snapshot: writes made here do not change it,
 * so decisions on the state, the code or a message already sent use what was read before the step.
 * A failure either ends the row or, when the message may have left, leaves it waiting to be
 * settled. An answered request has its answer put on the row, then its document stored, then its
 * line written, and a refused line is kept on the row for later.
 */
#include "server/operacoes/uPexoBase.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/requisicao/uSequenciaRequisicao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/mensagens/uPexoRespostaErp.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// Attempts and pause of the document stores.
constexpr int kTentativasGravacao = 4;
// The pause falls only between attempts, so four failed attempts add three pauses, 3000 ms, to the
// time the database itself takes.
constexpr int kPausaEntreTentativasMs = 1000;

}  // namespace

TValor ValorIdNfCapa(const std::string& idNfCapa) {
  const std::optional<std::int64_t> numero = LeInteiro(idNfCapa);
  return numero ? TValor::Inteiro(*numero) : TValor::Texto(idNfCapa);
}

// ---------------------------------------------------------------- TPexoBase

TConexao& TPexoBase::Banco() const {
  // Raised here so that an operation opened without a connection fails with a database error
  // instead of dereferencing a null pointer.
  if (!FContexto.baseConfiguracao) throw EErroBanco("Operação sem conexão com o banco de configuração");
  return *FContexto.baseConfiguracao;
}

// With neither a move nor an expected state named, the state read before the step becomes the
// condition of the write, so a row that has moved meanwhile is not overwritten. A caller that
// moves the row or names Esperada keeps its own terms. The :: reaches the free function that this
// member's name hides.
void TPexoBase::AtualizaRequisicao(const TCamposRequisicao& campos) {
  TCamposRequisicao escrita = campos;
  if (!escrita.Situacao && !escrita.Esperada)
    escrita.Esperada = Requisicao().situacao;
  ::AtualizaRequisicao(Banco(), Sequencia(), escrita);
}

// The end is prepared as state 3 and changed to 8 only if LinhaDeFalha gives a line. Either way a
// single write carries the state, code and text, so the row never shows the failure without the
// line it owes.
void TPexoBase::EncerraComErro(TCodigoPexo codigo, const std::string& descricao) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  TCamposRequisicao fim{.Situacao = TSituacaoRequisicao::srErro, .Codigo = codigo, .Descricao = descricao};
  if (const auto linha =
          LinhaDeFalha(FContexto.respostaErp.get(), requisicao.xmlOriginal, "", requisicao.chaveNfe, codigo,
                       descricao)) {
    // The line and its kind travel inside the description, so replacing that text before the line
    // is written would lose the answer owed to the ERP.
    fim.Situacao = TSituacaoRequisicao::srAguardandoFinalizacao;
    fim.Descricao = ComLinhaPendente(descricao, linha->Linha, linha->Kind);
  }
  AtualizaRequisicao(fim);
}

// When the row is left waiting, the caller gets cpEnvioSemResposta and not `codigo`; the original
// code survives only in the text, as "<codigo> - <descricao>".
TResultadoOperacao TPexoBase::EncerraFalhaDoPasso(TCodigoPexo codigo, const std::string& descricao) {
  using enum TSituacaoRequisicao;
  // Both conditions are needed: a message sent, and a state on the sending road. A row in another
  // state, or with no readable state, ends as failed even if it holds a sent message.
  const std::optional<TSituacaoRequisicao> situacao = Requisicao().situacao;
  if (PodeTerSidoEnviada() &&
      (situacao == srRecebida || situacao == srEmProcessamento ||
       situacao == srAguardandoRetorno)) {
    // Waiting for its receipt, the row stays where the receipt pass finds it.
    return AguardaDesfecho(
        kTextoRequisicaoSemResposta, CodigoTexto(codigo) + " - " + descricao,
        situacao == srAguardandoRetorno ? std::nullopt
                                        : std::optional(srRecebida));
  }
  EncerraComErro(codigo, descricao);
  return Resultado(false, codigo, descricao);
}

// `texto` has to bring the opening bracket of the key, since only its closing one is added here.
std::string TPexoBase::TextoDaRequisicao(const char* texto, const std::string& detalhe) const {
  return texto + Requisicao().chaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + detalhe + "]";
}

// An empty `situacao` makes the write one without a move, so AtualizaRequisicao then requires the
// row to be still in the state it was read in.
TResultadoOperacao
TPexoBase::AguardaDesfecho(const char *texto, const std::string &detalhe,
                           std::optional<TSituacaoRequisicao> situacao) {
  const std::string motivo = TextoDaRequisicao(texto, detalhe);
  GravaLog(motivo);
  AtualizaRequisicao({.Situacao = situacao, .Codigo = TCodigoPexo::cpEnvioSemResposta, .Descricao = motivo});
  return Resultado(false, TCodigoPexo::cpEnvioSemResposta, motivo);
}

// The cpFalhaEnvio code is only in the result returned; the row keeps its own code because the
// write names none. The result also carries the time until which the call is put off, for the
// caller to wait on.
TResultadoOperacao TPexoBase::AdiaRequisicao(const EFalhaConversa& falha) {
  const std::string motivo = TextoDaRequisicao(kTextoRequisicaoAdiada, falha.what());
  GravaLog(motivo);
  TCamposRequisicao campos{.Descricao = motivo};
  // Only a row taken to be sent has to be released. One waiting for its receipt, for example, must
  // stay there, or it would be treated as not yet sent.
  if (Requisicao().situacao == TSituacaoRequisicao::srEmProcessamento)
    campos.Situacao = TSituacaoRequisicao::srRecebida;
  AtualizaRequisicao(campos);
  TResultadoOperacao resultado = Resultado(false, TCodigoPexo::cpFalhaEnvio, motivo);
  resultado.adiadaAte = falha.AdiadaAte();
  return resultado;
}

// The result is a success although the request is unfinished: SEFAZ did answer, and its code is
// passed on. The code compared before giving the notice is the one read before the step, so a
// pause that repeats the same code on the next attempt stays quiet, while a different code is told
// again.
TResultadoOperacao TPexoBase::AguardaSefaz(TCodigoStatus codigo, const std::string& motivo,
                                           const std::string& xmlRetorno, const char* texto, const char* aviso,
                                           TSituacaoRequisicao situacao) {
  const std::string resposta = codigo.Texto() + "-" + motivo;
  const std::string descricao = TextoDaRequisicao(texto, resposta);
  GravaLog(descricao);
  // Told once: the next attempts find the row with the code already.
  if (aviso && Requisicao().codigoStatus != codigo) RelataFalha(TextoDaRequisicao(aviso, resposta));
  AtualizaRequisicao({.Situacao = situacao, .Codigo = codigo, .Descricao = descricao, .XmlRetorno = xmlRetorno});
  return {.sucesso = true, .cStat = codigo, .xMotivo = descricao};
}

TResultadoOperacao TPexoBase::AguardaServicoParalisado(TCodigoStatus codigo, const std::string& motivo,
                                                       const std::string& xmlRetorno) {
  const TEsperaSefaz espera = EsperaSefaz(codigo, false);
  return AguardaSefaz(codigo, motivo, xmlRetorno, espera.texto, espera.aviso);
}

// Opens a context of its own because the failed step's snapshot may be out of date: a step that
// wrote XML_ENVIADO and then raised still sees it empty, and would end as failed a request that
// may have left. No certificate is asked for, as only the row is written.
void EncerraFalhaExecucao(const TContextoOperacao& contexto, const std::string& mensagem) {
  TPexoBase operacao(AbreContexto(contexto, TCertificadoExigido::Nenhum));
  const std::string texto = "Falha de execução: [" + mensagem + "]";
  // A row that cannot be read is taken as one that may have left.
  const TRequisicaoAndamento& requisicao = operacao.Requisicao();
  // Any one of the three is enough to wait: a message on the row, no state, or an error reading
  // it. Ending the row needs proof that nothing left.
  if (operacao.PodeTerSidoEnviada() || !requisicao.situacao ||
      !requisicao.erro.empty())
    static_cast<void>(operacao.AguardaDesfecho(kTextoRequisicaoSemResposta, texto));  // the error goes on
  else
    operacao.EncerraComErro(TCodigoPexo::cpFalhaExecucao, texto);
}

void TPexoBase::RelataFalha(const std::string& linha) const {
  if (FContexto.relataFalha)
    FContexto.relataFalha(linha);
  else
    GravaLog(linha);
}

void TPexoBase::Espera(int milissegundos) const {
  if (FContexto.espera)
    FContexto.espera(milissegundos);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milissegundos));
}

TResultadoOperacao TPexoBase::GravaRetornoTxt(const std::string& chave, const std::string& linha, int kindRetorno,
                                              TCodigoStatus codigo, const std::string& descricao,
                                              const TCamposRequisicao& campos) {
  return GravaLinhaErp(Banco(), {Sequencia(), Empresa(), chave}, linha, kindRetorno, codigo, descricao, campos);
}

// The returned failure stands even when the line was kept, so a caller cannot take it for a
// written line.
TResultadoOperacao TPexoBase::RespondeOuGuarda(const std::string& chave, const std::string& linha, int kindRetorno,
                                               TCodigoStatus codigo, const std::string& descricao,
                                               const TCamposRequisicao& campos) {
  TResultadoOperacao gravacao = GravaRetornoTxt(chave, linha, kindRetorno, codigo, descricao, campos);
  if (gravacao.sucesso) return gravacao;
  TCamposRequisicao pendente = campos;
  // Replaces the move the caller asked for: a row bound for 9 goes to 8, since its line is still
  // owed. The code and text of `campos` win over those of the line, so a storing failure stays
  // visible on the row.
  pendente.Situacao = TSituacaoRequisicao::srAguardandoFinalizacao;
  pendente.Codigo = campos.Codigo.value_or(codigo);
  pendente.Descricao = ComLinhaPendente(campos.Descricao ? *campos.Descricao : descricao, linha, kindRetorno);
  try {
    AtualizaRequisicao(pendente);
  } catch (const std::exception& e) {
    GravaLog("Erro ao guardar o retorno pendente: [" + chave + "] - [" + e.what() + "]");
  }
  return gravacao;
}

// Failing to keep the answer on the row is only logged, but an exception from `armazena` goes
// through to the caller, and then no line is written.
TResultadoOperacao TPexoBase::RespondeServico(const TRespostaServico& resposta,
                                              const std::function<std::optional<TDocumentoGravado>()>& armazena) {
  try {
    AtualizaRequisicao(
        {.Codigo = resposta.codigo, .Descricao = resposta.motivo, .XmlRetorno = resposta.xmlRetorno});
  } catch (const std::exception& e) {
    // The line below still tells the ERP what the service said.
    GravaLog("Erro ao gravar a resposta da SEFAZ: [" + resposta.chave + "] - [" + e.what() + "]");
  }
  TResultadoOperacao resultado{.sucesso = true, .cStat = resposta.codigo, .xMotivo = resposta.motivo};
  TCamposRequisicao fim{
      .Situacao = TSituacaoRequisicao::srFinalizada, .Codigo = resposta.codigo, .Descricao = resposta.motivo};
  if (armazena) {
    // An empty result from `armazena` counts as no failure. When storing fails, the row and the
    // result take the storing's code, while the line to the ERP keeps the service's code, because
    // the service's decision still holds.
    if (const auto falha = armazena(); falha && !falha->Gravado()) {
      resultado = Resultado(true, TCodigoPexo::cpGravacaoDocumento, falha->motivo);
      fim.Codigo = TCodigoPexo::cpGravacaoDocumento;
      fim.Descricao = falha->motivo;
    }
  }
  // Comes last, so with both a storing and a line failure the result reports the line, and the row
  // keeps the storing's code.
  if (const TResultadoOperacao recusa = RespondeOuGuarda(resposta.chave, MontaLinhaRetorno(resposta.campos),
                                                         resposta.kindRetorno, resposta.codigo, resposta.motivo, fim);
      !recusa.sucesso)
    resultado = Resultado(true, TCodigoPexo::cpGravacaoRetorno, recusa.xMotivo);
  return resultado;
}

TDocumentoGravado TPexoBase::GravaDocumento(const std::string& idNfCapa, const std::string& chave,
                                            const std::string& xml, const std::string& tipo) {
  // The id is the NF-e's cNF, which other NF-e of the company may share:
  // each key has its own row.
  TParams params;
  params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(idNfCapa));
  params.Add("ID_EMPRESA").SetAsString(Empresa());
  params.Add("CHAVE_NFE").SetAsString(chave);
  const std::string onde = " where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA and CHAVE_NFE = :CHAVE_NFE";
  // Read before XML is bound, as this statement uses only the three key parameters. Its answer
  // chooses between insert and update for "N", and decides whether "C" and "E" have a row to go
  // to.
  const bool existe = !Banco().Consulta("select CHAVE_NFE from qzevnotas" + onde, params).linhas.empty();
  params.Add("XML").SetAsMemo(xml);
  if (tipo == "N") {
    params.Add("DATA_EMISSAO").SetAsDateTime(Agora());
    if (existe) {
      Banco().Executa("update qzevnotas set XML = :XML, DATA_EMISSAO = :DATA_EMISSAO" + onde, params);
    } else {
      // The number and series come from the document itself; a tag that is missing or not a number
      // is stored as 0 and does not stop the insert.
      const std::int64_t numero = LeInteiro(SeparaTagXml(xml, "nNF", false)).value_or(0);
      const std::int64_t serie = LeInteiro(SeparaTagXml(xml, "serie", false)).value_or(0);
      params.Add("CNPJ").SetAsString(Requisicao().emitente);
      params.Add("NRO_DOCUMENTO").SetAsInteger(numero);
      params.Add("SERIE_DOCUMENTO").SetAsInteger(serie);
      Banco().Executa(
          "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, qtd_impressa, CNPJ,"
          " CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO)"
          " values (:ID_EMPRESA, :ID_NFCAPA, :XML, :DATA_EMISSAO, 1, :CNPJ, :CHAVE_NFE,"
          " :NRO_DOCUMENTO, :SERIE_DOCUMENTO)",
          params);
    }
  } else if (existe && (tipo == "C" || tipo == "E")) {
    // The column name is joined into the statement because it cannot be bound; it is one of two
    // literals, never text from outside.
    const std::string coluna = tipo == "C" ? "XML_CANC" : "XML_EVENTO";
    Banco().Executa("update qzevnotas set " + coluna + " = :XML" + onde, params);
  }
  // Also reached when nothing was written, as for a "C" or "E" whose key has no row: that counts
  // as stored, so it is not attempted again.
  return {};
}

// On Falhou the callback has not run, so whatever it was to write, such as the row's move, is
// still unwritten.
TDocumentoGravado TPexoBase::GravaRetornoXml(const std::string& idNfCapa, const std::string& chave,
                                             const std::string& xml, const std::string& tipo,
                                             const std::function<void(const TDocumentoGravado&)>& naMesmaGravacao) {
  std::string erro;
  for (int tentativa = 1; tentativa <= kTentativasGravacao; ++tentativa) {
    // Starts false on each attempt and turns true once the document's statement has passed. It
    // separates a store error, worth another attempt, from an error of the callback or the commit.
    bool documentoTratado = false;  // past the document: what fails now is not the store's
    try {
      TDocumentoGravado gravado;
      const auto tenta = [&] {
        gravado = GravaDocumento(idNfCapa, chave, xml, tipo);
        documentoTratado = true;
        if (naMesmaGravacao) naMesmaGravacao(gravado);
      };
      // With a callback, the document and the callback's writes share one transaction, so an error
      // in either undoes both; a lone document needs none.
      if (naMesmaGravacao)
        EmTransacao(Banco(), tenta);
      else
        tenta();
      return gravado;
    } catch (const std::exception& e) {
      // Trying again here would run the callback twice and report its error as a storing failure.
      if (documentoTratado) throw;
      erro = kTextoGravacaoDocumento + idNfCapa + " - " + e.what();
    }
    if (tentativa < kTentativasGravacao) Espera(kPausaEntreTentativasMs);
  }
  GravaLog(erro);
  return {TGravacaoDocumento::Falhou, erro};
}

void TPexoBase::GravaDanfe(const std::string& idNfCapa, const std::string& pdf) {
  // Without this an empty PDF would replace the one already stored.
  if (pdf.empty()) return;
  for (int tentativa = 1; tentativa <= kTentativasGravacao; ++tentativa) {
    try {
      TParams params;
      params.Add("DANFE").SetAsBlob(pdf);
      params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(idNfCapa));
      params.Add("ID_EMPRESA").SetAsString(Empresa());
      params.Add("CHAVE_NFE").SetAsString(Requisicao().chaveNfe);
      // Without a document row the update touches nothing, as intended.
      Banco().Executa(
          "update qzevnotas set danfe_nfe = :DANFE"
          " where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA and CHAVE_NFE = :CHAVE_NFE",
          params);
      return;
    } catch (const std::exception&) {
      // After the fourth failure the loop just ends, with no pause and nothing logged.
      if (tentativa < kTentativasGravacao) Espera(kPausaEntreTentativasMs);
    }
  }
}

// The key comes from the caller and the rest of the condition from the work row, so the same key
// registered under another company or instance is untouched. A key not in the register changes
// nothing and raises nothing.
void TPexoBase::AtualizaEvento(const std::string& chave, const std::string& tipoEvento, TCodigoStatus status) {
  TParams params;
  params.Add("STATUS_EVENTO").SetAsInteger(status.Numero());
  params.Add("ULTIMO_EVENTO").SetAsString(tipoEvento);
  params.Add("CNPJ").SetAsString(Requisicao().emitente);
  params.Add("ID_SERVER").SetAsString(Requisicao().idServer);
  params.Add("ID_INSTANCIA").SetAsString(Requisicao().idInstancia);
  params.Add("CHAVE_NFE").SetAsString(chave);
  Banco().Executa(
      "update QZEV_DESTDFE set STATUS_EVENTO = :STATUS_EVENTO, ULTIMO_EVENTO = :ULTIMO_EVENTO"
      " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA"
      " and CHAVE_NFE = :CHAVE_NFE",
      params);
}

int TPexoBase::IndexImpressora(const std::string& nome, std::vector<std::string>& impressoras) {
  // Cleared first so that a list that cannot be read leaves the caller an empty one, not the names
  // of an earlier call.
  impressoras.clear();
  try {
    impressoras = ListaImpressoras();
    const std::string procurado = Minusculas(nome);
    for (std::size_t i = 0; i < impressoras.size(); ++i) {
      if (Minusculas(impressoras[i]) == procurado) return static_cast<int>(i);
    }
  } catch (const std::exception& e) {
    GravaLog("Erro ao selecionar impressora: [" + nome + "] - [" + e.what() + "]");
  }
  // An unreadable list and an absent printer both give -1; the log tells of the first. If names
  // differ only in letter case, the first in the list is taken.
  return -1;
}

// A company with no row gets one holding 1 and receives 1. A row at 41 becomes 42 and 42 is
// returned; an empty SEQUENCIA counts as 0 and gives 1.
int TPexoBase::NroLote() {
  TConexao& banco = Banco();
  TParams params;
  params.Add("CNPJ").SetAsString(Requisicao().emitente);
  params.Add("ID_SERVER").SetAsString(Requisicao().idServer);
  params.Add("ID_INSTANCIA").SetAsString(Requisicao().idInstancia);
  const std::string onde = " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA";
  const std::string consulta = CompatibilizaBanco("select SEQUENCIA from QZEV_SEQLOTE" + onde, banco.Tipo());
  if (banco.Consulta(consulta, params).linhas.empty())
    banco.Executa("insert into QZEV_SEQLOTE (ID_SERVER, ID_INSTANCIA, CNPJ, SEQUENCIA)"
                  " values (:ID_SERVER, :ID_INSTANCIA, :CNPJ, 1)",
                  params);
  else
    // The increment happens in the statement itself, so no number is handed out twice.
    banco.Executa(CompatibilizaBanco("update QZEV_SEQLOTE set SEQUENCIA = coalesce(SEQUENCIA, 0) + 1" + onde,
                                     banco.Tipo()),
                  params);
  const TResultado lido = banco.Consulta(consulta, params);
  // Without a row there is no number to give, so the step fails here and does not send a lot under
  // an invented one.
  if (lido.linhas.empty()) throw EErroBanco("Sequência de lote não encontrada para " + Requisicao().emitente);
  return static_cast<int>(lido.linhas.front().front().AsInteger());
}
