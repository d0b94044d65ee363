#pragma once
// What every program knows of each request kind, said once: one descriptor
// per TIPO_KIND of the work rows (DescritoresTipoRequisicao). The server's
// intake finds a request's kind by the word of its first line here, the
// row writer its start, and the monitor its label, whether the kind
// answers the ERP, what "Reprocessar" does with it, what its CHAVE_NFE
// holds and its item in the kind filter. What the server runs for a kind
// (its parser, its steps and the form of its answer to the ERP) is the
// server's table of kinds (server/tipos/uTipoRequisicao.h), by the same
// TIPO_KIND, where each kind registers its row with the descriptor of this
// table or one of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/requisicao/uAndamentoRequisicao.h"

// The kinds that code outside the table singles out by name.
inline constexpr const char* kTipoKindEnvio = "ENVIO";
inline constexpr const char* kTipoKindEvento = "EVENTO";
inline constexpr const char* kTipoKindCancelamento = "CANCELAMENTO";
inline constexpr const char* kTipoKindConsulta = "CONSULTA";
inline constexpr const char* kTipoKindInutilizacao = "INUTILIZACAO";
inline constexpr const char* kTipoKindImpressao = "IMPRESSAO";
inline constexpr const char* kTipoKindCanInut = "CANCINUT";
inline constexpr const char* kTipoKindAquisicao = "AQUISICAO";
// The work-row kind of a request text whose first line names no kind. Such a
// text has no key: its row's CHAVE_NFE, and so the key field of its line,
// hold the ERP's ID_ENVIO instead.
inline constexpr const char* kTipoKindDesconhecido = "DESCONHECIDO";

// The number of a word the ERP writes in a request's first line; the
// numbers the code names are in uTipoServico.h.
enum class TTipoServico : std::int32_t;

constexpr std::int32_t Numero(TTipoServico servico) { return static_cast<std::int32_t>(servico); }

struct TPalavraServico {
  std::string palavra;  // exactly as the operation field holds it, letter case included
  TTipoServico servico;
};

// What the monitor's "Reprocessar" does with a row of the kind.
enum class TRegraReprocessamento {
  Nenhuma,        // the server does not reprocess the kind
  VoltaAoInicio,  // a row ended in error (3) goes back to the kind's start
  // A row at 3 is still the finalisation's, which answers it: it waits for
  // the server and is never reprocessed.
  PelaFinalizacao,
  // The monitor's own request (the e-mail): like PelaFinalizacao, and an
  // ended one is asked again from the monitor's screen, not from the ERP.
  PedidoDoMonitor,
};

// What the CHAVE_NFE of the kind's rows holds, and so what the monitor reads
// the document's number and series from.
enum class TChaveRequisicao {
  ChaveNfe,        // the NF-e's 44-digit access key (series at 23, number at 26)
  IdInutilizacao,  // the voiding's identifier (series at 21, first number at 33)
  // No key: the request names no document (or its key was not read), so
  // no number or series is shown.
  Nenhuma,
};

// An item of the monitor's "Tipo:" filter of the requests with errors.
struct TItemFiltroMonitor {
  std::string rotulo;  // the item's label
  std::string objeto;  // its widget's object name
};

struct TDescritorTipoRequisicao {
  std::string tipoKind;
  // The first-line words whose requests are of this kind (none: its rows
  // come from elsewhere).
  std::vector<TPalavraServico> palavras{};
  // Where a new row of the kind starts, and where "Reprocessar" puts it back.
  TSituacaoRequisicao inicio = TSituacaoRequisicao::srRecebida;
  // Whether each request of the kind is answered with one line to the ERP
  // (the line's form is the kind's answer object in the server,
  // server/mensagens/uRespostaErp.h).
  bool respondeAoErp = false;
  std::string rotulo{};  // the monitor's label; empty: the stored kind is shown
  TRegraReprocessamento reprocessamento = TRegraReprocessamento::VoltaAoInicio;
  TChaveRequisicao chave = TChaveRequisicao::ChaveNfe;
  // The kind's item in the monitor's filter, in the table's order ("Todos"
  // after them); none: the filter does not offer it.
  std::optional<TItemFiltroMonitor> filtro{};

  bool RespondeAoErp() const { return respondeAoErp; }
};

using TDescritoresTipoRequisicao = std::vector<TDescritorTipoRequisicao>;

// The request kinds every program knows: the ERP's, served or not, and the
// monitor's own. A kind only the server knows brings its descriptor in its
// registration (server/tipos/uTipoRequisicao.h).
const TDescritoresTipoRequisicao& DescritoresTipoRequisicao();

// The descriptor of `tipoKind` in `descritores`; null when there is none.
const TDescritorTipoRequisicao* DescritorDoTipoKind(
    const std::string& tipoKind, const TDescritoresTipoRequisicao& descritores = DescritoresTipoRequisicao());

// The word of a request's first line and the kind it names.
struct TServicoDaLinha {
  const TDescritorTipoRequisicao* descritor;
  TTipoServico servico;
};
// The kind a request's first line names: the first of its operation fields
// (CamposDaOperacao, foundation/txt/uTxtFramework.h) that equals one of the
// kinds' words, whole and in its letter case; none when no field does.
std::optional<TServicoDaLinha> ServicoDaLinha(
    const std::string& linha, const TDescritoresTipoRequisicao& descritores = DescritoresTipoRequisicao());

// The number of the word a request's first line names (TTipoServico); -1
// when it names none.
std::int32_t TipoServico(const std::string& linha);
