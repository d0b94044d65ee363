// The program's state lives in its context: a fresh context starts with
// none of it, and the program's comes back when that one ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ContextoTeste.h"
#include "ServidorTeste.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/operacoes/uPexoImpressaoDanfe.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/esteira/uPexoMenu.h"
#include "server/esteira/udmPexoServicos.h"

using namespace tezmo::test;

namespace {

// Prints nothing and reports status 0 for any printer. Its type is what matters: Ve recognises it
// to tell whether the current context still has the test's print system.
class TSistemaImpressaoNenhum : public TSistemaImpressao {
 public:
  int StatusImpressora(const std::string&) override { return 0; }
  void Imprime(TfrmKelvoDanfeBase&, const std::string&) override {}
};

// A snapshot of the context's state, held by value so that it can still be compared after another
// context has become current.
struct TVisto {
  bool configuracao, dmConfiguracao, dmIntegracao, backup, verificacao;
  std::size_t certificados, cnpjs;
  std::string emitente, uf, pasta;
  std::vector<std::string> impressoras;
  int selecionada;
  bool sistemaDoTeste;
};

TVisto Ve() {
  // The values fill TVisto by position, so they must keep the order of its fields; two bools
  // exchanged would still compile and be reported under each other's name.
  return {static_cast<bool>(ConfiguracaoNFe),
          static_cast<bool>(dmTezmoNFeConfiguracao),
          static_cast<bool>(dmTezmoNFeIntegracao),
          ExecutandoBackup,
          ProcessandoVerificacao,
          Certificados().size(),
          lstCNPJ().size(),
          EmitentePadrao(),
          UfPadrao(),
          PastaPrograma(),
          ListaImpressoras(),
          ImpressoraSelecionada(),
          dynamic_cast<TSistemaImpressaoNenhum*>(&SistemaImpressao()) != nullptr};
}

TEST(ContextoServidor, AFreshContextHoldsNoneOfTheProgramsStateAndTheProgramsComesBack) {
  PastaProgramaTemporaria pasta;
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  dmTezmoNFeConfiguracao = std::make_unique<TdmTezmoNFeConfiguracao>();
  dmTezmoNFeIntegracao = std::make_unique<TdmTezmoNFeIntegracao>();
  ExecutandoBackup = true;
  ProcessandoVerificacao = true;
  // A null certificate is enough, as only the number of entries is compared.
  Certificados()["11222333000181@1@1"] = nullptr;
  lstCNPJ() = {"11222333000181", "22333444000172"};
  EmitentePadrao() = "11222333000181";
  UfPadrao() = "35";
  // The provider comes before the selection, so that index 0 has a printer to stand for. A fresh
  // context has an empty list and -1 selected.
  DefineProvedorImpressoras([] { return std::vector<std::string>{"PDF"}; });
  SetImpressoraSelecionada(0);
  DefineSistemaImpressao(std::make_shared<TSistemaImpressaoNenhum>());

  const TVisto programa = Ve();
  // Checks that the state was really set; otherwise the empty values expected of the fresh context
  // would prove nothing.
  EXPECT_TRUE(programa.configuracao && programa.dmConfiguracao && programa.dmIntegracao && programa.backup &&
              programa.verificacao);
  EXPECT_EQ(programa.certificados, 1u);
  EXPECT_TRUE(programa.sistemaDoTeste);
  {
    // Becomes the current context when built and gives the place back when the block ends, so the
    // snapshots inside and after the block read different states through the same names.
    ContextoTeste outro;
    const TVisto novo = Ve();
    EXPECT_FALSE(novo.configuracao || novo.dmConfiguracao || novo.dmIntegracao || novo.backup || novo.verificacao);
    EXPECT_EQ(novo.certificados, 0u);
    EXPECT_EQ(novo.cnpjs, 0u);
    EXPECT_EQ(novo.emitente, "");
    EXPECT_EQ(novo.uf, "");
    EXPECT_NE(novo.pasta, programa.pasta);
    EXPECT_TRUE(novo.impressoras.empty());
    EXPECT_EQ(novo.selecionada, -1);
    EXPECT_FALSE(novo.sistemaDoTeste);  // the system's (CUPS)
  }
  const TVisto deVolta = Ve();
  EXPECT_TRUE(deVolta.configuracao && deVolta.dmConfiguracao && deVolta.dmIntegracao && deVolta.backup &&
              deVolta.verificacao);
  EXPECT_EQ(deVolta.certificados, 1u);
  EXPECT_EQ(deVolta.cnpjs, 2u);
  EXPECT_EQ(deVolta.emitente, "11222333000181");
  EXPECT_EQ(deVolta.uf, "35");
  // The program's folder is given with a closing slash, which the temporary folder's path lacks.
  EXPECT_EQ(deVolta.pasta, pasta.Caminho() + "/");
  EXPECT_EQ(deVolta.impressoras, std::vector<std::string>{"PDF"});
  EXPECT_EQ(deVolta.selecionada, 0);
  EXPECT_TRUE(deVolta.sistemaDoTeste);
}

// The server's share is made in the context main hands over, and the
// service and its pipeline serve from what they were handed: a tick and a
// DF-e pass run while another context is current (one without settings,
// data modules or the program folder) still read and write the server's
// databases. Once the share ends, the context holds none of it.
TEST(ContextoServidor, TheServerServesFromTheShareItWasHandedWhicheverContextIsCurrent) {
  // Declared outside the block so that its databases can still be read once the server's share has
  // ended.
  TInstalacaoTeste instalacao;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::int64_t desconhecido = 0;
  {
    TAmbienteServidor ambiente(TContextoPrograma::Atual());
    // Addresses are compared, not contents: the share and the context must hold the very same
    // objects, since a copy would let the two drift apart.
    EXPECT_EQ(&ambiente.Configuracao(), ConfiguracaoNFe.get());
    EXPECT_EQ(&ambiente.DmConfiguracao(), dmTezmoNFeConfiguracao.get());
    EXPECT_EQ(&ambiente.DmIntegracao(), dmTezmoNFeIntegracao.get());
    EXPECT_EQ(ambiente.Pasta(), instalacao.Pasta() + "/");
    // Filled by the catalogue's function, which keeps a reference to it, so it is declared before
    // the menu that will hold that function.
    std::vector<std::shared_ptr<TConexao>> conexoesDFe;
    TCatalogoPexo catalogo;
    // Stands in for the DF-e operation: it only records the connection it was handed and reports
    // success.
    catalogo.ProcessaDFe = [&](const std::string&, std::shared_ptr<TConexao> banco, const TConfiguracaoOperacao&) {
      conexoesDFe.push_back(std::move(banco));
      return TResultadoOperacao{.sucesso = true};
    };
    // Declared after `ambiente`, and so destroyed before it: the menu serves from that share and
    // must not outlive it.
    TPexoMenu menu(saida, agendador, ambiente, std::move(catalogo));
    menu.FormShow({});
    ASSERT_TRUE(menu.AtivarHabilitado());
    // A request of no known type, which the tick can settle by itself. Its row still proves that
    // the input was read and the answer written.
    desconhecido = instalacao.InsereEntrada("0000");
    {
      ContextoTeste outro;
      PastaProgramaTemporaria pastaDoOutro;
      menu.Principal().tmProcessaRequisicaoTimer();
      menu.dmPexoServicos().ProcessaDownloadAutomatico("");
      // Neither pass may have filled the foreign context with settings or data modules of its own.
      EXPECT_FALSE(ConfiguracaoNFe || dmTezmoNFeConfiguracao || dmTezmoNFeIntegracao);
    }
    ASSERT_EQ(conexoesDFe.size(), 1u);
    // Compared inside the block, while the share still owns its connection. The same pointer means
    // that the pass used the server's connection and did not look one up in the current context.
    EXPECT_EQ(conexoesDFe.front(), ambiente.ConexaoConfiguracao());
  }
  // Here the server's own context is current again, and it is empty because the share took its
  // objects with it.
  EXPECT_FALSE(ConfiguracaoNFe || dmTezmoNFeConfiguracao || dmTezmoNFeIntegracao);
  // Read from the installation's databases: the entry was marked, its work row ended with 9006 and
  // one output line was written, all while the other context was current.
  EXPECT_EQ(instalacao.StatusEntrada(desconhecido), 7);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where TIPO_KIND = 'DESCONHECIDO'"
                             " and SITUACAO = 9 and CODIGO_STATUS = 9006"),
            "1");
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevsaida"), "1");
}

}  // namespace
