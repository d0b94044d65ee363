#pragma once
// The documents (docZip) of the DF-e distribution's answers that a pass has
// not yet handled, kept in the configuration database, QZEV_DFE_PENDENTES
// (created at start-up, foundation/config/uTezmoNFeAtualizaBanco.h), each of
// one company (ID_SERVER, ID_INSTANCIA, CNPJ) under its NSU. The service
// gives an answer once and never again: its documents are kept in the
// transaction that stores its ultNSU, and each one leaves the table only
// once it was handled, so neither a failure nor a stopped pass loses one.
//
//   GuardaResposta(banco, empresa, ultimoNsu, documentos);  // the answer taken
//   for (std::int64_t nsu : NsusPendentes(banco, empresa))
//     if (auto documento = LePendente(banco, empresa, nsu)) { /* handle */ RemovePendente(banco, empresa, nsu); }
//
// Every database error is raised.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "server/operacoes/uRequisicaoAndamento.h"

// One docZip of an answer, as received.
struct TDocumentoPendente {
  std::int64_t nsu = 0;
  std::string schema;
  std::string docZip;  // the element's text: base64 of the gzip
};

// What a company keeps: its documents and the length of their docZip.
struct TPendenciasDFe {
  std::int64_t documentos = 0;
  std::int64_t bytes = 0;
};

// Keeps the documents of an answer of the company (`empresa`: its emitente,
// idServer and idInstancia; one already kept under its NSU is kept once)
// and stores `ultimoNsu` as its ULTIMO_NSU, in one transaction.
void GuardaResposta(TConexao& banco, const TRequisicaoAndamento& empresa, std::int64_t ultimoNsu,
                    const std::vector<TDocumentoPendente>& documentos);
// The NSU of the company's kept documents, in order.
std::vector<std::int64_t> NsusPendentes(TConexao& banco, const TRequisicaoAndamento& empresa);
// The company's document kept under `nsu`; none when there is none.
std::optional<TDocumentoPendente> LePendente(TConexao& banco, const TRequisicaoAndamento& empresa,
                                             std::int64_t nsu);
// The company's document under `nsu` leaves the table (handled).
void RemovePendente(TConexao& banco, const TRequisicaoAndamento& empresa, std::int64_t nsu);
// What the company keeps.
TPendenciasDFe Pendencias(TConexao& banco, const TRequisicaoAndamento& empresa);
