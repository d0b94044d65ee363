/*
 * Registers a kind with just a finalisation and an e-mail, both EmailDaNfe, and no reader,
 * sending, return or printing.
 */
#include "server/tipos/envio/uTipoAquisicao.h"

#include "server/tipos/envio/uTipoEnvio.h"

void RegistraTipoAquisicao(TCatalogoPexo& catalogo) {
  // With srFinalizada as situacaoNaFalha, a failed mailing ends the row too.
  catalogo.Registra({.tipoKind = kTipoKindAquisicao,
                     .finalizacao = {.rotulo = "Enviando email Nfe: [",
                                     .operacao = EmailDaNfe(),
                                     .fim = TFimDoPasso::Finaliza,
                                     .relato = TRelatoDoPasso::SeHouverTexto,
                                     .situacaoNaFalha = TSituacaoRequisicao::srFinalizada},
                     .email = EmailDaNfe()});
}
