#include "server/operacoes/uPexoEmail.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <chrono>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <thread>

#include "foundation/texto/uApara.h"
#include "foundation/texto/uAvisoSystemd.h"
#include "foundation/texto/uBase64.h"
#include "foundation/texto/uLiberaCom.h"
#include "foundation/texto/uPexoCodigos.h"
#include "server/interno/uAutoridadesTls.h"
#include "server/interno/uConexoesMantidas.h"
#include "server/interno/uCurl.h"
#include "server/operacoes/uFalhaSmtp.h"

namespace {

// Longest text of one encoded word: "=?UTF-8?B?" + 60 Base64 characters +
// "?=" is 72 characters, within the 75 that RFC 2047 allows.
constexpr std::size_t kBytesPorPalavra = 45;

// A header text on one line: line breaks and other controls become blanks,
// so no text can start a header of its own.
std::string UmaLinha(std::string texto) {
  for (char& c : texto)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return texto;
}

bool PrecisaCodificar(const std::string& texto) {
  for (unsigned char c : texto)
    if (c < 0x20 || c >= 0x7f) return true;
  return false;
}

std::vector<std::string> EnderecosAceitaveis(const std::vector<std::string>& enderecos) {
  std::vector<std::string> aceitos;
  for (const std::string& e : enderecos) {
    const std::string endereco = Apara(e);
    if (EnderecoEmailValido(endereco)) aceitos.push_back(endereco);
  }
  return aceitos;
}

// Where an address header is folded: the lines RFC 5322 recommends, far
// below the 998 characters a line may not pass (an address is at most
// kTamanhoMaximoEndereco long, so one alone always fits).
constexpr std::size_t kLarguraCabecalho = 78;

// The lines of an address header ("To: <a>, <b>,", " <c>"): folded between
// addresses, each line after the first starting with a blank.
std::vector<std::string> CabecalhoEnderecos(const std::string& nome, const std::vector<std::string>& enderecos) {
  std::vector<std::string> linhas{nome + ":"};
  for (std::size_t i = 0; i < enderecos.size(); ++i) {
    const std::string item = "<" + enderecos[i] + ">" + (i + 1 < enderecos.size() ? "," : "");
    if (i > 0 && linhas.back().size() + 1 + item.size() > kLarguraCabecalho) linhas.emplace_back();
    linhas.back() += " " + item;
  }
  return linhas;
}

// "Date:" value of RFC 5322 in local time, with the English names the
// format requires whatever the regional setting.
std::string DataCabecalho() {
  static constexpr const char* kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  char fuso[8] = {0};
  std::strftime(fuso, sizeof fuso, "%z", &local);
  char texto[64];
  std::snprintf(texto, sizeof texto, "%s, %02d %s %04d %02d:%02d:%02d %s", kDias[local.tm_wday], local.tm_mday,
                kMeses[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, fuso);
  return texto;
}

// An attachment's bytes in base64, in lines of 76 characters joined by
// CR LF, as MIME's base64 encoder writes them. Given to libcurl already
// encoded, the message goes out in a few large writes: libcurl's own
// encoder hands the connection a few lines at a time.
std::string EmBase64(const std::string& conteudo) { return EncodeBase64EmLinhas(conteudo, 76); }

bool EPdf(const std::string& nome) { return nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".pdf") == 0; }

// What the kept connections of an account are known by: a digest of all
// a connection is made with, so the password stays with libcurl alone.
std::string ChaveConta(std::initializer_list<std::string> partes) {
  std::string dados;
  for (const std::string& parte : partes) dados += parte + '\0';
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_Digest(dados.data(), dados.size(), resumo, &tamanho, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("falha ao preparar a conexão SMTP");
  return std::string(reinterpret_cast<const char*>(resumo), tamanho);
}

// Marks that the transfer has its connection, new or kept, ready for the
// mail's commands.
int MarcaConexaoPronta(void* pronta, char*, char*, int, int) {
  *static_cast<bool*>(pronta) = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl's progress call, about once a second whatever the server does: a
// mail session bounded by its time-outs is a program that goes on, however
// many of them it waits out (the service manager's watchdog is told so).
int AvisaQueSegue(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  AvisoSystemd().Vivo();
  return 0;
}

// Whether the transfer failed on a kept connection before any of the message
// went out: it had a connection (a refused or unreachable server gives
// none), it made no connection of its own, and not a byte of the message was
// sent (the envelope's commands are not the message).
bool FalhouAntesDaMensagemNaConexaoMantida(CURL* curl, bool conexaoPronta) {
  long conexoesNovas = -1;
  curl_off_t enviado = -1;
  return conexaoPronta && curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &conexoesNovas) == CURLE_OK &&
         conexoesNovas == 0 && curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &enviado) == CURLE_OK && enviado == 0;
}

// The most of one RCPT answer kept for the log and the row's text.
constexpr std::size_t kTamanhoMaximoRespostaRcpt = 512;

// The server's answer to each RCPT TO, read from libcurl's trace of the
// SMTP dialogue: with refused recipients allowed, libcurl goes on to the
// next one and says no more of which were refused. Only RCPT commands and
// their answers are looked at; nothing of the trace is kept or written.
struct TRespostasRcpt {
  std::string pendente;                 // the address of the RCPT whose answer is awaited
  std::string resposta;                 // its answer's lines so far
  std::vector<std::string> recusados;   // "address (answer)" of each refused one

