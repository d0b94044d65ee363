/*
 * Answers SEFAZ web service calls over HTTPS on a loopback port, so a client can be tested without
 * the real services. Atende takes each POST, splits its path into environment, server set and
 * service suffix, and finds the service in kServicos. It then takes the next scripted answer of
 * the service's group, has Verifica check the envelope, schema and signatures, and lets Documento
 * pick the responder that builds the XML. Notes, lots, events, number ranges and distribution
 * documents are kept between calls, so a later query sees what an earlier one did. That state is
 * shared by the answering threads and the test's own thread under mutex_; helpers that lock it
 * themselves must be called with it free.
 */
#include "FakeSefaz.h"

#include <httplib.h>
#include <libxml/xmlschemas.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "FakeCorpoGerado.h"
#include "FakeUtil.h"
#include "FakeXml.h"
#include "TestSupport.h"
#include "foundation/requisicao/uTiposEvento.h"

namespace tezmo::fakes {

namespace {

constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kNsSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kNsDsig = "http://www.w3.org/2000/09/xmldsig#";
// Two application names keep the levels of an answer apart: this one marks the outer answer, the
// next one the protocol, event or range result.
constexpr const char* kVerAplicLote = "FAKE-SEFAZ-LOTE-1.0";
constexpr const char* kVerAplicProt = "FAKE-SEFAZ-PROT-1.0";

// The services as a real SEFAZ publishes them (written down here on their
// own, so that a wrong row in the client's table shows up in the tests).
struct TServicoFake {
  // Both the last segment of the request path and the last part of the service's WSDL namespace,
  // so one wrong letter breaks the lookup and the namespace checks alike.
  const char* Sufixo;
  // The SOAP action expected in the Content-Type is the WSDL namespace, a slash and this name.
  const char* Operacao;
  // True makes Verifica demand an nfeCabecMsg and makes the answer carry one; false turns a header
  // that was sent into a violation.
  bool Cabecalho;
  // The element that wraps the answer in the SOAP body. Distribution and the national event
  // service are written with names of their own in EnvelopeResposta.
  const char* Resultado;
  // Chooses both the queue of scripted answers and the responder. NaoChamado marks services whose
  // mere use is recorded as a violation.
  TGrupoSefaz Grupo;
  const char* Raiz;  // the message document
  // The version of the messages it takes (the version its header names);
  // "" where one service takes several (events, distribution).
  const char* Versao = "";
};

// Rows are found by exact suffix, so each suffix must appear once and letter case matters:
// NfeInutilizacao and NFeInutilizacao4 are different services, with and without a header. The size
// in the type has to follow the number of rows.
constexpr std::array<TServicoFake, 16> kServicos{{
    {"NFeAutorizacao4", "nfeAutorizacaoLote", false, "nfeResultMsg", TGrupoSefaz::Autorizacao, "enviNFe", "4.00"},
    {"NfeAutorizacao", "nfeAutorizacaoLote", true, "nfeAutorizacaoLoteResult", TGrupoSefaz::Autorizacao, "enviNFe", "3.10"},
    {"NFeRetAutorizacao4", "nfeRetAutorizacaoLote", false, "nfeResultMsg", TGrupoSefaz::RetAutorizacao,
     "consReciNFe", "4.00"},
    {"NfeRetAutorizacao", "nfeRetAutorizacaoLote", true, "nfeRetAutorizacaoLoteResult", TGrupoSefaz::RetAutorizacao,
     "consReciNFe", "3.10"},
    {"NFeConsultaProtocolo4", "nfeConsultaNF", false, "nfeResultMsg", TGrupoSefaz::Consulta, "consSitNFe", "4.00"},
    {"NfeConsulta2", "nfeConsultaNF2", true, "nfeConsultaNF2Result", TGrupoSefaz::Consulta, "consSitNFe", "3.10"},
    {"NfeConsulta", "nfeConsultaNF", true, "nfeConsultaNFResult", TGrupoSefaz::Consulta, "consSitNFe", "3.10"},
    {"RecepcaoEvento", "nfeRecepcaoEvento", true, "nfeRecepcaoEventoResult", TGrupoSefaz::Evento, "envEvento"},
    {"NFeRecepcaoEvento4", "nfeRecepcaoEvento", false, "nfeResultMsg", TGrupoSefaz::Evento, "envEvento"},
    {"NfeInutilizacao2", "nfeInutilizacaoNF2", true, "nfeInutilizacaoNF2Result", TGrupoSefaz::Inutilizacao,
     "inutNFe", "3.10"},
    {"NfeInutilizacao", "nfeInutilizacaoNF", true, "nfeInutilizacaoNFResult", TGrupoSefaz::Inutilizacao, "inutNFe", "3.10"},
    {"NFeInutilizacao4", "nfeInutilizacaoNF", false, "nfeResultMsg", TGrupoSefaz::Inutilizacao, "inutNFe", "4.00"},
    {"NFeDistribuicaoDFe", "nfeDistDFeInteresse", false, "nfeDistDFeInteresseResult", TGrupoSefaz::Distribuicao,
     "distDFeInt"},
    {"NFeStatusServico4", "nfeStatusServicoNF", false, "nfeResultMsg", TGrupoSefaz::Status, "consStatServ"},
    {"NfeStatusServico2", "nfeStatusServicoNF2", true, "nfeStatusServicoNF2Result", TGrupoSefaz::NaoChamado,
     "consStatServ"},
    {"NfeConsultaDest", "nfeConsultaNFDest", true, "nfeConsultaNFDestResult", TGrupoSefaz::NaoChamado,
     "consNFeDest"},
}};

// The pointer goes into the constant table, so it stays valid for the whole run and is not to be
// freed.
const TServicoFake* ServicoDoSufixo(const std::string& sufixo) {
  for (const TServicoFake& s : kServicos)
    if (sufixo == s.Sufixo) return &s;
  // Null for an unknown suffix; Verifica turns it into a refusal and Atende into HTTP 404.
  return nullptr;
}

// For the suffix NFeStatusServico4 this is the NF-e namespace followed by /wsdl/NFeStatusServico4.
std::string NamespaceWsdlFake(const TServicoFake& s) { return std::string(kNsNFe) + "/wsdl/" + s.Sufixo; }

std::string Minusculas(std::string t) {
  // The parameter is unsigned char because tolower is undefined for negative values, which the
  // bytes of accented UTF-8 letters would be where char is signed.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  return t;
}

// The action="..." parameter of a SOAP 1.2 content type.
std::string AcaoDoContentType(const std::string& tipo) {
  // The search runs on a lower-case copy, but the value is cut from the original. Lowering keeps
  // every byte in its place, so the position fits both, and the action keeps its own case for the
  // comparison in Verifica.
  const size_t p = Minusculas(tipo).find("action=");
  if (p == std::string::npos) return {};
  // Seven is the length of "action=".
  size_t inicio = p + 7;
  const bool aspas = inicio < tipo.size() && tipo[inicio] == '"';
  if (aspas) ++inicio;
  // A quoted value runs to the next quote, a bare one to the next semicolon; without either, the
  // rest of the text is taken.
  const size_t fim = tipo.find(aspas ? '"' : ';', inicio);
  return tipo.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
}

std::string Der(const X509* certificado) {
  unsigned char* der = nullptr;
  // With a null pointer given, i2d_X509 allocates the buffer itself, and it has to be released
  // with OPENSSL_free. A failed encoding returns a negative length and ends as an empty string.
  const int n = i2d_X509(certificado, &der);
  std::string r(reinterpret_cast<char*>(der), n > 0 ? n : 0);
  OPENSSL_free(der);
  return r;
}

// Upper-case hex with no separators, two digits a byte: byte 0xAF becomes "AF", and the 32 bytes
// of SHA-256 become 64 characters.
std::string Sha256Hex(const X509* certificado) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(certificado, EVP_sha256(), md, &n);
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned int i = 0; i < n; ++i) {
    r += hex[md[i] >> 4];
    r += hex[md[i] & 15];
  }
  return r;
}

// Reads certificate after certificate until the PEM text gives no more. The caller owns every
// pointer returned and must free each one; text without a certificate gives an empty list.
std::vector<X509*> LeCertificadosPem(const std::string& pem) {
  std::vector<X509*> certificados;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certificados.push_back(x);
  BIO_free(bio);
  // The read that ends the loop leaves an error in this thread's OpenSSL queue. Left there, a
  // later TLS call on the same thread could take it for its own.
  ERR_clear_error();
  return certificados;
}

// Compiled schemas, shared by every request of every stand-in of the process.
class TCacheSchemas {
 public:
  // Empty when valid; the first errors otherwise.
  std::string Valida(const std::string& arquivo, xmlDoc* documento) {
    // Only the compiled schema is shared between threads; the validation context below is made for
    // each call, since it holds the state of one validation.
    xmlSchema* schema = Compilado(arquivo);
    if (!schema) return "schema " + arquivo + " não pôde ser lido";
    std::string erros;
    xmlSchemaValidCtxt* contexto = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(
        contexto,
        [](void* destino, xmlError* erro) {
          auto* texto = static_cast<std::string*>(destino);
          // Once 2000 bytes are reached no further message is added, so a badly broken document
          // does not fill the record. The message that crosses the limit is still kept whole.
          if (texto->size() < 2000 && erro && erro->message) *texto += erro->message;
        },
        &erros);
    const int resultado = xmlSchemaValidateDoc(contexto, documento);
    xmlSchemaFreeValidCtxt(contexto);
    // The caller reads an empty text as valid, so a failure that reported no message must still
    // return some words.
    if (resultado != 0 && erros.empty()) erros = "documento inválido";
    return resultado == 0 ? "" : erros;
  }

 private:
  xmlSchema* Compilado(const std::string& arquivo) {
    // Held through the parsing as well, so two calls that need the same schema at once compile it
    // only once. The second waits and finds it in the map.
    std::lock_guard trava(mutex_);
    auto achado = schemas_.find(arquivo);
    if (achado != schemas_.end()) return achado->second;
    xmlSchema* schema = nullptr;
    if (xmlSchemaParserCtxt* leitor = xmlSchemaNewParserCtxt(arquivo.c_str())) {
      // Swallows the parser's messages, which libxml2 would otherwise print; the null schema
      // already tells of the failure.
      xmlSchemaSetParserStructuredErrors(leitor, [](void*, xmlError*) {}, nullptr);
      schema = xmlSchemaParse(leitor);
      xmlSchemaFreeParserCtxt(leitor);
    }
    // A failed parse is stored as null too, so the file is not tried again in this process and
    // each validation against it reports that it could not be read.
    schemas_[arquivo] = schema;
    return schema;
  }

  // Guards schemas_ alone. The schemas are not removed from the map, so a pointer handed out stays
  // good after the lock is released.
  std::mutex mutex_;
  std::map<std::string, xmlSchema*> schemas_;
};

TCacheSchemas& Schemas() {
  static TCacheSchemas* cache = new TCacheSchemas;  // kept for the whole run
  return *cache;
}

