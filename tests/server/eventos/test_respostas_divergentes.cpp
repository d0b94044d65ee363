// An answer of SEFAZ that names another NF-e, event or range than the one
// sent is never stored: against the SEFAZ stand-in over TLS on a real
// SQLite database, each road's result element is made to name something
// else (another key, digest, event type or sequence, range). The row waits
// (0, 9013) with what did not match in its text, nothing is stored as
// authorised, registered or voided and the ERP gets no line; the next
// step, answered as it should be, settles the request by the key's
// consultation (a voiding: by sending it again) with one line true to
// SEFAZ, and nothing goes out twice.

#include <gtest/gtest.h>

#include <map>

#include "OperacoesSefazTeste.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/tipos/cancinut/uCanInuXML.h"
#include "server/tipos/consulta/uConsultaXML.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kOutraChave = "35241299888777000166550010000099991999999991";
constexpr const char* kOutroDigest = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
constexpr const char* kProtocoloDivergente = "Protocolo da SEFAZ não confere com a NF-e enviada: ";
constexpr const char* kEventoDivergente = "Evento da SEFAZ não confere com o evento enviado: ";
constexpr const char* kInutilizacaoDivergente = "Inutilização da SEFAZ não confere com a faixa enviada: ";

// The road whose answer names something else.
enum class TEstrada {
  Autorizacao,        // the synchronous lot's protNFe
  Retorno,            // the protNFe of the lot's result, asked by its receipt
  ConsultaDaEmissao,  // the key's consultation that settles a lost authorisation
  Evento,             // a correction letter's retEvento
  Inutilizacao,       // the voiding's infInut
  Cancelamento,       // cancel-or-void: the cancellation's retEvento
  InutilizacaoCanInu  // cancel-or-void: the voiding's infInut
};

struct TCaso {
  const char* nome;
  TEstrada estrada;
  std::map<std::string, std::string> divergencias;
  std::string texto;  // the start of the row's reason, after the waiting text
};

void PrintTo(const TCaso& caso, std::ostream* saida) { *saida << caso.nome; }

class RespostaDivergente : public ::testing::TestWithParam<TCaso> {
 protected:
  TEstradaEnvio& Estrada() { return ops.Estrada(); }
  std::string Coluna(std::int64_t sequencia, const char* coluna) { return Estrada().Coluna(sequencia, coluna); }

  template <class TLeitor>
  std::int64_t Requisicao(const std::string& texto, const std::string& tipoKind) {
    TLeitor leitor;
    tipoKind_ = tipoKind;
    return ops.Requisicao(texto, tipoKind, leitor);
  }
  // The row's sending step as the pipeline runs it: the emission's, or the
  // kind's of the last request written.
  bool Executa(std::int64_t sequencia) {
    const TResultadoOperacao resultado =
        tipoKind_.empty() ? Estrada().Operacao(sequencia)->ExecutaEnvio()
                          : Estrada().Executa(&TTipoRequisicao::envio, sequencia, tipoKind_);
    motivo = resultado.cStat.Texto() + " " + resultado.xMotivo;
    return resultado.sucesso;
  }
  // What the road stored for the ERP's document: the nfeProc, the event or
  // the cancellation.
  std::string Armazenado() {
    switch (GetParam().estrada) {
      case TEstrada::Evento:
        return ops.Nota("XML_EVENTO");
      case TEstrada::Cancelamento:
        return ops.Nota("XML_CANC");
      default:
        return Estrada().XmlNota();
    }
  }

