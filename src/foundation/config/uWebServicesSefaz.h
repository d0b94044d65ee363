#pragma once
// The installation data of the configuration database: the web-service sets
// of SEFAZ's NF-e authorisers (QZEV_WEBSERVICE) and the sets each state uses
// (QZEV_ESTADOS), as db/webservices-sefaz.sql holds them. The script is built
// into the programs (see src/foundation/CMakeLists.txt); no file is read at
// run time.
//
// Codes of the sets (COD_WEBSERVICE): a state's own authoriser has the
// state's IBGE code (13 AM, 26 PE, 29 BA, 31 MG, 35 SP, 41 PR, 43 RS, 50 MS,
// 51 MT, 52 GO), 91 the national environment (AN), 92 SVRS, 93 SVAN,
// 94 SVC-AN, 95 SVC-RS.

#include <string>

class TConexao;

// The script db/webservices-sefaz.sql as it was when the program was built.
const std::string& ScriptWebServicesSefaz();

// What InstalaWebServicesSefaz wrote.
struct TWebServicesInstalados {
  int conjuntos = 0;  // rows of QZEV_WEBSERVICE
  int estados = 0;    // rows of QZEV_ESTADOS given their sets
};

// When QZEV_WEBSERVICE holds no row, writes the sets and gives each state
// that has no set in any of its five columns the sets of its authoriser, all
// in one transaction; otherwise writes nothing (the operator's data is
// kept). Database errors reach the caller, with nothing written.
TWebServicesInstalados InstalaWebServicesSefaz(TConexao& banco);

// Sets written before the event service's version was the one of its road
// hold RECEPCAOEVENTO_VER "1.00" (the events' own layout) beside an address
// of SEFAZ's 4.00 event service (…RecepcaoEvento4, …RecepcaoEvento4.asmx),
// which picks the older road. Gives such an environment of a set the "4.00"
// that picks the service its address names; any other version or address is
// the operator's and is kept. The number of environments mended (a set's
// production and homologation count apart); database errors reach the
// caller.
int CorrigeVersaoEventosSefaz(TConexao& banco);