// The schema file of a message document, by its element and version (an
// event lot's: the one every type shares; each event's detail has its own).
std::string ArquivoSchema(xmlNode* mensagem) {
  // An enviNFe with versao 4.00 gives enviNFe_v4.00.xsd.
  return NomeXml(mensagem) + "_v" + AtributoXml(mensagem, "versao") + ".xsd";
}

// A SOAP 1.2 fault, for envelopes a real SEFAZ would not take.
std::string EnvelopeFault(const std::string& motivo) {
  // The reason is escaped because it joins violation texts, and those quote pieces of the request
  // that may hold markup.
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><env:Envelope xmlns:env=\"") + kNsSoap12 +
         "\"><env:Body><env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code><env:Reason>"
         "<env:Text xml:lang=\"pt-BR\">" +
         EscapaXml(motivo) + "</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>";
}

// How a script's empty field comes to mean the usual behaviour: the responders pass the scripted
// value first and their own default second.
std::string Preenchido(const std::string& valor, const std::string& padrao) { return valor.empty() ? padrao : valor; }

// The national environment's event service answers in an element of its
// own name, in its WSDL's namespace.
constexpr const char* kResultadoEventoAN = "nfeRecepcaoEventoNFResult";

bool ConjuntoNacional(const std::string& conjunto) { return conjunto == "an" || conjunto == "91"; }

// The answer document in the envelope of its service, written in `estilo`.
std::string EnvelopeResposta(const TServicoFake& s, const TRequisicaoSefaz& r, const TEstiloEnvelope& estilo) {
  const char aspa = estilo.AspasSimples ? '\'' : '"';
  // Values are written as they stand, without escaping. It is given only constants and the WSDL
  // namespace, so a caller passing request data would have to escape it first.
  const auto atributo = [aspa](const std::string& nome, const std::string& valor) {
    return " " + nome + "=" + aspa + valor + aspa;
  };
  // With no prefix the SOAP namespace becomes the default one. The service's elements still land
  // in theirs, because each outer one declares its own xmlns.
  const std::string p = estilo.Prefixo.empty() ? "" : estilo.Prefixo + ":";
  const std::string ns = NamespaceWsdlFake(s);
  std::string envelope = "<?xml" + atributo("version", "1.0") + atributo("encoding", "utf-8") + "?><" + p +
                         "Envelope" + atributo(estilo.Prefixo.empty() ? "xmlns" : "xmlns:" + estilo.Prefixo, kNsSoap12);
  if (estilo.DeclaracoesXsi)
    envelope += atributo("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance") +
                atributo("xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
  envelope += ">";
  // The header repeats the cUF and versaoDados that Verifica read from the request, so it depends
  // on Verifica having run before.
  if (s.Cabecalho)
    envelope += "<" + p + "Header><nfeCabecMsg" + atributo("xmlns", ns) + ">" + Tag("cUF", r.cUF) +
                Tag("versaoDados", r.versaoDados) + "</nfeCabecMsg></" + p + "Header>";
  else if (estilo.CabecalhoVazio)
    envelope += "<" + p + "Header/>";
  envelope += "<" + p + "Body>";
  // Distribution wraps its answer in two elements, the response and its result, with the namespace
  // declared on the outer one.
  if (s.Grupo == TGrupoSefaz::Distribuicao) {
    envelope += "<nfeDistDFeInteresseResponse" + atributo("xmlns", ns) + "><nfeDistDFeInteresseResult>" +
                r.Resposta + "</nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse>";
  } else {
    // Only the event service without a header changes name at the national environment; the older
    // one with a header keeps the name in its row.
    const std::string resultado =
        s.Grupo == TGrupoSefaz::Evento && !s.Cabecalho && ConjuntoNacional(r.Conjunto) ? kResultadoEventoAN
                                                                                         : s.Resultado;
    // The answer goes in unescaped, as child XML of the result element. A scripted document must
    // therefore come without an XML declaration of its own.
    envelope += "<" + resultado + atributo("xmlns", ns) + ">" + r.Resposta + "</" + resultado + ">";
  }
  envelope += "</" + p + "Body></" + p + "Envelope>";
  return envelope;
}

// Walks the siblings from `no` on and goes down into each element's children. Elements of other
// namespaces, such as the XML signature, keep the one they have.
void PoeNs2(xmlNode* no, xmlNs* ns2) {
  for (xmlNode* n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    // Only the namespace pointer changes. The declaration it now points to sits on the root, so it
    // is in scope for everything beneath.
    if (n->ns && n->ns->href && std::string(reinterpret_cast<const char*>(n->ns->href)) == kNsNFe) n->ns = ns2;
    PoeNs2(n->children, ns2);
  }
}

// The document with every element of the NF-e namespace written "ns2:name".
std::string ComPrefixoNs2(const std::string& documento) {
  TDocXml doc = LeDocXml(documento);
  xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  // Text that does not parse, such as a scripted answer that is not XML, is returned unchanged.
  if (!raiz) return documento;
  xmlNs* ns2 = xmlNewNs(raiz, reinterpret_cast<const xmlChar*>(kNsNFe), reinterpret_cast<const xmlChar*>("ns2"));
  // Has to come before the default declaration is removed below: until the elements are moved they
  // still point to it, and freeing it first would leave them with a dangling pointer.
  PoeNs2(raiz, ns2);
  // The default declaration is no longer used: drop it.
  for (xmlNs** d = &raiz->nsDef; *d;) {
    if (!(*d)->prefix) {
      xmlNs* solto = *d;
      *d = solto->next;
      // Detached first so that freeing it cannot reach the declarations that stay.
      solto->next = nullptr;
      xmlFreeNs(solto);
    } else {
      d = &(*d)->next;
    }
  }
  return TextoDocumento(doc.get());
}

// `texto` with the text of every element of each name of `textos` (no
// prefix) replaced by its value.
std::string ComTextos(std::string texto, const std::map<std::string, std::string>& textos) {
  for (const auto& [nome, valor] : textos) {
    // Only the bare form of a tag matches: an element with attributes or a prefix is left alone.
    // This is why the ns2 rewriting in Atende comes after this step.
    const std::string abre = "<" + nome + ">", fecha = "</" + nome + ">";
    for (size_t inicio = texto.find(abre); inicio != std::string::npos; inicio = texto.find(abre, inicio + 1)) {
      const size_t fim = texto.find(fecha, inicio);
      // With no closing tag after this opening there can be none after a later one either, so this
      // name is finished.
      if (fim == std::string::npos) break;
      // Only the text between the tags is replaced. In "<nRec>0</nRec>" the opening is 6
      // characters and the closing starts at 7, so 7 - 0 - 6 = 1 character gives way to the value.
      texto.replace(inicio + abre.size(), fim - inicio - abre.size(), EscapaXml(valor));
    }
  }
  return texto;
}

// Answering threads: each kept connection holds one while it lasts.
constexpr std::size_t kLinhasDeAtendimento = 128;

}  // namespace

// The working data of one call, living on the stack of Atende. Registro is what a test later
// reads; the parsed documents end with the call, and so do the nodes taken from them.
struct FakeSefaz::TChamada {
  TRequisicaoSefaz Registro;
  const TServicoFake* Servico = nullptr;
  TDocXml Envelope;
  // Filled near the end of Verifica's envelope checks. Code that uses Raiz must run only after a
  // verdict other than EnvelopeRecusado.
  TDocXml Mensagem;         // the message document on its own
  // Kept as DER bytes so that Verifica can compare it directly with the decoded X509Certificate of
  // a signature.
  std::string CertificadoDer;  // the TLS client certificate
  xmlNode* Raiz() const { return xmlDocGetRootElement(Mensagem.get()); }
  void Viola(const std::string& texto) { Registro.Violacoes.push_back(texto); }
};

// The TLS setup comes first, then the server's options, the port and the listening thread. When
// the constructor returns, the server already takes calls and Url gives working addresses.
FakeSefaz::FakeSefaz(const TConfiguracaoFakeSefaz& configuracao) : configuracao_(configuracao) {
  // Runs inside the server's construction. Returning false makes is_valid fail, which the check
  // further down turns into an exception.
  servidor_ = std::make_unique<httplib::SSLServer>([this](SSL_CTX& contexto) {
    BIO* bio = BIO_new_mem_buf(configuracao_.ChaveServidorPem.data(),
                               static_cast<int>(configuracao_.ChaveServidorPem.size()));
    EVP_PKEY* chave = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::vector<X509*> certificados = LeCertificadosPem(configuracao_.CertificadoServidorPem);
    // The first certificate of the PEM is the one presented, and the key must match it, or
    // SSL_CTX_use_PrivateKey fails. The context keeps its own references, so both are freed here.
    bool ok = chave && !certificados.empty() && SSL_CTX_use_certificate(&contexto, certificados[0]) == 1 &&
              SSL_CTX_use_PrivateKey(&contexto, chave) == 1;
    EVP_PKEY_free(chave);
    for (X509* x : certificados) X509_free(x);
    // Each authority is needed twice: in the store, to judge the client's certificate, and in the
    // list of accepted names sent to the client during the handshake.
    for (X509* autoridade : LeCertificadosPem(configuracao_.CaClientesPem)) {
      X509_STORE_add_cert(SSL_CTX_get_cert_store(&contexto), autoridade);
      SSL_CTX_add_client_CA(&contexto, autoridade);
      X509_free(autoridade);
    }
    SSL_CTX_set_min_proto_version(&contexto, TLS1_2_VERSION);
    // No certificate fails the handshake; a certificate of an authority not
    // trusted passes it and is answered with HTTP 403, as the IIS servers of
    // SEFAZ do (403.16), so the client sees a clear refusal.
    SSL_CTX_set_verify(&contexto, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       [](int, X509_STORE_CTX*) { return 1; });
    return ok;
  });
  if (!servidor_->is_valid()) throw std::runtime_error("FakeSefaz: certificado ou chave do servidor inválidos");
  // A kept connection ends when it idles, not after a count of requests
  // (the library's default closes it after five), as the IIS servers of
  // SEFAZ keep theirs: a client that reuses connections is seen doing so.
  servidor_->set_keep_alive_max_count(1000);
  // Enough answering threads for the calls of many rows in flight together.
  servidor_->new_task_queue = [] { return new httplib::ThreadPool(kLinhasDeAtendimento); };
  servidor_->set_keep_alive_timeout(configuracao_.SegundosConexaoOciosa);
  // One handler takes every path. An unknown one thus reaches Verifica and is recorded as a
  // violation, instead of getting a bare 404 from the library.
  servidor_->Post(".*", [this](const httplib::Request& q, httplib::Response& r) { Atende(q, r); });
  porta_ = servidor_->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("FakeSefaz: nenhuma porta livre");
  // Listening blocks until the server stops, so it has a thread of its own, which Para joins.
  escuta_ = std::thread([this] { servidor_->listen_after_bind(); });
  // stop() does nothing before the accept loop runs: wait for it.
  while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeSefaz::~FakeSefaz() { Para(); }

// May be called by the test and again by the destructor; the second call finds the thread already
// joined. The order matters: held calls are let go first, because the server cannot finish
// stopping while its threads still wait in Espera.
void FakeSefaz::Para() {
  {
    // The flag changes under the lock the waiting calls use, so none of them can check it, miss
    // the notification and then sleep on.
    std::lock_guard trava(mutex_);
    parando_ = true;
  }
  parado_.notify_all();
  if (servidor_) servidor_->stop();
  if (escuta_.joinable()) escuta_.join();
}

std::string FakeSefaz::Url(const std::string& ambiente, const std::string& conjunto, const std::string& sufixo) const {
  // Url("hom", "35", "NFeAutorizacao4") ends in /hom/35/NFeAutorizacao4, the three parts Atende
  // cuts the path back into.
  return "https://127.0.0.1:" + std::to_string(porta_) + "/" + ambiente + "/" + conjunto + "/" + sufixo;
}

void FakeSefaz::Roteiriza(TGrupoSefaz grupo, const TRoteiroSefaz& roteiro) {
  std::lock_guard trava(mutex_);
  // Scripts queue up by group and each is used by one call, in the order given. With the queue
  // empty, calls get the normal answers again.
  roteiros_[grupo].push_back(roteiro);
}

void FakeSefaz::DefineConsultasEmProcessamento(int vezes) {
  std::lock_guard trava(mutex_);
  // Copied into each lot as it is received, so lots already waiting keep the count they were
  // given.
  consultasEmProcessamento_ = vezes;
}

void FakeSefaz::DefineDocumentosPorResposta(int quantos) {
  std::lock_guard trava(mutex_);
  // Read at each distribution query, so a change counts from the next query on.
  documentosPorResposta_ = quantos;
}

void FakeSefaz::AdicionaDocumentoDistribuicao(const std::string& schema, const std::string& xml) {
  // A docZip carries its document compressed with gzip and then written in base64. The lock is
  // taken inside AdicionaDocZip, not here.
  AdicionaDocZip(schema, Base64(Gzip(xml)));
}

// Takes the content as given, with no check, so a test can also deliver a docZip that does not
// decode.
void FakeSefaz::AdicionaDocZip(const std::string& schema, const std::string& base64) {
  std::lock_guard trava(mutex_);
  // The position in the list is the document's NSU: the first one added gets 1. Documents must
  // therefore only be added at the end, or the numbers already answered would shift.
  documentos_.push_back({schema, base64});
}

void FakeSefaz::CarregaPastaDistribuicao(const std::string& pasta) {
  std::vector<std::string> arquivos;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta))
    if (entrada.path().extension() == ".xml") arquivos.push_back(entrada.path().string());
  // A directory is listed in no fixed order; sorting by path gives every run the same NSU for the
  // same file.
  std::sort(arquivos.begin(), arquivos.end());
  for (const std::string& arquivo : arquivos) {
    const std::string xml = test::LeArquivo(arquivo);
    TDocXml doc = LeDocXml(xml);
    xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!raiz) throw std::runtime_error("FakeSefaz: XML inválido em " + arquivo);
    const std::string nome = NomeXml(raiz);
    std::string versao = AtributoXml(raiz, "versao");
    // The schema name for the docZip comes from the root element. An nfeProc of version 4.00
    // becomes procNFe_v4.00; any other root keeps its name, so a resNFe without a version becomes
    // resNFe_v1.01.
    if (nome == "nfeProc") AdicionaDocumentoDistribuicao("procNFe_v" + versao, xml);
    else AdicionaDocumentoDistribuicao(nome + "_v" + Preenchido(versao, "1.01"), xml);
  }
}

