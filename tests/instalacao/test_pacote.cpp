// The Debian package of `make package`, made by cpack from the build's
// install rules: checked by lintian, then installed, served from, upgraded,
// removed and purged by dpkg in a root of the test's own (the machine's /
// under an overlay kept in memory, with a systemd of its own), so the
// machine's files and package database are left as they were. And the
// installation folders `make install` refuses.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "EstradaEnvioTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "SystemdDoTeste.h"
#include "foundation/config/uSenhaProtegida.h"

using namespace tezmo::test;
namespace fs = std::filesystem;

namespace {

// The packages, made once for the whole run: the build's version, and the
// same build numbered above it, as a rebuild that upgrades it.
struct TPacotes {
  PastaTemporaria pasta{TAlcance::OutrosUsuarios};
  std::string atual, seguinte;  // file names in `pasta`
  std::string erro;             // why they were not made
};

std::string CampoDoPacote(const std::string& arquivo, const std::string& campo) {
  std::string valor;
  Executa("dpkg-deb -f '" + arquivo + "' " + campo, &valor);
  return valor.substr(0, valor.find('\n'));
}

const TPacotes& Pacotes() {
  static const std::unique_ptr<TPacotes> pacotes = [] {
    auto feitos = std::make_unique<TPacotes>();
    std::string saida;
    if (Executa("cpack --version", &saida) != 0 || Executa("dpkg-shlibdeps --version", &saida) != 0) {
      feitos->erro = "cpack or dpkg-shlibdeps (Debian's dpkg-dev) is not installed";
      return feitos;
    }
    const std::string configuracao = PastaBuild() + "/CPackConfig.cmake";
    for (const char* versao : {"", "+1"}) {
      const std::string pasta = feitos->pasta / (*versao ? "seguinte" : "atual");
      std::string comando = "cpack -G DEB --config '" + configuracao + "' -B '" + pasta + "'";
      if (*versao) comando += " -D CPACK_PACKAGE_VERSION=" + CampoDoPacote(feitos->atual, "Version") + versao;
      if (Executa(comando, &saida) != 0) {
        feitos->erro = "cpack: " + saida;
        return feitos;
      }
      for (const auto& entrada : fs::directory_iterator(pasta))
        if (entrada.path().extension() == ".deb") {
          fs::rename(entrada.path(), feitos->pasta / entrada.path().filename());
          (*versao ? feitos->seguinte : feitos->atual) = feitos->pasta / entrada.path().filename();
        }
      fs::remove_all(pasta);
    }
    return feitos;
  }();
  return *pacotes;
}

TEST(Pacote, LintianFindsNoErrorAndTheProgramsFilesAreInTheSystemsFolders) {
  const TPacotes& pacotes = Pacotes();
  ASSERT_TRUE(pacotes.erro.empty()) << pacotes.erro;
  std::string conteudo;
  ASSERT_EQ(Executa("dpkg-deb -c '" + pacotes.atual + "'", &conteudo), 0) << conteudo;
  for (const char* arquivo : {"./usr/lib/tezmo-nfe/TezmoNFeServer", "./usr/lib/tezmo-nfe/TezmoNFeMonitorDFe",
                              "./usr/lib/tezmo-nfe/TezmoNFeConfig", "./usr/bin/TezmoNFeConfig",
                              "./etc/tezmo-nfe/TezmoNFeConexao.dat", "./lib/systemd/system/tezmo-nfe-server.service",
                              "./usr/share/tezmo-nfe/sql/base.sql", "./usr/share/tezmo-nfe/sql/oracle/base.sql",
                              "./usr/share/doc/tezmo-nfe/copyright", "./usr/share/man/man1/TezmoNFeServer.1.gz",
                              "./usr/share/man/man1/TezmoNFeMonitorDFe.1.gz", "./usr/share/man/man1/TezmoNFeConfig.1.gz"})
    EXPECT_NE(conteudo.find(" " + std::string(arquivo)), std::string::npos) << arquivo << "\n" << conteudo;
  // Nothing of the installation's own: dpkg never removes what it did not
  // install.
  EXPECT_EQ(conteudo.find("./var/"), std::string::npos) << conteudo;
  std::string conffiles;
  Executa("dpkg-deb --ctrl-tarfile '" + pacotes.atual + "' | tar -xOf - ./conffiles", &conffiles);
  EXPECT_EQ(conffiles, "/etc/tezmo-nfe/TezmoNFeConexao.dat\n");
  const std::string dependencias = CampoDoPacote(pacotes.atual, "Depends");
  for (const char* pacote : {"adduser", "sqlite3", "libqt6core6", "libxml2", "libssl3", "libodbc2"})
    EXPECT_TRUE(std::regex_search(dependencias, std::regex(std::string("(^|, )") + pacote + "( |,|$)")))
        << pacote << " not in Depends: " << dependencias;

  std::string saida;
  if (Executa("lintian --version", &saida) != 0) GTEST_SKIP() << "lintian is not installed";
  Executa("lintian --allow-root --no-tag-display-limit '" + pacotes.atual + "'", &saida);
  std::istringstream linhas(saida);
  for (std::string linha; std::getline(linhas, linha);) EXPECT_NE(linha.rfind("E:", 0), 0u) << linha;
}

// A file of the package's root: its owner and group names and its mode.
struct TDonoModo {
  std::string dono, grupo;
  unsigned modo = 0;
  bool operator==(const TDonoModo&) const = default;
};

std::ostream& operator<<(std::ostream& saida, const TDonoModo& valor) {
  return saida << valor.dono << ":" << valor.grupo << " " << std::oct << valor.modo << std::dec;
}

// Where an installation keeps its files, and how it is made on a host.
struct TLeiaute {
  std::string dados, conexao, ca;  // the folder of the key, Log/ and var/; the connection file; PATH_CA
  std::string unidade, configuracao;  // the unit as installed; the configuration program
  // A fresh installation (the service user made when missing), and what
  // leaves the host as before it but for the service user.
  std::string instala, desinstala;
  // What the operator does once the configuration program wrote the
  // connection file.
  std::string aposConexao = "true";
  std::string Chave() const { return dados + "/TezmoNFe.chave"; }
};

TLeiaute LeiautePacote() {
  return {.dados = "/var/lib/tezmo-nfe",
          .conexao = "/etc/tezmo-nfe/TezmoNFeConexao.dat",
          .ca = "/etc/tezmo-nfe/icp-brasil.pem",
          .unidade = "/lib/systemd/system/tezmo-nfe-server.service",
          .configuracao = "TezmoNFeConfig",
          .instala = "dpkg -i /pacotes/" + fs::path(Pacotes().atual).filename().string(),
          .desinstala = "dpkg -P tezmo-nfe && rm -r /etc/tezmo-nfe"};
}

// `make install` into /opt/tezmo, set up as the guide's "Running it as a
// service" says.
TLeiaute LeiauteMakeInstall() {
  return {.dados = "/opt/tezmo",
          .conexao = "/opt/tezmo/TezmoNFeConexao.dat",
          .ca = "/opt/tezmo/icp-brasil.pem",
          .unidade = "/opt/tezmo/packaging/tezmo-nfe-server.service",
          .configuracao = "/opt/tezmo/TezmoNFeConfig",
          .instala = "cmake --install '" + PastaBuild() + "' --prefix /opt/tezmo --strip > /dev/null && "
                     "{ getent passwd tezmo > /dev/null || useradd --system --user-group --home-dir /opt/tezmo "
                     "--no-create-home --shell /usr/sbin/nologin tezmo; } && "
                     "chown tezmo:tezmo /opt/tezmo/Log /opt/tezmo/Work /opt/tezmo/var && "
                     "chmod 0700 /opt/tezmo/Log /opt/tezmo/Work /opt/tezmo/var && systemctl daemon-reload",
          .desinstala = "rm -r /opt/tezmo",
          .aposConexao = "chown root:tezmo /opt/tezmo/TezmoNFeConexao.dat && chmod 0640 /opt/tezmo/TezmoNFeConexao.dat"};
}

// A production host in a root of the test's own, with the unit of the
// installation `leiaute` and a systemd to run it.
class THostDoTeste {
 public:
  explicit THostDoTeste(const TLeiaute& leiaute)
      : leiaute_(leiaute),
        systemd_(Pacotes().pasta.Caminho(), semCups_.Caminho(), unidades_.Caminho(), TRaizSystemd::Pacote) {
    if (!systemd_.Motivo().empty()) return;
    // The unit systemd reads is the one installed; a drop-in of the test
    // sends the event log to a file (this systemd has no journal).
    fs::create_symlink(leiaute_.unidade, unidades_ / "tezmo-nfe-server.service");
    fs::create_directory(unidades_ / "tezmo-nfe-server.service.d");
    GravaArquivo(unidades_ / "tezmo-nfe-server.service.d/teste.conf",
                 "[Service]\nStandardOutput=append:" + leiaute_.dados + "/Log/saida.txt\nStandardError=inherit\n" +
                     AmbienteDoServicoNoTeste());
    // The maintainer scripts may stop and restart the service (a container
    // image's policy-rc.d forbids it).
    Dentro("rm -f /usr/sbin/policy-rc.d");
  }

