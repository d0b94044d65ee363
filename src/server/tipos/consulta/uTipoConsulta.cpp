#include "server/tipos/consulta/uTipoConsulta.h"

#include "server/tipos/consulta/uConsultaXML.h"
#include "server/tipos/consulta/uPexoConsulta.h"
#include "server/tipos/uPassosDosTipos.h"

void RegistraTipoConsulta(TCatalogoPexo& catalogo) {
  // Answered by Zandor with the NF-e stored, a consultation is printed
  // like an emission, and its row then ends.
  catalogo.Registra(
      {.tipoKind = kTipoKindConsulta,
       .leitor = Leitor<TConsultaXML>(),
       .envio = Envio("Consultando Nfe: [", Operacao<TPexoConsulta>(&TPexoConsulta::ExecutaConsulta,
                                                                    {.certificado = TCertificadoExigido::ForaDoZandor})),
       .impressao = Impressao(TFimDoPasso::Finaliza, TSituacaoRequisicao::srFinalizada)});
}
