// The printing step with the real print system: a CUPS of the test's own
// with cups-pdf queues (skipped where the machine does not allow it).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "../../danfe/CupsTeste.h"
#include "AplicacaoQtTeste.h"
#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "server/operacoes/uPexoImpressaoDanfe.h"
#include "server/operacoes/uPexoImpressoras.h"

using namespace tezmo::test;

namespace {

const std::string kChave = "35261211222333000181550010000004211000004212";

class ImpressaoCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CupsDoProcesso().Disponivel()) GTEST_SKIP() << CupsDoProcesso().Motivo();
    app_ = AplicacaoOffscreen();  // the print system is the real one
    DefineProvedorImpressoras([] { return std::vector<std::string>{"TezmoSala", "TezmoParada"}; });
  }
  void TearDown() override { app_.reset(); }
  std::unique_ptr<QGuiApplication> app_;
};

TEST_F(ImpressaoCups, DisponibilidadePeloCups) {
  TCupsTeste& cups = CupsDoProcesso();
  ASSERT_TRUE(cups.AdicionaFila("TezmoLivre")) << cups.Motivo();
  ASSERT_TRUE(cups.AdicionaFila("TezmoPausada")) << cups.Motivo();
  cups.Pausa("TezmoPausada");
  EXPECT_EQ(SistemaImpressao().StatusImpressora("TezmoLivre"), 0);
  EXPECT_NE(SistemaImpressao().StatusImpressora("TezmoPausada"), 0);
  EXPECT_EQ(SistemaImpressao().StatusImpressora("Fila_Que_Nao_Existe"), 1);
}

TEST_F(ImpressaoCups, ImprimeOAutorizadoNaFilaPedida) {
  TCupsTeste& cups = CupsDoProcesso();
  ASSERT_TRUE(cups.AdicionaFila("TezmoSala")) << cups.Motivo();
  TInstalacaoTeste instalacao;
  TBanco banco;
  banco.SetTipo(tbSQLite);
  banco.SetDataBase(instalacao.BancoConfiguracao());
  ASSERT_TRUE(Sucesso(banco.Abrir()));
  ASSERT_TRUE(Sucesso(AtualizaVersaoBanco(banco, 2.0)));
  const std::string nfeProc = LeArquivo(PastaFontes() + "/tests/fixtures/danfe/nfeProc400_venda.xml");
  instalacao.Executa(
      "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, CHAVE_NFE, XML, NRO_DOCUMENTO, SERIE_DOCUMENTO)"
      " values ('11222333000181@1@1', 421, :K, :X, 421, 1)",
      {{"K", TValor::Texto(kChave)}, {"X", TValor::Memo(nfeProc)}});
  instalacao.Executa(
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, SITUACAO, XML_ORIGINAL, VERSAO,"
      " CODIGO_STATUS, EMITENTE, ID_SERVER, ID_INSTANCIA, IMPRESSORA, COPIA)"
      " values (1, 0, 'ENVIO', :K, 4, :X, '4.00', 0, '11222333000181', '1', '1', 'tezmosala', 1)",
      {{"K", TValor::Texto(kChave)}, {"X", TValor::Memo(nfeProc)}});
  TContextoOperacao contexto;
  contexto.sequencia = 1;
  contexto.baseConfiguracao = banco.Conexao();
  contexto.configuracao = ConfiguracaoDoPrograma();
  TPexoImpressaoDanfe op(AbreContexto(contexto, TCertificadoExigido::Nenhum));
  const TResultadoOperacao resultado = op.ExecutaImpressao();
  ASSERT_TRUE(resultado.sucesso);
  EXPECT_EQ(resultado.cStat.Texto(), "9025") << resultado.xMotivo;
  // The job reached the queue: cups-pdf wrote the DANFE, titled with the key.
  const std::string impresso = cups.EsperaPdf("DANFE_" + kChave);
  ASSERT_FALSE(impresso.empty());
  std::string codigos;
  Executa("pdftoppm -png -singlefile -r 300 '" + impresso + "' '" + instalacao.Pasta() + "/impresso' && zbarimg " +
              "--nodbus --raw -q -Sdisable -Scode128.enable '" + instalacao.Pasta() + "/impresso.png' 2>/dev/null",
          &codigos);
  EXPECT_EQ(codigos, kChave + "\n");
  std::filesystem::remove(impresso);
}

}  // namespace
