#pragma once
// The request parsers and operations the pipeline hands its rows to.
//
// The pipeline (udmPexoServicos.h) knows each step by its place: the reader
// of each request kind (LeEnvioNfe, LeEvento, ...), the runner of each work
// row (RequisicaoEnvio, RequisicaoConsulta, ...) and the DF-e distribution.
// A step that is not filled in does not exist in this build: an inbox row of
// a kind without reader is taken (STATUS 7) and nothing else happens, a work
// row whose runner is missing keeps its state.
//
// Each parser and operation of the server joins with one line in
// CatalogoPexo() (uPexoCatalogo.cpp), for example
//   c.LeEnvioNfe = Leitor<TEnvioNfeXML>();
//   c.RequisicaoEnvio = Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaEnvio);
//   c.ProcessaDFe = MonitorDF<TPexoMonitorDF>();

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/uPexoBase.h"
#include "server/uPexoCodigos.h"

// What the intake gives a reader.
struct TPedidoLeitura {
  std::int64_t idEnvio = 0;
  // Run inside the work row's insert transaction: the inbox row is taken
  // (STATUS 7) together with it, or not at all.
  std::function<void()> aoGravar;
  std::string empresa;   // company key CNPJ@ID_SERVER@ID_INSTANCIA
  std::string texto;     // the request TXT
  std::string tipoKind;  // TIPO_KIND of the work row to write
  std::shared_ptr<TConexao> baseIntegracao;
  std::shared_ptr<TConexao> baseTezmo;
  TRelogio agora;  // the program's clock (none: the system's)
};

// What a reader gives back: the work row written, or the parser's code and
// text.
struct TResultadoLeitura {
  bool gravou = false;
  std::string chaveNfe;
  std::int64_t sequencia = 0;
  std::string cStat;
  std::string xMotivo;
};

// What a runner gives an operation, and what it gets back.
struct TPedidoOperacao {
  std::int64_t sequencia = 0;
  std::shared_ptr<TConexao> baseIntegracao;
  std::shared_ptr<TConexao> baseTezmo;
  TRelogio agora;  // the program's clock and waiter (none: the system's)
  TEspera espera;
  // An escaping error ends the row by the after-send policy (the sending
  // pass); the other passes end their rows themselves.
  bool encerraFalha = false;
};
struct TResultadoOperacao {
  bool sucesso = false;  // the operation's Boolean result (true for those without one)
  std::string cStat;
  std::string xMotivo;
};

using TLeitorRequisicao = std::function<TResultadoLeitura(const TPedidoLeitura&)>;
using TOperacaoRequisicao = std::function<TResultadoOperacao(const TPedidoOperacao&)>;
using TProcessaDFe = std::function<void(const std::string& cnpj, std::shared_ptr<TConexao> baseIntegracao)>;

struct TCatalogoPexo {
  // Readers by request kind (TipoServico).
  TLeitorRequisicao LeEnvioNfe;      // ENVIO
  TLeitorRequisicao LeEvento;        // CANCELAMENTO, EVENTO
  TLeitorRequisicao LeConsulta;      // CONSULTA
  TLeitorRequisicao LeInutilizacao;  // INUTILIZACAO
  TLeitorRequisicao LeImpressao;     // IMPRESSAO
  TLeitorRequisicao LeCanInu;        // CANCINUT
  // Runners of the work rows.
  TOperacaoRequisicao RequisicaoEnvio;           // ENVIO at 0
  TOperacaoRequisicao RequisicaoConsulta;        // CONSULTA at 0
  TOperacaoRequisicao RequisicaoEvento;          // EVENTO, CANCELAMENTO at 0
  TOperacaoRequisicao RequisicaoCanInu;          // CANCINUT at 0
  TOperacaoRequisicao RequisicaoInutilizacao;    // INUTILIZACAO at 0
  TOperacaoRequisicao RequisicaoEnvioRetorno;    // ENVIO at 2
  TOperacaoRequisicao RequisicaoEnvioImpressao;  // ENVIO, IMPRESSAO at 4
  TOperacaoRequisicao RequisicaoFinaliza;        // ENVIO at 3 or 8: the final step, then the e-mail
  TOperacaoRequisicao RequisicaoEmail;           // AQUISICAO at 3 or 8
  // One DF-e distribution pass (an empty CNPJ: every company).
  TProcessaDFe ProcessaDFe;
};