  const std::string& Motivo() const { return systemd_.Motivo(); }
  TSystemdDoTeste& Systemd() { return systemd_; }
  std::string Raiz() const { return systemd_.Raiz(); }
  std::pair<int, std::string> Dentro(const std::string& comando) const {
    std::string saida;
    const int status = systemd_.Executa(comando, &saida);
    return {status, saida};
  }
  TDonoModo DonoModo(const std::string& arquivo) const {
    const auto [status, saida] = Dentro("stat -c '%U %G %a' " + arquivo);
    TDonoModo valor;
    std::istringstream campos(saida);
    campos >> valor.dono >> valor.grupo >> std::oct >> valor.modo;
    return valor;
  }
  // The service's state and its logs, for a failure's message.
  std::string Relato() const {
    std::string estado;
    systemd_.Systemctl("status tezmo-nfe-server", &estado);
    std::string logs;
    Executa("cat '" + Raiz() + leiaute_.dados + "'/Log/* 2>&1", &logs);
    return estado + "\n" + logs;
  }

  // The company, against the stand-ins, in the configuration database
  // `arquivoBanco` of the installation's var/. The connection file is
  // written by the installation's configuration program, as root, with the
  // test authority as PATH_CA; it makes the key when the installation has
  // none. The certificate's password is protected with that key (read from
  // a copy of it that is the test's own), which the server must open as the
  // service user to load the certificate. The databases are the service
  // user's, as the operator makes them with runuser.
  std::unique_ptr<TEstradaEnvio> EmpresaServida(const std::string& arquivoBanco) {
    const std::string pastaBancos = leiaute_.dados + "/var";
    Dentro("rm -f " + pastaBancos + "/" + arquivoBanco);
    auto estrada = std::make_unique<TEstradaEnvio>(
        false, TOpcoesInstalacao{.alcance = TAlcance::SoOTeste, .pastaBancos = Raiz() + pastaBancos,
                                 .arquivoBanco = arquivoBanco});
    fs::copy_file(estrada->Autoridade().ArquivoCertificado(), Raiz() + leiaute_.ca);
    const auto [status, saida] =
        Dentro(leiaute_.configuracao + " --conexao --tipo SQLITE --banco " + pastaBancos + "/" + arquivoBanco +
               " --pasta-schema '" + PastaSchemas() + "' --arquivo-ca " + leiaute_.ca);
    EXPECT_EQ(status, 0) << saida;
    PastaTemporaria copiaDaChave;
    fs::copy_file(Raiz() + leiaute_.Chave(), copiaDaChave / "TezmoNFe.chave");
    setenv(kVariavelArquivoChave, (copiaDaChave / "TezmoNFe.chave").c_str(), 1);
    estrada->InsereEmpresa(kCnpjEmpresa, false);
    TInstalacaoTeste& instalacao = estrada->Instalacao();
    const std::string senha = instalacao.Valor("select PASSWD_CERTIFICADO from QZEV_EMPRESAS");
    instalacao.Executa("update QZEV_EMPRESAS set PASSWD_CERTIFICADO = :SENHA",
                       {{"SENHA", TValor::Texto(ProtegeSenha(
                                      senha, LugarSenhaEmpresa(kColunaSenhaCertificado, kCnpjEmpresa, "1", "1")))}});
    unsetenv(kVariavelArquivoChave);
    EXPECT_EQ(Dentro("chown -R tezmo:tezmo " + pastaBancos + " && " + leiaute_.aposConexao).first, 0);
    return estrada;
  }

