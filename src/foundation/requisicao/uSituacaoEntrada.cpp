#include "foundation/requisicao/uSituacaoEntrada.h"

#include <string>

#include "foundation/requisicao/uRequisicaoMovida.h"

namespace {

TParams DaEntrada(std::int64_t idEnvio) {
  TParams params;
  params.Add("ID_ENVIO").SetAsInteger(idEnvio);
  return params;
}

// The take found the row elsewhere: nothing when the row is gone, the
// other writer's row otherwise.
void EntradaMovida(TConexao& banco, std::int64_t idEnvio) {
  const TResultado atual =
      banco.Consulta("select STATUS from qzeventrada where ID_ENVIO = :ID_ENVIO", DaEntrada(idEnvio));
  if (atual.linhas.empty()) return;
  throw ERequisicaoMovida("Requisição do ERP já tomada - ID_ENVIO: [" + std::to_string(idEnvio) + "] - STATUS [" +
                          atual.linhas.front().front().AsString() + "]");
}

}  // namespace

std::optional<int> LeiturasDaEntrada(TConexao& banco, std::int64_t idEnvio) {
  const TResultado linha = banco.Consulta(
      "select LEITURAS from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID_ENVIO", DaEntrada(idEnvio));
  if (linha.linhas.empty()) return std::nullopt;
  return linha.linhas.front().front().AsInteger();
}

bool MarcaLeituraEntrada(TConexao& banco, std::int64_t idEnvio, std::optional<int> anterior, int leitura) {
  TParams params = DaEntrada(idEnvio);
  if (anterior) {
    params.Add("LEITURA").SetAsInteger(leitura);
    params.Add("ANTERIOR").SetAsInteger(*anterior);
    return banco.Executa("update QZEV_LEITURA_ENTRADA set LEITURAS = :LEITURA"
                         " where ID_ENVIO = :ID_ENVIO and LEITURAS = :ANTERIOR",
                         params) == 1;
  }
  // The first count of a row still to take. The count is this code's own
  // number, written as such: not every kind takes a parameter in a select
  // list.
  return banco.Executa("insert into QZEV_LEITURA_ENTRADA (ID_ENVIO, LEITURAS)"
                       " select ID_ENVIO, " + std::to_string(leitura) +
                           " from qzeventrada where ID_ENVIO = :ID_ENVIO"
                       " and STATUS >= " + std::to_string(Numero(TSituacaoEntrada::Nova)) +
                           " and STATUS <= " + std::to_string(kLeiturasEntrada) +
                           " and not exists (select 1 from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID_ENVIO)",
                       params) == 1;
}

void TomaEntrada(TConexao& banco, std::int64_t idEnvio, int leitura, TTomadaEntrada onde) {
  TParams params = DaEntrada(idEnvio);
  params.Add("LEITURA").SetAsInteger(leitura);
  if (onde == TTomadaEntrada::NaLeitura) {
    params.Add("TOMADA").SetAsInteger(kTomadaNaLeitura);
    if (banco.Executa("update QZEV_LEITURA_ENTRADA set LEITURAS = :TOMADA"
                      " where ID_ENVIO = :ID_ENVIO and LEITURAS = :LEITURA",
                      params) == 0)
      EntradaMovida(banco, idEnvio);
    return;
  }
  // One statement takes the row only while its count holds this read; the
  // count goes after it (inside the caller's transaction when there is one;
  // one left behind by a stop between the two names a taken row and is
  // read by no one).
  params.Add("TOMADA").SetAsInteger(Numero(TSituacaoEntrada::Tomada));
  if (banco.Executa("update qzeventrada set STATUS = :TOMADA where ID_ENVIO = :ID_ENVIO and STATUS >= " +
                        std::to_string(Numero(TSituacaoEntrada::Nova)) +
                        " and STATUS <= " + std::to_string(kLeiturasEntrada) +
                        " and exists (select 1 from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID_ENVIO"
                        " and LEITURAS = :LEITURA)",
                    params) == 0)
    return EntradaMovida(banco, idEnvio);
  banco.Executa("delete from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID_ENVIO", DaEntrada(idEnvio));
}
