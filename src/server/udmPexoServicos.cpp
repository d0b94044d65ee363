/*
 * Moves ERP requests through the work table in separate passes, each driven by a query on the
 * row's situation. New inbox rows become work rows; rows at 0 are sent, rows at 2 are asked for
 * their result, rows at 4 are printed, and rows at 3 or 8 are finished or answered. The work
 * itself is done by the functions of catalogo_, and an empty entry means that step is left out.
 * Passes hand work to each other only through the database, so the queries need ConfiguraConexao
 * first. RecuperaRequisicoesInterrompidas belongs before the passes, because it takes each row at
 * 1 as abandoned.
 */
#include "server/udmPexoServicos.h"

#include <exception>
#include <utility>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/uPexoBase.h"
#include "server/uPexoEnvio.h"
#include "server/uPexoPrincipal.h"
#include "server/uPexoRespostaErp.h"

namespace {

// Request kinds of TipoServico.
enum : int {
  // These values must match what TipoServico returns, since LeitorDoTipo compares the two
  // directly.
  tsEnvio = 0,
  tsCancelamento = 1,
  tsConsulta = 2,
  tsEvento = 3,
  tsInutilizacao = 4,
  tsImpressao = 5,
  tsCanInut = 6,
};

// Sets ProcessandoVerificacao for the life of a pass, however it ends.
class TPassoEmAndamento {
 public:
  TPassoEmAndamento() { ProcessandoVerificacao = true; }
  // Sets false rather than the earlier value, so passes must not be nested: the inner one would
  // clear the flag while the outer still runs.
  ~TPassoEmAndamento() { ProcessandoVerificacao = false; }
};

// The connection for updates of the work table, handed to operations as baseIntegracao; the one
// below is only passed on to readers and operations, as baseTezmo.
std::shared_ptr<TConexao> ConexaoConfiguracao() { return ConfiguracaoNFe->BancoSrv().Conexao(); }
std::shared_ptr<TConexao> ConexaoIntegracao() { return ConfiguracaoNFe->BancoTezmo().Conexao(); }

// Clears the text first, so a query can be defined again without joining the old lines to the new.
void DefineSql(TQuery& query, std::initializer_list<const char*> linhas) {
  query.SQL().Clear();
  for (const char* linha : linhas) query.SQL().Add(linha);
}

}  // namespace

TdmPexoServicos::TdmPexoServicos(TPexoPrincipal& principal, TAgendador& agendador, TCatalogoPexo catalogo)
    : principal_(principal),
      agendador_(agendador),
      catalogo_(std::move(catalogo)),
      FtmMonitorDF(agendador.CriaTemporizador()) {
  DefineSql(qryRequisicoes, {"select ID_ENVIO, KIND, ARQUIVO, STATUS, ID_EMPRESA", "  from qzeventrada",
                             " where STATUS = 0"});
  // Also picks up rows sent back to 0 to be settled or served again, not only new ones.
  DefineSql(qryAndamento, {"select * from QZEV_REQANDAMENTO", " where situacao = 0"});
  DefineSql(qryEnviadas, {"select * from QZEV_REQANDAMENTO", " where situacao = 2", " FOR READ ONLY"});
  DefineSql(qryRetorno, {"select * from QZEV_REQANDAMENTO", " where situacao = 4"});
  // Rows of the other kinds reach 8 only with their ERP line kept on them.
  DefineSql(qryFinaliza, {"select * from QZEV_REQANDAMENTO", " where situacao in (3, 8)",
                          " and (tipo_kind in ('ENVIO', 'AQUISICAO') or situacao = 8)", " FOR READ ONLY"});
  FtmMonitorDF->SetInterval(3600000);
  // The constructor only prepares the timer; no download starts until it is enabled.
  FtmMonitorDF->SetEnabled(false);
  // The tick runs inside Protegido of the main object, as it has no caller here to receive an
  // exception.
  FtmMonitorDF->SetOnTimer([this] { principal_.Protegido([this] { tmMonitorDFTimer(); }); });
}

TdmPexoServicos::~TdmPexoServicos() {
  // The order matters. With the timer off no new download thread is started; the queue is closed
  // next, because the running threads may be waiting in ExecutaEAguarda; only then are they
  // joined. A std::thread destroyed while still joinable would end the program.
  FtmMonitorDF->SetEnabled(false);
  agendador_.Fila().Fecha();
  for (auto& tarefa : tarefasDFe_) tarefa.thread.join();
}

