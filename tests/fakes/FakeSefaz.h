#pragma once
// A SEFAZ on loopback for the tests and the demo: HTTPS on 127.0.0.1 (an
// ephemeral port), client certificate required, the NF-e services over
// SOAP 1.2 at https://127.0.0.1:P/{pro|hom}/{set}/{service suffix}.
//
// It checks what a real SEFAZ refuses and records it: the envelope (SOAP 1.2,
// the action of the path's service, nfeCabecMsg only where the service takes
// it, one message document in nfeDadosMsg, no xsi:type, schema wrapper, NS1
// prefix or escaped markup, a message and a header versaoDados of the
// service's own version), the message against the official schema of its
// service (answer 225 when not valid) and every signature (xmlsec1) with the
// certificate of its KeyInfo, which must be the TLS client certificate
// (answer 297 when not). Envelope faults get HTTP 500 with a SOAP fault.
//
// Answers by default, per service group:
// - authorisation: indSinc 1 gives 104 with protNFe 100; indSinc 0 gives 103
//   with nRec, and the receipt query then gives 105 (DefineConsultasEmProcessamento
//   times) and 104 with a protNFe 100 per NF-e; an NF-e whose key it holds
//   already (sent again after its answer was lost) gets a protNFe 204
//   (duplicate, naming the protocol given) or 205 (denied before), unless
//   the protocol's code is scripted;
// - consultation: the code of the protocol it gave the NF-e (100, 150 out
//   of time, or a denial 110, 301, 302, 303) with that protocol, 101 once a
//   cancellation event for it was registered (151 when it was registered
//   out of time, 155), 217 for any other key;
// - a protocol scripted as 150 or a denial (CStatInterno) carries its nProt,
//   as SEFAZ's do; a receipt it never gave is answered 106, and a receipt
//   scripted 106 for a lot it holds has the lot's NF-e authorised (a lot
//   processed and gone from the receipts, which only the key's
//   consultation tells); a scripted 108
//   or 109 is answered as SEFAZ does when the service is paused (the lot's
//   cStat, nothing processed), as is a consultation scripted 108, 109 or 217
//   (the code alone, whatever it holds of the key);
// - events: 128 with one retEvento 135 per event (999 for an event whose Id
//   is not "ID" + tpEvento + chNFe + nSeqEvento in two digits, also recorded
//   as a violation); an event registered before (same key, type and
//   sequence) gets 573, and the key's consultation lists every registered
//   event as a procEventoNFe (a retEvento scripted 135, 136 or 155 is
//   registered); voiding: 102, and 256 for a range voided before; a lot or
//   a voiding scripted 108 or 109 is answered so, nothing processed;
// - distribution: 138 with the documents added (NSU 1, 2, ...) after the
//   request's ultNSU, 137 when there are none, each with the ultNSU the
//   company's next request must start at: as the national environment
//   does, a request of a CNPJ that does not start at the last ultNSU
//   answered to it (or a scripted 656) is answered 656 with that ultNSU;
// - status (4.00): 107, the service in operation.
// The event service of the national environment (the path's set "an", or
// "91", the national environment's set in the shipped tables) answers
// inside nfeRecepcaoEventoNFResult, as the real one does; every other
// service inside its WSDL's result element.
// Roteiriza queues answers for the next calls of a group (a cStat, a fault
// mode, a whole document, a result that names another NF-e, event or range
// than the one sent).
//
// Use (a test or a small demo program): fill TConfiguracaoFakeSefaz with the
// PEM texts of a server certificate for 127.0.0.1 and its key and of the
// authority of the companies' certificates, construct a FakeSefaz, write
// Url("hom", "aut", "NFeAutorizacao4") and the like into QZEV_WEBSERVICE, and
// keep the object alive while the server works; it answers on its own
// threads until destroyed.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}

