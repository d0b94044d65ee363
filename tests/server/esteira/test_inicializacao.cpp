// Start-up, activation with the companies' certificates, "/AUTO", the backup
// window and the exception handler, on a real SQLite configuration database.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "CertificadosTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/esteira/uPexoMenu.h"
#include "server/esteira/udmPexoServicos.h"

using namespace tezmo::test;

namespace {

// Drives the server's menu from start-up through activation to the backup stops, with a test
// clock, test timers and a recorded list of events in place of the real ones. A test prepares the
// database and the connection file first, then calls FormShow, which reads them and, with the
// automatic switch, also activates. Results are read from the service status, the two work timers,
// the events, the daily log and the database. The loaded certificates, the default issuer and the
// flags of a running pass or backup are shared outside the menu, so tests set or check them
// directly.
class Inicializacao : public ::testing::Test {
 protected:
  // The menu was built on the environment, so it is destroyed first.
  void TearDown() override {
    menu.reset();
    ambiente.reset();
  }
  // The server is made at the first call, not in SetUp, so that a test can still change the
  // database or the connection file before it starts. After menu.reset() the next call makes a new
  // server over the same installation, which is how a restart is played.
  TPexoMenu& Menu() {
    if (!menu) {
      // A server made again starts on a share of its own, as a new run does:
      // the previous one ends first.
      ambiente.reset();
      ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
      menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente);
    }
    return *menu;
  }
  // The timers are the test's own type: they show their interval and state and are fired by hand,
  // so no test waits for real time.
  TTemporizadorTeste& TimerRequisicao() { return Teste(Menu().Principal().tmProcessaRequisicao()); }
  TTemporizadorTeste& TimerDFe() { return Teste(Menu().dmPexoServicos().tmMonitorDF()); }
  // Made at the first use, so tests without certificates do not pay for an authority. The same one
  // then signs the certificates of the whole test.
  AutoridadeTeste& Autoridade() {
    if (!autoridade) autoridade = std::make_unique<AutoridadeTeste>(certificados.Caminho());
    return *autoridade;
  }
  // A company whose certificate loads; its password stored protected.
  void EmpresaComCertificado(const std::string& cnpj, const std::string& idServer = "1", int uf = 35,
                             const std::string& nome = "") {
    // The password is protected for one place, made of the column, the CNPJ, the server and the
    // instance. These must be the same values the row is inserted with, so a change to one of the
    // two calls needs the same change in the other.
    const CertificadoTeste c = Autoridade().EmiteEmpresa("EMPRESA " + cnpj, cnpj);
    instalacao.InsereEmpresa(cnpj, idServer, "1", nome.empty() ? "Empresa " + cnpj : nome, uf, c.pfx,
                             ProtegeSenha(c.senha, LugarSenhaEmpresa(kColunaSenhaCertificado, cnpj, idServer, "1")));
  }