  // The row, answered with a result that names something else.
  std::int64_t Divergente() {
    const TCaso& caso = GetParam();
    TRoteiroSefaz divergente;
    divergente.Divergencias = caso.divergencias;
    switch (caso.estrada) {
      case TEstrada::Autorizacao:
        ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, divergente);
        return Estrada().InsereEnvio(Nfe400(), 1);
      case TEstrada::Retorno: {
        TRoteiroSefaz assincrono;
        assincrono.CStat = "776";
        ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, assincrono);
        ops.Sefaz().DefineConsultasEmProcessamento(0);
        const auto sequencia = Estrada().InsereEnvio(Nfe400(), 1);
        EXPECT_TRUE(Executa(sequencia)) << motivo;
        EXPECT_EQ(Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srAguardandoRetorno));
        ops.Sefaz().Roteiriza(TGrupoSefaz::RetAutorizacao, divergente);
        static_cast<void>(Estrada().Operacao(sequencia)->ExecutaRetorno());  // the state tells
        return sequencia;
      }
      case TEstrada::ConsultaDaEmissao: {
        TRoteiroSefaz corte;
        corte.Falha = TFalhaFake::ResetAposProcessar;
        ops.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, corte);
        const auto sequencia = Estrada().InsereEnvio(Nfe400(), 1);
        EXPECT_FALSE(Executa(sequencia));
        EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
        ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, divergente);
        return sequencia;
      }
      case TEstrada::Evento:
        ops.AutorizaNfe();
        ops.Sefaz().Roteiriza(TGrupoSefaz::Evento, divergente);
        return Requisicao<TEventoXML>(PedidoCartaCorrecao(), "EVENTO");
      case TEstrada::Inutilizacao:
        ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, divergente);
        return Requisicao<TInutilizaXML>(PedidoInutilizacao(), "INUTILIZACAO");
      case TEstrada::Cancelamento:
        ops.AutorizaNfe();
        ops.Sefaz().Roteiriza(TGrupoSefaz::Evento, divergente);
        return Requisicao<TCanInuXML>(PedidoCanInu(kChave400), "CANCINUT");
      case TEstrada::InutilizacaoCanInu:
        ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, divergente);
        return Requisicao<TCanInuXML>(PedidoCanInu(kChaveNaoEnviada), "CANCINUT");
    }
    return 0;
  }

  // The messages of the road SEFAZ acts on, sent so far.
  std::size_t Enviados() {
    switch (GetParam().estrada) {
      case TEstrada::Evento:
      case TEstrada::Cancelamento:
        return ops.Pedidos("envEvento").size();
      case TEstrada::Inutilizacao:
      case TEstrada::InutilizacaoCanInu:
        return ops.Pedidos("inutNFe").size();
      default:
        return ops.Pedidos("enviNFe").size();
    }
  }

  TOperacoesSefaz ops;
  std::string motivo;

 private:
  std::string tipoKind_;
};