namespace tezmo::fakes {

enum class TGrupoSefaz {
  Autorizacao,
  RetAutorizacao,
  Consulta,
  Evento,
  Inutilizacao,
  Distribuicao,
  Status,  // the 4.00 status service, which only the tests call
  NaoChamado
};

enum class TFalhaFake {
  Nenhuma,
  Http500,  // HTTP 500 with a SOAP 1.2 fault
  Reset,    // the connection is reset before any reply
  ResetAposProcessar,  // the request is processed, then the connection is reset without a reply
  IlegivelAposProcessar,  // the request is processed, then answered with a text that is not XML
  AtrasoAposProcessar,    // the request is processed (and recorded), then no reply until the stand-in stops
  Atraso    // no reply until the stand-in stops (past any client time-out)
};

// How an answer's envelope is written. SEFAZ's servers differ: the
// prefix of the SOAP 1.2 namespace ("soap", "soapenv", "env", "S"), a
// soap:Header on services without nfeCabecMsg (GO sends an empty one), the
// xsi and xsd declarations on the root, attributes in single quotes.
struct TEstiloEnvelope {
  std::string Prefixo = "soap";
  bool CabecalhoVazio = false;
  bool DeclaracoesXsi = false;
  bool AspasSimples = false;
};

struct TRoteiroSefaz {
  TFalhaFake Falha = TFalhaFake::Nenhuma;
  std::string CStat, XMotivo;                // of the answer document; empty: the default
  std::string CStatInterno, XMotivoInterno;  // of protNFe, retEvento; empty: the default
  bool SemRecibo = false;                    // 103 without infRec
  bool SemProtocolo = false;                 // 104 (or 100) without protNFe
  // The result element (protNFe's infProt, retEvento, the voiding's
  // infInut) answered with these texts in place of its own, by element name:
  // an answer that names another NF-e (chNFe, digVal), event (chNFe,
  // tpEvento, nSeqEvento) or range (cUF, ano, CNPJ, mod, serie, nNFIni,
  // nNFFin) than the one sent. What the stand-in records (the NF-e
  // authorised, the event registered, the range voided) is what was sent,
  // and its later answers name it.
  std::map<std::string, std::string> Divergencias;
  std::string Documento;                     // a whole answer document, sent as it is
  // In place of the SOAP envelope, after the request is processed: this
  // HTTP body as it is, with status StatusCorpoBruto ...
  std::string CorpoBruto;
  int StatusCorpoBruto = 200;
  // ... or a chunked body of this many bytes, made as it goes out (never
  // held whole), which ends early when the client goes away.
  long long BytesCorpoGerado = 0;
  TEstiloEnvelope Envelope;
  // Documento or CorpoBruto made to name what was sent: the text of each
  // of its elements chNFe and digVal (authorisation, receipt, consultation),
  // nRec (receipt), tpEvento and nSeqEvento (events), cUF, ano, CNPJ, mod,
  // serie, nNFIni and nNFFin (voiding) is the request's, so that an answer
  // another SEFAZ gave to another request is read as the answer to this one.
  bool NoPedido = false;
  // The request is served as by default first (an NF-e authorised, and
  // kept), and this script's answer goes in place of the default one: SEFAZ
  // acted on it and answered its own failure (999) all the same. For the
  // authorisation.
  bool AtendidoAntes = false;
};

struct TRequisicaoSefaz {
  std::string Caminho;
  std::string Ambiente;  // "pro" or "hom", from the path
  std::string Conjunto;  // aut, evt, svc, evtuf, dfe, from the path
  std::string Sufixo;    // the service's suffix, from the path
  std::string ContentType, Acao;
  bool ExpectRecebido = false;
  std::string ImpressaoCertificado;  // SHA-256 of the client certificate; empty: none arrived
  std::string Envelope;              // the body as received
  bool TemCabecalho = false;         // an nfeCabecMsg was sent
  bool TemcUF = false, TemVersaoDados = false;
  std::string cUF, versaoDados;
  std::string Mensagem;      // the message document, serialised alone
  std::string RaizMensagem;  // its element name
  std::vector<std::string> Violacoes;
  int Status = 0;        // HTTP status answered (0: reset or no answer)
  std::string Resposta;  // the answer document inside the result element
};

struct TConfiguracaoFakeSefaz {
  std::string CertificadoServidorPem, ChaveServidorPem;
  std::string CaClientesPem;  // authorities whose client certificates are taken
  std::string PastaSchemas;   // the official NF-e schemas
  // Answer documents with their elements prefixed "ns2:", as some states
  // send them.
  bool PrefixoNs2 = false;
  // How long an idle kept connection stays open. SEFAZ's IIS servers keep
  // one two minutes; the tests' stand-in closes it sooner, so that the few
  // answering threads are not held by connections nobody uses.
  int SegundosConexaoOciosa = 5;
};

class FakeSefaz {
 public:
  explicit FakeSefaz(const TConfiguracaoFakeSefaz& configuracao);
  ~FakeSefaz();
  FakeSefaz(const FakeSefaz&) = delete;
  FakeSefaz& operator=(const FakeSefaz&) = delete;

