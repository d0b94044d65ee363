#pragma once
// A server on loopback that takes TCP connections and never says a word: a
// client that speaks first (a TLS ClientHello) waits there as it would at a
// SEFAZ that hangs in the handshake. The connections stay open until the
// stand-in is destroyed.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tezmo::fakes {

class FakeServidorMudo {
 public:
  FakeServidorMudo();
  ~FakeServidorMudo();
  FakeServidorMudo(const FakeServidorMudo&) = delete;
  FakeServidorMudo& operator=(const FakeServidorMudo&) = delete;

  int Porta() const { return porta_; }
  // Waits (up to `limiteMs`) until `quantas` connections were taken; false
  // when they were not.
  bool EsperaConexoes(int quantas, int limiteMs) const;

 private:
  void Escuta();

  int escuta_ = -1;
  int porta_ = 0;
  std::thread linha_;
  mutable std::mutex mutex_;
  mutable std::condition_variable aceita_;
  std::vector<int> conexoes_;
  bool parando_ = false;
};

}  // namespace tezmo::fakes
