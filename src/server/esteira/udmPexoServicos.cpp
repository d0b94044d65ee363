#include "server/esteira/udmPexoServicos.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <exception>
#include <stdexcept>
#include <utility>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uApara.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/requisicao/uRequisicaoMovida.h"
#include "server/operacoes/uPexoBase.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uMensagem.h"
#include "server/esteira/uLimitesEntrada.h"
#include "server/sefaz/uSefazConversa.h"
#include "server/esteira/uPausasGravadas.h"
#include "server/esteira/uVezDFe.h"
#include "server/esteira/uRelatorPexo.h"
#include "server/mensagens/uPexoRespostaErp.h"

namespace {

// Sets ProcessandoVerificacao for the life of a pass, however it ends; a
// pass run between the rows of another leaves it as it found it.
class TPassoEmAndamento {
 public:
  explicit TPassoEmAndamento(bool ligado = true) : antes_(ProcessandoVerificacao) { ProcessandoVerificacao = ligado; }
  ~TPassoEmAndamento() { ProcessandoVerificacao = antes_; }
  TPassoEmAndamento(const TPassoEmAndamento&) = delete;
  TPassoEmAndamento& operator=(const TPassoEmAndamento&) = delete;

 private:
  bool antes_;
};

// The rows with the companies (EMITENTE) in turn: the first row of each
// company in the order the companies first come, then the second of each,
// and so on; each company's rows keep their order.
template <class TLinha>
std::vector<TLinha> EmRodizio(std::vector<TLinha> linhas) {
  std::vector<std::string> ordem;
  std::map<std::string, std::deque<TLinha>> porEmpresa;
  for (TLinha& linha : linhas) {
    auto [fila, nova] = porEmpresa.try_emplace(linha.emitente);
    if (nova) ordem.push_back(linha.emitente);
    fila->second.push_back(std::move(linha));
  }
  std::vector<TLinha> emRodizio;
  emRodizio.reserve(linhas.size());
  for (bool restam = true; restam;) {
    restam = false;
    for (const std::string& empresa : ordem) {
      std::deque<TLinha>& fila = porEmpresa[empresa];
      if (fila.empty()) continue;
      emRodizio.push_back(std::move(fila.front()));
      fila.pop_front();
      restam = restam || !fila.empty();
    }
  }
  return emRodizio;
}

// How often the journal says the backlog while a pass runs.
constexpr double kIntervaloPendentes = 60.0 / 86400;

// The columns every work-row pass reads: which row, of which kind, for
// which key (TLinhaAndamento). A row without its request text is not
// served.
constexpr const char* kColunasAndamento = "select SEQUENCIA, TIPO_KIND, CHAVE_NFE, EMITENTE from QZEV_REQANDAMENTO";

// "TIPO_KIND in ('A', 'B')" for the kinds of the table `serve` picks
// ("1 = 0" when none); the names are the table's own, never outside input.
template <class TServe>
std::string TiposQue(const TCatalogoPexo& catalogo, TServe serve) {
  std::string lista;
  for (const TTipoRequisicao& tipo : catalogo.tipos)
    if (serve(tipo)) lista += (lista.empty() ? "'" : ", '") + tipo.tipoKind + "'";
  return lista.empty() ? "1 = 0" : "TIPO_KIND in (" + lista + ")";
}

// The work row of an ERP request in the log: its SEQUENCIA, then the
// inbox row's ID_ENVIO the ERP knows it by.
std::string RotuloRequisicao(std::int64_t sequencia, std::int64_t idEnvio) {
  return "Req: [" + std::to_string(sequencia) + "] - ID_ENVIO: [" + std::to_string(idEnvio) + "]";
}

}  // namespace

TdmPexoServicos::TdmPexoServicos(TRelatorPexo& relator, TAgendador& agendador, TAmbienteServidor& ambiente,
                                 TCatalogoPexo catalogo)
    : relator_(relator),
      agendador_(agendador),
      ambiente_(ambiente),
      catalogo_(std::move(catalogo)),
      FtmMonitorDF(agendador.CriaTemporizador()),
      sqlEnvio_(std::string(kColunasAndamento) + " where SITUACAO = 0 and XML_ORIGINAL is not null"),
      sqlEnvioImediato_(sqlEnvio_ + " and " + TiposQue(catalogo_, [](const TTipoRequisicao& t) {
                          return t.envio.Serve() && !t.retorno.Serve();
                        })),
      sqlRetorno_(std::string(kColunasAndamento) +
                  " where SITUACAO = 2 and XML_ORIGINAL is not null FOR READ ONLY"),
      sqlImpressao_(std::string(kColunasAndamento) + " where SITUACAO = 4"),
      // Rows of the kinds without a finalisation step reach 8 only with
      // their ERP line kept on them.
      sqlFinalizacao_(std::string(kColunasAndamento) + " where SITUACAO in (3, 8) and (" +
                      TiposQue(catalogo_, [](const TTipoRequisicao& t) { return t.finalizacao.Serve(); }) +
                      " or SITUACAO = 8) FOR READ ONLY"),
      esperas_([&agendador] { return agendador.Agora(); },
               [&relator](std::exception_ptr erro) { relator.EventosException(erro); }),
      chamadas_(
          [this](const std::function<bool()>& pronta) {
            const std::shared_ptr<TConexao> banco = ConexaoConfiguracao();
            return esperas_.EstacionaAte(pronta, banco && banco->InTransaction());
          },
          [this] { agendador_.AguardaChamadas(-1, chamadas_); }) {
  FtmMonitorDF->SetInterval(3600000);
  FtmMonitorDF->SetEnabled(false);
  // Each pause is kept as it starts, for the next start; one that cannot be
  // kept still holds for this run.
  pausas_->SetAoPausar([this](const std::string& cnpj, const std::string& endereco, TDateTime fim) {
    try {
      if (const std::shared_ptr<TConexao> banco = ConexaoConfiguracao()) GravaPausa(*banco, cnpj, endereco, fim);
    } catch (const std::exception& erro) {
      GravaLogSemFalha("Erro ao gravar a pausa da SEFAZ (tabela QZEV_PAUSAS) - Empresa: [" + cnpj + "] - [" +
                       endereco + "] - [" + erro.what() + "]");
    }
  });
  FtmMonitorDF->SetOnTimer([this] { relator_.Protegido([this] { tmMonitorDFTimer(); }); });
}

