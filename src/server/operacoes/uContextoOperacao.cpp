#include "server/operacoes/uContextoOperacao.h"

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/xml/uVorquelCertificado.h"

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

TContextoOperacao AbreContexto(TContextoOperacao contexto, TCertificadoExigido certificado) {
  contexto.requisicao = LeRequisicaoAndamento(contexto.baseIntegracao.get(), contexto.sequencia);
  if (certificado != TCertificadoExigido::Nenhum)
    contexto.certificado = BuscaCertificado(contexto.requisicao.Empresa());
  return contexto;
}

void ConfereAbertura(const TContextoOperacao& contexto, const TAberturaOperacao& abertura) {
  const TRequisicaoAndamento& requisicao = contexto.requisicao;
  if (abertura.exigeRequisicao && !requisicao.Lida())
    throw TErroPexo(cpLeituraRequisicao, kTextoLeituraRequisicao + std::to_string(contexto.sequencia) + "] - [" +
                                             requisicao.descrStatus + "]");
  const bool exigido = abertura.certificado == TCertificadoExigido::Sempre ||
                       (abertura.certificado == TCertificadoExigido::ForaDoZandor && !contexto.configuracao.ModoZandor());
  if (exigido && !contexto.certificado)
    throw TErroPexo(cpSemCertificado,
                    kTextoSemCertificado + requisicao.emitente + "] - Nfe: [" + requisicao.chaveNfe + "]");
}