  int Porta() const { return porta_; }
  // "https://127.0.0.1:P/" + ambiente + "/" + conjunto + "/" + sufixo.
  std::string Url(const std::string& ambiente, const std::string& conjunto, const std::string& sufixo) const;

  void Roteiriza(TGrupoSefaz grupo, const TRoteiroSefaz& roteiro);
  void DefineConsultasEmProcessamento(int vezes);
  // Distribution documents, numbered by NSU in the order added.
  void AdicionaDocumentoDistribuicao(const std::string& schema, const std::string& xml);
  void AdicionaDocZip(const std::string& schema, const std::string& base64);  // sent as given
  // Most documents one answer carries: 50 as the service, more to play a
  // service that breaks its schema.
  void DefineDocumentosPorResposta(int quantos);
  // Every *.xml file of the folder, in name order; the schema comes from the
  // root element (resNFe_v1.01, procNFe_v4.00, resEvento_v1.01, ...).
  void CarregaPastaDistribuicao(const std::string& pasta);
  // Off, any start NSU is answered with the documents after it (a service
  // without the national rule of the last ultNSU); on by default.
  void DefineRegraUltimoNsu(bool exige);

  // Stops answering (also done by the destructor); delayed answers end.
  void Para();
  // Waits (up to `limiteMs`) until `quantas` calls have been held by Atraso
  // since the start; false when they were not.
  bool EsperaChamadasRetidas(int quantas, int limiteMs) const;

  // ---- An authoriser's pace and outages, set by set (the path's part
  // after the environment: each authoriser's addresses have their own).
  // Told of each call as it arrives, before it is answered, on the
  // answering thread (the request's path, set and envelope are filled): a
  // test acts at a known point of the server's work.
  void SetAoReceber(std::function<void(const TRequisicaoSefaz&)> aviso);
  // Each call answered `milissegundos` after it arrived.
  void DefineAtrasoPorChamada(int milissegundos);
  // The calls to the set answered with HTTP `status` and no SOAP body, as
  // an authoriser out of service; `status` 0 puts it back in service.
  void DefineForaDeServico(const std::string& conjunto, int status = 503);

  // ---- SVC contingency: the sets named (the SVC's addresses: "svc", or a
  // shipped set's code such as "94") are an authoriser of their own, the
  // other sets the state. An NF-e authorised at SVC is SVC's: SVC's
  // consultation and event service know it; the state's answer 217 (an
  // event 494) until SVC passes it on, which it does once the state's
  // consultation has answered `consultasAteTransferir` calls since (any
  // key; negative: only on TransfereSvc). SVC knows no NF-e it did not
  // authorise (217, an event 494).
  void DefineContingenciaSvc(std::vector<std::string> conjuntosSvc, int consultasAteTransferir);
  // SVC passes every NF-e it holds on to the state now.
  void TransfereSvc();
  // Every call to SVC answered with `cStat` (113: SVC being disabled for
  // the state, 114: disabled), nothing processed; empty: served again.
  void DefineSvcDesativada(const std::string& cStat);

  std::vector<TRequisicaoSefaz> Requisicoes() const;
  // The requests taken and not yet answered (a held one among them), for a
  // test to act while a call is under way.
  int EmAtendimento() const { return emAtendimento_; }
  // Every violation of every request, for a test to assert there is none.
  std::vector<std::string> Violacoes() const;

  // SHA-256 of a PEM certificate, as TRequisicaoSefaz::ImpressaoCertificado.
  static std::string ImpressaoDigital(const std::string& certificadoPem);

  struct TNotaAutorizada {
    std::string Chave, NProt, DigVal, DhRecbto, TpAmb, Versao, ProtNFe;
    std::string CStat;  // of its protocol: 100, 150 (out of time), 110, 301, 302, 303 (denied)
    bool Cancelada = false;
    // Cancelled by an event registered out of time (155): its situation is
    // 151, not 101.
    bool CanceladaForaDePrazo = false;
    // Sent in a lot while SEFAZ held its key already: the protNFe refusing
    // it (RecusaNotaConhecida), which the lot's result gives.
    std::string Recusa;
    // Authorised at SVC (DefineContingenciaSvc): the state knows it once
    // SVC passed it on, after that many more of the state's consultations.
    bool DaSvc = false;
    bool NoEstado = true;
    int ConsultasAteOEstado = 0;
  };

 private:
  struct TLote {
    std::vector<TNotaAutorizada> Notas;
    int EmProcessamento = 0;
  };
  struct TDocZip {
    std::string Schema, Base64;
  };
  struct TChamada;  // one request being answered

