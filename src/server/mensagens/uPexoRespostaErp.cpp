/*
 * Files the ERP's return lines in qzevsaida and updates the work row along with each. A line still
 * to be filed waits inside the row's description: ComLinhaPendente appends it and LinhaPendente
 * splits it off again, so the two must agree on the marks to the byte. RespondeLinhaPendente reads
 * a row, extracts its line and passes it to GravaLinhaErp, which reports database errors in its
 * result instead of raising them. Calls share no state but the database.
 */
#include "server/mensagens/uPexoRespostaErp.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// The line kept after the row's text: " - Retorno pendente: [line]" for an
// NF-e's line (as rows of earlier versions hold it), " - Retorno pendente
// (kind K): [line]" for the other return kinds.
constexpr const char* kMarca = " - Retorno pendente";
constexpr const char* kAbre = ": [";
constexpr const char* kRotuloKind = " (kind ";

// The line's ID_EMPRESA: the inbox row's own, byte for byte as the ERP
// filed it (a bare CNPJ, blanks and all), when the work row is that row's
// (its company is the key's split, as the intake wrote it); the work row's
// company key otherwise (an inbox row the ERP has since deleted).
std::string EmpresaDaLinha(TConexao& banco, const TRequisicaoDaLinha& requisicao) {
  TParams params;
  params.Add("SEQUENCIA").SetAsInteger(requisicao.sequencia);
  const TResultado lida =
      banco.Consulta("select E.ID_EMPRESA, R.EMITENTE, R.ID_SERVER, R.ID_INSTANCIA from QZEV_REQANDAMENTO R"
                     " inner join qzeventrada E on E.ID_ENVIO = R.ID_ENVIO where R.SEQUENCIA = :SEQUENCIA",
                     params);
  if (lida.linhas.empty()) return requisicao.empresa;
  const auto& linha = lida.linhas.front();
  const std::string empresa = linha[0].AsString();
  // Result columns 1 to 3 line up with parts 1 to 3 of the key, so one index serves both. A single
  // difference means the inbox row does not match this request, and the work row's own key is
  // used.
  for (int campo = 1; campo <= 3; ++campo)
    if (SeparaCampos(empresa, campo, '@') != linha[campo].AsString()) return requisicao.empresa;
  return empresa;
}

}  // namespace

// Text "X", line "a;b" and a kind 7 that is not kKindNfe give "X - Retorno pendente (kind 7):
// [a;b]"; for kKindNfe the bracketed kind is left out.
std::string ComLinhaPendente(const std::string& descricao, const std::string& linha, int kind) {
  const std::string rotulo = kind == kKindNfe ? "" : kRotuloKind + std::to_string(kind) + ")";
  return descricao + kMarca + rotulo + kAbre + linha + "]";
}

// Nothing is returned unless the tail has the expected form, so a description that merely mentions
// the mark is not taken for a pending line.
std::optional<TLinhaPendente> LinhaPendente(const std::string& descricao) {
  // The last mark counts, since the description before it may quote one of its own.
  const std::size_t marca = descricao.rfind(kMarca);
  if (marca == std::string::npos || descricao.empty() || descricao.back() != ']') return std::nullopt;
  std::size_t p = marca + std::string(kMarca).size();
  int kind = kKindNfe;
  if (descricao.compare(p, std::string(kRotuloKind).size(), kRotuloKind) == 0) {
    p += std::string(kRotuloKind).size();
    const std::size_t fim = descricao.find(')', p);
    if (fim == std::string::npos || fim == p) return std::nullopt;
    for (std::size_t i = p; i < fim; ++i)
      if (descricao[i] < '0' || descricao[i] > '9') return std::nullopt;
    kind = std::stoi(descricao.substr(p, fim - p));
    p = fim + 1;
  }
  if (descricao.compare(p, std::string(kAbre).size(), kAbre) != 0) return std::nullopt;
  p += std::string(kAbre).size();
  // Dropping only the final character leaves a "]" inside the line alone; the text before the mark
  // goes back as the description.
  return TLinhaPendente{descricao.substr(p, descricao.size() - p - 1), kind, descricao.substr(0, marca)};
}

