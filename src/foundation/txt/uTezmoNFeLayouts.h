#pragma once
// The layout lists of the ERP's TXT requests, one per request kind and TXT
// layout version (3.10 and 4.00). Each entry names the fields of one record:
// "Reg=" + record id + ";" + the names of fields 2, 3, ... joined by ";".
// Values are read by name with RetornaValorCampo(list, line, name, ';'); the
// first entry of a record id wins, and names match in any letter case.
//
// The entries are compiled in and must stay exactly as they are, odd
// spellings included: the builders look them up by these names.
//
// Each list is built on its first use (thread-safe) and never changes after
// that; every call returns the same object for the whole run.
//
// Readers: the emission builders read QzevTxtEnvio (layout 3.10) and
// QzevTxtEnvio400 (layout 4.00); the other request parsers read the 3.10
// list of their kind whatever version the request carries. The other 4.00
// lists and both ConDest and Download lists have no reader. Every list ends
// with "Reg=10501;Emissor", which no reader looks up.

#include "foundation/txt/uTxtFramework.h"

// Emission (ENVIO): uTezmoNFeLayoutEnvio310.cpp, uTezmoNFeLayoutEnvio400.cpp.
const TLayoutTxt& QzevTxtEnvio();     // 102 entries
const TLayoutTxt& QzevTxtEnvio400();  // 109 entries

// The other request kinds: uTezmoNFeLayoutOperacoes.cpp.
const TLayoutTxt& QzevTxtEvento();              // EVENTO's common records, 5 entries
const TLayoutTxt& QzevTxtEvento400();           // 14 entries
const TLayoutTxt& QzevTxtCancelamento();        // CANCELAMENTO, 4 entries
const TLayoutTxt& QzevTxtCancelamento400();     // 4 entries
const TLayoutTxt& QzevTxtCanInu();              // CANCINUT, 2 entries
const TLayoutTxt& QzevTxtCanInu400();           // 2 entries
const TLayoutTxt& QzevTxtConsulta();            // CONSULTA, 4 entries
const TLayoutTxt& QzevTxtConsulta400();         // 4 entries
const TLayoutTxt& QzevTxtConDest();             // CONSULTADEST, 3 entries
const TLayoutTxt& QzevTxtConDest400();          // 3 entries
const TLayoutTxt& QzevTxtImpressao();           // IMPRESSAO, 3 entries
const TLayoutTxt& QzevTxtImpressao400();        // 3 entries
const TLayoutTxt& QzevTxtInutilizacao();        // INUTILIZACAO, 4 entries
const TLayoutTxt& QzevTxtInutilizacao400();     // 4 entries
const TLayoutTxt& QzevTxtDownload();            // PEDIDODOWNLOAD, 4 entries
const TLayoutTxt& QzevTxtDownload400();         // 4 entries
