/*
 * Plays the receiving end of systemd's notification protocol: it binds a datagram socket in
 * Linux's abstract namespace and empties its queue on request, so each message is returned once.
 */
#include "GerenteDeServicoTeste.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace tezmo::test {

TGerenteDeServico::TGerenteDeServico(const std::string& prefixo) {
  const std::string nome = "@" + prefixo + "-" + std::to_string(::getpid());
  descritor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  // Leaving here, or a failed bind, keeps nome_ empty, which is how the caller learns of it.
  if (descritor_ < 0 || nome.size() >= sizeof endereco.sun_path) return;
  std::memcpy(endereco.sun_path, nome.data(), nome.size());
  endereco.sun_path[0] = '\0';
  // An abstract name starts with a zero byte and counts every byte of the given length, so the
  // length stops at the name's end; the whole structure would add trailing zeros to it.
  const auto tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nome.size());
  if (::bind(descritor_, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0) nome_ = nome;
}

TGerenteDeServico::~TGerenteDeServico() {
  if (descritor_ >= 0) ::close(descritor_);
}

std::vector<std::string> TGerenteDeServico::Mensagens() {
  std::vector<std::string> mensagens;
  char dados[8192];
  for (ssize_t n; descritor_ >= 0 && (n = ::recv(descritor_, dados, sizeof dados, MSG_DONTWAIT)) >= 0;)
    mensagens.emplace_back(dados, static_cast<std::size_t>(n));
  return mensagens;
}

// Drains the queue through Mensagens, so messages without a STATUS= are consumed too.
std::vector<std::string> TGerenteDeServico::Situacoes() {
  std::vector<std::string> linhas;
  for (const std::string& mensagem : Mensagens()) {
    const std::size_t status = mensagem.find("STATUS=");
    if (status != std::string::npos) linhas.push_back(mensagem.substr(status + 7));
  }
  return linhas;
}

}  // namespace tezmo::test
