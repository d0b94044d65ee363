// The SEFAZ stand-in as a program of its own, for `make demo`: HTTPS on
// 127.0.0.1 with the server certificate and key of the given PEM files,
// client certificates of the given authority taken. Once it accepts
// connections it writes its port into the port file; it runs until SIGTERM
// or SIGINT or the time limit, and then prints one line per request it took
// (service, client certificate, answer) and the violations it found.
//
//   TezmoFakeServicos --certificado servidor.pem --chave servidor.key
//                     --ca autoridade.pem --schemas <folder of the NF-e schemas>
//                     --porta <port file> [--limite <seconds>]

#include <signal.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "FakeSefaz.h"
#include "TestSupport.h"

namespace {

// Written under another name and renamed: a reader never sees half a port.
void GravaPorta(const std::string& arquivo, int porta) {
  const std::string temporario = arquivo + ".tmp";
  std::ofstream(temporario) << porta << "\n";
  std::filesystem::rename(temporario, arquivo);
}

// Waits for SIGTERM or SIGINT (blocked in every thread) or the time limit.
void EsperaFim(const sigset_t& sinais, int segundos) {
  timespec limite{segundos, 0};
  while (sigtimedwait(&sinais, nullptr, &limite) < 0 && errno == EINTR) {
  }
}

void MostraRequisicoes(const tezmo::fakes::FakeSefaz& sefaz) {
  const auto requisicoes = sefaz.Requisicoes();
  std::cout << "SEFAZ stand-in took " << requisicoes.size() << " request(s):\n";
  for (const auto& r : requisicoes) {
    std::cout << "  " << r.Caminho << " " << r.RaizMensagem << " -> HTTP " << r.Status << ", client certificate "
              << (r.ImpressaoCertificado.empty() ? "none" : "SHA-256 " + r.ImpressaoCertificado.substr(0, 16) + "...")
              << "\n";
  }
  const auto violacoes = sefaz.Violacoes();
  std::cout << "SEFAZ stand-in: violations of what SEFAZ checks (envelope, schema, signature): "
            << (violacoes.empty() ? "none" : std::to_string(violacoes.size())) << "\n";
  for (const auto& v : violacoes) std::cout << "  " << v << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opcoes{{"--limite", "300"}};
  for (int i = 1; i + 1 < argc; i += 2) opcoes[argv[i]] = argv[i + 1];
  for (const char* obrigatoria : {"--certificado", "--chave", "--ca", "--schemas", "--porta"}) {
    if (!opcoes.count(obrigatoria)) {
      std::cerr << "usage: TezmoFakeServicos --certificado F --chave F --ca F --schemas D --porta F"
                   " [--limite S]\n";
      return 2;
    }
  }
  // Blocked before any thread starts, so the stand-in's threads inherit it
  // and only EsperaFim takes the signal.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  try {
    tezmo::fakes::TConfiguracaoFakeSefaz configuracao;
    configuracao.CertificadoServidorPem = tezmo::test::LeArquivo(opcoes["--certificado"]);
    configuracao.ChaveServidorPem = tezmo::test::LeArquivo(opcoes["--chave"]);
    configuracao.CaClientesPem = tezmo::test::LeArquivo(opcoes["--ca"]);
    configuracao.PastaSchemas = opcoes["--schemas"];
    tezmo::fakes::FakeSefaz sefaz(configuracao);
    GravaPorta(opcoes["--porta"], sefaz.Porta());
    EsperaFim(sinais, std::stoi(opcoes["--limite"]));
    sefaz.Para();
    MostraRequisicoes(sefaz);
    return 0;
  } catch (const std::exception& erro) {
    std::cerr << "TezmoFakeServicos: " << erro.what() << "\n";
    return 1;
  }
}
