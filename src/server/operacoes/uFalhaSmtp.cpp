/*
 * Picks a fixed Portuguese sentence for a libcurl result code and puts a detail after it in
 * parentheses: the transfer's own error text, or libcurl's description of the code when that text
 * is empty.
 */
#include "server/operacoes/uFalhaSmtp.h"

namespace {

// Each sentence is a string literal, so the returned pointer stays valid and is never null. The
// default also takes CURLE_OK, so a successful transfer would read as a failed one: ask only after
// a failure.
const char* CausaSmtp(CURLcode codigo) {
  switch (codigo) {
    case CURLE_URL_MALFORMAT:
      return "endereço do servidor de e-mail inválido";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "servidor de e-mail não encontrado (o nome não foi resolvido)";
    case CURLE_COULDNT_CONNECT:
      return "não foi possível conectar ao servidor de e-mail (conexão recusada ou servidor inalcançável)";
    case CURLE_OPERATION_TIMEDOUT:
      return "o servidor de e-mail não respondeu no tempo limite";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "certificado do servidor de e-mail não confiável (corrija PATH_CA ou o certificado do servidor)";
    case CURLE_SSL_CONNECT_ERROR:
      return "falha na negociação TLS com o servidor de e-mail";
    case CURLE_SSL_CACERT_BADFILE:
      return "arquivo de autoridades (PATH_CA) ilegível";
    case CURLE_USE_SSL_FAILED:
      return "o servidor de e-mail não oferece STARTTLS, exigido para enviar com login";
    case CURLE_LOGIN_DENIED:
      return "usuário ou senha do e-mail recusados pelo servidor";
    case CURLE_AUTH_ERROR:
      return "nenhum método de autenticação aceito pelo servidor de e-mail";
    case CURLE_REMOTE_ACCESS_DENIED:
      return "o servidor de e-mail recusou o acesso";
    // Both codes can mean a refusal or a lost connection, so they share a sentence that leaves
    // either open; the detail tells them apart.
    case CURLE_SEND_ERROR:
    case CURLE_UPLOAD_FAILED:
      return "o servidor de e-mail recusou a mensagem ou a conexão caiu durante o envio";
    case CURLE_RECV_ERROR:
      return "a conexão com o servidor de e-mail caiu ao receber sua resposta";
    case CURLE_GOT_NOTHING:
      return "o servidor de e-mail fechou a conexão sem responder";
    case CURLE_WEIRD_SERVER_REPLY:
      return "resposta inválida do servidor de e-mail";
    case CURLE_ABORTED_BY_CALLBACK:
      return "envio interrompido";
    default:
      return "falha no envio ao servidor de e-mail";
  }
}

}  // namespace

std::string TextoFalhaSmtp(CURLcode codigo, const std::string& detalhe) {
  // CURLE_LOGIN_DENIED with the detail "535 denied" gives "usuário ou senha do e-mail recusados
  // pelo servidor (535 denied)".
  return std::string(CausaSmtp(codigo)) + " (" + (detalhe.empty() ? curl_easy_strerror(codigo) : detalhe) + ")";
}
