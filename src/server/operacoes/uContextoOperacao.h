#pragma once
// What the runner hands an operation on one work row: the row's number
// and the row as read, the company's certificate, the configuration connection, the
// program's clock and waiter, the configuration values the operations
// read and the answer to the ERP of the row's kind. The runner builds and opens it once per step (AbreContexto,
// ConfereAbertura); an operation reads nothing of the program's
// configuration but this.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/texto/uRelogio.h"
#include "server/operacoes/uRequisicaoAndamento.h"
#include "server/sefaz/uSefazConversa.h"

class TCertificado;
class TRespostaErp;

// The configuration values of the operations.
struct TConfiguracaoOperacao {
  std::string tipoIntegracao;  // TIPO_INTEGRACAO: "M" is through the Zandor service
  std::string urlZandor;       // the Zandor service's base address
  std::string pastaPrograma;   // the program's folder; its Work/ holds a step's files
  std::string arquivoAutoridadesTls;  // PATH_CA: the bundle the TLS clients trust beside the system's store
  std::string pastaSchema{};          // PATH_SCHEMA: the NF-e schemas an emission is checked against

  bool ModoZandor() const { return tipoIntegracao == "M"; }
};

// The values as the settings object of the current program context holds
// them now. The pipeline fills its operations' context from what main
// handed it (TAmbienteServidor::ConfiguracaoOperacao); this serves what
// builds an operation without a pipeline (the tests).
TConfiguracaoOperacao ConfiguracaoDoPrograma();

// Where a step's calls go when the integration is through the Zandor
// service (TIPO_INTEGRACAO "M"); said once, in the step's record
// (TAberturaOperacao), and read where the operation picks its endpoints.
enum class TModoZandor {
  PeloZandor,    // to the Zandor service, which takes the requests unsigned
  TabelasSefaz,  // to the state's SEFAZ all the same, at the web-service set's addresses
};

struct TContextoOperacao {
  std::int64_t sequencia = 0;  // SEQUENCIA of the work row
  std::shared_ptr<TConexao> baseConfiguracao{};
  TRelogio agora{};  // none: the system's clock
  TEspera espera{};  // none: a real sleep
  TConfiguracaoOperacao configuracao{};
  TRequisicaoAndamento requisicao{};  // the work row as read before the step
  // Since when the row has waited in its state for its next attempts (the
  // end of its first attempt there, as the pipeline keeps it); none on its
  // first attempt.
  std::optional<TDateTime> aguardaDesde{};
  std::shared_ptr<TCertificado> certificado{};  // the company's, when the step asks for it and there is one
  // The pauses SEFAZ asked of the companies, kept for the program's run
  // (none: no pause is kept).
  std::shared_ptr<TPausasSefaz> pausas{};
  // The answer to the ERP of the row's kind (server/mensagens/uRespostaErp.h),
  // which builds the line of a failure that ends the row; none: the kind
  // answers no such line.
  std::shared_ptr<const TRespostaErp> respostaErp{};
  TModoZandor zandor = TModoZandor::PeloZandor;  // the step's, as its record says
  // Reads the companies and their certificates again (the running server's
  // activation does), for a row whose company (its key) has none loaded;
  // none: the certificates stay as loaded.
  std::function<void(const std::string& empresa)> releEmpresas{};
  // Where a step tells a failure it ends without raising (a mail that did
  // not go): the event log, with the daily log; none: the daily log alone.
  std::function<void(const std::string& linha)> relataFalha{};

  // Whether the step's calls go through the Zandor service: the
  // integration is through it and the step goes there.
  bool PeloZandor() const { return configuracao.ModoZandor() && zandor == TModoZandor::PeloZandor; }
};

// Whether a step needs the company's certificate: not at all, when its
// calls do not go through the Zandor service (which takes the requests
// unsigned), or always.
enum class TCertificadoExigido { Nenhum, ForaDoZandor, Sempre };

// What a step needs opened before it runs.
struct TAberturaOperacao {
  // The row must hold a request: one that cannot be read ends with 9005.
  // Without, the step is handed the row as read and judges it itself.
  bool exigeRequisicao = true;
  TCertificadoExigido certificado = TCertificadoExigido::Nenhum;
  TModoZandor zandor = TModoZandor::PeloZandor;
};

// `contexto` with its work row read and, unless the step needs none, the
// certificate of the row's company looked up (when the step needs it and
// none is loaded, after the companies are read again: releEmpresas).
// Nothing is raised. (The
// runner sets the step's Zandor mode on the context before.)
TContextoOperacao AbreContexto(TContextoOperacao contexto, TCertificadoExigido certificado);
// Raises the opening's failure as a EErroPexo: 9005 when the step needs a
// request the row does not hold, 9011 when it needs a certificate the
// company has not. A read of the row that raised is raised on as it is
// (std::runtime_error), so the row is not ended as one without request.
void ConfereAbertura(const TContextoOperacao& contexto, const TAberturaOperacao& abertura);

// The endpoints for the state (-1: the row's company's own), the
// environment (1 production, anything else homologation) and the state's
// endpoint set `conjunto`. The Zandor addresses when the step's calls go
// through it (TContextoOperacao::PeloZandor), else the state's tables. A
// state without such a set gives `atual` back as it is. A set outside the
// five raises std::invalid_argument; database errors are raised.
TWebService LeWebservice(const TContextoOperacao& contexto, int codigoUf, int ambiente, TConjuntoServicos conjunto,
                         TWebService atual = {});
// The state LeWebservice takes for the state code `cUF` of a document: -1
// (the company's own) when it is not a number other than 0.
int CodigoUfOuDaEmpresa(const std::string& cUF);
// The conversation channel with SEFAZ: the trust-store file of the
// configuration, the pauses of the context for the row's company on its
// clock and, put on each outgoing request, the context's certificate. A request the certificate cannot go on is not sent: the
// failure is logged and raised as a EErroPexo (9002 not taken, 9003 none
// usable).
TCanalSefaz CanalSefaz(const TContextoOperacao& contexto);
