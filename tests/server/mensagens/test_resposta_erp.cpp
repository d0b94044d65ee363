// Each kind's answer to the ERP is the object its catalogue row holds: the
// line of a request refused before SEFAZ, with its return kind, comes from
// that object, and the reader and the runner hand the row's object down to
// the parser and the operation that keep the line on the work row.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ServidorTeste.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uMensagem.h"
#include "server/mensagens/uPexoRespostaErp.h"
#include "server/mensagens/uRespostaErp.h"
#include "server/operacoes/uPexoBase.h"

using namespace tezmo::test;

namespace {

constexpr const char* kChave = "35261211222333000181550010000012341000012349";

std::string Evento(const char* tpEvento, const char* descEvento) {
  return std::string("<evento versao=\"1.00\"><infEvento Id=\"ID") + tpEvento + kChave +
         "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
         "</chNFe><dhEvento>2026-12-17T10:00:00-03:00</dhEvento><tpEvento>" + tpEvento +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>" +
         descEvento + "</descEvento></detEvento></infEvento></evento>";
}

const std::string kInutilizacao =
    "<inutNFe versao=\"4.00\"><infInut Id=\"ID35261122233300018155001000000010000000012\"><tpAmb>2</tpAmb>"
    "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>"
    "<nNFIni>10</nNFIni><nNFFin>12</nNFFin><xJust>Numeracao pulada pelo sistema</xJust></infInut></inutNFe>";

// The fields of a line, as the ERP splits it.
std::size_t Campos(const std::string& linha) { return std::count(linha.begin(), linha.end(), ';') + 1; }

// Requests refused before their message was built: the text as the ERP
// gave it.
const std::string kCartaCurta = std::string("0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110") + kChave +
                                "01;35;2;11222333000181;" + kChave +
                                ";2026-12-17T10:00:00-03:00;110110;1;1.00\n3000;1.00;Carta de Correcao;curta\n";
const std::string kCancelamentoCurto = std::string("0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;") + kChave +
                                       ";135000000000001;curta\n";
const std::string kInutilizacaoRecusada =
    "0000;4.00;INUTILIZACAO\n1000;ID123\n1100;2;INUTILIZAR;35;26;11222333000181;55;001;10;12;Numeracao pulada\n";

// Every kind of this build's catalogue: the line its answer gives a request
// refused with 9006 before SEFAZ (none: the kind keeps no such line).
TEST(RespostaErp, EachKindsRefusedRequestIsAnsweredWithTheLineOfItsOwnObject) {
  struct Caso {
    const char* tipoKind;
    std::string xml;  // the request's unsigned message
    std::string chave;
    int kind;  // -1: no line
    std::size_t campos;
    std::string linha;
    std::string texto = "";  // the request's text, of one refused before its message was built
  };
  const Caso casos[] = {
      // The emission's failures are answered by its finalisation.
      {kTipoKindEnvio, "<NFe/>", kChave, -1, 0, ""},
      {kTipoKindEvento, Evento("110110", "Carta de Correcao"), kChave, 4, 15,
       std::string(";2;;35;9006;Texto recusado;") + kChave + ";110110;Carta de Correcao;;;;;;"},
      {kTipoKindEvento, Evento("110111", "Cancelamento"), kChave, 1, 15,
       std::string(";2;;35;9006;Texto recusado;") + kChave + ";110111;Cancelamento;;;;;;"},
      {kTipoKindEvento, Evento("210210", "Ciencia da Operacao"), kChave, 9, 15,
       std::string(";2;;35;9006;Texto recusado;") + kChave + ";210210;Ciencia da Operacao;;;;;;"},
      {kTipoKindCancelamento, Evento("110111", "Cancelamento"), kChave, 1, 15,
       std::string(";2;;35;9006;Texto recusado;") + kChave + ";110111;Cancelamento;;;;;;"},
      {kTipoKindConsulta, "<consSitNFe/>", kChave, -1, 0, ""},
      {kTipoKindInutilizacao, kInutilizacao, "35261122233300018155001000000010000000012", 2, 14,
       "35261122233300018155001000000010000000012;2;;9006;Texto recusado;35;26;11222333000181;55;1;10;12;;"},
      // Refused before the message was built: the kind, the type and the
      // range as the text named them, the key or else the ID_ENVIO.
      {kTipoKindEvento, "", kChave, 4, 15, std::string(";2;;;9006;Texto recusado;") + kChave + ";110110;;;;;;;",
       kCartaCurta},
      {kTipoKindEvento, "", "77", 1, 15, ";2;;;9006;Texto recusado;77;110111;;;;;;;",
       "0000;4.00;EVENTO\n2100;ID;;2;;;;110111;1\n2100;ID;;2;;;;110110;1\n"},
      {kTipoKindEvento, "", "77", 9, 15, ";;;;9006;Texto recusado;77;;;;;;;;", "0000;4.00;EVENTO\n"},
      {kTipoKindCancelamento, "", kChave, 1, 15, std::string(";2;;;9006;Texto recusado;") + kChave + ";110111;;;;;;;",
       kCancelamentoCurto},
      {kTipoKindInutilizacao, "", "77", 2, 14, "77;2;;9006;Texto recusado;35;26;11222333000181;55;001;10;12;;",
       kInutilizacaoRecusada},
      {kTipoKindInutilizacao, "", "77", 2, 14, "77;;;9006;Texto recusado;;;;;;;;;", "0000;4.00;INUTILIZACAO\n"},
      {kTipoKindImpressao, "", kChave, -1, 0, ""},
      {kTipoKindCanInut, "", kChave, 1, 7, std::string(";9006;Texto recusado;") + kChave + ";;;"},
      {kTipoKindAquisicao, "", kChave, -1, 0, ""},
      // No key was read: the ERP's ID_ENVIO stands in its place.
      {kTipoKindDesconhecido, "", "77", 0, 12, ";;;77;;;;9006;Texto recusado;;;"},
  };
  const TCatalogoPexo catalogo = CatalogoPexo();
  for (const TTipoRequisicao& tipo : catalogo.tipos) {
    SCOPED_TRACE(tipo.tipoKind);
    EXPECT_TRUE(std::any_of(std::begin(casos), std::end(casos),
                            [&](const Caso& caso) { return caso.tipoKind == tipo.tipoKind; }))
        << "a kind of the catalogue without its case here";
    // Answering the ERP at all is the descriptor's to say, for the monitor.
    const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipo.tipoKind, catalogo.descritores);
    ASSERT_NE(descritor, nullptr);
    EXPECT_EQ(descritor->RespondeAoErp(), tipo.respostaErp != nullptr);
  }
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.tipoKind) + " " + caso.xml.substr(0, 60));
    const TTipoRequisicao* tipo = catalogo.DoTipoKind(caso.tipoKind);
    ASSERT_NE(tipo, nullptr);
    const auto linha = LinhaDeFalha(tipo->respostaErp.get(), caso.xml, caso.texto, caso.chave,
                                    TCodigoPexo::cpMontagemXml, "Texto recusado");
    if (caso.kind < 0) {
      EXPECT_FALSE(linha.has_value()) << linha->Linha;
      continue;
    }
    ASSERT_TRUE(linha.has_value());
    EXPECT_EQ(linha->Kind, caso.kind);
    EXPECT_EQ(linha->Linha, caso.linha);
    EXPECT_EQ(Campos(linha->Linha), caso.campos);
  }
}

