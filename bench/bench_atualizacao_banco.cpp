// The start-up's upgrade of a large 3.20 database, as the unit runs it: the
// re-keying copies qzevnotas (BENCH_ATUALIZACAO_GB of NF-e, 2.2 by default,
// each of the guide's 5.6 KB of XML and 57 KB of DANFE) while the program
// tells this process, as its service manager, how long it needs. systemd
// stops a start that says nothing for its time-out (90 s) or outlives the
// last EXTEND_TIMEOUT_USEC it got: every word must come before both.
//
// The real program (build/src/server/TezmoNFeServer, copied into a program
// folder with the server tests' installation) runs offscreen with "/auto"
// until it says READY=1. The disk its database takes (the file, its -wal and
// -shm) is sampled all along.
//
//   bench_atualizacao_banco   prints tabela_mb=… segundos=… copia_segundos=…
//                             pico_extra_mb=… final_extra_mb=… maior_silencio_s=… folga_minima_s=… palavras=…
// Exit status 0 when the upgrade ended, READY came and no word came late.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "BancoAntigoTeste.h"
#include "GerenteDeServicoTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"

namespace {

using namespace tezmo::test;
using Relogio = std::chrono::steady_clock;

constexpr int kBytesXml = 5600, kBytesDanfe = 57 * 1024;
constexpr auto kTempoSystemd = std::chrono::seconds(90);  // DefaultTimeoutStartSec

// Bytes on disk of the database and the files beside it.
long long DiscoDoBanco(const std::string& banco) {
  long long bytes = 0;
  for (const char* sufixo : {"", "-wal", "-shm"}) {
    struct stat estado {};
    if (::stat((banco + sufixo).c_str(), &estado) == 0) bytes += static_cast<long long>(estado.st_blocks) * 512;
  }
  return bytes;
}

double Segundos(Relogio::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const char* gb = std::getenv("BENCH_ATUALIZACAO_GB");
  const double gigas = gb && *gb ? std::atof(gb) : 2.2;
  const int notas = static_cast<int>(gigas * 1024 * 1024 * 1024 / (kBytesXml + kBytesDanfe));
  TGerenteDeServico gerente("tezmo-bench-atualizacao");
  TInstalacaoComAlfa alfa;
  TInstalacaoTeste& instalacao = alfa.instalacao;
  FazBancoVersao320(instalacao, notas, kBytesXml, kBytesDanfe);
  instalacao.Executa("PRAGMA wal_checkpoint(TRUNCATE)");
  instalacao.FechaBanco();
  const std::string banco = instalacao.BancoConfiguracao();
  const long long antes = DiscoDoBanco(banco);

  TInicioPrograma inicio;
  inicio.ambiente = {"NOTIFY_SOCKET=" + gerente.Nome()};
  const Relogio::time_point comeco = Relogio::now();
  const pid_t pid = IniciaPrograma(instalacao, inicio);
  // systemd's deadline: its time-out from the start, then each extension
  // from the word that asked it.
  Relogio::time_point ultima = comeco, prazo = comeco + kTempoSystemd, inicioCopia{}, fimCopia{};
  double maiorSilencio = 0, folgaMinima = Segundos(kTempoSystemd);
  long long pico = antes;
  int palavras = 0;
  bool pronto = false, atrasada = false, terminou = false;
  while (!pronto && !terminou && Relogio::now() - comeco < std::chrono::minutes(30)) {
    for (const std::string& mensagem : gerente.Mensagens()) {
      // Only an extension and READY move systemd's deadline.
      const std::string extensao = "EXTEND_TIMEOUT_USEC=";
      const bool estende = mensagem.rfind(extensao, 0) == 0;
      pronto = mensagem.rfind("READY=1", 0) == 0;
      if (!estende && !pronto) continue;
      const Relogio::time_point agora = Relogio::now();
      maiorSilencio = std::max(maiorSilencio, Segundos(agora - ultima));
      folgaMinima = std::min(folgaMinima, Segundos(prazo - agora));
      atrasada = atrasada || agora > prazo || agora - ultima > kTempoSystemd;
      ultima = agora;
      if (mensagem.find("copiando qzevnotas - início") != std::string::npos) inicioCopia = agora;
      if (mensagem.find("(100%)") != std::string::npos) fimCopia = agora;
      if (pronto) break;
      ++palavras;
      prazo = agora + std::chrono::microseconds(std::stoll(mensagem.substr(extensao.size())));
    }
    pico = std::max(pico, DiscoDoBanco(banco));
    terminou = ::waitpid(pid, nullptr, WNOHANG) == pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const Relogio::time_point fim = Relogio::now();
  kill(pid, SIGTERM);
  if (!terminou) ::waitpid(pid, nullptr, 0);
  const long long depois = DiscoDoBanco(banco);
  const std::string log = instalacao.LogDoDia();
  const bool atualizou = log.find("Atualização realizada com sucesso!") != std::string::npos;
  std::cout << "tabela_mb=" << antes / (1024 * 1024) << " notas=" << notas << " segundos=" << Segundos(fim - comeco)
            << " copia_segundos=" << Segundos(fimCopia - inicioCopia)
            << " pico_extra_mb=" << (pico - antes) / (1024 * 1024)
            << " final_extra_mb=" << (depois - antes) / (1024 * 1024) << " maior_silencio_s=" << maiorSilencio
            << " folga_minima_s=" << folgaMinima << " palavras=" << palavras << "\n";
  if (!pronto || !atualizou || atrasada) {
    std::cerr << "a atualização não terminou a tempo (pronto=" << pronto << ", atualizou=" << atualizou
              << ", palavra atrasada=" << atrasada << "); o fim do log:\n"
              << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    return 1;
  }
  return 0;
}
