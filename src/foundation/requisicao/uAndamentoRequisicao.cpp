#include "foundation/requisicao/uAndamentoRequisicao.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/dados/uDadosTransacao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "foundation/requisicao/uSequenciaRequisicao.h"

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

// Writes the named fields of the row `sequencia` where `condicao` (SQL on
// the row's columns, its values in `params`) holds; the rows written.
std::int64_t Escreve(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos,
                     const std::string& condicao, TParams params) {
  std::string sql;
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
  if (sql.empty()) return 0;
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  sql += " where SEQUENCIA = :SEQUENCIA";
  // The move is checked by the statement itself, so no other writer comes
  // between the check and the write.
  if (!condicao.empty()) sql += " and " + condicao;
  return banco.Executa(sql, params);
}

[[noreturn]] void RecusaMudanca(std::int64_t sequencia, int de, int para) {
  throw std::logic_error("Mudança de situação não permitida - Req: [" + std::to_string(sequencia) + "] - de [" +
                         std::to_string(de) + "] para [" + std::to_string(para) + "]");
}

// Inserts the row at `situacao` with the next SEQUENCIA, then runs
// `aoGravar` with it, all in one transaction.
std::int64_t Insere(TConexao& banco, const TNovaRequisicao& nova, int situacao,
                    const std::function<void(std::int64_t)>& aoGravar) {
  std::int64_t sequencia = 0;
  EmTransacao(banco, [&] {
    sequencia = SequenciaRequisicao(banco);
    const std::pair<const char*, TValor> colunas[] = {
        {"SEQUENCIA", TValor::Inteiro(sequencia)},
        {"KIND", TValor::Inteiro(nova.Kind)},
        {"TIPO_KIND", TValor::Texto(nova.TipoKind)},
        {"ID_ENVIO", TValor::Inteiro(nova.IdEnvio)},
        {"CHAVE_NFE", TValor::Texto(nova.Chave)},
        {"EMITENTE", TValor::Texto(nova.Emitente)},
        {"DATA_HORA", TValor::DataHora(nova.DataHora)},
        {"CODIGO_STATUS", TValor::Inteiro(nova.Codigo)},
        {"DESCR_STATUS", TValor::Memo(nova.Descricao)},
        {"VERSAO", TValor::Texto(nova.Versao)},
        {"SITUACAO", TValor::Inteiro(situacao)},
        {"MSG_ENTRADA", nova.MsgEntrada ? TValor::Memo(*nova.MsgEntrada) : TValor()},
        {"XML_ORIGINAL", TValor::Memo(nova.XmlOriginal)},
        {"EMAIL_ENVIO", TValor::Texto(nova.Email)},
        {"IMPRESSORA", TValor::Texto(nova.Impressora)},
        {"COPIA", TValor::Inteiro(nova.Copia)},
        {"ID_SERVER", TValor::Texto(nova.IdServer)},
        {"ID_INSTANCIA", TValor::Texto(nova.IdInstancia)},
    };
    std::string nomes, valores;
    TParams params;
    for (const auto& [nome, valor] : colunas) {
      nomes += (nomes.empty() ? "" : ", ") + std::string(nome);
      valores += (valores.empty() ? ":" : ", :") + std::string(nome);
      params.Add(nome).SetValue(valor);
    }
    params.ParamByName("MSG_ENTRADA").SetDataType(ftMemo);  // announced as text, also when null
    banco.Executa("insert into QZEV_REQANDAMENTO (" + nomes + ") values (" + valores + ")", params);
    if (aoGravar) aoGravar(sequencia);
  });
  return sequencia;
}

}  // namespace

bool MudancaPermitida(int de, int para) {
  for (int origem : Origens(para))
    if (origem == de) return true;
  return false;
}

