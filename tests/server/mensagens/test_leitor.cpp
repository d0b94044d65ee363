// The intake's reader (Leitor): a request its parser reads becomes a work
// row taken for processing; one the parser refuses, or fails on, a row with
// the refusal's code and text that answers the ERP with one line; a row
// that cannot be written is the reader's result, and nothing is written.

#include <gtest/gtest.h>

#include <stdexcept>

#include "ServidorTeste.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/mensagens/uMensagem.h"
#include "server/mensagens/uPexoRespostaErp.h"

using namespace tezmo::test;

namespace {

constexpr const char* kChave = "35241211222333000181550010000012341000012349";

// A parser of correction letters whose last line says what it does:
// "RECUSA" refuses the request, "EXPLODE" fails on it, any other line
// reads it.
class TParserTeste : public TMensagem {
 public:
  void LerRequisicao(const std::string& texto) {
    TMensagem::LerRequisicao(texto);
    SetChaveNfe(kChave);
    SetXml(std::string("<evento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><chNFe>") + kChave +
           "</chNFe><tpEvento>110110</tpEvento></infEvento></evento>");
    FVersao = "4.00";
    if (FMensagem.back() == "RECUSA") throw EErroPexo(TCodigoPexo::cpMontagemXml, "Carta de correção sem texto");
    if (FMensagem.back() == "EXPLODE") throw std::runtime_error("leitor falhou");
  }
};

class Leitura : public ::testing::Test {
 protected:
  void SetUp() override {
    banco = ConexaoSQLite(instalacao.BancoConfiguracao(), "", "");
    banco->Open();
  }
  TResultadoLeitura Le(const std::string& texto) {
    TPedidoLeitura pedido;
    pedido.idEnvio = 41;
    pedido.empresa = "11222333000181@1@1";
    pedido.texto = texto;
    pedido.tipoKind = "EVENTO";
    pedido.respostaErp = RespostaErpDoTipoKind(pedido.tipoKind);
    pedido.baseConfiguracao = banco;
    pedido.aoGravar = [this] { ++entradasTomadas; };
    return Leitor<TParserTeste>()(pedido);
  }
  std::string Coluna(const char* coluna) {
    return instalacao.Valor(std::string("select ") + coluna + " from QZEV_REQANDAMENTO");
  }

  TInstalacaoTeste instalacao;
  std::shared_ptr<TConexao> banco;
  int entradasTomadas = 0;  // inbox rows taken with their work row
};

TEST_F(Leitura, ARefusalOrAFailureOfTheParserIsARowAnsweredWithItsCodeAndText) {
  const struct {
    std::string ultimaLinha;
    bool gravou;
    TSituacaoRequisicao situacao;
    std::string codigo, descricao;
  } casos[] = {
      {"3000;1.00;Carta de Correcao;Texto", true,
       TSituacaoRequisicao::srRecebida, "",
       "Requisição recebida para processamento"},
      {"RECUSA", false, TSituacaoRequisicao::srAguardandoFinalizacao, "9006",
       "Carta de correção sem texto"},
      {"EXPLODE", false, TSituacaoRequisicao::srAguardandoFinalizacao, "9030",
       "Falha de execução: [leitor falhou]"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.ultimaLinha);
    instalacao.Executa("delete from QZEV_REQANDAMENTO");
    instalacao.Executa("delete from qzevsaida");
    entradasTomadas = 0;
    const std::string texto = "0000;4.00;EVENTO\n1000;1\n" + caso.ultimaLinha;
    const TResultadoLeitura resultado = Le(texto);
    EXPECT_EQ(resultado.gravou, caso.gravou);
    EXPECT_EQ(resultado.cStat.Texto(), caso.codigo);
    EXPECT_EQ(resultado.xMotivo, caso.gravou ? "" : caso.descricao);
    EXPECT_EQ(resultado.chaveNfe, kChave);
    EXPECT_EQ(entradasTomadas, 1);
    ASSERT_EQ(Coluna("count(*)"), "1");
    EXPECT_EQ(Coluna("SEQUENCIA"), std::to_string(resultado.sequencia));
    EXPECT_EQ(Coluna("SITUACAO"), std::to_string(Numero(caso.situacao)));
    EXPECT_EQ(Coluna("CODIGO_STATUS"), caso.gravou ? "0" : caso.codigo);
    EXPECT_EQ(Coluna("MSG_ENTRADA"), texto);
    EXPECT_EQ(Coluna("ID_ENVIO"), "41");

    // The finalisation's answer: one line with the refusal's code and text,
    // none for the request taken.
    const TResultadoOperacao resposta = RespondeLinhaPendente(*banco, resultado.sequencia);
    EXPECT_EQ(resposta.sucesso, !caso.gravou);
    const TResultado linhas = instalacao.Consulta("select DOCUMENTDATA from qzevsaida");
    ASSERT_EQ(linhas.linhas.size(), caso.gravou ? 0u : 1u);
    if (caso.gravou) continue;
    const std::string linha = linhas.linhas.front().front().AsString();
    EXPECT_EQ(SeparaCampos(linha, 5, ';'), caso.codigo) << linha;
    EXPECT_EQ(SeparaCampos(linha, 6, ';'), caso.descricao) << linha;
    EXPECT_EQ(SeparaCampos(linha, 7, ';'), kChave) << linha;
    EXPECT_EQ(Coluna("SITUACAO"),
              std::to_string(Numero(TSituacaoRequisicao::srFinalizada)));
    EXPECT_EQ(Coluna("DESCR_STATUS"), caso.descricao);
  }
}

// Neither a request read nor one refused leaves anything when its row is
// not written: the result is 9020, and the inbox row is not taken.
TEST_F(Leitura, ARowThatCannotBeWrittenIs9020AndNothingIsWritten) {
  instalacao.Executa(
      "create trigger recusa before insert on QZEV_REQANDAMENTO begin select raise(fail, 'disco cheio'); end");
  for (const char* ultimaLinha : {"3000;1.00;Carta de Correcao;Texto", "RECUSA", "EXPLODE"}) {
    SCOPED_TRACE(ultimaLinha);
    const TResultadoLeitura resultado = Le(std::string("0000;4.00;EVENTO\n1000;1\n") + ultimaLinha);
    EXPECT_FALSE(resultado.gravou);
    EXPECT_EQ(resultado.cStat.Texto(), "9020");
    EXPECT_EQ(resultado.xMotivo.rfind(std::string("Erro ao gravar requisiçao: [") + kChave + "] - ", 0), 0u)
        << resultado.xMotivo;
    EXPECT_NE(resultado.xMotivo.find("disco cheio"), std::string::npos) << resultado.xMotivo;
    EXPECT_EQ(resultado.sequencia, 0);
  }
  EXPECT_EQ(entradasTomadas, 0);
  EXPECT_EQ(Coluna("count(*)"), "0");
}

}  // namespace