// An answer of the test's own: its line names the code and the key.
class TRespostaTeste : public TRespostaErp {
 public:
  std::optional<TLinhaPendente> LinhaDeFalha(const std::string&, const std::string&, const std::string& chave,
                                             TCodigoStatus cStat, const std::string& xMotivo) const override {
    return TLinhaPendente{MontaLinhaRetorno({"teste", cStat.Texto(), xMotivo, chave}), 7, ""};
  }
};

// A parser that refuses every request of an event kind.
class TParserRecusa : public TMensagem {
 public:
  void LerRequisicao(const std::string& texto) {
    TMensagem::LerRequisicao(texto);
    SetChaveNfe(kChave);
    SetXml(Evento("110110", "Carta de Correcao"));
    throw EErroPexo(TCodigoPexo::cpMontagemXml, "Carta de correção sem texto");
  }
};

// A step that fails before anything reached SEFAZ.
class TPassoQueFalha : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;
  TResultadoOperacao Executa() { throw EErroPexo(TCodigoPexo::cpMontagemXml, "Evento sem destino"); }
};

class RespostaErpDaLinha : public ::testing::Test {
 protected:
  void SetUp() override {
    banco = ConexaoSQLite(instalacao.BancoConfiguracao(), "", "");
    banco->Open();
    instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, "", "", 1);
  }
  std::string Coluna(const char* coluna) {
    return instalacao.Valor(std::string("select ") + coluna + " from QZEV_REQANDAMENTO");
  }
  // The ERP's line written from the row, with its KIND.
  std::string Respondida() {
    EXPECT_TRUE(RespondeLinhaPendente(*banco, std::stoll(Coluna("SEQUENCIA"))).sucesso);
    return instalacao.Valor("select KIND || ' ' || DOCUMENTDATA from qzevsaida");
  }

  TInstalacaoTeste instalacao;
  std::shared_ptr<TConexao> banco;
  const std::shared_ptr<const TRespostaErp> resposta = std::make_shared<TRespostaTeste>();
};