void TdmPexoServicos::ConfiguraConexao(const std::shared_ptr<TConexao>& conexao, TTipoBanco tipo) {
  // A pass that runs meanwhile keeps the rows it has read; each pass opens
  // its query anew.
  for (TQuery* query : {&qryRequisicoes, &qryAndamento, &qryEnviadas, &qryRetorno, &qryFinaliza}) {
    query->SetConnection(conexao);
    // The text is converted in place, so a second call works on SQL that was already converted
    // once.
    query->SQL().SetText(CompatibilizaBanco(query->SQL().Text(), tipo));
  }
  cmdEntrada.SetConnection(conexao);
}

void TdmPexoServicos::GravaMensagemLog(const std::string& mensagem, bool critico) {
  principal_.GravaEvento(mensagem, critico);
}

void TdmPexoServicos::SetaParametros() {
  LeSemEsperarBloqueios(*ConexaoConfiguracao());
  // The round of companies in tmMonitorDFTimer starts again from the first one.
  iPvPosicaoCert = 0;
}

void TdmPexoServicos::RecuperaRequisicoesInterrompidas() {
  TConexao& banco = *ConexaoConfiguracao();
  // A row the sending pass had taken goes back to be served again; one that
  // may have reached SEFAZ (its message sent is on it) is settled by its
  // operation before anything is sent again.
  const char* tiposEnvio = "TIPO_KIND in ('ENVIO', 'CONSULTA', 'EVENTO', 'CANCELAMENTO', 'CANCINUT', 'INUTILIZACAO')";
  // The three updates below depend on their order, each taking what the previous one left at 1.
  // First go the sending kinds with XML_ENVIADO filled, back to 0 with the code for a sending
  // without an answer; then the remaining sending kinds, back to 0 with code and text untouched.
  // Were the second to run first, rows that may have reached SEFAZ would return without that mark.
  TParams aguardam;
  aguardam.Add("CODIGO_STATUS").SetAsInteger(cpEnvioSemResposta);
  aguardam.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompidoEnviado);
  const std::int64_t aConfirmar = banco.Executa(
      std::string("update QZEV_REQANDAMENTO set SITUACAO = 0, CODIGO_STATUS = :CODIGO_STATUS,"
                  " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1 and XML_ENVIADO is not null and ") +
          tiposEnvio,
      aguardam);
  const std::int64_t reenviadas =
      banco.Executa(std::string("update QZEV_REQANDAMENTO set SITUACAO = 0 where SITUACAO = 1 and ") + tiposEnvio);
  // What is still at 1 belongs to the other kinds; these are not served again but end at 3 with
  // the interruption's code.
  TParams params;
  params.Add("CODIGO_STATUS").SetAsInteger(cpProcessamentoInterrompido);
  params.Add("DESCR_STATUS").SetAsMemo(kTextoProcessamentoInterrompido);
  const std::int64_t encerradas = banco.Executa(
      "update QZEV_REQANDAMENTO set SITUACAO = 3, CODIGO_STATUS = :CODIGO_STATUS,"
      " DESCR_STATUS = :DESCR_STATUS where SITUACAO = 1",
      params);
  // The counts do not overlap, so they can be added. With two rows sent, three not sent and one
  // print request, the log says 5 returned, 2 of them to confirm, and 1 ended with an error.
  if (aConfirmar + reenviadas > 0) {
    GravaMensagemLog("Requisições interrompidas devolvidas para envio: [" + std::to_string(aConfirmar + reenviadas) +
                         "] - a confirmar com a SEFAZ: [" + std::to_string(aConfirmar) + "]",
                     true);
  }
  if (encerradas > 0) {
    GravaMensagemLog("Requisições interrompidas encerradas com erro " +
                         std::to_string(cpProcessamentoInterrompido) + ": [" +
                         std::to_string(encerradas) + "]",
                     true);
  }
  // Comes last and works on rows already at 9, which the updates above do not touch.
  ReenviaEmailsInterrompidos();
}

