#pragma once
// TMensagem, base of every request parser: it holds one ERP request (its
// TXT lines, the XML the parser builds, the access key and the columns of
// its work row) and writes the work row for it (GravaRequisicao) through
// the row writer (uAndamentoRequisicao.h). A parser raises its failure as
// EErroPexo; the reader (Leitor, server/tipos/uPassosDosTipos.h) writes it
// as the refused row. Values that come from outside are always bound as
// parameters.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uRelogio.h"

class TRespostaErp;

class TMensagem {
 public:
  TMensagem() = default;
  TMensagem(const TMensagem&) = delete;
  TMensagem& operator=(const TMensagem&) = delete;

  std::int64_t Sequencia() const { return FSequencia; }
  // The configuration database, where the work rows are written.
  const std::shared_ptr<TConexao>& BaseConfiguracao() const { return FBaseConfiguracao; }
  void SetBaseConfiguracao(std::shared_ptr<TConexao> valor) { FBaseConfiguracao = std::move(valor); }
  // The program's clock, of DATA_HORA and of what a parser dates (none: the
  // system's).
  void SetRelogio(TRelogio relogio) { FRelogio = std::move(relogio); }
  // Work done inside the insert's transaction (the intake takes its inbox
  // row there).
  void SetAoGravar(std::function<void()> aoGravar) { FAoGravar = std::move(aoGravar); }
  // The answer to the ERP of the request's kind (uRespostaErp.h), which
  // builds the line of a refused request; none: the kind answers no line.
  void SetRespostaErp(std::shared_ptr<const TRespostaErp> resposta) { FRespostaErp = std::move(resposta); }
  const std::string& MsgRequisicao() const { return FMsgRequisicao; }
  void SetMsgRequisicao(const std::string& valor) { FMsgRequisicao = valor; }
  // The start of a text refused unread (beyond the bounds, past its reads),
  // of which the row keeps less: the refusal's line takes the fields that
  // name the request from it. None: the line takes them from MsgRequisicao.
  void SetInicioDoTexto(std::string valor) { FInicioDoTexto = std::move(valor); }
  const std::string& Xml() const { return FXml; }
  void SetXml(const std::string& valor) { FXml = valor; }
  const std::string& ChaveNfe() const { return FChaveNfe; }
  void SetChaveNfe(const std::string& valor) { FChaveNfe = valor; }
  const std::string& IdInstancia() const { return FIdInstancia; }
  void SetIdInstancia(const std::string& valor) { FIdInstancia = valor; }
  const std::string& IdServer() const { return FIdServer; }
  void SetIdServer(const std::string& valor) { FIdServer = valor; }
  const std::string& Emitente() const { return FEmitente; }
  void SetEmitente(const std::string& valor) { FEmitente = valor; }
  // The company the ERP filed the request under: its inbox row's key
  // CNPJ@ID_SERVER@ID_INSTANCIA, split into Emitente, IdServer and
  // IdInstancia. It is the request's company, whatever the text names.
  void SetEmpresa(const std::string& empresa);
  // The CNPJ of SetEmpresa: the company the request is signed and answered
  // for, whatever author the text names.
  const std::string& CnpjEmpresa() const { return FCnpjEmpresa; }

  // Keeps the request text and splits it into lines (FMensagem). A text
  // without lines is refused (9006 "Requisição sem conteúdo"). Each
  // parser's own LerRequisicao calls this one first.
  void LerRequisicao(const std::string& texto);
  // What the reader checks once the parser read the text. The author the
  // text names (Emitente(): the issuer, the CNPJ of the event or voiding,
  // the key's for a cancellation) must be the company of SetEmpresa, or
  // the request would be signed with another company's certificate:
  // 9016, with both CNPJs. The copies asked for must be 1 to 99 (none:
  // one): 9017.
  void ConfereRequisicao() const;
  // Inserts the work row for this request with the next SEQUENCIA (kept in
  // Sequencia()). Raises EErroPexo 9020 when the insert failed twice.
  void GravaRequisicao(std::int64_t idEnvio, const std::string& tipoKind);
  // The work row of a request that could not be read, with the refusal's
  // code and text and the request text, listed as any refusal: at 8 with
  // the line of the failure the kind's answer builds kept on it, which the
  // finalisation writes to the ERP; at 3 (ended in error) for a kind that
  // answers no such line. Raises EErroPexo 9020 as GravaRequisicao.
  void GravaRequisicaoRecusada(std::int64_t idEnvio, const std::string& tipoKind, TCodigoPexo codigo,
                               const std::string& motivo);
  // Highest SEQUENCIA of the work table plus one (1 on an empty table).
  std::int64_t SequenciaRequisicao();
  // AMBIENTE_DFE of the company, 0 when it has no row; errors are raised.
  int Ambiente(const std::string& cnpj, const std::string& idServer, const std::string& idInstancia);

 protected:
  TDateTime Agora() const { return FRelogio ? FRelogio() : Now(); }

  std::vector<std::string> FMensagem;  // the request's lines
  // The work row's columns a parser fills: VERSAO, EMAIL_ENVIO, IMPRESSORA
  // and COPIA (1 to 99; anything else is one copy on the row, and refused
  // by ConfereRequisicao).
  std::string FVersao;
  std::string FEmail;
  std::string FImpressora;
  std::string FCopia;

 private:
   TNovaRequisicao NovaRequisicao(std::int64_t idEnvio,
                                  const std::string &tipoKind,
                                  TSituacaoRequisicao situacao, TCodigoStatus codigo,
                                  const std::string &descricao) const;
   void GravaComTentativas(std::int64_t idEnvio, const std::string &tipoKind,
                           TSituacaoRequisicao situacao, TCodigoStatus codigo,
                           const std::string &descricao);

   std::int64_t FSequencia = 0;
   std::shared_ptr<TConexao> FBaseConfiguracao;
   std::string FMsgRequisicao;
   std::string FInicioDoTexto;
   std::string FXml;
   std::string FChaveNfe;
   std::string FIdInstancia;
   std::string FIdServer;
   std::string FEmitente;
   std::string FCnpjEmpresa; // the CNPJ of SetEmpresa
   TRelogio FRelogio;
   std::function<void()> FAoGravar;
   std::shared_ptr<const TRespostaErp> FRespostaErp;
};

// AMBIENTE_DFE of the company in QZEV_EMPRESAS; 0 when it has no row.
int AmbienteEmpresa(TConexao& banco, const std::string& cnpj, const std::string& idServer,
                    const std::string& idInstancia);

// The lines of a text, split at CR LF, LF or CR (a final line break adds no
// empty line), as the request texts are read.
std::vector<std::string> SeparaLinhas(const std::string& texto);
