#pragma once
// Whom a received NF-e is addressed to: the party of its dest, the parties
// its issuer authorised to obtain its XML (autXML) and its carrier
// (transp/transporta). The folder conversion files an NF-e by its dest;
// the DF-e distribution delivers one to a company only when the company is
// one of those parties.

#include <string>

#include "xml2txt/uNfeView.h"

namespace xml2txt {

// dest/CNPJ or dest/CPF, the one the NF-e carries; "" when none.
std::string DestinatarioDaNfe(const NfeView& nfe);

// Whether `documento` (a CNPJ or a CPF) is the NF-e's dest, one of its
// autXML or its transporta, the very one. With `transportadorPelaRaiz` a
// transporta of the same CNPJ root (its first 8 digits: another
// establishment of the same company) counts as well; a dest or an autXML
// of another establishment never does, for that establishment is a company
// of its own with its own entry folder.
bool NfeDestinadaA(const NfeView& nfe, const std::string& documento, bool transportadorPelaRaiz);

}  // namespace xml2txt
