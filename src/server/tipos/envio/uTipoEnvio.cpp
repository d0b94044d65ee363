#include "server/tipos/envio/uTipoEnvio.h"

#include <memory>

#include "server/tipos/envio/uEnvioNfeXML.h"
#include "server/tipos/envio/uPexoEnvio.h"
#include "server/tipos/envio/uRespostaErpEnvio.h"
#include "server/tipos/uPassosDosTipos.h"

TOperacaoRequisicao EmailDaNfe() {
  return Operacao<TPexoEnvio>(&TPexoEnvio::EnviaEmail, {.exigeRequisicao = false});
}

void RegistraTipoEnvio(TCatalogoPexo& catalogo) {
  catalogo.Registra(
      {.tipoKind = kTipoKindEnvio,
       .respostaErp = std::make_shared<TRespostaErpEnvio>(),
       .leitor = Leitor<TEnvioNfeXML>(),
       .maximoItens = kMaximoItensNfe,
       .envio = Envio("Processando Nfe: [",
                      Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaEnvio,
                                           {.certificado = TCertificadoExigido::ForaDoZandor})),
       .retorno = {.rotulo = "Processando retorno da Nfe: [",
                   .operacao = Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaRetorno,
                                                    {.certificado = TCertificadoExigido::Sempre}),
                   // The lot was accepted by SEFAZ and may yet be authorised:
                   // the row keeps waiting, and the next tick asks again.
                   .situacaoNaFalha = TSituacaoRequisicao::srAguardandoRetorno},
       // An authorised emission whose printing failed goes on to its
       // finalisation, which answers the ERP with the authorisation.
       .impressao = Impressao(TFimDoPasso::PelaOperacao, TSituacaoRequisicao::srAguardandoFinalizacao),
       // The final step ends its row with the ERP's line, then the e-mail.
       // An error ends the row: finalising again could answer twice.
       .finalizacao = {.rotulo = "Finalizando Nfe: [",
                       .operacao = EmSeguida(Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaFinal,
                                                                  {.exigeRequisicao = false}),
                                             EmailDaNfe()),
                       .relato = TRelatoDoPasso::SeFalhou,
                       .situacaoNaFalha = TSituacaoRequisicao::srFinalizada},
       .email = EmailDaNfe()});
}