  void Limpa() { *this = TRespostasRcpt(); }
};

int AcompanhaRcpt(CURL*, curl_infotype tipo, char* dados, std::size_t tamanho, void* contexto) {
  auto& rcpt = *static_cast<TRespostasRcpt*>(contexto);
  std::string linha(dados, tamanho);
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
  if (tipo == CURLINFO_HEADER_OUT && linha.rfind("RCPT TO:<", 0) == 0) {
    const std::size_t fim = linha.find('>');
    rcpt.pendente = linha.substr(9, fim == std::string::npos ? std::string::npos : fim - 9);
    rcpt.resposta.clear();
  } else if (tipo == CURLINFO_HEADER_IN && !rcpt.pendente.empty()) {
    // However many continuation lines the server sends.
    if (rcpt.resposta.size() < kTamanhoMaximoRespostaRcpt) {
      const std::string parte = (rcpt.resposta.empty() ? "" : " ") + linha;
      rcpt.resposta += parte.substr(0, kTamanhoMaximoRespostaRcpt - rcpt.resposta.size());
    }
    // "550-..." goes on in the next line; "550 ..." is the answer's last.
    if (linha.size() > 3 && linha[3] == '-') return 0;
    if (linha.empty() || linha[0] != '2') {
      rcpt.recusados.push_back(rcpt.pendente + " (" + rcpt.resposta + ")");
    }
    rcpt.pendente.clear();
  }
  return 0;
}

std::string JuntaRecusados(const std::vector<std::string>& recusados) {
  std::string texto;
  for (const std::string& r : recusados) texto += (texto.empty() ? "" : "; ") + r;
  return texto;
}

}  // namespace

bool EnderecoEmailValido(const std::string& endereco) {
  if (endereco.empty() || endereco.size() > kTamanhoMaximoEndereco) return false;
  const std::size_t arroba = endereco.find('@');
  if (arroba == 0 || arroba == std::string::npos || arroba + 1 == endereco.size()) return false;
  for (unsigned char c : endereco)
    if (c <= 0x20 || c >= 0x7f || std::string("<>,;\"()[]\\").find(static_cast<char>(c)) != std::string::npos)
      return false;
  return true;
}

