// The server program: one unattended window that runs the NF-e service.
//   TezmoNFeServer [/AUTO] [-platform offscreen]
// Without a display (-platform offscreen) the window is not shown and the
// event log goes to standard output. SIGINT and SIGTERM end the program as "Sair" does.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPrinterInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <atomic>
#include <csignal>
#include <exception>

#include "desktop/uTraducaoQt.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uHeapProcesso.h"
#include "server/app/uPexoMenuJanela.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/operacoes/uPexoImpressoras.h"

namespace {

// Hands every error that escapes an event to the server's handler; the
// program never stops on one.
class TAplicacaoServidor : public QApplication {
 public:
  using QApplication::QApplication;
  TfrmPexoMenu* janela = nullptr;

  bool notify(QObject* destino, QEvent* evento) override {
    try {
      return QApplication::notify(destino, evento);
    } catch (...) {
      if (janela) janela->EventosException(std::current_exception());
      return false;
    }
  }
};

// The signal handler asks the running pass to stop after its row and
// writes to this socket pair; the main loop reads it and quits.
int sinalRecebido[2] = {-1, -1};
std::atomic<TAgendador*> agendadorDoSinal{nullptr};

void AoReceberSinal(int) {
  if (TAgendador* agendador = agendadorDoSinal.load()) agendador->PedeParada();
  const char byte = 1;
  [[maybe_unused]] const ssize_t escrito = ::write(sinalRecebido[0], &byte, 1);
}

void EncerraComSinais(QApplication& aplicacao) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sinalRecebido) != 0) return;
  auto* aviso = new QSocketNotifier(sinalRecebido[1], QSocketNotifier::Read, &aplicacao);
  QObject::connect(aviso, &QSocketNotifier::activated, &aplicacao, &QApplication::quit);
  struct sigaction acao {};
  acao.sa_handler = AoReceberSinal;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  sigaction(SIGINT, &acao, nullptr);
  sigaction(SIGTERM, &acao, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  MantemHeapDoProcesso();
  // The program's state, ended after everything that uses it.
  TContextoPrograma contexto;
  TAplicacaoServidor aplicacao(argc, argv);
  CarregaTraducaoQt(aplicacao);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName(QString::fromUtf8("Vorquel NFe Tezmo Server"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("Vorquel NFe Tezmo Server"));
  EncerraComSinais(aplicacao);
  DefineProvedorImpressoras([] {
    std::vector<std::string> nomes;
    for (const QString& nome : QPrinterInfo::availablePrinterNames()) nomes.push_back(nome.toStdString());
    return nomes;
  });

  // The server's share of the program's state (its settings and data
  // modules, the program folder), handed to the service through the window.
  TAmbienteServidor ambiente(contexto);
  TfrmPexoMenu janela(ambiente);
  aplicacao.janela = &janela;
  agendadorDoSinal = &janela.Agendador();
  const bool semTela = QGuiApplication::platformName() == "offscreen";
  janela.Principal().SetEcoNaSaida(semTela);
  // Opened maximised; the geometry also covers displays without a window
  // manager, where maximising does nothing. Without a display nobody can see
  // the window: it is not shown, so nothing is laid out or painted for it
  // (the event log goes to standard output and the newest lines wait).
  if (!semTela) {
    janela.setGeometry(janela.screen()->availableGeometry());
    janela.showMaximized();
  }
  // Qt has already taken its own options (-platform, ...) out of the list.
  std::vector<std::string> parametros;
  const QStringList argumentos = QApplication::arguments();
  for (int i = 1; i < argumentos.size(); ++i) parametros.push_back(argumentos[i].toStdString());
  janela.FormShow(parametros);
  const int resultado = aplicacao.exec();
  aplicacao.janela = nullptr;
  agendadorDoSinal = nullptr;
  return resultado;
}
