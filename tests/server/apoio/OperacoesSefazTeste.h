#pragma once
// What the consultation, voiding and cancel-or-void tests share: the
// emission road's installation (TEstradaEnvio) with every service of one
// generation on the SEFAZ stand-in, for the company's state 35 and for
// state 29 (its own 3.10 services), work rows written by the real parsers
// and the requests the stand-in took.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EstradaEnvioTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "FakeSefaz.h"
#include "server/esteira/uPexoCatalogo.h"

namespace tezmo::test {

// A 4.00 NF-e key of the company never sent to SEFAZ (number 4321, cNF 55667788).
inline constexpr const char* kChaveNaoEnviada = "35241212345678000195550010000043211556677889";

// Requests of the ERP as the tests write them, for the company: a
// correction letter of the fixtures' NF-e (sequence 1), a voiding of
// numbers 10 to 12 of series 1, and a cancel-or-void of `chave`.
std::string PedidoCartaCorrecao();
std::string PedidoInutilizacao();
std::string PedidoCanInu(const std::string& chave);

class TOperacoesSefaz {
 public:
  TOperacoesSefaz();

  TEstradaEnvio& Estrada() { return estrada_; }
  tezmo::fakes::FakeSefaz& Sefaz() { return estrada_.Sefaz(); }
  TInstalacaoTeste& Instalacao() { return estrada_.Instalacao(); }

  // Every service of the generation ("4.00" or "3.10") for states 35 and
  // 29; `autorizadorEventos` is TIPO_AUTORIZADOR of the event set.
  void Servicos(const std::string& layout, int autorizadorEventos = 0);
  // The NF-e of the fixtures authorised and stored by the emission road.
  void AutorizaNfe();

  // The work row the parser TLeitor writes for `texto`, for the company.
  template <class TLeitor>
  std::int64_t Requisicao(const std::string& texto, const std::string& tipoKind, TLeitor& leitor);

  // The requests the stand-in took whose message is `raiz`.
  std::vector<tezmo::fakes::TRequisicaoSefaz> Pedidos(const std::string& raiz);
  // The fields of the last result line, and its return kind.
  std::vector<std::string> UltimaLinha();
  std::string KindUltimaLinha();
  std::string Nota(const std::string& coluna);

 private:
  TEstradaEnvio estrada_;
};

template <class TLeitor>
std::int64_t TOperacoesSefaz::Requisicao(const std::string& texto, const std::string& tipoKind, TLeitor& leitor) {
  leitor.SetBaseConfiguracao(ConfiguracaoNFe->BancoSrv().Conexao());
  leitor.SetEmpresa(std::string(kCnpjEmpresa) + "@1@1");
  try {
    leitor.LerRequisicao(texto);
    leitor.GravaRequisicao(1, tipoKind);
  } catch (const EErroPexo&) {
    return 0;
  }
  return leitor.Sequencia();
}

// A test of one operation: its work rows written by its real parser TLeitor
// for the company, the sending step of its kind run on a row as the
// pipeline runs it, what it answered (`motivo`) and what the stand-in took.
template <class TLeitor>
class TTesteOperacao : public ::testing::Test {
 protected:
  explicit TTesteOperacao(std::string tipoKind) : tipoKind_(std::move(tipoKind)) {}

  std::int64_t Requisicao(const std::string& texto) {
    TLeitor leitor;
    leitor.SetRelogio(relogio);
    return ops.Requisicao(texto, tipoKind_, leitor);
  }
  // Runs the operation on the row as the pipeline's runner does.
  bool Executa(std::int64_t sequencia) {
    TContextoOperacao contexto;
    contexto.sequencia = sequencia;
    contexto.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao();
    contexto.configuracao = ConfiguracaoDoPrograma();
    const TCatalogoPexo catalogo = CatalogoPexo();
    const TTipoRequisicao* tipo = catalogo.DoTipoKind(tipoKind_);
    contexto.respostaErp = tipo->respostaErp;
    const TResultadoOperacao resultado = tipo->envio.operacao(contexto);
    motivo = resultado.cStat.Texto() + " " + resultado.xMotivo;
    return resultado.sucesso;
  }
  std::string Coluna(std::int64_t sequencia, const char* coluna) { return ops.Estrada().Coluna(sequencia, coluna); }
  void SemViolacoes() {
    EXPECT_TRUE(ops.Sefaz().Violacoes().empty()) << ::testing::PrintToString(ops.Sefaz().Violacoes());
  }

  TOperacoesSefaz ops;
  TRelogio relogio;  // the parser's clock (none: the system's)
  std::string motivo;

 private:
  std::string tipoKind_;
};

}  // namespace tezmo::test
