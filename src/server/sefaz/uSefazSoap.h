#pragma once
// The SEFAZ web services over SOAP 1.2: one caller serves every service,
// driven by the service's record (TDescritorServicoSoap: namespace,
// operation, header, result element, and where its address is read from),
// one of the table of uSefazSoap.cpp or one of the caller's own. The message
// document handed in is put into the envelope unchanged, and the answer
// document comes back as received.
//
// One call:
//   TSefazSoap soap(TServicoSoap::NfeAutorizacao);   // a 3.10 service
//   nfeCabecMsg cabecalho;
//   cabecalho.SetcUF("35");
//   cabecalho.SetversaoDados("3.10");
//   soap.SetCabecalho(cabecalho);
//   soap.SetCertificadoCliente(certificado);          // company's, in memory
//   std::string retEnviNFe = soap.Executa(endereco, enviNFe);
// Failures throw ESefazSoap; the calling operation turns them into its code.

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/xml/uArvoreXml.h"
#include "server/sefaz/uHttpPost.h"

// Namespace of the NF-e schemas; a service's WSDL namespace is this + "/wsdl/"
// + the service's suffix.
inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kNamespaceSoap12 = "http://www.w3.org/2003/05/soap-envelope";

// The SEFAZ services the system knows; each has its record, at its own
// position, in the table of uSefazSoap.cpp (DescritorServico). A new service
// goes before Quantidade, its record at the same place in the table.
enum class TServicoSoap {
  NfeStatusServico2,
  NfeAutorizacao,        // 3.10
  NfeRetAutorizacao,     // 3.10
  NfeConsulta,           // 3.10, state 29
  NfeConsulta2,          // 3.10
  NfeConsulta4,          // 4.00
  NfeAutorizacao4,
  NfeRetAutorizacao4,
  RecepcaoEvento,        // 3.10 generation
  RecepcaoEvento4,
  NfeInutilizacao2,      // 3.10
  NfeInutilizacao,       // 3.10, state 29
  NfeInutilizacao4,
  NFeDistribuicaoDFe,
  NFeConsultaDest,
  Quantidade  // not a service: how many there are
};

// One SEFAZ service: everything the caller and the conversation need to
// reach it.
struct TDescritorServicoSoap {
  const char* Unidade;            // the service's own name, e.g. "NFeAutorizacao4"
  const char* SufixoNamespace;    // after kNamespaceNFe + "/wsdl/"
  const char* Operacao;           // the SOAP action is the WSDL namespace + "/" + this
  bool UsaCabecalho;              // sends nfeCabecMsg
  const char* ElementoResultado;  // the body element holding the answer document
  // The other name of that element where one authoriser answers the same
  // service differently (the national environment's event service answers
  // in nfeRecepcaoEventoNFResult); none when every one answers alike.
  const char* ElementoResultadoAlternativo = nullptr;
  // The distribution service's body: nfeDistDFeInteresse > nfeDadosMsg > document.
  bool CorpoComOperacao;
  // The web-service column whose address it is called at and whose header
  // version (the "_VER" column) its message and nfeCabecMsg carry.
  TColunaWeb Coluna;
  // The NF-e layout whose requests it serves ("4.00", "3.10"; "" any) and
  // the one state it serves alone ("" every state): of the services of one
  // column, the conversation calls the one of the request's layout and state.
  const char* Layout;
  const char* EstadoProprio;
  // The endpoint set its address is read from, unless the operation picks
  // another (SVC contingency for an NF-e issued in it, the state's own set
  // for cancellation and correction letter).
  TConjuntoServicos Conjunto;
};