// The parsers and operations this build has.
TCatalogoPexo CatalogoPexo();

// A reader over the parser class TParser (a TMensagem with its own
// LerRequisicao(text)): creates the parser, gives it both connections and
// the company, reads the text and writes the work row. A text the parser
// cannot read (its failure, or an error it raised) still gets a work row, at
// 3 with the parser's code and text, so the ERP is answered.
template <class TParser>
TLeitorRequisicao Leitor() {
  return [](const TPedidoLeitura& pedido) {
    TParser parser;
    parser.SetAoGravar(pedido.aoGravar);
    parser.SetRelogio(pedido.agora);
    parser.SetBaseIntegracao(pedido.baseIntegracao);
    parser.SetBaseTezmo(pedido.baseTezmo);
    parser.SetEmitente(SeparaCampos(pedido.empresa, 1, '@'));
    parser.SetIdServer(SeparaCampos(pedido.empresa, 2, '@'));
    parser.SetIdInstancia(SeparaCampos(pedido.empresa, 3, '@'));
    bool lida = false;
    try {
      lida = parser.LerRequisicao(pedido.texto);
    } catch (const std::exception& e) {
      parser.SetCStat(CodigoTexto(cpFalhaExecucao));
      parser.SetXMotivo(std::string("Falha de execução: [") + e.what() + "]");
    }
    if (!lida && parser.CStat().empty()) {
      parser.SetCStat(CodigoTexto(cpMontagemXml));
      parser.SetXMotivo("Requisição sem conteúdo");
    }
    if (!lida) parser.SetMsgRequisicao(pedido.texto);
    TResultadoLeitura resultado;
    // `gravou` tells a request taken for processing; a refused one reports
    // its code (9020 when even its row could not be written).
    if (lida)
      resultado.gravou = parser.GravaRequisicao(pedido.idEnvio, pedido.tipoKind);
    else
      parser.GravaRequisicaoRecusada(pedido.idEnvio, pedido.tipoKind);
    resultado.chaveNfe = parser.ChaveNfe();
    resultado.sequencia = parser.Sequencia();
    resultado.cStat = parser.CStat();
    resultado.xMotivo = parser.XMotivo();
    return resultado;
  };
}

// A runner over the operation class TOperacao (a TPexoBase): creates the
// object for the row, gives it both connections, runs `executa` on it
// (a member function or any callable taking TOperacao&) and reports its
// result, code and text. An error that escapes `executa` ends the row as
// the after-send policy says (EncerraFalhaExecucao) and goes on to the
// pipeline.
template <class TOperacao, class TExecuta>
TOperacaoRequisicao Operacao(TExecuta executa) {
  return [executa](const TPedidoOperacao& pedido) {
    TOperacao operacao;
    operacao.SetRelogio(pedido.agora);
    operacao.SetEspera(pedido.espera);
    operacao.SetSequencia(pedido.sequencia);
    operacao.SetBaseTezmo(pedido.baseTezmo);
    operacao.SetBaseIntegracao(pedido.baseIntegracao);
    TResultadoOperacao resultado;
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<TExecuta, TOperacao&>>) {
        std::invoke(executa, operacao);
        resultado.sucesso = true;
      } else {
        resultado.sucesso = static_cast<bool>(std::invoke(executa, operacao));
      }
    } catch (const std::exception& e) {
      if (pedido.encerraFalha) operacao.EncerraFalhaExecucao(e.what());
      throw;
    }
    resultado.cStat = operacao.CStat();
    resultado.xMotivo = operacao.XMotivo();
    return resultado;
  };
}

// The DF-e distribution over the monitor class TMonitor (a TPexoBase with
// ExecutaDFe(cnpj)).
template <class TMonitor>
TProcessaDFe MonitorDF() {
  return [](const std::string& cnpj, std::shared_ptr<TConexao> baseIntegracao) {
    TMonitor monitor;
    monitor.SetBaseIntegracao(std::move(baseIntegracao));
    monitor.ExecutaDFe(cnpj);
  };
}
