#pragma once
// Validation of a parsed document against an XML schema of a local folder.
// The schema, and every schema it includes or imports, is read from the
// schema's own folder only (no network, no other folder); a compiled schema
// is kept for the rest of the run, keyed by its file, so a document costs
// only its own validation.
//
//   const TValidacaoSchema validacao = ValidaPorSchema("/opt/tezmo/schemas/nfe_v4.00.xsd", documento);
//   if (!validacao.schemaLido) ... validacao.motivo
//   for (const TErroSchema& erro : validacao.erros) ... erro.caminho, erro.mensagem

#include <libxml/tree.h>

#include <string>
#include <vector>

// One problem the validator found.
struct TErroSchema {
  // The element's path from the root, local names joined by "/":
  // "NFe/infNFe/det/prod/qCom".
  std::string caminho{};
  // The nItem of the `det` the element lies in ("" outside the items).
  std::string item{};
  // The validator's message, in Portuguese where it has a translation
  // (TraduzMensagemValidacao).
  std::string mensagem{};
  // What kind of problem: a value refused, a child missing from the
  // element of `caminho`, or the element of `caminho` not expected where it
  // stands (an element the schema wants before it is missing, or it is out
  // of place).
  enum class TTipo { Valor, FaltaFilho, ForaDoLugar, Outro } tipo = TTipo::Outro;
  // The elements the validator expected, local names, for FaltaFilho and
  // ForaDoLugar ("det" for "Expected is ( det )").
  std::vector<std::string> esperados{};
  // The value refused, when the message names one.
  std::string valor{};
};

struct TValidacaoSchema {
  bool schemaLido = false;  // false: the schema could not be read (`motivo` says why)
  std::string motivo{};
  std::vector<TErroSchema> erros{};

  bool Valido() const { return schemaLido && erros.empty(); }
};

// Validates `documento` against the schema file `arquivoXsd`. Never throws
// for the document's problems: they are its `erros`.
TValidacaoSchema ValidaPorSchema(const std::string& arquivoXsd, xmlDoc* documento);

// Keeps libxml2's entity loader restricted to the local files of `pasta`
// while it lives: a schema's include or import of anything else (http, a
// file of another folder) is not read.
class TCarregadorRestrito {
 public:
  explicit TCarregadorRestrito(const std::string& pasta);
  ~TCarregadorRestrito();
  TCarregadorRestrito(const TCarregadorRestrito&) = delete;
  TCarregadorRestrito& operator=(const TCarregadorRestrito&) = delete;
};

// The validator's reason, trimmed, without the NF-e namespace in braces and
// with its English phrases in Portuguese (letter case ignored).
std::string TraduzMensagemValidacao(const std::string& razao);