// An e-mail a stop cut short is sent again: a second copy after a crash is
// better than none.
void TdmPexoServicos::ReenviaEmailsInterrompidos() {
  if (!catalogo_.RequisicaoEmail) return;
  TParams params;
  params.Add("CODIGO_STATUS").SetAsInteger(cpEmailPendente);
  // Only the code tells these rows from finished ones: their situation is already 9, so no pass
  // would select them again.
  const TResultado linhas = ConexaoConfiguracao()->Consulta(
      "select SEQUENCIA from QZEV_REQANDAMENTO where SITUACAO = 9 and CODIGO_STATUS = :CODIGO_STATUS"
      " and TIPO_KIND in ('ENVIO', 'AQUISICAO')",
      params);
  for (const auto& linha : linhas.linhas) {
    const std::int64_t sequencia = linha.front().AsLargeInt();
    GravaMensagemLog("Reenviando e-mail interrompido - Req: [" + std::to_string(sequencia) + "]", true);
    // Each e-mail has its own try, so a failure is logged and the next one is still sent.
    try {
      TResultadoOperacao resultado;
      ExecutaOperacao(catalogo_.RequisicaoEmail, sequencia, resultado);
      // For the e-mail step a non-empty text is what there is to report; ProcessaFinalizacao reads
      // its result the same way.
      if (!resultado.xMotivo.empty()) GravaMensagemLog(resultado.cStat + " - " + resultado.xMotivo, true);
    } catch (...) {
      principal_.EventosException(std::current_exception());
    }
  }
}

// BuscaRequisicoes selects only STATUS 0, so any other status takes the row out of the inbox pass.
// The callers here write 7.
void TdmPexoServicos::AtualizaEntrada(std::int64_t idEnvio, int status) {
  // cmdEntrada is shared by all calls, and without the clearing its lines would pile up.
  cmdEntrada.CommandText().Clear();
  cmdEntrada.CommandText().Add("update qzeventrada");
  cmdEntrada.CommandText().Add("   set STATUS = :STATUS");
  cmdEntrada.CommandText().Add(" where ID_ENVIO = :ID_ENVIO");
  cmdEntrada.ParamByName("STATUS").SetAsInteger(status);
  cmdEntrada.ParamByName("ID_ENVIO").SetAsInteger(idEnvio);
  cmdEntrada.Execute();
}

void TdmPexoServicos::AtualizaSituacao(std::int64_t sequencia, int situacao, const std::string& descricao) {
  TParams params;
  params.Add("SITUACAO").SetAsInteger(situacao);
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  std::string sql = "update QZEV_REQANDAMENTO set SITUACAO = :SITUACAO";
  // An empty text means "leave DESCR_STATUS as it is", so this method cannot be used to blank it.
  // ProcessaEnvio relies on that to keep the text of a row it takes.
  if (!descricao.empty()) {
    sql += ", DESCR_STATUS = :DESCR_STATUS";
    params.Add("DESCR_STATUS").SetAsMemo(descricao);
  }
  ConexaoConfiguracao()->Executa(sql + " where SEQUENCIA = :SEQUENCIA", params);
}

// The frame shared by the passes: sets the busy flag, opens the query anew and calls `linha` on
// each row. If `linha` throws, the rest of the rows, the closing and the final log line are
// skipped and only the flag is restored, so the callbacks catch the failures of a row themselves.
template <class TLinha>
void TdmPexoServicos::ExecutaPasso(TQuery& query, const char* inicio, const char* fim, TLinha linha) {
  TPassoEmAndamento emAndamento;
  GravaLog(inicio);
  query.Close();
  query.Open();
  // A stop request ends the pass between rows.
  for (query.First(); !query.Eof() && !agendador_.ParadaPedida(); query.Next()) linha();
  query.Close();
  GravaLog(fim);
}

// To be called inside a catch block, because it takes the error from std::current_exception. It
// logs the error and then writes it on the row with the situation the caller chose, which decides
// the pass that sees the row next.
void TdmPexoServicos::FalhaNaRequisicao(std::int64_t sequencia, int situacao) {
  const std::exception_ptr erro = std::current_exception();
  principal_.EventosException(erro);
  try {
    TPexoBase requisicao;
    requisicao.SetSequencia(sequencia);
    requisicao.SetBaseIntegracao(ConexaoConfiguracao());
    requisicao.AtualizaRequisicao(
        {.Situacao = situacao, .Codigo = cpFalhaExecucao, .Descricao = TextoFalhaExecucao(erro)});
  } catch (...) {
    principal_.EventosException(std::current_exception());
  }
}

