#pragma once
// The request pipeline of the server. Each request tick runs five passes,
// in this order:
//   intake        qzeventrada rows with STATUS 0 become work rows (the inbox
//                 row is marked read first, its text bounded, then the
//                 reader of its kind runs and the row is taken, 7, with its
//                 work row);
//   sending       work rows at 0 go to their operation (set to 1 first);
//   receipt       emission rows at 2 poll their lot result;
//   printing      rows at 4 are printed (print requests then end at 9, or
//                 at 3 when nothing could be printed);
//   finalisation  emission and e-mail rows at 3 or 8 answer the ERP and end
//                 at 9.
// One row is served at a time on the main thread. Between two rows of a
// long pass (sending, receipt, printing, finalisation) the rest of the
// work runs: the inbox is read, the requests answered in one call
// (events, cancellations, consultations, voidings) are served, the lots
// sent have their results asked for, the rows authorised are printed and
// answered, and a DF-e distribution that came
// due runs; so an NF-e's line comes within a row's time of its
// authorisation, however long the backlog. The sending pass serves the
// companies in turn, one row of each per round. An error that escapes a
// row's reader or operation is reported and recorded on that row, and the
// pass goes on with the next row (see FalhaNaRequisicao). A row the sending
// or the receipt pass leaves waiting where it was is tried again after
// growing waits (uNovasTentativas.h), and no call goes out in a pause SEFAZ
// asked of a company (656, uPausasSefaz.h); both are kept in the
// configuration database, so a start goes on with them (uPausasGravadas.h).
//
//
// A row whose step must wait (an NF-e's seconds between its consultation
// and its sending, the second before a mail) is parked in that wait
// (uLinhasEmEspera.h) instead of sleeping it: the pass goes on with the
// other rows and takes the parked ones up when their time has come, each as
// a row served (the rest of the work runs after it), sleeping only when
// nothing else is ready. A row's call to SEFAZ parks it too while SEFAZ
// answers (uChamadasSimultaneas.h): the calls of different rows are in
// flight together, and a call made outside a row (a lot's result, the
// DF-e distribution) waits for its own answer driving the others' meanwhile.
// At most a set number of rows
// of one authoriser (the state of the key) are in their waits at once
// (SetLimiteEmEspera), a row of a key already in its wait is not started,
// and a pass run outside the rows of another ends only once its parked rows
// have ended, so each tick leaves none behind. A stop (or the loss of the
// configuration database) takes the parked rows up at once, and a sending
// row taken up so makes no call: it waits for its next attempt.
//
// The DF-e timer starts, for each tick, a background thread that only hands
// ProcessaDownloadAutomatico to the main thread and waits for it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uPexoCodigos.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uLinhasEmEspera.h"
#include "server/esteira/uNovasTentativas.h"
#include "server/esteira/uPexoAgenda.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/sefaz/uChamadasSimultaneas.h"
#include "server/operacoes/uEstadoServidor.h"
#include "foundation/requisicao/uSituacaoEntrada.h"

class TRelatorPexo;
class ERequisicaoMovida;

// True while one of the five passes runs (in the program's context).
inline constexpr TValorNoContexto<TEstadoServidor, bool, &TEstadoServidor::processandoVerificacao>
    ProcessandoVerificacao{};

class TdmPexoServicos {
 public:
  // `ambiente` (the settings, their databases, ...) outlives the pipeline.
  TdmPexoServicos(TRelatorPexo& relator, TAgendador& agendador, TAmbienteServidor& ambiente,
                  TCatalogoPexo catalogo);
  // Releases a DF-e thread still waiting for the main thread and joins it.
  ~TdmPexoServicos();
  TdmPexoServicos(const TdmPexoServicos&) = delete;
  TdmPexoServicos& operator=(const TdmPexoServicos&) = delete;

