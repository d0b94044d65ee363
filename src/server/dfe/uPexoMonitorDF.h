#pragma once
// TPexoMonitorDF: the DF-e distribution of the companies. For each company
// served by a distribution endpoint (QZEV_EMPRESAS.AUT_DFE) it asks the
// national service for the documents addressed to the company's CNPJ,
// starting exactly at the last ultNSU the service answered (ULTIMO_NSU):
// the service refuses any other start with 656 and blocks the company for
// an hour. ULTIMO_NSU takes the ultNSU of every answer that gives one (138,
// 137 and 656), never below the NSU asked, in the transaction that keeps the
// answer's documents (docZip) in QZEV_DFE_PENDENTES (uDFePendentes.h); each
// leaves it once handled. It acts on each docZip:
//
//  - a summary (resNFe) whose key is 44 digits (any other is logged and
//    passed over) is registered in QZEV_DESTDFE; a new one is
//    acknowledged (event 210210 queued as an ERP request in qzeventrada)
//    when the company asks for it (DFE_AUTOMATICO "S");
//  - a whole authorised NF-e (procNFe) whose key is its own (the Id of its
//    infNFe, the parts of its ide and emit, the right check digit; any other
//    is logged and passed over) and whose summary is registered and not
//    yet taken is proved as a file of the operator's is
//    (xml2txt/uProvaNfeRecebida.h: its signature, digVal, key and cStat,
//    its signer against the system's store and PATH_CA) and must name the
//    company as its dest, an autXML or its carrier (the carrier also by the
//    CNPJ root with DFE_RAIZ_CNPJ "S"); one that fails either is logged,
//    its register row marked refused (NFE_DOWNLOAD "R") and nothing
//    written. The rest is delivered into the company's entry folder
//    (PATH_ENTRADA) as the ERP's TXT and a copy of its XML, once: both
//    files are prepared (complete and synced, under names the ERP does not
//    import), the register row is marked taken (NFE_DOWNLOAD "S"), and only
//    then are the files renamed to their names. A pass cut short anywhere
//    (a kill) leaves prepared files at most; the company's next pass starts by settling
//    them by the register: renamed when the row says taken, removed when
//    not, and then handles the documents the cut pass kept;
//  - the issuer's cancellation of a registered key (event 110111, as a
//    summary resEvento or a whole procEventoNFe) marks its register row
//    cancelled (STATUS_DOCTO "3", ULTIMO_EVENTO "110111", STATUS_EVENTO the
//    event's code); an NF-e already in the entry folder stays there;
//  - any other document is passed over.
//
// An answer taken is never asked for again, so each one is handled whole:
// a document that cannot be read, or has no NSU, is logged and passed over,
// and one whose handling fails (the entry folder not writable, the
// database) is logged with its NSU and stays kept while the answer goes
// on, the pass ending as a failure. Each pass starts with what earlier
// passes kept (each tried once a pass, before any request), so a document
// arrives once its cause is gone, and handling one again changes nothing.
// No request is made while the entry folder is missing.
//
// What one company's pass does is bounded: an answer with more docZip than
// the schema allows (kMaximoDocumentosPorResposta) is refused whole (logged,
// ULTIMO_NSU kept); no request is made while the company keeps
// kMaximoDocumentosPendentes documents or kMaximoBytesPendentes of them
// (logged, the pass a failure); a further answer is asked for in the same
// pass only while one whole answer's acknowledgements fit in the
// kMaximoCienciasPorPassagem of the pass and it has written less than
// kMaximoBytesPorPassagem into the entry folder. The rest waits for the
// company's next pass, so nothing is lost and SEFAZ's event service never
// receives more of a company in an hour than the distribution's hourly
// answer of 50 documents gives.
//
// One monitor per pass of the DF-e timer, on the main thread, made with the
// configuration connection and values:
//   TPexoMonitorDF monitor({.baseConfiguracao = conexao, .configuracao = valores});
//   const TResultadoOperacao resultado = monitor.ExecutaDFe(cnpj);  // "" for every company

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docmodel/dfe/resNFe_v100.h"
#include "docmodel/v310/procNFe_v310.h"
#include "foundation/xml/uArvoreXml.h"
#include "server/dfe/uDFePendentes.h"
#include "server/operacoes/uPexoBase.h"
#include "xml2txt/uArquivoEntrada.h"
#include "xml2txt/uNfeView.h"