// The return value says only that the operation exists and was called; whether it succeeded is in
// `resultado`. With an empty operation false comes back and `resultado` stays untouched.
bool TdmPexoServicos::ExecutaOperacao(const TOperacaoRequisicao& operacao, std::int64_t sequencia,
                                      TResultadoOperacao& resultado, bool encerraFalha) {
  if (!operacao) return false;
  TPedidoOperacao pedido;
  pedido.sequencia = sequencia;
  // True only when called through Requisicao; the printing, finalising and e-mail steps leave it
  // false and handle the outcome themselves.
  pedido.encerraFalha = encerraFalha;
  // Time and waiting come from the scheduler, so operations follow its clock instead of sleeping
  // on their own.
  pedido.agora = [this] { return agendador_.Agora(); };
  pedido.espera = [this](int milissegundos) { agendador_.Aguarda(milissegundos); };
  pedido.baseIntegracao = ConexaoConfiguracao();
  pedido.baseTezmo = ConexaoIntegracao();
  resultado = operacao(pedido);
  return true;
}

void TdmPexoServicos::Requisicao(const TOperacaoRequisicao& operacao, std::int64_t sequencia) {
  TResultadoOperacao resultado;
  if (ExecutaOperacao(operacao, sequencia, resultado, true)) {
    GravaMensagemLog(resultado.cStat + " - " + resultado.xMotivo, true);
  }
}

void TdmPexoServicos::LeRequisicao(const TLeitorRequisicao& leitor, const std::string& tipoKind,
                                   std::int64_t idEnvio, const std::string& empresa,
                                   const std::string& texto) {
  if (!leitor) {  // a kind this build has no parser for
    // Taken out of the inbox, or it would be selected again at each tick with no one to read it.
    AtualizaEntrada(idEnvio, 7);
    return;
  }
  TPedidoLeitura pedido;
  pedido.idEnvio = idEnvio;
  pedido.empresa = empresa;
  pedido.texto = texto;
  pedido.tipoKind = tipoKind;
  // The reader calls this when it records the request, and so decides when the inbox row is taken;
  // nothing below marks it after a successful reading.
  pedido.aoGravar = [this, idEnvio] { AtualizaEntrada(idEnvio, 7); };
  pedido.agora = [this] { return agendador_.Agora(); };
  pedido.baseIntegracao = ConexaoConfiguracao();
  pedido.baseTezmo = ConexaoIntegracao();
  const TResultadoLeitura resultado = leitor(pedido);
  if (!resultado.gravou) {
    GravaMensagemLog(resultado.cStat + " - " + resultado.xMotivo, true);
    // Only a failure to record the work row is counted for another try; other reading errors are
    // logged and end here.
    if (resultado.cStat != CodigoTexto(cpGravacaoRequisicao)) return;
    // No work row, and the inbox row not taken: it is read again at the
    // next tick, up to three times in all.
    constexpr int kInsercoes = 3;
    // The count is kept in memory for each inbox row. The first and second failures leave the row
    // at 0; the third makes the count 3, marks the row 7 and drops the count.
    if (++insercoesFalhas_[idEnvio] >= kInsercoes) {
      AtualizaEntrada(idEnvio, 7);
      insercoesFalhas_.erase(idEnvio);
      GravaMensagemLog("Requisição do ERP não registrada após " + std::to_string(kInsercoes) +
                           " tentativas; fica retida (STATUS 7) - Id: [" + std::to_string(idEnvio) + "]",
                       true);
    }
    return;
  }
  // A request recorded at the second or third try leaves no old count behind.
  insercoesFalhas_.erase(idEnvio);
  GravaMensagemLog("Iniciando processamento - Tipo: [" + tipoKind + "] - Chave: [" + resultado.chaveNfe +
                       "] - Req: [" + std::to_string(resultado.sequencia) + "]",
                   true);
}

