#include "server/esteira/uPexoMenu.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/texto/uAvisoSystemd.h"
#include "foundation/texto/uTexto.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/interno/uAutoridadesTls.h"
#include "server/operacoes/uPexoImpressoras.h"

namespace {

constexpr int kIntervaloMinimoSegundos = 5;
// Each company's distribution is asked about once an hour (the pace SEFAZ
// allows after it answered that nothing is new): with few companies every
// company at each tick; with the rotation one company per tick, the hour
// shared among them, so each one's turn comes once an hour, spread over it.
constexpr int kIntervaloDFe = 3600000;
constexpr std::size_t kEmpresasParaRodizio = 7;
constexpr int kIntervaloBackup = 10000;
// How soon a reload asked while a pass serves its rows looks again.
constexpr int kEsperaReleitura = 200;  // milliseconds
// How often the service manager's line is brought up to date when it has no
// watchdog to feed.
constexpr int kIntervaloSituacaoSemVigia = 60000;
// During a call: how often its line is brought up to date, and after how
// long a call still waiting is said in the log.
constexpr double kIntervaloSituacaoEmChamada = 30.0 / 86400;
constexpr double kChamadaLonga = 60.0 / 86400;
// The ID_ENVIO a line of waiting requests names at most.
constexpr std::size_t kEnviosListados = 20;
constexpr const char* kCorrijaNoConfig = " - corrija no TezmoNFeConfig";
// From how many days before its end a certificate's expiry is said.
constexpr int kDiasAvisoValidade = 30;

// The time of day of a date-time in whole seconds.
long long SegundosDoDia(TDateTime momento) {
  const double fracao = momento - std::floor(momento);
  return static_cast<long long>(std::floor(fracao * 86400.0 + 1e-6)) % 86400;
}

// This host's name, as the hold of the database records it.
std::string NomeDoHost() {
  char nome[256] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0) return "";
  return nome;
}

// "host[:port]" and the path of an address.
std::pair<std::string, std::string> HostECaminho(const std::string& url) {
  const std::size_t esquema = url.find("://");
  const std::size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
  const std::size_t barra = url.find('/', inicio);
  if (barra == std::string::npos) return {url.substr(inicio), "/"};
  return {url.substr(inicio, barra - inicio), url.substr(barra)};
}

std::string Momento(TDateTime momento) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", momento); }

// How the certificates' lines name a company.
std::string RotuloEmpresa(const std::string& idServer, const std::string& idInstancia, const std::string& nome) {
  return "Server/Instância: [" + idServer + "/" + idInstancia + "]  - Empresa: " + nome;
}

}  // namespace

std::string TextoVersao() { return std::string("Versão: ") + kVersaoSistema + "          "; }

TPexoMenu::TPexoMenu(TSaidaEventos& saida, TAgendador& agendador, TAmbienteServidor& ambiente,
                     TCatalogoPexo catalogo)
    : agendador_(agendador),
      ambiente_(ambiente),
      principal_(saida, agendador, servicos_),
      servicos_(principal_, agendador, ambiente, std::move(catalogo)),
      FtmrBackup(agendador.CriaTemporizador()),
      posse_([this] { return ambiente_.ConexaoConfiguracao(); }, [this] { return agendador_.Agora(); },
             NomeDoHost(), ::getpid()),
      FtmrPosse(agendador.CriaTemporizador()),
      FtmrReleitura(agendador.CriaTemporizador()),
      FtmrVigia(agendador.CriaTemporizador()),
      acompanhamento_([this] { RenovaDuranteChamada(); }, [this] { FimDaChamada(); }) {
  FtmrPosse->SetInterval(TPosseBanco::kRenovacaoSegundos * 1000);
  FtmrPosse->SetOnTimer([this] { principal_.Protegido([this] { tmrPosseTimer(); }); });
  FtmrReleitura->SetInterval(kEsperaReleitura);
  FtmrReleitura->SetOnTimer([this] { principal_.Protegido([this] { tmrReleituraTimer(); }); });
  servicos_.SetPodeServir([this] { return PodeServir(); });
  principal_.SetOrigemBanco([this] { return OrigemConexao(ambiente_.Configuracao().BancoSrv(), "BANCO_SVR"); });
  principal_.SetAoMudarFalhaBanco([this] {
    if (AvisoSystemd().Ativo()) AvisoSystemd().Situacao(SituacaoParaSistema());
  });
  servicos_.SetReleEmpresas([this](const std::string& empresa) { ReleEmpresas(empresa); });
  FtmrBackup->SetInterval(kIntervaloBackup);
  FtmrBackup->SetOnTimer([this] {
    principal_.Protegido([this] { RemoveLogsVencidos(); });
    principal_.Protegido([this] { AvisaValidadeDoDia(); });
    principal_.Protegido([this] { tmrBackupTimer(); });
  });
  FtmrBackup->SetEnabled(true);
  const int vigia = AvisoSystemd().IntervaloVigiaMs();
  FtmrVigia->SetInterval(vigia > 0 ? vigia : kIntervaloSituacaoSemVigia);
  FtmrVigia->SetOnTimer([this] { principal_.Protegido([this] { tmrVigiaTimer(); }); });
  FtmrVigia->SetEnabled(AvisoSystemd().Ativo());
}

