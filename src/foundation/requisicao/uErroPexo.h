#pragma once
// The error the server's own failures raise: one of the system's result
// codes (TCodigoPexo) and its text. It sits in the foundation so that every
// floor of the server can raise it. The runner of an operation
// (Operacao, server/tipos/uPassosDosTipos.h) turns it into the result and the row's end
// (EncerraComErro: the row at 3, the ERP's line of the failure kept on it
// for the kinds that answer one); the code becomes a number or a text only
// there.

#include <stdexcept>
#include <string>

#include "foundation/texto/uPexoCodigos.h"

class EErroPexo : public std::runtime_error {
 public:
  EErroPexo(TCodigoPexo codigo, const std::string& texto, std::string falhaBanco = {})
      : std::runtime_error(texto), codigo_(codigo), falhaBanco_(std::move(falhaBanco)) {}
  TCodigoPexo Codigo() const { return codigo_; }
  // The database's own error when it was the database that failed (a row
  // that could not be written); "" otherwise.
  const std::string& FalhaBanco() const { return falhaBanco_; }

 private:
  TCodigoPexo codigo_;
  std::string falhaBanco_;
};
