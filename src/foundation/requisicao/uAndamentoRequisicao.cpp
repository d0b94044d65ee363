/*
 * Guards the life of a request row in QZEV_REQANDAMENTO: which state it may enter at, which moves
 * it may make and who may still write to it. Updates with chosen fields go through Escreve, which
 * puts the expected state into the statement's own WHERE, so a row that has moved on is simply not
 * matched and the caller learns it from the count. Inserts share Insere, which takes the number,
 * writes the row and runs the caller's extra step in one transaction. Recovery of interrupted rows
 * is apart: it runs three fixed statements whose order matters. No state is held in memory between
 * calls.
 */
#include "foundation/requisicao/uAndamentoRequisicao.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/dados/uDadosTransacao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uRequisicaoMovida.h"
#include "foundation/requisicao/uSequenciaRequisicao.h"
#include "foundation/texto/uPexoCodigos.h"

namespace {

using enum TSituacaoRequisicao;
using TSituacoes = std::vector<TSituacaoRequisicao>;

// The states a row may come from, by the state it moves to; none leaves 9.
const TSituacoes &Origens(TSituacaoRequisicao para) {
  // A state listed among its own origins may be written again without moving, as srEmProcessamento
  // is here; srErro is missing, so a failed row is not taken again by this route, only through
  // ReprocessaRequisicao.
  static const TSituacoes kTomada = {srRecebida, srEmProcessamento};
  static const TSituacoes kEnvio = {srRecebida, srEmProcessamento,
                                    srAguardandoRetorno};
  static const TSituacoes kAutorizada = {srRecebida, srEmProcessamento,
                                         srAguardandoRetorno, srAutorizada};
  // Holds each state named in the switch below except srFinalizada. As it also serves moves to
  // srFinalizada, finishing a row twice is refused.
  static const TSituacoes kAberta = {
      srRecebida, srEmProcessamento, srAguardandoRetorno,
      srErro,     srAutorizada,      srAguardandoFinalizacao};
  switch (para) {
    case srRecebida:
    case srAguardandoRetorno:
      return kEnvio;
    case srEmProcessamento:
      return kTomada;
    case srAutorizada:
      return kAutorizada;
    case srErro:
    case srAguardandoFinalizacao:
    case srFinalizada:
      return kAberta;
  }
  // Reached only by a value that is none of the enumerators, which a cast can produce; it gets the
  // widest list, still without srFinalizada.
  return kAberta;
}

bool Contem(const TSituacoes &situacoes, TSituacaoRequisicao situacao) {
  return std::find(situacoes.begin(), situacoes.end(), situacao) !=
         situacoes.end();
}

// States numbered 0 and 1 give "0, 1". An empty list gives an empty text, which would make "in ()"
// invalid SQL, so AtualizaRequisicao replaces the whole condition in that case.
std::string ListaSql(const TSituacoes &situacoes) {
  std::string lista;
  for (TSituacaoRequisicao situacao : situacoes)
    lista += (lista.empty() ? "" : ", ") + std::to_string(Numero(situacao));
  return lista;
}

// Writes the named fields of the row `sequencia` where `condicao` (SQL on
// the row's columns, its values in `params`) holds; the rows written, -1
// when there is nothing to write.
std::int64_t Escreve(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos,
                     const std::string& condicao, TParams params) {
  std::string sql;
  // Uses the column's name as the parameter's name too. Values that a caller's condition brings in
  // `params` therefore need names other than the columns written, or the old and the new value
  // would share one name. The first call opens the statement and later ones add a comma: with only
  // Codigo set the text is "update QZEV_REQANDAMENTO set CODIGO_STATUS = :CODIGO_STATUS".
  auto coluna = [&](const char* nome, const TValor& valor) {
    sql += (sql.empty() ? "update QZEV_REQANDAMENTO set " : ", ") + std::string(nome) + " = :" + nome;
    params.Add(nome).SetValue(valor);
  };
  if (campos.Situacao)
    coluna("SITUACAO", TValor::Inteiro(Numero(*campos.Situacao)));
  if (campos.Codigo) coluna("CODIGO_STATUS", TValor::Inteiro(campos.Codigo->Numero()));
  if (campos.Descricao) coluna("DESCR_STATUS", TValor::Memo(*campos.Descricao));
  if (campos.XmlRetorno) coluna("XML_RETORNO", TValor::Memo(*campos.XmlRetorno));
  if (campos.Recibo) coluna("RECIBO_ENVIO", TValor::Texto(*campos.Recibo));
  if (campos.XmlEnviado) coluna("XML_ENVIADO", TValor::Memo(*campos.XmlEnviado));
  // Tested before the WHERE is added, while an empty text still means that no field was given. The
  // -1 keeps this apart from 0, a statement that ran and matched no row.
  if (sql.empty())
    return -1;
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  sql += " where SEQUENCIA = :SEQUENCIA";
  // The expected state is checked by the statement itself, so no other
  // writer comes between the check and the write.
  sql += " and " + condicao;
  return banco.Executa(sql, params);
}

std::string TextoMudancaRecusada(std::int64_t sequencia, int de, TSituacaoRequisicao para) {
  return "Mudança de situação não permitida - Req: [" + std::to_string(sequencia) + "] - de [" +
         std::to_string(de) + "] para [" + std::to_string(Numero(para)) + "]";
}

[[noreturn]] void RecusaMudanca(std::int64_t sequencia, int de, TSituacaoRequisicao para) {
  throw std::logic_error(TextoMudancaRecusada(sequencia, de, para));
}

// Takes the state found and the states expected, for writes that keep the state. ERequisicaoMovida
// lets a caller tell a row that is elsewhere from the std::logic_error of RecusaMudanca, raised
// for a move the rules forbid.
[[noreturn]] void RecusaEscrita(std::int64_t sequencia, int encontrada,
                                const TSituacoes &esperadas) {
  throw ERequisicaoMovida("Escrita não permitida - Req: [" +
                         std::to_string(sequencia) + "] - na situação [" +
                         std::to_string(encontrada) + "], esperada [" +
                         ListaSql(esperadas) + "]");
}

// The states the write `campos` expects the row in (none: it names none).
TSituacoes Esperadas(const TCamposRequisicao &campos) {
  // Without a new state, only the caller's expected state counts. With a new state alone, any
  // allowed origin will do. With both, the expected one narrows the origins if it is among them:
  // moving to srAutorizada from an expected srErro gives an empty list, so nothing can match.
  if (!campos.Situacao)
    return campos.Esperada ? TSituacoes{*campos.Esperada} : TSituacoes{};
  if (!campos.Esperada)
    return Origens(*campos.Situacao);
  return Contem(Origens(*campos.Situacao), *campos.Esperada)
             ? TSituacoes{*campos.Esperada}
             : TSituacoes{};
}

// Inserts the row at `situacao` with the next SEQUENCIA, then runs
// `aoGravar` with it, all in one transaction.
std::int64_t Insere(TConexao &banco, const TNovaRequisicao &nova,
                    TSituacaoRequisicao situacao,
                    const std::function<void(std::int64_t)> &aoGravar) {
  // Set inside the transaction's lambda and returned after it, so the caller gets the number once
  // EmTransacao has returned.
  std::int64_t sequencia = 0;
  EmTransacao(banco, [&] {
    sequencia = SequenciaRequisicao(banco);
    // The SITUACAO written is the `situacao` argument, not nova.Situacao; InsereParaFinalizacao
    // depends on this.
    const std::pair<const char *, TValor> colunas[] = {
        {"SEQUENCIA", TValor::Inteiro(sequencia)},
        {"KIND", TValor::Inteiro(nova.Kind)},
        {"TIPO_KIND", TValor::Texto(nova.TipoKind)},
        {"ID_ENVIO", TValor::Inteiro(nova.IdEnvio)},
        {"CHAVE_NFE", TValor::Texto(nova.Chave)},
        {"EMITENTE", TValor::Texto(nova.Emitente)},
        {"DATA_HORA", TValor::DataHora(nova.DataHora)},
        {"CODIGO_STATUS", TValor::Inteiro(nova.Codigo.Numero())},
        {"DESCR_STATUS", TValor::Memo(nova.Descricao)},
        {"VERSAO", TValor::Texto(nova.Versao)},
        {"SITUACAO", TValor::Inteiro(Numero(situacao))},
        {"MSG_ENTRADA",
         nova.MsgEntrada ? TValor::Memo(*nova.MsgEntrada) : TValor()},
        {"XML_ORIGINAL", TValor::Memo(nova.XmlOriginal)},
        {"EMAIL_ENVIO", TValor::Texto(nova.Email)},
        {"IMPRESSORA", TValor::Texto(nova.Impressora)},
        {"COPIA", TValor::Inteiro(nova.Copia)},
        {"ID_SERVER", TValor::Texto(nova.IdServer)},
        {"ID_INSTANCIA", TValor::Texto(nova.IdInstancia)},
    };
    std::string nomes, valores;
    TParams params;
    // Names and placeholders grow in the same pass, so the two lists keep the same order:
    // "SEQUENCIA, KIND" beside ":SEQUENCIA, :KIND".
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

// A number that belongs to no state gives nullopt instead of being cast into an enumerator that
// does not exist.
std::optional<TSituacaoRequisicao> SituacaoDeNumero(int numero) {
  for (TSituacaoRequisicao situacao :
       {srRecebida, srEmProcessamento, srAguardandoRetorno, srErro,
        srAutorizada, srAguardandoFinalizacao, srFinalizada})
    if (Numero(situacao) == numero)
      return situacao;
  return std::nullopt;
}

TCodigoStatus CodigoStatusLido(const TValor& codigoStatus) {
  return codigoStatus.IsNull() ? TCodigoStatus() : TCodigoStatus(codigoStatus.AsInteger());
}

// Answers from the same table the writes use. Every state but srFinalizada may be repeated, and
// srAguardandoRetorno may go back to srRecebida but not to srEmProcessamento.
bool MudancaPermitida(TSituacaoRequisicao de, TSituacaoRequisicao para) {
  return Contem(Origens(para), de);
}

void AtualizaRequisicao(TConexao& banco, std::int64_t sequencia, const TCamposRequisicao& campos) {
  const TSituacoes esperadas = Esperadas(campos);
  // A row at 9 takes no write; a write that names no state, or a move named
  // from a state it is not allowed from, expects none.
  const std::string condicao =
      esperadas.empty() || Contem(esperadas, srFinalizada)
          ? "1 = 0"
          : "SITUACAO in (" + ListaSql(esperadas) + ")";
  const std::int64_t escritas = Escreve(banco, sequencia, campos, condicao, {});
  if (escritas < 0)
    return; // nothing to write
  // Comes after the write so that a call with no fields at all returns quietly; by now the
  // condition was "1 = 0" and nothing was changed.
  if (!campos.Situacao && !campos.Esperada)
    throw std::logic_error("Escrita sem a situação esperada - Req: [" +
                           std::to_string(sequencia) + "]");
  if (escritas > 0)
    return;
  // The state is read only to word the refusal: the decision was already made by the UPDATE.
  TParams linha;
  linha.Add("SEQUENCIA").SetAsInteger(sequencia);
  const TResultado atual = banco.Consulta("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = :SEQUENCIA", linha);
  if (atual.linhas.empty()) return;  // no such row: nothing to write, as before
  const int encontrada = atual.linhas.front().front().AsInteger();
  if (campos.Situacao)
    throw ERequisicaoMovida(TextoMudancaRecusada(sequencia, encontrada, *campos.Situacao));
  RecusaEscrita(sequencia, encontrada, esperadas);
}

// Changes the code and description only while the row still has the state and code the caller
// read; false means it no longer does, and nothing is thrown. The state itself stays, so the table
// of moves is not consulted.
bool AnotaEmailDaRequisicao(TConexao &banco, std::int64_t sequencia,
                            TSituacaoRequisicao situacao,
                            TCodigoStatus codigoLido, TCodigoStatus codigo,
                            const std::string &descricao) {
  TParams params;
  params.Add("LIDA").SetAsInteger(Numero(situacao));
  // A null code needs its own test because "= null" matches no row in SQL. LIDA and CODIGO_LIDO
  // are named apart from the columns, as CODIGO_STATUS is also the parameter of the new value.
  std::string condicao = "SITUACAO = :LIDA and CODIGO_STATUS is null";
  if (!codigoLido.Vazio()) {
    condicao = "SITUACAO = :LIDA and CODIGO_STATUS = :CODIGO_LIDO";
    params.Add("CODIGO_LIDO").SetAsInteger(codigoLido.Numero());
  }
  return Escreve(banco, sequencia, {.Codigo = codigo, .Descricao = descricao},
                 condicao, std::move(params)) > 0;
}

TSituacaoRequisicao SituacaoInicial(const std::string& tipoKind) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  // A kind without a descriptor starts at srRecebida.
  return descritor ? descritor->inicio : TSituacaoRequisicao::srRecebida;
}

// srErro and srAguardandoFinalizacao are accepted for any kind, even an unknown one; any other
// state must be the kind's own start.
bool EntradaPermitida(const std::string &tipoKind,
                      TSituacaoRequisicao situacao) {
  return situacao == SituacaoInicial(tipoKind) || situacao == srErro ||
         situacao == srAguardandoFinalizacao;
}

std::int64_t InsereRequisicao(TConexao& banco, const TNovaRequisicao& nova, const std::function<void()>& aoGravar) {
  if (!EntradaPermitida(nova.TipoKind, nova.Situacao))
    throw std::logic_error("Entrada de requisição não permitida - Tipo: [" +
                           nova.TipoKind + "] - situação [" +
                           std::to_string(Numero(nova.Situacao)) + "]");
  return Insere(banco, nova, nova.Situacao, [&](std::int64_t) {
    if (aoGravar) aoGravar();
  });
}

// The row enters at 9 and is moved to srAguardandoFinalizacao inside the same transaction. Escreve
// is called directly because AtualizaRequisicao refuses every row at 9; EntradaPermitida is not
// asked and nova.Situacao is ignored.
std::int64_t InsereParaFinalizacao(TConexao& banco, const TNovaRequisicao& nova) {
  return Insere(
      banco, nova, TSituacaoRequisicao::srFinalizada,
      [&](std::int64_t sequencia) {
        // The row this transaction inserted is the only one at 9 it may reopen.
        Escreve(banco, sequencia,
                {.Situacao = TSituacaoRequisicao::srAguardandoFinalizacao},
                "SITUACAO = 9", {});
      });
}

// Only from srErro, only to the kind's start, and only for a kind whose rule is VoltaAoInicio; an
// unknown kind is refused.
bool ReprocessamentoPermitido(const std::string& tipoKind, TSituacaoRequisicao de, TSituacaoRequisicao para) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  return descritor && descritor->reprocessamento == TRegraReprocessamento::VoltaAoInicio &&
         de == TSituacaoRequisicao::srErro && para == descritor->inicio;
}

// A move the rules forbid throws std::logic_error before any SQL. False means the row no longer
// has the kind, state and code that were judged, so another writer got there first and this call
// changed nothing.
bool ReprocessaRequisicao(TConexao &banco, std::int64_t sequencia,
                          const TEstadoJulgado &julgado,
                          TSituacaoRequisicao para) {
  if (!ReprocessamentoPermitido(julgado.TipoKind, julgado.Situacao, para))
    RecusaMudanca(sequencia, Numero(julgado.Situacao), para);
  TParams params;
  params.Add("TIPO_KIND").SetAsString(julgado.TipoKind);
  params.Add("JULGADA").SetAsInteger(Numero(julgado.Situacao));
  std::string condicao = "TIPO_KIND = :TIPO_KIND and SITUACAO = :JULGADA and CODIGO_STATUS is null";
  if (!julgado.Codigo.Vazio()) {
    condicao = "TIPO_KIND = :TIPO_KIND and SITUACAO = :JULGADA and CODIGO_STATUS = :CODIGO";
    params.Add("CODIGO").SetAsInteger(julgado.Codigo.Numero());
  }
  // Goes around AtualizaRequisicao, whose origins for srRecebida leave out srErro and would refuse
  // a return to that start.
  return Escreve(banco, sequencia, {.Situacao = para}, condicao, std::move(params)) > 0;
}

// Takes every row at 1 as interrupted, with no check of who holds it, so it must not run while a
// request is being processed. `tiposEnvio` is SQL text placed after "and": it cannot be empty, and
// an "or" in it needs its own parentheses.
TRecuperacaoRequisicoes RecuperaRequisicoesTomadas(TConexao& banco, const std::string& tiposEnvio) {
  TRecuperacaoRequisicoes recuperacao;
  TParams aguardam;
  aguardam.Add("CODIGO_STATUS").SetAsInteger(Numero(TCodigoPexo::cpEnvioSemResposta));
  aguardam.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompidoEnviado);
  // Must run first: rows with XML_ENVIADO filled get the code and text of a send without an
  // answer. The next statement does not look at that column and would otherwise return them to 0
  // without this mark.
  recuperacao.aConfirmar = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 0, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1 and XML_ENVIADO is not null and " +
          tiposEnvio,
      aguardam);
  // What is left of these kinds has no XML_ENVIADO; it goes back to 0 with its code and
  // description untouched.
  recuperacao.reenviadas =
      banco.Executa("update QZEV_REQANDAMENTO set SITUACAO = 0 where SITUACAO = 1 and " + tiposEnvio);
  TParams params;
  params.Add("CODIGO_STATUS").SetAsInteger(Numero(TCodigoPexo::cpProcessamentoInterrompido));
  params.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompido);
  // Has no filter by kind, so it must come last: run earlier, it would also close at 3 the rows
  // the first two return to 0.
  recuperacao.encerradas = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 3, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1",
      params);
  return recuperacao;
}
