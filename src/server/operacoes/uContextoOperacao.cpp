#include "server/operacoes/uContextoOperacao.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uPastaPrograma.h"

TConfiguracaoOperacao ConfiguracaoDoPrograma() {
  TConfiguracaoOperacao configuracao;
  if (ConfiguracaoNFe) {
    configuracao.tipoIntegracao = ConfiguracaoNFe->TipoIntegracao();
    configuracao.urlZandor = ConfiguracaoNFe->UrlZandor();
    configuracao.arquivoAutoridadesTls = ConfiguracaoNFe->PathCa();
  }
  configuracao.pastaPrograma = PastaPrograma();
  return configuracao;
}
