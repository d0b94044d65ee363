// The runner's opening of a step: the work row read and the company's
// certificate looked up as the step declares it needs them, and the
// opening's failures (9005, 9011) ending the row before the step runs.

#include <gtest/gtest.h>

#include <string>

#include "EstradaEnvioTeste.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/operacoes/uPexoBase.h"

using namespace tezmo::test;

namespace {

// A step that only tells it ran, and whether it was handed a certificate.
class TPassoVisto : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  static inline bool executado = false;
  static inline bool comCertificado = false;
  TResultadoOperacao Executa() {
    executado = true;
    comCertificado = Contexto().certificado != nullptr;
    return {.sucesso = true, .cStat = TCodigoSefaz::csAutorizada, .xMotivo = "ok"};
  }
};

// A step that tells where its calls would go.
class TPassoRota : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  static inline bool modoZandor = false;
  static inline std::string endereco;
  TResultadoOperacao Executa() {
    modoZandor = ModoZandor();
    endereco = LeWebservice(35, 2, TConjuntoServicos::Autorizacao).Endereco(TColunaWeb::NfeAutorizacao);
    return {.sucesso = true, .cStat = TCodigoSefaz::csAutorizada, .xMotivo = "ok"};
  }
};

constexpr const char* kSemCertificado = "99888777000166";

TEST(AberturaOperacao, EachNeedOfTheRowAndTheCertificate) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa);
  estrada.InsereEmpresa(kSemCertificado, false);
  const auto comCertificado = estrada.InsereEnvio(Nfe400(), 1);
  struct Caso {
    const char* nome;
    std::int64_t sequencia;  // 0: a row of the company without a certificate; -1: a row without its request
    TAberturaOperacao abertura;
    const char* modo;  // TIPO_INTEGRACAO
    const char* codigo;  // the result's code: "100" when the step ran
    bool certificado;    // the step was handed one
  };
  const Caso casos[] = {
      {"no row, a request needed", 999, {}, "", "9005", false},
      {"no row, taken as it stands", 999, {.exigeRequisicao = false}, "", "100", false},
      {"a row without its request", -1, {}, "", "9005", false},
      {"no certificate needed", 0, {.certificado = TCertificadoExigido::Nenhum}, "", "100", false},
      {"outside Zandor, none there", 0, {.certificado = TCertificadoExigido::ForaDoZandor}, "", "9011", false},
      {"in Zandor mode none is needed", 0, {.certificado = TCertificadoExigido::ForaDoZandor}, "M", "100", false},
      {"in Zandor mode, one for a step that goes to SEFAZ",
       0,
       {.certificado = TCertificadoExigido::ForaDoZandor, .zandor = TModoZandor::TabelasSefaz},
       "M",
       "9011",
       false},
      {"always, none there", 0, {.certificado = TCertificadoExigido::Sempre}, "M", "9011", false},
      {"always, the company's", comCertificado, {.certificado = TCertificadoExigido::Sempre}, "", "100", true},
      {"not asked for, not looked up", comCertificado, {}, "", "100", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::int64_t sequencia = caso.sequencia == -1 ? estrada.InsereEnvio("", 1)
                                   : caso.sequencia   ? caso.sequencia
                                                      : estrada.InsereEnvio(Nfe400(), 1, "4.00", kChave400, kSemCertificado);
    TContextoOperacao contexto = estrada.Pedido(sequencia);
    contexto.configuracao.tipoIntegracao = caso.modo;
    TPassoVisto::executado = TPassoVisto::comCertificado = false;
    const TResultadoOperacao resultado = Operacao<TPassoVisto>(&TPassoVisto::Executa, caso.abertura)(contexto);
    EXPECT_EQ(resultado.cStat.Texto(), caso.codigo);
    EXPECT_EQ(TPassoVisto::executado, std::string(caso.codigo) == "100");
    EXPECT_EQ(TPassoVisto::comCertificado, caso.certificado);
    if (std::string(caso.codigo) == "9005") {
      EXPECT_EQ(resultado.xMotivo, "Erro ler requisição - Seq: [" + std::to_string(sequencia) + "] - []");
    }
    if (std::string(caso.codigo) != "100" && sequencia != 999) {
      // The row ends with the code before anything could be sent.
      EXPECT_EQ(estrada.Situacao(sequencia), 3);
      EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), caso.codigo);
    }
    if (std::string(caso.codigo) == "9011") {
      EXPECT_EQ(resultado.xMotivo,
                std::string("Nenhum certificado localizado para o emitente: [") + kSemCertificado + "] - Nfe: [" +
                    kChave400 + "]");
    } else if (std::string(caso.codigo) == "100" && sequencia != 999) {
      EXPECT_EQ(estrada.Situacao(sequencia), 1);
    }
  }
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
}