TdmPexoServicos::~TdmPexoServicos() {
  FtmMonitorDF->SetEnabled(false);
  agendador_.Fila().Fecha();
  for (auto& tarefa : tarefasDFe_) tarefa.thread.join();
}

std::optional<TdmPexoServicos::TAtendimento> TdmPexoServicos::Atendimento() const {
  if (atendimentos_.empty()) return std::nullopt;
  return atendimentos_.front();
}

void TdmPexoServicos::GravaMensagemLog(const std::string& mensagem, bool critico) {
  relator_.GravaEvento(mensagem, critico);
}

void TdmPexoServicos::SetaParametros() {
  LeSemEsperarBloqueios(*ConexaoConfiguracao());
  iPvPosicaoCert = 0;
  vezLida_ = false;
  const int esperas = ambiente_.Configuracao().EsperasPorAutorizador();
  esperas_.SetLimite(esperas > 0 ? esperas : TLinhasEmEspera::kLimitePadrao);
}

void TdmPexoServicos::RecuperaRequisicoesInterrompidas() {
  // A row the sending pass had taken goes back to be served again; one that
  // may have reached SEFAZ (its message sent is on it) is settled by its
  // operation before anything is sent again.
  const auto [aConfirmar, reenviadas, encerradas] = RecuperaRequisicoesTomadas(
      *ConexaoConfiguracao(), TiposQue(catalogo_, [](const TTipoRequisicao& tipo) { return tipo.envio.Serve(); }));
  if (aConfirmar + reenviadas > 0) {
    GravaMensagemLog("Requisições interrompidas devolvidas para envio: [" + std::to_string(aConfirmar + reenviadas) +
                         "] - a confirmar com a SEFAZ: [" + std::to_string(aConfirmar) + "]",
                     true);
  }
  if (encerradas > 0) {
    GravaMensagemLog("Requisições interrompidas encerradas com erro " +
                         CodigoTexto(TCodigoPexo::cpProcessamentoInterrompido) + ": [" +
                         std::to_string(encerradas) + "]",
                     true);
  }
  ReenviaEmailsInterrompidos();
  RecuperaPausas();
}

void TdmPexoServicos::RecuperaPausas() {
  try {
    if (const int pausas = RestauraPausas(*ConexaoConfiguracao(), *pausas_, agendador_.Agora()); pausas > 0)
      GravaMensagemLog("Pausas da SEFAZ por consumo indevido ainda em vigor: [" + std::to_string(pausas) + "]", true);
  } catch (const std::exception& erro) {
    GravaMensagemLog(std::string("Erro ao ler as pausas da SEFAZ (tabela QZEV_PAUSAS): [") + erro.what() + "]",
                     true);
  }
}

// An e-mail a stop cut short is sent again: a second copy after a crash is
// better than none.
void TdmPexoServicos::ReenviaEmailsInterrompidos() {
  TParams params;
  params.Add("CODIGO_STATUS").SetAsInteger(Numero(TCodigoPexo::cpEmailPendente));
  const TResultado linhas = ConexaoConfiguracao()->Consulta(
      "select SEQUENCIA, TIPO_KIND from QZEV_REQANDAMENTO where SITUACAO = 9 and CODIGO_STATUS = :CODIGO_STATUS"
      " and " + TiposQue(catalogo_, [](const TTipoRequisicao& tipo) { return static_cast<bool>(tipo.email); }),
      params);
  for (const auto& linha : linhas.linhas) {
    const std::int64_t sequencia = linha.front().AsLargeInt();
    const TTipoRequisicao* tipo = catalogo_.DoTipoKind(linha.back().AsString());
    GravaMensagemLog("Reenviando e-mail interrompido - Req: [" + std::to_string(sequencia) + "]", true);
    try {
      const TResultadoOperacao resultado = ExecutaOperacao(*tipo, tipo->email, sequencia);
      if (!resultado.xMotivo.empty()) GravaMensagemLog(resultado.cStat.Texto() + " - " + resultado.xMotivo, true);
    } catch (...) {
      // Whatever escapes one e-mail is reported; the next row is served.
      relator_.EventosException(std::current_exception());
    }
  }
}

void TdmPexoServicos::AtualizaEntrada(std::int64_t idEnvio, int leitura, TTomadaEntrada onde) {
  TomaEntrada(*ConexaoConfiguracao(), idEnvio, leitura, onde);
}

void TdmPexoServicos::DeixaRequisicaoMovida(const ERequisicaoMovida& erro) {
  GravaMensagemLog(std::string("Requisição movida por outro processo; deixada a ele, sem retorno ao ERP: [") +
                       erro.what() + "]",
                   true);
}

std::string TdmPexoServicos::DescrevePendentes() {
  const std::shared_ptr<TConexao> conexao = ConexaoConfiguracao();
  if (!conexao) throw std::runtime_error("banco de configuração não aberto");
  const auto conta = [&](const std::string& sql, const TParams& params = {}) {
    return conexao->Consulta(sql, params).linhas.front();
  };
  const auto entradas = conta("select count(*) from qzeventrada where " + EntradaAguardando());
  const auto envio = conta(
      "select count(*), count(XML_ENVIADO) from QZEV_REQANDAMENTO where SITUACAO = 0 and XML_ORIGINAL is not null"
      " and " + TiposQue(catalogo_, [](const TTipoRequisicao& tipo) { return tipo.envio.Serve(); }));
  const auto naSituacao = [&](TSituacaoRequisicao situacao) {
    TParams params;
    params.Add("SITUACAO").SetAsInteger(Numero(situacao));
    return conta("select count(*) from QZEV_REQANDAMENTO where SITUACAO = :SITUACAO", params).front().AsString();
  };
  const std::size_t finalizacao =
      conexao->Consulta(CompatibilizaBanco(sqlFinalizacao_, conexao->Tipo())).linhas.size();
  return "requisições do ERP não lidas: [" + entradas.front().AsString() + "] - a enviar: [" + envio[0].AsString() +
         "] (a confirmar com a SEFAZ: [" + envio[1].AsString() + "]) - em atendimento: [" +
         naSituacao(TSituacaoRequisicao::srEmProcessamento) + "] - aguardando o retorno do lote: [" +
         naSituacao(TSituacaoRequisicao::srAguardandoRetorno) + "] - a imprimir: [" +
         naSituacao(TSituacaoRequisicao::srAutorizada) + "] - a finalizar: [" + std::to_string(finalizacao) + "]";
}