const TDescritorServicoSoap& DescritorServico(TServicoSoap servico);
// The service of `coluna` for the layout and state (IBGE code, "35"): the
// state's own one when there is one. Throws std::invalid_argument when the
// table has none.
const TDescritorServicoSoap& DescritorServico(TColunaWeb coluna, const std::string& layout, const std::string& cUF);
// The NF-e layout of the service a column of `webService` names: its
// header version says it ("4.00" the 4.00 services, any other the 3.10
// generation, "1.00" the older event service among them); a set that gives
// the column no version leaves it to the request (`layoutDoPedido`).
std::string LayoutDoServico(const TWebService& webService, TColunaWeb coluna, const std::string& layoutDoPedido);
// The version a service's message carries, sent with the endpoints of
// `webService` to a service of `coluna` (its record's Coluna): the column's
// header version, the version of the service it names, whatever the request
// was written in (a 3.10 voiding goes to a 4.00 service as a 4.00 inutNFe);
// the 4.00 event service takes the lot layout "1.00"; a column without a
// version leaves it to the request (`versaoDoPedido`). Every message a
// service is sent takes its version from here.
std::string VersaoDaMensagem(const TWebService& webService, TColunaWeb coluna, const std::string& versaoDoPedido = "");
// `mensagem` with the placeholder `marcador` of its root's start tag
// replaced by `versao`; the rest, the request's own texts among it, stays as
// it is, and so does a message whose root already carries its version.
std::string MensagemComVersao(const std::string& mensagem, const std::string& marcador, const std::string& versao);
// A placeholder an operation fills in a stored message: in the start tag of
// the first element `elemento` (`naTag`: an attribute's value), or as that
// element's whole text.
struct TMarcadorMensagem {
  const char* elemento;
  bool naTag;
  std::string marcador, valor;
};
// `mensagem` with each placeholder replaced by its value (escaped) at its
// own place only; the request's own texts, which may hold the same words,
// stay as they are, and so does a placeholder found nowhere else.
std::string MensagemComMarcadores(std::string mensagem, const std::vector<TMarcadorMensagem>& marcadores);
std::string NamespaceWsdl(const TDescritorServicoSoap& descritor);
std::string AcaoSoap(const TDescritorServicoSoap& descritor);

// The SOAP header of the 3.10 services: each field goes into the header only
// after it was set, `cUF` before `versaoDados`.
class nfeCabecMsg {
 public:
  const std::string& cUF() const { return cUF_; }
  const std::string& versaoDados() const { return versaoDados_; }
  void SetcUF(const std::string& valor);
  void SetversaoDados(const std::string& valor);
  bool cUF_Specified() const { return cUFEspecificado_; }
  bool versaoDados_Specified() const { return versaoDadosEspecificado_; }

 private:
  std::string cUF_, versaoDados_;
  bool cUFEspecificado_ = false, versaoDadosEspecificado_ = false;
};

enum class TFalhaSoap {
  MensagemInvalida,  // the message document handed in is not one XML element
  Transporte,        // no HTTP reply: see FalhaHttp()
  StatusHttp,        // an HTTP status other than 200 (a SOAP fault's text in the message)
  Fault,             // a SOAP fault with status 200
  Resposta           // the reply is not a SOAP envelope holding the result element
};

class ESefazSoap : public std::runtime_error {
 public:
  ESefazSoap(TFalhaSoap falha, const std::string& mensagem, long statusHttp = 0,
             TFalhaHttp falhaHttp = TFalhaHttp::Transmissao, bool podeTerChegado = true, bool pelaParada = false)
      : std::runtime_error(mensagem),
        falha_(falha),
        statusHttp_(statusHttp),
        falhaHttp_(falhaHttp),
        podeTerChegado_(podeTerChegado && falha != TFalhaSoap::MensagemInvalida),
        naParada_(pelaParada) {}
  TFalhaSoap Falha() const { return falha_; }
  long StatusHttp() const { return statusHttp_; }
  TFalhaHttp FalhaHttp() const { return falhaHttp_; }
  // Whether SEFAZ may have received the message: every failure after the
  // request went out (an HTTP status, a fault, an unreadable reply, a reply
  // lost on the way); never for a message refused here or a connection that
  // was not made.
  bool PodeTerChegado() const { return podeTerChegado_; }
  // The message did not go out because the process is stopping (EErroHttp).
  bool PelaParada() const { return naParada_ && !podeTerChegado_; }
  // The stop cut the call short, whether or not the message had left.
  bool NaParada() const { return naParada_; }

 private:
  TFalhaSoap falha_;
  long statusHttp_;
  TFalhaHttp falhaHttp_;
  bool podeTerChegado_;
  bool naParada_;
};