  TInstalacaoTeste instalacao;
  PastaTemporaria certificados;
  std::unique_ptr<AutoridadeTeste> autoridade;
  // The output and the clock are declared before the environment and the menu, because the menu is
  // built with references to them and must not outlive them.
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

TEST_F(Inicializacao, StartsStoppedWithSchemaUpgradedAndParametersLoaded) {
  // No switch is given, so this start loads the parameters and upgrades the schema but leaves the
  // service stopped.
  Menu().FormShow({});
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_TRUE(Menu().AtivarVisivel());
  EXPECT_TRUE(Menu().AtivarHabilitado());
  EXPECT_FALSE(Menu().DesativarVisivel());
  EXPECT_EQ(TextoVersao(), "Versão: 4.22          ");
  // The installation begins at version 2.00, as the log lines below show, so 3.30 here proves that
  // the upgrade ran. The column looked up next proves that it changed the tables and not just the
  // number.
  EXPECT_DOUBLE_EQ(ConfiguracaoNFe->VersaoBanco(), 3.30);
  EXPECT_EQ(instalacao.Valor("select count(*) from pragma_table_info('qzevnotas') where name = 'danfe_nfe'"),
            "1");
  const std::string log = instalacao.LogDoDia();
  for (const char* linha :
       {"Verificando versão do Banco...", "Versão atual do Banco: 2.00",
        "Atualizando versão do Banco para versão: 3.30", "Atualização realizada com sucesso!"}) {
    EXPECT_NE(log.find(linha), std::string::npos) << linha;
  }
  EXPECT_EQ(ConfiguracaoNFe->QuantidadeTimeOut(), 10);
  EXPECT_EQ(ConfiguracaoNFe->TipoIntegracao(), "D");
  // The work timers already have their intervals, 5 seconds and one hour, but stay off until an
  // activation.
  EXPECT_EQ(TimerRequisicao().Interval(), 5000);
  EXPECT_FALSE(TimerRequisicao().Enabled());
  EXPECT_EQ(TimerDFe().Interval(), 3600000);
  EXPECT_FALSE(TimerDFe().Enabled());
  // The backup timer runs even with the service stopped: the end of a backup window and the daily
  // removal of logs both depend on its ticks.
  EXPECT_TRUE(Teste(Menu().tmrBackup()).Enabled());
  EXPECT_EQ(Teste(Menu().tmrBackup()).Interval(), 10000);
  EXPECT_FALSE(saida.Contem("Erro ao carregar parâmetros do sistema"));
}

TEST_F(Inicializacao, RequestIntervalIsAtLeastFiveSeconds) {
  // Values are in seconds and the interval in milliseconds: 12 gives 12000, while 0, 3 and a null
  // all fall to the floor of 5000.
  const std::vector<std::pair<TValor, int>> casos = {
      {TValor::Inteiro(0), 5000}, {TValor::Inteiro(3), 5000}, {TValor(), 5000}, {TValor::Inteiro(12), 12000}};
  for (const auto& [valor, esperado] : casos) {
    instalacao.Executa("update QZEV_PARAMETROS set VAL_INTERVALO_VERIFICACAO = :V", {{"V", valor}});
    // The parameters are read at start-up, so each case needs a new server to see its value.
    menu.reset();
    Menu().FormShow({});
    EXPECT_EQ(TimerRequisicao().Interval(), esperado) << valor.AsString();
  }
}

TEST_F(Inicializacao, BackupParametersAreRead) {
  // The hours are stored as full timestamps on 1899-12-30, and just the time of day is compared
  // below. The window given here starts later than it ends, and is read as it stands.
  instalacao.Executa(
      "update QZEV_PARAMETROS set USA_PARADA_BACKUP = 'S', HRA_INICIO_BACKUP = '1899-12-30 23:00:00',"
      " HRA_FIM_BACKUP = '1899-12-30 01:30:00'");
  Menu().FormShow({});
  EXPECT_TRUE(ConfiguracaoNFe->UsaParadaBackup());
  EXPECT_EQ(FormatDateTime("hh:nn:ss", ConfiguracaoNFe->HoraIniBackup()), "23:00:00");
  EXPECT_EQ(FormatDateTime("hh:nn:ss", ConfiguracaoNFe->HoraFimBackup()), "01:30:00");
}

TEST_F(Inicializacao, MissingConfigurationDatabaseDisablesActivation) {
  // The path points at a database that does not exist. The start must report that it cannot open
  // it, and not go on with a new empty one.
  GravaArquivo(instalacao.Pasta() + "/TezmoNFeConexao.dat",
               "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=" + instalacao.Pasta() + "/nao-existe.db\r\n");
  Menu().FormShow({});
  // Asserted and not just expected, because the next lines index into the list.
  ASSERT_GE(saida.eventos.size(), 2u);
  EXPECT_EQ(saida.eventos[0].mensagem.rfind("Erro ao abrir conexão com banco de configuração: ", 0), 0u);
  EXPECT_TRUE(saida.eventos[0].critico);
  EXPECT_TRUE(saida.Contem("Erro ao carregar parâmetros do sistema"));
  EXPECT_FALSE(Menu().AtivarHabilitado());
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
}

TEST_F(Inicializacao, ActivationWithoutCertificateStaysStopped) {
  // One company has a certificate without a password and the other a password without a
  // certificate, so the final message must give a different reason for each.
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Sem senha", 35, "PFX", "");
  instalacao.InsereEmpresa("22333444000172", "1", "1", "Sem certificado", 35, "",
                           ProtegeSenha("x", LugarSenhaEmpresa(kColunaSenhaCertificado, "22333444000172", "1", "1")));
  // A fixed list of printers, since the whole list of events is compared below and the machine's
  // own printers would change it.
  DefineProvedorImpressoras([] { return std::vector<std::string>{"HP_Laser", "PDF"}; });
  Menu().FormShow({});
  // Drops the events of the start-up, so the comparison covers the activation alone.
  saida.eventos.clear();
  Menu().btnAtivarClick();
  // The full sequence is compared, so an extra, missing or reordered event fails the test. The
  // printers are listed even though no certificate was loaded and the service stays stopped.
  EXPECT_EQ(saida.Mensagens(),
            (std::vector<std::string>{"Iniciando serviço", "Iniciamendo Carregamento os certificados",
                                      "Fim do Carregamento dos certificados",
                                      "Nenhum certificado carregado. Empresas sem certificado:"
                                      " CNPJ 22333444000172 (Sem certificado): sem certificado;"
                                      " CNPJ 11222333000181 (Sem senha): sem a senha do certificado"
                                      " - carregue o certificado - corrija no TezmoNFeConfig",
                                      "Inicio - Listando impressoras disponíveis:", "[HP_Laser]", "[PDF]",
                                      "Fim - Listando impressoras disponíveis:"}));
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_FALSE(TimerRequisicao().Enabled());
  EXPECT_FALSE(TimerDFe().Enabled());
}

TEST_F(Inicializacao, ActivationLoadsCertificatesAndStartsTimers) {
  EmpresaComCertificado("11222333000181", "1", 35, "Alfa");
  // The certificate itself is good and the password is properly protected, but it is the password
  // of no such file, so the failure comes when the certificate is opened.
  instalacao.InsereEmpresa("99888777000166", "2", "1", "Senha errada", 41,
                           Autoridade().EmiteEmpresa("ERRADA", "99888777000166").pfx,
                           ProtegeSenha("outra", LugarSenhaEmpresa(kColunaSenhaCertificado, "99888777000166", "2", "1")));
  Menu().FormShow({});
  saida.eventos.clear();
  Menu().btnAtivarClick();

  // One certificate that loads is enough: the company with the wrong password is reported below
  // and does not keep the service from starting.
  EXPECT_EQ(Menu().StatusServico(), "Serviço ativado");
  EXPECT_TRUE(Menu().DesativarVisivel());
  EXPECT_TRUE(TimerRequisicao().Enabled());
  EXPECT_TRUE(TimerDFe().Enabled());
  EXPECT_EQ(TimerDFe().Interval(), 3600000);
  EXPECT_TRUE(lstCNPJ().empty());  // fewer than seven: each DF-e tick serves every company
  EXPECT_EQ(Certificados().size(), 1u);
  EXPECT_NE(BuscaCertificado("11222333000181@1@1"), nullptr);
  // The default issuer and its state come from the company whose certificate loaded, 35 and not
  // the 41 of the one that failed.
  EXPECT_EQ(EmitentePadrao(), "11222333000181");
  EXPECT_EQ(UfPadrao(), "35");
  const std::string validade =
      FormatDateTime("dd/mm/yyyy", BuscaCertificado("11222333000181@1@1")->ValidFromDate()) + " à " +
      FormatDateTime("dd/mm/yyyy", BuscaCertificado("11222333000181@1@1")->ValidToDate());
  EXPECT_TRUE(saida.Contem("Server/Instância: [1/1]  - Empresa: Alfa - Certificado carregado - Validade: " +
                           validade));
  EXPECT_EQ(
      saida.Conta("Server/Instância: [2/1]  - Empresa: Senha errada - Erro ao carregar certificado - ["), 1);
  for (const auto& evento : saida.eventos) {
    // These events are critical, and critical events are also written to the daily log, so the log
    // is searched for the password as well.
    EXPECT_TRUE(evento.critico) << evento.mensagem;
    EXPECT_EQ(evento.mensagem.find("Senha#Teste1"), std::string::npos);
  }
  EXPECT_EQ(instalacao.LogDoDia().find("Senha#Teste1"), std::string::npos);

  Menu().btnDesativarClick();
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_FALSE(TimerRequisicao().Enabled());
  EXPECT_FALSE(TimerDFe().Enabled());
  EXPECT_TRUE(saida.Contem("Parando serviço"));
}

TEST_F(Inicializacao, ActivationSendsInterruptedEmissionsAgainButNotDuringAPass) {
  EmpresaComCertificado("11222333000181");
  Menu().FormShow({});
  // A row in state 1 stands for an emission that was interrupted. Activation returns it to 0,
  // where it is picked up again.
  instalacao.Executa("insert into QZEV_REQANDAMENTO (SEQUENCIA, TIPO_KIND, SITUACAO) values (1, 'ENVIO', 1)");
  ProcessandoVerificacao = true;  // an activation pumped inside a running pass
  Menu().btnAtivarClick();
  ProcessandoVerificacao = false;
  // During a pass the row may be the very one being sent, so it must stay at 1; putting it back to
  // 0 could send it twice.
  EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO"), "1");
  EXPECT_FALSE(TimerRequisicao().Enabled());  // the end of the pass turns it on
  // The flag is down and the same call now does both things: the row returns to 0 and the request
  // timer starts.
  Menu().btnAtivarClick();
  EXPECT_EQ(instalacao.Valor("select SITUACAO from QZEV_REQANDAMENTO"), "0");
  EXPECT_TRUE(TimerRequisicao().Enabled());
}

TEST_F(Inicializacao, PlainTextPasswordIsStillAccepted) {
  const CertificadoTeste c = Autoridade().EmiteEmpresa("PLANA", "11222333000181");
  // The password goes into the row as it is, without ProtegeSenha, and the certificate must still
  // load.
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Plana", 35, c.pfx, c.senha);
  Menu().FormShow({});
  Menu().btnAtivarClick();
  EXPECT_EQ(Certificados().size(), 1u);
}

// With the rotation each company's turn comes once an hour: the hour is
// shared among the companies.
TEST_F(Inicializacao, SevenCompaniesShareTheHourOfTheDistributionSixDoNotRotate) {
  // Gives the CNPJs ending in 101 to 106, one short of the number at which the rotation begins.
  for (int i = 1; i <= 6; ++i) EmpresaComCertificado("1122233300010" + std::to_string(i));
  Menu().FormShow({});
  Menu().btnAtivarClick();
  EXPECT_EQ(TimerDFe().Interval(), 3600000);
  EXPECT_TRUE(lstCNPJ().empty());

  EmpresaComCertificado("11222333000107");
  // The companies are loaded at activation, so the seventh is seen after the service is stopped
  // and started again.
  Menu().btnDesativarClick();
  Menu().btnAtivarClick();
  // Integer division gives 514285 ms, about eight and a half minutes. Seven ticks take 3599995 ms,
  // so a company's turn returns after practically an hour.
  EXPECT_EQ(TimerDFe().Interval(), 3600000 / 7);
  ASSERT_EQ(lstCNPJ().size(), 7u);
  EXPECT_EQ(lstCNPJ().front(), "11222333000101");
  EXPECT_EQ(lstCNPJ().back(), "11222333000107");
}

// An expired certificate is not loaded (its company's requests wait for a
// valid one) and never makes the default issuer.
TEST_F(Inicializacao, ExpiredCertificateIsNotLoadedNorTheDefaultIssuer) {
  OpcoesCertificado opcoes;
  opcoes.nome = "VENCIDA:11222333000181";
  // Valid from 400 days ago until 30 days ago. The file and its password are good, so the dates
  // are the one reason to refuse it.
  opcoes.diasInicio = -400;
  opcoes.diasFim = -30;
  const CertificadoTeste vencido = Autoridade().Emite(opcoes);
  instalacao.InsereEmpresa("11222333000181", "1", "1", "Vencida", 35, vencido.pfx,
                           ProtegeSenha(vencido.senha,
                                        LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "1", "1")));
  // Marker values that no company here has. If the expired certificate were taken as the default,
  // they would become its CNPJ and 35.
  EmitentePadrao() = "ANTERIOR";
  UfPadrao() = "43";
  Menu().FormShow({});
  Menu().btnAtivarClick();
  EXPECT_EQ(Certificados().size(), 0u);
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_EQ(EmitentePadrao(), "ANTERIOR");
  EXPECT_EQ(UfPadrao(), "43");

