#pragma once
// What the kinds' registrations build their rows with: the reader over a
// parser, the runner over an operation, two steps run as one, and the
// sending and printing steps the kinds share.

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uResultadoOperacao.h"
#include "server/operacoes/uContextoOperacao.h"
#include "server/operacoes/uPexoBase.h"
#include "server/tipos/uTipoRequisicao.h"

// A reader over the parser class TParser (a TMensagem with its own
// LerRequisicao(text)): creates the parser, gives it the connection and the
// company of the inbox row and the kind's answer to the ERP, reads the text, checks it (ConfereRequisicao:
// the author it names is that company, the copies are bounded) and writes
// the work row under that company. A text the parser refuses or the check
// refuses (the EErroPexo raised: its code and text) or that fails (any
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
    parser.SetRespostaErp(pedido.respostaErp);
    std::optional<EErroPexo> recusa;
    try {
      parser.LerRequisicao(pedido.texto);
      parser.ConfereRequisicao();
    } catch (const EErroPexo& erro) {
      recusa = erro;
    } catch (const std::exception&) {
      recusa = EErroPexo(TCodigoPexo::cpFalhaExecucao, TextoFalhaExecucao(std::current_exception()));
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
    } catch (const EErroPexo& erro) {
      recusa = erro;  // the row not written (9020)
    }
    resultado.chaveNfe = parser.ChaveNfe();
    resultado.sequencia = parser.Sequencia();
    if (recusa) {
      resultado.cStat = recusa->Codigo();
      resultado.xMotivo = recusa->what();
      resultado.falhaBanco = recusa->FalhaBanco();
    }
    return resultado;
  };
}

// A runner over the operation class TOperacao (a TPexoBase): opens the
// context for the row as the step declares (`abertura`: the row read, the
// company's certificate, where its calls go in the Zandor mode), creates
// the object with it, runs `executa` on it (a member function or any
// callable taking TOperacao& that gives the step's TResultadoOperacao) and
// gives its result. The
// opening's failure (9005, 9011) and the operation's own (EErroPexo) end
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
  return [executa, abertura](TContextoOperacao contexto) {
    contexto.zandor = abertura.zandor;
    TOperacao operacao(AbreContexto(std::move(contexto), abertura.certificado));
    try {
      ConfereAbertura(operacao.Contexto(), abertura);
      return std::invoke(executa, operacao);
    } catch (const EErroPexo& erro) {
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

// A sending step: its event line and its operation; an error that escapes
// it leaves the row to the operation's after-send policy.
TPassoDoTipo Envio(const char* rotulo, TOperacaoRequisicao operacao);

// The printing step of an emission-like row (TPexoImpressaoDanfe): how the
// row ends after it, and its state when an error escapes it.
TPassoDoTipo Impressao(TFimDoPasso fim, TSituacaoRequisicao situacaoNaFalha);
