#pragma once
// TPexoBase, base of every operation object (emission, event,
// consultation, voiding, cancel-or-void, printing), of the DF-e monitor and
// of the received-document converter. One object serves one step on one
// work row of QZEV_REQANDAMENTO: the pipeline's runner (Operacao,
// server/tipos/uPassosDosTipos.h) opens the operation's context (uContextoOperacao.h: the
// row as read, the company's certificate, the configuration connection,
// clock, waiter and the configuration values), creates the object with
// that context, which stays as it was given for the object's life, runs
// the step and frees it. The step gives back its result
// (uResultadoOperacao.h); its own failure is raised as a EErroPexo
// (uErroPexo.h), which the runner turns into the row's end. What a step
// computes stays in the step or in the operation class that computes it:
// the base only holds the context and offers the services the operations
// share over it: the row's writes, the return lines into qzevsaida, the
// documents, events and DANFE PDFs in qzevnotas, the DF-e register and the
// lot numbers. The request parsers' base is TMensagem (uMensagem.h).
//
// Every table lives in the configuration database (BaseConfiguracao). Values
// that come from outside are always bound as parameters.
//
// The work row's state is written through uAndamentoRequisicao.h, which
// describes its states and moves.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uResultadoOperacao.h"
#include "server/mensagens/uRespostaErp.h"
#include "server/operacoes/uContextoOperacao.h"
#include "server/sefaz/uSefazConversa.h"

// What became of a document to store (GravaRetornoXml).
enum class TGravacaoDocumento {
  Gravado,
  Falhou,  // the database refused it every time (9022)
};

struct TDocumentoGravado {
  TGravacaoDocumento gravacao = TGravacaoDocumento::Gravado;
  std::string motivo;  // the failure's text

  bool Gravado() const { return gravacao == TGravacaoDocumento::Gravado; }
};

// The invoice id as the number column ID_NFCAPA of qzevnotas holds it; a
// text that is not a number is bound as text and simply matches no row.
TValor ValorIdNfCapa(const std::string& idNfCapa);

class TPexoBase {
 public:
  // The work row as read, its company's certificate, connections, clock,
  // waiter and configuration values the runner opened for this operation
  // (uContextoOperacao.h).
  explicit TPexoBase(TContextoOperacao contexto) : FContexto(std::move(contexto)) {}
  TPexoBase(const TPexoBase&) = delete;
  TPexoBase& operator=(const TPexoBase&) = delete;

  const TContextoOperacao& Contexto() const { return FContexto; }
  // The configuration database, where every table of the operations lives
  // (the integration database is the ERP's, which no operation reads).
  const std::shared_ptr<TConexao>& BaseConfiguracao() const { return FContexto.baseConfiguracao; }
  // The work row as the runner read it before the step.
  const TRequisicaoAndamento& Requisicao() const { return FContexto.requisicao; }
  std::int64_t Sequencia() const { return FContexto.sequencia; }
  // `texto` followed by the row's key, its number and `detalhe`, as the
  // row's text and the log say why a request waits or failed:
  // "<texto><key>] - Req: [<number>] - [<detalhe>]".
  std::string TextoDaRequisicao(const char* texto, const std::string& detalhe) const;

  // Writes the named fields of the work row of Sequencia(); a write without
  // a move that names no state expects the row where the step found it.
  // A row found elsewhere is left as it is (std::logic_error); database
  // errors are raised. Nothing to write: nothing is done.
  void AtualizaRequisicao(const TCamposRequisicao& campos);