// The step's record says where its calls go in the Zandor mode, and the
// step reads it where it picks its endpoints: the Zandor service only in
// integration mode "M" and for a step that goes there.
TEST(AberturaOperacao, TheStepsRecordSaysWhetherItsCallsGoThroughZandor) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa);
  const std::string zandor = "https://zandor.local/api/";
  const struct {
    const char* modo;  // TIPO_INTEGRACAO
    TModoZandor registro;
    bool peloZandor;
  } casos[] = {
      {"M", TModoZandor::PeloZandor, true},
      {"M", TModoZandor::TabelasSefaz, false},
      {"", TModoZandor::PeloZandor, false},
      {"", TModoZandor::TabelasSefaz, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.modo) + (caso.registro == TModoZandor::PeloZandor ? " PeloZandor" : " TabelasSefaz"));
    TContextoOperacao contexto = estrada.Pedido(estrada.InsereEnvio(Nfe400(), 1));
    contexto.configuracao.tipoIntegracao = caso.modo;
    contexto.configuracao.urlZandor = zandor;
    const TResultadoOperacao resultado =
        Operacao<TPassoRota>(&TPassoRota::Executa, {.exigeRequisicao = false, .zandor = caso.registro})(contexto);
    ASSERT_TRUE(resultado.sucesso) << resultado.cStat.Texto() << " " << resultado.xMotivo;
    EXPECT_EQ(TPassoRota::modoZandor, caso.peloZandor);
    EXPECT_EQ(TPassoRota::endereco.rfind(zandor, 0) == 0, caso.peloZandor) << TPassoRota::endereco;
    EXPECT_FALSE(TPassoRota::endereco.empty());
  }
}

// The database failing to give the row is no row without a request: the
// error goes on, the row keeps its state, and the after-send policy takes
// it as one that may have left.
TEST(AberturaOperacao, ARowTheDatabaseFailedToGiveIsNotEndedAsUnreadable) {
  TEstradaEnvio estrada;
  estrada.InsereEmpresa(kCnpjEmpresa);
  const auto sequencia = estrada.InsereEnvio(Nfe400(), 1);
  estrada.Instalacao().Executa("update QZEV_REQANDAMENTO set XML_ENVIADO = XML_ORIGINAL");
  // The company's environment, read with the row, cannot be.
  estrada.Instalacao().Executa("alter table QZEV_EMPRESAS rename to QZEV_EMPRESAS_FORA");
  TPassoVisto::executado = false;
  EXPECT_THROW(Operacao<TPassoVisto>(&TPassoVisto::Executa, TAberturaOperacao{})(estrada.Pedido(sequencia)),
               std::runtime_error);
  EXPECT_FALSE(TPassoVisto::executado);
  EXPECT_EQ(estrada.Situacao(sequencia), 1);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "0");

  EncerraFalhaExecucao(estrada.Pedido(sequencia), "banco indisponível");
  EXPECT_EQ(estrada.Situacao(sequencia), 0);
  EXPECT_EQ(estrada.Coluna(sequencia, "CODIGO_STATUS"), "9013");
  EXPECT_TRUE(estrada.Linhas().empty());
}

}  // namespace
