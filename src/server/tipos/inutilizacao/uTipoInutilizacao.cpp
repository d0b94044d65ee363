/*
 * Registers the voiding kind: the reader builds the message, the sending step delivers it and the
 * answer object makes the ERP's line for a failure.
 */
#include "server/tipos/inutilizacao/uTipoInutilizacao.h"

#include <memory>

#include "server/tipos/inutilizacao/uInutilizaXML.h"
#include "server/tipos/inutilizacao/uPexoInutiliza.h"
#include "server/tipos/inutilizacao/uRespostaErpInutilizacao.h"
#include "server/tipos/uPassosDosTipos.h"

void RegistraTipoInutilizacao(TCatalogoPexo& catalogo) {
  // The certificate demand matches ExecutaInutilizacao, which signs only outside the Zandor mode.
  catalogo.Registra(
      {.tipoKind = kTipoKindInutilizacao,
       .respostaErp = std::make_shared<TRespostaErpInutilizacao>(),
       .leitor = Leitor<TInutilizaXML>(),
       .envio = Envio("Processando Inutilização: [",
                      Operacao<TPexoInutiliza>(&TPexoInutiliza::ExecutaInutilizacao,
                                               {.certificado = TCertificadoExigido::ForaDoZandor}))});
}