  void Atende(const httplib::Request& requisicao, httplib::Response& resposta);
  enum class TVerificacao { Aceita, Rejeitada, EnvelopeRecusado };
  TVerificacao Verifica(TChamada& chamada);
  std::string Documento(TChamada& chamada, const TRoteiroSefaz& roteiroDado);
  // TRoteiroSefaz::AtendidoAntes: the default answer made (and what it
  // records kept), the script's sent.
  std::string AtendeERespondeOutro(TChamada& chamada, TRoteiroSefaz roteiro);
  std::string RespostaAutorizacao(TChamada& chamada, const TRoteiroSefaz& roteiro);
  std::string RespostaRetAutorizacao(TChamada& chamada, const TRoteiroSefaz& roteiro);
  std::string RespostaConsulta(TChamada& chamada, const TRoteiroSefaz& roteiro);
  std::string RespostaEvento(TChamada& chamada, const TRoteiroSefaz& roteiro);
  std::string RespostaInutilizacao(TChamada& chamada, const TRoteiroSefaz& roteiro);
  std::string RespostaDistribuicao(TChamada& chamada, const TRoteiroSefaz& roteiro);
  // The 656 of a distribution request of `cnpj` starting at `desde` when it
  // is not the last ultNSU answered to that CNPJ (or the script asks one);
  // "" when the request is answered.
  std::string RecusaForaDoUltimoNsu(TChamada& chamada, const std::string& cnpj, long long desde,
                                    const TRoteiroSefaz& roteiro);
  std::string RespostaStatus(TChamada& chamada, const TRoteiroSefaz& roteiro);
  TNotaAutorizada Autoriza(const TNotaAutorizada& nota, const TRoteiroSefaz& roteiro, std::string& protNFe);
  // The protNFe refusing a key SEFAZ holds already (204, 205); none for a new key.
  std::optional<std::string> RecusaNotaConhecida(const TNotaAutorizada& nota);
  bool ProximoRoteiro(TGrupoSefaz grupo, TRoteiroSefaz& roteiro);
  // What an answer names of the request (TRoteiroSefaz::NoPedido), by element name.
  std::map<std::string, std::string> DadosDoPedido(TChamada& chamada);
  // SVC contingency (DefineContingenciaSvc): whether the call reached SVC;
  // the code SVC answers it with when disabled ("" when served); whether
  // the authoriser the call reached holds no NF-e under the key (a state's
  // consultation, `consulta`, moves SVC's transfer on).
  bool NaSvc(const TChamada& chamada) const;
  std::string RecusaDaSvc(const TChamada& chamada) const;
  bool ChaveDesconhecida(const TChamada& chamada, const std::string& chave, bool consulta);
  std::string NovoProtocolo();
  std::string NovoRecibo();
  void Espera();

  TConfiguracaoFakeSefaz configuracao_;
  std::unique_ptr<httplib::SSLServer> servidor_;
  std::thread escuta_;
  int porta_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable parado_;
  mutable std::condition_variable retida_;
  int chamadasRetidas_ = 0;
  bool parando_ = false;
  std::map<TGrupoSefaz, std::deque<TRoteiroSefaz>> roteiros_;
  int consultasEmProcessamento_ = 1;
  std::map<std::string, TLote> lotes_;
  std::map<std::string, TNotaAutorizada> notas_;
  std::vector<TDocZip> documentos_;
  int documentosPorResposta_ = 50;
  std::map<std::string, long long> ultimoNsuRespondido_;  // by the request's CNPJ
  bool exigeUltimoNsu_ = true;
  std::map<std::string, std::string> eventos_;  // "key|type|sequence": procEventoNFe
  std::map<std::string, bool> faixas_;           // the ranges voided
  std::vector<TRequisicaoSefaz> requisicoes_;
  long long protocolos_ = 0, recibos_ = 0;
  std::atomic<int> emAtendimento_{0};
  // The pace and outages (SetAoReceber and after), under mutex_.
  std::function<void(const TRequisicaoSefaz&)> aoReceber_;
  int atrasoPorChamadaMs_ = 0;
  std::map<std::string, int> foraDeServico_;
  // SVC contingency, under mutex_.
  std::vector<std::string> conjuntosSvc_;
  int consultasAteTransferir_ = -1;
  std::string svcDesativada_;
  // Waits the call's pace and answers it when its set is out of service.
  bool AtendeForaDeServico(TRequisicaoSefaz& r, httplib::Response& resposta);
};

}  // namespace tezmo::fakes