// Gives the reader and the work-row kind of a service type. Null means the type is not in the
// table; a pointer to an empty reader is also possible, and LeRequisicao deals with that case.
const TLeitorRequisicao* TdmPexoServicos::LeitorDoTipo(int tipoServico, std::string& tipoKind) const {
  struct TLeitorDoTipo {
    int tipoServico;
    // A pointer to member lets the table be a compile-time constant while the reader is taken from
    // this object's own catalogue at the end.
    TLeitorRequisicao TCatalogoPexo::*leitor;
    const char* tipoKind;
  };
  static constexpr TLeitorDoTipo kLeitores[] = {
      {tsEnvio, &TCatalogoPexo::LeEnvioNfe, "ENVIO"},
      {tsCancelamento, &TCatalogoPexo::LeEvento, "EVENTO"},
      {tsConsulta, &TCatalogoPexo::LeConsulta, "CONSULTA"},
      {tsEvento, &TCatalogoPexo::LeEvento, "EVENTO"},
      {tsInutilizacao, &TCatalogoPexo::LeInutilizacao, "INUTILIZACAO"},
      {tsImpressao, &TCatalogoPexo::LeImpressao, "IMPRESSAO"},
      {tsCanInut, &TCatalogoPexo::LeCanInu, "CANCINUT"},
  };
  for (const TLeitorDoTipo& item : kLeitores) {
    if (item.tipoServico == tipoServico) {
      tipoKind = item.tipoKind;
      return &(catalogo_.*item.leitor);
    }
  }
  return nullptr;
}

// A text whose first line names no kind: a work row at 8 with the ERP's
// refusal line kept on it, written by this tick's finalisation.
void TdmPexoServicos::RecusaTipoDesconhecido(std::int64_t idEnvio, const std::string& empresa,
                                             const std::string& texto, const std::string& primeiraLinha) {
  TMensagem recusa;
  recusa.SetBaseIntegracao(ConexaoConfiguracao());
  recusa.SetRelogio([this] { return agendador_.Agora(); });
  recusa.SetAoGravar([this, idEnvio] { AtualizaEntrada(idEnvio, 7); });
  // The company text holds three parts separated by '@': "A@1@2" gives issuer A, server 1 and
  // instance 2.
  recusa.SetEmitente(SeparaCampos(empresa, 1, '@'));
  recusa.SetIdServer(SeparaCampos(empresa, 2, '@'));
  recusa.SetIdInstancia(SeparaCampos(empresa, 3, '@'));
  recusa.SetMsgRequisicao(texto);
  recusa.SetCStat(CodigoTexto(cpMontagemXml));
  // At most 60 characters of the unknown line are quoted. It goes through MontaLinhaRetorno as a
  // single field, since this text later becomes part of an ERP line itself.
  recusa.SetXMotivo(kTextoTipoDesconhecido + MontaLinhaRetorno({primeiraLinha.substr(0, 60)}) + "]");
  // When the refusal could not be recorded there is no work row to carry the answer, so only the
  // log tells of it.
  if (!recusa.GravaRequisicaoRecusada(idEnvio, kTipoKindDesconhecido)) {
    GravaMensagemLog(recusa.CStat() + " - " + recusa.XMotivo(), true);
    return;
  }
  GravaMensagemLog(recusa.CStat() + " - " + recusa.XMotivo() + " - Req: [" + std::to_string(recusa.Sequencia()) + "]",
                   true);
}

// Turns each new inbox text into a work row, choosing the reader by the text's first line. A
// failure is held to its own row, and the others are still read.
void TdmPexoServicos::BuscaRequisicoes() {
  ExecutaPasso(
      qryRequisicoes, "Buscando novas requisições recebida do ERP - INICIO",
      "Buscando novas requisições recebida do ERP - FIM", [this] {
        TField& arquivo = qryRequisicoes.FieldByName("ARQUIVO");
        if (arquivo.IsNull()) return;  // read again at the next tick
        const std::string texto = arquivo.AsString();
        const std::int64_t idEnvio = qryRequisicoes.FieldByName("ID_ENVIO").AsLargeInt();
        const std::string empresa = qryRequisicoes.FieldByName("ID_EMPRESA").AsString();
        try {
          const std::vector<std::string> linhas = SeparaLinhas(texto);
          // An empty text counts as type -1 and is refused like an unknown first line. A type that
          // is known but has no entry in LeitorDoTipo takes the last branch, without an answer
          // line.
          const int tipo = linhas.empty() ? -1 : TipoServico(linhas.front());
          std::string tipoKind;
          if (const TLeitorRequisicao* leitor = LeitorDoTipo(tipo, tipoKind)) {
            LeRequisicao(*leitor, tipoKind, idEnvio, empresa, texto);
          } else if (tipo < 0) {
            RecusaTipoDesconhecido(idEnvio, empresa, texto, linhas.empty() ? "" : linhas.front());
          } else {
            // CONSULTADEST, PEDIDODOWNLOAD and AQUISICAO have no reader.
            AtualizaEntrada(idEnvio, 7);
          }
        } catch (...) {
          // The inbox row stays new (0) and is read again at the next tick;
          // the reason goes to the event log.
          principal_.EventosException(std::current_exception());
        }
      });
}

