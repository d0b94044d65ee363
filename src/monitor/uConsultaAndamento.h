#pragma once
// What the requests-with-errors screen reads of the server's work table
// QZEV_REQANDAMENTO: the rows whose result code is not a success, with the
// screen's filters (every value bound), and the stored texts of one row,
// read again by its SEQUENCIA when the operator saves or inspects them.

#include <QDate>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/uRowSetModel.h"
#include "monitor/uListaLimitada.h"

class TConexao;

// Columns of the list, in grid order; the last ones are hidden.
enum TColunaAndamento {
  kAndTipo, kAndInstancia, kAndBase, kAndNota, kAndSerie, kAndChave, kAndEmitente, kAndDataHora, kAndStatus,
  kAndDescricao, kAndSequencia, kAndTipoKind, kAndKind, kAndIdEnvio, kAndEmailEnvio, kAndSituacao, kColunasAndamento
};

// NOTA and SERIE cut from CHAVE_NFE as the kind's descriptor says it holds
// (TChaveRequisicao): from a voiding identifier (INUTILIZACAO: state, year,
// CNPJ, model, series, first and last number) the last number of the range
// and the series; from an access key the number and the series. Null values
// for an empty key, a kind whose rows hold none (DESCONHECIDO: the ERP's
// ID_ENVIO) and a kind the monitor does not know (one only the server
// serves); 0 for a cut that is not a whole number.
std::pair<TValor, TValor> NotaSerieDaChave(const std::string& tipoKind, const std::string& chave);

// The screen's filter as the operator left it: the dates follow
// TFiltroSql::Periodo, no company means every one, no kind every kind.
struct TFiltroAndamento {
  std::vector<std::string> empresas;  // CNPJs of EMITENTE
  std::optional<std::string> tipoKind;
  std::optional<QDate> inicio;
  std::optional<QDate> fim;
};

// The requests that did not end well (at most kLimiteLista rows), the last
// ones first. Database errors reach the caller.
TLeituraLista LeRequisicoesComErro(const std::shared_ptr<TConexao>& conexao, const TFiltroAndamento& filtro);

// The texts of the given columns (names the caller owns, never the
// operator's input) of the request `sequencia`, in that order, null as "";
// nothing when the row is gone.
std::optional<std::vector<std::string>> LeTextosRequisicao(const std::shared_ptr<TConexao>& conexao,
                                                           std::int64_t sequencia,
                                                           const std::vector<std::string>& colunas);

// The XML_ENVIADO of the first request (by SEQUENCIA) that has one; "" when
// none has.
std::string PrimeiroXmlEnviado(const std::shared_ptr<TConexao>& conexao);