// Most nodes a reply may hold (elements, attributes, texts, comments:
// LeXmlExterno's count), checked as it is read, before its tree holds
// more: SEFAZ's largest answers (a consultation with its events, a receipt
// of a lot of 50 NF-e, a distribution of 50 documents) hold a few thousand,
// and a reply at the bound takes some 20 MB of tree, while the byte bound
// alone would let 64 MiB of empty elements take gigabytes.
inline constexpr std::size_t kMaximoNosRespostaSoap = 100'000;

// A SOAP reply read once: its tree, kept with its text (shared, so the
// typed answer made from it can hold it), and the result element in it.
struct TRespostaSoap {
  std::shared_ptr<const TXmlLido> envelope;
  const xmlNode* resultado = nullptr;
  // The answer document: the result element's content, byte for byte.
  std::string Documento() const { return envelope->ConteudoDoElemento(resultado); }
};

class TSefazSoap {
 public:
  explicit TSefazSoap(TServicoSoap servico);
  // A service of a record of the caller's own, kept here as it is.
  explicit TSefazSoap(const TDescritorServicoSoap& descritor);

  const TDescritorServicoSoap& Descritor() const { return descritor_; }

  // Header of the services that take one; ignored by the others.
  void SetCabecalho(const nfeCabecMsg& cabecalho) { cabecalho_ = cabecalho; }
  // The company's client certificate; without one the request goes out
  // without a client certificate.
  void SetCertificadoCliente(const TCertificadoCliente& certificado) { certificado_ = certificado; }
  const TCertificadoCliente& CertificadoCliente() const { return certificado_; }
  // Called with the libcurl handle just before each post (the operations'
  // client-certificate hook).
  void SetAntesDeEnviar(std::function<void(CURL*)> gancho) { antesDeEnviar_ = std::move(gancho); }
  // Authorities trusted besides the system's store (a PEM file); empty: none.
  void SetArquivoCa(const std::string& arquivo) { arquivoCa_ = arquivo; }
  void SetTempos(const TTemposHttp& tempos) { tempos_ = tempos; }

  // The whole envelope for the message document (which must be one element,
  // optionally preceded by an XML declaration, which is left out).
  std::string MontaEnvelope(const std::string& mensagem) const;

  // Posts the message to the address and returns the answer document: the
  // text inside the result element, byte for byte as received.
  std::string Executa(const std::string& endereco, const std::string& mensagem) const;
  // The same call, its answer as read: the reply's tree, for a caller that
  // reads the answer document by its elements without reading it again.
  TRespostaSoap ExecutaLida(const std::string& endereco, const std::string& mensagem) const;

 private:
  TDescritorServicoSoap descritor_;
  nfeCabecMsg cabecalho_;
  TCertificadoCliente certificado_;
  std::string arquivoCa_;
  TTemposHttp tempos_;
  std::function<void(CURL*)> antesDeEnviar_;
};

// The text with &, <, > and " written as XML entities, for values put into
// messages and envelopes.
std::string EscapaXml(const std::string& texto);

// The longest text taken from an answer for a message (a fault's code and
// reason, an xMotivo); SEFAZ's own are at most 255 characters.
inline constexpr std::size_t kTamanhoMaximoTextoSefaz = 1000;
// The text cut at `limite` bytes (never inside a UTF-8 character) and
// ended with "..." when it was longer.
std::string LimitaTextoSefaz(const std::string& texto, std::size_t limite = kTamanhoMaximoTextoSefaz);

// A SOAP reply read: the first element named `elemento` (or, when there
// is none, `alternativo`) in the envelope's body is its result element.
// The reply is read as outside XML (a DOCTYPE refused, no entity expanded,
// at most kMaximoNosRespostaSoap nodes). Throws ESefazSoap (Fault or
// Resposta) when the reply is a fault, cannot be read or holds no such
// element.
TRespostaSoap LeRespostaSoap(std::string envelope, const std::string& elemento, const char* alternativo = nullptr);
// Its answer document, as received.
std::string DocumentoResposta(const std::string& envelope, const std::string& elemento,
                              const char* alternativo = nullptr);
