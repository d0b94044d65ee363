#pragma once
// The work row of QZEV_REQANDAMENTO as the pipeline's runner reads it for
// an operation's step (uContextoOperacao.h), with the environment of the
// row's company. It is read once, before the step; what the step writes
// goes to the row, never back into this copy.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/requisicao/uAndamentoRequisicao.h"

class TConexao;

struct TRequisicaoAndamento {
  std::string xmlOriginal;  // XML_ORIGINAL: the request's message
  std::string chaveNfe;
  std::string recibo;  // RECIBO_ENVIO
  std::string emitente, idServer, idInstancia;
  std::string versao;
  int kind = -1;
  std::string tipoKind;
  std::string xmlEnviado;  // XML_ENVIADO: what an earlier attempt sent
  std::string xmlRetorno;
  std::string impressora;
  int copia = 0;
  std::string email;  // EMAIL_ENVIO
  TCodigoStatus codigoStatus{};  // CODIGO_STATUS; none: null
  std::string descrStatus;
  // SITUACAO; none: the row could not be read, or holds no state.
  std::optional<TSituacaoRequisicao> situacao{};
  int ambiente = 0; // AMBIENTE_DFE of the company (0 when it has no row)
  std::string erro; // the read raised: why (the values read before it stay)

  // The row holds a request to work on (its XML_ORIGINAL is not empty).
  bool Lida() const { return !xmlOriginal.empty(); }
  // The company key: EMITENTE@ID_SERVER@ID_INSTANCIA.
  std::string Empresa() const;
};

// The row `sequencia` as far as it could be read: a read error is logged
// and kept in `erro`, not raised (the values read before it stay), and a
// missing row or connection leaves every value empty and no `situacao`.
TRequisicaoAndamento LeRequisicaoAndamento(TConexao* banco, std::int64_t sequencia);
