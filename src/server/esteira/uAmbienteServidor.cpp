/*
 * Fills the configuration part of the program's context with a settings object and two data
 * modules, hands out references to them and clears them at the end; since that state is shared,
 * only one such object may live per context.
 */
#include "server/esteira/uAmbienteServidor.h"

#include "foundation/config/uEstadoConfiguracao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"
#include "foundation/texto/uPastaPrograma.h"

TAmbienteServidor::TAmbienteServidor(TContextoPrograma& contexto)
    : estado_(contexto.Parte<TEstadoConfiguracao>()), pasta_(PastaPrograma()) {
  // The data modules run on the settings' databases: they end before the
  // settings object they replace.
  estado_.dmIntegracao.reset();
  estado_.dmConfiguracao.reset();
  // The new settings object is complete before the assignment destroys the old one, and it must
  // exist before the data modules made next.
  estado_.configuracao = std::make_unique<TConfigNFe>();
  estado_.dmIntegracao = std::make_unique<TdmTezmoNFeIntegracao>();
  estado_.dmConfiguracao = std::make_unique<TdmTezmoNFeConfiguracao>();
}

TAmbienteServidor::~TAmbienteServidor() {
  // The state is only referenced and outlives this object, so its pointers must be emptied here.
  estado_.dmIntegracao.reset();
  estado_.dmConfiguracao.reset();
  estado_.configuracao.reset();
}

TConfigNFe& TAmbienteServidor::Configuracao() const { return *estado_.configuracao; }
TdmTezmoNFeConfiguracao& TAmbienteServidor::DmConfiguracao() const { return *estado_.dmConfiguracao; }
TdmTezmoNFeIntegracao& TAmbienteServidor::DmIntegracao() const { return *estado_.dmIntegracao; }

TConfiguracaoOperacao TAmbienteServidor::ConfiguracaoOperacao() const {
  const TConfigNFe& configuracao = Configuracao();
  // The settings are asked again on each call, while the program folder stays as found at
  // construction.
  return {.tipoIntegracao = configuracao.TipoIntegracao(),
          .urlZandor = configuracao.UrlZandor(),
          .pastaPrograma = pasta_,
          .arquivoAutoridadesTls = configuracao.PathCa(),
          .pastaSchema = configuracao.PastaSchema()};
}

std::shared_ptr<TConexao> TAmbienteServidor::ConexaoConfiguracao() const {
  return Configuracao().BancoSrv().Conexao();
}
