/*
 * Prepares the demo's SQLite configuration database and reopens it for the later steps.
 * PreparaBanco sets the program folder, creates or keeps the database file, writes the connection
 * file, then lets the global ConfiguracaoNFe read that file, open the database and upgrade it. The
 * order matters, since each step relies on what the one before it left on disk or in the program
 * folder. TBancoDemo repeats only the folder, reading and opening steps, so it needs a folder that
 * PreparaBanco has already handled. Both use ConfiguracaoNFe, hence one of them at a time.
 */
#include "demo/uDemoBanco.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uScriptSql.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uIniFile.h"
#include "foundation/texto/uPastaPrograma.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

constexpr const char* kArquivoBanco = "TezmoNFeConfiguracao.db";

// Both connections on the one SQLite file: the demo has no ERP database.
void GravaConexao(const fs::path& banco) {
  // The path hangs on PastaPrograma(), so DefinePastaPrograma must have run before this function
  // is called.
  TIniFile arquivo(PastaPrograma() + kArquivoConexao);
  arquivo.WriteString("CONFIG", "PATH_UPDATE", "");
  for (const char* secao : {"BANCO_TEZMO", "BANCO_SVR"}) {
    arquivo.WriteString(secao, "Tipo", NomeTipoBanco(tbSQLite));
    arquivo.WriteString(secao, "Host", "");
    arquivo.WriteString(secao, "DataBase", banco.string());
    arquivo.WriteString(secao, "Usuario", "");
    arquivo.WriteString(secao, "Senha", "");
  }
}

// What the upgrade left: the columns of the parameter table, the indexes and
// the DANFE column.
void MostraEsquema(TBanco& banco) {
  TConexao& conexao = *banco.Conexao();
  std::string nomes;
  // Each name after the first is preceded by a comma, so the list has none at its start or end.
  for (const auto& linha : conexao.Consulta("select name from pragma_table_info('qzev_parametros')").linhas)
    nomes += (nomes.empty() ? "" : ", ") + linha.at(0).AsString();
  std::cout << "demo: qzev_parametros columns: " << nomes << "\n";

  for (const auto& linha : conexao
                               .Consulta("select name, tbl_name from sqlite_master\n"
                                         " where type = 'index' and name in ('isituacao', 'istatus') order by name")
                               .linhas)
    std::cout << "demo: index " << linha.at(0).AsString() << " on " << linha.at(1).AsString() << "\n";

  const TResultado danfe =
      conexao.Consulta("select type from pragma_table_info('qzevnotas') where name = 'danfe_nfe'");
  std::cout << "demo: qzevnotas.danfe_nfe: " << (danfe.linhas.empty() ? "missing" : danfe.linhas.front().at(0).AsString())
            << "\n";
}

}  // namespace

// Binary mode matters because the same function also reads the PKCS#12 file and the mail
// attachments, whose bytes must arrive unchanged.
std::string LeTexto(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) throw std::runtime_error("cannot read " + arquivo.string());
  std::ostringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

int PreparaBanco(const fs::path& pasta, const fs::path& script) {
  fs::create_directories(pasta);
  DefinePastaPrograma(fs::absolute(pasta).string());
  std::cout << "demo: program folder " << PastaPrograma() << "\n";

  // Made absolute because this path goes into the connection file, which later processes may read
  // from another working directory.
  const fs::path banco = fs::absolute(pasta) / kArquivoBanco;
  // An existing file is never recreated and the base script is then not even read; the upgrade
  // below still runs on it, so repeating the step is harmless to the data already there.
  if (fs::exists(banco)) {
    std::cout << "demo: configuration database " << banco.string() << " already there, kept\n";
  } else {
    CriaBancoSQLite(banco.string(), LeTexto(script));
    std::cout << "demo: created configuration database " << banco.string() << " from " << script.string()
              << " (base schema)\n";
  }
  GravaConexao(banco);
  std::cout << "demo: wrote connection file " << PastaPrograma() << kArquivoConexao
            << " (BANCO_SVR and BANCO_TEZMO: SQLITE)\n";

  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  ConfiguracaoNFe->LeConexao();
  if (const TResultadoOperacao abertura = ConfiguracaoNFe->BancoSrv().Abrir(); !abertura.sucesso) {
    std::cout << "demo: cannot open the configuration database: " << abertura.xMotivo << "\n";
    return 1;
  }
  std::cout << "demo: opened the configuration database; start-up lines (also in the daily log):\n";
  const bool atualizou = VerificaVersaoBanco(*ConfiguracaoNFe, [](const std::string& linha) {
    GravaLog(linha);
    std::cout << "  " << linha << "\n";
  });
  MostraEsquema(ConfiguracaoNFe->BancoSrv());
  // Read while the database is still open and kept in a local, because ConfiguracaoNFe is
  // destroyed before the return value is worked out.
  const double versao = ConfiguracaoNFe->VersaoBanco();
  std::cout << "demo: schema version now " << FormataVersao(versao) << "; daily log " << NomeArquivoLog(Date()) << "\n";
  ConfiguracaoNFe->BancoSrv().Fechar();
  ConfiguracaoNFe.reset();
  // Success takes both a good report from the upgrade and a version that has reached
  // kVersaoBancoAtual; either one failing gives exit status 1.
  return atualizou && versao >= kVersaoBancoAtual ? 0 : 1;
}

// Replaces the global ConfiguracaoNFe, so two of these objects must not live at once: the second
// would take the first one's connection away.
TBancoDemo::TBancoDemo(const fs::path& pasta) {
  DefinePastaPrograma(fs::absolute(pasta).string());
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  ConfiguracaoNFe->LeConexao();
  if (const TResultadoOperacao abertura = ConfiguracaoNFe->BancoSrv().Abrir(); !abertura.sucesso)
    throw std::runtime_error("cannot open the configuration database: " + abertura.xMotivo);
}

TBancoDemo::~TBancoDemo() {
  ConfiguracaoNFe->BancoSrv().Fechar();
  ConfiguracaoNFe.reset();
}

// The reference leads into ConfiguracaoNFe and must not be used after this object is destroyed.
TConexao& TBancoDemo::Conexao() { return *ConfiguracaoNFe->BancoSrv().Conexao(); }

}  // namespace demo