std::vector<TRequisicaoSefaz> FakeSefaz::Requisicoes() const {
  std::lock_guard trava(mutex_);
  // A copy made under the lock, so the test can go through it while other calls are still being
  // added.
  return requisicoes_;
}

// Gathers the violations of every recorded call, each with its path in front. A call still in
// progress is not in the list yet.
std::vector<std::string> FakeSefaz::Violacoes() const {
  std::lock_guard trava(mutex_);
  std::vector<std::string> todas;
  for (const TRequisicaoSefaz& r : requisicoes_)
    for (const std::string& v : r.Violacoes) todas.push_back(r.Caminho + ": " + v);
  return todas;
}

// Gives the fingerprint in the same form as ImpressaoCertificado in the records, so a test can
// compare the two as text. Only the first certificate of the PEM counts; none gives an empty text.
std::string FakeSefaz::ImpressaoDigital(const std::string& certificadoPem) {
  std::vector<X509*> certificados = LeCertificadosPem(certificadoPem);
  if (certificados.empty()) return {};
  const std::string r = Sha256Hex(certificados[0]);
  // Freed only after the digest, which reads the first of them.
  for (X509* x : certificados) X509_free(x);
  return r;
}

bool FakeSefaz::ProximoRoteiro(TGrupoSefaz grupo, TRoteiroSefaz& roteiro) {
  std::lock_guard trava(mutex_);
  auto& fila = roteiros_[grupo];
  // False leaves `roteiro` as the caller made it, which for Atende is a blank script.
  if (fila.empty()) return false;
  roteiro = fila.front();
  fila.pop_front();
  return true;
}

std::string FakeSefaz::NovoProtocolo() {
  std::lock_guard trava(mutex_);
  const std::string n = std::to_string(++protocolos_);
  // "135" and the counter in twelve digits make fifteen: counter 1 gives 135000000000001. The
  // counter must stay within twelve digits, as the number of zeros is an unsigned subtraction.
  return "135" + std::string(12 - n.size(), '0') + n;
}

// Same shape as a protocol but with a counter and a leading "351" of its own, so a receipt cannot
// be mistaken for a protocol in a test.
std::string FakeSefaz::NovoRecibo() {
  std::lock_guard trava(mutex_);
  const std::string n = std::to_string(++recibos_);
  return "351" + std::string(12 - n.size(), '0') + n;
}

bool FakeSefaz::EsperaChamadasRetidas(int quantas, int limiteMs) const {
  std::unique_lock trava(mutex_);
  // The count takes in every call ever held by an Atraso script and does not go down when they are
  // let go, so `quantas` is a running total. False means the time ran out first.
  return retida_.wait_for(trava, std::chrono::milliseconds(limiteMs), [&] { return chamadasRetidas_ >= quantas; });
}

void FakeSefaz::Espera() {
  std::unique_lock trava(mutex_);
  // Ends when Para is called, or after 60 seconds so that a forgotten script cannot hang a run for
  // good. The lock is released during the wait, so other calls go on being answered.
  parado_.wait_for(trava, std::chrono::seconds(60), [this] { return parando_; });
}

void FakeSefaz::Atende(const httplib::Request& requisicao, httplib::Response& resposta) {
  ++emAtendimento_;
  // Lowers the counter again on every way out of this method, the early returns included.
  struct TFimAtendimento {
    std::atomic<int>& emAtendimento;
    ~TFimAtendimento() { --emAtendimento; }
  } fim{emAtendimento_};
  TChamada chamada;
  TRequisicaoSefaz& r = chamada.Registro;
  r.Caminho = requisicao.path;
  r.ContentType = requisicao.get_header_value("Content-Type");
  r.Acao = AcaoDoContentType(r.ContentType);
  r.ExpectRecebido = requisicao.has_header("Expect");
  r.Envelope = requisicao.body;
  // The certificate is borrowed from the connection (a get0 call), so it is not freed here.
  // Without one, the fingerprint and the DER stay empty.
  if (const X509* cliente = requisicao.ssl ? SSL_get0_peer_certificate(requisicao.ssl) : nullptr) {
    r.ImpressaoCertificado = Sha256Hex(cliente);
    chamada.CertificadoDer = Der(cliente);
  }
  std::vector<std::string> partes;
  // Starts after the leading slash. For "/hom/35/X", of 9 characters, it cuts 1 to 4 as "hom", 5
  // to 7 as "35" and 8 to 9 as "X"; the next start is 10, past the end, and the loop stops.
  for (size_t inicio = 1, fim; inicio <= r.Caminho.size(); inicio = fim + 1) {
    fim = r.Caminho.find('/', inicio);
    if (fim == std::string::npos) fim = r.Caminho.size();
    partes.push_back(r.Caminho.substr(inicio, fim - inicio));
  }
  // A path with more or fewer parts leaves the three fields empty, so no service is found and the
  // call ends as a 404.
  if (partes.size() == 3) {
    r.Ambiente = partes[0];
    r.Conjunto = partes[1];
    r.Sufixo = partes[2];
  }
  chamada.Servico = ServicoDoSufixo(r.Sufixo);
  // Comes before the certificate check and before a script is taken, so a call refused by a set
  // out of service does not use up an answer scripted for a later one.
  if (AtendeForaDeServico(r, resposta)) return;
  // The handshake lets any certificate through, but OpenSSL still keeps the result of its
  // verification, and that is read here.
  if (requisicao.ssl && SSL_get_verify_result(requisicao.ssl) != X509_V_OK) {
    r.Violacoes.push_back("certificado do cliente não confiável");
    r.Status = resposta.status = 403;
    resposta.set_content("403.16 - Certificado do cliente não confiável ou inválido", "text/plain; charset=utf-8");
    std::lock_guard trava(mutex_);
    requisicoes_.push_back(r);
    return;
  }

  TRoteiroSefaz roteiro;
  // The script is used up by this call even if Verifica then refuses the message, so a test counts
  // scripts by calls to the group and not by accepted messages.
  const bool roteirizado = chamada.Servico && ProximoRoteiro(chamada.Servico->Grupo, roteiro);
  // A fresh socket takes the connection's descriptor: the connection is
  // closed at once, and with no linger it is reset rather than ended.
  auto reinicia = [&] {
    const int conexao = SSL_get_fd(requisicao.ssl);
    // Linger switched on with zero seconds makes the close send a reset instead of the normal end
    // of the connection.
    linger semEspera{1, 0};
    setsockopt(conexao, SOL_SOCKET, SO_LINGER, &semEspera, sizeof semEspera);
    const int substituto = socket(AF_INET, SOCK_STREAM, 0);
    // dup2 closes the client's connection and puts an unconnected socket under the same number.
    // The library can still use and close that descriptor afterwards without touching some other
    // connection.
    dup2(substituto, conexao);
    close(substituto);
    std::lock_guard trava(mutex_);
    requisicoes_.push_back(r);
  };
  if (roteirizado && roteiro.Falha == TFalhaFake::Reset) return reinicia();
  if (roteirizado && roteiro.Falha == TFalhaFake::Atraso) {
    {
      std::lock_guard trava(mutex_);
      // Raised before the wait, so that EsperaChamadasRetidas tells the test the call has arrived
      // and is being held.
      ++chamadasRetidas_;
    }
    retida_.notify_all();
    // Once let go, the call carries on below and is checked and answered as usual.
    Espera();
  }

  const TVerificacao verificacao = Verifica(chamada);
  // A scripted Http500 still has its message checked, so violations are recorded, but Documento is
  // not run for an accepted one and nothing gets authorised.
  if (verificacao == TVerificacao::EnvelopeRecusado || (roteirizado && roteiro.Falha == TFalhaFake::Http500)) {
    std::string motivo;
    for (const std::string& v : r.Violacoes) motivo += (motivo.empty() ? "" : "; ") + v;
    // 404 for a path without a service, 500 for a refused envelope or a scripted failure.
    r.Status = chamada.Servico ? 500 : 404;
    resposta.status = r.Status;
    resposta.set_content(EnvelopeFault(Preenchido(motivo, "Falha interna do servidor")),
                         "application/soap+xml; charset=utf-8");
  } else {
    // When the message was rejected, Verifica has already left the rejection in Resposta, and it
    // must not be overwritten here.
    if (verificacao == TVerificacao::Aceita) r.Resposta = Documento(chamada, roteiro);
    // Puts the request's own key, receipt or range into a scripted answer, so a test can write the
    // answer before it knows those values. The raw body is filled in as well, since it may go out
    // in place of the document.
    if (roteirizado && roteiro.NoPedido) {
      const std::map<std::string, std::string> dados = DadosDoPedido(chamada);
      r.Resposta = ComTextos(r.Resposta, dados);
      roteiro.CorpoBruto = ComTextos(roteiro.CorpoBruto, dados);
    }
    // Processed (an NF-e authorised), and the answer lost on the way.
    if (roteirizado && roteiro.Falha == TFalhaFake::ResetAposProcessar) return reinicia();
    if (roteirizado && roteiro.Falha == TFalhaFake::AtrasoAposProcessar) {
      {
        std::lock_guard trava(mutex_);
        // Recorded before the wait, so the test can see that the call was processed while the
        // client is still waiting. The return below keeps it from being recorded again at the end.
        requisicoes_.push_back(r);
      }
      Espera();
      resposta.status = 503;
      return;
    }
    if (roteirizado && roteiro.Falha == TFalhaFake::IlegivelAposProcessar) {
      // A 200 with plain text instead of an envelope. The document was built above, so an NF-e may
      // already be authorised while the client cannot read the answer.
      r.Status = 200;
      resposta.set_content("Servico temporariamente indisponivel", "text/plain");
      std::lock_guard trava(mutex_);
      requisicoes_.push_back(r);
      return;
    }
    // A scripted body replaces the whole envelope, but the document behind it has been built, so
    // its effects on the stored state remain.
    if (roteirizado && (!roteiro.CorpoBruto.empty() || roteiro.BytesCorpoGerado > 0)) {
      // A generated body goes out with 200, unless a raw body is scripted too: then the raw body's
      // status is used, although the generated content is what is sent.
      r.Status = roteiro.CorpoBruto.empty() ? 200 : roteiro.StatusCorpoBruto;
      resposta.status = r.Status;
      // An envelope that is opened and never closed, followed by blanks: the client cannot tell
      // that it is incomplete without reading on to the end or to its own limit.
      const std::string inicio =
          std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kNsSoap12 +
          "\"><soap:Body>";
      if (roteiro.BytesCorpoGerado > 0)
        resposta.set_chunked_content_provider("application/soap+xml; charset=utf-8",
                                              CorpoGerado(inicio, roteiro.BytesCorpoGerado));
      else
        resposta.set_content(roteiro.CorpoBruto, "application/soap+xml; charset=utf-8");
      std::lock_guard trava(mutex_);
      requisicoes_.push_back(r);
      return;
    }
    // Done last, because ComTextos and ComDivergencias look for tags without a prefix and would
    // find nothing afterwards.
    if (configuracao_.PrefixoNs2) r.Resposta = ComPrefixoNs2(r.Resposta);
    // The service is known to be set here: a call without one was refused by Verifica and took the
    // other branch.
    const std::string envelope = EnvelopeResposta(*chamada.Servico, r, roteiro.Envelope);
    r.Status = 200;
    resposta.set_content(envelope, "application/soap+xml; charset=utf-8");
  }
  std::lock_guard trava(mutex_);
  // Added once the answer is complete, so a record read through Requisicoes already has its
  // status, response and violations.
  requisicoes_.push_back(r);
}

