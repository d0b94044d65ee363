#include "server/sefaz/uHttpPost.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "server/interno/uAutoridadesTls.h"
#include "server/interno/uConexoesMantidas.h"
#include "server/interno/uCurl.h"
#include "server/sefaz/uChamadasSimultaneas.h"

namespace {

// The request body, read by libcurl as it sends it. It cannot be read
// again: libcurl resends a request on its own when a kept connection dies
// before any reply, and a request that may have reached SEFAZ must never go
// out twice; the call fails instead, as one that may have arrived.
struct TCorpoEnvio {
  const std::string* texto;
  size_t lido = 0;
};

size_t LeCorpo(char* destino, size_t tamanho, size_t quantidade, void* corpo) {
  auto& c = *static_cast<TCorpoEnvio*>(corpo);
  const size_t n = std::min(tamanho * quantidade, c.texto->size() - c.lido);
  std::memcpy(destino, c.texto->data() + c.lido, n);
  c.lido += n;
  return n;
}

int RecusaReenvio(void*, curl_off_t, int) { return CURL_SEEKFUNC_CANTSEEK; }

// The reply body, kept up to kTamanhoMaximoRespostaHttp: past it the
// transfer ends (returning less than it was given makes libcurl fail it).
struct TCorpoResposta {
  std::string* texto;
  bool excedido = false;
};

size_t AcumulaResposta(char* dados, size_t tamanho, size_t quantidade, void* corpo) {
  auto& c = *static_cast<TCorpoResposta*>(corpo);
  const size_t n = tamanho * quantidade;
  if (n > kTamanhoMaximoRespostaHttp - c.texto->size()) {
    c.excedido = true;
    return 0;
  }
  c.texto->append(dados, n);
  return n;
}


// TLS alerts with which a server says it will not take the client's
// certificate; with TLS 1.3 they arrive only when the reply is read.
bool RecusaCertificadoCliente(const std::string& detalhe) {
  static constexpr std::array alertas{
      "alert certificate required", "alert unknown ca",       "alert bad certificate",
      "alert certificate unknown",  "alert certificate expired", "alert certificate revoked",
      "alert access denied"};
  for (const char* alerta : alertas)
    if (detalhe.find(alerta) != std::string::npos) return true;
  return false;
}

// Whether the request had begun to go out when the exchange failed: the
// connection (and its TLS handshake) was complete and the transfer started,
// or some of the request was sent (on a kept connection the first can take
// no measurable time).
bool RequisicaoPartiu(CURL* curl) {
  curl_off_t inicio = 0;
  long enviado = 0;
  return (curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &inicio) == CURLE_OK && inicio > 0) ||
         (curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &enviado) == CURLE_OK && enviado > 0);
}

std::atomic<bool> chamadasInterrompidas{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How often a call under way looks at the stop, in milliseconds.
constexpr int kIntervaloParadaMs = 100;

// What the calls of this thread run while they wait (the innermost one).
thread_local TAcompanhamentoChamadas* acompanhamentoAtual = nullptr;
// The address of the call this thread has under way.
thread_local std::string urlEmCurso;

// The call under way from the start of its transfer to its end, whichever
// way it ends. Its watcher sees it before anything is sent, so the call's
// start is the moment it began, not the first wait of its transfer.
class TChamadaEmCurso {
 public:
  explicit TChamadaEmCurso(const std::string& url) {
    urlEmCurso = url;
    if (!chamadasInterrompidas.load()) TAcompanhamentoChamadas::DuranteChamada();
  }
  ~TChamadaEmCurso() {
    TAcompanhamentoChamadas::FimDaChamada();
    urlEmCurso.clear();
  }
  TChamadaEmCurso(const TChamadaEmCurso&) = delete;
  TChamadaEmCurso& operator=(const TChamadaEmCurso&) = delete;
};

}  // namespace

TAcompanhamentoChamadas::TAcompanhamentoChamadas(std::function<void()> acompanha, std::function<void()> aoTerminar)
    : acompanha_(std::move(acompanha)), aoTerminar_(std::move(aoTerminar)), anterior_(acompanhamentoAtual) {
  acompanhamentoAtual = this;
}

