#include "foundation/requisicao/uSituacaoEntrada.h"

#include <string>

#include "foundation/requisicao/uRequisicaoMovida.h"

void TomaEntrada(TConexao& banco, std::int64_t idEnvio, int leitura) {
  TParams params;
  params.Add("TOMADA").SetAsInteger(Numero(TSituacaoEntrada::Tomada));
  params.Add("ID_ENVIO").SetAsInteger(idEnvio);
  params.Add("LIDA").SetAsInteger(leitura);
  if (banco.Executa("update qzeventrada set STATUS = :TOMADA where ID_ENVIO = :ID_ENVIO and STATUS = :LIDA", params) >
      0)
    return;
  TParams linha;
  linha.Add("ID_ENVIO").SetAsInteger(idEnvio);
  const TResultado atual = banco.Consulta("select STATUS from qzeventrada where ID_ENVIO = :ID_ENVIO", linha);
  if (atual.linhas.empty()) return;
  throw ERequisicaoMovida("Requisição do ERP já tomada - ID_ENVIO: [" + std::to_string(idEnvio) + "] - STATUS [" +
                          atual.linhas.front().front().AsString() + "]");
}
