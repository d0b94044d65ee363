#pragma once
// The conversation with SEFAZ and with the Zandor service, without any
// database: one call per service, the message in, a typed answer out. A
// failed call raises EFalhaConversa, which tells whether the request may
// have reached the service (it went out and the answer was lost, cut,
// refused or unreadable) or certainly did not (no connection, no
// certificate, a message refused before sending). The operations do their
// database work around these calls: what to do when SEFAZ may hold a
// request it never answered is theirs to decide.
//
//   TCanalSefaz canal;
//   canal.AntesDeEnviar = [&](CURL* c) { DefineCertificadoCliente(c, certificado); };
//   canal.ArquivoCa = contexto.configuracao.arquivoAutoridadesTls;
//   TConversaSefaz sefaz(webService, canal);   // LeWebservice(...)
//   try {
//     const TRespostaSefaz r = sefaz.ConsultaProtocolo("4.00", 2, chave);
//     if (r.CStatProtocolo == TCodigoSefaz::csAutorizada) ...   // r.Protocolo is the protNFe
//   } catch (const EFalhaConversa& f) {
//     if (f.PodeTerChegado()) ...            // ask again later, never refuse
//   }

#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uRelogio.h"
#include "server/sefaz/uHttpPost.h"
#include "server/sefaz/uPausasSefaz.h"

// A SEFAZ service's record (uSefazSoap.h); the conversation's callers need
// only to hand it on, so a service added to the table rebuilds the callers
// that name one.
struct TDescritorServicoSoap;
class TXmlLido;

// The long wait that authorisation, receipt polling, events and voiding give
// their calls (connection and whole exchange); the other calls keep the
// defaults of TTemposHttp.
inline constexpr long kTempoLongoSefazMs = 3000000;

// When a call failed: before the request left, or after (it may have
// reached the service); or it was put off: the program is stopping, or
// SEFAZ asked the company to pause its calls to the service (656), and no
// service acted on it. A call put off is made again later: the request is
// not ended by it.
enum class TMomentoFalha { AntesDoEnvio, AposEnvio, Adiada };

class EFalhaConversa : public std::runtime_error {
 public:
  EFalhaConversa(TMomentoFalha momento, const std::string& mensagem, std::optional<TDateTime> adiadaAte = {},
                 bool naParada = false)
      : std::runtime_error(mensagem), momento_(momento), adiadaAte_(adiadaAte), naParada_(naParada) {}
  TMomentoFalha Momento() const { return momento_; }
  bool PodeTerChegado() const { return momento_ == TMomentoFalha::AposEnvio; }
  bool Adiada() const { return momento_ == TMomentoFalha::Adiada; }
  // The program's stop cut the call short, before or after it left.
  bool NaParada() const { return naParada_; }
  // The end of the pause that put the call off (none: the program stops).
  const std::optional<TDateTime>& AdiadaAte() const { return adiadaAte_; }

 private:
  TMomentoFalha momento_;
  std::optional<TDateTime> adiadaAte_;
  bool naParada_;
};

// An answer that is not the one to what was sent (it names another NF-e,
// event or range, uConfereResposta.h): as one lost on the way, the request
// may have reached the service and its outcome is not known.
class ERespostaDivergente : public EFalhaConversa {
 public:
  explicit ERespostaDivergente(const std::string& mensagem) : EFalhaConversa(TMomentoFalha::AposEnvio, mensagem) {}
};

// SEFAZ's answer to one call. Its code, and its result element's, are
// numbers: an answer whose cStat is missing or is not one was never SEFAZ's
// to give, and the call fails as one whose answer was lost.
struct TRespostaSefaz {
  TCodigoStatus CStat;  // of the answer document
  std::string XMotivo;
  std::string Recibo;  // nRec (authorisation in lots)
  // The first result element of the answer, whole: protNFe (authorisation,
  // receipt, consultation), retEvento (events), infInut (voiding); empty
  // when the answer has none.
  std::string Protocolo;
  TCodigoStatus CStatProtocolo;  // of Protocolo; none without one
  std::string XMotivoProtocolo;
  std::string Documento;  // the answer document as received
  // The same read once: the reply's tree (with the text it was read from)
  // and the answer document's root element in it; none when it has no
  // element.
  std::shared_ptr<const TXmlLido> Arvore;
  const xmlNode* Raiz = nullptr;
};

// How the calls go out: the client-certificate hook (or a certificate in
// memory), the extra authorities, the time limits of the long services
// (authorisation, receipt, events, voiding) and of the others, and the
// pauses SEFAZ asked of the company the calls go out for (`Cnpj`), on the
// clock `Agora` (none: the system's). Without `Pausas` no pause is kept and
// an answer 656 is given back as any answer.
struct TCanalSefaz {
  std::function<void(CURL*)> AntesDeEnviar;
  TCertificadoCliente Certificado;
  std::string ArquivoCa;
  TTemposHttp TemposLongos{kTempoLongoSefazMs, kTempoLongoSefazMs};
  TTemposHttp TemposCurtos;
  std::shared_ptr<TPausasSefaz> Pausas;
  std::string Cnpj;
  TRelogio Agora;
};

class TConversaSefaz {
 public:
  // The endpoints are read from `webService` at each call: a service's
  // address and header version are those of its record's column.
  TConversaSefaz(const TWebService& webService, TCanalSefaz canal);