void FakeSefaz::SetAoReceber(std::function<void(const TRequisicaoSefaz&)> aviso) {
  std::lock_guard trava(mutex_);
  // The notice is called from the answering threads, possibly several at once, so what it touches
  // must bear that.
  aoReceber_ = std::move(aviso);
}

void FakeSefaz::DefineAtrasoPorChamada(int milissegundos) {
  std::lock_guard trava(mutex_);
  atrasoPorChamadaMs_ = milissegundos;
}

void FakeSefaz::DefineForaDeServico(const std::string& conjunto, int status) {
  std::lock_guard trava(mutex_);
  // Status 0 puts the set back in service; any other value is the HTTP status its calls get from
  // now on.
  if (status == 0)
    foraDeServico_.erase(conjunto);
  else
    foraDeServico_[conjunto] = status;
}

// Runs for every call, including those to sets in service: it gives the notice and the delay first
// and only then decides on the refusal. True means the call is answered and recorded.
bool FakeSefaz::AtendeForaDeServico(TRequisicaoSefaz& r, httplib::Response& resposta) {
  std::function<void(const TRequisicaoSefaz&)> aviso;
  int atraso = 0, status = 0;
  {
    std::lock_guard trava(mutex_);
    // The settings are copied under the lock and used after it, so a change made meanwhile counts
    // from the next call.
    aviso = aoReceber_;
    atraso = atrasoPorChamadaMs_;
    if (const auto fora = foraDeServico_.find(r.Conjunto); fora != foraDeServico_.end()) status = fora->second;
  }
  if (aviso) aviso(r);
  if (atraso > 0) {
    std::unique_lock trava(mutex_);
    // Waiting on parado_ instead of sleeping lets Para cut the delay short.
    parado_.wait_for(trava, std::chrono::milliseconds(atraso), [this] { return parando_; });
  }
  if (status == 0) return false;
  r.Status = resposta.status = status;
  resposta.set_content("Service Unavailable", "text/plain");
  std::lock_guard trava(mutex_);
  requisicoes_.push_back(r);
  return true;
}