TPexoMenu::~TPexoMenu() {
  FtmrBackup->SetEnabled(false);
  FtmrPosse->SetEnabled(false);
  FtmrReleitura->SetEnabled(false);
  FtmrVigia->SetEnabled(false);
  principal_.DesativaVerificacao();
  posse_.Libera();
}

void TPexoMenu::MudaEstado(const std::string& status, bool ativarVisivel) {
  status_ = status;
  ativarVisivel_ = ativarVisivel;
  if (aoMudarEstado_) aoMudarEstado_();
  if (AvisoSystemd().Ativo()) AvisoSystemd().Situacao(SituacaoParaSistema());
}

std::string TPexoMenu::SituacaoParaSistema() {
  std::string situacao = status_;
  if (const auto& falha = principal_.FalhaBanco()) {
    situacao += " - aguardando o banco de configuração desde " +
                FormatDateTime("dd/mm/yyyy hh:nn:ss", falha->desde) + ": [" + falha->texto + "]";
  }
  const std::shared_ptr<TConexao> conexao = ambiente_.ConexaoConfiguracao();
  if (!ProcessandoVerificacao && !agendador_.Fila().Executando() && conexao && !conexao->InTransaction()) {
    try {
      situacao += " - " + servicos_.DescrevePendentes();
    } catch (const std::exception& erro) {
      situacao += std::string(" - pendentes não contados: [") + erro.what() + "]";
    }
  } else if (const auto& pendentes = servicos_.PendentesNoPasso()) {
    // Inside a pass: the backlog as counted between its rows.
    situacao += " - " + *pendentes;
  }
  if (const auto& atendimento = servicos_.Atendimento()) {
    situacao += " - atendendo: [" + atendimento->descricao + "] - Empresa: [" + atendimento->empresa +
                "] - desde: [" + Momento(atendimento->desde) + "]";
  }
  if (chamadaDesde_) {
    situacao += " - aguardando resposta de [" + HostECaminho(chamadaUrl_).first + "] desde: [" +
                Momento(*chamadaDesde_) + "]";
  }
  const int dfe = servicos_.tmMonitorDF().Enabled() ? servicos_.tmMonitorDF().Restante() : -1;
  if (dfe >= 0)
    situacao += " - próxima consulta de documentos destinados: [" +
                FormatDateTime("dd/mm/yyyy hh:nn:ss", agendador_.Agora() + dfe / 86400000.0) + "]";
  return situacao;
}

void TPexoMenu::tmrVigiaTimer() {
  AvisoSystemd().Vivo();
  // Inside a pass (its event log lets the loop run) the line says the row
  // being served and the backlog as counted between the pass's rows.
  AvisoSystemd().Situacao(SituacaoParaSistema());
}

void TPexoMenu::DesabilitaAtivar() {
  ativarHabilitado_ = false;
  if (aoMudarEstado_) aoMudarEstado_();
}

void TPexoMenu::FormShow(const std::vector<std::string>& parametros) {
  AtivaAutomatico_ = false;
  AbreConexao();
  RemoveLogsVencidos();
  // Only an open database has a schema to read or raise.
  if (ambiente_.Configuracao().BancoSrv().Conectado()) VerificaVersao();
  if (!CarregaConfiguracao()) {
    GravaEvento("Erro ao carregar parâmetros do sistema", true);
    DesabilitaAtivar();
  }
  ConfiguraParametros();
  MudaEstado(kTextoServicoParado, true);
  for (const std::string& parametro : parametros) {
    if (Maiusculas(parametro) == "/AUTO") {
      AtivaAutomatico_ = true;
      GravaEvento("Inicialização automática ativada", true);
    }
  }
  // A stop asked during the start-up (a signal) activates nothing.
  if (AtivaAutomatico_ && !agendador_.ParadaPedida()) principal_.Protegido([this] { btnAtivarClick(); });
}

void TPexoMenu::FalhaAoAbrir(const std::string& mensagem) {
  if (mensagem != falhaAbertura_) GravaEvento(mensagem, true);
  falhaAbertura_ = mensagem;
  DesabilitaAtivar();
}

