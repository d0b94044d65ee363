// The server program: one unattended window that runs the NF-e service.
//   TezmoNFeServer [/AUTO] [-platform offscreen] [--help] [--version]
// Without a display (-platform offscreen, or no DISPLAY/WAYLAND_DISPLAY) the
// window is not shown and the event log goes to standard output (each line
// with its priority when that is systemd's journal). SIGINT and
// SIGTERM end the program as "Sair" does, ending no request, at any moment
// (also during the start-up); both ends are the log's last line. SIGHUP reads
// the parameters and companies again, between rows.
// Under /AUTO an activation that cannot serve ends it with a status of its
// own (TFalhaAtivacao, uFalhaAtivacao.h); any other argument ends it at once
// with status 2.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPrinterInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uTraducaoQt.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uHeapProcesso.h"
#include "foundation/texto/uOpcoesPrograma.h"
#include "foundation/texto/uPastaPrograma.h"
#include "server/app/uFiltroMensagensQt.h"
#include "server/app/uPexoMenuJanela.h"
#include "server/app/uSaidaJornal.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uFalhaAtivacao.h"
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
      // no exception may leave Qt's event loop: the window reports it
      if (janela) janela->EventosException(std::current_exception());
      return false;
    }
  }
};

// The exit statuses come from the failures' own table.
TAjudaPrograma Ajuda() {
  std::string notas =
      "Arquivos na pasta do programa: TezmoNFeConexao.dat, TezmoNFe.chave, Log/, Work/ e var/ (o banco SQLite).\n"
      "Instalado pelo pacote (em " + std::string(kPastaProgramasPacote) + "): TezmoNFeConexao.dat em " +
      kPastaConfiguracaoPacote + ", os demais em " + kPastaDadosPacote + ".\n"
      "Código de saída 2 para uma opção desconhecida. Com /AUTO, quando o serviço não pode ser ativado\n"
      "(ou o banco de configuração passa a outro servidor):\n";
  for (const TDescricaoFalha& falha : kFalhasAtivacao)
    notas += "  " + std::to_string(static_cast<int>(falha.falha)) + " " + falha.texto + "\n";
  notas +=
      "SIGTERM ou SIGINT: termina sem encerrar nenhuma requisição (a chamada em andamento fica a confirmar com a\n"
      "SEFAZ, a não feita para o próximo início), com código 0.\n"
      "SIGHUP (systemctl reload): lê de novo os parâmetros e as empresas, entre as requisições.";
  return {"TezmoNFeServer", kVersaoSistema, "servidor de NF-e: atende as requisições do ERP (qzeventrada)",
          {{"/AUTO", "", "ativa o serviço ao iniciar (sem ninguém à frente: como serviço do sistema)"},
           {"-platform", "offscreen", "sem janela; o log de eventos vai para a saída padrão (o padrão sem DISPLAY)"}},
          notas};
}

// Without a display and without a platform chosen, Qt would abort: the
// program then runs on the offscreen platform, as a service does.
void SemTelaUsaOffscreen(int argc, char* argv[]) {
  const auto definida = [](const char* nome) {
    const char* valor = std::getenv(nome);
    return valor && *valor;
  };
  if (definida("DISPLAY") || definida("WAYLAND_DISPLAY") || definida("QT_QPA_PLATFORM")) return;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The signal handler asks the running pass to stop on SIGINT and SIGTERM
// (its call to SEFAZ is cut, or not made) and writes the signal's number to
// this socket pair; the loop (or a pump of the start-up) reads it and ends
// the program, or reads the parameters again on SIGHUP.
int sinalRecebido[2] = {-1, -1};
std::atomic<TAgendador*> agendadorDoSinal{nullptr};

void AoReceberSinal(int sinal) {
  if (sinal != SIGHUP)
    if (TAgendador* agendador = agendadorDoSinal.load()) agendador->PedeParada();
  const char byte = static_cast<char>(sinal);
  [[maybe_unused]] const ssize_t escrito = ::write(sinalRecebido[0], &byte, 1);
}

void EncerraComSinais(QApplication& aplicacao, TfrmPexoMenu& janela) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sinalRecebido) != 0) return;
  auto* aviso = new QSocketNotifier(sinalRecebido[1], QSocketNotifier::Read, &aplicacao);
  QObject::connect(aviso, &QSocketNotifier::activated, &aplicacao, [&janela] {
    char sinal = 0;
    if (::read(sinalRecebido[1], &sinal, 1) != 1) sinal = SIGTERM;
    if (sinal == SIGHUP) {
      janela.Releitura();
      return;
    }
    janela.Encerra(std::string("sinal ") + (sinal == SIGINT ? "SIGINT" : "SIGTERM"));
  });
  struct sigaction acao {};
  acao.sa_handler = AoReceberSinal;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  sigaction(SIGINT, &acao, nullptr);
  sigaction(SIGTERM, &acao, nullptr);
  sigaction(SIGHUP, &acao, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  const TAjudaPrograma ajuda = Ajuda();
  if (const auto status = TrataOpcoesPadrao(ArgumentosDoPrograma(argc, argv), ajuda, std::cout)) return *status;
  SemTelaUsaOffscreen(argc, argv);
  FiltraMensagensQt();
  MantemHeapDoProcesso();
  // The program's state, ended after everything that uses it.
  TContextoPrograma contexto;
  TAplicacaoServidor aplicacao(argc, argv);
  const std::vector<std::string> parametros = ArgumentosSemOpcoesQt();
  if (const auto status = RecusaOpcoesDesconhecidas(parametros, ajuda, std::cerr)) return *status;
  CarregaTraducaoQt(aplicacao);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName(QString::fromUtf8("Vorquel NFe Tezmo Server"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("Vorquel NFe Tezmo Server"));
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
  EncerraComSinais(aplicacao, janela);
  const bool semTela = QGuiApplication::platformName() == "offscreen";
  janela.Principal().SetEcoNaSaida(semTela);
  janela.Principal().SetSaidaNoJornal(SaidaEhJornal());
  // Opened maximised; the geometry also covers displays without a window
  // manager, where maximising does nothing. Without a display nobody can see
  // the window: it is not shown, so nothing is laid out or painted for it
  // (the event log goes to standard output and the newest lines wait).
  if (!semTela) {
    janela.setGeometry(janela.screen()->availableGeometry());
    janela.showMaximized();
  }
  janela.FormShow(parametros);
  // An end asked during the start-up (a signal read by one of its pumps, an
  // activation that failed) came before any loop could leave.
  const int resultado = janela.EncerramentoPedido() ? janela.StatusEncerramento() : aplicacao.exec();
  janela.RegistraEncerramento();
  aplicacao.janela = nullptr;
  agendadorDoSinal = nullptr;
  return resultado;
}