// The reader hands the parser the answer it was given, not the one of the
// row's TIPO_KIND.
TEST_F(RespostaErpDaLinha, ARefusedRequestKeepsTheLineOfTheAnswerTheReaderWasHanded) {
  TPedidoLeitura pedido;
  pedido.idEnvio = 41;
  pedido.empresa = "11222333000181@1@1";
  pedido.texto = "0000;4.00;EVENTO\n1000;1\n";
  pedido.tipoKind = kTipoKindEvento;
  pedido.respostaErp = resposta;
  pedido.baseConfiguracao = banco;
  EXPECT_FALSE(Leitor<TParserRecusa>()(pedido).gravou);
  EXPECT_EQ(Coluna("SITUACAO"), "8");
  EXPECT_EQ(Coluna("DESCR_STATUS"), std::string("Carta de correção sem texto - Retorno pendente (kind 7): [teste;9006;"
                                                "Carta de correção sem texto;") +
                                        kChave + "]");
  EXPECT_EQ(Respondida(), std::string("7 teste;9006;Carta de correção sem texto;") + kChave);
}

// The runner puts the answer it was given in the operation's context, and
// a failure of the step ends the row with that answer's line.
TEST_F(RespostaErpDaLinha, AStepsFailureKeepsTheLineOfTheAnswerInItsContext) {
  TMensagem mensagem;
  mensagem.SetBaseConfiguracao(banco);
  mensagem.SetEmpresa("11222333000181@1@1");
  mensagem.LerRequisicao("0000;4.00;EVENTO\n");
  mensagem.SetChaveNfe(kChave);
  mensagem.SetXml(Evento("110110", "Carta de Correcao"));
  mensagem.GravaRequisicao(41, kTipoKindEvento);
  TContextoOperacao contexto;
  contexto.sequencia = mensagem.Sequencia();
  contexto.baseConfiguracao = banco;
  contexto.respostaErp = resposta;
  const TResultadoOperacao resultado = Operacao<TPassoQueFalha>(&TPassoQueFalha::Executa, TAberturaOperacao{})(contexto);
  EXPECT_FALSE(resultado.sucesso);
  EXPECT_EQ(Coluna("SITUACAO"), "8");
  EXPECT_EQ(Respondida(), std::string("7 teste;9006;Evento sem destino;") + kChave);
}

}  // namespace