bool TPexoMenu::AbreConexao() {
  try {
    ambiente_.Configuracao().LeConexao();
  } catch (const ESenhaProtegida& e) {
    // The connection whose password could not be read fails to open below.
    GravaEvento(e.what(), true);
  }
  TBanco& configuracao = ambiente_.Configuracao().BancoSrv();
  aberturaConfiguracao_ = configuracao.Abrir();
  if (aberturaConfiguracao_.sucesso) {
    // An empty file (or another program's database) opens as well.
    if (const std::string falta = FaltaBancoConfiguracao(configuracao); !falta.empty()) {
      configuracao.Recusa();
      aberturaConfiguracao_ = {.sucesso = false, .xMotivo = falta};
    }
  }
  if (!aberturaConfiguracao_.sucesso) {
    FalhaAoAbrir("Erro ao abrir conexão com banco de configuração: " + aberturaConfiguracao_.xMotivo +
                 OrigemConexao(configuracao, "BANCO_SVR"));
    return false;
  }
  GravaEvento("Banco de configuração aberto" + OrigemConexao(configuracao, "BANCO_SVR"), true);
  ambiente_.DmConfiguracao().ConfiguraConexao(configuracao.Conexao());
  TBanco& integracao = ambiente_.Configuracao().BancoTezmo();
  if (const TResultadoOperacao abertura = integracao.Abrir(); !abertura.sucesso) {
    FalhaAoAbrir("Erro ao abrir conexão com banco de integração: " + abertura.xMotivo +
                 OrigemConexao(integracao, "BANCO_TEZMO"));
    return false;
  }
  GravaEvento("Banco de integração aberto" + OrigemConexao(integracao, "BANCO_TEZMO"), true);
  ambiente_.DmIntegracao().ConfiguraConexao(integracao.Conexao());
  falhaAbertura_.clear();
  return true;
}

void TPexoMenu::VerificaVersao() {
  // A long copy of the upgrade keeps the service manager waiting for it
  // (its start time-out extended, its status the progress) and the daily log
  // at every tenth; a stop asked meanwhile (SIGTERM) rolls it back. The stop
  // is read before the word goes out, so one asked after a word is seen at
  // the next.
  int proximoDecimo = 10;
  const auto aoAndar = [this, &proximoDecimo](const TAndamentoAtualizacao& andamento) {
    const bool segue = !agendador_.ParadaPedida();
    AvisoSystemd().Estende(andamento.segundosAteOProximo, andamento.situacao);
    AvisoSystemd().Vivo();
    if (andamento.percentual >= proximoDecimo) {
      GravaLogSemFalha(andamento.situacao);
      proximoDecimo = andamento.percentual / 10 * 10 + 10;
    }
    return segue;
  };
  // A log that cannot be written is said by the activation; the start-up
  // goes on without these lines.
  VerificaVersaoBanco(ambiente_.Configuracao(), [](const std::string& linha) { GravaLogSemFalha(linha); }, aoAndar);
}

bool TPexoMenu::CarregaConfiguracao() {
  TQuery& parametros = ambiente_.DmConfiguracao().qryParametroEmpresa;
  bool carregou = false;
  try {
    parametros.Close();
    parametros.Open();
    if (!parametros.IsEmpty()) {
      TConfigNFe& config = ambiente_.Configuracao();
      config.SetIntervaloVerificacao(parametros.FieldByName("VAL_INTERVALO_VERIFICACAO").AsInteger());
      config.SetQuantidadeTimeOut(parametros.FieldByName("QTD_TIME_OUT_WS").AsInteger());
      config.SetUsaParadaBackup(parametros.FieldByName("USA_PARADA_BACKUP").AsString() == "S");
      config.SetHoraIniBackup(parametros.FieldByName("HRA_INICIO_BACKUP").AsDateTime());
      config.SetHoraFimBackup(parametros.FieldByName("HRA_FIM_BACKUP").AsDateTime());
      config.SetTipoIntegracao(parametros.FieldByName("TIPO_INTEGRACAO").AsString());
      config.SetUrlZandor(parametros.FieldByName("URL_ZANDOR").AsString());
      config.SetUrlAtualizacao(parametros.FieldByName("URL_ATUALIZACAO").AsString());
      carregou = true;
    }
  } catch (const std::exception&) {
    carregou = false;
  }
  try {
    parametros.Close();
  } catch (const std::exception&) {
    // Nothing to release on a query that did not open.
  }
  return carregou;
}

void TPexoMenu::ConfiguraParametros() {
  TConfigNFe& config = ambiente_.Configuracao();
  if (config.IntervaloVerificacao() < kIntervaloMinimoSegundos) {
    config.SetIntervaloVerificacao(kIntervaloMinimoSegundos);
  }
  principal_.tmProcessaRequisicao().SetInterval(config.IntervaloVerificacao() * 1000);
  servicos_.tmMonitorDF().SetInterval(kIntervaloDFe);
}