  // A valid one after it becomes the default.
  EmpresaComCertificado("22333444000172", "2", 41);
  Menu().btnAtivarClick();
  EXPECT_EQ(Certificados().size(), 1u);
  EXPECT_EQ(EmitentePadrao(), "22333444000172");
  EXPECT_EQ(UfPadrao(), "41");
}

TEST_F(Inicializacao, AutoSwitchInAnyCaseAndPosition) {
  // Other arguments before the switch are passed over, and its case does not matter.
  Menu().FormShow({"-platform", "offscreen", "/Auto"});
  EXPECT_TRUE(Menu().AtivaAutomatico());
  EXPECT_EQ(saida.Conta("Inicialização automática ativada"), 1);
  EXPECT_EQ(saida.Conta("Iniciando serviço"), 1);

  menu.reset();
  saida.eventos.clear();
  // The switch is given twice, so its message appears twice, but the service must start once.
  Menu().FormShow({"/AUTO", "x", "/auto"});
  EXPECT_EQ(saida.Conta("Inicialização automática ativada"), 2);
  EXPECT_EQ(saida.Conta("Iniciando serviço"), 1);

  menu.reset();
  saida.eventos.clear();
  // The whole argument has to match: neither the word without its slash nor a longer word that
  // begins with it counts.
  Menu().FormShow({"AUTO", "/AUTOMATICO"});
  EXPECT_FALSE(Menu().AtivaAutomatico());
  EXPECT_EQ(saida.Conta("Iniciando serviço"), 0);
}

