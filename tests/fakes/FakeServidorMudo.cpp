/*
 * Listens on a loopback port and keeps each connection it takes without reading from it or writing
 * to it. One thread runs Escuta and accepts, while a test blocks in EsperaConexoes until enough
 * have come; mutex_ guards the list of connections and the stop flag.
 */
#include "FakeServidorMudo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tezmo::fakes {

FakeServidorMudo::FakeServidorMudo() {
  escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  // The port is still 0 from the zeroed address, so the kernel picks a free one at bind, and
  // getsockname reads it back.
  if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      listen(escuta_, 16) != 0 || getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    if (escuta_ >= 0) close(escuta_);
    throw std::runtime_error("FakeServidorMudo: nenhuma porta livre");
  }
  porta_ = ntohs(endereco.sin_port);
  linha_ = std::thread([this] { Escuta(); });
}

FakeServidorMudo::~FakeServidorMudo() {
  {
    std::lock_guard trava(mutex_);
    parando_ = true;
  }
  // Joined after the lock is released, since Escuta takes it to see parando_, and before the
  // closes, so that the thread neither polls a closed descriptor nor adds to conexoes_.
  linha_.join();
  for (int conexao : conexoes_) close(conexao);
  close(escuta_);
}

void FakeServidorMudo::Escuta() {
  for (;;) {
    {
      std::lock_guard trava(mutex_);
      if (parando_) return;
    }
    // Short polls, so that the destructor is seen.
    pollfd espera{escuta_, POLLIN, 0};
    if (poll(&espera, 1, 50) <= 0) continue;
    const int conexao = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conexao < 0) continue;
    {
      std::lock_guard trava(mutex_);
      conexoes_.push_back(conexao);
    }
    aceita_.notify_all();
  }
}

bool FakeServidorMudo::EsperaConexoes(int quantas, int limiteMs) const {
  std::unique_lock trava(mutex_);
  return aceita_.wait_for(trava, std::chrono::milliseconds(limiteMs),
                          [&] { return static_cast<int>(conexoes_.size()) >= quantas; });
}

}  // namespace tezmo::fakes