void TPexoMenu::btnAtivarClick() {
  GravaEvento("Iniciando serviço", true);
  const TFalhaAtivacao antes = VerificaAtivacao();
  if (antes != TFalhaAtivacao::nenhuma) {
    FalhouAtivacao(antes);
    return;
  }
  CarregaCertificados(true);
  if (Certificados().empty()) {
    std::string empresas;
    for (const TEmpresaSemCertificado& empresa : semCertificado_) {
      if (!empresas.empty()) empresas += "; ";
      empresas += "CNPJ " + empresa.cnpj + " (" + empresa.nome + "): " + empresa.motivo;
    }
    GravaEvento(std::string("Nenhum certificado carregado.") +
                    (empresas.empty() ? " Nenhuma empresa cadastrada - cadastre as empresas e seus certificados"
                                      : " Empresas sem certificado: " + empresas + " - carregue o certificado") +
                    kCorrijaNoConfig,
                true);
    ListaRequisicoesSemCertificado();
  } else {
    falhaAtivacao_ = TFalhaAtivacao::nenhuma;
    MudaEstado(kTextoServicoAtivado, false);
    AjustaRodizioDFe();
    // Rows that an earlier run left half served; never while a pass of this
    // run is serving one.
    if (!ProcessandoVerificacao) servicos_.RecuperaRequisicoesInterrompidas();
    principal_.AtivaVerificacao();
    AvisoSystemd().Pronto(SituacaoParaSistema());
    if (!empresasEmEspera_.empty()) ListaRequisicoesSemCertificado(&empresasEmEspera_);
  }
  CarregaImpressoras();
  if (Certificados().empty()) FalhouAtivacao(TFalhaAtivacao::certificados);
}

TFalhaAtivacao TPexoMenu::VerificaAtivacao() {
  const std::string pastaLog = PastaPrograma() + "Log/";
  try {
    AbreLogDoDia();
  } catch (const std::exception& erro) {
    GravaEvento("Serviço não iniciado: não foi possível gravar o log diário: [" + std::string(erro.what()) +
                    "] - dê ao usuário do servidor permissão de escrita na pasta " + pastaLog +
                    " e inicie o servidor de novo",
                true);
    return TFalhaAtivacao::logDiario;
  }
  TConfigNFe& config = ambiente_.Configuracao();
  TBanco& configuracao = config.BancoSrv();
  if (!configuracao.Conectado()) {
    GravaEvento("Serviço não iniciado: banco de configuração não aberto: [" + aberturaConfiguracao_.xMotivo + "]" +
                    OrigemConexao(configuracao, "BANCO_SVR") + CorrecaoConexao(configuracao, "BANCO_SVR") +
                    " e inicie o servidor de novo",
                true);
    return TFalhaAtivacao::bancoConfiguracao;
  }
  if (!config.PathCa().empty()) {
    try {
      VerificaAutoridadesTls(config.PathCa());
    } catch (const std::exception& erro) {
      GravaEvento("Serviço não iniciado: PATH_CA de " + PastaConfiguracao() + kArquivoConexao + ": [" +
                      erro.what() + "] - corrija PATH_CA (um arquivo PEM que o usuário do servidor possa ler)" +
                      " e inicie o servidor de novo",
                  true);
      return TFalhaAtivacao::autoridadesTls;
    }
  }
  return TomaPosse();
}

TFalhaAtivacao TPexoMenu::TomaPosse() {
  TBanco& configuracao = ambiente_.Configuracao().BancoSrv();
  const bool jaDetida = posse_.Detida();
  TResultadoPosse posse;
  try {
    posse = posse_.Toma();
  } catch (const std::exception& erro) {
    GravaEvento("Serviço não iniciado: não foi possível registrar este servidor no banco de configuração"
                " (tabela QZEV_SERVIDOR): [" + std::string(erro.what()) + "]" +
                    OrigemConexao(configuracao, "BANCO_SVR") + " - corrija o banco e inicie o servidor de novo",
                true);
    return TFalhaAtivacao::bancoConfiguracao;
  }
  const std::string validade = FormatDateTime("dd/mm/yyyy hh:nn:ss", posse.anterior.validade);
  switch (posse.tomada) {
    case TTomadaPosse::Recusada:
      GravaEvento("Serviço não iniciado: outro servidor atende este banco de configuração - " +
                      DescreveDetentor(posse.anterior) + " - Posse válida até: [" + validade + "]" +
                      OrigemConexao(configuracao, "BANCO_SVR") +
                      " - um banco de configuração é atendido por um servidor só: encerre aquele servidor"
                      " (ou, se ele parou sem encerrar, aguarde o fim da sua posse) e inicie este de novo",
                  true);
      return TFalhaAtivacao::outroServidor;
    case TTomadaPosse::Assumida:
      GravaEvento("Banco de configuração assumido do servidor que parou sem encerrar - " +
                      DescreveDetentor(posse.anterior) +
                      (posse.anterior.validade < agendador_.Agora() ? " - Posse vencida em: [" + validade + "]"
                                                                    : std::string(" - processo encerrado")),
                  true);
      break;
    case TTomadaPosse::Tomada:
      // The ordinary case: the daily log keeps it, the event log shows the
      // activation as always.
      if (!jaDetida)
        GravaLogSemFalha("Banco de configuração atendido por este servidor - " +
                         DescreveDetentor(posse_.Detentor()));
      break;
  }
  perdeuPosse_ = false;
  FtmrPosse->SetEnabled(true);
  return TFalhaAtivacao::nenhuma;
}

