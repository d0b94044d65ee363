/*
 * Judges whether a request can be processed again, words the reason for the operator and asks for
 * the change. LeEstadoRequisicao reads a row into a TEstadoRequisicao, AvaliaReprocessamento
 * judges it, and Reprocessa repeats that judgement before it calls ReprocessaRequisicao. The
 * descriptor of the request's kind, its situation and its status code decide together. Only a row
 * in srErro can be offered; all other outcomes are refusals with a text.
 */
#include "monitor/uReprocessamento.h"

#include <stdexcept>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "monitor/interno/uLinhaConsulta.h"

namespace {

// Starts with a space so it can follow a sentence directly; without a code it adds nothing.
std::string CodigoEntreParenteses(const TCodigoStatus& codigo) {
  return codigo.Vazio() ? std::string() : " (código " + codigo.Texto() + ")";
}

constexpr const char* kNovaRequisicao = " Para repetir, envie uma nova requisição pelo ERP.";
// A mail is sent again from the monitor itself, whatever request it followed.
constexpr const char* kEnviarEmail = " Para enviar de novo, use \"Enviar E-mail\" na tela Autorização de Uso.";

// Every refusal goes through here, so oferecido is false and the text is the reason shown.
TReprocessamento Recusa(std::string motivo) { return {false, std::move(motivo)}; }

// A row that ended: its answer was given.
TReprocessamento Concluida(const TEstadoRequisicao& estado, const TDescritorTipoRequisicao& descritor) {
  // The order of the tests matters: the two mail codes come first because they describe the mail
  // whatever kind of request it followed. Only then does the kind choose between a finished mail
  // request, an answer given to the ERP and a plain conclusion.
  const std::string codigo = CodigoEntreParenteses(estado.codigo);
  if (estado.codigo == TCodigoPexo::cpEmailPendente)
    return Recusa("Envio do e-mail em andamento no servidor" + codigo +
                  ". Se o servidor parou, o e-mail é enviado de novo quando ele reiniciar.");
  if (estado.codigo == TCodigoPexo::cpEmailFalhou)
    return Recusa("O e-mail não foi enviado" + codigo + "." + kEnviarEmail);
  if (descritor.reprocessamento == TRegraReprocessamento::PedidoDoMonitor)
    return Recusa("Envio de e-mail já concluído pelo servidor" + codigo + "." + kEnviarEmail);
  if (descritor.RespondeAoErp())
    return Recusa("Requisição já respondida ao ERP" + codigo + "." + kNovaRequisicao);
  return Recusa("Requisição já concluída pelo servidor" + codigo + "." + kNovaRequisicao);
}

// A row that ended in error (3).
TReprocessamento EncerradaComErro(const TEstadoRequisicao& estado, const TDescritorTipoRequisicao& descritor) {
  // Two ways to the same refusal: the kind's rule leaves the retry to the finalization, or the
  // status code says that writing the return is what failed.
  if (descritor.reprocessamento == TRegraReprocessamento::PelaFinalizacao ||
      estado.codigo == TCodigoPexo::cpGravacaoRetorno)
    return Recusa("Aguardando o servidor: a resposta ao ERP é gravada na próxima verificação.");
  if (descritor.reprocessamento == TRegraReprocessamento::PedidoDoMonitor)
    return Recusa("Aguardando o servidor: a requisição é finalizada na próxima verificação.");
  // The one place where reprocessing is offered.
  return {true, "Requisição encerrada com erro: pode ser reprocessada."};
}

}  // namespace

// The situation a reprocessed request goes back to, which is its kind's starting one. Empty for an
// unknown kind or one whose rule is Nenhuma, the same test AvaliaReprocessamento opens with.
std::optional<int> SituacaoReprocessamento(const std::string& tipoKind) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  if (!descritor || descritor->reprocessamento == TRegraReprocessamento::Nenhuma) return std::nullopt;
  return Numero(descritor->inicio);
}