  // True when the request may have left for SEFAZ before this step: the
  // row held a message sent (XML_ENVIADO) when it was read.
  bool PodeTerSidoEnviada() const { return !Requisicao().xmlEnviado.empty(); }
  // One return line for the ERP (qzevsaida, STATUS 0) for the access key
  // `chave` and, in the same transaction, the work row's fields `campos`
  // (its move out of the state that asked for the line): both are written
  // or neither. When they were not: a failure with 9021 and the refusal's
  // text; nothing is raised.
  TResultadoOperacao GravaRetornoTxt(const std::string& chave, const std::string& linha, int kindRetorno,
                                     TCodigoStatus codigo, const std::string& descricao,
                                     const TCamposRequisicao& campos = {});
  // GravaRetornoTxt; when the line is refused, it is kept on the row (at 8,
  // with the row's code and text of `campos`), and the finalisation pass
  // writes it at the next tick: the refusal (9021 and its text). Database
  // errors of keeping it are logged.
  TResultadoOperacao RespondeOuGuarda(const std::string& chave, const std::string& linha, int kindRetorno,
                                      TCodigoStatus codigo, const std::string& descricao,
                                      const TCamposRequisicao& campos);
  // The row ends at 3 with the code and text. For a kind that answers a
  // failure with a line of its own (the context's answer to the ERP,
  // respostaErp), the row goes to 8 instead with that line kept on it, and
  // the finalisation pass writes it.
  void EncerraComErro(TCodigoPexo codigo, const std::string& descricao);
  // The step's own failure (its code and text). A row on its sending road
  // (taken to be sent, or waiting for its receipt) whose message was sent
  // before the step may be at SEFAZ, whatever failed now: it waits to be
  // settled (taken: 0 with 9013; waiting for the receipt: it stays, with
  // 9013), never answered as failed. Any other row ends (EncerraComErro).
  TResultadoOperacao EncerraFalhaDoPasso(TCodigoPexo codigo, const std::string& descricao);
  // The request may have reached SEFAZ and its outcome is not known: the
  // row goes back to 0 with 9013 and `texto` + key, request and `detalhe`,
  // and the next tick settles it before anything is sent again
  // (`situacao`: the state it waits in; none: it stays where it is).
  TResultadoOperacao
  AguardaDesfecho(const char *texto, const std::string &detalhe,
                  std::optional<TSituacaoRequisicao> situacao =
                      TSituacaoRequisicao::srRecebida);
  // The step's call was put off (EFalhaConversa::Adiada: the program is
  // stopping, or the company's calls to the service are paused): the request
  // is not ended. A row taken to be sent goes back to 0, any other stays
  // where it is; its code stays and its text says why it waits.
  TResultadoOperacao AdiaRequisicao(const EFalhaConversa& falha);
  // What SEFAZ answered settles nothing yet (`codigo`: the service paused,
  // SEFAZ's own failure, or an answer that leaves the request to be asked
  // again): the row waits in `situacao` with SEFAZ's code and `texto` + key,
  // request and SEFAZ's answer, and goes again on the waits of the next
  // attempts (server/esteira/uNovasTentativas.h). The operator is told
  // (`aviso` + the same) once per request, when the code first comes to its
  // row; with no `aviso`, only the log has it.
  TResultadoOperacao AguardaSefaz(TCodigoStatus codigo, const std::string& motivo, const std::string& xmlRetorno,
                                  const char* texto, const char* aviso,
                                  TSituacaoRequisicao situacao = TSituacaoRequisicao::srRecebida);
  // An event's or a voiding's service answered paused or failed on its
  // side (ServicoParalisado): the row waits at 0 (AguardaSefaz) with what
  // the code's row says (EsperaSefaz), and the request is sent again.
  TResultadoOperacao AguardaServicoParalisado(TCodigoStatus codigo, const std::string& motivo,
                                              const std::string& xmlRetorno);
  // What the service answered and where its answer goes.
  struct TRespostaServico {
    TCodigoStatus codigo;             // the service's code
    std::string motivo;               // and text
    std::vector<std::string> campos;  // the ERP's line
    int kindRetorno = kKindNfe;
    std::string chave;       // the access key of the line
    std::string xmlRetorno;  // kept on the row
  };
  // The service answered: its code, text and XML onto the row first; then
  // `armazena` (storing a document; its failure, when it fails); then the
  // ERP's line, with the service's code, written together with the row's
  // move to 9 (and a storing failure's code and text). A refused line is
  // kept on the row (RespondeOuGuarda). The result is a success: the
  // service's code and text, or the storing's (9022) or the line's (9021)
  // failure.
  TResultadoOperacao RespondeServico(const TRespostaServico& resposta,
                                     const std::function<std::optional<TDocumentoGravado>()>& armazena = {});