void AtualizaRequisicao(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos) {
  const std::string condicao =
      campos.Situacao ? "SITUACAO in (" + ListaSql(Origens(*campos.Situacao)) + ")" : std::string();
  if (Escreve(banco, sequencia, campos, condicao, {}) > 0 || !campos.Situacao) return;
  TParams linha;
  linha.Add("SEQUENCIA").SetAsInteger(sequencia);
  const TResultado atual = banco.Consulta("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = :SEQUENCIA", linha);
  if (atual.linhas.empty()) return;  // no such row: nothing to write, as before
  RecusaMudanca(sequencia, atual.linhas.front().front().AsInteger(), *campos.Situacao);
}

int SituacaoInicial(const std::string& tipoKind) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  return descritor ? descritor->inicio : srRecebida;
}

bool EntradaPermitida(const std::string& tipoKind, int situacao) {
  return situacao == SituacaoInicial(tipoKind) || situacao == srErro || situacao == srRespostaPendente;
}

std::int64_t InsereRequisicao(TConexao& banco, const TNovaRequisicao& nova, const std::function<void()>& aoGravar) {
  if (!EntradaPermitida(nova.TipoKind, nova.Situacao))
    throw std::logic_error("Entrada de requisição não permitida - Tipo: [" + nova.TipoKind + "] - situação [" +
                           std::to_string(nova.Situacao) + "]");
  return Insere(banco, nova, nova.Situacao, [&](std::int64_t) {
    if (aoGravar) aoGravar();
  });
}

std::int64_t InsereParaFinalizacao(TConexao& banco, const TNovaRequisicao& nova) {
  return Insere(banco, nova, srFinalizada, [&](std::int64_t sequencia) {
    // The row this transaction inserted is the only one at 9 it may reopen.
    Escreve(banco, sequencia, {.Situacao = srRespostaPendente}, "SITUACAO = 9", {});
  });
}

bool ReprocessamentoPermitido(const std::string& tipoKind, int de, int para) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  return descritor && descritor->reprocessamento == TRegraReprocessamento::VoltaAoInicio && de == srErro &&
         para == descritor->inicio;
}

bool ReprocessaRequisicao(TConexao& banco, std::int64_t sequencia, const TEstadoJulgado& julgado, int para) {
  if (!ReprocessamentoPermitido(julgado.TipoKind, julgado.Situacao, para))
    RecusaMudanca(sequencia, julgado.Situacao, para);
  TParams params;
  params.Add("TIPO_KIND").SetAsString(julgado.TipoKind);
  params.Add("JULGADA").SetAsInteger(julgado.Situacao);
  std::string condicao = "TIPO_KIND = :TIPO_KIND and SITUACAO = :JULGADA and CODIGO_STATUS is null";
  if (julgado.Codigo) {
    condicao = "TIPO_KIND = :TIPO_KIND and SITUACAO = :JULGADA and CODIGO_STATUS = :CODIGO";
    params.Add("CODIGO").SetAsInteger(*julgado.Codigo);
  }
  return Escreve(banco, sequencia, {.Situacao = para}, condicao, std::move(params)) > 0;
}

TRecuperacaoRequisicoes RecuperaRequisicoesTomadas(TConexao& banco, const std::string& tiposEnvio) {
  TRecuperacaoRequisicoes recuperacao;
  TParams aguardam;
  aguardam.Add("CODIGO_STATUS").SetAsInteger(Numero(TCodigoPexo::cpEnvioSemResposta));
  aguardam.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompidoEnviado);
  recuperacao.aConfirmar = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 0, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1 and XML_ENVIADO is not null and " +
          tiposEnvio,
      aguardam);
  recuperacao.reenviadas =
      banco.Executa("update QZEV_REQANDAMENTO set SITUACAO = 0 where SITUACAO = 1 and " + tiposEnvio);
  TParams params;
  params.Add("CODIGO_STATUS").SetAsInteger(Numero(TCodigoPexo::cpProcessamentoInterrompido));
  params.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompido);
  recuperacao.encerradas = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 3, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1",
      params);
  return recuperacao;
}