TEST_F(Inicializacao, AutoWithoutConfigurationDatabaseReportsTheFailure) {
  GravaArquivo(instalacao.Pasta() + "/TezmoNFeConexao.dat", "[BANCO_SVR]\r\nTipo=SQLITE\r\nDataBase=\r\n");
  std::vector<TFalhaAtivacao> fins;
  // Set before FormShow, because the automatic start runs and fails inside that call.
  Menu().SetAoFalharInicioAutomatico([&](TFalhaAtivacao falha) { fins.push_back(falha); });
  Menu().FormShow({"/auto"});
  // Said in its own words, not as an error of the first query.
  EXPECT_EQ(saida.Conta("Falha de execução: ["), 0);
  EXPECT_EQ(saida.Conta("Serviço não iniciado: banco de configuração não aberto: ["), 1);
  // The schema check must not be tried without an open database, so its first log line must be
  // missing.
  EXPECT_EQ(instalacao.LogDoDia().find("Versão atual do Banco"), std::string::npos);
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_EQ(Menu().FalhaAtivacao(), TFalhaAtivacao::bancoConfiguracao);
  // Comparing the whole vector also proves that the callback ran exactly once.
  EXPECT_EQ(fins, std::vector<TFalhaAtivacao>{TFalhaAtivacao::bancoConfiguracao});
}