 private:
  TLeiaute leiaute_;
  PastaTemporaria unidades_, semCups_;
  TSystemdDoTeste systemd_;
};

TEST(Pacote, InstalledItServesUpgradedItKeepsEverythingRemovedItKeepsTheDataPurgedItsFilesGo) {
  const TPacotes& pacotes = Pacotes();
  ASSERT_TRUE(pacotes.erro.empty()) << pacotes.erro;
  const TLeiaute leiaute = LeiautePacote();
  THostDoTeste host(leiaute);
  if (!host.Motivo().empty()) GTEST_SKIP() << host.Motivo();
  TSystemdDoTeste& systemd = host.Systemd();
  const std::string raiz = host.Raiz();
  const auto Dentro = [&](const std::string& comando) { return host.Dentro(comando); };
  const auto DonoModo = [&](const std::string& arquivo) { return host.DonoModo(arquivo); };
  const auto Relato = [&] { return host.Relato(); };
  const std::string &dados = leiaute.dados, &conexao = leiaute.conexao, chave = leiaute.Chave();

  // Installed: the service user, its folders closed to others, the key of
  // the stored passwords its own, the connection file readable by its
  // group; the unit enabled, not started before the companies are there.
  auto [status, saida] = Dentro("dpkg -i /pacotes/" + fs::path(pacotes.atual).filename().string());
  ASSERT_EQ(status, 0) << saida;
  EXPECT_EQ(Dentro("id -un tezmo").second, "tezmo\n");
  const std::string idsDoServico = Dentro("id tezmo").second, uidDoServico = Dentro("id -u tezmo").second,
                    gidDoServico = Dentro("id -g tezmo").second;
  for (const std::string& pasta : {dados, dados + "/Log", dados + "/Work", dados + "/var"})
    EXPECT_EQ(DonoModo(pasta), (TDonoModo{"tezmo", "tezmo", 0700})) << pasta;
  EXPECT_EQ(DonoModo(chave), (TDonoModo{"tezmo", "tezmo", 0600}));
  EXPECT_EQ(DonoModo(conexao), (TDonoModo{"root", "tezmo", 0640}));
  const std::string chaveInstalada = LeArquivo(raiz + chave);
  EXPECT_TRUE(std::regex_match(chaveInstalada, std::regex("[A-Za-z0-9+/]{43}=\n"))) << chaveInstalada;
  EXPECT_EQ(Dentro("sqlite3 " + dados + "/var/TezmoNFeConfiguracao.db 'select count(*) from QZEV_PARAMETROS'"),
            std::make_pair(0, std::string("1\n")));
  EXPECT_TRUE(fs::is_symlink(raiz + "/etc/systemd/system/multi-user.target.wants/tezmo-nfe-server.service"));
  EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "ActiveState"), "inactive");
  // The package's server names these places.
  EXPECT_NE(Dentro("TezmoNFeServer --help").second.find(
                "TezmoNFeConexao.dat em /etc/tezmo-nfe/, os demais em /var/lib/tezmo-nfe/"),
            std::string::npos);

  // The connection file the configuration program of the package wrote,
  // as root, is found in /etc/tezmo-nfe and keeps its owner, group and
  // mode.
  auto estrada = host.EmpresaServida("config.db");
  const std::int64_t primeira = estrada->InsereEnvio(Nfe400(), 0);
  const std::string conexaoEscrita = LeArquivo(raiz + conexao);
  EXPECT_NE(conexaoEscrita.find(dados + "/var/config.db"), std::string::npos) << conexaoEscrita;
  EXPECT_EQ(DonoModo(conexao), (TDonoModo{"root", "tezmo", 0640}));

  std::tie(status, saida) = Dentro("systemctl start tezmo-nfe-server");
  ASSERT_EQ(status, 0) << saida;
  ASSERT_TRUE(AguardaEstado([&] { return estrada->Linhas().size() == 1; })) << Relato();
  EXPECT_EQ(Campos(estrada->Linhas().front()).at(7), "100") << estrada->Linhas().front() << Relato();
  EXPECT_EQ(estrada->Coluna(primeira, "SITUACAO"), "9");
  const std::string processo = systemd.Propriedade("tezmo-nfe-server", "MainPID");
  EXPECT_EQ(DonoModo("/proc/" + processo).dono, "tezmo");

  // Upgraded while it runs: the server restarts on the new programs, and
  // the rows, the connection file and the key are as they were.
  std::tie(status, saida) = Dentro("dpkg -i /pacotes/" + fs::path(pacotes.seguinte).filename().string());
  ASSERT_EQ(status, 0) << saida;
  EXPECT_EQ(Dentro("dpkg-query -W -f '${Version}' tezmo-nfe").second,
            CampoDoPacote(pacotes.seguinte, "Version"));
  EXPECT_EQ(systemd.Propriedade("tezmo-nfe-server", "ActiveState"), "active") << Relato();
  EXPECT_NE(systemd.Propriedade("tezmo-nfe-server", "MainPID"), processo);
  EXPECT_EQ(LeArquivo(raiz + chave), chaveInstalada);
  EXPECT_EQ(DonoModo(chave), (TDonoModo{"tezmo", "tezmo", 0600}));
  EXPECT_EQ(LeArquivo(raiz + conexao), conexaoEscrita);
  EXPECT_EQ(DonoModo(conexao), (TDonoModo{"root", "tezmo", 0640}));
  const std::int64_t segunda = estrada->InsereEnvio(Nfe400(), 0);
  ASSERT_TRUE(AguardaEstado([&] { return estrada->Linhas().size() == 2; })) << Relato();
  EXPECT_EQ(estrada->Coluna(primeira, "SITUACAO"), "9");
  EXPECT_EQ(estrada->Coluna(segunda, "SITUACAO"), "9") << Relato();
  estrada.reset();

  // Removed: the server stops and the programs go; the database, the logs,
  // the key, the connection file and the user stay.
  std::tie(status, saida) = Dentro("dpkg -r tezmo-nfe");
  ASSERT_EQ(status, 0) << saida;
  EXPECT_NE(systemd.Propriedade("tezmo-nfe-server", "ActiveState"), "active");
  EXPECT_FALSE(fs::exists(raiz + "/usr/lib/tezmo-nfe/TezmoNFeServer"));
  EXPECT_EQ(Dentro("sqlite3 " + dados + "/var/config.db 'select count(*) from qzevsaida'"),
            std::make_pair(0, std::string("2\n")));
  EXPECT_FALSE(fs::is_empty(raiz + dados + "/Log"));
  EXPECT_EQ(LeArquivo(raiz + chave), chaveInstalada);
  EXPECT_EQ(LeArquivo(raiz + conexao), conexaoEscrita);
  EXPECT_EQ(Dentro("id -un tezmo").second, "tezmo\n");

  // Purged: nothing of it is left but the file the operator added and the
  // service user with its group, whose ids no new system user is given
  // (files of theirs outlive the package).
  std::tie(status, saida) = Dentro("dpkg -P tezmo-nfe");
  ASSERT_EQ(status, 0) << saida;
  EXPECT_FALSE(fs::exists(raiz + dados));
  EXPECT_FALSE(fs::exists(raiz + conexao));
  EXPECT_TRUE(fs::exists(raiz + "/etc/tezmo-nfe/icp-brasil.pem"));
  EXPECT_EQ(Dentro("id tezmo").second, idsDoServico);
  EXPECT_EQ(Dentro("getent group tezmo").first, 0);
  std::tie(status, saida) = Dentro("adduser --system --group --quiet --no-create-home outro");
  ASSERT_EQ(status, 0) << saida;
  EXPECT_NE(Dentro("id -u outro").second, uidDoServico) << idsDoServico;
  EXPECT_NE(Dentro("id -g outro").second, gidDoServico) << idsDoServico;
  EXPECT_EQ(Dentro("dpkg-statoverride --list /etc/tezmo-nfe/TezmoNFeConexao.dat").second, "");
  EXPECT_FALSE(fs::exists(raiz + "/etc/systemd/system/multi-user.target.wants/tezmo-nfe-server.service"));

  // Installed again, the package takes the same user back.
  std::tie(status, saida) = Dentro("dpkg -i /pacotes/" + fs::path(pacotes.atual).filename().string());
  ASSERT_EQ(status, 0) << saida;
  EXPECT_EQ(Dentro("id tezmo").second, idsDoServico);
  EXPECT_EQ(DonoModo(chave), (TDonoModo{"tezmo", "tezmo", 0600}));
}

