#pragma once
// What the server takes from the program's context (uContextoPrograma.h)
// for its run: the settings object with both databases, the two data
// modules, the program folder and the trust-store file of its TLS clients.
// main makes it once, before the window, and hands it to the service
// (TPexoMenu), which hands it on to the request pipeline (TdmPexoServicos):
// a unit that takes it says so in its signature.
//
// The settings object and the data modules stay in the configuration
// floor's part of the context (TEstadoConfiguracao): the floor's own code
// (the data modules read the settings' database kinds) and the names kept
// for the desktop programs and the tests (ConfiguracaoNFe, ...) find the
// very objects handed here. This object makes them when it is made and ends
// them, the data modules first, when it ends.

#include <memory>
#include <string>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uContextoPrograma.h"
#include "server/operacoes/uContextoOperacao.h"

class TConfigNFe;
class TdmTezmoNFeConfiguracao;
class TdmTezmoNFeIntegracao;
struct TEstadoConfiguracao;

class TAmbienteServidor {
 public:
  // Makes a new settings object (and with it the Log and Work folders of
  // the program folder) and both data modules in `contexto`, in place of any
  // it held; `contexto` outlives this object.
  explicit TAmbienteServidor(TContextoPrograma& contexto);
  ~TAmbienteServidor();
  TAmbienteServidor(const TAmbienteServidor&) = delete;
  TAmbienteServidor& operator=(const TAmbienteServidor&) = delete;

  TConfigNFe& Configuracao() const;
  TdmTezmoNFeConfiguracao& DmConfiguracao() const;
  TdmTezmoNFeIntegracao& DmIntegracao() const;
  // The program folder, ending in "/".
  const std::string& Pasta() const { return pasta_; }
  // What the operations read of it (integration mode, Zandor address, the
  // program folder, PATH_CA: the PEM bundle the TLS clients trust beside the
  // system's store), as the pipeline puts it in their context.
  TConfiguracaoOperacao ConfiguracaoOperacao() const;
  // The connection of the configuration database (BancoSrv), as it was
  // last opened.
  std::shared_ptr<TConexao> ConexaoConfiguracao() const;

 private:
  TEstadoConfiguracao& estado_;
  std::string pasta_;
};