TEST_F(Inicializacao, AnInteractiveActivationThatFailsLeavesTheProgramRunning) {
  std::vector<TFalhaAtivacao> fins;
  Menu().SetAoFalharInicioAutomatico([&](TFalhaAtivacao falha) { fins.push_back(falha); });
  Menu().FormShow({});
  // No company was inserted, so the activation fails for lack of certificates. The callback
  // belongs to the automatic start and must stay silent when a person pressed the button, who can
  // correct the cause and try again.
  Menu().btnAtivarClick();
  EXPECT_EQ(Menu().FalhaAtivacao(), TFalhaAtivacao::certificados);
  EXPECT_TRUE(fins.empty());
  EXPECT_TRUE(Menu().AtivarVisivel());
}

TEST_F(Inicializacao, PrinterErrorGivesTheSelectedPrinterIndex) {
  // Makes the server without FormShow, so no start-up event gets into the exact list compared
  // below.
  Menu();
  SetImpressoraSelecionada(2);
  // Protegido keeps the exception from leaving. For a printer error it reports the selected index
  // in place of the exception's text; another exception is reported with its own text.
  Menu().Principal().Protegido([] { throw EPrinter("Printer selected is not valid"); });
  Menu().Principal().Protegido([] { throw std::runtime_error("disco cheio"); });
  EXPECT_EQ(saida.Mensagens(), (std::vector<std::string>{"Indice da impressora selecionada: [2]",
                                                         "Falha de execução: [disco cheio]"}));
}