void TdmPexoServicos::RegistraPendentes() {
  if (!ConexaoConfiguracao()) return;
  try {
    GravaMensagemLog("Parada do servidor - fica para o próximo início: " + DescrevePendentes(), true);
  } catch (const std::exception& e) {
    GravaMensagemLog(std::string("Parada do servidor - não foi possível contar o que fica para o próximo início: [") +
                         e.what() + "]",
                     true);
  }
}

void TdmPexoServicos::AtualizaSituacao(std::int64_t sequencia,
                                       TSituacaoRequisicao situacao,
                                       const std::string &descricao) {
  TCamposRequisicao campos{.Situacao = situacao};
  if (!descricao.empty()) campos.Descricao = descricao;
  AtualizaRequisicao(*ConexaoConfiguracao(), sequencia, campos);
}

template <class TServe>
void TdmPexoServicos::ExecutaPasso(const std::string& sql, const char* inicio, const char* fim, TServe serve) {
  TPassoEmAndamento emAndamento;
  // Between the rows of another pass, a pass with nothing to serve writes
  // no lines.
  const bool entreLinhas = entreLinhas_;
  if (!entreLinhas) GravaLog(inicio);
  // The pass serves the rows as they stood when it began; what its steps
  // change is seen by the next pass.
  TConexao& banco = *ConexaoConfiguracao();
  const TResultado linhas = banco.Consulta(CompatibilizaBanco(sql, banco.Tipo()));
  if (entreLinhas && linhas.linhas.empty()) return;
  if (entreLinhas) GravaLog(inicio);
  // A stop request ends the pass between rows, and so does the loss of the
  // configuration database to another server.
  for (const std::vector<TValor>& linha : linhas.linhas) {
    if (PassoInterrompido()) break;
    serve(linha);
  }
  GravaLog(fim);
}

std::vector<TdmPexoServicos::TLinhaAndamento> TdmPexoServicos::LeLinhasAndamento(const std::string& sql) {
  TConexao& banco = *ConexaoConfiguracao();
  std::vector<TLinhaAndamento> linhas;
  for (const std::vector<TValor>& linha : banco.Consulta(CompatibilizaBanco(sql, banco.Tipo())).linhas) {
    TLinhaAndamento lida{linha[0].AsLargeInt(), linha[1].AsString(), linha[2].AsString(), linha[3].AsString()};
    // A row in its wait is still being served.
    if (!servidasEntreLinhas_.contains(lida.sequencia) && !esperas_.Contem(lida.sequencia))
      linhas.push_back(std::move(lida));
  }
  return linhas;
}

template <class TServe>
void TdmPexoServicos::ExecutaPassoAndamento(const std::string& sql, const char* inicio, const char* fim,
                                             TPassoDaVez passo, TServe serve) {
  TPassoEmAndamento emAndamento;
  const bool entreLinhas = entreLinhas_;
  if (!entreLinhas) {
    servidasEntreLinhas_.clear();
    GravaLog(inicio);
  }
  const std::vector<TLinhaAndamento> linhas = EmRodizio(LeLinhasAndamento(sql));
  if (entreLinhas && linhas.empty()) return;
  if (entreLinhas) GravaLog(inicio);
  for (const TLinhaAndamento& linha : linhas) {
    if (PassoInterrompido()) break;
    if (!serve(linha) || entreLinhas) continue;
    EntreLinhas(passo);
    if (esperas_.RetomaPronta()) EntreLinhas(passo);
  }
  if (!entreLinhas) {
    EsgotaEsperas(passo);
    pendentesNoPasso_.reset();
  }
  GravaLog(fim);
}

void TdmPexoServicos::EntreLinhas(TPassoDaVez passo) {
  if (entreLinhas_ || PassoInterrompido()) return;
  struct TEntreLinhas {
    bool& flag;
    explicit TEntreLinhas(bool& f) : flag(f) { flag = true; }
    ~TEntreLinhas() { flag = false; }
  } entreLinhas{entreLinhas_};
  // A call handed to the main thread (the DF-e distribution) waits for no
  // more than a row: it runs here, outside any row.
  {
    TPassoEmAndamento foraDoPasso(false);
    relator_.Protegido([this] { agendador_.Fila().Drena(); });
  }
  relator_.Protegido([this] { BuscaRequisicoes(); });
  relator_.Protegido([this] { ServeEnvio(sqlEnvioImediato_); });
  // A lot sent in this pass has its result asked for after the next row.
  if (passo == TPassoDaVez::Envio) relator_.Protegido([this] { ProcessaRetorno(); });
  if (passo == TPassoDaVez::Envio || passo == TPassoDaVez::Retorno)
    relator_.Protegido([this] { ProcessaImpressao(); });
  if (passo != TPassoDaVez::Finalizacao) relator_.Protegido([this] { ProcessaFinalizacao(); });
  AnotaPendentes();
}

void TdmPexoServicos::AnotaPendentes() {
  try {
    pendentesNoPasso_ = DescrevePendentes();
  } catch (const std::exception&) {
    // The status line keeps the last count; the failure is the passes' to say.
    return;
  }
  const TDateTime agora = agendador_.Agora();
  if (pendentesDitos_ && agora - *pendentesDitos_ < kIntervaloPendentes) return;
  pendentesDitos_ = agora;
  GravaMensagemLog("Pendentes durante o processamento: " + *pendentesNoPasso_, true);
}

void TdmPexoServicos::FalhaNaRequisicao(std::int64_t sequencia,
                                        TSituacaoRequisicao situacao) {
  const std::exception_ptr erro = std::current_exception();
  relator_.EventosException(erro);
  try {
    AtualizaRequisicao(
        *ConexaoConfiguracao(), sequencia,
        {.Situacao = situacao, .Codigo = TCodigoPexo::cpFalhaExecucao, .Descricao = TextoFalhaExecucao(erro)});
  } catch (...) {
    // Recording the failure failed too: reported, and the pass goes on.
    relator_.EventosException(std::current_exception());
  }
}