// The shell lines of the operator's guide in the code block that follows
// the paragraph beginning with `paragrafo`, as an operator pastes them.
std::string LinhasDoGuia(const std::string& paragrafo) {
  std::istringstream guia(LeArquivo(PastaFontes() + "/docs/operador.md"));
  std::string linhas;
  bool achado = false, noBloco = false;
  for (std::string linha; std::getline(guia, linha);) {
    if (!achado) {
      achado = linha.rfind(paragrafo, 0) == 0;
    } else if (linha.rfind("    ", 0) == 0) {
      noBloco = true;
      linhas += linha.substr(4) + "\n";
    } else if (noBloco && !linha.empty()) {
      break;
    } else if (noBloco) {
      linhas += "\n";
    }
  }
  EXPECT_FALSE(linhas.empty()) << "no code block after \"" << paragrafo << "\" in docs/operador.md";
  return linhas;
}

// The guide's backup and restore as written (its first line set for the
// installation, as the guide asks), run by root from a shell whose umask
// lets everyone read: the copy is root's alone, and restored onto a fresh
// installation it serves; a copy someone else could have changed is
// refused before anything is touched.
void CopiaERestauraComoOGuia(const TLeiaute& leiaute) {
  THostDoTeste host(leiaute);
  if (!host.Motivo().empty()) GTEST_SKIP() << host.Motivo();
  const std::string raiz = host.Raiz(), banco = leiaute.dados + "/var/TezmoNFeConfiguracao.db";
  auto [status, saida] = host.Dentro(leiaute.instala);
  ASSERT_EQ(status, 0) << saida;
  // The installation as the guide leaves it: the shipped database's place,
  // PATH_CA where the install steps put it.
  auto estrada = host.EmpresaServida("TezmoNFeConfiguracao.db");
  estrada->InsereEnvio(Nfe400(), 0);
  std::tie(status, saida) = host.Dentro("systemctl start tezmo-nfe-server");
  ASSERT_EQ(status, 0) << saida << host.Relato();
  ASSERT_TRUE(AguardaEstado([&] { return estrada->Linhas().size() == 1; })) << host.Relato();
  const std::string chave = LeArquivo(raiz + leiaute.Chave()), conexao = LeArquivo(raiz + leiaute.conexao),
                    ca = LeArquivo(raiz + leiaute.ca);

  // The guide's lines, with the places of this installation.
  const auto Linhas = [&](const std::string& paragrafo) {
    std::string linhas = LinhasDoGuia(paragrafo);
    const std::string doPacote = "conexao=/etc/tezmo-nfe/TezmoNFeConexao.dat dados=/var/lib/tezmo-nfe\n";
    EXPECT_EQ(linhas.rfind(doPacote, 0), 0u) << linhas;
    return linhas.replace(0, doPacote.size(), "conexao=" + leiaute.conexao + " dados=" + leiaute.dados + "\n");
  };
  // Taken while the server runs.
  GravaArquivo(raiz + "/root/copia.sh", Linhas("**SQLite, while the server runs.**"));
  std::tie(status, saida) = host.Dentro("umask 022; sh -eu /root/copia.sh");
  ASSERT_EQ(status, 0) << saida;
  const std::string copias = "/var/backups/tezmo-nfe";
  std::vector<fs::path> feitas;
  for (const auto& entrada : fs::directory_iterator(raiz + copias)) feitas.push_back(entrada.path().filename());
  ASSERT_EQ(feitas.size(), 1u);
  const std::string copia = copias + "/" + feitas.front().string();
  EXPECT_EQ(host.DonoModo(copias), (TDonoModo{"root", "root", 0700}));
  EXPECT_EQ(host.DonoModo(copia), (TDonoModo{"root", "root", 0700}));
  for (const char* arquivo : {"TezmoNFeConfiguracao.db", "arquivos.tar"})
    EXPECT_EQ(host.DonoModo(copia + "/" + arquivo), (TDonoModo{"root", "root", 0600})) << arquivo;
  EXPECT_EQ(host.Dentro("ls " + copia).second, "TezmoNFeConfiguracao.db\narquivos.tar\n");
  EXPECT_EQ(host.Dentro("sqlite3 " + copia + "/TezmoNFeConfiguracao.db 'select count(*) from qzevsaida'"),
            std::make_pair(0, std::string("1\n")));
  // The service user's folder keeps nothing of the copy.
  EXPECT_FALSE(fs::exists(raiz + banco + ".copia"));
  // The files with their owners and modes.
  std::tie(status, saida) = host.Dentro("tar -tvf " + copia + "/arquivos.tar");
  EXPECT_TRUE(std::regex_search(saida, std::regex("-rw-r----- root/tezmo .* " + leiaute.conexao.substr(1) + "\n")))
      << saida;
  EXPECT_TRUE(std::regex_search(saida, std::regex("-rw------- tezmo/tezmo .* " + leiaute.Chave().substr(1) + "\n")))
      << saida;
  EXPECT_NE(saida.find(" " + leiaute.ca.substr(1) + "\n"), std::string::npos) << saida;

  // A fresh installation: the old one gone, what the operator added too,
  // and the programs installed again, with a key of their own.
  estrada->Instalacao().FechaBanco();
  std::tie(status, saida) = host.Dentro("systemctl stop tezmo-nfe-server && " + leiaute.desinstala + " && " +
                                        leiaute.instala);
  ASSERT_EQ(status, 0) << saida;
  std::tie(status, saida) = host.Dentro(leiaute.configuracao + " --conexao --tipo SQLITE --banco " + banco);
  ASSERT_EQ(status, 0) << saida;
  const std::string chaveNova = LeArquivo(raiz + leiaute.Chave());
  ASSERT_NE(chaveNova, chave);

  GravaArquivo(raiz + "/root/restaura.sh", Linhas("**Restore.**"));
  // Refused, with nothing touched: the copy's folder, a file of it, or a
  // folder above it that another user could have written.
  struct TCaso {
    std::string estraga, conserta, nomeado;
  };
  for (const TCaso& caso : {TCaso{"chmod g+w " + copia, "chmod g-w " + copia, copia},
                            TCaso{"chown tezmo " + copia + "/arquivos.tar", "chown root " + copia + "/arquivos.tar",
                                  copia + "/arquivos.tar"},
                            TCaso{"chmod o+w " + copias, "chmod o-w " + copias, copias}}) {
    SCOPED_TRACE(caso.estraga);
    ASSERT_EQ(host.Dentro(caso.estraga).first, 0);
    std::tie(status, saida) = host.Dentro("sh -eu /root/restaura.sh");
    EXPECT_NE(status, 0) << saida;
    EXPECT_NE(saida.find("Cópia recusada: " + caso.nomeado + " pode ser alterado por outro usuário além do root"),
              std::string::npos)
        << saida;
    EXPECT_EQ(LeArquivo(raiz + leiaute.Chave()), chaveNova);
    EXPECT_FALSE(ArquivoExiste(raiz + leiaute.ca));
    ASSERT_EQ(host.Dentro(caso.conserta).first, 0);
  }

  // Restored: the database, the connection file, the key and PATH_CA as
  // they were, with their owners and modes, and the server serves a new
  // request with the certificate the old key opens.
  std::tie(status, saida) = host.Dentro("sh -eu /root/restaura.sh");
  ASSERT_EQ(status, 0) << saida << host.Relato();
  EXPECT_EQ(LeArquivo(raiz + leiaute.Chave()), chave);
  EXPECT_EQ(host.DonoModo(leiaute.Chave()), (TDonoModo{"tezmo", "tezmo", 0600}));
  EXPECT_EQ(LeArquivo(raiz + leiaute.conexao), conexao);
  EXPECT_EQ(host.DonoModo(leiaute.conexao), (TDonoModo{"root", "tezmo", 0640}));
  EXPECT_EQ(LeArquivo(raiz + leiaute.ca), ca);
  EXPECT_EQ(host.DonoModo(banco), (TDonoModo{"tezmo", "tezmo", 0600}));
  EXPECT_EQ(host.Systemd().Propriedade("tezmo-nfe-server", "ActiveState"), "active") << host.Relato();
  estrada->InsereEnvio(Nfe400(), 0);
  ASSERT_TRUE(AguardaEstado([&] { return estrada->Linhas().size() == 2; })) << host.Relato();
  EXPECT_EQ(Campos(estrada->Linhas().back()).at(7), "100") << estrada->Linhas().back() << host.Relato();

  // The service user, as a compromised server would, swaps the copy in its
  // folder for a link to a file only root reads, whenever a regular file
  // is there, while root runs the backup: the backup is refused or holds
  // the database, never root's file. Run again until the swap came at
  // least once (it races sqlite3 and the lines after it).
  const std::string segredo = "segredo-do-root-" + std::to_string(::getpid());
  GravaArquivo(raiz + "/root/segredo", segredo);
  ASSERT_EQ(host.Dentro("chmod 0600 /root/segredo").first, 0);
  const std::string troca = banco + ".copia", trocas = leiaute.dados + "/var/trocas";
  const std::string trocador =
      "c=" + troca + "; ln -sfn /root/segredo $c.troca; "
      "while [ ! -e /run/fim-da-troca ]; do "
      "if [ -f $c ] && [ ! -L $c ] && mv -fT $c.troca $c; then echo >> " + trocas +
      "; ln -sfn /root/segredo $c.troca; fi; done; rm -f $c.troca";
  bool trocou = false;
  for (int tentativa = 0; tentativa < 50 && !trocou; ++tentativa) {
    std::tie(status, saida) = host.Dentro(
        "rm -rf /run/fim-da-troca " + copias + "; runuser -u tezmo -- sh -c '" + trocador +
        "' > /dev/null 2>&1 & sh -eu /root/copia.sh; status=$?; touch /run/fim-da-troca; wait; rm -f " + troca +
        "; exit $status");
    trocou = ArquivoExiste(raiz + trocas);
    std::string copiasFeitas;
    Executa("cat '" + raiz + copias + "'/*/* 2>/dev/null", &copiasFeitas);
    ASSERT_EQ(copiasFeitas.find(segredo), std::string::npos) << "a backup holds root's file\n" << saida;
    if (status == 0) {
      EXPECT_EQ(host.Dentro("sqlite3 " + copias + "/*/TezmoNFeConfiguracao.db 'select count(*) from qzevsaida'"),
                std::make_pair(0, std::string("2\n")))
          << saida;
    }
  }
  EXPECT_TRUE(trocou) << "the service user's swap never came while the backup ran";
}

