#pragma once
// TPexoEnvio: the operation object of an NF-e emission request. The
// pipeline creates one per work row and step and calls one of its steps:
//
//   ExecutaEnvio   (row at 0, taken to 1) signs infNFe, chooses the
//                  endpoint, asks SEFAZ whether the key is already
//                  authorised or denied (then it is only stored), waits,
//                  and sends the lot (layout 3.10 or 4.00, synchronous; a
//                  776 is retried once asynchronously) or posts the
//                  unsigned NF-e to the Zandor service (integration mode
//                  "M"). Nothing is sent after a consultation that failed
//                  or found the service paused, and a row an earlier
//                  attempt may have sent goes again only when SEFAZ
//                  answers that it does not have the key (217): the row
//                  waits at 0 for its next attempt.
//                  Ends at 4 (authorised, 100 or 150, and stored as
//                  nfeProc), 2 (lot accepted, receipt kept), 9 (refused,
//                  refusal line written; or denied, 110, 301, 302, 303,
//                  on either road: stored as nfeProc and answered with its
//                  protocol; a duplicate, 204 or 205, in the protNFe or as
//                  the lot's answer, on either road, waits for the
//                  consultation) or 3 (failure, code and text on the row).
//                  A service paused or failed on SEFAZ's side (108, 109,
//                  999) leaves the row at 0 for its next attempt.
//   ExecutaRetorno (row at 2) asks once for the lot's result: 4, 9, 3; a
//                  row without its receipt asks the key, and one the
//                  consultation does not find authorised or denied goes
//                  back to 0 with 9013. A lot still in
//                  processing (105), a service paused (108, 109, 999) or a
//                  failed call (9012) leaves the row at 2 for its next
//                  attempt; a lot still in processing kMinutosEsperaLote
//                  after the first attempt goes back to 0 with 9013, to be
//                  settled by the key's consultation. So does a result that
//                  names another NF-e, and an answer without the NF-e's
//                  protocol (106, the lot not found; a refusal of the query
//                  itself).
// An answer whose protNFe is not of the NF-e sent (its key and digest) is
// never stored: it counts as a lost one (uConfereResposta.h).
//   ExecutaFinal   (row at 3 or 8) writes the ERP's return line: the
//                  refusal line, or the authorisation line from the stored
//                  protocol; false (9021) when the line could not be written.
//   EnviaEmail     mails the stored nfeProc and its DANFE PDF through the
//                  company's SMTP account: the DANFE the printing step
//                  stored, or one drawn for the mail when it stored none or
//                  the NF-e is cancelled since (then with the cancellation
//                  watermark); also serves the monitor's resend rows
//                  (AQUISICAO).
//
// Return lines for the ERP (qzevsaida, kind 0) have twelve ";"-separated
// fields. No field can add fields or lines: ";" becomes "," and a control
// character (a line break) becomes a blank in every field.

#include <optional>
#include <string>
#include <vector>

#include "foundation/texto/uPexoCodigos.h"
#include "server/tipos/envio/uNfeCarregada.h"
#include "server/operacoes/uPexoBase.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/sefaz/uConfereResposta.h"
#include "server/sefaz/uSefazConversa.h"

// The waits and time limits of an emission, the same for every step of
// the operation object.
struct TTemposEnvio {
  int esperaAutorizacao = 7000;  // between the consultation and the authorisation, in ms
  // The authorisation and receipt calls (50 minutes each).
  TTemposHttp autorizacao{kTempoLongoSefazMs, kTempoLongoSefazMs};
  TTemposHttp consulta{};  // the consultation (the caller's defaults)
};

// How long a lot SEFAZ still processes (105) is waited for by its receipt,
// from the end of the first attempt: the receipt is asked at each attempt
// (after 1, 2, 4, ... 32 minutes, then hourly: eight times in these two
// hours); then the key is consulted.
inline constexpr int kMinutosEsperaLote = 120;

class TPexoEnvio : public TPexoBase {
 public:
  explicit TPexoEnvio(TContextoOperacao contexto, TTemposEnvio tempos = {})
      : TPexoBase(std::move(contexto)), tempos_(tempos) {}

  TResultadoOperacao ExecutaEnvio();
  TResultadoOperacao ExecutaRetorno();
  TResultadoOperacao ExecutaFinal();
  TResultadoOperacao EnviaEmail();

