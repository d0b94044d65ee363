#pragma once
// The service side of the server's main window: start-up (settings, both
// databases, schema version, system parameters, timer intervals, "/AUTO"),
// activation with the companies' certificates (and why one did not start
// the service), deactivation, the daily backup window, the removal of old
// daily logs, and the window state the buttons and the status bar show.
// The window (app/) is a thin layer that shows this state and forwards its
// buttons; the tests drive it directly.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/texto/uResultadoOperacao.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uFalhaAtivacao.h"
#include "server/esteira/uPexoAgenda.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoPrincipal.h"
#include "server/esteira/uPosseBanco.h"
#include "server/esteira/uPexoSaidaEventos.h"
#include "server/esteira/udmPexoServicos.h"

inline constexpr const char* kTextoServicoParado = "Serviço parado";
inline constexpr const char* kTextoServicoAtivado = "Serviço ativado";
// Status bar text of the version (the window shows it right-aligned).
std::string TextoVersao();

class TCertificado;

class TPexoMenu {
 public:
  // Creates the event log's service, the pipeline and the backup timer over
  // the settings and data modules of `ambiente`, which outlives the service.
  TPexoMenu(TSaidaEventos& saida, TAgendador& agendador, TAmbienteServidor& ambiente,
            TCatalogoPexo catalogo = CatalogoPexo());
  // Stops the timers, gives the configuration database up (when this
  // server holds it) and frees the pipeline.
  ~TPexoMenu();
  TPexoMenu(const TPexoMenu&) = delete;
  TPexoMenu& operator=(const TPexoMenu&) = delete;

  // The start-up once the window shows, with the program's command-line
  // parameters (without the program name).
  void FormShow(const std::vector<std::string>& parametros);
  // Opens both databases and points the data modules and the pipeline at
  // them. False when either did not open; each failure is reported once
  // until a different one, or a success, comes.
  bool AbreConexao();
  void VerificaVersao();
  bool CarregaConfiguracao();
  void ConfiguraParametros();

  void btnAtivarClick();
  void btnDesativarClick();
  // Loads every company's certificate; one that expired is not loaded
  // (its company's requests wait in the inbox). With `avisaValidade` (the
  // activation: start-up, reload) a certificate that ends within 30 days is
  // said too.
  void CarregaCertificados(bool avisaValidade = false);
  // Once a day (from the backup timer) after an activation: the
  // certificates that end within 30 days are said again, and one that
  // expired meanwhile is said and unloaded.
  void AvisaValidadeDoDia();
  void CarregaImpressoras();
  void tmrBackupTimer();
  // Removes the daily logs older than DIAS_LOG days, once a day.
  void RemoveLogsVencidos();

  // Why the last activation did not start the service (nenhuma after one
  // that did, and before any).
  TFalhaAtivacao FalhaAtivacao() const { return falhaAtivacao_; }
  // Called when the service asks the program to end whatever its mode (the
  // hold found lost during a call): the program ends as a stop ends it.
  void SetAoEncerrar(std::function<void(const std::string& motivo)> aviso) { aoEncerrar_ = std::move(aviso); }
  // Called under "/AUTO" once an activation failed and its line is written
  // (at start-up, or when the backup window ends): the program ends then.
  void SetAoFalharInicioAutomatico(std::function<void(TFalhaAtivacao)> aviso) {
    aoFalharInicioAutomatico_ = std::move(aviso);
  }
  // The program's last lines: what the next start finds to serve (with the
  // configuration database open and not another server's), then why it
  // ends ("sinal SIGTERM", "Sair").
  void RegistraEncerramento(const std::string& motivo);

  // Window state.
  const std::string& StatusServico() const { return status_; }
  bool AtivarVisivel() const { return ativarVisivel_; }
  bool AtivarHabilitado() const { return ativarHabilitado_; }
  bool DesativarVisivel() const { return !ativarVisivel_; }
  bool AtivaAutomatico() const { return AtivaAutomatico_; }
  // Called after every change of the window state.
  void SetAoMudarEstado(std::function<void()> aviso) { aoMudarEstado_ = std::move(aviso); }

  TPexoPrincipal& Principal() { return principal_; }
  TdmPexoServicos& dmPexoServicos() { return servicos_; }
  TTemporizador& tmrBackup() { return *FtmrBackup; }
  // The hold of the configuration database, taken by the first activation
  // and kept until the program ends (also while the service is stopped);
  // its timer renews it.
  const TPosseBanco& Posse() const { return posse_; }
  TTemporizador& tmrPosse() { return *FtmrPosse; }
  void tmrPosseTimer();

  // The reload (SIGHUP, "systemctl reload"): what "Desativar" and "Ativar"
  // do, with the system parameters read again, once no pass serves a row;
  // a service that was stopped only reads the parameters. Its timer looks
  // again until then.
  void PedeReleitura();
  TTemporizador& tmrReleitura() { return *FtmrReleitura; }
  void tmrReleituraTimer();
  // Under a service manager (AvisoSystemd): from the main loop, the word
  // that the program goes on, and what waits (outside the passes).
  TTemporizador& tmrVigia() { return *FtmrVigia; }
  void tmrVigiaTimer();
  // The line the service manager shows: the service's state, what waits
  // to be served and when the next DF-e distribution comes. The counts are
  // read only between the passes, outside a transaction.
  std::string SituacaoParaSistema();