std::vector<std::string> SeparaEnderecosEmail(const std::string& lista) {
  std::vector<std::string> enderecos;
  std::string atual;
  for (char c : lista + ";") {
    if (c == ';' || c == ',') {
      atual = Apara(atual);
      if (!atual.empty()) enderecos.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  return enderecos;
}

std::string CodificaCabecalhoEmail(const std::string& texto) {
  std::string resultado;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = std::min(texto.size(), inicio + kBytesPorPalavra);
    // Never cut a UTF-8 character: step back over continuation bytes.
    while (fim < texto.size() && fim > inicio && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
    if (!resultado.empty()) resultado += ' ';
    resultado += "=?UTF-8?B?" + EncodeBase64(texto.substr(inicio, fim - inicio)) + "?=";
    inicio = fim;
  }
  return resultado;
}

std::string CausaDaFalhaEmail(const TResultadoOperacao& envio) {
  const std::string& texto = envio.xMotivo;
  const std::string prefixo = kTextoEmailFalhou;
  if (texto.rfind(prefixo, 0) != 0 || texto.size() <= prefixo.size() || texto.back() != ']') return texto;
  return texto.substr(prefixo.size(), texto.size() - prefixo.size() - 1);
}

TResultadoOperacao TPexoEmail::Enviar(const std::string& servidor, const std::string& usuario,
                                      const std::string& senha, int porta, bool usaTls,
                                      const TMensagemEmail& mensagem, int tempoLimiteSegundos) {
  const bool autentica = !Apara(usuario).empty() && !Apara(senha).empty();
  constexpr int kPausaAntesDoEnvioMs = 1000;
  if (FEspera)
    FEspera(kPausaAntesDoEnvioMs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(kPausaAntesDoEnvioMs));
  // A password never goes over a plain connection: an account without
  // implicit TLS that logs in requires STARTTLS; only one without a login
  // may still relay in plain text.
  const TSeguranca seguranca =
      usaTls ? TSeguranca::Implicita : (autentica ? TSeguranca::StartTls : TSeguranca::Nenhuma);
  return Envia(servidor, porta, seguranca, autentica, usuario, senha, mensagem, tempoLimiteSegundos);
}

TResultadoOperacao TPexoEmail::Enviar365(const std::string& servidor, const std::string& usuario,
                                         const std::string& senha, int porta, const TMensagemEmail& mensagem,
                                         int tempoLimiteSegundos) {
  return Envia(servidor, porta, TSeguranca::StartTls, true, usuario, senha, mensagem, tempoLimiteSegundos);
}

TResultadoOperacao TPexoEmail::Envia(const std::string& servidor, int porta, TSeguranca seguranca, bool autentica,
                                     const std::string& usuario, const std::string& senha,
                                     const TMensagemEmail& mensagem, int tempoLimiteSegundos) {
  FDestinatariosRecusados.clear();
  try {
    TCurl curl = NovoCurl();
    if (!curl) throw std::runtime_error("falha ao iniciar o cliente SMTP");
    CURL* c = curl.get();

    const std::vector<std::string> destinatarios = EnderecosAceitaveis(mensagem.Destinatarios);
    if (destinatarios.empty()) throw std::runtime_error("nenhum destinatário válido");
    const std::string remetente = Apara(mensagem.EnderecoRemetente);
    if (!EnderecoEmailValido(remetente)) throw std::runtime_error("remetente inválido: " + UmaLinha(remetente));

    const std::string url = std::string(seguranca == TSeguranca::Implicita ? "smtps://" : "smtp://") + servidor +
                            ":" + std::to_string(porta);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Mail goes only by SMTP, whatever the account's server field holds.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     static_cast<long>(seguranca == TSeguranca::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    std::shared_ptr<TContextoTls> tls;
    if (seguranca != TSeguranca::Nenhuma) ConfiguraVerificacaoTls(c, FArquivoCa, tls);
    if (autentica) {
      curl_easy_setopt(c, CURLOPT_USERNAME, usuario.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, senha.c_str());
    }
    // The read time-out: connecting, each server answer, and a transfer
    // that stalls for as long.
    const long segundos = tempoLimiteSegundos > 0 ? tempoLimiteSegundos : 35;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, segundos);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, segundos);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, segundos);

    const std::string envelopeRemetente = "<" + remetente + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeRemetente.c_str());
    TListaCurl rcpt;
    for (const std::string& d : destinatarios) AcrescentaLinha(rcpt, "<" + d + ">");
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    // A recipient the server refuses does not cost the others their mail.
#if LIBCURL_VERSION_NUM >= 0x080200
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
    TRespostasRcpt respostas;
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, AcompanhaRcpt);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &respostas);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

    TListaCurl cabecalhos;
    AcrescentaLinha(cabecalhos, "Date: " + DataCabecalho());
    const std::string nome = Apara(UmaLinha(mensagem.NomeRemetente));
    AcrescentaLinha(cabecalhos, "From: " + (nome.empty() ? "" : CodificaCabecalhoEmail(nome) + " ") + "<" + remetente + ">");
    // A folded header goes as one entry per line: libcurl ends each with CR LF.
    for (const std::string& linha : CabecalhoEnderecos("To", destinatarios)) AcrescentaLinha(cabecalhos, linha);
    const std::vector<std::string> responder = EnderecosAceitaveis(mensagem.ResponderPara);
    if (!responder.empty())
      for (const std::string& linha : CabecalhoEnderecos("Reply-To", responder)) AcrescentaLinha(cabecalhos, linha);
    const std::string assunto = UmaLinha(mensagem.Assunto);
    AcrescentaLinha(cabecalhos, "Subject: " + (PrecisaCodificar(assunto) ? CodificaCabecalhoEmail(assunto) : assunto));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());

    std::unique_ptr<curl_mime, TLiberaCom<curl_mime_free>> mime(curl_mime_init(c));
    curl_mimepart* texto = curl_mime_addpart(mime.get());
    curl_mime_data(texto, mensagem.Corpo.data(), mensagem.Corpo.size());
    curl_mime_type(texto, "text/plain; charset=UTF-8");
    curl_mime_encoder(texto, "quoted-printable");
    for (const TAnexoEmail& arquivo : mensagem.Anexos) {
      curl_mimepart* anexo = curl_mime_addpart(mime.get());
      const std::string codificado = EmBase64(arquivo.Conteudo);
      curl_mime_data(anexo, codificado.data(), codificado.size());  // libcurl keeps a copy
      curl_mime_filename(anexo, arquivo.Nome.c_str());
      curl_mime_type(anexo, EPdf(arquivo.Nome) ? "application/pdf" : "application/xml");
      TListaCurl codificacao;
      AcrescentaLinha(codificacao, "Content-Transfer-Encoding: base64");
      curl_mime_headers(anexo, codificacao.release(), 1);
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    // The URL tells implicit TLS from the rest; STARTTLS is named apart.
    UsaConexoesMantidas(c, ChaveConta({url, seguranca == TSeguranca::StartTls ? "STARTTLS" : "",
                                       autentica ? usuario : "", autentica ? senha : "", FArquivoCa}));

    bool conexaoPronta = false;
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, AvisaQueSegue);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, MarcaConexaoPronta);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &conexaoPronta);
    char erro[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
    CURLcode codigo = curl_easy_perform(c);
    const auto todosRecusados = [&] { return respostas.recusados.size() == destinatarios.size(); };
    if (codigo != CURLE_OK && !todosRecusados() && FalhouAntesDaMensagemNaConexaoMantida(c, conexaoPronta)) {
      // The server had dropped the kept connection: once more, on a new one.
      erro[0] = '\0';
      respostas.Limpa();
      curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
      codigo = curl_easy_perform(c);
    }
    if (codigo != CURLE_OK && todosRecusados())
      throw std::runtime_error("nenhum destinatário aceito pelo servidor de e-mail: " +
                               JuntaRecusados(respostas.recusados));
    if (codigo != CURLE_OK) throw std::runtime_error(TextoFalhaSmtp(codigo, erro));
    FDestinatariosRecusados = JuntaRecusados(respostas.recusados);
    return {.sucesso = true};
  } catch (const std::exception& e) {
    return {.sucesso = false, .xMotivo = kTextoEmailFalhou + std::string(e.what()) + "]"};
  }
}
