#include "server/esteira/uPexoMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/operacoes/uPexoImpressoras.h"

namespace {

constexpr int kIntervaloMinimoSegundos = 5;
constexpr int kIntervaloDFe = 3600000;         // one hour: every company at each tick
constexpr int kIntervaloDFeRodizio = 1200000;  // 20 minutes: one company per tick
constexpr std::size_t kEmpresasParaRodizio = 7;
constexpr int kIntervaloBackup = 10000;

// The time of day of a date-time in whole seconds.
long long SegundosDoDia(TDateTime momento) {
  const double fracao = momento - std::floor(momento);
  return static_cast<long long>(std::floor(fracao * 86400.0 + 1e-6)) % 86400;
}

}  // namespace

std::string TextoVersao() { return std::string("Versão: ") + kVersaoSistema + "          "; }

TPexoMenu::TPexoMenu(TSaidaEventos& saida, TAgendador& agendador, TAmbienteServidor& ambiente,
                     TCatalogoPexo catalogo)
    : agendador_(agendador),
      ambiente_(ambiente),
      principal_(saida, agendador, servicos_),
      servicos_(principal_, agendador, ambiente, std::move(catalogo)),
      FtmrBackup(agendador.CriaTemporizador()) {
  FtmrBackup->SetInterval(kIntervaloBackup);
  FtmrBackup->SetOnTimer([this] { principal_.Protegido([this] { tmrBackupTimer(); }); });
  FtmrBackup->SetEnabled(true);
}

TPexoMenu::~TPexoMenu() {
  FtmrBackup->SetEnabled(false);
  principal_.DesativaVerificacao();
}

void TPexoMenu::MudaEstado(const std::string& status, bool ativarVisivel) {
  status_ = status;
  ativarVisivel_ = ativarVisivel;
  if (aoMudarEstado_) aoMudarEstado_();
}

void TPexoMenu::DesabilitaAtivar() {
  ativarHabilitado_ = false;
  if (aoMudarEstado_) aoMudarEstado_();
}

void TPexoMenu::FormShow(const std::vector<std::string>& parametros) {
  AtivaAutomatico_ = false;
  AbreConexao();
  VerificaVersao();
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
  if (AtivaAutomatico_) principal_.Protegido([this] { btnAtivarClick(); });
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
  if (!configuracao.Abrir()) {
    FalhaAoAbrir("Erro ao abrir conexão com banco de configuração: " + configuracao.Aviso());
    return false;
  }
  ambiente_.DmConfiguracao().ConfiguraConexao(configuracao.Conexao());
  TBanco& integracao = ambiente_.Configuracao().BancoTezmo();
  if (!integracao.Abrir()) {
    FalhaAoAbrir("Erro ao abrir conexão com banco de integração: " + integracao.Aviso());
    return false;
  }
  ambiente_.DmIntegracao().ConfiguraConexao(integracao.Conexao());
  falhaAbertura_.clear();
  return true;
}

void TPexoMenu::VerificaVersao() {
  VerificaVersaoBanco(ambiente_.Configuracao(), [](const std::string& linha) { GravaLog(linha); });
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
  CarregaCertificados();
  if (Certificados().empty()) {
    GravaEvento("Nenhum certificado carregado.", true);
  } else {
    MudaEstado(kTextoServicoAtivado, false);
    if (lstCNPJ().size() >= kEmpresasParaRodizio) {
      servicos_.tmMonitorDF().SetInterval(kIntervaloDFeRodizio);
    } else {
      lstCNPJ().clear();
      servicos_.tmMonitorDF().SetInterval(kIntervaloDFe);
    }
    // Rows that an earlier run left half served; never while a pass of this
    // run is serving one.
    if (!ProcessandoVerificacao) servicos_.RecuperaRequisicoesInterrompidas();
    principal_.AtivaVerificacao();
  }
  CarregaImpressoras();
}

void TPexoMenu::CarregaCertificados() {
  servicos_.SetaParametros();
  Certificados().clear();
  lstCNPJ().clear();
  bool achouPadrao = false;
  std::string cnpjPadrao, ufPadrao;
  GravaEvento("Iniciamendo Carregamento os certificados", true);
  TQuery& empresas = ambiente_.DmConfiguracao().qryEmpresas;
  empresas.Close();
  empresas.Open();
  const TDateTime agora = agendador_.Agora();
  for (empresas.First(); !empresas.Eof(); empresas.Next()) {
    const std::string pfx = empresas.FieldByName("CERTIF").AsBytes();
    const std::string senhaArmazenada = empresas.FieldByName("PASSWD_CERTIFICADO").AsString();
    if (pfx.empty() || senhaArmazenada.empty()) continue;
    const std::string cnpj = empresas.FieldByName("CNPJ").AsString();
    const std::string idServer = empresas.FieldByName("ID_SERVER").AsString();
    const std::string idInstancia = empresas.FieldByName("ID_INSTANCIA").AsString();
    const std::string rotulo = "Server/Instância: [" + idServer + "/" + idInstancia +
                               "]  - Empresa: " + empresas.FieldByName("DES_EMPRESA").AsString();
    std::string erro;
    std::shared_ptr<TCertificado> certificado;
    try {
      certificado = Certificado(pfx, RevelaSenha(senhaArmazenada), erro);
    } catch (const ESenhaProtegida& e) {
      erro = e.what();
    }
    if (!certificado) {
      GravaEvento(rotulo + " - Erro ao carregar certificado - [" + erro + "]", true);
      continue;
    }
    if (!achouPadrao && certificado->Valido(agora)) {
      achouPadrao = true;
      cnpjPadrao = cnpj;
      ufPadrao = empresas.FieldByName("COD_UF").AsString();
    }
    AdicionaCertificado(FormataEmissor(cnpj, idServer, idInstancia), certificado);
    lstCNPJ().push_back(cnpj);
    GravaEvento(rotulo + " - Certificado carregado - Validade: " +
                    FormatDateTime("dd/mm/yyyy", certificado->ValidFromDate()) + " à " +
                    FormatDateTime("dd/mm/yyyy", certificado->ValidToDate()),
                true);
  }
  empresas.Close();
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
