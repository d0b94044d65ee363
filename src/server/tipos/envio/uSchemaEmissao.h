#pragma once
// The NF-e of an emission checked against the official schema of its layout
// (nfe_v4.00.xsd or nfe_v3.10.xsd of the schema folder, PATH_SCHEMA) after
// it is signed and before anything is sent: a document SEFAZ would refuse
// for its form (225, which also counts toward SEFAZ's undue use) is
// answered at once with 9018, naming the request's record and field and
// the rule broken, and is never sent:
//
//   "NF-e não enviada: rejeitada pelo schema [nfe_v4.00.xsd] - Registro 3000
//    (item 1), campo qCom: valor [ABC] fora do formato [...]"
//
// The record is the one of the request's TXT layout that fills the element
// (its group and field name); an element of no record is named by its path.

#include <string>
#include <vector>

#include "foundation/texto/uResultadoOperacao.h"

struct TErroSchema;
class TXmlLido;

// Success when the NF-e `nfeAssinada` (the NFe element, signed) is valid
// against the schema of its layout `versao`; a failure of code 9018 and the
// text above otherwise. With no schema to check against (no folder set, the
// file missing or unreadable) it is a success whose text says so, for the
// log: the NF-e goes to SEFAZ unchecked, as before the folder was set.
TResultadoOperacao ConfereSchemaNfe(const std::string& pastaSchema, const std::string& versao,
                                    const std::string& nfeAssinada);
// The same for the signed NF-e as read already.
TResultadoOperacao ConfereSchemaNfe(const std::string& pastaSchema, const std::string& versao,
                                    const TXmlLido& nfeAssinada);

// Where a schema problem lies in the request: "Registro 3000 (item 1),
// campo qCom", "Registro 3000 ausente", or the element's path when no record
// of `versao`'s layout fills it.
std::string LocalNaRequisicao(const TErroSchema& erro, const std::string& versao);