TEST_P(RespostaDivergente, IsNeverStoredAndTheNextStepSettlesItWithOneTrueLine) {
  const TCaso& caso = GetParam();
  const std::string antes = Armazenado();
  const std::size_t linhasAntes = Estrada().Linhas().size();
  const auto sequencia = Divergente();
  ASSERT_GT(sequencia, 0);
  if (caso.estrada != TEstrada::Retorno) {
    EXPECT_FALSE(Executa(sequencia)) << motivo;
  }
  const std::size_t enviados = Enviados();

  // Waiting for the outcome, the mismatch said.
  EXPECT_EQ(Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srRecebida));
  EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "9013");
  const std::string razao = Coluna(sequencia, "DESCR_STATUS");
  EXPECT_NE(razao.find(caso.texto), std::string::npos) << razao;
  EXPECT_EQ(Armazenado(), antes);
  EXPECT_EQ(Estrada().Linhas().size(), linhasAntes);

  // Settled as SEFAZ has it.
  ASSERT_TRUE(Executa(sequencia)) << motivo;
  EXPECT_TRUE(ops.Sefaz().Violacoes().empty()) << ::testing::PrintToString(ops.Sefaz().Violacoes());
  switch (caso.estrada) {
    case TEstrada::Autorizacao:
    case TEstrada::Retorno:
    case TEstrada::ConsultaDaEmissao: {
      EXPECT_EQ(Enviados(), enviados);  // settled by the key, not sent again
      EXPECT_EQ(Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srAutorizada));
      EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "100");
      const std::string documento = Armazenado();
      EXPECT_EQ(SeparaTagXml(SeparaTagXml(documento, "protNFe", true), "chNFe", false), kChave400);
      EXPECT_EQ(SeparaTagXml(documento, "digVal", false), SeparaTagXml(documento, "DigestValue", false));
      Estrada().Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8 where SITUACAO = 4");
      ASSERT_TRUE(Estrada().Operacao(sequencia)->ExecutaFinal().sucesso);
      ASSERT_EQ(Estrada().Linhas().size(), linhasAntes + 1);
      const auto campos = Campos(Estrada().Linhas().back());
      EXPECT_EQ(campos[3], kChave400);
      EXPECT_EQ(campos[6], SeparaTagXml(documento, "DigestValue", false));
      EXPECT_EQ(campos[7], "100");
      break;
    }
    case TEstrada::Evento:
    case TEstrada::Cancelamento: {
      EXPECT_EQ(Enviados(), enviados);
      EXPECT_EQ(Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srFinalizada));
      EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "135");
      const std::string evento = Armazenado();
      EXPECT_EQ(SeparaTagXml(SeparaTagXml(evento, "retEvento", true), "chNFe", false), kChave400);
      ASSERT_EQ(Estrada().Linhas().size(), linhasAntes + 1);
      const auto campos = ops.UltimaLinha();
      const bool cancelamento = caso.estrada == TEstrada::Cancelamento;
      EXPECT_EQ(ops.KindUltimaLinha(), cancelamento ? "1" : "4");
      EXPECT_EQ(campos[cancelamento ? 1 : 4], "135");
      EXPECT_EQ(campos[cancelamento ? 3 : 6], kChave400);
      EXPECT_EQ(campos[cancelamento ? 5 : 13], SeparaTagXml(SeparaTagXml(evento, "retEvento", true), "nProt", false));
      break;
    }
    case TEstrada::Inutilizacao:
    case TEstrada::InutilizacaoCanInu: {
      EXPECT_EQ(Enviados(), enviados + 1);  // sent again: SEFAZ holds the range voided
      EXPECT_EQ(Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srFinalizada));
      EXPECT_EQ(Coluna(sequencia, "CODIGO_STATUS"), "102");
      ASSERT_EQ(Estrada().Linhas().size(), linhasAntes + 1);
      const auto campos = ops.UltimaLinha();
      EXPECT_EQ(ops.KindUltimaLinha(), "2");
      EXPECT_EQ(campos[3], "102");
      const std::vector<std::string> faixa(campos.begin() + 5, campos.begin() + 12);
      const bool doPedido = caso.estrada == TEstrada::Inutilizacao;
      EXPECT_EQ(faixa, (std::vector<std::string>{"35", "24", kCnpjEmpresa, "55", "1", doPedido ? "10" : "4321",
                                                 doPedido ? "12" : "4321"}));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    CadaEstrada, RespostaDivergente,
    ::testing::Values(
        TCaso{"AutorizacaoOutraChave", TEstrada::Autorizacao, {{"chNFe", kOutraChave}},
              std::string(kProtocoloDivergente) + "chNFe [" + kOutraChave + "] esperado [" + kChave400 + "]"},
        TCaso{"AutorizacaoOutroDigest", TEstrada::Autorizacao, {{"digVal", kOutroDigest}},
              std::string(kProtocoloDivergente) + "digVal [" + kOutroDigest + "] esperado ["},
        TCaso{"AutorizacaoSemDigest", TEstrada::Autorizacao, {{"digVal", ""}},
              std::string(kProtocoloDivergente) + "digVal [] esperado ["},
        TCaso{"RetornoOutraChave", TEstrada::Retorno, {{"chNFe", kOutraChave}},
              std::string(kProtocoloDivergente) + "chNFe [" + kOutraChave + "]"},
        TCaso{"RetornoOutroDigest", TEstrada::Retorno, {{"digVal", kOutroDigest}},
              std::string(kProtocoloDivergente) + "digVal [" + kOutroDigest + "]"},
        TCaso{"ConsultaOutraChave", TEstrada::ConsultaDaEmissao, {{"chNFe", kOutraChave}},
              std::string(kProtocoloDivergente) + "chNFe [" + kOutraChave + "]"},
        TCaso{"ConsultaOutroDigest", TEstrada::ConsultaDaEmissao, {{"digVal", kOutroDigest}},
              std::string(kProtocoloDivergente) + "digVal [" + kOutroDigest + "]"},
        TCaso{"EventoOutraChave", TEstrada::Evento, {{"chNFe", kOutraChave}},
              std::string(kEventoDivergente) + "chNFe [" + kOutraChave + "] esperado [" + kChave400 + "]"},
        TCaso{"EventoOutroTipo", TEstrada::Evento, {{"tpEvento", "110111"}},
              std::string(kEventoDivergente) + "tpEvento [110111] esperado [110110]"},
        TCaso{"EventoOutraSequencia", TEstrada::Evento, {{"nSeqEvento", "2"}},
              std::string(kEventoDivergente) + "nSeqEvento [2] esperado [1]"},
        TCaso{"InutilizacaoOutroInicio", TEstrada::Inutilizacao, {{"nNFIni", "11"}},
              std::string(kInutilizacaoDivergente) + "nNFIni [11] esperado [10]"},
        TCaso{"InutilizacaoOutroFim", TEstrada::Inutilizacao, {{"nNFFin", "13"}},
              std::string(kInutilizacaoDivergente) + "nNFFin [13] esperado [12]"},
        TCaso{"InutilizacaoOutraSerie", TEstrada::Inutilizacao, {{"serie", "2"}},
              std::string(kInutilizacaoDivergente) + "serie [2] esperado [1]"},
        TCaso{"InutilizacaoOutroEmitente", TEstrada::Inutilizacao, {{"CNPJ", "99888777000166"}},
              std::string(kInutilizacaoDivergente) + "CNPJ [99888777000166] esperado [" + kCnpjEmpresa + "]"},
        TCaso{"InutilizacaoOutroAno", TEstrada::Inutilizacao, {{"ano", "23"}},
              std::string(kInutilizacaoDivergente) + "ano [23] esperado [24]"},
        TCaso{"InutilizacaoOutroModelo", TEstrada::Inutilizacao, {{"mod", "65"}},
              std::string(kInutilizacaoDivergente) + "mod [65] esperado [55]"},
        TCaso{"InutilizacaoOutraUf", TEstrada::Inutilizacao, {{"cUF", "29"}},
              std::string(kInutilizacaoDivergente) + "cUF [29] esperado [35]"},
        TCaso{"CancelamentoOutraChave", TEstrada::Cancelamento, {{"chNFe", kOutraChave}},
              std::string(kEventoDivergente) + "chNFe [" + kOutraChave + "]"},
        TCaso{"CancelamentoOutraSequencia", TEstrada::Cancelamento, {{"nSeqEvento", "3"}},
              std::string(kEventoDivergente) + "nSeqEvento [3] esperado [1]"},
        TCaso{"CancInuInutilizacaoOutroNumero", TEstrada::InutilizacaoCanInu, {{"nNFFin", "4322"}},
              std::string(kInutilizacaoDivergente) + "nNFFin [4322] esperado [4321]"}),
    [](const ::testing::TestParamInfo<TCaso>& info) { return std::string(info.param.nome); });

