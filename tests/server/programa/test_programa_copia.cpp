// A copy of a running installation restored elsewhere: the configuration
// database copied with the sqlite3 tool's ".backup" while the server serves
// (WAL mode), the key file and the connection file beside it, all put in a
// new folder once the first server stopped. The server started there serves
// what the copy shows waiting, settles by its key the request the copy holds
// taken but unanswered (as after kill -9), and sends nothing twice.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "OperacoesSefazTeste.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

namespace fs = std::filesystem;

// The ERP's correction letter number `sequencia` for the NF-e of the fixtures.
std::string CartaCorrecao(int sequencia) {
  const std::string chave = kChave400;
  const std::string n = std::to_string(sequencia);
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "0" + n + ";35;2;" + kCnpjEmpresa + ";" +
         chave + ";2024-12-10T10:15:30-03:00;110110;" + n + ";1.00\n3000;1.00;Carta de Correcao;"
         "Endereco de entrega corrigido " + n + "\n";
}

// One statement of the sqlite3 command-line tool on a database file.
void Sqlite3(const std::string& banco, const std::string& comando) {
  std::string saida;
  ASSERT_EQ(Executa("sqlite3 '" + banco + "' '.timeout 30000' \"" + comando + "\"", &saida), 0) << saida;
}

// A server running in a folder, stopped at the end.
class TServidorRodando {
 public:
  explicit TServidorRodando(pid_t pid) : pid_(pid) {}
  ~TServidorRodando() {
    if (pid_ > 0) Termina(SIGKILL);
  }
  // SIGTERM, as systemctl stop sends it; the wait status.
  int Para() { return Termina(SIGTERM); }

 private:
  int Termina(int sinal) {
    kill(pid_, sinal);
    return AguardaFimPrograma(std::exchange(pid_, -1), 120);
  }
  pid_t pid_;
};

// What a restored folder's database holds, read as the test reads it.
class TBancoRestaurado {
 public:
  explicit TBancoRestaurado(const std::string& arquivo) : conexao_(ConexaoSQLite(arquivo, "", "")) {
    conexao_->Open();
  }
  std::vector<std::string> Linhas() {
    std::vector<std::string> linhas;
    for (const TLinhaSaida& linha : LinhasSaidaNaOrdem(*conexao_)) linhas.push_back(linha.documento);
    return linhas;
  }
  std::string Situacao(std::int64_t sequencia) {
    TParams params;
    params.Add("S").SetValue(TValor::Inteiro(sequencia));
    return Primeiro(conexao_->Consulta("select SITUACAO from QZEV_REQANDAMENTO where SEQUENCIA = :S", params));
  }
  std::string XmlNota() { return Primeiro(conexao_->Consulta("select XML from qzevnotas", {})); }

 private:
  static std::string Primeiro(const TResultado& r) { return r.linhas.empty() ? "" : r.linhas.front().front().AsString(); }

  std::shared_ptr<TConexao> conexao_;
};

}  // namespace

