#pragma once
// TPexoEvento: the operation object of an event work row (kind EVENTO, also
// the older CANCELAMENTO rows). ExecutaEnvio signs the row's `evento`
// inside an envEvento lot and sends it to the event service its type's row
// names (the state's or the national one) of the company's authoriser (a
// cancellation or correction letter of an NF-e of SVC contingency to its
// SVC first, to the state when SVC does not know the key, 217/494, or
// serves the state no more, 113/114), a
// row of a type the table no longer has ending with 9006: the 3.10-generation RecepcaoEvento (with
// nfeCabecMsg), NFeRecepcaoEvento4 when the endpoint's version is "4.00",
// or the Zandor service in integration mode "M" (unsigned).
//
// Outcome, on the row and for the ERP:
//   - the event registered (135, 136, 155): the row ends at 9 with the
//     event's code and a procEventoNFe (the signed evento and SEFAZ's
//     retEvento), and it is also stored where its type's row
//     says (foundation/requisicao/uTiposEvento.h): a correction letter in
//     XML_EVENTO and a cancellation in XML_CANC of the NF-e's qzevnotas
//     row, a manifestation in the DF-e register (QZEV_DESTDFE);
//   - the service paused (108, 109): SEFAZ processed nothing; no line, the
//     row waits at 0 with SEFAZ's code and the lot is sent again on the
//     next attempts (a 109 told to the operator once);
//   - any other answer (the lot or the event refused): the row ends at 9
//     with the answer's code and the answer as received;
//   - in both cases one result line of 15 fields goes to qzevsaida, return
//     kind of its type's row (4 correction letter, 1 cancellation, 9 the
//     others), in
//     the same transaction as the row's move to 9 (a line the table
//     refuses leaves 9021 on the row, at 9);
//   - a call that failed: 9012 "Erro ao enviar Evento: [...]", the row at 3,
//     no line (the log says when the request may have reached the service).
// SEFAZ's duplicate answer (573), to this row's resend or to a request the
// ERP sent again, is the event registered before: answered 135/136 with the
// protocol and date the key's situation or the event stored here gives
// (without them, 135 and SEFAZ's answer in the text). Once SEFAZ has
// registered the event nothing turns it into a failed sending: a document
// that could not be stored leaves 9022 on the row, which keeps the
// procEventoNFe, and the line tells the ERP the event's code and protocol. A Zandor registration without the document leaves the
// stored document as it was.

#include <string>
#include <vector>

#include "foundation/requisicao/uTiposEvento.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/operacoes/uPexoBase.h"

class TPexoEvento : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  // The whole operation; a success when the service answered (whatever it
  // said).
  TResultadoOperacao ExecutaEnvio();

 private:
  // The event as it goes out: its type, the endpoint set and its event
  // service's version (none in mode "M"), the version of its lot and of
  // its procEventoNFe, and the lot sent.
  struct TEnvioEvento {
    std::string tipoEvento;
    TTipoEvento tipo;  // its row
    TWebService webService;
    std::string versao;
    std::string versaoLote;
    std::string assinado;
    // The endpoints of the key's next authorisers (its state after its
    // SVC), asked when this one does not serve the key.
    std::vector<TWebService> seguintes;
  };
  // Where the event's line and stores go: the access key (the event's own
  // chNFe once registered) and the document id of the stores.
  struct TDestinoEvento {
    std::string chave{};
    std::string idNfCapa{};
  };
  // What the service said of the event: its code and text, and the
  // document the row keeps.
  struct TRespostaEvento {
    TCodigoStatus codigo;
    std::string motivo, xmlRetorno;
  };
  // The endpoint sets of the type's service (WS_EVENTO_UF or WS_EVENTOS)
  // of the event's environment, of each of the key's authorisers in order
  // (uAutorizadoresDaChave.h: a cancellation or correction letter of an
  // NF-e of SVC contingency goes to its SVC first). A tpAmb that is not a
  // number is raised.
  std::vector<TWebService> VerificaWebservice(const TTipoEvento& tipo) const;
  // The event signed for the first of `autorizadores`, the others kept as
  // the next ones.
  TEnvioEvento MontaEnvio(const std::string& tipoEvento, const TTipoEvento& tipo,
                          std::vector<TWebService> autorizadores);
  // The signed envEvento lot of version `versaoLote` (mode "M": the evento
  // as it is); a signing failure is raised (9007).
  std::string AssinaXml(const std::string& versaoLote);
  TResultadoOperacao EnviaEventoSoap(const TEnvioEvento& envio, TDestinoEvento destino);
  TResultadoOperacao EnviaEventoZandor(const TEnvioEvento& envio, TDestinoEvento destino);
  // The lot as it goes into nfeDadosMsg, logged.
  std::string MensagemSOAP(const TEnvioEvento& envio, bool versao400) const;
  // After the service answered: the row, the stored document and the line.
  TResultadoOperacao RegistraResposta(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                      const TRespostaEvento& evento, bool registrado, const std::string& resposta,
                                      const std::string& nProt, bool documentoRecebido);
  // The registered event stored: a correction letter or a cancellation
  // with the NF-e's document (its failure, when it fails), a
  // manifestation in the DF-e register.
  std::optional<TDocumentoGravado> Armazena(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                            const TRespostaEvento& evento);
  // The failed call: the row waits to be settled, or 9012 is raised.
  TResultadoOperacao FalhaEnvio(const TDestinoEvento& destino, const std::string& motivo, bool podeTerChegado);

  // What the key's situation says of this event.
  enum class TRegistroEvento { Registrado, NaoRegistrado, Desconhecido };
  struct TRegistro {
    TRegistroEvento estado = TRegistroEvento::NaoRegistrado;
    TRespostaEvento evento{};
    std::string protocolo{};
    std::string erro{};  // Desconhecido: why
    // Where the line and stores go from here: the event's own key once a
    // procEventoNFe of it was found, `destino` as it was given otherwise.
    TDestinoEvento destino;
  };
  TRegistro ConsultaRegistro(const TEnvioEvento& envio, const TDestinoEvento& destino);
  // What a procEventoNFe of the event says (NaoRegistrado when empty).
  TRegistro RegistroDoProc(const TEnvioEvento& envio, const TDestinoEvento& destino, const std::string& proc);
  TRegistro RegistroGuardado(const TEnvioEvento& envio, const TDestinoEvento& destino);
  TResultadoOperacao DuplicidadeRegistrada(const TEnvioEvento& envio, const TDestinoEvento& destino,
                                           const TRespostaEvento& recusa, const std::string& resposta);
};

// The procEventoNFe of the signed evento of `enviado` and the retEvento of
// `resposta` (an "ns2:" prefix of the answer is dropped).
std::string MontaProcEvento(const std::string& versao, const std::string& enviado, const std::string& resposta);