void TdmPexoServicos::ProcessaEnvio() {
  ExecutaPasso(qryAndamento, "Processando ENVIO ao SEFAZ - INICIO", "Processando ENVIO ao SEFAZ - FIM",
               [this] {
                 // Without the original message there is nothing to send; the row stays at 0 and
                 // is looked at again at the next tick.
                 if (qryAndamento.FieldByName("XML_ORIGINAL").IsNull()) return;
                 const std::int64_t sequencia = qryAndamento.FieldByName("SEQUENCIA").AsLargeInt();
                 const std::string tipoKind = qryAndamento.FieldByName("TIPO_KIND").AsString();
                 const char* prefixo = nullptr;
                 // Points into the catalogue instead of copying the function; it stays null for a
                 // kind the chain below does not name.
                 const TOperacaoRequisicao* operacao = nullptr;
                 if (tipoKind == "ENVIO") {
                   prefixo = "Processando Nfe: [";
                   operacao = &catalogo_.RequisicaoEnvio;
                 } else if (tipoKind == "CONSULTA") {
                   prefixo = "Consultando Nfe: [";
                   operacao = &catalogo_.RequisicaoConsulta;
                 } else if (tipoKind == "EVENTO" || tipoKind == "CANCELAMENTO") {
                   prefixo = "Processando Evento: [";
                   operacao = &catalogo_.RequisicaoEvento;
                 } else if (tipoKind == "CANCINUT") {
                   prefixo = "Processando Canc/Inut: [";
                   operacao = &catalogo_.RequisicaoCanInu;
                 } else if (tipoKind == "INUTILIZACAO") {
                   prefixo = "Processando Inutilização: [";
                   operacao = &catalogo_.RequisicaoInutilizacao;
                 }
                 // Other kinds (AQUISICAO, IMPRESSAO), and kinds whose operation this
                 // build lacks, stay at 0.
                 if (!operacao || !*operacao) return;
                 try {
                   // The row is taken before the operation starts. If the process stops halfway it
                   // remains at 1, which is how RecuperaRequisicoesInterrompidas finds it.
                   AtualizaSituacao(sequencia, srEmProcessamento, "");
                   GravaMensagemLog(prefixo + qryAndamento.FieldByName("CHAVE_NFE").AsString() + "]", true);
                   // The operation sets the row's next situation itself; nothing here moves it on
                   // afterwards.
                   Requisicao(*operacao, sequencia);
                 } catch (...) {
                   // The operation ended its row by the after-send policy; a
                   // row it could not end stays taken and is settled at the
                   // next start.
                   principal_.EventosException(std::current_exception());
                 }
               });
}

// Asks for the result of emissions whose lot was sent. The row is not marked as taken, so a stop
// in the middle leaves it at 2 and the question is simply asked again.
void TdmPexoServicos::ProcessaRetorno() {
  ExecutaPasso(
      qryEnviadas, "Processando RETORNO do SEFAZ - INICIO", "Processando RETORNO do SEFAZ - FIM", [this] {
        if (qryEnviadas.FieldByName("XML_ORIGINAL").IsNull()) return;
        if (qryEnviadas.FieldByName("TIPO_KIND").AsString() != "ENVIO") return;
        // Without this operation the rows stay at 2.
        if (!catalogo_.RequisicaoEnvioRetorno) return;
        const std::int64_t sequencia = qryEnviadas.FieldByName("SEQUENCIA").AsLargeInt();
        try {
          GravaMensagemLog(
              "Processando retorno da Nfe: [" + qryEnviadas.FieldByName("CHAVE_NFE").AsString() + "]", true);
          Requisicao(catalogo_.RequisicaoEnvioRetorno, sequencia);
        } catch (...) {
          // The lot was accepted by SEFAZ and may yet be authorised: the row
          // keeps waiting for its result (with the failure on it) and the
          // next tick asks again, instead of answering the ERP with a refusal.
          FalhaNaRequisicao(sequencia, srAguardandoRetorno);
        }
      });
}

