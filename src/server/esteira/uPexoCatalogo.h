#pragma once
// The table of request kinds the pipeline serves, and the steps it hands
// their rows to.
//
// One row per kind (TTipoRequisicao): the TIPO_KIND of its work rows, its
// reader, and what each pass does with its rows; what the kind is besides
// (its first-line words, its start, its answer to the ERP) is its
// descriptor (foundation/requisicao/uDescritorTipoRequisicao.h), which the
// table holds a copy of. The intake and the five passes only look a row up
// in the table (udmPexoServicos.h); CatalogoPexo() (uPexoCatalogo.cpp)
// writes the table of this build. A step whose
// operation is empty does not exist in this build: an inbox row of a kind
// without reader is taken (STATUS 7) and nothing else happens, a work row
// whose operation is missing keeps its state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "server/operacoes/uContextoOperacao.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/operacoes/uPexoBase.h"
#include "foundation/requisicao/uResultadoOperacao.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/esteira/uRelatorPexo.h"

// What the intake gives a reader.
struct TPedidoLeitura {
  std::int64_t idEnvio = 0;
  // Run inside the work row's insert transaction: the inbox row is taken
  // (STATUS 7) together with it, or not at all.
  std::function<void()> aoGravar;
  std::string empresa;   // company key CNPJ@ID_SERVER@ID_INSTANCIA
  std::string texto;     // the request TXT
  std::string tipoKind;  // TIPO_KIND of the work row to write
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
  TLeitorRequisicao leitor{};     // intake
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
  // The kinds' descriptors: the intake reads the words of a request's first
  // line here (ServicoDaLinha).
  TDescritoresTipoRequisicao descritores = DescritoresTipoRequisicao();
  std::vector<TTipoRequisicao> tipos;
  // One DF-e distribution pass (an empty CNPJ: every company).
  TProcessaDFe ProcessaDFe;

  // The row of a TIPO_KIND; null when the table has none.
  const TTipoRequisicao* DoTipoKind(const std::string& tipoKind) const;
  // The row of a TIPO_KIND to change (std::out_of_range when there is none).
  TTipoRequisicao& Tipo(const std::string& tipoKind);
};

// The table of this build.
TCatalogoPexo CatalogoPexo();
// The same table without a reader or an operation: the kinds and what the
// passes do with them, and nothing that runs.
TCatalogoPexo CatalogoSemPassos();

// A reader over the parser class TParser (a TMensagem with its own
// LerRequisicao(text)): creates the parser, gives it the connection and the
// company of the inbox row, reads the text, checks it (ConfereRequisicao:
// the author it names is that company, the copies are bounded) and writes
// the work row under that company. A text the parser refuses or the check
// refuses (the TErroPexo raised: its code and text) or that fails (any
// other error: 9030) still gets a work row with that code and text, so the
// ERP is answered (GravaRequisicaoRecusada), under its ID_ENVIO when no key
// was read. A row that cannot be written
// (9020) is the result, and nothing is written.
template <class TParser>
TLeitorRequisicao Leitor() {
  return [](const TPedidoLeitura& pedido) {
    TParser parser;
    parser.SetAoGravar(pedido.aoGravar);
    parser.SetRelogio(pedido.agora);
    parser.SetBaseConfiguracao(pedido.baseConfiguracao);
    parser.SetEmpresa(pedido.empresa);
    std::optional<TErroPexo> recusa;
    try {
      parser.LerRequisicao(pedido.texto);
      parser.ConfereRequisicao();
    } catch (const TErroPexo& erro) {
      recusa = erro;
    } catch (const std::exception&) {
      recusa = TErroPexo(TCodigoPexo::cpFalhaExecucao, TextoFalhaExecucao(std::current_exception()));
    }
    // The row, and the ERP's line of it, belong to the inbox row's company
    // whatever the text named.
    parser.SetEmpresa(pedido.empresa);
    // A text refused before its key was read names its request by the
    // ERP's ID_ENVIO in the key's place, so the ERP can pair the line.
    if (recusa && parser.ChaveNfe().empty()) parser.SetChaveNfe(std::to_string(pedido.idEnvio));
    TResultadoLeitura resultado;
    try {
      if (recusa) {
        parser.SetMsgRequisicao(pedido.texto);
        parser.GravaRequisicaoRecusada(pedido.idEnvio, pedido.tipoKind, recusa->Codigo(), recusa->what());
      } else {
        parser.GravaRequisicao(pedido.idEnvio, pedido.tipoKind);
        resultado.gravou = true;
      }
    } catch (const TErroPexo& erro) {
      recusa = erro;  // the row not written (9020)
    }
    resultado.chaveNfe = parser.ChaveNfe();
    resultado.sequencia = parser.Sequencia();
    if (recusa) {
      resultado.cStat = recusa->Codigo();
      resultado.xMotivo = recusa->what();
    }
    return resultado;
  };
}

// A runner over the operation class TOperacao (a TPexoBase): opens the
// context for the row as the step declares (`abertura`: the row read, the
// company's certificate), creates the object with it, runs `executa` on it (a member function or any callable taking TOperacao&
// that gives the step's TResultadoOperacao) and gives its result. The
// opening's failure (9005, 9011) and the operation's own (TErroPexo) end
// the row with their code and text and are the result (a row whose message
// was sent before waits to be settled instead: EncerraFalhaDoPasso); a call
// put off (the program stopping, a pause SEFAZ asked) leaves the row for its
// next attempt (AdiaRequisicao); any other error
// goes on to the pipeline, which ends the row as the pass says
// (TdmPexoServicos::ExecutaOperacao).
template <class TOperacao, class TExecuta>
TOperacaoRequisicao Operacao(TExecuta executa, TAberturaOperacao abertura) {
  static_assert(std::is_same_v<std::invoke_result_t<TExecuta, TOperacao&>, TResultadoOperacao>,
                "a step gives its TResultadoOperacao");
  return [executa, abertura](const TContextoOperacao& contexto) {
    TOperacao operacao(AbreContexto(contexto, abertura.certificado));
    try {
      ConfereAbertura(operacao.Contexto(), abertura);
      return std::invoke(executa, operacao);
    } catch (const TErroPexo& erro) {
      // The operation's own failure: the row ends with its code and text,
      // unless it may be at SEFAZ already.
      return operacao.EncerraFalhaDoPasso(erro.Codigo(), erro.what());
    } catch (const EFalhaConversa& falha) {
      // A call put off ends nothing: the row waits for its next attempt.
      if (!falha.Adiada()) throw;
      return operacao.AdiaRequisicao(falha);
    }
  };
}

// Two steps run as one: `depois` only when `antes` succeeded, on the row
// as it stands then; the result is that of `antes`, and the code and text
// of a `depois` that did not succeed go to the log.
TOperacaoRequisicao EmSeguida(TOperacaoRequisicao antes, TOperacaoRequisicao depois);

// The DF-e distribution over the monitor class TMonitor (a TPexoBase
// made with the configuration connection and values, with
// ExecutaDFe(cnpj) giving the pass's TResultadoOperacao).
template <class TMonitor>
TProcessaDFe MonitorDF() {
  return [](const std::string& cnpj, std::shared_ptr<TConexao> baseConfiguracao,
            const TConfiguracaoOperacao& configuracao) {
    TMonitor monitor({.baseConfiguracao = std::move(baseConfiguracao), .configuracao = configuracao});
    return monitor.ExecutaDFe(cnpj);
  };
}