TEST(ProgramaCopiaSeguranca, ACopyTakenWhileTheServerServesIsRestoredElsewhereAndServesWhatWaitsOnce) {
  ASSERT_TRUE(fs::exists(ProgramaServidor())) << ProgramaServidor();
  TOperacoesSefaz ops;
  TInstalacaoTeste& original = ops.Instalacao();
  const std::string empresa = std::string(kCnpjEmpresa) + "@1@1";
  const auto Saida = [&] { return LeArquivo(original.Pasta() + "/saida.txt"); };
  // The certificate's password protected with the installation's key: the
  // restored server loads it only with the key file restored beside it.
  const std::string senha = original.Valor("select PASSWD_CERTIFICADO from QZEV_EMPRESAS");
  original.Executa("update QZEV_EMPRESAS set PASSWD_CERTIFICADO = :S",
                   {{"S", TValor::Texto(ProtegeSenha(senha, LugarSenhaEmpresa(kColunaSenhaCertificado, kCnpjEmpresa,
                                                                              "1", "1")))}});

  // Served before the copy: its line is in the copy.
  original.InsereEntrada(CartaCorrecao(1).c_str(), empresa);
  auto primeiro = std::make_unique<TServidorRodando>(IniciaPrograma(original));
  ASSERT_TRUE(AguardaEstado([&] { return ops.Estrada().Linhas().size() == 1; })) << Saida();

  // Under way at the copy: SEFAZ authorises the NF-e and holds its answer.
  TRoteiroSefaz pendura;
  pendura.Falha = TFalhaFake::AtrasoAposProcessar;
  ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, pendura);
  const std::int64_t emissao = ops.Estrada().InsereEnvio(Nfe400(), 0);
  ASSERT_TRUE(AguardaEstado([&] {
    return ops.Pedidos("enviNFe").size() == 1 && ops.Estrada().Coluna(emissao, "SITUACAO") == "1" &&
           !ops.Estrada().Coluna(emissao, "XML_ENVIADO").empty();
  })) << Saida();
  // Waiting at the copy: the ERP's next request.
  original.InsereEntrada(CartaCorrecao(2).c_str(), empresa);

  PastaTemporaria copia;
  Sqlite3(original.BancoConfiguracao(), ".backup '" + copia / "config.db" + "'");
  Sqlite3(original.BancoIntegracao(), ".backup '" + copia / "integracao.db" + "'");
  const int status = primeiro->Para();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Saida();
  primeiro.reset();
  {
    TBancoRestaurado naCopia(copia / "config.db");
    EXPECT_EQ(naCopia.Linhas().size(), 1u);
    EXPECT_EQ(naCopia.Situacao(emissao), "1") << "the copy holds the NF-e taken, its answer not come";
  }

  // The restore: the copy, the key file and the connection file, in a new
  // folder, the connection file naming the databases where they are now.
  PastaTemporaria restaurada;
  for (const char* banco : {"config.db", "integracao.db"})
    fs::copy_file(copia / banco, restaurada / banco);
  fs::copy_file(original.Pasta() + "/TezmoNFe.chave", restaurada / "TezmoNFe.chave");
  fs::permissions(restaurada / "TezmoNFe.chave", fs::perms::owner_read | fs::perms::owner_write);
  std::string conexao = LeArquivo(original.Pasta() + "/TezmoNFeConexao.dat");
  for (std::size_t i = conexao.find(original.Pasta() + "/"); i != std::string::npos;
       i = conexao.find(original.Pasta() + "/", i))
    conexao.replace(i, original.Pasta().size(), restaurada.Caminho());
  GravaArquivo(restaurada / "TezmoNFeConexao.dat", conexao);

  const std::string programa = restaurada / "TezmoNFeServer";
  fs::copy_file(ProgramaServidor(), programa);
  const std::string saidaRestaurada = restaurada / "saida.txt";
  TBancoRestaurado banco(restaurada / "config.db");
  {
    TServidorRodando segundo(IniciaExecutavel(programa, TInicioPrograma{}.argumentos, saidaRestaurada, {}));
    ASSERT_TRUE(AguardaEstado([&] { return banco.Linhas().size() == 3 && banco.Situacao(emissao) == "9"; },
                              std::chrono::seconds(240)))
        << LeArquivo(saidaRestaurada);
    const int fim = segundo.Para();
    EXPECT_TRUE(WIFEXITED(fim) && WEXITSTATUS(fim) == 0) << fim << "\n" << LeArquivo(saidaRestaurada);
  }

  // One line per request, true to what SEFAZ did; the NF-e SEFAZ had
  // authorised is settled by its key, never sent again.
  const std::vector<std::string> linhas = banco.Linhas();
  ASSERT_EQ(linhas.size(), 3u);
  int eventos = 0, autorizadas = 0;
  for (const std::string& linha : linhas) {
    const auto campos = Campos(linha);
    if (campos.size() > 7 && campos[3] == kChave400 && campos[7] == "100") {
      ++autorizadas;
      EXPECT_EQ(campos[5], SeparaTagXml(banco.XmlNota(), "nProt", false)) << linha;
    } else if (campos.size() > 4 && campos[4] == "135") {
      ++eventos;
    }
  }
  EXPECT_EQ(autorizadas, 1) << ::testing::PrintToString(linhas);
  EXPECT_EQ(eventos, 2) << ::testing::PrintToString(linhas);
  EXPECT_EQ(ops.Pedidos("enviNFe").size(), 1u) << "the NF-e is sent to SEFAZ once";
  EXPECT_EQ(ops.Pedidos("envEvento").size(), 2u) << "each correction letter is sent once";
  EXPECT_NE(LeArquivo(saidaRestaurada).find("Banco de configuração assumido do servidor que parou sem encerrar"),
            std::string::npos)
      << LeArquivo(saidaRestaurada);
}
