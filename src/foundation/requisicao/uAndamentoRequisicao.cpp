#include "foundation/requisicao/uAndamentoRequisicao.h"

#include <stdexcept>
#include <vector>

#include "foundation/requisicao/uPexoCodigos.h"

namespace {

// The states a row may come from, by the state it moves to.
const std::vector<int>& Origens(int para) {
  static const std::vector<int> kNenhuma;
  static const std::vector<int> kTomada = {srRecebida, srEmProcessamento};
  static const std::vector<int> kEnvio = {srRecebida, srEmProcessamento, srAguardandoRetorno};
  static const std::vector<int> kAutorizada = {srRecebida, srEmProcessamento, srAguardandoRetorno, srAutorizada};
  static const std::vector<int> kAberta = {srRecebida, srEmProcessamento, srAguardandoRetorno,
                                           srErro,     srAutorizada,      srImpressa};
  static const std::vector<int> kQualquer = {srRecebida, srEmProcessamento, srAguardandoRetorno, srErro,
                                             srAutorizada, srImpressa, srFinalizada};
  switch (para) {
    case srRecebida:
    case srAguardandoRetorno:
      return kEnvio;
    case srEmProcessamento:
      return kTomada;
    case srAutorizada:
      return kAutorizada;
    case srErro:
    case srImpressa:
      return kAberta;
    case srFinalizada:
      return kQualquer;
    default:
      return kNenhuma;
  }
}

std::string ListaSql(const std::vector<int>& situacoes) {
  std::string lista;
  for (int situacao : situacoes) lista += (lista.empty() ? "" : ", ") + std::to_string(situacao);
  return lista;
}

}  // namespace

bool MudancaPermitida(int de, int para) {
  for (int origem : Origens(para))
    if (origem == de) return true;
  return false;
}

void AtualizaRequisicao(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos) {
  std::string sql;
  TParams params;
  auto coluna = [&](const char* nome, const TValor& valor) {
    sql += (sql.empty() ? "update QZEV_REQANDAMENTO set " : ", ") + std::string(nome) + " = :" + nome;
    params.Add(nome).SetValue(valor);
  };
  if (campos.Situacao) coluna("SITUACAO", TValor::Inteiro(*campos.Situacao));
  if (campos.Codigo) coluna("CODIGO_STATUS", TValor::Inteiro(*campos.Codigo));
  if (campos.Descricao) coluna("DESCR_STATUS", TValor::Memo(*campos.Descricao));
  if (campos.XmlRetorno) coluna("XML_RETORNO", TValor::Memo(*campos.XmlRetorno));
  if (campos.Recibo) coluna("RECIBO_ENVIO", TValor::Texto(*campos.Recibo));
  if (campos.XmlEnviado) coluna("XML_ENVIADO", TValor::Memo(*campos.XmlEnviado));
  if (sql.empty()) return;
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  sql += " where SEQUENCIA = :SEQUENCIA";
  // The move is checked by the statement itself, so no other writer comes
  // between the check and the write.
  if (campos.Situacao) sql += " and SITUACAO in (" + ListaSql(Origens(*campos.Situacao)) + ")";
  if (banco.Executa(sql, params) > 0 || !campos.Situacao) return;
  TParams linha;
  linha.Add("SEQUENCIA").SetAsInteger(sequencia);
  const TResultado atual = banco.Consulta("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = :SEQUENCIA", linha);
  if (atual.linhas.empty()) return;  // no such row: nothing to write, as before
  throw std::logic_error("Mudança de situação não permitida - Req: [" + std::to_string(sequencia) + "] - de [" +
                         std::to_string(atual.linhas.front().front().AsInteger()) + "] para [" +
                         std::to_string(*campos.Situacao) + "]");
}

TRecuperacaoRequisicoes RecuperaRequisicoesTomadas(TConexao& banco, const std::string& tiposEnvio) {
  TRecuperacaoRequisicoes recuperacao;
  TParams aguardam;
  aguardam.Add("CODIGO_STATUS").SetAsInteger(Numero(cpEnvioSemResposta));
  aguardam.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompidoEnviado);
  recuperacao.aConfirmar = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 0, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1 and XML_ENVIADO is not null and " +
          tiposEnvio,
      aguardam);
  recuperacao.reenviadas =
      banco.Executa("update QZEV_REQANDAMENTO set SITUACAO = 0 where SITUACAO = 1 and " + tiposEnvio);
  TParams params;
  params.Add("CODIGO_STATUS").SetAsInteger(Numero(cpProcessamentoInterrompido));
  params.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompido);
  recuperacao.encerradas = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 3, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1",
      params);
  return recuperacao;
}