TReprocessamento AvaliaReprocessamento(const TEstadoRequisicao& estado) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(estado.tipoKind);
  // The kind is judged before the situation, so a kind that is never reprocessed gets this answer
  // even when its row ended in error. An empty kind has its own text, as there is no name to
  // quote.
  if (!descritor || descritor->reprocessamento == TRegraReprocessamento::Nenhuma)
    return Recusa(estado.tipoKind.empty()
                      ? std::string("O servidor não reprocessa requisições sem tipo.") + kNovaRequisicao
                      : "O servidor não reprocessa requisições do tipo " + estado.tipoKind + "." + kNovaRequisicao);
  // A missing situation is looked up as -1; the branch below then tells a null from a number that
  // is not known.
  const std::optional<TSituacaoRequisicao> situacao = SituacaoDeNumero(estado.situacao.value_or(-1));
  if (!situacao) {
    if (!estado.situacao) return Recusa("Requisição sem situação definida: não pode ser reprocessada.");
    return Recusa("Situação " + std::to_string(*estado.situacao) +
                  " desconhecida: a requisição não pode ser reprocessada.");
  }
  using enum TSituacaoRequisicao;
  // Each case returns, and there is no default branch, so a compiler that checks enum switches can
  // point out a situation added later. The line after the switch answers for a value outside the
  // list.
  switch (*situacao) {
    case srRecebida:
      // Same situation, different wait: with this code the request was already sent and its result
      // is still to be confirmed.
      if (estado.codigo == TCodigoPexo::cpEnvioSemResposta)
        return Recusa("Aguardando a SEFAZ: o servidor confirma o resultado na próxima verificação.");
      return Recusa("Aguardando o servidor: a requisição é atendida na próxima verificação.");
    case srEmProcessamento:
      return Recusa("Em atendimento pelo servidor.");
    case srAguardandoRetorno:
      return Recusa("Aguardando o resultado do lote na SEFAZ: o servidor o consulta na próxima verificação.");
    case srErro:
      return EncerradaComErro(estado, *descritor);
    case srAutorizada:
      return Recusa("Aguardando a impressão pelo servidor.");
    case srAguardandoFinalizacao:
      return Recusa("Aguardando a finalização pelo servidor.");
    case srFinalizada:
      return Concluida(estado, *descritor);
  }
  return Recusa("Situação desconhecida: a requisição não pode ser reprocessada.");
}

// Nulls are kept apart from zero: a null situation becomes an empty optional and a null code an
// empty TCodigoStatus, which the messages then leave out.
TEstadoRequisicao EstadoDaLinha(const std::string& tipoKind, const TValor& situacao, const TValor& codigo) {
  return {tipoKind, situacao.IsNull() ? std::nullopt : std::optional<int>(static_cast<int>(situacao.AsLargeInt())),
          codigo.IsNull() ? TCodigoStatus() : TCodigoStatus(static_cast<int>(codigo.AsLargeInt()))};
}

std::optional<TEstadoRequisicao> LeEstadoRequisicao(const std::shared_ptr<TConexao>& conexao,
                                                    std::int64_t sequencia) {
  TParams params;
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  const TResultado resultado = conexao->Consulta(
      "select TIPO_KIND, SITUACAO, CODIGO_STATUS\n"
      "  from QZEV_REQANDAMENTO \n"
      " where SEQUENCIA = :SEQUENCIA\n"
      "FOR READ ONLY",
      params, 1);
  // No row with this SEQUENCIA gives an empty result, which is different from a row whose
  // situation is null.
  if (resultado.linhas.empty()) return std::nullopt;
  const TLinhaConsulta linha(resultado, 0);
  return EstadoDaLinha(linha["TIPO_KIND"].AsString(), linha["SITUACAO"], linha["CODIGO_STATUS"]);
}

// `estado` is the state the decision was based on, not one read again here.
bool Reprocessa(const std::shared_ptr<TConexao>& conexao, std::int64_t sequencia, const TEstadoRequisicao& estado) {
  const std::optional<int> nova = SituacaoReprocessamento(estado.tipoKind);
  const auto julgada = SituacaoDeNumero(estado.situacao.value_or(-1));
  const auto para = SituacaoDeNumero(nova.value_or(-1));
  // Calling this for a request that is not offered is a programming error, hence logic_error:
  // callers must ask AvaliaReprocessamento first. `para` is also empty when the kind has no
  // situation to go back to.
  if (!para || !julgada || !AvaliaReprocessamento(estado).oferecido)
    throw std::logic_error("Reprocessamento de uma requisição que não é oferecida");
  // The kind, situation and code that were judged go along with the new situation, and the result
  // of the call is returned as it is.
  return ReprocessaRequisicao(
      *conexao, sequencia, {estado.tipoKind, *julgada, estado.codigo}, *para);
}