// The map is keyed by the element names an answer uses, so ComTextos can put the values straight
// into a scripted text. For a message of several notes or events, the first one is used.
std::map<std::string, std::string> FakeSefaz::DadosDoPedido(TChamada& chamada) {
  xmlNode* pedido = chamada.Raiz();
  std::map<std::string, std::string> dados;
  const auto daNota = [&dados](xmlNode* nfe) {
    const std::string id = AtributoXml(FilhoXml(nfe, "infNFe"), "Id");
    // Drops the "NFe" in front of the key in the Id. The min keeps substr within range when the Id
    // is shorter than three characters, and the key is then empty.
    dados["chNFe"] = id.substr(std::min<size_t>(3, id.size()));
    dados["digVal"] = TextoXml(DescendenteXml(FilhoXml(nfe, "Signature"), "DigestValue"));
  };
  const std::string raiz = NomeXml(pedido);
  if (raiz == "enviNFe") {
    daNota(FilhoXml(pedido, "NFe"));
  } else if (raiz == "consReciNFe") {
    dados["nRec"] = TextoFilhoXml(pedido, {"nRec"});
    std::lock_guard trava(mutex_);
    // A receipt query names no note, so key and digest come from the lot stored when the receipt
    // was given. An unknown receipt leaves only nRec in the map.
    if (auto lote = lotes_.find(dados["nRec"]); lote != lotes_.end() && !lote->second.Notas.empty()) {
      dados["chNFe"] = lote->second.Notas[0].Chave;
      dados["digVal"] = lote->second.Notas[0].DigVal;
    }
  } else if (raiz == "consSitNFe") {
    dados["chNFe"] = TextoFilhoXml(pedido, {"chNFe"});
  } else if (raiz == "envEvento") {
    xmlNode* inf = FilhoXml(FilhoXml(pedido, "evento"), "infEvento");
    for (const char* nome : {"chNFe", "tpEvento", "nSeqEvento"}) dados[nome] = TextoFilhoXml(inf, {nome});
  } else if (raiz == "inutNFe") {
    xmlNode* inf = FilhoXml(pedido, "infInut");
    for (const char* nome : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"})
      dados[nome] = TextoFilhoXml(inf, {nome});
  }
  return dados;
}

std::string FakeSefaz::AtendeERespondeOutro(TChamada& chamada, TRoteiroSefaz roteiro) {
  // Runs the request with a blank script for its effects alone, such as storing the note, and
  // drops the answer.
  static_cast<void>(Documento(chamada, TRoteiroSefaz{}));
  // Without this, Documento would come back here again without end.
  roteiro.AtendidoAntes = false;
  return Documento(chamada, roteiro);
}

// The one way from a checked message to its answer. AtendidoAntes is looked at first, since a
// fixed document returned straight away would otherwise skip the processing it asks for.
std::string FakeSefaz::Documento(TChamada& chamada, const TRoteiroSefaz& roteiroDado) {
  if (roteiroDado.AtendidoAntes) return AtendeERespondeOutro(chamada, roteiroDado);
  // A scripted document is returned as written and changes nothing in the stored state.
  if (!roteiroDado.Documento.empty()) return roteiroDado.Documento;
  TRoteiroSefaz roteiro = roteiroDado;
  // A disabled SVC has the last word: its code replaces even the one the script gives.
  if (const std::string recusa = RecusaDaSvc(chamada); !recusa.empty()) roteiro.CStat = recusa;
  switch (chamada.Servico->Grupo) {
    case TGrupoSefaz::Autorizacao: return RespostaAutorizacao(chamada, roteiro);
    case TGrupoSefaz::RetAutorizacao: return RespostaRetAutorizacao(chamada, roteiro);
    case TGrupoSefaz::Consulta: return RespostaConsulta(chamada, roteiro);
    case TGrupoSefaz::Evento: return RespostaEvento(chamada, roteiro);
    case TGrupoSefaz::Inutilizacao: return RespostaInutilizacao(chamada, roteiro);
    case TGrupoSefaz::Status: return RespostaStatus(chamada, roteiro);
    // Only distribution gets here: a NaoChamado service is a violation from the start, and
    // Verifica refuses it before a document is built.
    default: return RespostaDistribuicao(chamada, roteiro);
  }
}

// The checks of a real SEFAZ; every fault found is recorded as a violation.
// A schema or signature fault is answered with a rejection, left in
// Registro.Resposta.
FakeSefaz::TVerificacao FakeSefaz::Verifica(TChamada& chamada) {
  TRequisicaoSefaz& r = chamada.Registro;
  if (!chamada.Servico) {
    chamada.Viola("nenhum serviço no caminho " + r.Caminho);
    return TVerificacao::EnvelopeRecusado;
  }
  const TServicoFake& s = *chamada.Servico;
  const std::string ns = NamespaceWsdlFake(s);
  if (s.Grupo == TGrupoSefaz::NaoChamado) chamada.Viola("serviço que o sistema nunca chama: " + r.Sufixo);
  if (r.Ambiente != "pro" && r.Ambiente != "hom") chamada.Viola("ambiente desconhecido no caminho: " + r.Ambiente);
  const std::string tipo = Minusculas(r.ContentType);
  // rfind with position 0 is a test of the beginning: the type must start with this text, and
  // parameters may follow.
  if (tipo.rfind("application/soap+xml", 0) != 0) chamada.Viola("não é SOAP 1.2: Content-Type " + r.ContentType);
  if (tipo.find("charset=utf-8") == std::string::npos) chamada.Viola("Content-Type sem charset=utf-8");
  if (r.Acao != ns + "/" + s.Operacao) chamada.Viola("ação " + r.Acao + " não é a do serviço " + s.Sufixo);
  // Lowered so that the forbidden marks below are found in any case; they must be written in lower
  // case here.
  const std::string envelope = Minusculas(r.Envelope);
  for (const char* proibido : {"xsi:type", "xsd:schema", "ns1:"})
    if (envelope.find(proibido) != std::string::npos) chamada.Viola(std::string("o envelope contém ") + proibido);
  // Markup sent as text ("&lt;enviNFe ..."); an escaped "<" in data is fine.
  for (size_t p = envelope.find("&lt;"); p != std::string::npos; p = envelope.find("&lt;", p + 4))
    if (p + 4 < envelope.size() && (std::isalpha(static_cast<unsigned char>(envelope[p + 4])) ||
                                    envelope[p + 4] == '/' || envelope[p + 4] == '?')) {
      // One finding is enough, so the same fault is not recorded for every escaped tag.
      chamada.Viola("o envelope contém marcação escapada");
      break;
    }

  chamada.Envelope = LeDocXml(r.Envelope);
  xmlNode* raiz = chamada.Envelope ? xmlDocGetRootElement(chamada.Envelope.get()) : nullptr;
  if (!EhElemento(raiz, "Envelope") || NamespaceXml(raiz) != kNsSoap12) {
    chamada.Viola("o corpo não é um envelope SOAP 1.2");
    return TVerificacao::EnvelopeRecusado;
  }
  xmlNode* cabecalho = DescendenteXml(FilhoXml(raiz, "Header"), "nfeCabecMsg");
  // Recorded apart from the violations, so a test can ask whether the header, and each of its
  // fields, was sent.
  r.TemCabecalho = cabecalho != nullptr;
  if (cabecalho) {
    if (!s.Cabecalho) chamada.Viola("nfeCabecMsg num serviço sem cabeçalho");
    if (NamespaceXml(cabecalho) != ns) chamada.Viola("nfeCabecMsg fora do namespace " + ns);
    std::string ordem;
    // Collects the field names in their order, to be compared as one text below.
    for (xmlNode* campo : FilhosXml(cabecalho)) {
      ordem += NomeXml(campo) + ";";
      if (EhElemento(campo, "cUF")) r.TemcUF = true, r.cUF = TextoXml(campo);
      if (EhElemento(campo, "versaoDados")) r.TemVersaoDados = true, r.versaoDados = TextoXml(campo);
    }
    // Either field may be missing, but the order is fixed and nothing else is allowed:
    // "versaoDados;cUF;" is a violation.
    if (ordem != "cUF;versaoDados;" && ordem != "cUF;" && ordem != "versaoDados;" && !ordem.empty())
      chamada.Viola("nfeCabecMsg com campos " + ordem);
  } else if (s.Cabecalho) {
    chamada.Viola("serviço com cabeçalho sem nfeCabecMsg");
  }

  std::vector<xmlNode*> corpo = FilhosXml(FilhoXml(raiz, "Body"));
  // More than one element in the body counts the same as none: `dados` stays null and the check
  // below refuses the envelope.
  xmlNode* dados = corpo.size() == 1 ? corpo[0] : nullptr;
  if (dados && s.Grupo == TGrupoSefaz::Distribuicao) {
    if (!EhElemento(dados, "nfeDistDFeInteresse") || NamespaceXml(dados) != ns)
      chamada.Viola("o corpo não é nfeDistDFeInteresse de " + ns);
    std::vector<xmlNode*> filhos = FilhosXml(dados);
    // Distribution puts nfeDadosMsg inside an element named after the operation, so the check
    // moves one level down to meet the other services.
    dados = filhos.size() == 1 ? filhos[0] : nullptr;
  }
  if (!EhElemento(dados, "nfeDadosMsg") || NamespaceXml(dados) != ns) {
    chamada.Viola("o corpo não tem um único nfeDadosMsg de " + ns);
    return TVerificacao::EnvelopeRecusado;
  }
  // Blanks and line breaks around the message are let through; any other text means the message
  // was sent as a string instead of as elements.
  for (xmlNode* n = dados->children; n; n = n->next)
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)
      if (TextoXml(n).find_first_not_of(" \t\r\n") != std::string::npos)
        chamada.Viola("nfeDadosMsg contém texto em vez de XML");
  std::vector<xmlNode*> documentos = FilhosXml(dados);
  if (documentos.size() != 1) {
    chamada.Viola("nfeDadosMsg com " + std::to_string(documentos.size()) + " documentos");
    return TVerificacao::EnvelopeRecusado;
  }
  // The message is validated as a document of its own, since its schema knows nothing of the
  // envelope around it.
  chamada.Mensagem = CopiaComoDocumento(documentos[0]);
  r.Mensagem = TextoDocumento(chamada.Mensagem.get());
  r.RaizMensagem = NomeXml(documentos[0]);
  if (r.RaizMensagem != s.Raiz) chamada.Viola("mensagem " + r.RaizMensagem + " no serviço " + s.Sufixo);
  // A message, and the header's version, of the service's own version.
  const std::string versao = AtributoXml(documentos[0], "versao");
  // Runs only for services with a version in their row. A 3.10 message sent to NFeAutorizacao4 is
  // a violation, because that row says 4.00.
  if (*s.Versao && versao != s.Versao)
    chamada.Viola("mensagem versão " + versao + " no serviço " + s.Sufixo + " (versão " + s.Versao + ")");
  if (*s.Versao && r.TemVersaoDados && r.versaoDados != s.Versao)
    chamada.Viola("nfeCabecMsg versaoDados " + r.versaoDados + " no serviço " + s.Sufixo + " (versão " + s.Versao +
                  ")");
  if (NamespaceXml(documentos[0]) != kNsNFe) chamada.Viola("mensagem fora do namespace " + std::string(kNsNFe));
  // Everything found so far weighs the same: a single violation refuses the call before schema and
  // signature are looked at.
  if (!r.Violacoes.empty()) return TVerificacao::EnvelopeRecusado;

  // The message against its schema, then its signatures.
  const std::string arquivo = configuracao_.PastaSchemas + "/" + ArquivoSchema(chamada.Raiz());
  std::string rejeicao, motivo;
  // Looked for first, so that a version without a schema gets its own code, 239, rather than the
  // 225 of a message that fails its schema.
  if (!std::filesystem::exists(arquivo)) {
    rejeicao = "239";
    motivo = "Rejeição: Cabeçalho - Versão do arquivo XML não suportada";
    chamada.Viola("sem schema " + arquivo);
  } else if (const std::string erros = Schemas().Valida(arquivo, chamada.Mensagem.get()); !erros.empty()) {
    rejeicao = "225";
    motivo = "Rejeição: Falha no Schema XML";
    chamada.Viola("schema " + ArquivoSchema(chamada.Raiz()) + ": " + erros);
  } else if (NomeXml(chamada.Raiz()) == "envEvento") {
    // Each event's detail against its type's own schema; a type without
    // one is not a type this SEFAZ takes.
    for (xmlNode* infEvento : DescendentesXml(chamada.Raiz(), "infEvento")) {
      const std::string tipo = TextoFilhoXml(infEvento, {"tpEvento"});
      // The event table of the program itself names the detail's schema, so a type added there is
      // accepted here once its schema file is in the folder.
      const std::optional<TTipoEvento> linha = TipoEvento(tipo);
      const std::string detalhe = linha ? configuracao_.PastaSchemas + "/" + linha->schema : "";
      if (detalhe.empty() || !std::filesystem::exists(detalhe)) {
        rejeicao = "491";
        motivo = "Rejeição: O tpEvento informado inválido";
        chamada.Viola("sem schema do evento " + tipo);
        // The first event at fault decides the answer for the whole lot.
        break;
      }
      const xmlNode* detEvento = FilhoXml(infEvento, "detEvento");
      if (const std::string erros =
              detEvento ? Schemas().Valida(detalhe, CopiaComoDocumento(detEvento).get()) : "sem detEvento";
          !erros.empty()) {
        rejeicao = "493";
        motivo = "Rejeição: Evento não atende o Schema XML específico";
        chamada.Viola("schema " + linha->schema + ": " + erros);
        break;
      }
    }
  }
  // Skipped once there is a rejection, since its code is already settled. Otherwise every
  // signature is checked, so a lot of several notes is refused when one of them fails.
  for (xmlNode* assinatura : rejeicao.empty() ? DescendentesXml(chamada.Raiz(), "Signature") : std::vector<xmlNode*>{}) {
    if (NamespaceXml(assinatura) != kNsDsig) continue;
    xmlNode* assinado = nullptr;
    // The signed element is a sibling of the Signature, recognised by its Id attribute; in an NF-e
    // that is infNFe, beside the Signature inside NFe.
    for (xmlNode* irmao : FilhosXml(assinatura->parent))
      if (!AtributoXml(irmao, "Id").empty()) assinado = irmao;
    const std::string uri = AtributoXml(DescendenteXml(assinatura, "Reference"), "URI");
    const std::string certificado = DeBase64(TextoXml(DescendenteXml(assinatura, "X509Certificate")));
    // An element with Id "X1" must be referred to as "#X1".
    if (!assinado || uri != "#" + AtributoXml(assinado, "Id")) {
      rejeicao = "298", motivo = "Rejeição: Assinatura difere do padrão do Projeto";
      chamada.Viola("referência da assinatura " + uri + " não é o Id do elemento assinado");
      break;
    }
    // Compared byte by byte: signing with one certificate and connecting with another is refused,
    // even when both are valid.
    if (certificado != chamada.CertificadoDer) {
      rejeicao = "298", motivo = "Rejeição: Assinatura difere do padrão do Projeto";
      chamada.Viola("o certificado da assinatura não é o certificado TLS do cliente");
      break;
    }
    // xmlsec1 verifies the signature on the signed element's container alone.
    TDocXml sozinho = CopiaComoDocumento(assinatura->parent);
    // mkstemp writes the unique part into this array, so it has to be a local, writable copy. A
    // name for each signature keeps calls answered at the same time apart.
    char nome[] = "/tmp/fake-sefaz-assinatura-XXXXXX";
    const int fd = mkstemp(nome);
    close(fd);
    test::GravaArquivo(nome, TextoDocumento(sozinho.get()));
    std::string saida;
    // The id-attr option declares Id as the identifying attribute of the signed element; without a
    // DTD xmlsec1 would not resolve the "#" reference. The insecure option leaves the
    // certificate's chain unchecked; the certificate was already compared with the TLS one above.
    const int status = test::Executa("xmlsec1 --verify --insecure --id-attr:Id " + std::string(kNsNFe) + ":" +
                                         NomeXml(assinado) + " '" + nome + "'",
                                     &saida);
    std::filesystem::remove(nome);
    if (status != 0) {
      rejeicao = "297", motivo = "Rejeição: Assinatura difere do calculado";
      chamada.Viola("assinatura de " + NomeXml(assinado) + " não confere: " + saida);
      break;
    }
  }
  if (rejeicao.empty()) return TVerificacao::Aceita;
  TRoteiroSefaz recusa;
  // With a rejection code in place of the usual one, the responders give out no receipt or
  // protocol and record no event or range.
  recusa.CStat = rejeicao;
  recusa.XMotivo = motivo;
  recusa.SemRecibo = recusa.SemProtocolo = true;
  r.Resposta = Documento(chamada, recusa);
  return TVerificacao::Rejeitada;
}