  TTemporizador& tmMonitorDF() { return *FtmMonitorDF; }
  // Turns the DF-e timer on or off; turned on, the log says when its first
  // pass comes.
  void AtivaMonitorDF(bool ligado);
  // The line of the DF-e timer's next pass, its interval after `desde`;
  // nothing while the timer is off or the build has no DF-e distribution.
  void AnunciaProximaConsultaDFe(TDateTime desde);
  // Asked before each row a pass serves: the pass ends when it says false
  // (the configuration database is no longer this server's). Without it
  // every row is served.
  void SetPodeServir(std::function<bool()> podeServir) { podeServir_ = std::move(podeServir); }
  // Reads the companies again for a row whose company has no certificate
  // loaded, before it is refused (TContextoOperacao::releEmpresas).
  void SetReleEmpresas(std::function<void(const std::string&)> rele) { releEmpresas_ = std::move(rele); }
  // The companies (CNPJ@ID_SERVER@ID_INSTANCIA) whose inbox rows the intake
  // leaves waiting, untouched (a certificate that expired: no request is
  // refused for it).
  void SetEmpresasEmEspera(std::set<std::string> empresas) { empresasEmEspera_ = std::move(empresas); }
  // How many rows of one authoriser may be in their waits at once (the
  // settings' number, read by SetaParametros).
  void SetLimiteEmEspera(int limite) { esperas_.SetLimite(limite); }
  int LimiteEmEspera() const { return esperas_.Limite(); }
  // The row a pass is serving: its step's line, its company and since when
  // (none between rows).
  struct TAtendimento {
    std::string descricao;
    std::string empresa;
    TDateTime desde = 0;
  };
  // With several rows under way (parked in their waits or calls), the one
  // under way the longest.
  std::optional<TAtendimento> Atendimento() const;
  // What waits to be served (DescrevePendentes), as last counted between the
  // rows of the pass under way; none between passes.
  const std::optional<std::string>& PendentesNoPasso() const { return pendentesNoPasso_; }
  // What the pipeline was handed from the program's context.
  TAmbienteServidor& Ambiente() const { return ambiente_; }
  int PosicaoCertificado() const { return iPvPosicaoCert; }

  // Dirty-read isolation on the configuration connection, the DF-e
  // rotation back to the turn kept in the database (the first company when
  // none is kept, or the one kept is no longer served), and the rows of one
  // authoriser in their waits at once (ESPERAS_POR_AUTORIZADOR, or the
  // server's own).
  void SetaParametros();
  // Work rows an earlier run left half served, called only once this
  // server holds the configuration database (TPexoMenu takes it first), so
  // no live server's rows are among them: those the sending pass had
  // taken (state 1) go back to 0, with 9013 when their message had gone out,
  // so each operation settles them with SEFAZ before sending again; e-mails
  // cut short (9 with 9920) are sent again; the pauses SEFAZ asked that
  // last are in force again.
  void RecuperaRequisicoesInterrompidas();

  // The five passes of a request tick.
  void BuscaRequisicoes();
  void ProcessaEnvio();
  void ProcessaRetorno();
  void ProcessaImpressao();
  void ProcessaFinalizacao();

  // Takes the inbox row, only while its count still holds this read
  // (TomaEntrada): in its STATUS, or in its count alone for a text the
  // intake will not read.
  void AtualizaEntrada(std::int64_t idEnvio, int leitura, TTomadaEntrada onde = TTomadaEntrada::NoStatus);
  // The log line of a stop: what the next start finds to serve.
  void RegistraPendentes();
  // What waits to be served, as that line counts it ("requisições do ERP não
  // lidas: [n] - a enviar: [n] …"). Database errors are raised.
  std::string DescrevePendentes();
  void GravaMensagemLog(const std::string& mensagem, bool critico);

  // The DF-e timer's handler, and the work it hands to the main thread.
  void tmMonitorDFTimer();
  void ProcessaDownloadAutomatico(const std::string& cnpj);

 private:
  struct TTarefaDFe {
    std::thread thread;
    std::atomic<bool> terminada{false};
  };

  // A work row as the passes see it.
  struct TLinhaAndamento {
    std::int64_t sequencia = 0;
    std::string tipoKind;
    std::string chaveNfe;
    std::string emitente;  // EMITENTE: the company's CNPJ
    // Since when it waits in its state for its next attempts (none on its
    // first), for the step (TContextoOperacao::aguardaDesde).
    std::optional<TDateTime> aguardaDesde{};
  };