 private:
  // What goes to SEFAZ (or Zandor): the NF-e loaded, as it is sent
  // (signed), and the endpoints it goes to.
  struct TEnvioNfe {
    TNfeCarregada nfe;
    std::string xmlAssinado;
    TWebService webService;
    // What SEFAZ's protocol must name of the signed NF-e, read with its
    // schema check; none: read from xmlAssinado when a protocol comes.
    std::optional<TNfeEnviada> enviada{};
  };
  // What SEFAZ (or Zandor) said of the NF-e: its code and text, and the
  // XML the row keeps.
  struct TRespostaNfe {
    TCodigoStatus codigo;
    std::string motivo, xmlRetorno;
  };
  // What the consultation of the key found.
  enum class TSituacaoConsulta {
    Autorizada,    // authorised, and stored (or kept on the row, see ArmazenaAutorizada)
    Denegada,      // denied, stored and answered (ArmazenaDenegada)
    NaoConsta,     // 217: the key is not in SEFAZ's base, the NF-e may go
    Paralisada,    // 108, 109: the service is paused, nothing was looked up
    Indefinida,    // any other answer: it says nothing of what SEFAZ holds
    SemDocumento,  // authorised or denied, but the answer lacked the document (Zandor)
    Desconhecida   // the call failed
  };
  struct TConsulta {
    TSituacaoConsulta situacao = TSituacaoConsulta::Indefinida;
    TResultadoOperacao resultado{};  // Autorizada, Denegada: the step's result
    TRespostaNfe resposta{};         // Paralisada, Indefinida: the code and text answered
    std::string detalhe{};           // SemDocumento, Desconhecida: why
  };
  // The consultation's answer without a protocol of use: what it says of
  // the key (NaoConsta, Paralisada or Indefinida).
  static TConsulta SemProtocoloDeUso(const TRespostaNfe& resposta);