TAcompanhamentoChamadas::~TAcompanhamentoChamadas() {
  // Unlinked wherever it is, so one that ends before a later one leaves the
  // others in place.
  for (TAcompanhamentoChamadas** elo = &acompanhamentoAtual; *elo; elo = &(*elo)->anterior_)
    if (*elo == this) {
      *elo = anterior_;
      break;
    }
}

void TAcompanhamentoChamadas::DuranteChamada() {
  if (acompanhamentoAtual && acompanhamentoAtual->acompanha_) acompanhamentoAtual->acompanha_();
}

void TAcompanhamentoChamadas::FimDaChamada() {
  if (acompanhamentoAtual && acompanhamentoAtual->aoTerminar_) acompanhamentoAtual->aoTerminar_();
}

std::string TAcompanhamentoChamadas::UrlEmCurso() {
  // With calls in flight together, the one under way the longest.
  if (const TChamadasSimultaneas* simultaneas = TChamadasSimultaneas::DaThread();
      simultaneas && simultaneas->EmCurso() > 0)
    return simultaneas->UrlMaisAntiga();
  return urlEmCurso;
}

namespace {

bool Interrompidas() { return chamadasInterrompidas.load(); }

// A call of a thread that makes its calls one at a time: the transfer in
// a set of calls of its own, looking at the stop every kIntervaloParadaMs
// whatever it is doing (resolving, connecting, in the TLS handshake,
// sending or waiting): libcurl's own progress calls come only about once a
// second, and a stop must not wait for them.
CURLcode TransfereSozinha(CURL* curl, const std::string& url) {
  TChamadasSimultaneas sozinha(nullptr, [] {
    if (!Interrompidas()) TAcompanhamentoChamadas::DuranteChamada();
    TChamadasSimultaneas::DaThread()->Aguarda(kIntervaloParadaMs);
  });
  return static_cast<CURLcode>(sozinha.Transfere(curl, url, Interrompidas));
}

EErroHttp ErroCurl(CURLcode codigo, const std::string& url, const char* buffer, bool partiu,
                   bool respostaExcedida) {
  const std::string detalhe = buffer[0] ? buffer : curl_easy_strerror(codigo);
  // Some of the reply came: the request reached the server.
  if (respostaExcedida)
    return {TFalhaHttp::Transmissao, codigo,
            "Resposta grande demais de " + url + ": passou de " +
                std::to_string(kTamanhoMaximoRespostaHttp / (1024 * 1024)) + " MiB e a leitura foi interrompida",
            true};
  switch (codigo) {
    case CURLE_ABORTED_BY_CALLBACK:
      return {TFalhaHttp::Transmissao, codigo, "Chamada interrompida: o servidor está parando (" + url + ")",
              partiu, true};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return {TFalhaHttp::Conexao, codigo, "Falha de conexão com " + url + ": " + detalhe};
    case CURLE_OPERATION_TIMEDOUT:
      return {TFalhaHttp::TempoEsgotado, codigo,
              "Tempo esgotado na comunicação com " + url + ": " + detalhe, partiu};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return {TFalhaHttp::CertificadoServidor, codigo,
              "Certificado do servidor não confiável (" + url + "): " + detalhe};
    case CURLE_SSL_CERTPROBLEM:
      return {TFalhaHttp::CertificadoCliente, codigo,
              "Certificado do cliente inválido (" + url + "): " + detalhe};
    default:
      break;
  }
  if (RecusaCertificadoCliente(detalhe))
    return {TFalhaHttp::CertificadoCliente, codigo,
            "Certificado do cliente recusado pelo servidor (" + url + "): " + detalhe};
  if (codigo == CURLE_SSL_CONNECT_ERROR)
    return {TFalhaHttp::Tls, codigo, "Falha na negociação TLS com " + url + ": " + detalhe};
  return {TFalhaHttp::Transmissao, codigo, "Falha na transmissão com " + url + ": " + detalhe, partiu};
}

}  // namespace

bool DefineCertificadoCliente(CURL* curl, const TCertificadoCliente& certificado) {
  curl_blob cert{const_cast<char*>(certificado.CertificadoPem.data()), certificado.CertificadoPem.size(),
                 CURL_BLOB_COPY};
  curl_blob chave{const_cast<char*>(certificado.ChavePem.data()), certificado.ChavePem.size(), CURL_BLOB_COPY};
  return curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &cert) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &chave) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM") == CURLE_OK;
}

