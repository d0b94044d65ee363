// A request kind added the way src/README.md says, and by nothing else: a
// descriptor, a parser, an operation and a catalogue row. The build's tables
// are fixed, so the test adds the descriptor and the row to its own copy of
// the catalogue, which is where the intake and the passes read them.

#include <gtest/gtest.h>

#include <string>

#include "ServidorComCatalogoTeste.h"
#include "ServidorTeste.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uMensagem.h"
#include "server/operacoes/uPexoBase.h"

using namespace tezmo::test;

namespace {

// The new kind: its word ends with ENVIO's, and its second word is the end
// of PEDIDODOWNLOAD's, so a match by a word's ending would mix them up.
constexpr const char* kTipoKindReenvio = "REENVIO";
// A number no word of the build has (TTipoServico).
constexpr auto kServicoReenvio = static_cast<TTipoServico>(90);
constexpr int kKindRetornoReenvio = 0;

// Step 1: the parser reads the key from field 2 of record 1000 and keeps a
// message, so the sending pass takes the row.
class TReenvioXML : public TMensagem {
 public:
  void LerRequisicao(const std::string& texto) {
    TMensagem::LerRequisicao(texto);
    SetChaveNfe(SeparaCampos(FMensagem.back(), 2, ';'));
    SetXml("<reenvio>" + ChaveNfe() + "</reenvio>");
  }
};

// Step 1: the operation answers the ERP with one line and ends its row at 9
// in the same write.
class TPexoReenvio : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  TResultadoOperacao Executa() {
    const std::string motivo = "Reenvio atendido";
    const std::string chave = Requisicao().chaveNfe;
    if (const auto recusa = GravaRetornoTxt(chave, MontaLinhaRetorno({chave, "100", motivo}), kKindRetornoReenvio,
                                            TCodigoSefaz::csAutorizada, motivo,
                                            {.Situacao = TSituacaoRequisicao::srFinalizada,
                                             .Codigo = TCodigoSefaz::csAutorizada,
                                             .Descricao = motivo});
        !recusa.sucesso)
      return {.cStat = TCodigoPexo::cpGravacaoRetorno, .xMotivo = recusa.xMotivo};
    return {.sucesso = true, .cStat = TCodigoSefaz::csAutorizada, .xMotivo = motivo};
  }
};

// Steps 2 and 3: the descriptor and the catalogue row, the descriptor before
// or after the build's own.
TCatalogoPexo CatalogoComReenvio(bool descritorPrimeiro) {
  TCatalogoPexo catalogo = CatalogoPexo();
  const TDescritorTipoRequisicao reenvio{
      .tipoKind = kTipoKindReenvio,
      .palavras = {{"REENVIO", kServicoReenvio}, {"DOWNLOAD", kServicoReenvio}},
      .rotulo = "Reenvio"};
  catalogo.descritores.insert(descritorPrimeiro ? catalogo.descritores.begin() : catalogo.descritores.end(), reenvio);
  catalogo.tipos.push_back(
      {.tipoKind = kTipoKindReenvio,
       .leitor = Leitor<TReenvioXML>(),
       .envio = {.rotulo = "Processando Reenvio: [", .operacao = Operacao<TPexoReenvio>(&TPexoReenvio::Executa, {})}});
  return catalogo;
}

class NovoTipo : public ServidorComCatalogo {
 protected:
  // The kinds of the work rows, in the order of the inbox rows.
  std::vector<std::string> TiposDasLinhas() {
    std::vector<std::string> tipos;
    for (const auto& linha :
         instalacao.Consulta("select TIPO_KIND from QZEV_REQANDAMENTO order by ID_ENVIO").linhas)
      tipos.push_back(linha[0].AsString());
    return tipos;
  }
};

}  // namespace

