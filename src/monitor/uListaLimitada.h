#pragma once
// The monitor's lists read at most a few thousand rows, so a screen opened
// on years of documents stays responsive; when a filter matches more, the
// screen shows the first rows and says how many there are.
//
//   TListaLimitada lista = AbreListaLimitada(consulta);   // consulta is open
//   lblAviso.setText(lista.Aviso());                      // "" when whole

#include <QString>
#include <cstddef>
#include <cstdint>

class TQuery;

constexpr std::size_t kLimiteLista = 5000;

struct TListaLimitada {
  std::size_t lidas = 0;     // rows read into the query
  std::int64_t total = 0;    // rows the query matches
  bool Cortada() const { return total > static_cast<std::int64_t>(lidas); }
  // "Mostrando as primeiras 5.000 de 12.345 linhas. Refine o filtro para ver
  // as demais." when cut, otherwise empty.
  QString Aviso() const;
};

// Opens `consulta` reading at most `limite` rows; only when it read that
// many it counts every match with "select count(*)" over the same statement
// and parameters.
TListaLimitada AbreListaLimitada(TQuery& consulta, std::size_t limite = kLimiteLista);
