#pragma once
// The numbers of the words the ERP writes in a request's first line, by
// the number TipoServico gives each. The kinds' table
// (uDescritorTipoRequisicao.h) declares the type alone, so a number added
// here rebuilds only the table and the code that names a number.

#include <cstdint>

enum class TTipoServico : std::int32_t {
  Envio = 0,
  Cancelamento = 1,
  Consulta = 2,
  Evento = 3,
  Inutilizacao = 4,
  Impressao = 5,
  CanInut = 6,
  ConsultaDest = 7,
  PedidoDownload = 8,
  Aquisicao = 9,
};