  // The signed infNFe of the row's request (mode "M": the XML as it is); a
  // signing failure is raised (9007).
  std::string AssinaXml() const;
  // The signed NF-e against the schema of its layout (uSchemaEmissao.h):
  // raises 9018 for a document SEFAZ would refuse for its form; logs when
  // there is no schema to check against.
  void ConfereSchema(const TXmlLido& xmlAssinado) const;
  // Raises 9014 when the lot that would carry the signed NF-e is beyond
  // what SEFAZ reads (kMaximoBytesMensagemSefaz): nothing is sent.
  void ConfereTamanhoDaMensagem(const TEnvioNfe& envio) const;
  // The endpoints for the NF-e's state and environment: the contingency
  // set for tpEmis 6 and 7, the authorisation set otherwise.
  TWebService VerificaWebservice(const TNfeCarregada& nfe) const;
  // The NF-e goes only to an authorisation service of its own layout: a
  // set whose service is of another one (a 3.10 NF-e on the 4.00 services)
  // refuses it before anything is sent (9019, naming both versions).
  void ConfereVersaoDoServico(const TWebService& webService) const;
  // Asks for the key's protocol. A row that may be at SEFAZ already goes
  // on to the authorisation only after a 217; a new one also after an
  // answer that settles nothing (its authorisation's answer will); none
  // after a service paused or a consultation that failed.
  TConsulta Consulta(const TEnvioNfe& envio);
  TConsulta ConsultaSefaz(const TEnvioNfe& envio);
  TConsulta ConsultaZandor(const TEnvioNfe& envio);
  TResultadoOperacao Autoriza(const TEnvioNfe& envio, int pModo);
  // The lot's answer on the row and, for a refusal, its line; none when the
  // lot goes again asynchronously.
  std::optional<TResultadoOperacao> TrataAutorizacao(const TEnvioNfe& envio, const TRespostaSefaz& resposta,
                                                     int pModo);
  // The NF-e's protocol in a lot's answer: authorised (100, 150) it is
  // stored and goes to 4 (`pendente` while the store fails); denied it is
  // stored and answered (ArmazenaDenegada); 204 (a duplicate: SEFAZ has the
  // NF-e already) and 205 (denied before) are settled by the key's
  // consultation, which gives the protocol SEFAZ gave; anything else is a
  // refusal.
  TResultadoOperacao TrataProtocolo(const TEnvioNfe& envio, const TRespostaNfe& protocolo, const std::string& recibo,
                                    TSituacaoRequisicao pendente);
  // A denied NF-e: its nfeProc with SEFAZ's protocol (`documento`) goes to
  // qzevnotas, and the ERP's line carries the protocol and the denial's
  // code; the row ends at 9 (nothing is printed or mailed).
  TResultadoOperacao ArmazenaDenegada(const TEnvioNfe& envio, const TRespostaNfe& protocolo,
                                      const std::string& documento);
  // SEFAZ's service is paused or failed on its side (ServicoParalisado):
  // the row waits in `situacao` (0: sent again; 2: its receipt asked again)
  // on the next attempts' waits, saying what the code's row says for the
  // authorisation (EsperaSefaz: 109 tells the operator once to consider the
  // contingency, 999 that SEFAZ failed, 108 only the log).
  TResultadoOperacao AguardaServico(const TRespostaNfe& resposta, TSituacaoRequisicao situacao);
  TResultadoOperacao AutorizaZandor(const TEnvioNfe& envio);
  TResultadoOperacao RetAutoriza(const TEnvioNfe& envio);
  // SEFAZ still processes the lot: the row waits at 2 with 105 for its next
  // attempt, or, past kMinutosEsperaLote, goes to 0 with 9013.
  TResultadoOperacao AguardaLote(const TRespostaNfe& lote);
  TResultadoOperacao ArmazenaAutorizada(const TNfeCarregada& nfe, const TRespostaNfe& resposta,
                                        const std::string& documento, const std::string& recibo, TSituacaoRequisicao pendente);
  // The row's move after the store: to 4 (with 9022 when another NF-e holds
  // the id), or kept at `pendente` with the document when it failed.
  void AtualizaGravacao(const TRespostaNfe &resposta,
                        const TDocumentoGravado &gravado,
                        const std::string &documento, const std::string &recibo,
                        TSituacaoRequisicao pendente);
  // SEFAZ may hold the NF-e without our knowing: the row goes back to 0
  // with 9013 and the next tick's consultation of the key tells.
  TResultadoOperacao AguardaConsulta(const std::string& detalhe);
  // The consultation of a row never sent failed: nothing is sent, and the
  // row waits at 0 with 9012 for its next attempt, which asks again.
  TResultadoOperacao AguardaNovaConsulta(const std::string& erro);
  // A failed call: one that may have reached SEFAZ, from the sending
  // (`situacao` 3), waits for the consultation; one that certainly did not
  // ends the row with 9012: at 3 (raised), or at `situacao`, where the row
  // stays (the receipt's: the lot stays accepted).
  TResultadoOperacao FalhaChamada(const EFalhaConversa &falha,
                                  const char *texto,
                                  TSituacaoRequisicao situacao);
  // SEFAZ answered but the answer could not be recorded: the row keeps it
  // (XML_RETORNO) at `situacao`, to be obtained again at the next tick.
  TResultadoOperacao FalhaAposResposta(const std::exception &erro,
                                       const std::string &resposta,
                                       TSituacaoRequisicao situacao);
  // A refusal: its line for the ERP and the row at 9 together.
  TResultadoOperacao EncerraRecusada(const TNfeCarregada& nfe, const TRespostaNfe& resposta,
                                     const std::string* recibo, bool zandor = false);
  std::vector<std::string> CamposRecusa(const TNfeCarregada& nfe, const TRespostaNfe& resposta, bool zandor) const;
  // The line of an NF-e SEFAZ gave a protocol of use (authorised or denied):
  // its infProt and tpEmis.
  static std::vector<std::string> CamposProtocolo(const TNfeCarregada& documento);

  // The document row of the id, the row's key and the company: its XML,
  // XML_CANC and the DANFE PDF stored by the printing step. False when
  // there is none; database errors are raised.
  bool LocalizaDocumento(const std::string& idNfCapa, std::string& xml, std::string& xmlCanc, std::string& danfe);
  // The authorised nfeProc of this NF-e: the stored one of its key (with
  // its XML_CANC and DANFE), or the row's own document and protocol (the
  // NFe of XML_RETORNO, or of `enviado`). False when there is neither;
  // database errors are raised.
  bool DocumentoAutorizado(std::string& documento, std::string& xmlCanc, std::string& danfe,
                           const std::string& enviado);
  // The ERP's line, and the row at 9 with `fim`; a line refused keeps the
  // row where it is, with 9021 and the line, to be written next tick.
  TResultadoOperacao RespondeErp(const std::string& linha, TCamposRequisicao fim);
  // Whether the row's company mails its NF-e (ENVIA_EMAIL "S"); true when
  // its account cannot be read, for the e-mail step to judge.
  bool EmailEmSeguida();
  std::string NomeAnexo() const;

  const TTemposEnvio tempos_;
};
