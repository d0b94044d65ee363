#include "foundation/requisicao/uEntradaDoSistema.h"

#include <algorithm>
#include <exception>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uSituacaoEntrada.h"

namespace {

// The programs' rows count up from here, below every number the ERP uses
// (and inside the 32-bit columns some kinds give ID_ENVIO), so they are
// served and listed in the order they were written.
constexpr std::int64_t kPrimeiroNumero = -2000000000;

// One more than the highest number below zero, from kPrimeiroNumero on.
std::int64_t ProximoNumero(TConexao& banco) {
  const TResultado maior = banco.Consulta("select max(ID_ENVIO) from qzeventrada where ID_ENVIO < 0");
  const TValor& valor = maior.linhas.front().front();
  const std::int64_t numero = valor.IsNull() ? kPrimeiroNumero : std::max(valor.AsLargeInt() + 1, kPrimeiroNumero);
  if (numero >= 0)
    throw EErroBanco("Requisição não gravada: os números abaixo de zero de qzeventrada (ID_ENVIO), dos programas, "
                     "estão esgotados");
  return numero;
}

bool NumeroTomado(TConexao& banco, std::int64_t idEnvio) {
  TParams params;
  params.Add("ID_ENVIO").SetAsInteger(idEnvio);
  return !banco.Consulta("select ID_ENVIO from qzeventrada where ID_ENVIO = :ID_ENVIO", params).linhas.empty();
}

}  // namespace

std::int64_t InsereEntradaDoSistema(TConexao& banco, const std::string& texto, const std::string& empresa) {
  constexpr int kTentativas = 5;
  for (int tentativa = 1;; ++tentativa) {
    const std::int64_t idEnvio = ProximoNumero(banco);
    TParams params;
    params.Add("ID_ENVIO").SetAsInteger(idEnvio);
    params.Add("KIND").SetAsInteger(kKindEntradaDoSistema);
    params.Add("ARQUIVO").SetAsMemo(texto);
    params.Add("STATUS").SetAsInteger(Numero(TSituacaoEntrada::Nova));
    params.Add("ID_EMPRESA").SetAsString(empresa);
    try {
      banco.Executa(
          "insert into qzeventrada (ID_ENVIO, KIND, ARQUIVO, STATUS, ID_EMPRESA)"
          " values (:ID_ENVIO, :KIND, :ARQUIVO, :STATUS, :ID_EMPRESA)",
          params);
      return idEnvio;
    } catch (const std::exception&) {
      // Another writer's row took the number: the next one below it.
      if (tentativa < kTentativas && NumeroTomado(banco, idEnvio)) continue;
      throw;
    }
  }
}