// A number written with its zeros is the same number; a key or a CNPJ is
// compared as written.
TEST(RespostaDivergenteNumeros, ARangeWithLeadingZerosIsTheSameRange) {
  TOperacoesSefaz ops;
  TRoteiroSefaz comZeros;
  comZeros.Divergencias = {{"nNFIni", "010"}, {"serie", "001"}};
  ops.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, comZeros);
  TInutilizaXML leitor;
  const auto sequencia = ops.Requisicao(PedidoInutilizacao(), "INUTILIZACAO", leitor);
  ASSERT_TRUE(ops.Estrada().Executa(&TTipoRequisicao::envio, sequencia, "INUTILIZACAO").sucesso);
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srFinalizada));
  EXPECT_EQ(ops.Estrada().Coluna(sequencia, "CODIGO_STATUS"), "102");
}

// The consultation request asks and stores nothing: an answer about another
// key ends its row in error with what did not match, never as that key's
// situation.
TEST(RespostaDivergenteConsulta, AConsultationAnsweredForAnotherKeyEndsInError) {
  TOperacoesSefaz ops;
  ops.AutorizaNfe();
  TRoteiroSefaz divergente;
  divergente.Divergencias = {{"chNFe", kOutraChave}};
  ops.Sefaz().Roteiriza(TGrupoSefaz::Consulta, divergente);
  TConsultaXML leitor;
  const std::string pedido = "0000;4.00;CONSULTA\n1000;" + std::string(kChave400) + ";1\n1100;2\n10501;ERP\n";
  const auto sequencia = ops.Requisicao(pedido, "CONSULTA", leitor);
  EXPECT_FALSE(ops.Estrada().Executa(&TTipoRequisicao::envio, sequencia, "CONSULTA").sucesso);
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), Numero(TSituacaoRequisicao::srErro));
  EXPECT_EQ(ops.Estrada().Coluna(sequencia, "CODIGO_STATUS"), "9012");
  EXPECT_NE(ops.Estrada().Coluna(sequencia, "DESCR_STATUS").find(std::string(kProtocoloDivergente) + "chNFe [" +
                                                                 kOutraChave + "]"),
            std::string::npos)
      << ops.Estrada().Coluna(sequencia, "DESCR_STATUS");
  EXPECT_TRUE(ops.Estrada().Linhas().empty());
}

}  // namespace
