#pragma once
// The table of request kinds the pipeline serves, and what it hands their
// rows to.
//
// One row per kind (TTipoRequisicao): the TIPO_KIND of its work rows, its
// reader, the bounds the intake holds its requests to, and what each pass
// does with its rows; what the kind is besides (its first-line words, its
// start, its answer to the ERP) is its descriptor
// (foundation/requisicao/uDescritorTipoRequisicao.h), which the table holds
// a copy of. Each kind adds both with one call (TCatalogoPexo::Registra),
// from the registration function of its own folder below server/tipos/;
// uTiposDoServidor.cpp lists them. The intake and the five passes only look
// a row up in the table (server/esteira/udmPexoServicos.h). A step whose
// operation is empty does not exist in this build: an inbox row of a kind
// without reader is taken (STATUS 7) and nothing else happens, a work row
// whose operation is missing keeps its state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uRelogio.h"
#include "foundation/texto/uResultadoOperacao.h"
#include "server/operacoes/uContextoOperacao.h"
#include "server/mensagens/uRespostaErp.h"

// What the intake gives a reader.
struct TPedidoLeitura {
  std::int64_t idEnvio = 0;
  // Run inside the work row's insert transaction: the inbox row is taken
  // (STATUS 7) together with it, or not at all.
  std::function<void()> aoGravar;
  std::string empresa;   // company key CNPJ@ID_SERVER@ID_INSTANCIA
  std::string texto;     // the request TXT
  std::string tipoKind;  // TIPO_KIND of the work row to write
  // The kind's answer to the ERP (its row's), which writes the line of a
  // refused request; none: the kind answers no such line.
  std::shared_ptr<const TRespostaErp> respostaErp;
  std::shared_ptr<TConexao> baseConfiguracao;
  TRelogio agora;  // the program's clock (none: the system's)
};

// What a reader gives back: the work row written, or the refusal's code and
// text (9020 when no row could be written).
struct [[nodiscard]] TResultadoLeitura {
  bool gravou = false;
  std::string chaveNfe;
  std::int64_t sequencia = 0;
  TCodigoStatus cStat{};
  std::string xMotivo{};
  std::string falhaBanco{};  // the database's error when it failed the write
};

using TLeitorRequisicao = std::function<TResultadoLeitura(const TPedidoLeitura&)>;
using TOperacaoRequisicao = std::function<TResultadoOperacao(const TContextoOperacao&)>;
// One DF-e distribution pass: what it did, with the code and text of its
// outcome.
using TProcessaDFe = std::function<TResultadoOperacao(
    const std::string& cnpj, std::shared_ptr<TConexao> baseConfiguracao, const TConfiguracaoOperacao& configuracao)>;

// How a pass ends a row once its step ran.
enum class TFimDoPasso {
  PelaOperacao,  // the operation ends its row itself
  Finaliza,      // the row goes to 9, its text kept
  // Printed: 9 with "NFe impressa"; nothing printed (no document, or the
  // printer not available, 9024): 3 with the step's text (the printer codes
  // stay off the row).
  PorImpressao,
};

// When the pass writes the step's code and text to the event log.
enum class TRelatoDoPasso { Sempre, SeFalhou, SeHouverTexto };

// What one pass does with the rows of a kind. A kind the pass does not
// serve has no label.
struct TPassoDoTipo {
  std::string rotulo{};  // the event line before the step: rotulo + CHAVE_NFE + "]"
  TOperacaoRequisicao operacao{};
  TFimDoPasso fim = TFimDoPasso::PelaOperacao;
  TRelatoDoPasso relato = TRelatoDoPasso::Sempre;
  // The row's state when an error escapes the step, written with 9030 and
  // the error's text; none: the operation ended the row by the after-send
  // policy (the sending pass).
  std::optional<TSituacaoRequisicao> situacaoNaFalha{};

  bool Serve() const { return !rotulo.empty(); }
};

struct TTipoRequisicao {
  std::string tipoKind{};         // TIPO_KIND of its work rows, as its descriptor names it
  // Its answer to the ERP (server/mensagens/uRespostaErp.h): the return
  // kind and fields of its line and the line of a failure before SEFAZ;
  // none for a kind whose descriptor answers the ERP nothing. The pipeline
  // hands it to the reader and to the steps' context.
  std::shared_ptr<const TRespostaErp> respostaErp{};
  TLeitorRequisicao leitor{};     // intake
  // The product records (3000) a request of the kind may hold, counted at
  // the intake before it is parsed (9014 beyond), together with the NF-e's
  // repeatable groups its records fill (foundation/txt/uGruposRepetidos.h):
  // a kind that counts them reads an emission's text. 0: not counted.
  int maximoItens = 0;
  TPassoDoTipo envio{};          // sending: rows at 0 with a message, taken to 1 first
  TPassoDoTipo retorno{};        // receipt: rows at 2 with a message
  TPassoDoTipo impressao{};      // printing: rows at 4
  // Finalisation: rows at 3 or 8. A kind without this step answers its rows
  // at 8 with the ERP's line kept on them, together with their move to 9.
  TPassoDoTipo finalizacao{};
  // The e-mail sent again at activation when a stop cut it short (9 with
  // 9920).
  TOperacaoRequisicao email{};
};

struct TCatalogoPexo {
  // The kinds' descriptors: every program's (DescritoresTipoRequisicao(),
  // served or not) and those the server's own kinds brought. The intake
  // reads the words of a request's first line here (ServicoDaLinha).
  TDescritoresTipoRequisicao descritores = DescritoresTipoRequisicao();
  std::vector<TTipoRequisicao> tipos;
  // One DF-e distribution pass (an empty CNPJ: every company).
  TProcessaDFe ProcessaDFe;

  // Adds the row of a kind. A kind every program knows takes its
  // descriptor from DescritoresTipoRequisicao() by the row's TIPO_KIND;
  // one only the server knows brings its own, which joins `descritores`
  // (the row takes its TIPO_KIND). Of such a descriptor only the intake
  // reads more than the words: its rows start at 0, the monitor shows them
  // by their stored TIPO_KIND with no number or series and does not
  // reprocess them, and a failure before its step answers the ERP nothing.
  // A second row of a TIPO_KIND, a kind the programs do not know without a
  // descriptor, a descriptor whose TIPO_KIND, word or word number the table
  // holds already (each names one kind), or one of a kind only the server
  // knows that starts elsewhere than 0 is refused (std::logic_error).
  void Registra(TTipoRequisicao tipo);
  void Registra(TDescritorTipoRequisicao descritor, TTipoRequisicao tipo);

  // The row of a TIPO_KIND; null when the table has none.
  const TTipoRequisicao* DoTipoKind(const std::string& tipoKind) const;
  // The row of a TIPO_KIND to change (std::out_of_range when there is none).
  TTipoRequisicao& Tipo(const std::string& tipoKind);
  // The words of the kinds the intake reads, in the table's order, as the
  // refusal of a first line that names none lists them ("ENVIO, ...").
  std::string TiposAceitos() const;
};
