/*
 * Wires the configuration data sets to their SQL and save handlers, moves them to the real
 * database and finds a company's web-service endpoints. The constructor puts them on an unopened
 * connection; ConfiguraConexao then swaps in the caller's and adapts the SQL to its kind. From
 * there a post or delete fires a handler that calls ApplyUpdates and decides, by the number of
 * refusals, whether to reopen the edit or discard the changes.
 */
#include "foundation/config/udmTezmoNFeConfiguracao.h"

#include <stdexcept>

#include "foundation/config/uTezmoNFeConfiguracao.h"

namespace {

TTipoBanco TipoBancoSrv() {
  if (!ConfiguracaoNFe) throw std::logic_error("ConfiguracaoNFe ainda não foi criado");
  return ConfiguracaoNFe->BancoSrv().Tipo();
}

}  // namespace

TdmTezmoNFeConfiguracao::TdmTezmoNFeConfiguracao() : conConfiguracao(std::make_shared<TConexao>()) {
  // The handlers capture `this`, which stays valid because the module can be neither copied nor
  // moved.
  auto posta = [this](TQuery& query, const char* sql, const char* chave) {
    query.SetConnection(conConfiguracao);
    query.SQL().Add(sql);
    query.SetCachedUpdates(true);
    query.SetKeyFields(chave);
    query.SetAfterPost([this](TDataSet& d) { qryCachedAfterPost(d); });
    query.SetAfterDelete([this](TDataSet& d) { qryCachedAfterDelete(d); });
  };
  posta(qryParametroEmpresa, "select * from QZEV_PARAMETROS where COD_PARAMETRO = 0", "COD_PARAMETRO");
  posta(qryWebServices, "select * from QZEV_WEBSERVICE order by COD_WEBSERVICE", "COD_WEBSERVICE");
  posta(qryWebserviceUF, "select * from QZEV_ESTADOS order by COD_UF", "COD_UF");

  qryEmpresas.SetConnection(conConfiguracao);
  qryEmpresas.SQL().Add("select * from QZEV_EMPRESAS order by ID_SERVER, ID_INSTANCIA, DES_EMPRESA");
  qryEmpresas.SetAfterOpen([this](TDataSet& d) { qryEmpresasAfterOpen(d); });
  qryAuxiliar.SetConnection(conConfiguracao);
  cmdAuxiliar.SetConnection(conConfiguracao);

  cdsEmpresas.SetProviderDataSet(&qryEmpresas);
  cdsEmpresas.SetAfterPost([this](TDataSet& d) { cdsEmpresasAfterPost(d); });
  cdsEmpresas.SetAfterCancel([this](TDataSet& d) { cdsEmpresasAfterCancel(d); });
  cdsEmpresas.SetAfterDelete([this](TDataSet& d) { cdsEmpresasAfterDelete(d); });
}

void TdmTezmoNFeConfiguracao::ConfiguraConexao(const std::shared_ptr<TConexao>& conexao) {
  // Read before the loop: when ConfiguracaoNFe is missing this throws with no query changed yet.
  const TTipoBanco tipo = TipoBancoSrv();
  for (TQuery* query : {&qryParametroEmpresa, &qryWebServices, &qryWebserviceUF, &qryEmpresas, &qryAuxiliar}) {
    query->SetConnection(conexao);
    const std::string adaptado = CompatibilizaBanco(query->SQL().Text(), tipo);
    query->SQL().Clear();
    query->SQL().SetText(adaptado);
  }
  cmdAuxiliar.SetConnection(conexao);
}

bool TdmTezmoNFeConfiguracao::LeWebService(int ambiente, TConjuntoServicos conjunto, const std::string& emissor,
                                           const std::string& server, const std::string& instancia,
                                           TWebService& webService) {
  ColunaEstadoWeb(conjunto);  // a set outside the five is refused before any SQL
  // Taken from a query because ConfiguraConexao leaves conConfiguracao itself pointing at the
  // placeholder.
  const std::shared_ptr<TConexao> conexao = qryEmpresas.Connection();
  if (!conexao) throw EErroBanco("Consulta sem conexão com o banco de dados");
  TConexao& banco = *conexao;
  TParams params;
  params.Add("CNPJ").SetAsString(emissor);
  params.Add("ID_SERVER").SetAsString(server);
  params.Add("ID_INSTANCIA").SetAsString(instancia);
  const TResultado empresa = banco.Consulta(
      CompatibilizaBanco("select COD_UF from QZEV_EMPRESAS where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER"
                         " and ID_INSTANCIA = :ID_INSTANCIA FOR READ ONLY",
                         TipoBancoSrv()),
      params);
  if (empresa.linhas.empty()) return false;
  return LeWebServiceDoEstado(banco, static_cast<int>(empresa.linhas.front().front().AsInteger()), ambiente, conjunto,
                              webService);
}

void TdmTezmoNFeConfiguracao::qryCachedAfterPost(TDataSet& dataSet) {
  // Post has already put the set back in browse state, so ApplyUpdates does not post again from
  // inside its own handler.
  if (dataSet.ApplyUpdates(0) > 0) dataSet.Edit();
}

// Deletes are written at once like every other change, so no deleted row
// waits in the change log to be lost when the screen closes.
void TdmTezmoNFeConfiguracao::qryCachedAfterDelete(TDataSet& dataSet) {
  if (dataSet.ApplyUpdates(0) > 0) dataSet.CancelUpdates();
}

void TdmTezmoNFeConfiguracao::qryEmpresasAfterOpen(TDataSet& dataSet) {
  // Closing destroys the fields and their flags, so the key is marked again after each opening.
  for (const char* nome : {"ID_SERVER", "ID_INSTANCIA", "CNPJ"})
    if (TField* campo = dataSet.FindField(nome)) campo->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
}

void TdmTezmoNFeConfiguracao::cdsEmpresasAfterPost(TDataSet& dataSet) {
  // With -1 each pending row is tried on its own: of three rows with one refused, two are saved
  // and one stays in the log.
  if (dataSet.ApplyUpdates(-1) > 0) dataSet.Edit();
}

void TdmTezmoNFeConfiguracao::cdsEmpresasAfterCancel(TDataSet& dataSet) {
  // After a refused post, Cancel alone only returns to the refused values, because the reopened
  // edit took them as its starting point; CancelUpdates goes back to the fetched ones.
  if (dataSet.ChangeCount() > 0) dataSet.CancelUpdates();
}

// Unlike the post above, a delete is applied with a limit of 0, all or nothing.
void TdmTezmoNFeConfiguracao::cdsEmpresasAfterDelete(TDataSet& dataSet) { qryCachedAfterDelete(dataSet); }
