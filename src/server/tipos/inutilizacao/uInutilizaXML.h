#pragma once
// TInutilizaXML: the parser of an ERP voiding request (kind INUTILIZACAO):
// a range of NF-e numbers of one series that will never be issued. It
// builds the unsigned inutNFe and leaves it, the voiding's id (the
// request's Id without "ID", kept as CHAVE_NFE), the issuer's CNPJ and the
// layout version for GravaRequisicao, which writes the work row
// TPexoInutiliza signs and sends.
//
// Records (layout QzevTxtInutilizacao): "0000" the version, "1000" the Id,
// "1100" environment, state, year, CNPJ, model, series, first and last
// number and justification, each put into the message as given (XML-
// escaped). Each record is required and may appear once (a repeated one is
// refused, 9006 "Registro 1100 repetido"), so one request voids one range
// of one issuer, the one its fields were checked on. Each field is checked
// in the form the voiding's schema takes (the state an IBGE code, the
// series and numbers without leading zeros), and the Id must be the one
// those fields make ("ID", which may be left out, + state, year, CNPJ,
// model, series in 3 digits, both numbers in 9): anything else is refused
// (9006, naming the field) before anything is built, since SEFAZ would
// refuse it by its schema.

#include <string>

#include "server/mensagens/uMensagem.h"

class TInutilizaXML : public TMensagem {
 public:
  // Keeps the text and builds the message.
  void LerRequisicao(const std::string& texto);

  const std::string& Versao() const { return FVersao; }

 private:
  void MontaXml();
};