void TPexoMenu::tmrPosseTimer() {
  if (!posse_.Detida()) return;
  try {
    if (posse_.Renova()) {
      falhaRenovacao_.clear();
      return;
    }
  } catch (const std::exception& erro) {
    // The service goes on: its rows' writes are guarded, and another server
    // takes the database over only once the hold has ended.
    const std::string linha = "Não foi possível renovar a posse do banco de configuração: [" +
                              std::string(erro.what()) + "] - nova tentativa em " +
                              std::to_string(TPosseBanco::kRenovacaoSegundos) + " segundos";
    if (linha != falhaRenovacao_) GravaEvento(linha, true);
    falhaRenovacao_ = linha;
    return;
  }
  PerdeuPosse();
}

bool TPexoMenu::PodeServir() {
  // A pipeline driven without an activation holds nothing to lose.
  if (!posse_.Detida()) return !perdeuPosse_;
  try {
    if (posse_.RenovaSeDevida()) return true;
  } catch (const std::exception&) {
    return true;  // as the timer does, the service goes on
  }
  PerdeuPosse();
  return false;
}

void TPexoMenu::PerdeuPosse() {
  perdeuPosse_ = true;
  FtmrPosse->SetEnabled(false);
  GravaEvento("Serviço parado: o banco de configuração passou a outro servidor - " +
                  DescreveDetentor(posse_.Detentor()) + " - este servidor não renovou sua posse a tempo",
              true);
  btnDesativarClick();
  FalhouAtivacao(TFalhaAtivacao::outroServidor);
}

std::string TPexoMenu::DescreveChamada() {
  const auto [host, caminho] = HostECaminho(chamadaUrl_);
  const auto& atendimento = servicos_.Atendimento();
  std::string texto = "Empresa: [" + (atendimento ? atendimento->empresa : std::string()) + "] - Serviço: [" +
                      caminho + "] - Host: [" + host + "] - desde: [" + Momento(*chamadaDesde_) + "]";
  if (atendimento) texto += " - " + atendimento->descricao;
  return texto;
}

void TPexoMenu::AcompanhaChamada() {
  const TDateTime agora = agendador_.Agora();
  const std::string& url = TAcompanhamentoChamadas::UrlEmCurso();
  if (!chamadaDesde_ || url != chamadaUrl_) {
    chamadaDesde_ = agora;
    chamadaUrl_ = url;
    chamadaAvisada_ = false;
    situacaoNaChamada_.reset();
  }
  if (AvisoSystemd().Ativo() &&
      (!situacaoNaChamada_ || agora - *situacaoNaChamada_ >= kIntervaloSituacaoEmChamada)) {
    situacaoNaChamada_ = agora;
    AvisoSystemd().Situacao(SituacaoParaSistema());
  }
  if (!chamadaAvisada_ && agora - *chamadaDesde_ >= kChamadaLonga) {
    chamadaAvisada_ = true;
    GravaEvento("Chamada sem resposta há mais de 1 minuto - " + DescreveChamada(), true);
  }
}

void TPexoMenu::FimDaChamada() {
  try {
    if (chamadaDesde_ && chamadaAvisada_) {
      const auto segundos = static_cast<long long>(std::llround((agendador_.Agora() - *chamadaDesde_) * 86400));
      GravaEvento("Chamada terminada após " + std::to_string(segundos) + " segundo(s) - " + DescreveChamada(), true);
    }
    const bool mostrada = situacaoNaChamada_.has_value();
    chamadaDesde_.reset();
    chamadaUrl_.clear();
    chamadaAvisada_ = false;
    situacaoNaChamada_.reset();
    if (mostrada && AvisoSystemd().Ativo()) AvisoSystemd().Situacao(SituacaoParaSistema());
  } catch (...) {
    // The end of a call goes on whatever its line did (it runs as the
    // call's transfer is left, an exception may be on its way).
  }
}

void TPexoMenu::RenovaDuranteChamada() {
  AvisoSystemd().Vivo();
  AcompanhaChamada();
  if (!posse_.Detida() || agendador_.ParadaPedida()) return;
  // Inside a transaction the renewal would wait for its commit, or be
  // undone with it; none is open across a call.
  const std::shared_ptr<TConexao> conexao = ambiente_.ConexaoConfiguracao();
  if (!conexao || conexao->InTransaction()) return;
  if (PodeServir()) return;
  // Nothing more is written: the call ends as a stop ends it, and the row is
  // the holder's (a guarded write finds it moved once the holder took it back).
  agendador_.PedeParada();
  if (aoEncerrar_) aoEncerrar_("o banco de configuração passou a outro servidor");
}