namespace {

std::string MotivoPadrao(const std::string& cStat) {
  static const std::map<std::string, std::string> motivos{
      {"100", "Autorizado o uso da NF-e"},
      {"101", "Cancelamento de NF-e homologado"},
      {"102", "Inutilização de número homologado"},
      {"103", "Lote recebido com sucesso"},
      {"104", "Lote processado"},
      {"105", "Lote em processamento"},
      {"106", "Lote não localizado"},
      {"107", "Serviço em Operação"},
      {"108", "Serviço Paralisado Momentaneamente (curto prazo)"},
      {"109", "Serviço Paralisado sem Previsão"},
      {"110", "Uso Denegado"},
      {"113", "Rejeição: SVC em processo de desativação. SVC será desabilitada para a SEFAZ-SP em 10/12/24 às 18:00 horas"},
      {"114", "Rejeição: SVC-AN desabilitada pela SEFAZ de Origem"},
      {"128", "Lote de Evento Processado"},
      {"135", "Evento registrado e vinculado a NF-e"},
      {"136", "Evento registrado, mas não vinculado a NF-e"},
      {"137", "Nenhum documento localizado para o destinatário"},
      {"138", "Documento localizado para o destinatário"},
      {"150", "Autorizado o uso da NF-e, autorização fora de prazo"},
      {"151", "Cancelamento de NF-e homologado fora de prazo"},
      {"155", "Cancelamento homologado fora de prazo"},
      {"204", "Rejeição: Duplicidade de NF-e"},
      {"205", "Rejeição: NF-e está denegada na base de dados da SEFAZ"},
      {"217", "Rejeição: NF-e não consta na base de dados da SEFAZ"},
      {"256", "Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ"},
      {"301", "Uso Denegado: Irregularidade fiscal do emitente"},
      {"302", "Uso Denegado: Irregularidade fiscal do destinatário"},
      {"303", "Uso Denegado: Destinatário não habilitado a operar na UF"},
      {"494", "Rejeição: Chave de Acesso inexistente"},
      {"573", "Rejeição: Duplicidade de evento"},
      {"776", "Rejeição: Solicitada resposta síncrona para lote com mais de uma NF-e"},
      {"999", "Rejeição: Erro não catalogado"}};
  // A code outside the list still gets a text: 225 would read "Rejeição: código 225".
  auto achado = motivos.find(cStat);
  return achado == motivos.end() ? "Rejeição: código " + cStat : achado->second;
}

// `resultado` with the text of the first element of each name of
// `divergencias` replaced by its value.
std::string ComDivergencias(std::string resultado, const std::map<std::string, std::string>& divergencias) {
  for (const auto& [nome, valor] : divergencias) {
    const std::string abre = "<" + nome + ">", fecha = "</" + nome + ">";
    // Only the first occurrence is changed, unlike ComTextos, which changes every one. A name that
    // is not found is passed over and the others still apply.
    const size_t inicio = resultado.find(abre);
    const size_t fim = inicio == std::string::npos ? std::string::npos : resultado.find(fecha, inicio);
    if (fim == std::string::npos) continue;
    resultado.replace(inicio, fim + fecha.size() - inicio, Tag(nome, valor));
  }
  return resultado;
}

// A cancellation registered for the NF-e leaves it cancelled: its
// situation is 101, or 151 when the event was registered out of time (155).
void MarcaCancelada(FakeSefaz::TNotaAutorizada& nota, const std::string& cStatEvento) {
  nota.Cancelada = true;
  nota.CanceladaForaDePrazo = cStatEvento == "155";
}

std::string SituacaoCancelada(const FakeSefaz::TNotaAutorizada& nota) {
  return nota.CanceladaForaDePrazo ? "151" : "101";
}

// The codes that settle an NF-e, authorised (100, 150) or denied (110, 301 to 303). They decide
// whether Autoriza gives a protocol and stores the note, and whether a consultation shows one.
bool ComProtocolo(const std::string& cStat) {
  return cStat == "100" || cStat == "150" || cStat == "110" || cStat == "301" || cStat == "302" || cStat == "303";
}

std::string Nsu(long long numero) {
  const std::string n = std::to_string(numero);
  // Fifteen digits with zeros in front: 42 gets thirteen of them. The min keeps the subtraction
  // from wrapping round for a longer number.
  return std::string(15 - std::min<size_t>(15, n.size()), '0') + n;
}

std::string AbreDocumento(const std::string& nome, const std::string& versao) {
  // Leaves the element open, so each responder has to write the closing tag itself. The version
  // comes from the request and is therefore escaped.
  return "<" + nome + " xmlns=\"" + kNsNFe + "\" versao=\"" + EscapaXml(versao) + "\">";
}

}  // namespace

// An NF-e sent again whose key SEFAZ already holds (its first answer lost
// on the way): authorised, SEFAZ refuses the copy with 204 naming the
// protocol it gave; denied, with 205. Nothing of what it holds changes.
std::optional<std::string> FakeSefaz::RecusaNotaConhecida(const TNotaAutorizada& nota) {
  TNotaAutorizada conhecida;
  {
    std::lock_guard trava(mutex_);
    const auto achada = notas_.find(nota.Chave);
    // No value means the key is new, and the note may go on to be authorised.
    if (achada == notas_.end()) return std::nullopt;
    conhecida = achada->second;
  }
  const bool autorizada = conhecida.CStat == "100" || conhecida.CStat == "150";
  const std::string cStat = autorizada ? "204" : "205";
  // The protocol and its time are given only inside the text, so a client that lost the first
  // answer has to read them from there or consult the key.
  const std::string xMotivo = autorizada ? "Rejeição: Duplicidade de NF-e [nProt:" + conhecida.NProt + "][dhAut:" +
                                               conhecida.DhRecbto + "]"
                                         : MotivoPadrao(cStat);
  return "<protNFe versao=\"" + nota.Versao + "\"><infProt>" + Tag("tpAmb", nota.TpAmb) +
         Tag("verAplic", kVerAplicProt) + Tag("chNFe", nota.Chave) + Tag("dhRecbto", DataHoraSefaz()) +
         Tag("digVal", nota.DigVal) + Tag("cStat", cStat) + Tag("xMotivo", xMotivo) + "</infProt></protNFe>";
}

// Gives a note its result, in two forms: the returned record and, through `protNFe`, the XML for
// the answer. Callers must not hold the lock, which is taken here and in NovoProtocolo.
FakeSefaz::TNotaAutorizada FakeSefaz::Autoriza(const TNotaAutorizada& nota, const TRoteiroSefaz& roteiro,
                                               std::string& protNFe) {
  TNotaAutorizada autorizada = nota;
  // The inner code is the note's own result; the script's CStat belongs to the lot and is handled
  // by the caller.
  const std::string cStat = Preenchido(roteiro.CStatInterno, "100");
  autorizada.DhRecbto = DataHoraSefaz(1);
  // A rejected note gets no protocol, and the Id and nProt elements below are then left out.
  if (ComProtocolo(cStat)) autorizada.NProt = NovoProtocolo();
  protNFe = "<protNFe versao=\"" + nota.Versao + "\"><infProt" +
            (autorizada.NProt.empty() ? "" : " Id=\"ID" + autorizada.NProt + "\"") + ">" + Tag("tpAmb", nota.TpAmb) +
            Tag("verAplic", kVerAplicProt) + Tag("chNFe", nota.Chave) + Tag("dhRecbto", autorizada.DhRecbto) +
            (autorizada.NProt.empty() ? "" : Tag("nProt", autorizada.NProt)) + Tag("digVal", nota.DigVal) +
            Tag("cStat", cStat) + Tag("xMotivo", Preenchido(roteiro.XMotivoInterno, MotivoPadrao(cStat))) +
            "</infProt></protNFe>";
  // Stored before the scripted differences are applied, so a later consultation shows the true
  // protocol and not the altered one.
  autorizada.ProtNFe = protNFe;
  autorizada.CStat = cStat;
  // An authorised or denied NF-e is SEFAZ's for good: its consultation
  // answers with its code and protocol.
  if (ComProtocolo(cStat)) {
    std::lock_guard trava(mutex_);
    if (autorizada.DaSvc) {
      // A note authorised at SVC is not yet known to the state. It stays so until its count of
      // consultations runs out or TransfereSvc is called.
      autorizada.NoEstado = false;
      autorizada.ConsultasAteOEstado = consultasAteTransferir_;
    }
    notas_[nota.Chave] = autorizada;
  }
  // Changes only what this answer shows.
  protNFe = ComDivergencias(protNFe, roteiro.Divergencias);
  return autorizada;
}

std::string FakeSefaz::RespostaAutorizacao(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* lote = chamada.Raiz();
  const std::string versao = AtributoXml(lote, "versao");
  std::vector<TNotaAutorizada> notas;
  for (xmlNode* nfe : FilhosXml(lote)) {
    if (!EhElemento(nfe, "NFe")) continue;
    xmlNode* infNFe = FilhoXml(nfe, "infNFe");
    TNotaAutorizada nota;
    nota.Chave = AtributoXml(infNFe, "Id").substr(std::min<size_t>(3, AtributoXml(infNFe, "Id").size()));
    nota.TpAmb = TextoFilhoXml(infNFe, {"ide", "tpAmb"});
    nota.DigVal = TextoXml(DescendenteXml(FilhoXml(nfe, "Signature"), "DigestValue"));
    nota.Versao = Preenchido(AtributoXml(infNFe, "versao"), versao);
    // Noted per NF-e, because the set that receives it decides later which authoriser knows its
    // key.
    nota.DaSvc = NaSvc(chamada);
    notas.push_back(nota);
  }
  const std::string tpAmb = notas.empty() ? "2" : notas[0].TpAmb;
  const std::string cUF = notas.empty() ? "" : TextoFilhoXml(FilhoXml(FilhoXml(lote, "NFe"), "infNFe"), {"ide", "cUF"});
  // indSinc 1 asks for the result in this same answer (104, with the protocol); otherwise the lot
  // gets a receipt (103) and is processed when that receipt is queried.
  const bool sincrono = TextoFilhoXml(lote, {"indSinc"}) == "1";
  const std::string cStat = Preenchido(roteiro.CStat, sincrono ? "104" : "103");

  // A key SEFAZ holds already is refused in the lot's result, unless the
  // protocol's code is scripted.
  if (roteiro.CStatInterno.empty())
    for (TNotaAutorizada& nota : notas)
      if (const std::optional<std::string> recusa = RecusaNotaConhecida(nota)) nota.Recusa = *recusa;
  std::string complemento;
  // Nothing is authorised here: the notes wait in the lot, together with any refusal already
  // decided, until RespostaRetAutorizacao handles them.
  if (cStat == "103" && !roteiro.SemRecibo) {
    // Taken before the lock, because NovoRecibo locks the same mutex.
    const std::string nRec = NovoRecibo();
    complemento = "<infRec>" + Tag("nRec", nRec) + Tag("tMed", "1") + "</infRec>";
    std::lock_guard trava(mutex_);
    lotes_[nRec] = {notas, consultasEmProcessamento_};
  } else if (cStat == "104" && !roteiro.SemProtocolo && !notas.empty()) {
    // A synchronous answer holds one protocol, so only the first note is processed.
    if (notas[0].Recusa.empty())
      Autoriza(notas[0], roteiro, complemento);
    else
      complemento = ComDivergencias(notas[0].Recusa, roteiro.Divergencias);
  }
  return AbreDocumento("retEnviNFe", versao) + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplicLote) +
         Tag("cStat", cStat) + Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) + Tag("cUF", cUF) +
         Tag("dhRecbto", DataHoraSefaz()) + complemento + "</retEnviNFe>";
}

