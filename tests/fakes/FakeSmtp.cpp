/*
 * Runs an SMTP server as a child Python process and exchanges everything with it through files in
 * pasta_ and signals. The constructor turns the configuration into command-line options, starts
 * the child and returns once the port file appears. From then on the messages and logs are read
 * afresh from the folder at each call, so nothing is cached here. FechaConexoes sends a signal and
 * waits for a file in answer, and the destructor ends the child and reaps it.
 */
#include "FakeSmtp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of environ to the program; the child is given this process's
// environment through it.
extern char** environ;

namespace tezmo::fakes {

namespace {

// Debian's interpreter, where python3-aiosmtpd is installed (a python3
// earlier in PATH may be another installation without it).
constexpr const char* kPython = "/usr/bin/python3";

const char* NomeModo(TModoSmtp modo) {
  switch (modo) {
    case TModoSmtp::StartTls:
      return "starttls";
    case TModoSmtp::StartTlsOpcional:
      return "starttls-opcional";
    case TModoSmtp::Tls:
      return "tls";
    case TModoSmtp::Plain:
      break;
  }
  return "plain";
}

// The non-empty lines of a file the server appends to; none when it has
// not written it.
std::vector<std::string> LinhasDe(const std::string& arquivo) {
  std::vector<std::string> linhas;
  if (!tezmo::test::ArquivoExiste(arquivo)) return linhas;
  std::istringstream entrada(tezmo::test::LeArquivo(arquivo));
  for (std::string linha; std::getline(entrada, linha);)
    if (!linha.empty()) linhas.push_back(linha);
  return linhas;
}

}  // namespace

FakeSmtp::FakeSmtp(const TConfiguracaoFakeSmtp& configuracao) {
  const std::string arquivoPorta = pasta_ / "porta";
  const std::string arquivoErros = pasta_ / "servidor.err";
  std::vector<std::string> argumentos = {kPython,
                                         tezmo::test::PastaFontes() + "/tests/fakes/smtp_server.py",
                                         "--porta", arquivoPorta,
                                         "--pasta", pasta_.Caminho(),
                                         "--modo", NomeModo(configuracao.Modo)};
  // The three TLS modes, the optional one included, need the certificate and key; plain mode is
  // started without them.
  if (configuracao.Modo != TModoSmtp::Plain) {
    argumentos.insert(argumentos.end(), {"--certificado", configuracao.ArquivoCertificado, "--chave",
                                         configuracao.ArquivoChave});
  }
  if (!configuracao.Usuario.empty())
    argumentos.insert(argumentos.end(), {"--usuario", configuracao.Usuario, "--senha", configuracao.Senha});
  // Zero leaves the option out, here and for the other counts, so the script's own default
  // applies.
  if (configuracao.MensagensPorSessao > 0)
    argumentos.insert(argumentos.end(), {"--mensagens-por-sessao", std::to_string(configuracao.MensagensPorSessao)});
  if (configuracao.RecusaMensagem > 0)
    argumentos.insert(argumentos.end(), {"--recusa-mensagem", std::to_string(configuracao.RecusaMensagem)});
  for (const std::string& caixa : configuracao.CaixasInexistentes)
    argumentos.insert(argumentos.end(), {"--caixa-inexistente", caixa});
  if (configuracao.ContinuacoesRecusa > 0)
    argumentos.insert(argumentos.end(), {"--continuacoes-recusa", std::to_string(configuracao.ContinuacoesRecusa)});
  // The pointers lead into the strings of argumentos, which must therefore not change or grow
  // between here and the spawn. The null at the end marks the end of the list.
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // The child's error output goes to a file so that the exceptions below can quote why it failed
  // to start.
  posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, arquivoErros.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // posix_spawn returns the error number itself, 0 for success, and does not report through errno.
  const int erro = posix_spawn(&pid_, kPython, &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (erro != 0) throw std::runtime_error("SMTP de teste: não foi possível iniciar " + std::string(kPython));

  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The port file is the sign that the server is ready; its content is the port that it took.
  while (!tezmo::test::ArquivoExiste(arquivoPorta)) {
    int estado = 0;
    // With WNOHANG the call returns 0 while the child runs and its pid once it has ended, so an
    // early exit is reported at once instead of after the 30 seconds.
    if (waitpid(pid_, &estado, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("SMTP de teste terminou ao iniciar: " + tezmo::test::LeArquivo(arquivoErros));
    }
    if (std::chrono::steady_clock::now() > limite) {
      // A constructor that throws gets no destructor call, so the child is killed and reaped here;
      // otherwise it would outlive the test.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("SMTP de teste não ficou pronto: " + tezmo::test::LeArquivo(arquivoErros));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  porta_ = std::stoi(tezmo::test::LeArquivo(arquivoPorta));
}

FakeSmtp::~FakeSmtp() {
  // The guard matters: kill with 0 or -1 would signal a whole group of processes rather than one
  // child.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<TMensagemSmtp> FakeSmtp::Mensagens() const {
  std::vector<TMensagemSmtp> mensagens;
  // Messages are numbered from 1 without gaps and the first missing number ends the list: with
  // 1.json and 2.json present and no 3.json, two are returned.
  for (int numero = 1;; ++numero) {
    const std::string base = pasta_ / std::to_string(numero);
    if (!tezmo::test::ArquivoExiste(base + ".json")) break;
    // Every field is read with at(), so one missing from the JSON throws instead of giving an
    // empty value.
    const nlohmann::json j = nlohmann::json::parse(tezmo::test::LeArquivo(base + ".json"));
    TMensagemSmtp m;
    m.De = j.at("de");
    m.Para = j.at("para").get<std::vector<std::string>>();
    m.Autenticado = j.at("autenticado");
    m.Usuario = j.at("usuario");
    m.Tls = j.at("tls");
    m.Assunto = j.at("assunto");
    m.Remetente = j.at("remetente");
    m.Destinatarios = j.at("destinatarios");
    m.ResponderPara = j.at("responder");
    m.Tipo = j.at("tipo");
    m.Corpo = j.at("corpo");
    // The JSON holds only the path of each attachment; its bytes are loaded from that file.
    for (const auto& a : j.at("anexos"))
      m.Anexos.push_back({a.at("nome"), a.at("tipo"), tezmo::test::LeArquivo(a.at("arquivo"))});
    // The raw message lies beside the JSON under the same number, and is expected to be there once
    // the JSON is.
    m.Dados = tezmo::test::LeArquivo(base + ".eml");
    m.Sessao = j.at("sessao");
    mensagens.push_back(std::move(m));
  }
  return mensagens;
}

std::vector<std::string> FakeSmtp::Autenticacoes() const { return LinhasDe(pasta_ / "auth.log"); }

std::vector<std::string> FakeSmtp::SessoesRecusadas() const { return LinhasDe(pasta_ / "recusadas.log"); }

std::vector<std::string> FakeSmtp::CaixasRecusadas() const { return LinhasDe(pasta_ / "caixas-recusadas.log"); }

void FakeSmtp::FechaConexoes() {
  const std::string aviso = pasta_ / "fechadas";
  // An answer left by an earlier call is removed before the signal is sent. Without this a second
  // call would find the old file and return at once; removed after the signal, the new answer
  // could be lost.
  std::remove(aviso.c_str());
  if (kill(pid_, SIGUSR1) != 0) throw std::runtime_error("SMTP de teste: não foi possível avisar o servidor");
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!tezmo::test::ArquivoExiste(aviso)) {
    if (std::chrono::steady_clock::now() > limite)
      throw std::runtime_error("SMTP de teste não fechou as conexões");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tezmo::fakes