void TPexoMenu::AjustaRodizioDFe() {
  const bool rodizio = lstCNPJ().size() >= kEmpresasParaRodizio;
  if (!rodizio) lstCNPJ().clear();
  // Set only when it changes: a running timer set again starts its hour over.
  const int intervalo = rodizio ? kIntervaloDFe / static_cast<int>(lstCNPJ().size()) : kIntervaloDFe;
  if (servicos_.tmMonitorDF().Interval() == intervalo) return;
  servicos_.tmMonitorDF().SetInterval(intervalo);
  // A running timer starts its interval over.
  servicos_.AnunciaProximaConsultaDFe(agendador_.Agora());
}

void TPexoMenu::ReleEmpresas(const std::string& empresa) {
  GravaEvento("Empresa sem certificado carregado: [" + empresa + "] - empresas e certificados lidos de novo", true);
  try {
    CarregaCertificados();
    AjustaRodizioDFe();
  } catch (const std::exception& erro) {
    GravaEvento(std::string("Não foi possível ler de novo as empresas: [") + erro.what() + "]", true);
  }
}

void TPexoMenu::PedeReleitura() {
  GravaEvento("Releitura pedida (SIGHUP): parâmetros e empresas serão lidos de novo entre as requisições", true);
  FtmrReleitura->SetEnabled(true);
}

void TPexoMenu::tmrReleituraTimer() {
  // Never inside a row: a pass (or the DF-e's work) that pumps the loop
  // finishes first.
  if (ProcessandoVerificacao || agendador_.Fila().Executando()) return;
  FtmrReleitura->SetEnabled(false);
  if (agendador_.ParadaPedida()) return;
  Releitura();
}

void TPexoMenu::Releitura() {
  // In the backup window the parameters are read now and its end activates.
  const bool ativo = DesativarVisivel() && !ExecutandoBackup;
  if (ativo) btnDesativarClick();
  if (!CarregaConfiguracao()) GravaEvento("Erro ao carregar parâmetros do sistema", true);
  ConfiguraParametros();
  if (ativo) btnAtivarClick();
  GravaEvento("Parâmetros e empresas lidos de novo (SIGHUP) - " + status_, true);
}

void TPexoMenu::FalhouAtivacao(TFalhaAtivacao falha) {
  falhaAtivacao_ = falha;
  if (AtivaAutomatico_ && aoFalharInicioAutomatico_) aoFalharInicioAutomatico_(falha);
}

void TPexoMenu::ListaRequisicoesSemCertificado(const std::set<std::string>* empresasListadas) {
  try {
    const TResultado entradas = ambiente_.ConexaoConfiguracao()->Consulta(
        "select ID_ENVIO, ID_EMPRESA from qzeventrada where " + EntradaAguardando() + " order by ID_ENVIO");
    // Each company's rows, in the order its first row came.
    std::vector<std::pair<std::string, std::vector<std::string>>> porEmpresa;
    for (const auto& linha : entradas.linhas) {
      const std::string empresa = linha[1].AsString();
      if (empresasListadas && !empresasListadas->contains(empresa)) continue;
      auto grupo = std::find_if(porEmpresa.begin(), porEmpresa.end(),
                                [&](const auto& item) { return item.first == empresa; });
      if (grupo == porEmpresa.end()) grupo = porEmpresa.insert(porEmpresa.end(), {empresa, {}});
      grupo->second.push_back(linha[0].AsString());
    }
    for (const auto& [empresa, envios] : porEmpresa) {
      const auto nome = std::find_if(nomesEmpresas_.begin(), nomesEmpresas_.end(),
                                     [&](const auto& item) { return item.first == empresa; });
      std::string lista;
      for (std::size_t i = 0; i < envios.size() && i < kEnviosListados; ++i) lista += (i ? ", " : "") + envios[i];
      if (envios.size() > kEnviosListados) lista += ", ...";
      GravaEvento("Requisições aguardando certificado - Empresa: " + empresa + " (" +
                      (nome == nomesEmpresas_.end() ? std::string("não cadastrada") : nome->second) + "): " +
                      std::to_string(envios.size()) + " requisição(ões) - ID_ENVIO: " + lista,
                  true);
    }
  } catch (const std::exception& erro) {
    GravaEvento(std::string("Não foi possível listar as requisições aguardando certificado: [") + erro.what() + "]",
                true);
  }
}