 private:
  void MudaEstado(const std::string& status, bool ativarVisivel);
  void DesabilitaAtivar();
  void GravaEvento(const std::string& mensagem, bool critico) { principal_.GravaEvento(mensagem, critico); }
  void FalhaAoAbrir(const std::string& mensagem);
  // The activation's checks before the certificates: the configuration
  // database is open and PATH_CA can be read.
  TFalhaAtivacao VerificaAtivacao();
  // The inbox rows that wait because their company has no certificate
  // loaded, one line per company (of those listed, when a list is given).
  void ListaRequisicoesSemCertificado(const std::set<std::string>* empresasListadas = nullptr);
  void FalhouAtivacao(TFalhaAtivacao falha);
  // Takes the configuration database for this server, or says who holds it.
  TFalhaAtivacao TomaPosse();
  // Renews the hold when it is due (between the rows of a pass): false once
  // another server holds the database, after PerdeuPosse.
  bool PodeServir();
  // The hold passed to another server: the service stops.
  void PerdeuPosse();
  // From the wait of every call of the main thread: the hold is renewed
  // when due however long the call waits; found lost, the call is cut as
  // a stop cuts it and the program ends.
  void RenovaDuranteChamada();
  // From the same wait: the call under way in the service manager's line
  // (at its start and every 30 seconds of the program's clock), and a call
  // still waiting after a minute said once, and once more when it ends.
  void AcompanhaChamada();
  void FimDaChamada();
  // The company, service, host and since when of the call under way, with
  // the row it serves.
  std::string DescreveChamada();
  // The companies read again for a row of `empresa` with no certificate.
  void ReleEmpresas(const std::string& empresa);
  void AvisaValidade(const std::string& rotulo, const std::string& cnpj, const TCertificado& certificado);
  static std::string TextoCertificadoVencido(const TCertificado& certificado);
  // The DF-e timer's rotation for the companies loaded.
  void AjustaRodizioDFe();
  void Releitura();

  TAgendador& agendador_;
  TAmbienteServidor& ambiente_;
  // The pipeline reports to the event log's service and the service's tick
  // runs the pipeline's passes: the service is made first, with the
  // pipeline that is made next, and ends last.
  TPexoPrincipal principal_;
  TdmPexoServicos servicos_;
  std::unique_ptr<TTemporizador> FtmrBackup;
  TPosseBanco posse_;
  std::unique_ptr<TTemporizador> FtmrPosse;
  std::unique_ptr<TTemporizador> FtmrReleitura;
  std::unique_ptr<TTemporizador> FtmrVigia;
  // Installed for the life of the service, on the thread that makes it (the
  // main one, whose calls are the passes').
  TAcompanhamentoChamadas acompanhamento_;
  // The call under way on the main thread (since when, its address), whether
  // it was said as long, and when its line was last sent.
  std::optional<TDateTime> chamadaDesde_;
  std::string chamadaUrl_;
  bool chamadaAvisada_ = false;
  std::optional<TDateTime> situacaoNaChamada_;
  // The last failure to renew the hold that was reported ("" after a
  // renewal), so that a database down reports it once.
  std::string falhaRenovacao_;
  bool perdeuPosse_ = false;
  bool AtivaAutomatico_ = false;
  std::string status_ = kTextoServicoParado;
  bool ativarVisivel_ = true;
  bool ativarHabilitado_ = true;
  std::function<void()> aoMudarEstado_;
  std::function<void(TFalhaAtivacao)> aoFalharInicioAutomatico_;
  std::function<void(const std::string&)> aoEncerrar_;
  TFalhaAtivacao falhaAtivacao_ = TFalhaAtivacao::nenhuma;
  // The day whose old logs were last removed.
  long long diaLogsRemovidos_ = -1;
  // The companies whose certificate did not load at the last activation
  // (their CNPJ and name, and why), and the name of every company's key.
  struct TEmpresaSemCertificado {
    std::string cnpj, nome, motivo;
  };
  std::vector<TEmpresaSemCertificado> semCertificado_;
  std::vector<std::pair<std::string, std::string>> nomesEmpresas_;
  // The companies whose certificate expired, whose requests wait.
  std::set<std::string> empresasEmEspera_;
  // The day the certificates' expiry was last looked at (-1: before the
  // first activation).
  long long diaAvisoValidade_ = -1;
  // The last failure to open a database that was reported ("" after a
  // success), so that a retry at every backup tick reports each kind once.
  std::string falhaAbertura_;
  // The last opening of the configuration database, whose failure the
  // activation names.
  TResultadoOperacao aberturaConfiguracao_{};
};
