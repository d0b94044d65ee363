#pragma once
// The fields a request must carry before its message is built: each one
// named by its record and its layout name, with the form it must have. A
// parser checks the reading of its records (uRegistrosRequisicao.h) with
// ConfereCampos before it fills any template from that same reading, so a
// field left out or given in the wrong form is refused by its name (9006),
// the check judges the very values the message carries, and no template
// text ever reaches SEFAZ or the ERP's line.

#include <functional>
#include <string>
#include <vector>

#include "foundation/requisicao/uTiposEvento.h"
#include "server/mensagens/uRegistrosRequisicao.h"

// What a field must be, and how its refusal says it ("esperado ...").
struct TFormaCampo {
  std::string esperado;
  std::function<bool(const std::string& valor)> aceita;
};

extern const TFormaCampo kFormaVersao;         // 4.00 or 3.10
extern const TFormaCampo kFormaAmbiente;       // 1 or 2
extern const TFormaCampo kFormaChaveAcesso;    // 44 digits
extern const TFormaCampo kFormaCnpj;           // 14 digits
extern const TFormaCampo kFormaCnpjOuCpf;      // 14 or 11 digits
extern const TFormaCampo kFormaDataHora;       // a date-time the events' schema takes (TDateTimeUTC)
extern const TFormaCampo kFormaSequencia;      // an event's sequence, 1 to 20
extern const TFormaCampo kFormaProtocolo;      // 15 digits
extern const TFormaCampo kFormaUf;             // a state's IBGE code (TCodUfIBGE)
extern const TFormaCampo kFormaAno;            // 2 digits
extern const TFormaCampo kFormaModelo;         // 55 (NFC-e, model 65, is not issued)
extern const TFormaCampo kFormaSerie;          // 1 to 3 digits
extern const TFormaCampo kFormaNumero;         // 1 to 9 digits
extern const TFormaCampo kFormaSerieNfe;       // the NF-e schemas' series (TSerie): 0 to 999, no leading zero
extern const TFormaCampo kFormaNumeroNfe;      // the NF-e schemas' number (TNF): 1 to 999999999, no leading zero
extern const TFormaCampo kFormaTexto;          // any text that is not empty
extern const TFormaCampo kFormaJustificativa;  // a reason SEFAZ takes, 15 to 255 characters

// The form of a field of an event's detail record, as its row of the table
// of event types says; the field must outlive it.
TFormaCampo FormaDoCampo(const TCampoDetalhe& campo);

struct TCampoExigido {
  const char* registro;  // "2100"
  const char* campo;     // the layout's name, "tpAmb"
  const TFormaCampo& forma;
};

// Checks each field on the line of its record that `registros` read. Raises
// EErroPexo 9006 with "Registro 2100 ausente" when the record is missing, or
// "Registro 2100, campo tpAmb: esperado 1 ou 2, recebido [x]".
void ConfereCampos(const TRegistrosRequisicao& registros, const std::vector<TCampoExigido>& exigidos);
