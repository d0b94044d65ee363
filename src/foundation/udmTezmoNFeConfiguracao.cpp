/*
 * Holds the database side of the configuration: cached queries over the parameter, web service,
 * state and company tables, plus one lookup of a company's web service addresses. The constructor
 * wires queries and handlers without opening anything; ConfiguraConexao then moves the queries to
 * the real connection and adapts their SQL to its database. Edits are applied from the post and
 * delete handlers, directly for three queries and through cdsEmpresas for the companies.
 * ConfiguraConexao and LeWebService need ConfiguracaoNFe to exist first, while construction does
 * not.
 */
#include "udmTezmoNFeConfiguracao.h"

#include <stdexcept>

#include "uTezmoNFeConfiguracao.h"

std::unique_ptr<TdmTezmoNFeConfiguracao> dmTezmoNFeConfiguracao;

namespace {

// Throws instead of dereferencing a null global, so a wrong start-up order shows up as a clear
// message.
TTipoBanco TipoBancoSrv() {
  if (!ConfiguracaoNFe) throw std::logic_error("ConfiguracaoNFe ainda não foi criado");
  return ConfiguracaoNFe->BancoSrv().Tipo();
}

// Closes the query whatever way the lookup ends.
struct TFechaAoSair {
  TQuery& query;
  ~TFechaAoSair() { query.Close(); }
};

}  // namespace

// The handlers capture this, so the object must stay at one address while its datasets live.
TdmTezmoNFeConfiguracao::TdmTezmoNFeConfiguracao() : conConfiguracao(std::make_shared<TConexao>()) {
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

  // The companies get no post or delete handler here, because their edits pass through
  // cdsEmpresas, which has this query as its provider.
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
  // Read before the loop, so that a missing ConfiguracaoNFe throws while every query still has its
  // old connection and SQL.
  const TTipoBanco tipo = TipoBancoSrv();
  for (TQuery* query : {&qryParametroEmpresa, &qryWebServices, &qryWebserviceUF, &qryEmpresas, &qryAuxiliar}) {
    query->SetConnection(conexao);
    const std::string adaptado = CompatibilizaBanco(query->SQL().Text(), tipo);
    query->SQL().Clear();
    query->SQL().SetText(adaptado);
  }
  cmdAuxiliar.SetConnection(conexao);
}

// Returns false, with webService untouched, when no row matches; the inner joins make that include
// a company whose state or web service row is absent. Only the first row is read.
bool TdmTezmoNFeConfiguracao::LeWebService(int ambiente, int tipoServico, const std::string& emissor,
                                           const std::string& server, const std::string& instancia,
                                           TWebService& webService) {
  // The number indexes kColunasEstadoWeb, and the column name found there becomes part of the SQL,
  // so the range is checked before any use.
  if (tipoServico < 0 || tipoServico > 4)
    throw std::invalid_argument("Tipo de serviço de web service inválido: " + std::to_string(tipoServico) +
                                " (de 0 a 4)");
  // Any ambiente other than 1 selects the HOM columns. With 1, a service named X yields "W.PRO_X,
  // W.PRO_X_VER, "; the trailing comma is needed because W.TIPO_AUTORIZADOR follows the list.
  const std::string prefixo = ambiente == 1 ? "PRO" : "HOM";
  auto trocaAmbiente = [&](const std::string& campo) { return prefixo + campo; };

  std::string lista;
  for (const auto& servico : kColunasServicoWeb) {
    lista += "W." + trocaAmbiente(std::string("_") + servico.Nome) + ", ";
    lista += "W." + trocaAmbiente(std::string("_") + servico.Nome + "_VER") + ", ";
  }
  qryAuxiliar.Close();
  // Follows whichever connection qryEmpresas has now, so the lookup reads the same database as the
  // company list.
  qryAuxiliar.SetConnection(qryEmpresas.Connection());
  TFechaAoSair fecha{qryAuxiliar};
  qryAuxiliar.SQL().Clear();
  qryAuxiliar.SQL().SetText(CompatibilizaBanco(
      "select " + lista + "W.TIPO_AUTORIZADOR, S.COD_UF\n"
      "  from QZEV_EMPRESAS S\n"
      " inner join QZEV_ESTADOS E on (E.COD_UF = S.COD_UF)\n"
      " inner join QZEV_WEBSERVICE W on (W.COD_WEBSERVICE = E." + std::string(kColunasEstadoWeb[tipoServico]) + ")\n"
      " where S.CNPJ = :CNPJ\n"
      "   and S.ID_SERVER = :ID_SERVER\n"
      "   and S.ID_INSTANCIA = :ID_INSTANCIA",
      TipoBancoSrv()));
  qryAuxiliar.ParamByName("CNPJ").SetAsString(emissor);
  qryAuxiliar.ParamByName("ID_SERVER").SetAsString(server);
  qryAuxiliar.ParamByName("ID_INSTANCIA").SetAsString(instancia);
  qryAuxiliar.Open();
  if (qryAuxiliar.IsEmpty()) return false;

  // Endereco and Versao are pointers to setter members, so one table drives both the select list
  // and this copy, and the column names must be built identically in both.
  for (const auto& servico : kColunasServicoWeb) {
    (webService.*servico.Endereco)(qryAuxiliar.FieldByName(trocaAmbiente(std::string("_") + servico.Nome)).AsString());
    (webService.*servico.Versao)(
        qryAuxiliar.FieldByName(trocaAmbiente(std::string("_") + servico.Nome + "_VER")).AsString());
  }
  webService.SetTipoWebService(qryAuxiliar.FieldByName("TIPO_AUTORIZADOR").AsInteger());
  webService.SetCodigoUf(qryAuxiliar.FieldByName("COD_UF").AsInteger());
  return true;
}

// When an update fails, the row returns to edit state instead of staying posted but unwritten.
void TdmTezmoNFeConfiguracao::qryCachedAfterPost(TDataSet& dataSet) {
  if (dataSet.ApplyUpdates(0) > 0) dataSet.Edit();
}

// Deletes are written at once like every other change, so no deleted row
// waits in the change log to be lost when the screen closes.
void TdmTezmoNFeConfiguracao::qryCachedAfterDelete(TDataSet& dataSet) {
  if (dataSet.ApplyUpdates(0) > 0) dataSet.CancelUpdates();
}

// Marks the three columns that LeWebService also filters by as the row's key for updates; a column
// absent from the result is skipped.
void TdmTezmoNFeConfiguracao::qryEmpresasAfterOpen(TDataSet& dataSet) {
  for (const char* nome : {"ID_SERVER", "ID_INSTANCIA", "CNPJ"})
    if (TField* campo = dataSet.FindField(nome)) campo->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
}

void TdmTezmoNFeConfiguracao::cdsEmpresasAfterPost(TDataSet& dataSet) {
  if (dataSet.ApplyUpdates(-1) > 0) dataSet.Edit();
}

// A failed post reopens the row with its change possibly still pending, so cancelling the edit
// must also discard that change.
void TdmTezmoNFeConfiguracao::cdsEmpresasAfterCancel(TDataSet& dataSet) {
  if (dataSet.ChangeCount() > 0) dataSet.CancelUpdates();
}

void TdmTezmoNFeConfiguracao::cdsEmpresasAfterDelete(TDataSet& dataSet) { qryCachedAfterDelete(dataSet); }
