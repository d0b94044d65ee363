#pragma once
// TPexoBase, base of every operation object (emission, event,
// consultation, voiding, cancel-or-void), of the DF-e monitor and of the
// received-document converter. One object serves one work row of
// QZEV_REQANDAMENTO: the pipeline's runner (Operacao, uPexoCatalogo.h)
// creates it, hands it the operation's context (uContextoOperacao.h: the
// row's SEQUENCIA, both connections, clock, waiter and the configuration
// values it reads), runs it and frees it. An operation's own failure is
// raised as a TErroPexo (uErroPexo.h), which the runner turns into the
// row's end. The base reads the row, writes its state and result, writes
// return lines into qzevsaida, stores documents, events and DANFE PDFs in
// qzevnotas, and updates the DF-e register. It also carries the endpoint
// choice, the lot numbers and the client-certificate hook of the SOAP calls
// (defined beside the SOAP caller). The request parsers' base is TMensagem
// (uMensagem.h).
//
// Every table lives in the configuration database (BaseIntegracao). Values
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
#include "foundation/dados/uDadosTransacao.h"

#include "foundation/texto/uDataHora.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/operacoes/uContextoOperacao.h"
#include "server/mensagens/uMensagem.h"
#include "server/sefaz/uSefazConversa.h"

class TCertificado;
class TWebService;

// What became of a document to store (GravaRetornoXml).
enum class TGravacaoDocumento {
  Gravado,
  Falhou,     // the database refused it every time (CStat 9022)
  OutraChave  // the row of that id holds another NF-e, left as it is (CStat 9022)
};

// The invoice id as the number column ID_NFCAPA of qzevnotas holds it; a
// text that is not a number is bound as text and simply matches no row.
TValor ValorIdNfCapa(const std::string& idNfCapa);

class TPexoBase {
 public:
  TPexoBase();
  ~TPexoBase();
  TPexoBase(const TPexoBase&) = delete;
  TPexoBase& operator=(const TPexoBase&) = delete;

  const std::shared_ptr<TCertificado>& Certificado() const { return FCertificado; }
  void SetCertificado(std::shared_ptr<TCertificado> valor) { FCertificado = std::move(valor); }
  // The work row, connections, clock, waiter and configuration values the
  // runner hands this operation (uContextoOperacao.h).
  const TContextoOperacao& Contexto() const { return FContexto; }
  // The row's values and the certificate are taken from the context.
  void SetContexto(TContextoOperacao contexto);
  void SetConfiguracao(TConfiguracaoOperacao configuracao) { FContexto.configuracao = std::move(configuracao); }
  const std::shared_ptr<TConexao>& BaseTezmo() const { return FContexto.baseTezmo; }
  void SetBaseTezmo(std::shared_ptr<TConexao> valor) { FContexto.baseTezmo = std::move(valor); }
  const std::shared_ptr<TConexao>& BaseIntegracao() const { return FContexto.baseIntegracao; }
  void SetBaseIntegracao(std::shared_ptr<TConexao> valor) { FContexto.baseIntegracao = std::move(valor); }
  TWebService& WebService() const { return *FWebService; }
  int Kind() const { return FKind; }
  void SetKind(int valor) { FKind = valor; }
  const std::string& ChaveNfe() const { return FChaveNfe; }
  void SetChaveNfe(const std::string& valor) { FChaveNfe = valor; }
  std::int64_t Sequencia() const { return FContexto.sequencia; }
  void SetSequencia(std::int64_t valor) { FContexto.sequencia = valor; }
  const std::string& TipoKind() const { return FTipoKind; }
  void SetTipoKind(const std::string& valor) { FTipoKind = valor; }
  const std::string& IdNfCapa() const { return FIdNfCapa; }
  void SetIdNfCapa(const std::string& valor) { FIdNfCapa = valor; }
  int Situacao() const { return FSituacao; }
  void SetSituacao(int valor) { FSituacao = valor; }
  const std::string& Xml() const { return FXml; }
  void SetXml(const std::string& valor) { FXml = valor; }
  const std::string& CStat() const { return FCStat; }
  void SetCStat(const std::string& valor) { FCStat = valor; }
  const std::string& XMotivo() const { return FXMotivo; }
  void SetXMotivo(const std::string& valor) { FXMotivo = valor; }
  const std::string& Versao() const { return FVersao; }
  void SetVersao(const std::string& valor) { FVersao = valor; }

  // Writes the named fields of the work row of Sequencia(); database
  // errors are raised. Nothing to write: nothing is done.
  void AtualizaRequisicao(const TCamposRequisicao& campos);

