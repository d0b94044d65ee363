#pragma once
// The configuration data module: the data sets through which the three
// programs read and edit the configuration tables (parameters, web-service
// sets, states, companies), a scratch query and command on the same
// connection, and the endpoint lookup LeWebService.
//
// Saving: each change posted or deleted through an editing data set is
// written at once by this module's handlers:
//   qryParametroEmpresa, qryWebServices, qryWebserviceUF (cached updates,
//     keyed by COD_PARAMETRO, COD_WEBSERVICE, COD_UF): after a post the
//     change is applied all or nothing; when the database refuses it the data
//     set goes back into edit with the values entered, and the change stays
//     pending for the next post. After a delete the same apply runs; a
//     refused delete discards the pending changes, so the row shows again.
//   cdsEmpresas (client data set over qryEmpresas, keyed by ID_SERVER,
//     ID_INSTANCIA, CNPJ as fetched): after a post every pending change is
//     tried and a refusal puts the row back into edit; a refused delete
//     discards every pending change; cancelling an edit while changes wait
//     discards them all.
//
// cdsEmpresas reads and saves through qryEmpresas directly (the original's
// provider component in between offered nothing else: rows are always found
// by their key fields). The busy cursor shown while a database call runs is
// the GUI programs' own business.
//
// Use: create the module, open BancoSrv, call ConfiguraConexao with its
// connection, then open the data sets as needed.

#include <memory>
#include <string>

#include "foundation/config/uEstadoConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uDadosQuery.h"

class TdmTezmoNFeConfiguracao {
 public:
  TdmTezmoNFeConfiguracao();
  TdmTezmoNFeConfiguracao(const TdmTezmoNFeConfiguracao&) = delete;
  TdmTezmoNFeConfiguracao& operator=(const TdmTezmoNFeConfiguracao&) = delete;

  // Components, in the order ConfiguraConexao visits them. conConfiguracao
  // is a placeholder without parameters: until ConfiguraConexao runs, a
  // data set of the module fails to open.
  std::shared_ptr<TConexao> conConfiguracao;
  TQuery qryParametroEmpresa;  // "select * from QZEV_PARAMETROS where COD_PARAMETRO = 0"
  TQuery qryWebServices;       // "select * from QZEV_WEBSERVICE order by COD_WEBSERVICE"
  TQuery qryWebserviceUF;      // "select * from QZEV_ESTADOS order by COD_UF"
  TQuery qryEmpresas;          // "select * from QZEV_EMPRESAS order by ID_SERVER, ID_INSTANCIA, DES_EMPRESA"
  // Scratch query and command on the module's connection, without SQL of
  // their own (LeWebService reads through the connection and leaves
  // qryAuxiliar closed).
  TQuery qryAuxiliar;
  TCommand cmdAuxiliar;
  TClientDataSet cdsEmpresas;  // rows of qryEmpresas with their own change log

  // Puts every query and the command on `conexao` (the open configuration
  // database, ConfiguracaoNFe->BancoSrv().Conexao()) and adapts each query's
  // SQL to ConfiguracaoNFe->BancoSrv().Tipo(). Opens and closes nothing.
  void ConfiguraConexao(const std::shared_ptr<TConexao>& conexao);

  // Fills `webService` with the endpoints of the company (CNPJ `emissor`,
  // `server`, `instancia`) for environment `ambiente` (1 production, any
  // other homologation) and the endpoint set `conjunto` of the company's
  // state. Returns false and leaves the record unchanged when no row is
  // found. A set outside the five throws std::invalid_argument before any
  // SQL; database errors reach the caller.
  bool LeWebService(int ambiente, TConjuntoServicos conjunto, const std::string& emissor, const std::string& server,
                    const std::string& instancia, TWebService& webService);

  // Event handlers bound to the components above. The three cached queries
  // share one handler per event (AfterPost, AfterDelete).
  void qryCachedAfterPost(TDataSet& dataSet);
  void qryCachedAfterDelete(TDataSet& dataSet);
  void qryEmpresasAfterOpen(TDataSet& dataSet);
  void cdsEmpresasAfterPost(TDataSet& dataSet);
  void cdsEmpresasAfterCancel(TDataSet& dataSet);
  void cdsEmpresasAfterDelete(TDataSet& dataSet);
};

// The program's one instance, in the program's context; created by the
// program at start-up.
inline constexpr TPonteiroNoContexto<TEstadoConfiguracao, TdmTezmoNFeConfiguracao,
                                     &TEstadoConfiguracao::dmConfiguracao>
    dmTezmoNFeConfiguracao{};