TResultadoOperacao TdmPexoServicos::ExecutaOperacao(const TTipoRequisicao& tipo, const TOperacaoRequisicao& operacao,
                                                    std::int64_t sequencia, bool encerraFalha,
                                                    std::optional<TDateTime> aguardaDesde) {
  if (!operacao) return {};
  TContextoOperacao contexto;
  contexto.sequencia = sequencia;
  contexto.aguardaDesde = aguardaDesde;
  contexto.agora = [this] { return agendador_.Agora(); };
  // A wait of a row that runs where it can park is kept, not slept. A
  // sending row taken up by a stop, or by the loss of the configuration
  // database, makes no call after it: its call is put off, as the stop puts
  // off every call, and it waits for its next attempt.
  const bool envio = &operacao == &tipo.envio.operacao;
  contexto.espera = [this, envio](int milissegundos) {
    const std::shared_ptr<TConexao> banco = ConexaoConfiguracao();
    if (!esperas_.Estaciona(milissegundos, banco && banco->InTransaction())) {
      agendador_.Aguarda(milissegundos);
      return;
    }
    if (!envio || !PassoInterrompido()) return;
    throw EFalhaConversa(TMomentoFalha::Adiada,
                         agendador_.ParadaPedida()
                             ? "Chamada não feita: o servidor está parando"
                             : "Chamada não feita: o banco de configuração não é mais deste servidor");
  };
  contexto.baseConfiguracao = ConexaoConfiguracao();
  contexto.configuracao = ambiente_.ConfiguracaoOperacao();
  contexto.pausas = pausas_;
  contexto.respostaErp = tipo.respostaErp;
  contexto.releEmpresas = releEmpresas_;
  contexto.relataFalha = [this](const std::string& linha) { GravaMensagemLog(linha, true); };
  try {
    return operacao(contexto);
  } catch (const ERequisicaoMovida&) {
    throw;  // the row is another writer's now
  } catch (const std::exception& e) {
    if (encerraFalha) EncerraFalhaExecucao(contexto, e.what());
    throw;
  }
}

void TdmPexoServicos::LeRequisicao(const TTipoRequisicao& tipo, std::int64_t idEnvio,
                                   const std::string& empresa, const std::string& texto, int leitura) {
  const TLeitorRequisicao& leitor = tipo.leitor;
  const std::string& tipoKind = tipo.tipoKind;
  if (!leitor) {  // a kind this build has no parser for
    AtualizaEntrada(idEnvio, leitura);
    return;
  }
  TPedidoLeitura pedido;
  pedido.idEnvio = idEnvio;
  pedido.empresa = empresa;
  pedido.texto = texto;
  pedido.tipoKind = tipoKind;
  pedido.respostaErp = tipo.respostaErp;
  pedido.aoGravar = [this, idEnvio, leitura] { AtualizaEntrada(idEnvio, leitura); };
  pedido.agora = [this] { return agendador_.Agora(); };
  pedido.baseConfiguracao = ConexaoConfiguracao();
  const TResultadoLeitura resultado = leitor(pedido);
  if (!resultado.gravou) {
    // A database that fails is said once for all the requests it stops (the
    // daily log has each request's line).
    if (!resultado.falhaBanco.empty())
      relator_.EventosException(std::make_exception_ptr(EErroBanco(resultado.falhaBanco)));
    else
      GravaMensagemLog(resultado.cStat.Texto() + " - " + resultado.xMotivo, true);
    // No work row, and the inbox row not taken: it is read again at the
    // next tick, up to its last read.
    if (resultado.cStat == TCodigoPexo::cpGravacaoRequisicao && leitura >= kLeiturasEntrada)
      DesisteDaEntrada(idEnvio, leitura);
    return;
  }
  GravaMensagemLog("Iniciando processamento - Tipo: [" + tipoKind + "] - Chave: [" + resultado.chaveNfe + "] - " +
                       RotuloRequisicao(resultado.sequencia, idEnvio),
                   true);
}

void TdmPexoServicos::DesisteDaEntrada(std::int64_t idEnvio, int leitura, TTomadaEntrada onde) {
  AtualizaEntrada(idEnvio, leitura, onde);
  GravaMensagemLog("Requisição do ERP não registrada após " + std::to_string(kLeiturasEntrada) +
                       " tentativas; fica retida (" +
                       (onde == TTomadaEntrada::NoStatus
                            ? "STATUS " + std::to_string(Numero(TSituacaoEntrada::Tomada))
                            : std::string("tomada em QZEV_LEITURA_ENTRADA, texto não lido")) +
                       ") - Id: [" + std::to_string(idEnvio) + "]",
                   true);
}

void TdmPexoServicos::RecusaNaEntrada(std::int64_t idEnvio, const std::string& empresa, const std::string& tipoKind,
                                      const std::string& texto, const EErroPexo& recusa, int leitura,
                                      TTomadaEntrada onde, const std::string& inicio) {
  TMensagem mensagem;
  mensagem.SetBaseConfiguracao(ConexaoConfiguracao());
  mensagem.SetRelogio([this] { return agendador_.Agora(); });
  mensagem.SetAoGravar([this, idEnvio, leitura, onde] { AtualizaEntrada(idEnvio, leitura, onde); });
  mensagem.SetEmpresa(empresa);
  mensagem.SetMsgRequisicao(texto);
  mensagem.SetInicioDoTexto(inicio);
  mensagem.SetChaveNfe(std::to_string(idEnvio));
  // The kind's answer in the catalogue, or this build's when the catalogue
  // holds none: a request that names no kind is answered even by a
  // catalogue without the row of its refusal.
  const TTipoRequisicao* tipo = catalogo_.DoTipoKind(tipoKind);
  mensagem.SetRespostaErp(tipo && tipo->respostaErp ? tipo->respostaErp : RespostaErpDoTipoKind(tipoKind));
  const std::string motivo = recusa.what();
  try {
    mensagem.GravaRequisicaoRecusada(idEnvio, tipoKind, recusa.Codigo(), motivo);
  } catch (const EErroPexo& erro) {
    if (!erro.FalhaBanco().empty())
      relator_.EventosException(std::make_exception_ptr(EErroBanco(erro.FalhaBanco())));
    else
      GravaMensagemLog(CodigoTexto(erro.Codigo()) + " - " + erro.what(), true);
    if (leitura >= kLeiturasEntrada) DesisteDaEntrada(idEnvio, leitura, onde);
    return;
  }
  GravaMensagemLog(
      CodigoTexto(recusa.Codigo()) + " - " + motivo + " - " + RotuloRequisicao(mensagem.Sequencia(), idEnvio), true);
}