TEST(Pacote, TheGuidesBackupIsRootsAloneAndItsRestoreOntoAFreshInstallationServes) {
  ASSERT_TRUE(Pacotes().erro.empty()) << Pacotes().erro;
  CopiaERestauraComoOGuia(LeiautePacote());
}

TEST(Pacote, AfterMakeInstallTheGuidesBackupAndRestoreServeTheSame) {
  ASSERT_TRUE(Pacotes().erro.empty()) << Pacotes().erro;
  CopiaERestauraComoOGuia(LeiauteMakeInstall());
}

// `make install` refuses a PREFIX the unit hides from the server before it
// builds or installs anything; `cmake --install` there only warns.
TEST(PrefixoInstalacao, MakeInstallRefusesAFolderTheUnitHidesFromTheServer) {
  struct TCaso {
    const char* prefixo;
    bool recusado;
  };
  for (const TCaso& caso : {TCaso{"/tmp/tezmo", true}, TCaso{"/tmp", true}, TCaso{"/var/tmp/tezmo", true},
                            TCaso{"/home/operador/tezmo", true}, TCaso{"/root/tezmo", true},
                            TCaso{"/run/user/1000/tezmo", true}, TCaso{"/srv/../home/tezmo", true},
                            TCaso{"/opt/tezmo", false}, TCaso{"/srv/tezmo", false}, TCaso{"/tmpx/tezmo", false},
                            TCaso{"/homes/tezmo", false}}) {
    std::string saida;
    const int status = Executa(PastaFontes() + "/scripts/check-prefix '" + caso.prefixo + "'", &saida);
    EXPECT_EQ(status != 0, caso.recusado) << caso.prefixo << ": " << saida;
    if (caso.recusado) {
      EXPECT_NE(saida.find("226/NAMESPACE"), std::string::npos) << saida;
    }
    EXPECT_EQ(Executa(PastaFontes() + "/scripts/check-prefix --warn '" + caso.prefixo + "'", &saida), 0);
  }
  // Wired into `make install` first: a build folder that does not exist is
  // never reached.
  PastaTemporaria pasta;
  std::string saida;
  EXPECT_NE(Executa("make -C '" + PastaFontes() + "' install PREFIX=/tmp/tezmo BUILD_DIR='" + pasta / "build" +
                        "'",
                    &saida),
            0);
  EXPECT_NE(saida.find("PREFIX=/tmp/tezmo is under /tmp"), std::string::npos) << saida;
  EXPECT_FALSE(fs::exists(pasta / "build"));
}

}  // namespace
