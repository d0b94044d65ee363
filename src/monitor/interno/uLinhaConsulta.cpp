/*
 * Finds the column by scanning the names from the left, so the first of two equal names wins.
 */
#include "monitor/interno/uLinhaConsulta.h"

#include "foundation/texto/uTexto.h"

const TValor& TLinhaConsulta::operator[](const std::string& nome) const {
  for (std::size_t i = 0; i < resultado_.campos.size(); ++i)
    if (IguaisSemCaixa(resultado_.campos[i].nome, nome)) return resultado_.linhas.at(linha_).at(i);
  throw EErroBanco("Campo [" + nome + "] não encontrado");
}