namespace {

// A company key is CNPJ@ID_SERVER@ID_INSTANCIA: three fields, none empty.
bool ChaveDeEmpresa(const std::string& empresa) {
  if (std::count(empresa.begin(), empresa.end(), '@') != 2) return false;
  for (int campo = 1; campo <= 3; ++campo)
    if (Apara(SeparaCampos(empresa, campo, '@')).empty()) return false;
  return true;
}

// What a refused row keeps of a text beyond the bounds or past its reads:
// its first line, when that is short.
constexpr std::size_t kPrimeiraLinhaGuardada = 4096;

std::string TextoGuardado(const std::string& primeiraLinha) {
  return primeiraLinha.size() <= kPrimeiraLinhaGuardada ? primeiraLinha : "";
}

}  // namespace

void TdmPexoServicos::AtendeEntrada(std::int64_t idEnvio, int status) {
  TConexao& banco = *ConexaoConfiguracao();
  // The read is counted before the text is read, so a text that stops the
  // server while it is read is read again only up to its last read. A row
  // an earlier version marked in its STATUS has that many reads.
  const std::optional<int> contadas = LeiturasDaEntrada(banco, idEnvio);
  const int leituras = contadas.value_or(status);
  const bool esgotada = leituras >= kLeiturasEntrada;
  const int leitura = esgotada ? leituras : leituras + 1;
  if ((!esgotada || !contadas) && !MarcaLeituraEntrada(banco, idEnvio, contadas, leitura)) return;
  TParams params;
  params.Add("ID_ENVIO").SetAsInteger(idEnvio);
  const TResultado linha = banco.Consulta("select ID_EMPRESA from qzeventrada where ID_ENVIO = :ID_ENVIO", params);
  if (linha.linhas.empty()) return;
  const std::string empresa = linha.linhas.front().front().AsString();
  // The text's size is asked of the database before the text is read, and
  // no more of it is read than the bound and one byte: a text beyond the
  // bound is never held whole. A row past its reads is read only as far as
  // the first line it keeps.
  const std::size_t maximo = (esgotada ? kPrimeiraLinhaGuardada : kMaximoBytesRequisicao) + 1;
  const std::optional<TInicioValor> arquivo =
      banco.InicioDoValor({.tabela = "qzeventrada", .coluna = "ARQUIVO", .chave = "ID_ENVIO", .valorChave = idEnvio},
                          maximo);
  if (!arquivo) return;
  if (arquivo->nulo)
    return RecusaNaEntrada(idEnvio, empresa, kTipoKindDesconhecido, "",
                           EErroPexo(TCodigoPexo::cpMontagemXml, kTextoArquivoNulo), leitura);
  const std::string& bytes = arquivo->inicio;
  if (arquivo->inteiro && bytes.find_first_not_of(" \t\r\n") == std::string::npos)
    return RecusaNaEntrada(idEnvio, empresa, kTipoKindDesconhecido, bytes,
                           EErroPexo(TCodigoPexo::cpMontagemXml, kTextoArquivoVazio), leitura);
  // The size the database gives, or what was read of it when that is more
  // (a kind that counts a text's characters).
  const auto alemDosBytes = AlemDoLimiteDeBytes(
      arquivo->inteiro ? bytes.size() : std::max<std::uint64_t>(arquivo->tamanho, bytes.size()));
  // A text beyond the bound is taken in its count: its row is not written.
  const TTomadaEntrada onde = alemDosBytes ? TTomadaEntrada::NaLeitura : TTomadaEntrada::NoStatus;
  const std::string primeiraLinha = TextoDoErp(PrimeiraLinha(bytes));
  const auto servico = ServicoDaLinha(primeiraLinha, catalogo_.descritores);
  const std::string tipoKind = servico ? servico->descritor->tipoKind : kTipoKindDesconhecido;
  const TTipoRequisicao* tipo = catalogo_.DoTipoKind(tipoKind);
  if (servico && !tipo) {
    // A kind this build does not serve (CONSULTADEST, PEDIDODOWNLOAD).
    AtualizaEntrada(idEnvio, leitura, onde);
    return;
  }
  // What a refused text's line reads the request's own fields from.
  const std::string inicio = TextoDoErp(bytes.substr(0, kPrimeiraLinhaGuardada));
  if (alemDosBytes)
    return RecusaNaEntrada(idEnvio, empresa, tipoKind, TextoGuardado(primeiraLinha), *alemDosBytes, leitura, onde,
                           inicio);
  if (esgotada)
    return RecusaNaEntrada(idEnvio, empresa, tipoKind, TextoGuardado(primeiraLinha),
                           EErroPexo(TCodigoPexo::cpLeiturasInterrompidas,
                                     kTextoLeiturasInterrompidas + std::to_string(leituras) +
                                         "] leituras seguidas - não será lida de novo"),
                           leitura, TTomadaEntrada::NoStatus, inicio);
  if (const auto recusa = ForaDosLimites(bytes, tipo))
    return RecusaNaEntrada(idEnvio, empresa, tipoKind, TextoGuardado(primeiraLinha), *recusa, leitura,
                           TTomadaEntrada::NoStatus, inicio);
  const std::string texto = TextoDoErp(bytes);
  if (!servico) {
    const std::string aceitos = catalogo_.TiposAceitos();
    return RecusaNaEntrada(
        idEnvio, empresa, kTipoKindDesconhecido, texto,
        EErroPexo(TCodigoPexo::cpMontagemXml, kTextoTipoDesconhecido + MontaLinhaRetorno({primeiraLinha.substr(0, 60)}) +
                                                  "]" + (aceitos.empty() ? "" : kTextoTiposAceitos + aceitos)),
        leitura);
  }
  if (!ChaveDeEmpresa(empresa))
    return RecusaNaEntrada(idEnvio, empresa, tipoKind, texto,
                           EErroPexo(TCodigoPexo::cpMontagemXml, kTextoEmpresaDesconhecida +
                                                                     MontaLinhaRetorno({empresa.substr(0, 60)}) +
                                                                     kTextoFormaChaveEmpresa),
                           leitura);
  LeRequisicao(*tipo, idEnvio, empresa, texto, leitura);
}

