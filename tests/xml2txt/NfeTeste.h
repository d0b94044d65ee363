#pragma once
// Documents and helpers the converter's tests share: a small authorised
// NF-e of either layout assembled from parts, and the lines it converts to.

#include <string>
#include <vector>

#include "xml2txt/uEnvioTxtMapper.h"

namespace tezmo::test {

inline constexpr const char* kChaveTeste = "35240112345678000195550010000012341000012345";

// The parts of a test document; each is XML put in its place inside infNFe.
struct PartesNfe {
  std::string ide;         // after the usual ide elements (NFref, dhCont, xJust)
  std::string indIntermed = "<indIntermed>0</indIntermed>";  // 4.00 only
  std::string dest = "<dest><CNPJ>99888777000166</CNPJ><xNome>Destinatario Ltda</xNome>"
                     "<indIEDest>1</indIEDest><IE>123456789</IE></dest>";
  std::string locais;      // after dest: retirada, entrega, autXML
  std::vector<std::string> itens;  // det elements; one plain item when empty
  std::string transp = "<transp><modFrete>9</modFrete></transp>";
  std::string fim;         // after transp: cobr, pag, infIntermed, infAdic, infRespTec
};

// An nfeProc of the layout with the parts in place.
std::string MontaNfe(xml2txt::Layout layout, const PartesNfe& partes);

// One det element: prod with `prod` appended after its usual elements,
// imposto holding `imposto`, then `depois` (impostoDevol, infAdProd).
std::string Item(const std::string& prod, const std::string& imposto, const std::string& depois = "");

// The TXT lines of a document; a failed conversion fails the test.
std::vector<std::string> Linhas(const std::string& xml, xml2txt::Variant variant = xml2txt::Variant::Server);

// The lines of one record id, and the record ids of all lines, in order.
std::vector<std::string> DoRegistro(const std::vector<std::string>& linhas, const std::string& id);
std::vector<std::string> Ids(const std::vector<std::string>& linhas);
// The ids of the lines from `primeiro` to `ultimo` (by id text), in order.
std::vector<std::string> IdsEntre(const std::vector<std::string>& linhas, const std::string& primeiro,
                                  const std::string& ultimo);

// The fields of a line split at ";" (the id is field 1; a trailing ";" ends
// an empty last field).
std::vector<std::string> Campos(const std::string& linha);

// Text of a real document from the shared folders ("realdocs/x.xml").
std::string DocumentoReal(const std::string& nome);

}  // namespace tezmo::test