std::string FakeSefaz::RespostaRetAutorizacao(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* consulta = chamada.Raiz();
  const std::string nRec = TextoFilhoXml(consulta, {"nRec"});
  std::string cStat = roteiro.CStat;
  std::vector<TNotaAutorizada> notas;
  bool encontrado = false;
  {
    std::lock_guard trava(mutex_);
    auto lote = lotes_.find(nRec);
    encontrado = lote != lotes_.end();
    if (encontrado) notas = lote->second.Notas;
    // A scripted code leaves the count alone. Otherwise a lot received with a count of 2 answers
    // 105 twice and 104 the third time.
    if (cStat.empty()) {
      if (!encontrado) cStat = "106";
      else if (lote->second.EmProcessamento > 0) --lote->second.EmProcessamento, cStat = "105";
      else cStat = "104";
    }
  }
  std::string protocolos, cUF;
  if (cStat == "104" && !roteiro.SemProtocolo) {
    for (const TNotaAutorizada& nota : notas) {
      // A note refused when the lot came in keeps that refusal as its result and is not authorised
      // again.
      std::string protNFe = nota.Recusa;
      if (protNFe.empty()) Autoriza(nota, roteiro, protNFe);
      protocolos += protNFe;
    }
  } else if (cStat == "106" && encontrado) {
    // A lot processed and gone from the receipts SEFAZ keeps: its NF-e are
    // authorised, and only their keys' consultation tells.
    for (const TNotaAutorizada& nota : notas) {
      std::string protNFe;
      Autoriza(nota, roteiro, protNFe);
    }
  }
  // A key begins with the two digits of its state's code, which is all a receipt query has to fill
  // cUF with.
  if (!notas.empty()) cUF = notas[0].Chave.substr(0, 2);
  return AbreDocumento("retConsReciNFe", AtributoXml(consulta, "versao")) +
         Tag("tpAmb", TextoFilhoXml(consulta, {"tpAmb"})) + Tag("verAplic", kVerAplicLote) + Tag("nRec", nRec) +
         Tag("cStat", cStat) + Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) + Tag("cUF", cUF) +
         Tag("dhRecbto", DataHoraSefaz()) + protocolos + "</retConsReciNFe>";
}

std::string FakeSefaz::RespostaConsulta(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* consulta = chamada.Raiz();
  const std::string versao = AtributoXml(consulta, "versao");
  const std::string chave = TextoFilhoXml(consulta, {"chNFe"});
  const std::string tpAmb = TextoFilhoXml(consulta, {"tpAmb"});
  TNotaAutorizada nota;
  bool conhecida = false;
  // Called before the lock, which it takes itself. It also counts this consultation towards the
  // transfer from SVC, so it must run exactly once per call.
  const bool desconhecida = ChaveDesconhecida(chamada, chave, true);
  {
    std::lock_guard trava(mutex_);
    auto achada = notas_.find(chave);
    // A note stored by one authoriser and not yet known to the one asked counts as not found.
    conhecida = achada != notas_.end() && !desconhecida;
    if (conhecida) nota = achada->second;
  }
  // A scripted code comes first, then 217 for an unknown key, then cancellation, and last the code
  // the note was given. A note authorised with 150 and later cancelled thus answers 101 or 151.
  const std::string cStat =
      Preenchido(roteiro.CStat, !conhecida ? "217" : nota.Cancelada ? SituacaoCancelada(nota) : Preenchido(nota.CStat, "100"));
  std::string protNFe;
  // A cancelled note still shows the protocol of its authorisation; codes such as 217 show none.
  if ((ComProtocolo(cStat) || cStat == "101" || cStat == "151") && !roteiro.SemProtocolo) {
    if (conhecida) {
      protNFe = ComDivergencias(nota.ProtNFe, roteiro.Divergencias);
    } else {
      // A key scripted as authorised (or denied) becomes one, with a
      // protocol of the code answered.
      TNotaAutorizada nova;
      nova.Chave = chave, nova.TpAmb = tpAmb, nova.Versao = versao;
      TRoteiroSefaz protocolo = roteiro;
      // The protocol gets the scripted code, except for 101 and 151: those are situations of the
      // note, and its protocol remains that of an authorisation, 100 by default.
      if (cStat != "101" && cStat != "151") protocolo.CStatInterno = Preenchido(roteiro.CStatInterno, cStat);
      Autoriza(nova, protocolo, protNFe);
    }
  }
  std::string eventos;
  if (!desconhecida) {
    std::lock_guard trava(mutex_);
    // The map is ordered by key, type and sequence, so the events of one NF-e lie side by side:
    // the scan starts at the first entry with this key and stops at the first with another.
    for (auto e = eventos_.lower_bound(chave + "|"); e != eventos_.end() && e->first.rfind(chave + "|", 0) == 0; ++e)
      eventos += e->second;
  }
  return AbreDocumento("retConsSitNFe", versao) + Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplicLote) +
         Tag("cStat", cStat) + Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) +
         Tag("cUF", chave.substr(0, 2)) + Tag("dhRecbto", DataHoraSefaz()) + Tag("chNFe", chave) + protNFe +
         eventos + "</retConsSitNFe>";
}

std::string FakeSefaz::RespostaEvento(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* lote = chamada.Raiz();
  // The lot's own code. Only with 128 are the events inside looked at; any other leaves them
  // unprocessed and unanswered.
  const std::string cStat = Preenchido(roteiro.CStat, "128");
  std::string tpAmb = "2", cOrgao, retornos;
  for (xmlNode* evento : FilhosXml(lote)) {
    if (!EhElemento(evento, "evento")) continue;
    xmlNode* inf = FilhoXml(evento, "infEvento");
    tpAmb = TextoFilhoXml(inf, {"tpAmb"});
    cOrgao = TextoFilhoXml(inf, {"cOrgao"});
    // The environment and the organ are read before this, because the lot's answer names them even
    // when it is refused.
    if (cStat != "128") continue;
    const std::string chave = TextoFilhoXml(inf, {"chNFe"});
    const std::string tipo = TextoFilhoXml(inf, {"tpEvento"});
    // The event's Id is "ID" + type + key + sequence in two digits.
    std::string sequencia = TextoFilhoXml(inf, {"nSeqEvento"});
    // A sequence of "1" becomes "01", as the Id and the registration key need it.
    if (sequencia.size() < 2) sequencia.insert(0, 2 - sequencia.size(), '0');
    const bool idConfere = AtributoXml(inf, "Id") == "ID" + tipo + chave + sequencia;
    // Comes after Verifica has accepted the message, so this violation does not lead to a fault:
    // the event alone is answered with 999 inside a lot that is processed.
    if (!idConfere) chamada.Viola("Id do evento " + AtributoXml(inf, "Id") + " não é ID + tpEvento + chNFe + nSeqEvento");
    const std::string registro = chave + "|" + tipo + "|" + sequencia;
    bool duplicado = false;
    {
      std::lock_guard trava(mutex_);
      // A script with an inner code switches the duplicate check off, so a test can have the same
      // event registered again.
      duplicado = roteiro.CStatInterno.empty() && eventos_.count(registro) > 0;
    }
    // The order sets which fault wins: a wrong Id before an unknown key, and both before a
    // duplicate or the scripted code.
    const std::string cStatEvento = !idConfere                                ? "999"
                                    : ChaveDesconhecida(chamada, chave, false) ? "494"
                                    : duplicado                                ? "573"
                                                : Preenchido(roteiro.CStatInterno, "135");
    const bool registrado = cStatEvento == "135" || cStatEvento == "136" || cStatEvento == "155";
    const std::string nProt = registrado ? NovoProtocolo() : "";
    // A registered event of a type that cancels the NF-e (its row says so)
    // leaves the NF-e cancelled, as the key's consultation then answers.
    if (TipoCancelaNota(tipo) && registrado) {
      std::lock_guard trava(mutex_);
      // An event for a key never authorised here is still registered; there is just no note to
      // mark.
      if (auto nota = notas_.find(chave); nota != notas_.end()) MarcaCancelada(nota->second, cStatEvento);
    }
    const std::string retorno = "<retEvento versao=\"" + AtributoXml(evento, "versao") + "\"><infEvento" +
                (nProt.empty() ? "" : " Id=\"ID" + nProt + "\"") + ">" + Tag("tpAmb", tpAmb) +
                Tag("verAplic", kVerAplicProt) + Tag("cOrgao", cOrgao) + Tag("cStat", cStatEvento) +
                Tag("xMotivo", idConfere ? Preenchido(roteiro.XMotivoInterno, MotivoPadrao(cStatEvento))
                                         : "Rejeição: Id do evento não confere com seus campos") +
                Tag("chNFe", chave) +
                Tag("tpEvento", tipo) +
                Tag("xEvento", TextoFilhoXml(inf, {"detEvento", "descEvento"})) +
                Tag("nSeqEvento", TextoFilhoXml(inf, {"nSeqEvento"})) +
                (registrado ? Tag("CNPJDest", "99999999000191") + Tag("emailDest", "destinatario@teste.com.br") +
                                  Tag("dhRegEvento", DataHoraSefaz(2)) + Tag("nProt", nProt)
                            : Tag("dhRegEvento", DataHoraSefaz(2))) +
                "</infEvento></retEvento>";
    // The differences go into the answer alone; the event stored below keeps the unaltered result
    // for later consultations.
    retornos += ComDivergencias(retorno, roteiro.Divergencias);
    if (registrado) {
      // Stored as a consultation shows it: the event as it was sent, together with its result.
      const std::string proc = "<procEventoNFe versao=\"" + AtributoXml(evento, "versao") + "\">" +
                               TextoDocumento(CopiaComoDocumento(evento).get()) + retorno + "</procEventoNFe>";
      std::lock_guard trava(mutex_);
      eventos_[registro] = proc;
    }
  }
  return AbreDocumento("retEnvEvento", AtributoXml(lote, "versao")) + Tag("idLote", TextoFilhoXml(lote, {"idLote"})) +
         Tag("tpAmb", tpAmb) + Tag("verAplic", kVerAplicLote) + Tag("cOrgao", cOrgao) + Tag("cStat", cStat) +
         Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) + retornos + "</retEnvEvento>";
}

