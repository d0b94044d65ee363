/*
 * Reads the request table for the monitor: the list of requests that ended in error, and the long
 * texts of a single request. LeRequisicoesComErro turns the operator's choices into SQL conditions
 * and gives LinhaRequisicao to LeListaFiltrada as the converter from database row to grid row. The
 * column names that LinhaRequisicao reads must be in that select, because TLinhaConsulta throws
 * for a missing one.
 */
#include "monitor/uConsultaAndamento.h"

#include <charconv>
#include <tuple>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "monitor/interno/uLinhaConsulta.h"
#include "monitor/uConsultaMovimentacao.h"
#include "monitor/uFiltroMonitor.h"

namespace {

// The codes of a request that ended well (none, 0, or one of SEFAZ's that
// authorises, cancels, voids or registers); such rows are never listed.
std::vector<int> CodigosDeSucesso() {
  // Starts with 0, which is not among SEFAZ's codes but marks a request without an error.
  std::vector<int> codigos{0};
  for (const int codigo : CodigosSefaz({TSignificadoSefaz::Autorizada, TSignificadoSefaz::Cancelada,
                                        TSignificadoSefaz::Inutilizada, TSignificadoSefaz::EventoRegistrado}))
    codigos.push_back(codigo);
  return codigos;
}

// Null stays null instead of becoming an empty text, so the grid can tell the two apart.
TValor Texto(const TValor& valor) { return valor.IsNull() ? TValor() : TValor::Texto(valor.AsString()); }

// Null stays null here too and does not turn into 0, which for a status would read as a success.
TValor Inteiro(const TValor& valor) { return valor.IsNull() ? TValor() : TValor::Inteiro(valor.AsLargeInt()); }

// Cuts `tamanho` characters from offset `inicio` and reads them as a number: "000000123" gives
// 123. A key too short to reach the offset, or a piece with something other than a number in it,
// gives 0 and no error.
TValor NumeroCortado(const std::string& chave, std::size_t inicio, std::size_t tamanho) {
  const std::string trecho = inicio < chave.size() ? chave.substr(inicio, tamanho) : std::string();
  std::int64_t numero = 0;
  const auto [fim, erro] = std::from_chars(trecho.data(), trecho.data() + trecho.size(), numero);
  // from_chars stops at the first character it cannot use and still reports success, so "12A" is
  // only refused by checking that the end was reached.
  const bool inteiro = !trecho.empty() && erro == std::errc() && fim == trecho.data() + trecho.size();
  return TValor::Inteiro(inteiro ? numero : 0);
}

// A request row as the grid shows it.
LinhaRowSet LinhaRequisicao(const TLinhaConsulta& requisicao) {
  LinhaRowSet linha(kColunasAndamento);
  const std::string tipoKind = requisicao["TIPO_KIND"].AsString();
  const std::string chave = requisicao["CHAVE_NFE"].AsString();
  linha[kAndTipo] = TValor::Texto(RotuloTipoKind(tipoKind, ""));
  linha[kAndInstancia] = Texto(requisicao["ID_SERVER"]);
  linha[kAndBase] = Texto(requisicao["ID_INSTANCIA"]);
  // Both cells are filled from the one pair; they stay null when the kind of request has no number
  // in its key.
  std::tie(linha[kAndNota], linha[kAndSerie]) = NotaSerieDaChave(tipoKind, chave);
  linha[kAndChave] = Texto(requisicao["CHAVE_NFE"]);
  linha[kAndEmitente] = Texto(requisicao["EMITENTE"]);
  // With a null date the cell keeps the empty value it was created with.
  if (!requisicao["DATA_HORA"].IsNull()) linha[kAndDataHora] = TValor::DataHora(requisicao["DATA_HORA"].AsDateTime());
  linha[kAndStatus] = Inteiro(requisicao["CODIGO_STATUS"]);
  linha[kAndDescricao] = Texto(requisicao["DESCR_STATUS"]);
  linha[kAndSequencia] = Inteiro(requisicao["SEQUENCIA"]);
  linha[kAndTipoKind] = TValor::Texto(tipoKind);
  linha[kAndKind] = Inteiro(requisicao["KIND"]);
  linha[kAndIdEnvio] = Inteiro(requisicao["ID_ENVIO"]);
  linha[kAndEmailEnvio] = Texto(requisicao["EMAIL_ENVIO"]);
  linha[kAndSituacao] = Inteiro(requisicao["SITUACAO"]);
  return linha;
}

}  // namespace