TEST_F(Inicializacao, EventsShowAndOnlyCriticalOnesReachTheLog) {
  Menu();
  const int antes = agendador.bombeamentos;
  Menu().Principal().GravaEvento("evento critico de teste", true);
  Menu().Principal().GravaEvento("evento comum de teste", false);
  // Each event pumps the messages once, critical or not, so that the screen shows it at once.
  EXPECT_EQ(agendador.bombeamentos, antes + 2);
  const std::string log = instalacao.LogDoDia();
  EXPECT_NE(log.find("] -> evento critico de teste"), std::string::npos);
  EXPECT_EQ(log.find("evento comum de teste"), std::string::npos);
  EXPECT_EQ(LinhaEvento(EncodeDate(2026, 12, 14) + EncodeTime(10, 5, 0), "Serviço ativado"),
            "14/12/26 10:05:00-> Serviço ativado");
  // Always one line: a line break of SEFAZ's or the ERP's text is escaped.
  EXPECT_EQ(LinhaEvento(EncodeDate(2026, 12, 14) + EncodeTime(10, 5, 0), "Rejeição\r\n<2>forjada"),
            "14/12/26 10:05:00-> Rejeição\\x0D\\x0A<2>forjada");
}

// ------------------------------------------------------------ backup window

class JanelaBackup : public Inicializacao {
 protected:
  // The hours are written before FormShow, which reads them. The service is then started with a
  // valid certificate, so a test can see the window stop it and bring it back.
  void Janela(const char* inicio, const char* fim) {
    instalacao.Executa(
        "update QZEV_PARAMETROS set USA_PARADA_BACKUP = 'S', HRA_INICIO_BACKUP = :I, HRA_FIM_BACKUP = :F",
        {{"I", TValor::Texto(std::string("1899-12-30 ") + inicio)},
         {"F", TValor::Texto(std::string("1899-12-30 ") + fim)}});
    EmpresaComCertificado("11222333000181");
    Menu().FormShow({"/AUTO"});
    ASSERT_EQ(Menu().StatusServico(), "Serviço ativado");
  }
  // Fires the backup timer at the given time of day.
  void Dispara(int hora, int minuto, int segundo) {
    // The date is the same in each call and just the time of day changes, so a test that crosses
    // midnight goes from 23:00 to 00:30 of the same date.
    agendador.agora = EncodeDate(2026, 12, 15) + EncodeTime(hora, minuto, segundo);
    Teste(Menu().tmrBackup()).Dispara();
  }
};

TEST_F(JanelaBackup, OpensAndClosesAndActivatesAgain) {
  Janela("02:00:00", "03:00:00");
  // The first second of the window belongs to it: at 01:59:59 the service still runs, and at
  // 02:00:00 it stops.
  Dispara(1, 59, 59);
  EXPECT_FALSE(ExecutandoBackup);
  Dispara(2, 0, 0);
  EXPECT_TRUE(ExecutandoBackup);
  EXPECT_TRUE(saida.Contem("Interrompendo conexão com banco de dados para backup."));
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_FALSE(TimerRequisicao().Enabled());
  EXPECT_FALSE(TimerDFe().Enabled());
  // The request tick does nothing meanwhile.
  saida.eventos.clear();
  Menu().Principal().tmProcessaRequisicaoTimer();
  EXPECT_TRUE(saida.eventos.empty());

  Dispara(2, 30, 0);
  EXPECT_TRUE(ExecutandoBackup);
  // One second past the end is tested here; that the end itself still belongs to the window is
  // shown by the midnight test.
  Dispara(3, 0, 1);
  EXPECT_FALSE(ExecutandoBackup);
  EXPECT_TRUE(saida.Contem("Iniciando conexão com banco de dados"));
  EXPECT_EQ(Menu().StatusServico(), "Serviço ativado");
  EXPECT_TRUE(TimerRequisicao().Enabled());
  // The events were cleared while the window was open, so this one start is the activation that
  // follows the backup.
  EXPECT_EQ(saida.Conta("Iniciando serviço"), 1);
}

