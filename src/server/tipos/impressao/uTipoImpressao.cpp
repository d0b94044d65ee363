/*
 * Registers the print kind with a reader and a printing step but no sending step; an error
 * escaping it means srErro.
 */
#include "server/tipos/impressao/uTipoImpressao.h"

#include "server/tipos/impressao/uPexoImpressao.h"
#include "server/tipos/uPassosDosTipos.h"

void RegistraTipoImpressao(TCatalogoPexo& catalogo) {
  catalogo.Registra({.tipoKind = kTipoKindImpressao,
                     .leitor = Leitor<TImpressaoXML>(),
                     .impressao = Impressao(TFimDoPasso::PorImpressao, TSituacaoRequisicao::srErro)});
}
