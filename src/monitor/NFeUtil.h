#pragma once
// The monitor's schema validation of NF-e documents, with the validator's
// message partly in Portuguese:
//   ValidaNfe(folder, "nfe_v4.00.xsd", xml) -> "" when valid, else
//   "Erro de validação do XML:\r\n" + the first problem found.
// Parsing reaches no network and expands no entity; the schema and every
// schema it includes or imports are read from the schema's own folder only.
// Each validated document is also kept as a copy in Work/ beside the
// program, named from the clock: yyyymmddhhnnss + three random digits
// (000-699) + ".xml", created as a new file (Work/ may be writable by
// others: a symlink or another account's file there is never written).

#include <string>

#include "foundation/texto/uResultadoOperacao.h"
#include "foundation/xml/uValidacaoSchema.h"  // TraduzMensagemValidacao

class Clock;

class TNFeUtil {
 public:
  explicit TNFeUtil(const Clock& relogio) : relogio_(relogio) {}

  // Success when `xml` is valid against the schema file `pathSchema`;
  // otherwise a failure (without code) with the validation messages.
  TResultadoOperacao ValidaXML(const std::string& pathSchema, const std::string& xml);

 private:
  const Clock& relogio_;
};

// The messages of validating `anfe` against caminhoSchema + "/" + schema;
// "" when valid. Never throws: an unexpected failure gives
// "Erro ao validar Nfe " + its message.
std::string ValidaNfe(const std::string& caminhoSchema, const std::string& schema, const std::string& anfe,
                      const Clock& relogio);

// The validation itself (see above). A failure on the way (the schema
// missing or not readable, the document not well-formed, the copy not
// writable) gives "Erro de validação do XML:\r\n - Verifique os arquivos
// msxml6.dll e msxml6r.dll\r\n - " + what failed + the stage's text.
std::string ValidaArquivo(const std::string& arquivo, const std::string& pathXsd, const Clock& relogio);