// The start NSU of a request for a stored ULTIMO_NSU: the same number in
// 15 digits. A text that is not a number of at most 15 digits counts as 0.
std::string NsuInicial(const std::string& ultimoNsu);

class TPexoMonitorDF : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  // One distribution pass for the company rows of that CNPJ (every company
  // when empty), in CNPJ order. A company whose pass fails is logged and
  // the next one follows. The result: a success when every company's
  // answers were handled to their end, with the code and text of the last
  // answer SEFAZ gave (none when there was no answer); otherwise a failure
  // with 9021 and the text of the first company's failure. Without the
  // configuration connection 9021 is raised (a EErroPexo); a failed company
  // query is raised as it is.
  TResultadoOperacao ExecutaDFe(const std::string& pEmpresa);

  // Most answers asked of one company in one pass while the service says
  // more documents wait (ultNSU below maxNSU).
  static constexpr int kMaximoRespostasPorPassagem = 20;
  // Most docZip one answer may hold (retDistDFeInt's loteDistDFeInt).
  static constexpr int kMaximoDocumentosPorResposta = 50;
  // Most acknowledgements (210210) queued for one company in one pass: what
  // one answer of the hourly pass can ask for.
  static constexpr int kMaximoCienciasPorPassagem = 50;
  // The bytes (XML copies and TXT) written into one company's entry folder
  // past which a pass asks for no further answer (the answer that reaches
  // them is delivered whole).
  static constexpr std::uintmax_t kMaximoBytesPorPassagem = 64u * 1024 * 1024;
  // The documents, and the bytes of their docZip, a company may keep not
  // handled and still ask for an answer (which may add one answer's).
  static constexpr std::int64_t kMaximoDocumentosPendentes = kMaximoDocumentosPorResposta;
  static constexpr std::uintmax_t kMaximoBytesPendentes = 64u * 1024 * 1024;

  // Sees every step of the deliveries (the tests stop a pass at one).
  void SetObservadorEntrega(xml2txt::TObservadorEntrega observador) { FObservadorEntrega = std::move(observador); }

 private:
  // The company a pass serves: its row of QZEV_EMPRESAS with its
  // distribution endpoint.
  struct TEmpresaDFe {
    // The pass's context with the company standing where an operation's
    // row does, for the company key and the certificate of the calls
    // (none when none is loaded).
    TContextoOperacao contexto{};
    std::string pastaEntrada{};  // PATH_ENTRADA
    std::string url{};
    std::string versaoDFe{};
    int codigoUf = 0;
    int ambienteDFe = 0;
    bool dfeRaiz = false;        // DFE_RAIZ_CNPJ "S"
    bool dfeAutomatico = false;  // DFE_AUTOMATICO "S"

    const TRequisicaoAndamento& Registro() const { return contexto.requisicao; }
    const std::string& Cnpj() const { return contexto.requisicao.emitente; }
  };
  // What a company's pass has used of its bounds so far.
  struct TCotaPassagem {
    int ciencias = 0;
    std::uintmax_t bytes = 0;
  };
  // What one request came to.
  struct TRespostaDFe {
    std::string ultimoNsu;  // the NSU the next request starts at; empty: none given
    bool haMais = false;    // a complete 138 with more documents waiting
    TResultadoOperacao resultado;  // SEFAZ's code and text, or the failure (9021)
    std::vector<TDocumentoPendente> documentos;  // of a 138, in its order
  };

  // The company of a row of the company query.
  TEmpresaDFe LeEmpresa(const std::vector<TValor>& linha) const;
  // The company's whole pass; a failure when something of it could not be
  // done (logged).
  TResultadoOperacao ServeEmpresa(const TEmpresaDFe& empresa, const TValor& ultimoNsu);
  // What a pass cut short left in the company's entry folder, settled by
  // the register. When it could not be, a failure with its text (logged):
  // the company is then not served in this pass, so nothing is delivered
  // beside a file whose fate is still open.
  TResultadoOperacao ConcluiEntregasInterrompidas(const TEmpresaDFe& empresa);
  // The answer taken: its documents kept and its ultNSU stored, together; a
  // failure with its text (logged).
  TResultadoOperacao GuardaResposta(const TEmpresaDFe& empresa, const TRespostaDFe& resposta);
  // One kept document handled and, once it is, no longer kept; a failure
  // (logged with its NSU) leaves it kept for the next pass.
  TResultadoOperacao TrataPendente(const TEmpresaDFe& empresa, const TDocumentoPendente& documento,
                                   TCotaPassagem& cota);
  // The documents earlier passes kept, each tried once; the first failure.
  TResultadoOperacao TrataPendentesAnteriores(const TEmpresaDFe& empresa, TCotaPassagem& cota);
  // Whether what the company keeps leaves room for another answer; a
  // failure (logged) when not, or when it cannot be read.
  TResultadoOperacao CabemPendentes(const TEmpresaDFe& empresa);
  // Whether the pass has room for one more whole answer.
  static bool CabeOutraResposta(const TCotaPassagem& cota);
  // Why the company's entry folder cannot take a delivery; none when it can.
  static std::optional<std::string> FaltaPastaEntrada(const TEmpresaDFe& empresa);
  // One request and the documents of its answer; no further request
  // follows in this pass unless a complete 138 says more wait.
  TRespostaDFe BuscaDFe(const TEmpresaDFe& empresa, const std::string& nsuInicial);
  // One docZip; raises when it cannot be handled now.
  void TrataDocumento(const TEmpresaDFe& empresa, const std::string& schema, const std::string& nsu,
                      const std::string& docZip, TCotaPassagem& cota);
  // An event: the issuer's cancellation of a registered key marks its row
  // cancelled; any other event, or a key not registered, is passed over.
  void TrataEvento(const TEmpresaDFe& empresa, const TXmlLido& evento, const std::string& schema,
                   const std::string& nsu);
  // A summary: register row and, for a new key, the acknowledgement. A
  // summary whose key is not 44 digits is logged and passed over.
  void AtualizaDFe(const TEmpresaDFe& empresa, const resNFe_v100::IXMLResNFe& resumo, const std::string& pNSU,
                   TCotaPassagem& cota);
  // A whole NF-e (its bytes as received and the same parsed): one whose
  // key is not its own is logged and passed over; one awaited is proved
  // and its addressees read, then delivered or its row marked refused.
  void EntregaNfe(const TEmpresaDFe& empresa, const std::string& pXml, const nfedom::DocumentPtr& documento,
                  const std::string& pNSU, TCotaPassagem& cota);
  // The XML and TXT files of a proved NF-e (`nfe`, as the proof read
  // `pXml`), then the register row marked taken.
  void Entrega(const TEmpresaDFe& empresa, const std::string& pXml, const xml2txt::NfeView& nfe,
               const std::string& chave, TCotaPassagem& cota);
  // Whether the company's register holds the key not yet taken.
  bool AguardandoDownload(const TEmpresaDFe& empresa, const std::string& pChaveNfe);
  // Marks the key taken ("S", the one step that decides its delivery) or
  // refused ("R"). A failure is logged and raised (the document stays kept,
  // and prepared files wait for the next pass).
  void AtualizaDownload(const TEmpresaDFe& empresa, const std::string& pChaveNfe, const char* situacao);
  // The five lines of the acknowledgement request of a key.
  static std::string TextoCiencia(const TEmpresaDFe& empresa, const std::string& chNFe);
  // Documents of the company's own CNPJ root are left out unless
  // DFE_RAIZ_CNPJ is "S".
  static bool EmitenteAceito(const TEmpresaDFe& empresa, const std::string& documentoEmitente);

  xml2txt::TObservadorEntrega FObservadorEntrega;
};