// The intake takes a request of the new word, the sending pass runs the new
// step on its row, and the ERP gets its one line.
TEST_F(NovoTipo, TheIntakeTakesItsRequestThePassRunsItsStepAndTheErpGetsItsLine) {
  Inicia(CatalogoComReenvio(false));
  const std::int64_t idEnvio = instalacao.InsereEntrada("0000;1.00;REENVIO\n1000;CHAVE-R");
  menu->Principal().tmProcessaRequisicaoTimer();

  EXPECT_EQ(instalacao.StatusEntrada(idEnvio), Numero(TSituacaoEntrada::Tomada));
  const TResultado linha = instalacao.Consulta(
      "select TIPO_KIND, SITUACAO, CODIGO_STATUS, DESCR_STATUS, CHAVE_NFE from QZEV_REQANDAMENTO");
  ASSERT_EQ(linha.linhas.size(), 1u);
  EXPECT_EQ(linha.linhas[0][0].AsString(), kTipoKindReenvio);
  EXPECT_EQ(linha.linhas[0][1].AsInteger(), Numero(TSituacaoRequisicao::srFinalizada));
  EXPECT_EQ(linha.linhas[0][2].AsInteger(), 100);
  EXPECT_EQ(linha.linhas[0][3].AsString(), "Reenvio atendido");
  EXPECT_EQ(linha.linhas[0][4].AsString(), "CHAVE-R");
  EXPECT_TRUE(saida.Contem("Processando Reenvio: [CHAVE-R]")) << ::testing::PrintToString(saida.Mensagens());

  const TResultado erp = instalacao.Consulta("select DOCUMENTDATA, KIND, STATUS, ID_EMPRESA from qzevsaida");
  ASSERT_EQ(erp.linhas.size(), 1u);
  EXPECT_EQ(erp.linhas[0][0].AsString(), MontaLinhaRetorno({"CHAVE-R", "100", "Reenvio atendido"}));
  EXPECT_EQ(erp.linhas[0][1].AsInteger(), kKindRetornoReenvio);
  EXPECT_EQ(erp.linhas[0][2].AsInteger(), 0);
  EXPECT_EQ(erp.linhas[0][3].AsString(), "11222333000181@1@1");

  // Served once: the next tick finds nothing more to do.
  menu->Principal().tmProcessaRequisicaoTimer();
  EXPECT_EQ(instalacao.Valor("select count(*) from qzevsaida"), "1");
}

// Wherever the new descriptor stands in the table, its words name it and
// the build's words still name theirs: ENVIO is not read as REENVIO, nor
// REENVIO as ENVIO, nor PEDIDODOWNLOAD (taken, not served) as DOWNLOAD.
TEST_F(NovoTipo, ItsWordsNeitherHideNorAreHiddenByAnother) {
  for (const bool descritorPrimeiro : {true, false}) {
    SCOPED_TRACE(descritorPrimeiro ? "descriptor first" : "descriptor last");
    instalacao.Executa("delete from QZEV_REQANDAMENTO");
    instalacao.Executa("delete from qzeventrada");
    Inicia(CatalogoComReenvio(descritorPrimeiro));
    const std::int64_t pedido = instalacao.InsereEntrada("0000;1.00;PEDIDODOWNLOAD\n1000;CHAVE-P");
    for (const char* texto : {"0000;1.00;REENVIO\n1000;CHAVE-R", "0000;4.00;ENVIO\n1000;CHAVE-E",
                              "0000;1.00;DOWNLOAD\n1000;CHAVE-D", "0000;1.00;XREENVIO\n1000;CHAVE-X"})
      instalacao.InsereEntrada(texto);
    menu->dmPexoServicos().BuscaRequisicoes();

    EXPECT_EQ(instalacao.Valor("select count(*) from qzeventrada where STATUS = :S",
                               {{"S", TValor::Inteiro(Numero(TSituacaoEntrada::Tomada))}}),
              "5");
    // PEDIDODOWNLOAD is taken without a row; the ENVIO text is no NF-e, so
    // its row is ENVIO's refusal; XREENVIO names no kind.
    EXPECT_EQ(TiposDasLinhas(), (std::vector<std::string>{kTipoKindReenvio, kTipoKindEnvio, kTipoKindReenvio,
                                                          kTipoKindDesconhecido}));
    EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO where ID_ENVIO = :I",
                               {{"I", TValor::Inteiro(pedido)}}),
              "0");
    Encerra();
  }
}

// Every row of the build's catalogue stands for a kind of the descriptors,
// and every kind a reader reads has words the intake can find it by.
TEST(CatalogoPexo, EveryRowHasADescriptorAndEveryReaderWords) {
  const TCatalogoPexo catalogo = CatalogoPexo();
  for (const TTipoRequisicao& tipo : catalogo.tipos) {
    const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipo.tipoKind, catalogo.descritores);
    ASSERT_NE(descritor, nullptr) << tipo.tipoKind;
    if (tipo.leitor) {
      EXPECT_FALSE(descritor->palavras.empty()) << tipo.tipoKind;
    }
  }
}
