/*
 * Reads each row through a temporary TLinhaConsulta that only refers to `resultado`, so `converte`
 * must copy what it keeps.
 */
#include "monitor/interno/uLinhasGrade.h"

#include "monitor/interno/uLinhaConsulta.h"

std::vector<LinhaRowSet> LinhasGrade(const TResultado& resultado,
                                     const std::function<LinhaRowSet(const TLinhaConsulta&)>& converte) {
  std::vector<LinhaRowSet> linhas;
  linhas.reserve(resultado.linhas.size());
  for (std::size_t i = 0; i < resultado.linhas.size(); ++i) linhas.push_back(converte(TLinhaConsulta(resultado, i)));
  return linhas;
}