TResultadoOperacao GravaLinhaErp(TConexao& banco, const TRequisicaoDaLinha& requisicao, const std::string& linha,
                                 int kindRetorno, TCodigoStatus codigo, const std::string& descricao,
                                 const TCamposRequisicao& campos) {
  const std::string texto = "[" + requisicao.chave + "] - Req.: [" + linha + "] - Kind: [" +
                            std::to_string(kindRetorno) + "] - Status: [" + codigo.Texto() + "-" + descricao + "]";
  GravaLog("Gravando retorno do processamento da NF-e: " + texto);
  try {
    // One transaction for both: a line filed while its row still held it as pending would be filed
    // a second time.
    EmTransacao(banco, [&] {
      TParams params;
      params.Add("DOCUMENTDATA").SetAsMemo(linha);
      params.Add("KIND").SetAsInteger(kindRetorno);
      params.Add("ID_EMPRESA").SetAsString(EmpresaDaLinha(banco, requisicao));
      banco.Executa(
          "insert into qzevsaida (DOCUMENTDATA, STATUS, KIND, ID_EMPRESA)"
          " values (:DOCUMENTDATA, 0, :KIND, :ID_EMPRESA)",
          params);
      AtualizaRequisicao(banco, requisicao.sequencia, campos);
    });
    GravaLog("Retorno ao ERP gravado com sucesso para a NF-e: " + texto);
    return {.sucesso = true, .cStat = codigo, .xMotivo = descricao};
  } catch (const std::exception& e) {
    const std::string recusa = kTextoGravacaoRetorno + requisicao.chave + "] - " + e.what();
    GravaLog(recusa);
    return Resultado(false, TCodigoPexo::cpGravacaoRetorno, recusa);
  }
}

// Returns early with an unfilled result when the row cannot be read or does not exist, and with
// only the row's code and text when nothing is pending; sucesso is set here only once the line is
// filed.
TResultadoOperacao RespondeLinhaPendente(TConexao& banco, std::int64_t sequencia) {
  TResultadoOperacao resposta;
  TResultado lida;
  try {
    TParams params;
    params.Add("SEQUENCIA").SetAsInteger(sequencia);
    lida = banco.Consulta(CompatibilizaBanco("select EMITENTE, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, CODIGO_STATUS,"
                                             " DESCR_STATUS from QZEV_REQANDAMENTO where SEQUENCIA = :SEQUENCIA"
                                             " FOR READ ONLY",
                                             banco.Tipo()),
                          params);
  } catch (const std::exception& e) {
    GravaLog("Erro ao ler requisição: [" + std::to_string(sequencia) + "] - [" + e.what() + "]");
    return resposta;
  }
  if (lida.linhas.empty()) return resposta;
  const auto& linha = lida.linhas.front();
  resposta.cStat = CodigoStatusLido(linha[4]);
  resposta.xMotivo = linha[5].AsString();
  const auto pendente = LinhaPendente(resposta.xMotivo);
  if (!pendente) return resposta;
  const TRequisicaoDaLinha requisicao{
      sequencia, FormataEmissor(linha[0].AsString(), linha[1].AsString(), linha[2].AsString()), linha[3].AsString()};
  // The row is finished with the text before the mark, so the tail just filed disappears from it.
  // The answer's xMotivo still holds the text as read, tail included.
  const TResultadoOperacao gravacao =
      GravaLinhaErp(banco, requisicao, pendente->Linha, pendente->Kind,
                    resposta.cStat, pendente->Descricao,
                    {.Situacao = TSituacaoRequisicao::srFinalizada,
                     .Descricao = pendente->Descricao});
  if (!gravacao.sucesso) return gravacao;
  resposta.sucesso = true;
  return resposta;
}
