#pragma once
// TPexoConsulta: the operation object of a consultation work row (kind
// CONSULTA, taken at 0). ExecutaConsulta asks the authoriser of the key's
// state for the NF-e's situation (an NF-e of SVC contingency its SVC first,
// then the state when SVC does not know it or serves the state no more): the 4.00 service (NFeConsultaProtocolo4,
// no header) when the request's version is "4.00", otherwise the 3.10
// generation's (the state 29 service for state 29, NfeConsulta2 for the
// others, with nfeCabecMsg carrying the key's state), or the Zandor service
// in integration mode "M".
//
// Outcome (no result line for the ERP):
//   - SEFAZ answered (any cStat: 100, 101, 217, ...): the row ends at 9 with
//     the answer's code and text and the answer in XML_RETORNO;
//   - the service paused (108, 109): the row waits at 0 with the code, and
//     the key is asked again on the next attempts' waits;
//   - Zandor answered 100 or 150 (authorised): the NF-e is stored in qzevnotas under the key's
//     cNF and the row goes to 4 with the protNFe, so the printing pass
//     prints it; any other answer ends the row at 3 with its code and text;
//   - a call that failed: 9012 "Erro ao consulta situação da NFe: [...]",
//     the row at 3.

#include <string>

#include "foundation/texto/uPexoCodigos.h"
#include "server/operacoes/uPexoBase.h"

class TPexoConsulta : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  // The whole operation; a success when the service answered (Zandor: only
  // when the NF-e was authorised and stored).
  TResultadoOperacao ExecutaConsulta();

 private:
  // The key's situation asked of its authorisers (its SVC first for an
  // NF-e of SVC contingency, uAutorizadoresDaChave.h) of state `codigoUf`
  // (-1: the company's).
  TResultadoOperacao EnviaConsulta(int codigoUf, int ambiente);
  TResultadoOperacao EnviaConsultaZandor(const TWebService& webService);
  [[noreturn]] void FalhaConsulta(const std::string& motivo) const;
};