bool DefineCertificadoCliente(CURL* curl, const std::shared_ptr<const TCertificado>& certificado) {
  return DefineIdentidadeTls(curl, certificado);
}

void InterrompeChamadasHttp() { chamadasInterrompidas.store(true); }
void PermiteChamadasHttp() { chamadasInterrompidas.store(false); }

TRespostaHttp PostHttp(const TRequisicaoHttp& requisicao) {
  if (chamadasInterrompidas.load())
    throw EErroHttp(TFalhaHttp::Conexao, CURLE_ABORTED_BY_CALLBACK,
                    "Chamada não feita: o servidor está parando (" + requisicao.Url + ")", false, true);
  TCurl curl = NovoCurl();
  if (!curl) throw EErroHttp(TFalhaHttp::Conexao, CURLE_FAILED_INIT, "Falha ao iniciar o cliente HTTP");
  CURL* c = curl.get();

  TListaCurl cabecalhos;
  for (const std::string& linha : requisicao.Cabecalhos) AcrescentaLinha(cabecalhos, linha);
  // An empty "Expect:" keeps libcurl from asking for 100-continue.
  AcrescentaLinha(cabecalhos, "Expect:");

  TRespostaHttp resposta;
  char erro[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, requisicao.Url.c_str());
  TCorpoEnvio corpo{&requisicao.Corpo};
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, LeCorpo);
  curl_easy_setopt(c, CURLOPT_READDATA, &corpo);
  curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, RecusaReenvio);
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requisicao.Corpo.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
  TCorpoResposta recebido{&resposta.Corpo};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AcumulaResposta);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &recebido);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, requisicao.Tempos.ConexaoMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, requisicao.Tempos.TotalMs);
  // A new connection makes a full handshake: TLS sessions are not resumed,
  // as a server that checks client certificates may refuse a resumed one.
  curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  std::shared_ptr<TContextoTls> tls;
  try {
    ConfiguraVerificacaoTls(c, requisicao.ArquivoCa, tls);
  } catch (const std::runtime_error& e) {
    throw EErroHttp(TFalhaHttp::CertificadoServidor, CURLE_SSL_CACERT_BADFILE, e.what());
  }

  // Every peer (SEFAZ, the Zandor service) is reached over https only.
  if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
    throw EErroHttp(TFalhaHttp::Conexao, CURLE_UNSUPPORTED_PROTOCOL,
                    "Protocolos não aceitos pelo cliente HTTP: https");
  if (!requisicao.Certificado.Vazio() && !DefineCertificadoCliente(c, requisicao.Certificado))
    throw EErroHttp(TFalhaHttp::CertificadoCliente, CURLE_SSL_CERTPROBLEM,
                    "Certificado do cliente não aceito pelo cliente HTTP (" + requisicao.Url + ")");
  // The caller's hook puts the client certificate on: when it cannot, the
  // request does not go out (the server's refusal would tell less).
  try {
    if (requisicao.AntesDeEnviar) requisicao.AntesDeEnviar(c);
  } catch (const std::exception& e) {
    throw EErroHttp(TFalhaHttp::CertificadoCliente, CURLE_SSL_CERTPROBLEM, e.what());
  }

  // The pool of the identity the handle now carries.
  UsaConexoesMantidas(c, requisicao.Certificado.CertificadoPem + requisicao.Certificado.ChavePem);

  const CURLcode codigo = [&] {
    const TChamadaEmCurso chamada(requisicao.Url);
    // A thread that serves its rows' calls together makes this one beside
    // the others under way.
    if (TChamadasSimultaneas* simultaneas = TChamadasSimultaneas::DaThread())
      return static_cast<CURLcode>(simultaneas->Transfere(c, requisicao.Url, Interrompidas));
    return TransfereSozinha(c, requisicao.Url);
  }();
  if (codigo != CURLE_OK)
    throw ErroCurl(codigo, requisicao.Url, erro, RequisicaoPartiu(c), recebido.excedido);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resposta.Status);
  char* tipo = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo) resposta.ContentType = tipo;
  return resposta;
}

void FechaConexoesDosClientes() { FechaConexoesMantidas(); }
