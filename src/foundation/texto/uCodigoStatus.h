#pragma once
// A result code from where it comes in (SEFAZ's or Zandor's answer, a work
// row's CODIGO_STATUS, one of the system's own failures) to where it is
// written (CODIGO_STATUS, the ERP's return lines, the log): one of the
// system's codes (TCodigoPexo), SEFAZ's numeric cStat, or none (a row whose
// CODIGO_STATUS is null). It becomes a number or a text only where it is
// written.
//
//   TCodigoStatus codigo = LeCodigoStatus("104");   // SEFAZ's, as its answer writes it
//   if (codigo == TCodigoSefaz::csLoteProcessado) ...
//   TCodigoStatus falha = TCodigoPexo::cpFalhaEnvio;
//   falha.DoServidor();  // true
//   falha.Texto();       // "9012"

#include <optional>
#include <string>

#include "foundation/texto/uPexoCodigos.h"

// The answers of SEFAZ some program compares with one by one (the number is
// SEFAZ's cStat). What any code means is its row of the table of meanings
// (uSignificadoSefaz.cpp), asked through the questions below: a code gets a
// name here only for a comparison of its own.
enum class TCodigoSefaz : int {
  csAutorizada = 100,               // the NF-e's use is authorised
  csInutilizada = 102,              // the voiding of the range is homologated
  csLoteRecebido = 103,             // the lot was taken: its result comes by its receipt
  csLoteProcessado = 104,           // the lot was processed: each NF-e's outcome is in its protNFe
  csLoteEmProcessamento = 105,      // the receipt's lot is still being processed
  csLoteEventoProcessado = 128,     // the event lot was processed: the event's outcome is in its retEvento
  csEventoVinculado = 135,          // the event is registered and linked to the NF-e
  csNfeNaoConsta = 217,             // the key is not in SEFAZ's base: the NF-e never reached it
  csFaixaJaInutilizada = 256,       // a number of the range is voided already
  csInutilizacaoDuplicada = 563,    // a voiding of the same range exists
  csEventoDuplicado = 573,          // the event is registered already
  csConsumoIndevido = 656,          // undue use: the company's calls to the service are refused for an hour
  csSincronoIndisponivel = 776,     // the state answers no lot synchronously
};

class [[nodiscard]] TCodigoStatus {
 public:
  constexpr TCodigoStatus() = default;
  constexpr TCodigoStatus(TCodigoPexo codigo) : numero_(static_cast<int>(codigo)) {}
  constexpr TCodigoStatus(TCodigoSefaz codigo) : numero_(static_cast<int>(codigo)) {}
  // SEFAZ's code, or the one a row holds, as a number.
  constexpr explicit TCodigoStatus(int numero) : numero_(numero) {}

  constexpr bool Vazio() const { return !numero_; }
  // One of the server's own codes (four digits starting with 9).
  constexpr bool DoServidor() const { return numero_ && *numero_ >= 9000 && *numero_ <= 9999; }
  // The number CODIGO_STATUS keeps; 0 for none, as a row written without a
  // code has always held.
  constexpr int Numero() const { return numero_.value_or(0); }
  // The text a row, an ERP's line or the log writes ("100", "9013"); empty
  // for none.
  std::string Texto() const { return numero_ ? std::to_string(*numero_) : std::string(); }

  friend constexpr bool operator==(const TCodigoStatus&, const TCodigoStatus&) = default;

 private:
  std::optional<int> numero_;
};

// What SEFAZ's code means, from the table of its meanings
// (uSignificadoSefaz.h), which says which codes each question takes.
//
// An NF-e's protocol that authorises its use: 100, or 150 (authorised out
// of time), which is an authorisation in every respect.
bool UsoAutorizado(TCodigoStatus codigo);
// An NF-e's protocol that denies its use (110, 301, 302, 303): the number is
// used for good, and the denied NF-e is kept with its protocol.
bool UsoDenegado(TCodigoStatus codigo);
// The key's situation: the NF-e is cancelled (101, or 151 out of time).
bool NfeCancelada(TCodigoStatus codigo);
// The key's situation: SEFAZ holds no NF-e under it (217); an event for
// such a key (494).
bool NfeNaoConsta(TCodigoStatus codigo);
// The SVC asked serves the state no more (113, 114): what it was asked
// goes to the state.
bool SvcDesativada(TCodigoStatus codigo);
// The service is paused (108, 109), or failed on SEFAZ's side (999):
// nothing SEFAZ processed is known, and the request is sent again
// (EsperaSefaz, uSignificadoSefaz.h, says what it says while it waits).
bool ServicoParalisado(TCodigoStatus codigo);
// SEFAZ holds the NF-e already (204, 205: sent again after its answer was
// lost): never a refusal, the key's consultation settles it.
bool NfeJaRecebida(TCodigoStatus codigo);
// SEFAZ registered the event (135, 136, or 155 for a cancellation out of
// time): its document is kept as the event's.
bool EventoRegistrado(TCodigoStatus codigo);

// SEFAZ's cStat as its documents write it (digits only); none for a text
// that is empty or not a number.
TCodigoStatus LeCodigoStatus(const std::string& texto);