// Prints the rows at 4. How a row goes on depends on its kind: a print request ends by the result,
// a consultation ends either way, and an emission gets no new situation here unless the step
// throws.
void TdmPexoServicos::ProcessaImpressao() {
  ExecutaPasso(
      qryRetorno, "Processando IMPRESSÃO da NFe - INICIO", "Processando IMPRESSÃO da NFe - FIM", [this] {
        const std::string tipoKind = qryRetorno.FieldByName("TIPO_KIND").AsString();
        // A consultation answered by Zandor with the NF-e stored is printed
        // like an emission, and its row then ends.
        if (tipoKind != "ENVIO" && tipoKind != "IMPRESSAO" && tipoKind != "CONSULTA") return;
        // Tested before anything is written, so without a printing step the rows remain at 4.
        if (!catalogo_.RequisicaoEnvioImpressao) return;
        const std::int64_t sequencia = qryRetorno.FieldByName("SEQUENCIA").AsLargeInt();
        try {
          GravaMensagemLog("Imprimindo Nfe: [" + qryRetorno.FieldByName("CHAVE_NFE").AsString() + "]", true);
          TResultadoOperacao resultado;
          ExecutaOperacao(catalogo_.RequisicaoEnvioImpressao, sequencia, resultado);
          if (!resultado.sucesso) GravaMensagemLog(resultado.cStat + " - " + resultado.xMotivo, true);
          if (tipoKind == "IMPRESSAO") {
            // Without the document, or with the printer not available (9024),
            // nothing was printed: the request ends in error with the step's
            // text (the printer codes stay off the row).
            if (resultado.sucesso && resultado.cStat != "9024") {
              AtualizaSituacao(sequencia, srFinalizada, "NFe impressa");
            } else {
              AtualizaSituacao(sequencia, srErro, resultado.xMotivo);
            }
          } else if (tipoKind == "CONSULTA") {
            // Ends the consultation even when printing failed, and the empty text keeps the
            // description the row already has.
            AtualizaSituacao(sequencia, srFinalizada, "");
          }
        } catch (...) {
          // An emission here is authorised and stored: it goes on to its
          // finalisation, which answers the ERP with the authorisation. A print
          // request ends in error.
          FalhaNaRequisicao(sequencia, tipoKind == "ENVIO"      ? srImpressa
                                       : tipoKind == "CONSULTA" ? srFinalizada
                                                                : srErro);
        }
      });
}

// Closes rows at 3 and 8. Emissions go through RequisicaoFinaliza and AQUISICAO rows through the
// e-mail step; any other kind is here only because it reached 8 with an answer line to write.
void TdmPexoServicos::ProcessaFinalizacao() {
  ExecutaPasso(qryFinaliza, "Processando envio da NFe ao ERP - INICIO",
               "Processando envio da NFe ao ERP - FIM", [this] {
                 const std::string tipoKind = qryFinaliza.FieldByName("TIPO_KIND").AsString();
                 if (tipoKind != "ENVIO" && tipoKind != "AQUISICAO") {
                   // The answer was fixed when the request failed, so no operation of the
                   // catalogue is needed for it.
                   RespondePendente(qryFinaliza.FieldByName("SEQUENCIA").AsLargeInt());
                   return;
                 }
                 const bool envio = tipoKind == "ENVIO";
                 const TOperacaoRequisicao& operacao =
                     envio ? catalogo_.RequisicaoFinaliza : catalogo_.RequisicaoEmail;
                 // A row whose step is not in the catalogue is left as it is and selected again at
                 // the next tick.
                 if (!operacao) return;
                 const std::int64_t sequencia = qryFinaliza.FieldByName("SEQUENCIA").AsLargeInt();
                 const std::string chave = qryFinaliza.FieldByName("CHAVE_NFE").AsString();
                 try {
                   GravaMensagemLog((envio ? "Finalizando Nfe: [" : "Enviando email Nfe: [") + chave + "]",
                                    true);
                   TResultadoOperacao resultado;
                   ExecutaOperacao(operacao, sequencia, resultado);
                   // The two steps report differently: the finalisation by `sucesso`, the e-mail
                   // by a text that is empty when there is nothing to tell.
                   if (envio ? !resultado.sucesso : !resultado.xMotivo.empty()) {
                     GravaMensagemLog(resultado.cStat + " - " + resultado.xMotivo, true);
                   }
                   // An emission's final step ends its row itself, with the
                   // ERP's line in the same transaction (or leaves it, with
                   // 9021, when the line was refused).
                   if (!envio) {
                     // The e-mail step's row is ended here whether or not the e-mail went out, so
                     // the sending is not repeated at each tick.
                     TPexoBase requisicao;
                     requisicao.SetSequencia(sequencia);
                     requisicao.SetBaseIntegracao(ConexaoConfiguracao());
                     requisicao.AtualizaRequisicao({.Situacao = srFinalizada});
                   }
                 } catch (...) {
                   // Ends here with the error on the row: finalising again at
                   // every tick could answer the ERP twice.
                   FalhaNaRequisicao(sequencia, srFinalizada);
                 }
               });
}

