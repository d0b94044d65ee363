// The steps of `make demo` that work on the configuration database; the
// script scripts/demo runs them in order around the server and the
// stand-ins, everything kept in one folder (var/).
//
//   TezmoNFeDemo <folder> <base.sql>
//       makes (or keeps) the SQLite database from the base schema, writes
//       the connection file naming it and upgrades it to 3.20 (also the
//       first step of `make run`)
//   TezmoNFeDemo instala <folder> <request.txt> <company.pfx> <password file>
//                <CA.pem> <SEFAZ port> <SMTP port>
//       the company of the request with its certificate and e-mail account,
//       the endpoints of its state on the SEFAZ stand-in, the request in the
//       inbox; prints the inbox row's ID_ENVIO last, alone on its line
//   TezmoNFeDemo espera <folder> <ID_ENVIO> <final SITUACAO> <seconds>
//       follows the request until its work row reaches that state
//   TezmoNFeDemo trabalho <folder> <ID_ENVIO>
//       the request's work row as the server's intake wrote it
//   TezmoNFeDemo resultado <folder> <ID_ENVIO> <output folder> <SMTP folder>
//       the return line, the stored nfeProc and DANFE (copied to the output
//       folder) and the mail the SMTP stand-in took

#include <iostream>
#include <string>
#include <vector>

#include "demo/uDemoBanco.h"
#include "demo/uDemoInstalacao.h"
#include "demo/uDemoResultado.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uHeapProcesso.h"

namespace {

int Executa(const std::vector<std::string>& a) {
  if (a.size() == 2 && a[0] != "instala" && a[0] != "espera" && a[0] != "trabalho" && a[0] != "resultado")
    return demo::PreparaBanco(a[0], a[1]);
  if (a.size() == 8 && a[0] == "instala") {
    demo::TBancoDemo banco(a[1]);
    const demo::TInstalacaoDemo dados{a[2], a[3], a[4], a[5], std::stoi(a[6]), std::stoi(a[7])};
    std::cout << demo::InstalaDemo(banco.Conexao(), dados) << "\n";
    return 0;
  }
  if (a.size() == 5 && a[0] == "espera") {
    demo::TBancoDemo banco(a[1]);
    return demo::EsperaSituacao(banco.Conexao(), std::stoll(a[2]), std::stoi(a[3]), std::stoi(a[4])) ? 0 : 1;
  }
  if (a.size() == 3 && a[0] == "trabalho") {
    demo::TBancoDemo banco(a[1]);
    return demo::MostraLinhaTrabalho(banco.Conexao(), std::stoll(a[2])) ? 0 : 1;
  }
  if (a.size() == 5 && a[0] == "resultado") {
    demo::TBancoDemo banco(a[1]);
    return demo::MostraResultado(banco.Conexao(), std::stoll(a[2]), a[3], a[4]) ? 0 : 1;
  }
  std::cerr << "usage: TezmoNFeDemo <folder> <base.sql>\n"
               "       TezmoNFeDemo instala <folder> <request.txt> <company.pfx> <password file> <CA.pem>"
               " <SEFAZ port> <SMTP port>\n"
               "       TezmoNFeDemo espera <folder> <ID_ENVIO> <final SITUACAO> <seconds>\n"
               "       TezmoNFeDemo trabalho <folder> <ID_ENVIO>\n"
               "       TezmoNFeDemo resultado <folder> <ID_ENVIO> <output folder> <SMTP folder>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  MantemHeapDoProcesso();
  TContextoPrograma contexto;  // the program's state
  try {
    return Executa(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& erro) {
    std::cerr << "demo: " << erro.what() << "\n";
    return 1;
  }
}