// The configuration database is still away when the window ends (moved,
// then unreadable): every backup tick tries again, each failure is reported
// once, and the service resumes by itself once the file is back.
TEST_F(JanelaBackup, ADatabaseStillDownAfterTheWindowIsTriedAgainUntilItOpens) {
  Janela("02:00:00", "03:00:00");
  Dispara(2, 0, 0);
  ASSERT_TRUE(ExecutandoBackup);
  const std::string banco = instalacao.BancoConfiguracao();
  const std::string afastado = banco + ".backup";
  // Moved while the server has its connection closed for the backup, so the reopening at the end
  // of the window finds no file.
  ASSERT_EQ(std::rename(banco.c_str(), afastado.c_str()), 0);
  // Ticks at 03:00:10, 03:00:20 and 03:00:30, all past the end. The backup flag stays up through
  // them, which keeps the request tick idle until the database opens.
  for (int segundo = 1; segundo <= 3; ++segundo) Dispara(3, 0, segundo * 10);
  EXPECT_TRUE(ExecutandoBackup);
  EXPECT_EQ(Menu().StatusServico(), "Serviço parado");
  EXPECT_EQ(saida.Conta("Erro ao abrir conexão com banco de configuração: "), 1);
  EXPECT_EQ(saida.Conta("Iniciando conexão com banco de dados"), 1);
  // The request tick still does nothing.
  saida.eventos.clear();
  Menu().Principal().tmProcessaRequisicaoTimer();
  EXPECT_TRUE(saida.eventos.empty());

  // Back, but unreadable: at most one more report, not one per tick.
  ASSERT_EQ(std::rename(afastado.c_str(), banco.c_str()), 0);
  // Root reads a file whatever its permissions, so this part can fail to open the database just
  // for an ordinary user.
  if (::geteuid() != 0) {
    namespace fs = std::filesystem;
    fs::permissions(banco, fs::perms::none);
    Dispara(3, 1, 10);
    const int relatos = saida.Conta("Erro ao abrir conexão com banco de configuração: ");
    EXPECT_LE(relatos, 2);
    Dispara(3, 1, 20);
    EXPECT_TRUE(ExecutandoBackup);
    EXPECT_EQ(saida.Conta("Erro ao abrir conexão com banco de configuração: "), relatos);
    // Permissions are given back before the next tick, which must be able to open the file.
    fs::permissions(banco, fs::perms::owner_read | fs::perms::owner_write);
  }

  Dispara(3, 2, 0);
  EXPECT_FALSE(ExecutandoBackup);
  EXPECT_EQ(Menu().StatusServico(), "Serviço ativado");
  EXPECT_TRUE(Menu().AtivarHabilitado());
  EXPECT_TRUE(TimerRequisicao().Enabled());
  EXPECT_TRUE(saida.Contem("Conexão com banco de dados restabelecida"));
  // The service works on the reopened database.
  const std::int64_t entrada = instalacao.InsereEntrada("0000;1.01;CONSULTADEST");
  Menu().Principal().tmProcessaRequisicaoTimer();
  EXPECT_EQ(instalacao.StatusEntrada(entrada), 7);
}

