#pragma once
// The backends behind TConexao (internal to the data-access layer): one per
// library the layer speaks to. Statements arrive adapted to the kind and
// with "?" in place of the named parameters, their values in marker order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"

class TMotorBanco {
 public:
  virtual ~TMotorBanco() = default;
  virtual std::int64_t Executa(const std::string& sql, const std::vector<const TParam*>& valores) = 0;
  // At most `maxLinhas` rows are read when it is not zero.
  virtual TResultado Consulta(const std::string& sql, const std::vector<const TParam*>& valores,
                              std::size_t maxLinhas) = 0;
  // TConexao::InicioDoValor: `sql` selects the kind's size of the value
  // and the value itself, with the key as its one parameter.
  virtual std::optional<TInicioValor> InicioDoValor(const TLocalValor& local, const std::string& sql,
                                                    const std::vector<const TParam*>& valores,
                                                    std::size_t maximo) = 0;
  virtual void IniciaTransacao() = 0;
  virtual void ConfirmaTransacao() = 0;
  virtual void DesfazTransacao() = 0;
};

// "Database", "OpenMode" and "LockingMode" as uDadosConexao.h describes.
std::unique_ptr<TMotorBanco> AbreMotorSqlite(const TParametrosConexao& params);
// `textoConexao` goes to SQLDriverConnect as it is.
std::unique_ptr<TMotorBanco> AbreMotorOdbc(const std::string& textoConexao, TIsolamento isolamento);
