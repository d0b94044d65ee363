// The word to the service manager, read from real datagram sockets as
// systemd binds them: an abstract name ("@…") and a path.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/texto/uAvisoSystemd.h"

using namespace tezmo::test;

namespace {

// A bound datagram socket that reads what arrived, without waiting.
class TGerenteDeServico {
 public:
  // Binds the socket at once and keeps the result for Ligado, since a fatal gtest assertion cannot
  // be used in a constructor. The name, with its ending NUL when it is a path, must fit in
  // sun_path.
  explicit TGerenteDeServico(const std::string& nome) : nome_(nome) {
    descritor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::memcpy(endereco.sun_path, nome.data(), nome.size());
    const bool abstrato = nome[0] == '@';
    // Linux marks an abstract name by a leading NUL byte, which "@" stands for in text.
    if (abstrato) endereco.sun_path[0] = '\0';
    // An abstract name is exactly as long as the length says, so an extra NUL would make it
    // another name; a path counts its terminator, already there from the zeroed structure.
    const auto tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nome.size() + (abstrato ? 0 : 1));
    ligado_ = ::bind(descritor_, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0;
  }
  ~TGerenteDeServico() { ::close(descritor_); }
  bool Ligado() const { return ligado_; }
  std::vector<std::string> Recebidas() {
    std::vector<std::string> mensagens;
    char dados[4096];
    // Each recv takes one datagram, so messages stay separate. An empty queue gives -1 and ends
    // the loop, while an empty datagram gives 0 and is kept.
    for (ssize_t n; (n = ::recv(descritor_, dados, sizeof dados, MSG_DONTWAIT)) >= 0;)
      mensagens.emplace_back(dados, static_cast<std::size_t>(n));
    return mensagens;
  }

 private:
  std::string nome_;
  int descritor_ = -1;
  bool ligado_ = false;
};

TEST(AvisoSystemd, SpeaksTheProtocolToAbstractAndPathSockets) {
  PastaTemporaria pasta;
  // Abstract names are not tied to a folder, so the process id keeps two test runs from claiming
  // the same one.
  for (const std::string& nome :
       {"@tezmo-teste-aviso-" + std::to_string(::getpid()), std::string(pasta / "notify")}) {
    TGerenteDeServico gerente(nome);
    ASSERT_TRUE(gerente.Ligado()) << nome;
    TAvisoSystemd aviso(nome, 8'000'000);
    EXPECT_TRUE(aviso.Ativo());
    // The interval comes in as microseconds and goes out as milliseconds: 8,000,000 us is 8000 ms,
    // and a quarter of that is 2000.
    EXPECT_EQ(aviso.IntervaloVigiaMs(), 2000) << "a quarter of WatchdogSec";
    // A line break separates assignments in this protocol, so the one inside the text must arrive
    // as a space or "segunda linha" would be read as a field.
    aviso.Pronto("Serviço ativado\nsegunda linha");
    aviso.Vivo();
    aviso.Vivo();  // within half the interval: not sent again
    aviso.Situacao("a enviar: [1]");
    aviso.Parando("Servidor encerrando: sinal SIGTERM");
    // The whole list is compared, so a second WATCHDOG=1 or a change of order fails as surely as a
    // missing message.
    EXPECT_EQ(gerente.Recebidas(),
              (std::vector<std::string>{"READY=1\nSTATUS=Serviço ativado segunda linha", "WATCHDOG=1",
                                        "STATUS=a enviar: [1]", "STOPPING=1\nSTATUS=Servidor encerrando: sinal SIGTERM"}))
        << nome;
  }
}

TEST(AvisoSystemd, WithoutASocketOrAWatchdogNothingIsAsked) {
  // An empty socket name switches everything off, even the watchdog interval that was given.
  TAvisoSystemd semGerente("", 8'000'000);
  EXPECT_FALSE(semGerente.Ativo());
  EXPECT_EQ(semGerente.IntervaloVigiaMs(), 0);
  semGerente.Pronto("Serviço ativado");  // nowhere to go, and no failure

  const std::string nome = "@tezmo-teste-sem-vigia-" + std::to_string(::getpid());
  TGerenteDeServico gerente(nome);
  ASSERT_TRUE(gerente.Ligado());
  TAvisoSystemd semVigia(nome, 0);
  EXPECT_EQ(semVigia.IntervaloVigiaMs(), 0);
  // With an interval of 0 the sign of life is dropped, but the status after it is still sent, so
  // exactly one message is expected.
  semVigia.Vivo();
  semVigia.Situacao("Serviço parado");
  EXPECT_EQ(gerente.Recebidas(), std::vector<std::string>{"STATUS=Serviço parado"});
}

}  // namespace