// Writes the answer line kept on the row. A line that could not be written is logged with its code
// and text, and an exception stays inside, so the pass goes on to the next row.
void TdmPexoServicos::RespondePendente(std::int64_t sequencia) {
  try {
    TPexoBase requisicao;
    requisicao.SetSequencia(sequencia);
    requisicao.SetBaseIntegracao(ConexaoConfiguracao());
    if (!requisicao.RespondeLinhaPendente())
      GravaMensagemLog("Retorno ao ERP pendente não gravado - Req: [" + std::to_string(sequencia) + "] - [" +
                           requisicao.CStat() + " - " + requisicao.XMotivo() + "]",
                       true);
  } catch (...) {
    principal_.EventosException(std::current_exception());
  }
}

void TdmPexoServicos::tmMonitorDFTimer() {
  // The tick is dropped, not delayed: the position does not advance, so the same company comes at
  // the next tick.
  if (ExecutandoBackup) return;
  // Stays empty when no company is listed, and one consultation without a company is then made.
  std::string cnpj;
  if (!lstCNPJ().empty()) {
    // One company is served at each tick, in turn: with three listed the positions go 0, 1, 2, 0.
    // The limit is tested before the access, which also covers a list that has become shorter
    // since the last tick.
    if (iPvPosicaoCert >= static_cast<int>(lstCNPJ().size())) iPvPosicaoCert = 0;
    cnpj = lstCNPJ()[iPvPosicaoCert];
    ++iPvPosicaoCert;
  }
  // Finished threads are joined here, before a new one is added, so the list does not grow with
  // each tick.
  RecolheTarefasTerminadas();
  // The thread keeps a reference to this entry, so tarefasDFe_ must be a container whose elements
  // stay in place when others are added or erased.
  TTarefaDFe& tarefa = tarefasDFe_.emplace_back();
  tarefa.thread = std::thread([this, cnpj, &tarefa] {
    // The download goes through the scheduler's queue and this thread waits for it, which leaves
    // the timer's handler free to return at once. cnpj is captured by value because the handler's
    // own variable is gone by then.
    agendador_.Fila().ExecutaEAguarda([this, cnpj] { ProcessaDownloadAutomatico(cnpj); });
    // Set as the last act of the thread, so the join in RecolheTarefasTerminadas has next to
    // nothing to wait for.
    tarefa.terminada = true;
  });
}

void TdmPexoServicos::RecolheTarefasTerminadas() {
  for (auto it = tarefasDFe_.begin(); it != tarefasDFe_.end();) {
    if (it->terminada) {
      // The join must come before the erase: destroying a std::thread that is still joinable ends
      // the program. Entries not yet finished are passed over and looked at again at the next
      // tick.
      it->thread.join();
      it = tarefasDFe_.erase(it);
    } else {
      ++it;
    }
  }
}

void TdmPexoServicos::ProcessaDownloadAutomatico(const std::string& cnpj) {
  if (!catalogo_.ProcessaDFe) return;  // this build has no DF-e distribution
  const std::string rotulo = cnpj.empty() ? "" : " - Empresa: [" + cnpj + "]";
  GravaMensagemLog("Iniciando consulta de documentos destinados." + rotulo, true);
  // The error is logged here and goes no further, so the closing line is written even after a
  // failure and the waiting thread still gets to mark its entry as finished.
  try {
    catalogo_.ProcessaDFe(cnpj, ConexaoConfiguracao());
  } catch (...) {
    principal_.EventosException(std::current_exception());
  }
  GravaMensagemLog("Finalizando consulta de documentos destinados. " + rotulo, true);
}