void TdmPexoServicos::BuscaRequisicoes() {
  // New rows, and rows whose earlier reads never ended.
  ExecutaPasso(
      "select ID_ENVIO, STATUS, ID_EMPRESA from qzeventrada where " + EntradaAguardando(),
      "Buscando novas requisições recebida do ERP - INICIO", "Buscando novas requisições recebida do ERP - FIM",
      [this](const std::vector<TValor>& linha) {
        if (empresasEmEspera_.contains(linha[2].AsString())) return;
        try {
          AtendeEntrada(linha[0].AsLargeInt(), linha[1].AsInteger());
        } catch (const ERequisicaoMovida& erro) {
          DeixaRequisicaoMovida(erro);
        } catch (...) {
          // The inbox row keeps its count and is read again at the next
          // tick, up to its last read; the reason goes to the event log.
          relator_.EventosException(std::current_exception());
        }
      });
}

void TdmPexoServicos::ProcessaEnvio() { ServeEnvio(sqlEnvio_); }

void TdmPexoServicos::ServeEnvio(const std::string& sql) {
  // Shared with the rows parked in their waits, which may end after a pass
  // run between the rows of another.
  const auto tentativas = std::make_shared<TNovasTentativas>(
      TNovasTentativas::Le(*ConexaoConfiguracao(), TSituacaoRequisicao::srRecebida));
  TPassoEmAndamento emAndamento;
  const bool entreLinhas = entreLinhas_;
  constexpr const char* kInicio = "Processando ENVIO ao SEFAZ - INICIO";
  if (!entreLinhas) {
    servidasEntreLinhas_.clear();
    GravaLog(kInicio);
  }
  bool disse = !entreLinhas;
  std::set<std::int64_t> servidas;
  for (bool serviu = true; serviu || (!entreLinhas && esperas_.Estacionadas() > 0 && !PassoInterrompido());) {
    // A round that started nothing while rows are in their waits: the
    // next of them goes on, then a new round.
    if (!serviu) {
      RetomaProxima();
      EntreLinhas(TPassoDaVez::Envio);
    }
    serviu = false;
    // Kinds the sending pass does not serve (AQUISICAO, IMPRESSAO), kinds
    // whose operation this build lacks, and rows waiting for their next
    // attempt stay at 0.
    std::vector<TLinhaAndamento> rodada;
    std::set<std::string> empresas;
    for (TLinhaAndamento& linha : LeLinhasAndamento(sql)) {
      if (servidas.contains(linha.sequencia) || !PassoDaLinha(linha, &TTipoRequisicao::envio) ||
          !tentativas->NaVez(linha.sequencia, agendador_.Agora()))
        continue;
      // Between the rows of another pass every row waiting is served; in
      // its own pass, one row of each company per round.
      if (entreLinhas || empresas.insert(linha.emitente).second) rodada.push_back(std::move(linha));
    }
    if (!rodada.empty() && !disse) {
      GravaLog(kInicio);
      disse = true;
    }
    if (!rodada.empty() && !entreLinhas) AnotaPendentes();
    for (TLinhaAndamento& linha : rodada) {
      if (PassoInterrompido()) break;
      // Served between the rows of this round by the work that runs there.
      if (servidasEntreLinhas_.contains(linha.sequencia)) continue;
      const std::int64_t sequencia = linha.sequencia;
      // The authoriser of the key's state.
      const std::string grupo = linha.chaveNfe.substr(0, 2);
      if (!IniciaLinha(linha, grupo, [this, linha, tentativas] { ServeLinhaEnvio(linha, *tentativas); })) continue;
      servidas.insert(sequencia);
      if (entreLinhas) servidasEntreLinhas_.insert(sequencia);
      serviu = !entreLinhas;
      if (entreLinhas) continue;
      EntreLinhas(TPassoDaVez::Envio);
      // A row whose wait ended goes on, as the next row served.
      if (esperas_.RetomaPronta()) EntreLinhas(TPassoDaVez::Envio);
    }
    if (PassoInterrompido()) break;
  }
  if (!entreLinhas) {
    EsgotaEsperas(TPassoDaVez::Envio);
    pendentesNoPasso_.reset();
  }
  if (disse) GravaLog("Processando ENVIO ao SEFAZ - FIM");
  if (esperas_.Estacionadas() == 0) EsqueceTentativasMovidas();
}

bool TdmPexoServicos::IniciaLinha(const TLinhaAndamento& linha, const std::string& grupo,
                                  std::function<void()> serve) {
  if (!esperas_.CabeNoGrupo(grupo) || chavesEmEspera_.contains(linha.chaveNfe)) return false;
  const auto chave = chavesEmEspera_.insert(linha.chaveNfe);
  esperas_.Inicia(linha.sequencia, grupo, [this, chave, serve = std::move(serve)] {
    struct TFimDaLinha {
      std::multiset<std::string>& chaves;
      std::multiset<std::string>::iterator chave;
      ~TFimDaLinha() { chaves.erase(chave); }
    } fim{chavesEmEspera_, chave};
    serve();
  });
  return true;
}

void TdmPexoServicos::RetomaProxima() {
  if (esperas_.RetomaPronta()) return;
  const std::optional<TDateTime> proxima = esperas_.ProximaRetomada();
  // To the millisecond the row asked for (the clock's days carry no more).
  const auto restante = [&] {
    return static_cast<int>(std::clamp(std::round((*proxima - agendador_.Agora()) * 86400000.0), 0.0, 3600000.0));
  };
  if (esperas_.AguardandoChamada() > 0) {
    // Whichever comes first: a call's answer or the first wait's end.
    agendador_.AguardaChamadas(proxima ? restante() : -1, chamadas_);
    if (!esperas_.RetomaPronta() && proxima && restante() == 0) esperas_.RetomaPrimeira();
    return;
  }
  if (!proxima) return;
  if (const int milissegundos = restante(); milissegundos > 0) agendador_.Aguarda(milissegundos);
  esperas_.RetomaPrimeira();
}

void TdmPexoServicos::EsgotaEsperas(TPassoDaVez passo) {
  while (esperas_.Estacionadas() > 0) {
    if (PassoInterrompido()) {
      // Rows in their waits go on at once; rows in a call once the stop
      // has cut it.
      if (!esperas_.RetomaPrimeira()) RetomaProxima();
      continue;
    }
    RetomaProxima();
    EntreLinhas(passo);
  }
}

