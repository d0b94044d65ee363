// The program's state lives in its context: a fresh context starts with
// none of it, and the program's comes back when that one ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ContextoTeste.h"
#include "TestSupport.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/config/udmTezmoNFeIntegracao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/uPexoImpressaoDanfe.h"
#include "server/uPexoImpressoras.h"
#include "server/udmPexoServicos.h"

using namespace tezmo::test;

namespace {

// Gives the program's state recognisable values, takes a snapshot of it, opens a second context in
// an inner scope for another snapshot, and takes a third once that scope has closed. The snapshots
// hold plain copies, so they can still be compared after the context they came from has changed or
// ended. The print system defined here prints nothing: it is a marker whose type tells the test's
// own system from another.
class TSistemaImpressaoNenhum : public TSistemaImpressao {
 public:
  int StatusImpressora(const std::string&) override { return 0; }
  void Imprime(TfrmKelvoDanfeBase&, const std::string&) override {}
};

struct TVisto {
  bool configuracao, dmConfiguracao, dmIntegracao, backup, verificacao;
  std::size_t certificados, cnpjs;
  std::string emitente, uf, pasta;
  std::vector<std::string> impressoras;
  int selecionada;
  bool sistemaDoTeste;
};

// Reads through the global names, so the result depends on which context is current at the call.
// The values are matched to TVisto's fields by position, so both orders must change together. The
// cast works on a pointer and so gives null, not an exception, for another print system.
TVisto Ve() {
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
  DefineProvedorImpressoras([] { return std::vector<std::string>{"PDF"}; });
  // Index 0 is the provider's one printer, and differs from the -1 expected of a fresh context.
  SetImpressoraSelecionada(0);
  DefineSistemaImpressao(std::make_shared<TSistemaImpressaoNenhum>());

  const TVisto programa = Ve();
  EXPECT_TRUE(programa.configuracao && programa.dmConfiguracao && programa.dmIntegracao && programa.backup &&
              programa.verificacao);
  EXPECT_EQ(programa.certificados, 1u);
  EXPECT_TRUE(programa.sistemaDoTeste);
  {
    // Has to end with this block: the third snapshot must be taken after its destructor has run.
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
  // PastaPrograma ends in a slash that Caminho leaves out.
  EXPECT_EQ(deVolta.pasta, pasta.Caminho() + "/");
  EXPECT_EQ(deVolta.impressoras, std::vector<std::string>{"PDF"});
  EXPECT_EQ(deVolta.selecionada, 0);
  EXPECT_TRUE(deVolta.sistemaDoTeste);
}

}  // namespace
