#pragma once
// What the received documents screen reads and writes: the DF-e register
// QZEV_DESTDFE with the screen's filters (every value bound), newest first,
// and the manifestation request it leaves for the server in qzeventrada.

#include <QDate>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/uRowSetModel.h"
#include "foundation/dados/uDialetoSql.h"
#include "monitor/uListaLimitada.h"

class TConexao;

// Columns of the list, in grid order; kEntradaOpcao and kEntradaAmbiente
// are hidden.
enum TColunaEntrada {
  kEntradaServer, kEntradaInstancia, kEntradaOpcao, kEntradaDestinatario, kEntradaEmitente,
  kEntradaRazaoSocial, kEntradaNumero, kEntradaSerie, kEntradaDataEmissao, kEntradaChave, kEntradaValor,
  kEntradaStatus, kEntradaEvento, kEntradaDownload, kEntradaAmbiente, kColunasEntrada
};

// The screen's filter as the operator left it: no addressee means every
// company, an empty issuer CNPJ or name no condition on it (the name is
// looked for anywhere in RAZAO_SOCIAL); the dates follow TFiltroSql::Periodo.
struct TFiltroEntrada {
  std::vector<std::string> destinatarios;  // CNPJs
  std::string emitente;                    // digits of the issuer's CNPJ
  std::string razaoSocial;
  std::optional<QDate> inicio;
  std::optional<QDate> fim;
};

// The register rows (at most kLimiteLista, the newest when cut), with
// kEntradaOpcao "N"; the statement is adapted (CompatibilizaBanco) to
// `tipo`, the kind of the configuration database. Database errors reach
// the caller.
TLeituraLista LeDocumentosDestinados(const std::shared_ptr<TConexao>& conexao, TTipoBanco tipo,
                                     const TFiltroEntrada& filtro);

// Leaves the manifestation request `texto` (the event's TXT) for the
// company "CNPJ@SERVER@INSTANCE" as a new row of qzeventrada (KIND 4,
// STATUS 0), numbered as the programs' own rows are (uEntradaDoSistema.h).
// Database errors reach the caller.
void GravaManifesto(const std::shared_ptr<TConexao>& conexao, const std::string& texto, const std::string& empresa);