  // The pass whose rows are being served: what runs between them leaves
  // that pass out (EntreLinhas).
  enum class TPassoDaVez { Envio, Retorno, Impressao, Finalizacao };
  // The sending pass over the rows of `sql`: in rounds, each a new read of
  // the rows, one row of each company per round (in their order of
  // arrival); a row is served once in a pass. Between rows (unless this
  // runs between the rows of another pass) EntreLinhas.
  void ServeEnvio(const std::string& sql);
  // Serves one row of the sending pass.
  void ServeLinhaEnvio(TLinhaAndamento linha, TNovasTentativas& tentativas);
  // Starts `serve`, the step of `linha`, where it can park in its waits;
  // false (nothing started) while its group has its rows in their waits, or
  // a row of its key is in its wait.
  bool IniciaLinha(const TLinhaAndamento& linha, const std::string& grupo, std::function<void()> serve);
  // The end of a pass run outside the rows of another: its parked rows are
  // taken up as their time comes, `passo`'s between-rows work running
  // between them, sleeping only until the first one's time; a stop takes
  // them all up at once.
  void EsgotaEsperas(TPassoDaVez passo);
  // Takes up a parked row whose call ended or whose time came; with none,
  // waits for the first of them (the calls in flight driven meanwhile) and
  // takes it up.
  void RetomaProxima();
  // The rest of the work, between two rows of `passo`: the inbox, the
  // requests answered in one call, the printing and the finalisation of
  // what the pass moved on (those `passo` does not run itself), the calls
  // handed to the main thread (the DF-e distribution), and the backlog
  // counted for the status line and the journal. Does nothing when it is
  // already running (the passes it runs do not call it).
  void EntreLinhas(TPassoDaVez passo);
  // A stop was asked, or the configuration database is no longer this
  // server's (SetPodeServir): a pass serves no more rows.
  bool PassoInterrompido() const { return agendador_.ParadaPedida() || (podeServir_ && !podeServir_()); }
  // Counts the backlog for the status line; says it in the journal at most
  // once a minute of the program's clock.
  void AnotaPendentes();
  // Runs one pass over the rows of `sql` on the configuration connection
  // (adapted to its kind): flag, start and end log lines, each row.
  template <class TServe>
  void ExecutaPasso(const std::string& sql, const char* inicio, const char* fim, TServe serve);
  // The same over work rows (the columns of TLinhaAndamento), the companies
  // in turn; `serve` says whether it served the row, and EntreLinhas(passo)
  // follows each row served.
  template <class TServe>
  void ExecutaPassoAndamento(const std::string& sql, const char* inicio, const char* fim, TPassoDaVez passo,
                             TServe serve);
  // The work rows `sql` reads now, less those the sending pass served
  // between the rows of the sending pass under way (the only pass whose
  // rows what runs between them may serve).
  std::vector<TLinhaAndamento> LeLinhasAndamento(const std::string& sql);
  // One inbox row at `status`: its read counted (unless its reads are
  // spent), the size of its text asked of the database, the text read only
  // within the bounds (a row past its reads only as far as its first line),
  // then handed to the reader of its kind or refused.
  void AtendeEntrada(std::int64_t idEnvio, int status);
  // Hands a request text to the reader of its kind; `leitura` is the number
  // of this read (a work row that cannot be written on the last one gives
  // the row up).
  void LeRequisicao(const TTipoRequisicao& tipo, std::int64_t idEnvio, const std::string& empresa,
                    const std::string& texto, int leitura);
  // Runs an operation on a work row of `tipo`, the kind's answer to the ERP
  // in its context: its result. When this build has no such operation
  // nothing runs: a failure without code or text.
  // `encerraFalha`: an escaping error ends the row by the after-send policy.
  // `aguardaDesde`: since when the row waits for its next attempts.
  TResultadoOperacao ExecutaOperacao(const TTipoRequisicao& tipo, const TOperacaoRequisicao& operacao,
                                     std::int64_t sequencia, bool encerraFalha = false,
                                     std::optional<TDateTime> aguardaDesde = {});
  // A request refused at the intake, before its parser read it: a work row
  // of `tipoKind` with the refusal, answered as the kind answers a failure.
  // It has no key yet, so its row and line carry the ERP's ID_ENVIO in its
  // place. A row that cannot be written leaves the inbox row as it is, or
  // gives it up on its last read. A text refused unread keeps less than
  // its `inicio` on the row: the line takes the fields that name the
  // request (an event's type, a voiding's range) from that start.
  void RecusaNaEntrada(std::int64_t idEnvio, const std::string& empresa, const std::string& tipoKind,
                       const std::string& texto, const EErroPexo& recusa, int leitura,
                       TTomadaEntrada onde = TTomadaEntrada::NoStatus, const std::string& inicio = {});
  // The inbox row given up: taken (7, or in its count) with a line that
  // says so.
  void DesisteDaEntrada(std::int64_t idEnvio, int leitura, TTomadaEntrada onde = TTomadaEntrada::NoStatus);
  // The ERP's line kept on a row of the other kinds, written with its end.
  void RespondePendente(std::int64_t sequencia);
  void ReenviaEmailsInterrompidos();
  // The step of `passo` for the kind of the query's row, when this build
  // has its operation.
  const TPassoDoTipo* PassoDaLinha(const TLinhaAndamento& linha, TPassoDoTipo TTipoRequisicao::*passo) const;
  // Runs that step on the row; an error that escapes it ends the row at the
  // step's state for failures. None when the kind has no such step.
  std::optional<TResultadoOperacao> ServeLinha(const TLinhaAndamento& linha, TPassoDoTipo TTipoRequisicao::*passo);
  // The step's event line, its operation, its report and the row's end.
  TResultadoOperacao ExecutaPassoDaLinha(const TPassoDoTipo& passo, const TLinhaAndamento& linha);
  // The row was served: when it still waits in the state of `tentativas`,
  // its next attempt is kept and shown on its text.
  void AgendaNovaTentativa(TNovasTentativas& tentativas, std::int64_t sequencia,
                           std::optional<TDateTime> naoAntesDe);
  // What is kept of rows that no longer wait where they did is forgotten.
  void EsqueceTentativasMovidas();
  // The pauses an earlier run kept, back in force (RestauraPausas).
  void RecuperaPausas();
  // An error escaped the work row: report it and record it on the row, which
  // moves to `situacao` with 9030 (cpFalhaExecucao).
  // A guarded write found its row moved by another writer: the row is left
  // to it, and the log says so; the ERP is not answered for it.
  void DeixaRequisicaoMovida(const ERequisicaoMovida& erro);
  void FalhaNaRequisicao(std::int64_t sequencia, TSituacaoRequisicao situacao);
  void AtualizaSituacao(std::int64_t sequencia, TSituacaoRequisicao situacao,
                        const std::string &descricao);
  void RecolheTarefasTerminadas();
  // The place in lstCNPJ of the company whose turn is kept (uVezDFe.h); 0
  // when none is kept, it is not in the list or it cannot be read (logged).
  int PosicaoDaVezGravada();
  // Keeps the company whose pass comes next; a failure is logged and the
  // rotation goes on.
  void GravaVez(const std::string& cnpj);
  std::shared_ptr<TConexao> ConexaoConfiguracao() const { return ambiente_.ConexaoConfiguracao(); }

