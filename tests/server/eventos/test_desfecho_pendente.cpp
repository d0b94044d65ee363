// A request whose message went out before (XML_ENVIADO on the row) may be
// at SEFAZ: whatever fails on a later attempt (the sending that cannot
// connect, the company's certificate that cannot be had now), the row waits
// to be settled (0, 9013) and the ERP is told nothing yet; once the fault
// is gone, the next attempt settles it with one line. Every kind that sends,
// run by the pipeline's own step on the SEFAZ stand-in over real TLS.

#include <gtest/gtest.h>

#include <functional>

#include "OperacoesSefazTeste.h"
#include "server/tipos/cancinut/uCanInuXML.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

constexpr const char* kSemConexao = "https://127.0.0.1:1/fechado";

struct TKind {
  const char* nome;
  const char* tipoKind;
  TGrupoSefaz grupo;      // the service whose first sending is cut
  const char* coluna;     // its endpoint column in QZEV_WEBSERVICE (HOM_...)
  bool servicos310;       // cancel-or-void works on the 3.10 services
  const char* resolvida;  // the row's code once settled
  int situacaoResolvida;
  std::function<std::int64_t(TOperacoesSefaz&)> insere;
};

enum class TFalha { SemConexao, SemCertificado };

class DesfechoPendente : public ::testing::TestWithParam<std::tuple<int, TFalha>> {};

const TKind& Kind(int i) {
  static const TKind kinds[] = {
      {"emissao", "ENVIO", TGrupoSefaz::Autorizacao, "NFEAUTORIZACAO", false, "100", 4,
       [](TOperacoesSefaz& ops) { return ops.Estrada().InsereEnvio(Nfe400(), 0); }},
      {"evento", "EVENTO", TGrupoSefaz::Evento, "RECEPCAOEVENTO", false, "135", 9,
       [](TOperacoesSefaz& ops) {
         TEventoXML leitor;
         return ops.Requisicao(PedidoCartaCorrecao(), "EVENTO", leitor);
       }},
      {"inutilizacao", "INUTILIZACAO", TGrupoSefaz::Inutilizacao, "NFEINUTILIZACAO", false, "102", 9,
       [](TOperacoesSefaz& ops) {
         TInutilizaXML leitor;
         return ops.Requisicao(PedidoInutilizacao(), "INUTILIZACAO", leitor);
       }},
      {"cancinut cancelamento", "CANCINUT", TGrupoSefaz::Evento, "RECEPCAOEVENTO", true, "135", 9,
       [](TOperacoesSefaz& ops) {
         TCanInuXML leitor;
         return ops.Requisicao(PedidoCanInu(kChave400), "CANCINUT", leitor);
       }},
      {"cancinut inutilizacao", "CANCINUT", TGrupoSefaz::Inutilizacao, "NFEINUTILIZACAO", true, "102", 9,
       [](TOperacoesSefaz& ops) {
         TCanInuXML leitor;
         return ops.Requisicao(PedidoCanInu(kChaveNaoEnviada), "CANCINUT", leitor);
       }},
  };
  return kinds[i];
}

TEST_P(DesfechoPendente, ALaterFailureLeavesTheRowWaitingAndTheNextAttemptSettlesIt) {
  const TKind& kind = Kind(std::get<0>(GetParam()));
  const TFalha falha = std::get<1>(GetParam());
  TOperacoesSefaz ops;
  const std::string layout = kind.servicos310 ? "3.10" : "4.00";
  // The NF-e the events refer to; the emission sends it itself.
  if (std::string(kind.tipoKind) != "ENVIO") ops.AutorizaNfe();
  ops.Servicos(layout);
  TInstalacaoTeste& instalacao = ops.Instalacao();
  const std::size_t linhasAntes = ops.Estrada().Linhas().size();
  const std::int64_t sequencia = kind.insere(ops);
  ASSERT_GT(sequencia, 0);
  // As the sending pass runs it: the row taken (1) first.
  auto executa = [&] {
    instalacao.Executa("update QZEV_REQANDAMENTO set SITUACAO = 1 where SEQUENCIA = :S",
                       {{"S", TValor::Inteiro(sequencia)}});
    return ops.Estrada().Executa(&TTipoRequisicao::envio, sequencia, kind.tipoKind);
  };

  // The first sending went out and its connection was cut before SEFAZ did
  // anything with it.
  TRoteiroSefaz corte;
  corte.Falha = TFalhaFake::Reset;
  ops.Sefaz().Roteiriza(kind.grupo, corte);
  EXPECT_FALSE(executa().sucesso);
  ASSERT_EQ(ops.Estrada().Situacao(sequencia), 0);
  ASSERT_FALSE(ops.Estrada().Coluna(sequencia, "XML_ENVIADO").empty());

  if (falha == TFalha::SemConexao)
    instalacao.Executa(std::string("update QZEV_WEBSERVICE set HOM_") + kind.coluna + " = :URL",
                       {{"URL", TValor::Texto(kSemConexao)}});
  else
    instalacao.Executa("update QZEV_REQANDAMENTO set EMITENTE = '99888777000166' where SEQUENCIA = :S",
                       {{"S", TValor::Inteiro(sequencia)}});
  const TResultadoOperacao espera = executa();
  EXPECT_FALSE(espera.sucesso);
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), 0);
  EXPECT_EQ(ops.Estrada().Coluna(sequencia, "CODIGO_STATUS"), "9013") << espera.xMotivo;
  EXPECT_EQ(ops.Estrada().Coluna(sequencia, "DESCR_STATUS").rfind(kTextoRequisicaoSemResposta, 0), 0u)
      << ops.Estrada().Coluna(sequencia, "DESCR_STATUS");
  EXPECT_EQ(ops.Estrada().Linhas().size(), linhasAntes);

  ops.Servicos(layout);
  instalacao.Executa("update QZEV_REQANDAMENTO set EMITENTE = :CNPJ", {{"CNPJ", TValor::Texto(kCnpjEmpresa)}});
  const TResultadoOperacao resolvida = executa();
  EXPECT_TRUE(resolvida.sucesso) << resolvida.cStat.Texto() << " " << resolvida.xMotivo;
  EXPECT_EQ(ops.Estrada().Situacao(sequencia), kind.situacaoResolvida);
  EXPECT_EQ(ops.Estrada().Coluna(sequencia, "CODIGO_STATUS"), kind.resolvida);
  // The emission answers from its finalisation; the others with their line.
  EXPECT_EQ(ops.Estrada().Linhas().size(), linhasAntes + (kind.situacaoResolvida == 9 ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(CadaTipo, DesfechoPendente,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(TFalha::SemConexao, TFalha::SemCertificado)),
                         [](const ::testing::TestParamInfo<std::tuple<int, TFalha>>& info) {
                           std::string nome = Kind(std::get<0>(info.param)).nome;
                           for (char& c : nome)
                             if (c == ' ') c = '_';
                           return nome + (std::get<1>(info.param) == TFalha::SemConexao ? "_SemConexao"
                                                                                        : "_SemCertificado");
                         });

}  // namespace