void TPexoMenu::RemoveLogsVencidos() {
  const int dias = ambiente_.Configuracao().DiasLog();
  const long long hoje = static_cast<long long>(std::floor(agendador_.Agora()));
  if (dias <= 0 || hoje == diaLogsRemovidos_) return;
  diaLogsRemovidos_ = hoje;
  const int removidos = RemoveLogsAntigos(dias, agendador_.Agora());
  if (removidos > 0)
    GravaEvento("Logs diários com mais de " + std::to_string(dias) + " dias removidos: " + std::to_string(removidos) +
                    " arquivo(s)",
                true);
}

void TPexoMenu::RegistraEncerramento(const std::string& motivo) {
  AvisoSystemd().Parando("Servidor encerrando: " + motivo);
  // What waits in a database another server serves is that server's to
  // tell: a server refused (or that lost its hold) writes only why it ends.
  if (ambiente_.Configuracao().BancoSrv().Conectado() && falhaAtivacao_ != TFalhaAtivacao::outroServidor)
    servicos_.RegistraPendentes();
  GravaEvento("Servidor encerrado: " + motivo, true);
}

std::string TPexoMenu::TextoCertificadoVencido(const TCertificado& certificado) {
  return "Certificado vencido em " + FormatDateTime("dd/mm/yyyy", certificado.ValidToDate()) +
         ": as requisições da empresa aguardam um certificado válido - carregue-o no TezmoNFeConfig e"
         " recarregue o servidor";
}

void TPexoMenu::AvisaValidade(const std::string& rotulo, const std::string& cnpj, const TCertificado& certificado) {
  const double restante = certificado.ValidToDate() - agendador_.Agora();
  if (restante > kDiasAvisoValidade) return;
  GravaEvento(rotulo + " - Certificado vence em " + FormatDateTime("dd/mm/yyyy hh:nn", certificado.ValidToDate()) +
                  " (" + std::to_string(static_cast<long long>(std::ceil(restante))) +
                  " dia(s)) - CNPJ: " + cnpj + " - carregue o novo certificado no TezmoNFeConfig",
              true);
}

void TPexoMenu::AvisaValidadeDoDia() {
  const TDateTime agora = agendador_.Agora();
  const long long hoje = static_cast<long long>(std::floor(agora));
  if (diaAvisoValidade_ < 0 || hoje == diaAvisoValidade_) return;
  diaAvisoValidade_ = hoje;
  bool venceu = false;
  for (const auto& [chave, nome] : nomesEmpresas_) {
    const std::shared_ptr<TCertificado> certificado = BuscaCertificado(chave);
    if (!certificado) continue;
    // The key is CNPJ@ID_SERVER@ID_INSTANCIA.
    const std::size_t servidor = chave.find('@');
    const std::size_t instancia = chave.find('@', servidor + 1);
    const std::string cnpj = chave.substr(0, servidor);
    const std::string rotulo = RotuloEmpresa(chave.substr(servidor + 1, instancia - servidor - 1),
                                             chave.substr(instancia + 1), nome);
    if (certificado->ValidToDate() < agora) {
      GravaEvento(rotulo + " - " + TextoCertificadoVencido(*certificado) + " - CNPJ: " + cnpj, true);
      Certificados().erase(chave);
      // Nor does the DF-e rotation ask for the company any more.
      if (const auto naLista = std::find(lstCNPJ().begin(), lstCNPJ().end(), cnpj); naLista != lstCNPJ().end())
        lstCNPJ().erase(naLista);
      empresasEmEspera_.insert(chave);
      venceu = true;
      continue;
    }
    AvisaValidade(rotulo, cnpj, *certificado);
  }
  if (venceu) servicos_.SetEmpresasEmEspera(empresasEmEspera_);
}

