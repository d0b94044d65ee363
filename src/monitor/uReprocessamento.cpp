#include "monitor/uReprocessamento.h"

#include <stdexcept>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "monitor/interno/uLinhaConsulta.h"

namespace {

// The kinds that answer the ERP with a line in qzevsaida.
bool RespondeAoErp(const std::string& tipoKind) {
  for (const char* tipo : {"ENVIO", "EVENTO", "CANCELAMENTO", "INUTILIZACAO", "CANCINUT"})
    if (tipoKind == tipo) return true;
  return false;
}

std::string CodigoEntreParenteses(const std::optional<int>& codigo) {
  return codigo ? " (código " + std::to_string(*codigo) + ")" : std::string();
}

constexpr const char* kNovaRequisicao = " Para repetir, envie uma nova requisição pelo ERP.";

TReprocessamento Recusa(std::string motivo) { return {false, std::move(motivo)}; }

// A row that ended: its answer was given.
TReprocessamento Concluida(const TEstadoRequisicao& estado) {
  const std::string codigo = CodigoEntreParenteses(estado.codigo);
  if (estado.codigo == Numero(TCodigoPexo::cpEmailPendente))
    return Recusa("Envio do e-mail em andamento no servidor" + codigo +
                  ". Se o servidor parou, o e-mail é enviado de novo quando ele reiniciar.");
  if (estado.tipoKind == "AQUISICAO")
    return Recusa("Envio de e-mail já concluído pelo servidor" + codigo +
                  ". Para enviar de novo, use \"Enviar E-mail\" na tela Autorização de Uso.");
  if (RespondeAoErp(estado.tipoKind))
    return Recusa("Requisição já respondida ao ERP" + codigo + "." + kNovaRequisicao);
  return Recusa("Requisição já concluída pelo servidor" + codigo + "." + kNovaRequisicao);
}

// A row that ended in error (3).
TReprocessamento EncerradaComErro(const TEstadoRequisicao& estado) {
  if (estado.tipoKind == "ENVIO" || estado.codigo == Numero(TCodigoPexo::cpGravacaoRetorno))
    return Recusa("Aguardando o servidor: a resposta ao ERP é gravada na próxima verificação.");
  if (estado.tipoKind == "AQUISICAO")
    return Recusa("Aguardando o servidor: a requisição é finalizada na próxima verificação.");
  return {true, "Requisição encerrada com erro: pode ser reprocessada."};
}

}  // namespace

std::optional<int> SituacaoReprocessamento(const std::string& tipoKind) {
  if (tipoKind == "AQUISICAO") return 8;
  if (tipoKind == "IMPRESSAO") return 4;
  for (const char* recebida : {"ENVIO", "CONSULTA", "EVENTO", "CANCELAMENTO", "CANCINUT", "INUTILIZACAO"})
    if (tipoKind == recebida) return 0;
  return std::nullopt;
}

TReprocessamento AvaliaReprocessamento(const TEstadoRequisicao& estado) {
  if (!SituacaoReprocessamento(estado.tipoKind))
    return Recusa(estado.tipoKind.empty()
                      ? std::string("O servidor não reprocessa requisições sem tipo.") + kNovaRequisicao
                      : "O servidor não reprocessa requisições do tipo " + estado.tipoKind + "." + kNovaRequisicao);
  switch (estado.situacao.value_or(-1)) {
    case 0:
      if (estado.codigo == Numero(TCodigoPexo::cpEnvioSemResposta))
        return Recusa("Aguardando a SEFAZ: o servidor confirma o resultado na próxima verificação.");
      return Recusa("Aguardando o servidor: a requisição é atendida na próxima verificação.");
    case 1:
      return Recusa("Em atendimento pelo servidor.");
    case 2:
      return Recusa("Aguardando o resultado do lote na SEFAZ: o servidor o consulta na próxima verificação.");
    case 3:
      return EncerradaComErro(estado);
    case 4:
      return Recusa("Aguardando a impressão pelo servidor.");
    case 8:
      return Recusa("Aguardando a finalização pelo servidor.");
    case 9:
      return Concluida(estado);
    default:
      if (!estado.situacao) return Recusa("Requisição sem situação definida: não pode ser reprocessada.");
      return Recusa("Situação " + std::to_string(*estado.situacao) +
                    " desconhecida: a requisição não pode ser reprocessada.");
  }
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
  if (resultado.linhas.empty()) return std::nullopt;
  const TLinhaConsulta linha(resultado, 0);
  const auto inteiro = [&](const char* coluna) -> std::optional<int> {
    const TValor& valor = linha[coluna];
    return valor.IsNull() ? std::nullopt : std::optional<int>(valor.AsInteger());
  };
  return TEstadoRequisicao{linha["TIPO_KIND"].AsString(), inteiro("SITUACAO"), inteiro("CODIGO_STATUS")};
}

bool Reprocessa(const std::shared_ptr<TConexao>& conexao, std::int64_t sequencia, const TEstadoRequisicao& estado) {
  const std::optional<int> nova = SituacaoReprocessamento(estado.tipoKind);
  const auto julgada = SituacaoDeNumero(estado.situacao.value_or(-1));
  const auto para = SituacaoDeNumero(nova.value_or(-1));
  if (!para || !julgada || !AvaliaReprocessamento(estado).oferecido)
    throw std::logic_error("Reprocessamento de uma requisição que não é oferecida");
  return ReprocessaRequisicao(
      *conexao, sequencia, {estado.tipoKind, *julgada, estado.codigo}, *para);
}