void TdmPexoServicos::ServeLinhaEnvio(TLinhaAndamento linha, TNovasTentativas& tentativas) {
  const TPassoDoTipo* passo = PassoDaLinha(linha, &TTipoRequisicao::envio);
  if (!passo) return;
  linha.aguardaDesde = tentativas.AguardaDesde(linha.sequencia);
  std::optional<TDateTime> adiadaAte;
  try {
    // Taken only while it is still where this pass read it.
    AtualizaRequisicao(*ConexaoConfiguracao(), linha.sequencia,
                       {.Esperada = TSituacaoRequisicao::srRecebida,
                        .Situacao = TSituacaoRequisicao::srEmProcessamento});
    adiadaAte = ExecutaPassoDaLinha(*passo, linha).adiadaAte;
  } catch (const ERequisicaoMovida& erro) {
    DeixaRequisicaoMovida(erro);
    return;
  } catch (...) {
    // The operation ended its row by the after-send policy; a row it could
    // not end stays taken and is settled at the next start.
    relator_.EventosException(std::current_exception());
  }
  AgendaNovaTentativa(tentativas, linha.sequencia, adiadaAte);
}

void TdmPexoServicos::ProcessaRetorno() {
  TNovasTentativas tentativas =
      TNovasTentativas::Le(*ConexaoConfiguracao(), TSituacaoRequisicao::srAguardandoRetorno);
  ExecutaPassoAndamento(sqlRetorno_, "Processando RETORNO do SEFAZ - INICIO", "Processando RETORNO do SEFAZ - FIM",
                        TPassoDaVez::Retorno, [this, &tentativas](TLinhaAndamento linha) {
                          if (!tentativas.NaVez(linha.sequencia, agendador_.Agora())) return false;
                          linha.aguardaDesde = tentativas.AguardaDesde(linha.sequencia);
                          const auto resultado = ServeLinha(linha, &TTipoRequisicao::retorno);
                          if (resultado) AgendaNovaTentativa(tentativas, linha.sequencia, resultado->adiadaAte);
                          return resultado.has_value();
                        });
  EsqueceTentativasMovidas();
}

void TdmPexoServicos::AgendaNovaTentativa(TNovasTentativas& tentativas, std::int64_t sequencia,
                                          std::optional<TDateTime> naoAntesDe) {
  try {
    TConexao& banco = *ConexaoConfiguracao();
    const TSituacaoRequisicao situacao = tentativas.Situacao();
    TParams params;
    params.Add("SEQUENCIA").SetAsInteger(sequencia);
    const TResultado lida = banco.Consulta(
        "select SITUACAO, DESCR_STATUS from QZEV_REQANDAMENTO where SEQUENCIA = :SEQUENCIA", params);
    // A row that moved on no longer waits: what was kept of it is forgotten
    // at the pass's end.
    if (lida.linhas.empty() || lida.linhas.front()[0].IsNull() ||
        lida.linhas.front()[0].AsInteger() != Numero(situacao))
      return;
    TNovasTentativas::TTentativa tentativa;
    // The next attempt and the row's text that shows it, together.
    EmTransacao(banco, [&] {
      tentativa = tentativas.Agenda(banco, sequencia, agendador_.Agora(), naoAntesDe);
      AtualizaRequisicao(
          banco, sequencia,
          {.Esperada = situacao,
           .Descricao = ComTentativa(lida.linhas.front()[1].AsString(), tentativa.tentativas, tentativa.proxima)});
    });
    GravaLog("Requisição aguardando nova tentativa - Req: [" + std::to_string(sequencia) + "] - " +
             NotaTentativa(tentativa.tentativas, tentativa.proxima));
  } catch (...) {
    // The row keeps its text and its last next attempt; when it had none,
    // it is tried again at the next tick.
    relator_.EventosException(std::current_exception());
  }
}

void TdmPexoServicos::EsqueceTentativasMovidas() {
  try {
    TNovasTentativas::EsqueceMovidas(*ConexaoConfiguracao());
  } catch (...) {
    // Forgotten at the end of a later pass.
    relator_.EventosException(std::current_exception());
  }
}

void TdmPexoServicos::ProcessaImpressao() {
  ExecutaPassoAndamento(sqlImpressao_, "Processando IMPRESSÃO da NFe - INICIO",
                        "Processando IMPRESSÃO da NFe - FIM", TPassoDaVez::Impressao,
                        [this](const TLinhaAndamento& linha) {
                          return ServeLinha(linha, &TTipoRequisicao::impressao).has_value();
                        });
}

void TdmPexoServicos::ProcessaFinalizacao() {
  ExecutaPassoAndamento(sqlFinalizacao_, "Processando envio da NFe ao ERP - INICIO",
                        "Processando envio da NFe ao ERP - FIM", TPassoDaVez::Finalizacao,
                        [this](const TLinhaAndamento& linha) {
                          const TTipoRequisicao* tipo = catalogo_.DoTipoKind(linha.tipoKind);
                          if (!tipo || !tipo->finalizacao.Serve()) {
                            RespondePendente(linha.sequencia);
                            return false;
                          }
                          if (!PassoDaLinha(linha, &TTipoRequisicao::finalizacao)) return false;
                          // Parked in its mail's wait, as the mail server's.
                          return IniciaLinha(linha, "e-mail", [this, linha] {
                            ServeLinha(linha, &TTipoRequisicao::finalizacao);
                          });
                        });
}

const TPassoDoTipo* TdmPexoServicos::PassoDaLinha(const TLinhaAndamento& linha,
                                                  TPassoDoTipo TTipoRequisicao::*passo) const {
  const TTipoRequisicao* tipo = catalogo_.DoTipoKind(linha.tipoKind);
  if (!tipo || !(tipo->*passo).operacao) return nullptr;
  return &(tipo->*passo);
}

std::optional<TResultadoOperacao> TdmPexoServicos::ServeLinha(const TLinhaAndamento& linha,
                                                             TPassoDoTipo TTipoRequisicao::*passoDoTipo) {
  const TPassoDoTipo* passo = PassoDaLinha(linha, passoDoTipo);
  if (!passo) return std::nullopt;
  try {
    return ExecutaPassoDaLinha(*passo, linha);
  } catch (const ERequisicaoMovida& erro) {
    DeixaRequisicaoMovida(erro);
    return std::nullopt;
  } catch (...) {
    // any other failure of the step ends the row as the kind's step says
    FalhaNaRequisicao(linha.sequencia, passo->situacaoNaFalha.value_or(
                                           TSituacaoRequisicao::srErro));
  }
  return TResultadoOperacao{};
}