  // Stores in qzevnotas, for the invoice id, the access key `chave` and
  // the row's company (the id, the NF-e's cNF, may be another NF-e's too:
  // each key has its own row): tipo "N" the authorised NF-e (insert or
  // update), "C" the cancellation event, "E" the last other event (both
  // only on the key's existing row). Four attempts one waiter's second
  // apart; then Falhou. A store failure is not raised.
  // `naMesmaGravacao`, when given, runs after the document's attempt and is
  // committed with it (the row's move to what was stored): each attempt is
  // one transaction, and the pause between attempts holds no lock. Its own
  // errors are raised.
  TDocumentoGravado GravaRetornoXml(const std::string& idNfCapa, const std::string& chave, const std::string& xml,
                                    const std::string& tipo,
                                    const std::function<void(const TDocumentoGravado&)>& naMesmaGravacao = {});
  // Stores the PDF in danfe_nfe of the document row of the id and the
  // work row's key, when both exist (an empty PDF stores nothing). Four
  // attempts; failures are not reported.
  void GravaDanfe(const std::string& idNfCapa, const std::string& pdf);
  // STATUS_EVENTO (the event's code) and ULTIMO_EVENTO of the DF-e
  // register row of the key.
  void AtualizaEvento(const std::string& chave, const std::string& tipoEvento, TCodigoStatus status);
  // Index of the printer in the system's list, ignoring letter case; -1 when
  // absent. `impressoras` is left with the list it was looked up in (empty
  // when the list could not be had).
  int IndexImpressora(const std::string& nome, std::vector<std::string>& impressoras);
  // Next lot number of the row's company (the first is 1).
  int NroLote();

  // The waits of the operation (7 s before authorising, 1 s before each
  // e-mail, 1 s between store attempts) and its clock, the context's;
  // without them: a real sleep and the system's clock.
  void Espera(int milissegundos) const;
  TDateTime Agora() const { return FContexto.agora ? FContexto.agora() : Now(); }

 protected:
  // One attempt of GravaRetornoXml; database errors are raised.
  TDocumentoGravado GravaDocumento(const std::string& idNfCapa, const std::string& chave, const std::string& xml,
                                   const std::string& tipo);
  // The configuration connection (a EErroBanco without one).
  TConexao& Banco() const;
  // The company key of the row: EMITENTE@ID_SERVER@ID_INSTANCIA.
  std::string Empresa() const { return Requisicao().Empresa(); }
  // The step's calls go through the Zandor service: the integration is
  // through it (TIPO_INTEGRACAO "M") and the step's record sends it there.
  bool ModoZandor() const { return FContexto.PeloZandor(); }
  // A failure the step ends without raising, to the context's event log
  // (TContextoOperacao::relataFalha), else to the daily log.
  void RelataFalha(const std::string& linha) const;
  // The program's Work/ folder, where a step writes its files.
  std::string PastaTrabalho() const { return FContexto.configuracao.pastaPrograma + "Work/"; }
  // The context's endpoint choice and SEFAZ channel (uContextoOperacao.h), and
  // the Zandor service reached with the same trust store.
  TWebService LeWebservice(int codigoUf, int ambiente, TConjuntoServicos conjunto, TWebService atual = {}) const {
    return ::LeWebservice(FContexto, codigoUf, ambiente, conjunto, std::move(atual));
  }
  TCanalSefaz CanalSefaz() const { return ::CanalSefaz(FContexto); }
  TConversaZandor ConversaZandor(const TWebService& webService) const {
    return TConversaZandor(webService, FContexto.configuracao.arquivoAutoridadesTls);
  }

 private:
  const TContextoOperacao FContexto;
};

// An error escaped a step: a request that may have left (the row holds a
// message sent, or could not be read) waits to be settled (0, 9013); one
// that certainly did not ends at 3 with 9030 and the error's text, answered
// as any failure. The row is read as it stands now. Database errors are
// raised.
void EncerraFalhaExecucao(const TContextoOperacao& contexto, const std::string& mensagem);