TEST_F(JanelaBackup, WindowCrossingMidnight) {
  // The start is later than the end, so the window is made of two pieces: from 23:00:00 on, and up
  // to 01:00:00. At 00:30:00 the time is below the start but still inside, which a plain test of
  // start <= time <= end would miss.
  Janela("23:00:00", "01:00:00");
  Dispara(22, 59, 59);
  EXPECT_FALSE(ExecutandoBackup);
  Dispara(23, 0, 0);
  EXPECT_TRUE(ExecutandoBackup);
  Dispara(0, 30, 0);
  EXPECT_TRUE(ExecutandoBackup);
  // The end is part of the window: 01:00:00 is still inside and 01:00:01 is out.
  Dispara(1, 0, 0);
  EXPECT_TRUE(ExecutandoBackup);
  Dispara(1, 0, 1);
  EXPECT_FALSE(ExecutandoBackup);
  EXPECT_EQ(Menu().StatusServico(), "Serviço ativado");
}

TEST_F(JanelaBackup, WindowOfOneSecond) {
  // With both ends included, equal hours leave a window of the single second 04:00:00. A tick on
  // it opens the backup, and the tick ten seconds later closes it.
  Janela("04:00:00", "04:00:00");
  Dispara(3, 59, 59);
  EXPECT_FALSE(ExecutandoBackup);
  Dispara(4, 0, 0);
  EXPECT_TRUE(ExecutandoBackup);
  Dispara(4, 0, 10);
  EXPECT_FALSE(ExecutandoBackup);
}

TEST_F(JanelaBackup, NothingWhenBackupStopsAreOff) {
  // Janela is not called, so the backup stop keeps the installation's own setting and the tick at
  // 02:00:00 leaves the service running.
  EmpresaComCertificado("11222333000181");
  Menu().FormShow({"/AUTO"});
  Dispara(2, 0, 0);
  EXPECT_FALSE(ExecutandoBackup);
  EXPECT_EQ(Menu().StatusServico(), "Serviço ativado");
}

// DIAS_LOG: the daily logs of older days go at start-up and, once a day,
// at the backup timer's tick (which runs whether the service is active or not).
TEST_F(Inicializacao, DailyLogsOlderThanTheDaysKeptAreRemovedOnceADay) {
  // Appended before the first Menu(), since the setting is taken from the connection file at
  // start-up.
  GravaArquivo(instalacao.Pasta() + "/TezmoNFeConexao.dat",
               LeArquivo(instalacao.Pasta() + "/TezmoNFeConexao.dat") + "[CONFIG]\r\nDIAS_LOG=2\r\n");
  // Today by the real clock too, so the log this run writes is among the kept.
  agendador.agora = Date() + EncodeTime(10, 0, 0);
  // With two days kept, today and yesterday stay and a log of exactly two days ago already goes.
  // The files of 2 and 5 days are therefore removed, the two that the message counts.
  for (int dias : {2, 5}) GravaArquivo(NomeArquivoLog(agendador.agora - dias), "antigo\r\n");
  GravaArquivo(NomeArquivoLog(agendador.agora - 1), "ontem\r\n");
  Menu().FormShow({});
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(agendador.agora - 2)));
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(agendador.agora - 5)));
  EXPECT_TRUE(ArquivoExiste(NomeArquivoLog(agendador.agora - 1)));
  EXPECT_EQ(saida.Conta("Logs diários com mais de 2 dias removidos: 2 arquivo(s)"), 1);

  GravaArquivo(NomeArquivoLog(agendador.agora - 3), "voltou\r\n");
  Teste(Menu().tmrBackup()).Dispara();
  EXPECT_TRUE(ArquivoExiste(NomeArquivoLog(agendador.agora - 3))) << "the same day: not looked at again";
  // Taken before the clock moves, because this log, kept so far, will be two days old after the
  // step.
  const TDateTime ontem = agendador.agora - 1;
  // On the new day the check runs again: the log put back is now 4 days old and yesterday's is 2,
  // so two files go and the same message appears a second time.
  agendador.agora += 1;
  Teste(Menu().tmrBackup()).Dispara();
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(agendador.agora - 4)));
  EXPECT_FALSE(ArquivoExiste(NomeArquivoLog(ontem)));
  EXPECT_EQ(saida.Conta("Logs diários com mais de 2 dias removidos: 2 arquivo(s)"), 2);
}

}  // namespace
