#pragma once
// Named parameters of a statement. SQL texts name their parameters as
// ":NAME" (letters, digits and "_"; names are matched without regard to
// letter case); values are always bound, never written into the text.

#include <memory>
#include <string>
#include <vector>

#include "foundation/dados/uDadosValor.h"

class TParam {
 public:
  explicit TParam(std::string nome) : nome_(std::move(nome)) {}

  const std::string& Name() const { return nome_; }
  const TValor& Value() const { return valor_; }
  void SetValue(TValor valor) { valor_ = std::move(valor); }
  // Kind announced to the database for a null value (ftString when unset).
  TTipoCampo DataType() const { return tipo_; }
  void SetDataType(TTipoCampo tipo) { tipo_ = tipo; }

  void SetAsString(const std::string& texto);
  void SetAsMemo(const std::string& texto);
  void SetAsInteger(std::int64_t valor);
  void SetAsFloat(double valor);
  void SetAsDateTime(TDateTime valor);
  void SetAsBlob(const std::string& bytes);
  void Clear();  // null, keeping DataType
  bool IsNull() const { return valor_.IsNull(); }

 private:
  std::string nome_;
  TTipoCampo tipo_ = ftUnknown;
  TValor valor_;
};

class TParams {
 public:
  // Throws std::invalid_argument "Parâmetro [NAME] não encontrado" when the
  // statement has no such parameter.
  TParam& ParamByName(const std::string& nome);
  const TParam& ParamByName(const std::string& nome) const;
  TParam* FindParam(const std::string& nome);
  const TParam* FindParam(const std::string& nome) const;
  int Count() const { return static_cast<int>(itens_.size()); }
  TParam& Items(int indice) { return *itens_.at(indice); }
  const TParam& Items(int indice) const { return *itens_.at(indice); }
  // Adds a parameter (or returns the one of that name).
  TParam& Add(const std::string& nome);
  void Clear() { itens_.clear(); }
  // Rebuilds the list for the given names (in order, no repeats), keeping
  // the values of names that were already there.
  void Redefine(const std::vector<std::string>& nomes);
  // Redefines the list for the names of `sql` when it differs from the text
  // given last time (queries and commands call it before each use).
  void AcompanhaSql(const std::string& sql);

 private:
  std::vector<std::unique_ptr<TParam>> itens_;
  std::string sqlAcompanhado_;
  bool acompanhando_ = false;
};

// A statement with its ":NAME" markers replaced by "?" and the names in
// the order of the markers (a name used twice appears twice). Quoted texts,
// quoted names and comments are left alone, and so are "::" and a ":" not
// followed by a letter or "_".
struct TSqlPosicional {
  std::string texto;
  std::vector<std::string> nomes;
};
TSqlPosicional ConvertePosicional(const std::string& sql);
// The distinct parameter names of a statement, in order of first use.
std::vector<std::string> NomesParametros(const std::string& sql);
