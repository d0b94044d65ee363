#pragma once
// The builder of an NF-e of layout 4.00 from an ERP emission request in TXT
// layout 4.00, in two stages:
//  1. MontaXml400, the reader, passes once over the TXT lines and stores
//     every record's fields, by name (layout list QzevTxtEnvio400), in the
//     auxiliary document oNfeAux400; records 10100 and 10500 go to the
//     e-mail recipients, printer and copies.
//  2. MontaNota400, the builder, copies the auxiliary document into a new
//     one in the order of the NF-e schema, leaving out empty optional
//     elements, and keeps the text of its "NFe" element as Xml.
// Values pass as text from the TXT to the XML: nothing is converted,
// computed or validated; only emptiness, the length of an identification
// and a few fixed codes decide what is written. So the output does not
// depend on the order of the records, except where a record addresses the
// entry a former one opened (an item, an import declaration, a volume...).
//
// Failures: reading ends with CStat "9010" and XMotivo "Erro ao montar XML
// da nota - " + the error; building with "9009" and the error alone, Xml
// empty. Both are logged ("Erro Monta XML 4.00: [...]" and
// "Erro Monta Nota 4.00: [...]").

#include "docmodel/v400/procNFe_v400.h"
#include "txt2xml/uPexoProcessaTXT.h"

class TProcessaTXT400 : public TProcessaTXT {
 public:
  TProcessaTXT400();

  // The auxiliary document: filled by the reader, read by the builder and,
  // afterwards, by the caller (access key, version, issuer).
  const procNFe_v400::IXMLTNfeProc& oNfeAux400() const { return FNfeAux400; }

  // Reads Mensagem() into the auxiliary document and builds the NF-e; a
  // success when Xml holds it.
  TResultadoOperacao MontaXml400();
  // The builder alone, over the auxiliary document as it stands.
  TResultadoOperacao MontaNota400();

 private:
  procNFe_v400::IXMLTNfeProc FNfeAux400;
};
