#pragma once
// The service manager's end of systemd's notification socket, for the tests
// that read what the server tells it: an abstract datagram socket of the
// test's own, whose name goes in NOTIFY_SOCKET (of the test program itself,
// before the server's first word, or of a server program it starts).

#include <string>
#include <vector>

namespace tezmo::test {

class TGerenteDeServico {
 public:
  // Bound under a name made of `prefixo` and the test program's process.
  explicit TGerenteDeServico(const std::string& prefixo);
  ~TGerenteDeServico();
  TGerenteDeServico(const TGerenteDeServico&) = delete;
  TGerenteDeServico& operator=(const TGerenteDeServico&) = delete;

  // "@name", NOTIFY_SOCKET's value; empty when it could not be bound.
  const std::string& Nome() const { return nome_; }
  // The messages that arrived since the last look, whole, without waiting.
  std::vector<std::string> Mensagens();
  // Their STATUS= lines alone.
  std::vector<std::string> Situacoes();

 private:
  std::string nome_;
  int descritor_ = -1;
};

}  // namespace tezmo::test
