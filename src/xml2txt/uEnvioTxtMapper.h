#pragma once
// EnvioTxtMapper: an authorised NF-e (any issuer's) as the lines of the
// ERP's emission TXT layout "ENVIO", the layout in which the ERP imports a
// received document.
//
// One mapper serves every converter: the layout (3.10 or 4.00) picks the
// record tables, the variant the three places where the converters differ:
//  - Server (the DF-e distribution) and Folder (the monitor's folder
//    conversion) write record 6500 as "0" when the document has payment
//    forms and no change; SingleFile (the monitor's one-file conversion)
//    writes vTroco as stored;
//  - SingleFile writes record 2100 of layout 4.00 without indIntermed and
//    never writes record 6600; Folder writes 6600 right after 6500, Server
//    after the card records.
//
// Each record's values are read, position by position, from its own group
// of the document and handed to MontaRegistro: a record whose values are all
// empty is left out, so the groups a document carries select its records.
// Values are copied as stored (no trimming or reformatting) except that CR
// and LF become a blank and ";" becomes ",", so that no supplier's text can
// add a line or shift a field of the ERP's import.

#include <string>
#include <vector>

#include "xml2txt/uNfeView.h"

namespace xml2txt {

enum class Layout { V310, V400 };
enum class Variant { Server, SingleFile, Folder };

// The layout a document's text is converted with: 4.00 when the text holds
// versao="4.00" exactly so (lower case, no blanks, double quotes), 3.10
// otherwise, whatever version it declares.
Layout LayoutDoTexto(const std::string& xml);

class EnvioTxtMapper {
 public:
  EnvioTxtMapper(Layout layout, Variant variant);

  // The TXT lines of the document (UTF-8 text) in record order. A failure
  // of the view is raised.
  std::vector<std::string> Converte(const NfeView& nfe) const;

  // The record writer: appends pRegistro followed by ";" + value for every
  // value, unless every value is empty. Values are cleaned as told above.
  static void MontaRegistro(std::vector<std::string>& linhas, const std::string& pRegistro,
                            const std::vector<std::string>& pValores);

 private:
  Layout FLayout;
  Variant FVariant;
};

}  // namespace xml2txt