void TPexoMenu::CarregaCertificados(bool avisaValidade) {
  servicos_.SetaParametros();
  bool achouPadrao = false;
  std::string cnpjPadrao, ufPadrao;
  GravaEvento("Iniciamendo Carregamento os certificados", true);
  TQuery& empresas = ambiente_.DmConfiguracao().qryEmpresas;
  empresas.Close();
  empresas.Open();
  // Emptied once the companies could be read: a read again that fails
  // keeps what was loaded.
  Certificados().clear();
  lstCNPJ().clear();
  semCertificado_.clear();
  nomesEmpresas_.clear();
  empresasEmEspera_.clear();
  const TDateTime agora = agendador_.Agora();
  for (empresas.First(); !empresas.Eof(); empresas.Next()) {
    const std::string pfx = empresas.FieldByName("CERTIF").AsBytes();
    const std::string senhaArmazenada = empresas.FieldByName(kColunaSenhaCertificado).AsString();
    const std::string cnpj = empresas.FieldByName("CNPJ").AsString();
    const std::string idServer = empresas.FieldByName("ID_SERVER").AsString();
    const std::string idInstancia = empresas.FieldByName("ID_INSTANCIA").AsString();
    const std::string nome = empresas.FieldByName("DES_EMPRESA").AsString();
    const std::string chave = FormataEmissor(cnpj, idServer, idInstancia);
    nomesEmpresas_.emplace_back(chave, nome);
    // Said only when no certificate loads at all ("Nenhum certificado carregado.").
    if (pfx.empty()) semCertificado_.push_back({cnpj, nome, "sem certificado"});
    if (!pfx.empty() && senhaArmazenada.empty())
      semCertificado_.push_back({cnpj, nome, "sem a senha do certificado"});
    if (pfx.empty() || senhaArmazenada.empty()) continue;
    const std::string rotulo = RotuloEmpresa(idServer, idInstancia, nome);
    std::string erro;
    std::shared_ptr<TCertificado> certificado;
    try {
      const TLugarSenha lugar = LugarSenhaEmpresa(kColunaSenhaCertificado, cnpj, idServer, idInstancia);
      const auto carregado = Certificado(pfx, RevelaSenha(senhaArmazenada, lugar));
      certificado = carregado.valor;
      erro = carregado.xMotivo;
    } catch (const ESenhaProtegida& e) {
      erro = e.what();
    }
    if (!certificado) {
      GravaEvento(rotulo + " - Erro ao carregar certificado - [" + erro + "] - CNPJ: " + cnpj + kCorrijaNoConfig, true);
      semCertificado_.push_back({cnpj, nome, "erro ao carregar o certificado [" + erro + "]"});
      continue;
    }
    if (certificado->ValidToDate() < agora) {
      // Each request would fail at SEFAZ: the company's requests wait in the
      // inbox for a valid certificate instead.
      GravaEvento(rotulo + " - " + TextoCertificadoVencido(*certificado) + " - CNPJ: " + cnpj, true);
      semCertificado_.push_back(
          {cnpj, nome, "certificado vencido em " + FormatDateTime("dd/mm/yyyy", certificado->ValidToDate())});
      empresasEmEspera_.insert(chave);
      continue;
    }
    if (!achouPadrao && certificado->Valido(agora)) {
      achouPadrao = true;
      cnpjPadrao = cnpj;
      ufPadrao = empresas.FieldByName("COD_UF").AsString();
    }
    AdicionaCertificado(chave, certificado);
    lstCNPJ().push_back(cnpj);
    GravaEvento(rotulo + " - Certificado carregado - Validade: " +
                    FormatDateTime("dd/mm/yyyy", certificado->ValidFromDate()) + " à " +
                    FormatDateTime("dd/mm/yyyy", certificado->ValidToDate()),
                true);
    if (avisaValidade) AvisaValidade(rotulo, cnpj, *certificado);
  }
  empresas.Close();
  servicos_.SetEmpresasEmEspera(empresasEmEspera_);
  if (avisaValidade) diaAvisoValidade_ = static_cast<long long>(std::floor(agora));
  if (achouPadrao) {
    EmitentePadrao() = cnpjPadrao;
    UfPadrao() = ufPadrao;
  }
  GravaEvento("Fim do Carregamento dos certificados", true);
}

void TPexoMenu::CarregaImpressoras() {
  GravaEvento("Inicio - Listando impressoras disponíveis:", true);
  for (const std::string& impressora : ListaImpressoras()) GravaEvento("[" + impressora + "]", true);
  GravaEvento("Fim - Listando impressoras disponíveis:", true);
}

void TPexoMenu::btnDesativarClick() {
  principal_.DesativaVerificacao();
  GravaEvento("Parando serviço", true);
  MudaEstado(kTextoServicoParado, true);
}

void TPexoMenu::tmrBackupTimer() {
  const TConfigNFe& config = ambiente_.Configuracao();
  if (!config.UsaParadaBackup()) return;
  const long long agora = SegundosDoDia(agendador_.Agora());
  const long long inicio = SegundosDoDia(config.HoraIniBackup());
  const long long fim = SegundosDoDia(config.HoraFimBackup());
  // A window whose start lies after its end crosses midnight.
  const bool dentro = inicio <= fim ? (inicio <= agora && agora <= fim) : (agora >= inicio || agora <= fim);
  if (dentro && !ExecutandoBackup) {
    GravaEvento("Interrompendo conexão com banco de dados para backup.", false);
    ExecutandoBackup = true;
    btnDesativarClick();
    ambiente_.Configuracao().BancoTezmo().Fechar();
  } else if (!dentro && ExecutandoBackup) {
    // A database still down after the window is tried again at every tick
    // (the service stays stopped meanwhile) until it opens.
    const bool novaTentativa = !falhaAbertura_.empty();
    if (!novaTentativa) GravaEvento("Iniciando conexão com banco de dados", false);
    if (!AbreConexao()) return;
    if (novaTentativa) GravaEvento("Conexão com banco de dados restabelecida", true);
    ExecutandoBackup = false;
    ativarHabilitado_ = true;
    btnAtivarClick();
  }
}
