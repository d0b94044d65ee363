#pragma once
// What the issued documents screen reads: the authorised NF-e of qzevnotas
// and the authorised events, cancellations and voidings of the work table
// QZEV_REQANDAMENTO, with the screen's filters (every value bound), the
// requests of one NF-e, and one document's stored XML, fetched by its key
// only when it is shown, saved or previewed.
//
// The lists read the list columns, at most kLimiteLista rows (the Aviso
// says how many there are when cut); the few columns taken from the
// documents (addressee, total, in/out, status, event type) are read in small
// batches by key, so a list never holds every document's XML at once.

#include <QDate>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/uRowSetModel.h"
#include "monitor/uListaLimitada.h"

class TConexao;

// A tab's filter as the operator left it. Number and series count only when
// neither empty nor "0"; the dates follow TFiltroSql::Periodo; no company
// means every one.
struct TFiltroEmitidas {
  std::string numero;
  std::string serie;
  std::optional<QDate> inicio;
  std::optional<QDate> fim;
  std::vector<std::string> empresas;  // CNPJs
};

// Columns of the NF-e list, in grid order; the last three are hidden.
enum TColunaNota {
  cnServer, cnInstancia, cnDocumento, cnSerie, cnEmissao, cnStatus, cnChave, cnValor, cnTipo, cnCliente,
  cnIdCapa, cnIdEmpresa, cnCnpj, kColunasNota
};

// Columns of the events, cancellations and voidings lists; ceTipoEvento is
// filled on the events list only, the last two are hidden.
enum TColunaEvento {
  ceServer, ceInstancia, ceDocumento, ceSerie, ceData, ceStatus, ceChave, ceTipoEvento, ceSequencia, ceCnpj,
  kColunasEvento
};

// Columns of the operations of one NF-e; the last three are hidden.
enum TColunaOperacao { coOperacao, coData, coStatus, coSequencia, coTipoKind, coEmail, kColunasOperacao };

enum TListaRequisicao { lrEventos, lrCancelamentos, lrInutilizacoes };

// "NF-e Denegada" when the stored nfeProc's protocol denies its use (110,
// 301, 302, 303), "NF-e Cancelada" when the stored cancellation (XML_CANC)
// marks the DANFE as cancelled (DanfeCancelado), "NF-e Autorizada" otherwise.
std::string StatusNota(const std::string& xml, const std::string& xmlCancelamento);

// The LIKE patterns of CHAVE_NFE for a number and a series (left-padded
// with zeros to 9 and 3 digits, "_" for a part not set): the access key
// (22 "_", series, number, 10 "_"), and on the voidings list also the
// voiding identifier (20 "_", series, number, 9 "_"). None when neither is
// set.
std::vector<std::string> PadroesChave(TListaRequisicao lista, const std::string& numero, const std::string& serie);

// The lists of the screen's tabs (at most kLimiteLista rows), newest first:
// the NF-e by issue date, the events, cancellations and voidings by request.
// Database errors reach the caller.
TLeituraLista LeNotasEmitidas(const std::shared_ptr<TConexao>& conexao, const TFiltroEmitidas& filtro);
TLeituraLista LeRequisicoesAutorizadas(const std::shared_ptr<TConexao>& conexao, TListaRequisicao lista,
                                       const TFiltroEmitidas& filtro);

// The requests of one NF-e (issuer, server, instance and key), cancel-or-void
// rows only once they have a result, in SEQUENCIA order.
std::vector<LinhaRowSet> LeOperacoesNota(const std::shared_ptr<TConexao>& conexao, const std::string& cnpj,
                                         const std::string& server, const std::string& instancia,
                                         const std::string& chave);

// The stored NF-e of a row of the NF-e list (its company, invoice id and
// key); both texts empty when gone.
struct TDocumentoNota {
  std::string xml;
  std::string xmlCancelamento;
};
TDocumentoNota LeDocumentoNota(const std::shared_ptr<TConexao>& conexao, const LinhaRowSet& nota);

// A column (XML_RETORNO, XML_ENVIADO) of one request; "" when gone or null.
std::string LeXmlRequisicao(const std::shared_ptr<TConexao>& conexao, const std::string& coluna,
                            std::int64_t sequencia);

// The company's LOGO; "" when it has no row or no logo.
std::string LogoEmpresa(const std::shared_ptr<TConexao>& conexao, const std::string& cnpj,
                        const std::string& server, const std::string& instancia);

// What the DANFE preview of one NF-e shows.
struct TPreviaDanfe {
  std::string xml;
  bool versao400 = false;        // the 4.00 form, else the 3.10 one
  bool marcaAguaCancel = false;  // the cancellation watermark
  std::string logotipo;
};
TPreviaDanfe MontaPreviaDanfe(const std::shared_ptr<TConexao>& conexao, const LinhaRowSet& nota);

// The file name a save proposes: key + suffix when the key is all digits of
// one of the given lengths (44, the access key; 41, a voiding identifier),
// otherwise nothing, so no stored text ever becomes part of a path.
std::string NomeArquivoChave(const std::string& chave, const std::string& sufixo,
                             const std::vector<std::size_t>& tamanhos = {44});