// The descriptor of the request's kind says how its key is laid out. Offsets count from 0: in an
// NF-e key the series is at 22 to 24 and the number at 25 to 33. An unknown kind or an empty key
// gives two null values.
std::pair<TValor, TValor> NotaSerieDaChave(const std::string& tipoKind, const std::string& chave) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  if (chave.empty() || !descritor) return {};
  switch (descritor->chave) {
    case TChaveRequisicao::ChaveNfe: return {NumeroCortado(chave, 25, 9), NumeroCortado(chave, 22, 3)};
    case TChaveRequisicao::IdInutilizacao: return {NumeroCortado(chave, 32, 9), NumeroCortado(chave, 20, 3)};
    case TChaveRequisicao::Nenhuma: break;
  }
  return {};
}

TLeituraLista LeRequisicoesComErro(const std::shared_ptr<TConexao>& conexao, const TFiltroAndamento& campos) {
  // The conditions go by the column names of the alias "a", so the select below must keep that
  // alias.
  TFiltroSql filtro;
  filtro.ForaDosNumeros("a.CODIGO_STATUS", CodigosDeSucesso());
  filtro.Empresas("a.EMITENTE", campos.empresas);
  // Without a chosen kind no condition is added, and requests of each kind are listed.
  if (campos.tipoKind) filtro.Igual("a.TIPO_KIND", *campos.tipoKind);
  filtro.Periodo("a.DATA_HORA", campos.inicio, campos.fim);
  return LeListaFiltrada(
      *conexao,
      "select a.SEQUENCIA, a.TIPO_KIND, a.KIND, a.ID_ENVIO, a.CHAVE_NFE, a.ID_SERVER, a.ID_INSTANCIA,\n"
      "       a.EMITENTE, a.DATA_HORA, a.CODIGO_STATUS, a.DESCR_STATUS, a.EMAIL_ENVIO, a.SITUACAO\n"
      "  from qzev_reqandamento a",
      filtro, " where ", kRequisicoesMaisRecentes, LinhaRequisicao);
}

// Returns the texts in the order of `colunas`, which must name at least one column. No value at
// all means that the request no longer exists, whereas an empty text belongs to a request that is
// there.
std::optional<std::vector<std::string>> LeTextosRequisicao(const std::shared_ptr<TConexao>& conexao,
                                                           std::int64_t sequencia,
                                                           const std::vector<std::string>& colunas) {
  std::string lista;
  // Column names cannot be bound as parameters, so they become part of the statement as they
  // stand: two names A and B give "A, B". They must be real columns of the table; only the
  // sequence is bound.
  for (const std::string& coluna : colunas) lista += (lista.empty() ? "" : ", ") + coluna;
  TParams params;
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  const TResultado resultado = conexao->Consulta("select " + lista +
                                                     "\n  from QZEV_REQANDAMENTO \n"
                                                     " where SEQUENCIA = :SEQUENCIA\nFOR READ ONLY",
                                                 params, 1);
  if (resultado.linhas.empty()) return std::nullopt;
  std::vector<std::string> textos;
  for (const TValor& valor : resultado.linhas[0]) textos.push_back(valor.AsString());
  return textos;
}

// The lowest SEQUENCIA with a sent XML decides, so the same database gives the same document each
// time; without one the text is empty.
std::string PrimeiroXmlEnviado(const std::shared_ptr<TConexao>& conexao) {
  const TResultado resultado = conexao->Consulta(
      "select XML_ENVIADO from QZEV_REQANDAMENTO\n where XML_ENVIADO is not null order by SEQUENCIA", TParams(), 1);
  return resultado.linhas.empty() ? std::string() : resultado.linhas[0].at(0).AsString();
}
