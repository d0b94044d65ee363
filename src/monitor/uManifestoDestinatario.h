#pragma once
// The recipient's manifestation request the monitor leaves for the server:
// the five lines of an event request (layout QzevTxtEvento) that the
// server's intake reads like any event the ERP sends, and the checks on the
// operator's justification.

#include <string>
#include <utility>
#include <vector>

#include "foundation/texto/uDataHora.h"

enum class TTipoManifesto { Ciencia, Confirmacao, Desconhecimento, NaoRealizada };

// The screen's side of a manifestation; its detail record and description
// are its event type's (foundation/requisicao/uTiposEvento.h).
struct TDadosManifesto {
  const char* tpEvento;            // "210210"
  const char* textoConfirmacao;    // "210210-Ciência da Emissão"
  const char* tituloJustificativa;  // the input box's title; null when none is asked
  // The national service refuses it for an NF-e its issuer cancelled (650
  // for the awareness, 651 for the unknown operation).
  bool recusadoSeCancelada;
};

const TDadosManifesto& DadosManifesto(TTipoManifesto tipo);

// What one request carries.
struct TPedidoManifesto {
  std::string versao;        // the event version of the company's endpoint set
  int codigoUf = 0;          // the company's state code
  int ambiente = 0;          // the register row's environment
  std::string destinatario;  // the addressee's CNPJ (the event's author)
  std::string chave;         // the NF-e's access key
  TDateTime quando = 0;      // local date and time of the request
  int offsetUtcMinutos = 0;  // local offset from UTC at `quando`
  std::string justificativa;  // for 210220 and 210240
};

// The request text: five lines, each ended by CR LF.
std::string TextoManifesto(TTipoManifesto tipo, const TPedidoManifesto& pedido);

// Empty when the register's key (blanks around it left out) can go into a
// request; otherwise the warning to show: anything but 44 digits could
// shift the request's fields or add records to it.
std::string ValidaChaveManifesto(const std::string& chave);

// Empty when the justification can be sent; otherwise the warning to show.
// Its length counts characters, not bytes (15 to 255); ";" would end the
// field early and a control character (a line break) would split the
// record, so both are refused.
std::string ValidaJustificativa(const std::string& justificativa);

// Empty when SEFAZ takes the manifestation `tipo` of a received NF-e whose
// register row says `situacao` (STATUS_DOCTO, "3": cancelled by its issuer)
// and `ultimoEvento` (ULTIMO_EVENTO); otherwise why it would refuse it, for
// the operator.
std::string ManifestoRecusado(TTipoManifesto tipo, const std::string& situacao, const std::string& ultimoEvento);

// The events a received NF-e's register row may name (ULTIMO_EVENTO), each
// with the label the screen shows: the four manifestations and the
// issuer's cancellation.
std::vector<std::pair<std::string, std::string>> RotulosEventosRecebidos();