  // True once the request may have left for SEFAZ: the row held a message
  // sent (XML_ENVIADO) when it was read, or this operation wrote one.
  bool PodeTerSidoEnviada() const { return FEnviada; }
  // An error escaped the operation: a request that may have left waits to
  // be settled (0, 9013); one that certainly did not ends at 3 with 9030
  // and the error's text, answered as any failure. Database errors of
  // this step are raised.
  void EncerraFalhaExecucao(const std::string& mensagem);
  // One return line for the ERP (qzevsaida, STATUS 0) and, in the same
  // transaction, the work row's fields `campos` (its move out of the state
  // that asked for the line): both are written or neither. True when they
  // were; a failure leaves CStat "9021" and its text; nothing is raised.
  bool GravaRetornoTxt(const std::string& linha, int kindRetorno, const std::string& codigo,
                       const std::string& descricao, const TCamposRequisicao& campos = {});
  // GravaRetornoTxt; when the line is refused, it is kept on the row (at 8,
  // with the row's code and text of `campos`), and the finalisation pass
  // writes it at the next tick. Database errors of keeping it are logged.
  void RespondeOuGuarda(const std::string& linha, int kindRetorno, const std::string& codigo,
                        const std::string& descricao, const TCamposRequisicao& campos);
  // The row ends at 3 with the code and text; always false (the result of
  // an operation that failed before or without an answer). The ERP's line
  // of the failure, for the kinds that answer one, is kept on the row and
  // written by the finalisation pass.
  bool EncerraComErro(TCodigoPexo codigo, const std::string& descricao);
  // The request may have reached SEFAZ and its outcome is not known: the
  // row goes back to 0 with 9013 and `texto` + key, request and `detalhe`,
  // and the next tick settles it before anything is sent again. Always
  // false.
  bool AguardaDesfecho(const char* texto, const std::string& detalhe);
  // The service answered (CStat(), XMotivo()): its code, text and
  // `xmlRetorno` onto the row first; then `armazena` (storing a document;
  // it may leave 9022 in CStat()); then the ERP's line of `campos`, with the
  // service's code, return kind Kind(), written together with the row's
  // move to 9 (and a storing failure's code and text). A refused line is
  // kept on the row (RespondeOuGuarda). Always true: the service answered.
  bool RespondeServico(const std::vector<std::string>& campos, const std::string& xmlRetorno,
                       const std::function<void()>& armazena = {});

  // Stores in qzevnotas, for the invoice id and the company: tipo "N" the
  // authorised NF-e (insert or update), "C" the cancellation event, "E" the
  // last other event (both only on an existing row). A row of that id that
  // holds another access key is never written (OutraChave, with a text
  // naming both keys). Four attempts one waiter's second apart; then
  // Falhou. Both failures leave CStat "9022"; nothing is raised.
  TGravacaoDocumento GravaRetornoXml(const std::string& idNfCapa, const std::string& xml, const std::string& tipo);
  // Stores the PDF file in danfe_nfe of the document row, when both exist.
  // Four attempts; failures are not reported.
  void GravaDanfe(const std::string& idNfCapa, const std::string& arquivoPdf);
  // STATUS_EVENTO and ULTIMO_EVENTO of the DF-e register row of ChaveNfe().
  // A status that is not a whole number raises std::invalid_argument.
  void AtualizaEvento(const std::string& tipoEvento, const std::string& status);
  // Index of the printer in the system's list, ignoring letter case; -1 when
  // absent.
  int IndexImpressora(const std::string& nome);

  // --- Endpoints, lot numbers and the client certificate of the SOAP calls,
  // defined beside the SOAP caller ---
  // Fills WebService() for the state (-1: the company's own), the
  // environment (1 production, anything else homologation) and the service
  // kind (0 authorisation, 1 events, 2 EPEC, 3 contingency, 4 state events).
  // In integration mode "M" the Zandor addresses, unless `tabelasSefaz`
  // asks for the state's SEFAZ tables all the same.
  void LeWebservice(int codigoUf, int ambiente, int tipoServico, bool tabelasSefaz = false);
  // The conversation with SEFAZ for this operation: the endpoints of
  // WebService(), the company's certificate by WebNodeBeforePost, the
  // system's extra authorities.
  TCanalSefaz CanalSefaz();
  // Next lot number of the company (the first is 1).
  int NroLote(const std::string& cnpj, const std::string& idServer, const std::string& idInstancia);
  // Puts Certificado() on an outgoing HTTP request as its client
  // certificate; a failure leaves CStat "9002"/"9003" and is raised, so
  // the request does not go out.
  void WebNodeBeforePost(CURL* requisicao);

  // The waits of the operation (7 s before authorising, 1 s before each
  // e-mail, 1 s between store attempts) and its clock; the program gives
  // its own, tests give ones that neither sleep nor move. Without them: a
  // real sleep and the system's clock.
  void SetEspera(TEspera espera) { FContexto.espera = std::move(espera); }
  void Espera(int milissegundos) const;
  void SetRelogio(TRelogio relogio) { FContexto.agora = std::move(relogio); }
  TDateTime Agora() const { return FContexto.agora ? FContexto.agora() : Now(); }

 protected:
  // The configuration connection (a TErroBanco without one).
  TConexao& Banco() const;
  // The company key of the row: FEmitente@FIdServer@FIdInstancia.
  std::string Empresa() const;
  // Integration through the Zandor service (TIPO_INTEGRACAO "M").
  bool ModoZandor() const { return FContexto.configuracao.ModoZandor(); }
  // The program's Work/ folder, where a step writes its files.
  std::string PastaTrabalho() const { return FContexto.configuracao.pastaPrograma + "Work/"; }

  TContextoOperacao FContexto;
  std::shared_ptr<TCertificado> FCertificado;
  std::unique_ptr<TWebService> FWebService;
  int FKind = -1;
  std::string FChaveNfe;
  std::string FTipoKind;
  std::string FIdNfCapa;
  int FSituacao = 0;
  std::string FXml;
  std::string FCStat;
  std::string FXMotivo;
  std::string FRecibo;
  std::string FEmitente;
  std::string FIdServer;
  std::string FIdInstancia;
  std::string FXmlRetorno;
  std::string FXmlAssinado;
  std::string FImpressora;
  int FCopia = 0;
  std::string FEmail;
  int FAmbiente = 0;
  std::string FVersao;
  bool FEnviada = false;

};
