#pragma once
// The inbox rows the programs write themselves (the monitor's manifestation
// requests, the DF-e distribution's acknowledgements): rows of qzeventrada
// the server serves as any ERP request. The ERP numbers its own rows from 1
// up (the highest plus one, or the column's own numbering); these take
// numbers below zero, counting up from -2,000,000,000, so no number of
// one side is ever the next of the other.

#include <cstdint>
#include <string>

class TConexao;

// The KIND of these rows: each is an event request (a manifestation).
inline constexpr int kKindEntradaDoSistema = 4;

// Inserts the event request `texto` of the company key `empresa`
// ("CNPJ@ID_SERVER@ID_INSTANCIA", as it stands) with KIND 4 and STATUS 0,
// numbered below zero, and gives back its ID_ENVIO. A number another writer
// took between the read and the insert is read again, a few times; any
// other database error reaches the caller. Runs in the caller's
// transaction, when there is one.
std::int64_t InsereEntradaDoSistema(TConexao& banco, const std::string& texto, const std::string& empresa);
