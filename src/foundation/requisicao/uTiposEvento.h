#pragma once
// The event types the system sends, one row each, read by everyone who must
// know a type: the parser of the ERP's event request (its detail record, the
// fields it checks and the detEvento it builds), the event operation (where
// the event goes, what is stored once SEFAZ registers it, its road in the
// Zandor mode), the ERP's line (its KIND), the monitor (its label) and the
// SEFAZ stand-in of the tests (the schema its detEvento must satisfy).
//
// The built-in rows are in the table from the start; a row added with
// AdicionaTipoEvento belongs to the current program context
// (foundation/texto/uContextoPrograma.h) and ends with it. A type with no
// row is refused at the intake.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/txt/uTxtFramework.h"

// The cancellation, which the older cancellation request becomes.
inline constexpr const char* kTipoEventoCancelamento = "110111";

// Which endpoint set receives the event.
enum class TServicoEvento {
  DoEstado,  // the state's own event service (WS_EVENTO_UF)
  Nacional,  // the national event service (WS_EVENTOS)
};

// What is stored once SEFAZ registered the event (135 or 136).
enum class TArmazenamentoEvento {
  CartaNaNota,          // the procEventoNFe in XML_EVENTO of the NF-e's qzevnotas row
  CancelamentoNaNota,   // the procEventoNFe in XML_CANC of the NF-e's qzevnotas row
  RegistroRecebidos,    // the type and its code in the DF-e register (QZEV_DESTDFE)
  SoNaRequisicao,       // nothing besides the procEventoNFe the work row keeps
};

// What a field of the detail record must hold before the event is built.
enum class TExigenciaCampo {
  Opcional,   // may be empty; its element is left out then
  Texto,      // any text that is not empty
  Protocolo,  // 15 digits
};

// A field of the detail record and what its element's schema takes, so that
// the intake refuses what SEFAZ's schema would: a field the check accepts is
// one the built detEvento carries, as read.
struct TCampoDetalhe {
  std::string nome;  // the layout's name, also the template's @NOME@ placeholder
  TExigenciaCampo exigencia = TExigenciaCampo::Texto;
  // The length of a text, in characters (0 for no bound).
  std::size_t minimo = 0;
  std::size_t maximo = 0;
  // The only values the schema takes (none: any text within the lengths).
  std::vector<std::string> valores = {};

  // Whether the value read from the request (trimmed and cleaned, as every
  // field is read) is one the field may hold; an optional field may be empty.
  bool Aceita(const std::string& valor) const;
  // What it must hold, as a refusal says it after "esperado ":
  // "um texto de 15 a 1000 caracteres", "Carta de Correcao", "15 dígitos".
  std::string Esperado() const;
};

// A reason as SEFAZ's schemas take one (xJust, 15 to 255 characters): the
// cancellation's and the manifestations', and the voiding's.
const TCampoDetalhe& CampoJustificativa();

struct TTipoEvento {
  std::string tpEvento;  // "110110"
  // The detail record of the request ("3000") and its fields after the
  // version, in order: the layout entry "Reg=3000;versao;descEvento;...".
  std::string registro;
  std::vector<TCampoDetalhe> campos;
  // The detEvento, with @VERSAO_DETALHE@ and one @NOME@ per field (its name
  // in capitals; placeholders are filled in any letter case), each filled
  // with the field's value, XML-escaped.
  std::string modelo;
  // The schema file (of the official NF-e schemas) of the type's detEvento.
  std::string schema;
  TServicoEvento servico = TServicoEvento::Nacional;
  // cOrgao when the state's endpoint set is the national environment.
  std::string orgaoNacional = "91";
  TArmazenamentoEvento armazenamento = TArmazenamentoEvento::RegistroRecebidos;
  // The return kind of its line to the ERP (qzevsaida.KIND: 1 cancellation,
  // 4 correction letter, 9 the others).
  int kindErp = 9;
  // The monitor's label after "Eventos-".
  std::string rotulo;
  // The path of its Zandor service, below the Zandor base address.
  std::string caminhoZandor = "NFEntrada/ManifestaXml";

  // "Reg=3000;versao;descEvento;xCorrecao".
  std::string EntradaLayout() const;
  // The field named `nome` of its detail; a name it has not is a fault of
  // the caller (std::logic_error).
  const TCampoDetalhe& Campo(const std::string& nome) const;
  // The descEvento a request of this type is written with: the first value
  // its schema takes (empty for a row whose description is free).
  std::string Descricao() const;
  // Whether its event, once registered, cancels the NF-e: it is stored as
  // the NF-e's cancellation (XML_CANC).
  bool CancelaNota() const { return armazenamento == TArmazenamentoEvento::CancelamentoNaNota; }
};

// The row of `tpEvento`; none for a type the system does not send.
std::optional<TTipoEvento> TipoEvento(const std::string& tpEvento);

// Every row, the built-in ones first, in the order they were added.
std::vector<TTipoEvento> TiposEvento();

// The types whose events cancel the NF-e (CancelaNota), in the table's
// order: what the monitor lists and shows as cancelled and the DANFE marks.
std::vector<std::string> TiposQueCancelam();
// Whether `tpEvento` is one of them; false for a type without a row.
bool TipoCancelaNota(const std::string& tpEvento);

// Adds a row to the current context's table. Raises std::invalid_argument
// for a type or a detail record another row has, or a detail record that is
// one of the request's common records (QzevTxtEvento).
void AdicionaTipoEvento(TTipoEvento tipo);

// The layout of an event request: its common records (QzevTxtEvento) and the
// detail record of each type, before the closing "10501". The object is the
// context's and is replaced when a row is added.
const TLayoutTxt& LayoutEvento();