std::string FakeSefaz::RespostaInutilizacao(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* pedido = chamada.Raiz();
  xmlNode* inf = FilhoXml(pedido, "infInut");
  std::string campos, faixa;
  // The fields serve twice: as elements repeated in the answer, and joined by "|" as the key of
  // the range.
  for (const char* nome : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"}) {
    campos += Tag(nome, TextoFilhoXml(inf, {nome}));
    faixa += TextoFilhoXml(inf, {nome}) + "|";
  }
  bool jaInutilizada = false;
  {
    std::lock_guard trava(mutex_);
    // Only the very same range counts as repeated: after 1 to 10, a request for 5 to 6 is
    // accepted. A scripted code skips this check.
    jaInutilizada = roteiro.CStat.empty() && faixas_.count(faixa) > 0;
  }
  const std::string cStat = jaInutilizada ? "256" : Preenchido(roteiro.CStat, "102");
  const std::string nProt = cStat == "102" ? NovoProtocolo() : "";
  // Only 102 gives a protocol and marks the range as used; after a scripted refusal the same range
  // can still be requested with success.
  if (cStat == "102") {
    std::lock_guard trava(mutex_);
    faixas_[faixa] = true;
  }
  return AbreDocumento("retInutNFe", AtributoXml(pedido, "versao")) + "<infInut" +
         (nProt.empty() ? "" : " Id=\"ID" + nProt + "\"") + ">" + Tag("tpAmb", TextoFilhoXml(inf, {"tpAmb"})) +
         Tag("verAplic", kVerAplicProt) + Tag("cStat", cStat) +
         Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) +
         ComDivergencias(campos, roteiro.Divergencias) + Tag("dhRecbto", DataHoraSefaz()) +
         (nProt.empty() ? "" : Tag("nProt", nProt)) + "</infInut></retInutNFe>";
}

// Reads the request and the script alone, so a status query changes nothing for other calls.
std::string FakeSefaz::RespostaStatus(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* pedido = chamada.Raiz();
  const std::string cStat = Preenchido(roteiro.CStat, "107");
  return AbreDocumento("retConsStatServ", AtributoXml(pedido, "versao")) +
         Tag("tpAmb", TextoFilhoXml(pedido, {"tpAmb"})) + Tag("verAplic", kVerAplicLote) + Tag("cStat", cStat) +
         Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) + Tag("cUF", TextoFilhoXml(pedido, {"cUF"})) +
         Tag("dhRecbto", DataHoraSefaz()) + Tag("tMed", "1") + "</retConsStatServ>";
}

std::string FakeSefaz::RespostaDistribuicao(TChamada& chamada, const TRoteiroSefaz& roteiro) {
  xmlNode* pedido = chamada.Raiz();
  const std::string ultimo = TextoFilhoXml(pedido, {"distNSU", "ultNSU"});
  // The query asks for what comes after this NSU; a missing one counts as 0, the very beginning.
  const long long desde = ultimo.empty() ? 0 : std::atoll(ultimo.c_str());
  // The request names the party by one document or the other, so joining them gives whichever is
  // there. It keys the last NSU answered to each party.
  const std::string cnpj = TextoFilhoXml(pedido, {"CNPJ"}) + TextoFilhoXml(pedido, {"CPF"});
  // Has to come before the documents are read: a refused query must not move the last NSU
  // answered.
  if (std::string recusa = RecusaForaDoUltimoNsu(chamada, cnpj, desde, roteiro); !recusa.empty()) return recusa;
  std::string lote;
  long long ultNSU = desde, maxNSU = 0;
  {
    std::lock_guard trava(mutex_);
    maxNSU = static_cast<long long>(documentos_.size());
    // With 120 documents, 50 to an answer and a query from 100, this gives 101 to 120, and ultNSU
    // becomes 120. NSU counts from 1 and the list from 0, hence the minus one.
    for (long long nsu = desde + 1; nsu <= maxNSU && nsu <= desde + documentosPorResposta_; ++nsu) {
      const TDocZip& doc = documentos_[nsu - 1];
      lote += "<docZip NSU=\"" + Nsu(nsu) + "\" schema=\"" + EscapaXml(doc.Schema) + "\">" + doc.Base64 + "</docZip>";
      ultNSU = nsu;
    }
  }
  const std::string cStat = Preenchido(roteiro.CStat, lote.empty() ? "137" : "138");
  // With nothing new, the client's own position is kept if it lies beyond the last document: from
  // 5 with 3 documents, ultNSU stays 5.
  if (lote.empty()) ultNSU = std::max(desde, maxNSU);
  {
    // A whole body scripted goes out in place of this answer: its ultNSU is
    // the one answered.
    const std::size_t doCorpo = roteiro.CorpoBruto.find("<ultNSU>");
    std::lock_guard trava(mutex_);
    // Eight is the length of "<ultNSU>"; atoll reads the digits after it and stops at the closing
    // tag.
    ultimoNsuRespondido_[cnpj] =
        doCorpo == std::string::npos ? ultNSU : std::atoll(roteiro.CorpoBruto.c_str() + doCorpo + 8);
  }
  return AbreDocumento("retDistDFeInt", "1.01") + Tag("tpAmb", TextoFilhoXml(pedido, {"tpAmb"})) +
         Tag("verAplic", kVerAplicLote) + Tag("cStat", cStat) +
         Tag("xMotivo", Preenchido(roteiro.XMotivo, MotivoPadrao(cStat))) + Tag("dhResp", DataHoraSefaz()) +
         Tag("ultNSU", Nsu(ultNSU)) + Tag("maxNSU", Nsu(maxNSU)) +
         (cStat == "138" && !lote.empty() ? "<loteDistDFeInt>" + lote + "</loteDistDFeInt>" : "") + "</retDistDFeInt>";
}

void FakeSefaz::DefineRegraUltimoNsu(bool exige) {
  std::lock_guard trava(mutex_);
  exigeUltimoNsu_ = exige;
}

// Returns an empty text when the query may be answered, and otherwise the whole 656 answer. It
// leaves the last NSU answered alone, so the client can recover by asking again from the ultNSU
// given in the refusal.
std::string FakeSefaz::RecusaForaDoUltimoNsu(TChamada& chamada, const std::string& cnpj, long long desde,
                                             const TRoteiroSefaz& roteiro) {
  xmlNode* pedido = chamada.Raiz();
  long long devido = desde, maxNSU = 0;
  {
    std::lock_guard trava(mutex_);
    const auto respondido = ultimoNsuRespondido_.find(cnpj);
    // A party not answered before has no entry, so `devido` stays equal to what it asked and its
    // first query may start anywhere.
    if (respondido != ultimoNsuRespondido_.end()) devido = respondido->second;
    // Only queries by distNSU follow the rule; any other kind of query in the message passes.
    const bool foraDoUltimo = exigeUltimoNsu_ && FilhoXml(pedido, "distNSU") && desde != devido;
    if (!foraDoUltimo && roteiro.CStat != "656") return "";
    maxNSU = static_cast<long long>(documentos_.size());
  }
  // The national environment's own text of it.
  const std::string xMotivo = Preenchido(
      roteiro.XMotivo,
      "Rejeicao: Consumo Indevido (Deve ser utilizado o ultNSU nas solicitacoes subsequentes. Tente apos 1 hora)");
  return AbreDocumento("retDistDFeInt", "1.01") + Tag("tpAmb", TextoFilhoXml(pedido, {"tpAmb"})) +
         Tag("verAplic", kVerAplicLote) + Tag("cStat", "656") + Tag("xMotivo", xMotivo) +
         Tag("dhResp", DataHoraSefaz()) + Tag("ultNSU", Nsu(devido)) + Tag("maxNSU", Nsu(maxNSU)) +
         "</retDistDFeInt>";
}

}  // namespace tezmo::fakes

namespace tezmo::fakes {

// ---- SVC contingency: SVC and the state as two authorisers.

void FakeSefaz::DefineContingenciaSvc(std::vector<std::string> conjuntosSvc, int consultasAteTransferir) {
  // The sets named here act as SVC and the others as the state. A negative count turns off the
  // transfer by consultations, leaving it to TransfereSvc.
  std::lock_guard trava(mutex_);
  conjuntosSvc_ = std::move(conjuntosSvc);
  consultasAteTransferir_ = consultasAteTransferir;
}

void FakeSefaz::TransfereSvc() {
  std::lock_guard trava(mutex_);
  // Applies to the notes held at this moment; one authorised at SVC afterwards waits for its own
  // transfer.
  for (auto& [chave, nota] : notas_) nota.NoEstado = true;
}

void FakeSefaz::DefineSvcDesativada(const std::string& cStat) {
  std::lock_guard trava(mutex_);
  // The code is given to every message the SVC sets accept; an empty one puts them back in
  // service.
  svcDesativada_ = cStat;
}

bool FakeSefaz::NaSvc(const TChamada& chamada) const {
  // Takes the lock itself, which is why the other methods call it before taking theirs.
  std::lock_guard trava(mutex_);
  return std::find(conjuntosSvc_.begin(), conjuntosSvc_.end(), chamada.Registro.Conjunto) != conjuntosSvc_.end();
}

std::string FakeSefaz::RecusaDaSvc(const TChamada& chamada) const {
  if (!NaSvc(chamada)) return "";
  std::lock_guard trava(mutex_);
  return svcDesativada_;
}

bool FakeSefaz::ChaveDesconhecida(const TChamada& chamada, const std::string& chave, bool consulta) {
  const bool naSvc = NaSvc(chamada);
  std::lock_guard trava(mutex_);
  // With no SVC defined there is a single authoriser, and whether a key is known depends on the
  // stored notes alone.
  if (conjuntosSvc_.empty()) return false;
  // Each consultation at the state is a moment of SVC's transfer: an NF-e
  // waiting its turn is passed on once its count of them has gone by.
  if (!naSvc && consulta)
    for (auto& [outra, nota] : notas_)
      if (!nota.NoEstado && nota.ConsultasAteOEstado >= 0 && nota.ConsultasAteOEstado-- == 0) nota.NoEstado = true;
  // Looked up after the transfers above, so the consultation that completes one already finds the
  // note. With a count of 2, the first two consultations at the state leave 1 and then 0, and the
  // third passes the note on; a consultation of any key counts.
  const auto nota = notas_.find(chave);
  // SVC knows only what it authorised itself: a key that is not stored, or that the state
  // authorised, is unknown to it.
  if (naSvc) return nota == notas_.end() || !nota->second.DaSvc;
  // At the state, only a note still waiting at SVC is reported as unknown. A key not stored at all
  // is not, so an event for it is accepted, while a consultation answers 217 by its own lookup.
  return nota != notas_.end() && !nota->second.NoEstado;
}

}  // namespace tezmo::fakes
