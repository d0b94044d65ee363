#include "server/tipos/cancinut/uTipoCanInut.h"

#include <memory>

#include "server/tipos/cancinut/uCanInuXML.h"
#include "server/tipos/cancinut/uPexoCanInu.h"
#include "server/tipos/cancinut/uRespostaErpCanInut.h"
#include "server/tipos/uPassosDosTipos.h"

void RegistraTipoCanInut(TCatalogoPexo& catalogo) {
  // It asks SEFAZ itself what became of the NF-e, so it never goes through
  // the Zandor service, and it signs what it sends.
  catalogo.Registra(
      {.tipoKind = kTipoKindCanInut,
       .respostaErp = std::make_shared<TRespostaErpCanInut>(),
       .leitor = Leitor<TCanInuXML>(),
       .envio = Envio("Processando Canc/Inut: [",
                      Operacao<TPexoCanInu>(&TPexoCanInu::ExecutaCanInu, {.certificado = TCertificadoExigido::Sempre,
                                                                           .zandor = TModoZandor::TabelasSefaz}))});
}