TResultadoOperacao TdmPexoServicos::ExecutaPassoDaLinha(const TPassoDoTipo& passo, const TLinhaAndamento& linha) {
  const std::int64_t sequencia = linha.sequencia;
  GravaMensagemLog(passo.rotulo + linha.chaveNfe + "]", true);
  atendimentos_.push_back(
      TAtendimento{.descricao = passo.rotulo + linha.chaveNfe + "] - Req: [" + std::to_string(sequencia) + "]",
                   .empresa = linha.emitente,
                   .desde = agendador_.Agora()});
  struct TFimAtendimento {
    std::list<TAtendimento>& atendimentos;
    std::list<TAtendimento>::iterator atendimento;
    ~TFimAtendimento() { atendimentos.erase(atendimento); }
  } fimAtendimento{atendimentos_, std::prev(atendimentos_.end())};
  TResultadoOperacao resultado =
      ExecutaOperacao(*catalogo_.DoTipoKind(linha.tipoKind), passo.operacao, sequencia, !passo.situacaoNaFalha,
                      linha.aguardaDesde);
  const bool relata = passo.relato == TRelatoDoPasso::Sempre       ? true
                      : passo.relato == TRelatoDoPasso::SeFalhou   ? !resultado.sucesso
                                                                   : !resultado.xMotivo.empty();
  if (relata) GravaMensagemLog(resultado.cStat.Texto() + " - " + resultado.xMotivo, true);
  switch (passo.fim) {
    case TFimDoPasso::PelaOperacao:
      break;
    case TFimDoPasso::Finaliza:
      AtualizaSituacao(sequencia, TSituacaoRequisicao::srFinalizada, "");
      break;
    case TFimDoPasso::PorImpressao:
      if (resultado.sucesso && resultado.cStat != TCodigoPexo::cpImpressoraIndisponivel)
        AtualizaSituacao(sequencia, TSituacaoRequisicao::srFinalizada,
                         "NFe impressa");
      else
        AtualizaSituacao(sequencia, TSituacaoRequisicao::srErro,
                         resultado.xMotivo);
      break;
  }
  return resultado;
}

void TdmPexoServicos::RespondePendente(std::int64_t sequencia) {
  try {
    const TResultadoOperacao resposta = RespondeLinhaPendente(*ConexaoConfiguracao(), sequencia);
    if (!resposta.sucesso)
      GravaMensagemLog("Retorno ao ERP pendente não gravado - Req: [" + std::to_string(sequencia) + "] - [" +
                           resposta.cStat.Texto() + " - " + resposta.xMotivo + "]",
                       true);
  } catch (const std::exception&) {
    relator_.EventosException(std::current_exception());
  }
}

void TdmPexoServicos::AtivaMonitorDF(bool ligado) {
  const bool estava = FtmMonitorDF->Enabled();
  FtmMonitorDF->SetEnabled(ligado);
  if (ligado && !estava) AnunciaProximaConsultaDFe(agendador_.Agora());
}

void TdmPexoServicos::AnunciaProximaConsultaDFe(TDateTime desde) {
  if (!catalogo_.ProcessaDFe || !FtmMonitorDF->Enabled()) return;
  const TDateTime proxima = desde + FtmMonitorDF->Interval() / (24.0 * 60 * 60 * 1000);
  GravaMensagemLog("Próxima consulta de documentos destinados: [" + FormatDateTime("dd/mm/yyyy hh:nn:ss", proxima) + "]",
                   true);
}

void TdmPexoServicos::tmMonitorDFTimer() {
  disparoDFe_ = agendador_.Agora();
  if (ExecutandoBackup) return;
  std::string cnpj;
  if (!lstCNPJ().empty()) {
    const int empresas = static_cast<int>(lstCNPJ().size());
    if (!vezLida_) {
      iPvPosicaoCert = PosicaoDaVezGravada();
      vezLida_ = true;
    }
    if (iPvPosicaoCert >= empresas) iPvPosicaoCert = 0;
    cnpj = lstCNPJ()[iPvPosicaoCert];
    ++iPvPosicaoCert;
    // Kept before the pass: a pass that ends the server does not come
    // first again after the restart.
    GravaVez(lstCNPJ()[iPvPosicaoCert % empresas]);
  }
  RecolheTarefasTerminadas();
  TTarefaDFe& tarefa = tarefasDFe_.emplace_back();
  tarefa.thread = std::thread([this, cnpj, &tarefa] {
    agendador_.Fila().ExecutaEAguarda([this, cnpj] { ProcessaDownloadAutomatico(cnpj); });
    tarefa.terminada = true;
  });
}

int TdmPexoServicos::PosicaoDaVezGravada() {
  try {
    if (const std::optional<std::string> vez = LeVezDFe(*ConexaoConfiguracao()))
      if (const auto naLista = std::find(lstCNPJ().begin(), lstCNPJ().end(), *vez); naLista != lstCNPJ().end())
        return static_cast<int>(naLista - lstCNPJ().begin());
  } catch (const std::exception& erro) {
    GravaMensagemLog(std::string("Erro ao ler a vez do rodízio de DF-e (tabela QZEV_VEZ_DFE): [") + erro.what() + "]",
                     true);
  }
  return 0;
}

void TdmPexoServicos::GravaVez(const std::string& cnpj) {
  try {
    GravaVezDFe(*ConexaoConfiguracao(), cnpj);
  } catch (const std::exception& erro) {
    GravaMensagemLog(std::string("Erro ao gravar a vez do rodízio de DF-e (tabela QZEV_VEZ_DFE): [") + erro.what() +
                         "]",
                     true);
  }
}

void TdmPexoServicos::RecolheTarefasTerminadas() {
  for (auto it = tarefasDFe_.begin(); it != tarefasDFe_.end();) {
    if (it->terminada) {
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
  try {
    const TResultadoOperacao resultado =
        catalogo_.ProcessaDFe(cnpj, ConexaoConfiguracao(), ambiente_.ConfiguracaoOperacao());
    // As a step that failed: its code and text in the event log (the daily
    // log holds each company's steps).
    if (!resultado.sucesso) GravaMensagemLog(resultado.cStat.Texto() + " - " + resultado.xMotivo, true);
  } catch (...) {
    // A distribution pass that fails is reported; the timer runs the next.
    relator_.EventosException(std::current_exception());
  }
  GravaMensagemLog("Finalizando consulta de documentos destinados. " + rotulo, true);
  AnunciaProximaConsultaDFe(disparoDFe_.value_or(agendador_.Agora()));
}
