#include "server/tipos/uPassosDosTipos.h"

#include <utility>

#include "server/operacoes/uPexoImpressaoDanfe.h"

TOperacaoRequisicao EmSeguida(TOperacaoRequisicao antes, TOperacaoRequisicao depois) {
  return [antes = std::move(antes), depois = std::move(depois)](const TContextoOperacao& contexto) {
    const TResultadoOperacao resultado = antes(contexto);
    if (!resultado.sucesso) return resultado;
    // The step that follows writes its own outcome on the row and in the log
    // (an e-mail not configured is no failure to report again); the request's
    // result stays the first step's.
    static_cast<void>(depois(contexto));
    return resultado;
  };
}

TPassoDoTipo Envio(const char* rotulo, TOperacaoRequisicao operacao) {
  return {.rotulo = rotulo, .operacao = std::move(operacao)};
}

TPassoDoTipo Impressao(TFimDoPasso fim, TSituacaoRequisicao situacaoNaFalha) {
  // The step is handed the row as read and judges it itself.
  return {.rotulo = "Imprimindo Nfe: [",
          .operacao = Operacao<TPexoImpressaoDanfe>(&TPexoImpressaoDanfe::ExecutaImpressao,
                                                    {.exigeRequisicao = false}),
          .fim = fim,
          .relato = TRelatoDoPasso::SeFalhou,
          .situacaoNaFalha = situacaoNaFalha};
}