  TRelatorPexo& relator_;
  TAgendador& agendador_;
  TAmbienteServidor& ambiente_;
  TCatalogoPexo catalogo_;
  std::unique_ptr<TTemporizador> FtmMonitorDF;
  // The work rows each pass serves.
  const std::string sqlEnvio_;
  // The sending pass's rows of the kinds answered in one call (no receipt
  // to wait for): served between the rows of the other passes.
  const std::string sqlEnvioImediato_;
  const std::string sqlRetorno_;
  const std::string sqlImpressao_;
  const std::string sqlFinalizacao_;
  int iPvPosicaoCert = 0;
  // Whether iPvPosicaoCert was set from the turn kept in the database
  // (uVezDFe.h) since the companies were read.
  bool vezLida_ = false;
  std::list<TTarefaDFe> tarefasDFe_;
  // When the DF-e timer last went off: its next pass comes an interval later.
  std::optional<TDateTime> disparoDFe_;
  std::function<bool()> podeServir_;
  std::function<void(const std::string&)> releEmpresas_;
  std::set<std::string> empresasEmEspera_;
  std::list<TAtendimento> atendimentos_;  // the rows under way, oldest first
  // EntreLinhas runs; the rows its sending pass served, which the sending
  // pass under way leaves.
  bool entreLinhas_ = false;
  std::set<std::int64_t> servidasEntreLinhas_;
  std::optional<std::string> pendentesNoPasso_;
  std::optional<TDateTime> pendentesDitos_;  // when the journal last said them
  // The rows parked in their waits, and the keys of the rows started there.
  TLinhasEmEspera esperas_;
  std::multiset<std::string> chavesEmEspera_;
  // The calls of the parked rows in flight together, this thread's while
  // the pipeline lives.
  TChamadasSimultaneas chamadas_;
  // The pauses SEFAZ asked of the companies' calls, each kept as it starts.
  std::shared_ptr<TPausasSefaz> pausas_ = std::make_shared<TPausasSefaz>();
};