  // Of the services of the call's column, the one of the layout the set's
  // header version names (LayoutDoServico; `layout`, the request's NF-e
  // layout, only when the column has none) and of the state is called
  // (state 29 has its own 3.10 consultation and voiding), with nfeCabecMsg
  // (`cUF` and the header version) where it takes one, and its message in
  // that version: message, namespace and header always agree.
  // Each answer is checked against what was sent (uConfereResposta.h): a
  // result element that names another NF-e, event or range fails the call
  // (ERespostaDivergente).
  // enviNFe of one signed NF-e; its protNFe names the NF-e's key and digest.
  // The message is MensagemAutorizacao's.
  TRespostaSefaz Autorizacao(const std::string& layout, const std::string& cUF, int idLote, int indSinc,
                             const std::string& nfeAssinada) const;
  // The enviNFe Autorizacao sends for these values, as it sends it.
  std::string MensagemAutorizacao(const std::string& layout, const std::string& cUF, std::int64_t idLote, int indSinc,
                                  const std::string& nfeAssinada) const;
  // consReciNFe of a receipt of the lot of the signed NF-e `nfeAssinada`;
  // its protNFe names the NF-e's key and digest.
  TRespostaSefaz RetAutorizacao(const std::string& layout, const std::string& cUF, const std::string& tpAmb,
                                const std::string& recibo, const std::string& nfeAssinada) const;
  // consSitNFe of an access key (its state is the key's); its protNFe names
  // the key, and with the signed NF-e (`nfeAssinada`, "" when none is
  // compared) its digest too.
  TRespostaSefaz ConsultaProtocolo(const std::string& layout, int tpAmb, const std::string& chave,
                                   const std::string& nfeAssinada = "") const;
  // A signed envEvento of one event, as it is; its retEvento names the
  // event's key, type and sequence.
  TRespostaSefaz RecepcaoEvento(const std::string& layout, const std::string& cUF,
                                const std::string& envEvento) const;
  // A signed inutNFe, as it is; its infInut names the range sent.
  TRespostaSefaz Inutilizacao(const std::string& layout, const std::string& cUF,
                              const std::string& inutNFe) const;
  // distDFeInt, as it is.
  TRespostaSefaz DistribuicaoDFe(const std::string& distDFeInt) const;

  // Any service, of the table or a record of the caller's own: the message
  // document to the address of its column, nfeCabecMsg with `cUF` and the
  // column's header version where the service takes one, the answer typed
  // (`elementoProtocolo` names the result element kept in Protocolo). With
  // the channel's pauses, a call the company's pause for that address
  // forbids is not made, and an answer 656 pauses the company's calls to
  // it: both are put off (TMomentoFalha::Adiada, with the pause's end), as
  // is a call the program's stop kept from going out.
  TRespostaSefaz Chama(const TDescritorServicoSoap& servico, const std::string& mensagem, const std::string& cUF,
                       const TTemposHttp& tempos, const std::string& elementoProtocolo) const;

 private:
  // The service of the column for the layout and state; none is a failure
  // before sending.
  const TDescritorServicoSoap& Servico(TColunaWeb coluna, const std::string& layout, const std::string& cUF) const;
  // What differs between a result element and the message it answers
  // ("" when nothing does), uConfereResposta.h.
  using TDivergencia = std::string (*)(const std::string& resultado, const std::string& mensagem);
  // Chama of the column's service with a message as it is, on the long time
  // limits; the result element `elemento`, when the answer has one, must
  // answer the message (`texto` and what differs otherwise).
  TRespostaSefaz ChamaConferida(TColunaWeb coluna, const std::string& layout, const std::string& cUF,
                                const std::string& mensagem, const std::string& elemento, const char* texto,
                                TDivergencia divergencia) const;
  // The message document of `servico`: `elemento` in the NF-e namespace,
  // with the version VersaoDaMensagem says, around `conteudo`.
  std::string Mensagem(const char* elemento, const TDescritorServicoSoap& servico, const std::string& conteudo) const;

  const TWebService& webService_;
  TCanalSefaz canal_;
};

// The Zandor service's answer to one call; a reply without a numeric cStat
// fails as an unreadable one.
struct TRetornoZandor {
  TCodigoStatus CStat;
  std::string XMotivo;
  std::string ChNFe, NProt;  // the reply's own chNFe and nProt
  std::string Documento;  // the document it returned, decompressed; empty when none
  std::string Protocolo;  // the protNFe of Documento; empty when none
  std::string Id, DhRetorno;  // the reply's own ID and dhRetorno (a voiding's line shows them)
};

class TConversaZandor {
 public:
  // `arquivoCa`: the PEM bundle trusted besides the system's store (PATH_CA).
  TConversaZandor(const TWebService& webService, std::string arquivoCa, TTemposHttp tempos = TTemposHttp());

  // The unsigned NF-e, authorised by the service. The protocol of the
  // document it returns names the NF-e's key and that document's NF-e
  // (its Id and digest), or the call fails (ERespostaDivergente).
  TRetornoZandor Autoriza(const std::string& xmlNfe) const;
  // The NF-e of the access key (issuer, series and number are taken from
  // it); the protocol is checked as Autoriza's.
  TRetornoZandor Consulta(int ambiente, const std::string& chave) const;
  // Any body to any path's address.
  TRetornoZandor Chama(const std::string& endereco, const std::string& corpo) const;
  // Chama for an event (the unsigned `evento`, which `corpo` carries): the
  // reply's chNFe and the retEvento of its document name the event's key,
  // type and sequence, or the call fails (ERespostaDivergente).
  TRetornoZandor Evento(const std::string& endereco, const std::string& corpo, const std::string& evento) const;
  // Chama for a voiding (of the unsigned `inutNFe`, which `corpo` carries):
  // the result in its document names the range sent.
  TRetornoZandor Inutilizacao(const std::string& endereco, const std::string& corpo,
                              const std::string& inutNFe) const;

 private:
  const TWebService& webService_;
  std::string arquivoCa_;
  TTemposHttp tempos_;
};
