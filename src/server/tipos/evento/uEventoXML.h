#pragma once
// TEventoXML: the parser of an ERP event request (kind EVENTO) and of the
// older cancellation request (kind CANCELAMENTO). It builds the unsigned
// `evento` element (no namespace: the sending operation puts it in an
// envEvento lot that carries it) and leaves it, the NF-e key, the author and
// the version for GravaRequisicao, which writes the work row the event
// operation signs and sends.
//
// Event records (LayoutEvento, foundation/requisicao/uTiposEvento.h): "2000"
// the version of the row; "2100" the event (id, environment, author, key,
// date-time, type, sequence); and the detail record of the event's type, as
// its row of the table of event types says (its fields, the ones that must
// be filled and the detEvento they fill). A type the table does not have is
// refused (9006). The detail is the record of the event's type after the
// "2100": one before it has no effect, nor has the record of another type.
// Each of these records may appear once (a repeated one is refused, 9006
// "Registro 2100 repetido"), and the fields the message needs are checked on
// the very lines it is built from (uCamposExigidos.h), each in the form the
// events' schemas take: the id "ID" + type + key + sequence in 2 digits, a
// date-time of the schema, a sequence of 1 to 20, and each detail field as
// its row says (its description, its length). What the check takes is what
// the event carries, as read. Every version inside the event is "1.00",
// whatever the request says.
//
// An older cancellation request (records "0000" and "1100", once each; the
// protocol and reason of its 1100 in the forms of the cancellation's detail)
// is first rewritten into the five lines of a cancellation event 110111, dated now
// by the program's clock (SetRelogio), authored by the CNPJ inside the key;
// its row gets VERSAO "4.00" when its first line holds "0000;4.00;", "1.00"
// otherwise.
//
// Values from the request are XML-escaped where they enter the element. An
// author of 11 digits is a CPF and goes into `CPF`.
//
// The authority `cOrgao` comes from the company's state: the type's national
// authority (its row's `orgaoNacional`: "90" for the correction letter, "91"
// for the others) when the state's endpoint set for the event is the
// national environment (authoriser kind 2), otherwise the state's code. A database error while looking it up is raised to the
// caller (the pipeline's intake).

#include <string>
#include <vector>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "server/mensagens/uMensagem.h"

// The endpoint set the events of `tipo` go to: the state's own event
// service or the national one.
TConjuntoServicos ConjuntoDoEvento(const TTipoEvento& tipo);

class TEventoXML : public TMensagem {
 public:
  // Keeps the text and builds the event.
  void LerRequisicao(const std::string& texto);
  // Replaces the lines of an older cancellation request by those of the
  // equivalent event request.
  void MontaXmlCancel();

  // The version the work row gets (VERSAO).
  const std::string& Versao() const { return FVersao; }
  // The request's lines (those of the event after a cancellation's rewrite).
  const std::vector<std::string>& Linhas() const { return FMensagem; }

 private:
  // The company's state and the authoriser kind of the state's endpoint set
  // `conjunto`; both 0 when nothing is found.
  struct TAutorizadorDoEstado {
    int tipoAutorizador = 0;
    int codigoUF = 0;
  };

  // Builds Xml(), ChaveNfe(), Emitente() (the author the event carries)
  // and the version from the lines.
  void MontaXml();
  TAutorizadorDoEstado LeWebService(TConjuntoServicos conjunto) const;
};
