// When the DF-e distribution runs next: the event log and the daily log say
// it when the service is activated and after every pass, so an operator who
// starts the server knows when the first download comes.

#include <gtest/gtest.h>

#include <map>

#include "CertificadosTeste.h"
#include "ServidorComCatalogoTeste.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/xml/uVorquelCertificado.h"

using namespace tezmo::test;

namespace {

constexpr const char* kProxima = "Próxima consulta de documentos destinados: [";

class ProximaConsultaDFe : public ServidorComCatalogo {
 protected:
  void SetUp() override {
    AutoridadeTeste autoridade(certificados.Caminho());
    const CertificadoTeste c = autoridade.EmiteEmpresa("EMPRESA ALFA", "11222333000181");
    instalacao.InsereEmpresa("11222333000181", "1", "1", "Alfa", 35, c.pfx,
                             ProtegeSenha(c.senha, LugarSenhaEmpresa(kColunaSenhaCertificado, "11222333000181", "1", "1")));
    TCatalogoPexo catalogo = CatalogoPexo();
    catalogo.ProcessaDFe = [this](const std::string&, std::shared_ptr<TConexao>, const TConfiguracaoOperacao&) {
      ++passagens;
      agendador.agora += EncodeTime(0, 2, 0);  // the pass takes its time
      return TResultadoOperacao{.sucesso = true};
    };
    agendador.agora = EncodeDate(2026, 12, 18) + EncodeTime(9, 30, 0);
    Inicia(std::move(catalogo));
  }
  // The DF-e timer goes off at `hora` and its pass runs on the main thread.
  void Passagem(TDateTime hora) {
    agendador.agora = hora;
    menu->dmPexoServicos().tmMonitorDFTimer();
    agendador.Fila().AguardaPendentes(1);
    ASSERT_EQ(agendador.Fila().Drena(), 1);
  }

  PastaTemporaria certificados;
  int passagens = 0;
};

TEST_F(ProximaConsultaDFe, IsSaidAtActivationAndAfterEachPass) {
  menu->btnAtivarClick();
  ASSERT_EQ(menu->StatusServico(), kTextoServicoAtivado) << testing::PrintToString(saida.Mensagens());
  const std::string primeira = std::string(kProxima) + "18/12/2026 10:30:00]";
  EXPECT_EQ(saida.Conta(kProxima), 1) << testing::PrintToString(saida.Mensagens());
  EXPECT_TRUE(saida.Contem(primeira)) << testing::PrintToString(saida.Mensagens());
  EXPECT_NE(instalacao.LogDoDia().find(primeira), std::string::npos);

  // The ticks turn the timer on again and again: its countdown goes on,
  // and nothing is said again.
  menu->Principal().tmProcessaRequisicaoTimer();
  menu->Principal().tmProcessaRequisicaoTimer();
  EXPECT_EQ(saida.Conta(kProxima), 1);

  // The next pass is an hour after the one that just ran, whatever it took.
  Passagem(EncodeDate(2026, 12, 18) + EncodeTime(10, 30, 0));
  EXPECT_EQ(passagens, 1);
  const std::vector<std::string> mensagens = saida.Mensagens();
  ASSERT_GE(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[mensagens.size() - 2].rfind("Finalizando consulta de documentos destinados.", 0), 0u);
  EXPECT_EQ(mensagens.back(), std::string(kProxima) + "18/12/2026 11:30:00]");
  EXPECT_NE(instalacao.LogDoDia().find(mensagens.back()), std::string::npos);

  // A service stopped has no next pass to tell; activated again, its timer
  // starts over from then.
  menu->btnDesativarClick();
  agendador.agora = EncodeDate(2026, 12, 18) + EncodeTime(14, 0, 0);
  menu->btnAtivarClick();
  EXPECT_TRUE(saida.Contem(std::string(kProxima) + "18/12/2026 15:00:00]"))
      << testing::PrintToString(saida.Mensagens());
  EXPECT_EQ(saida.Conta(kProxima), 3);
}

// Many companies: each one's distribution is asked about once in the hour,
// one company per pass, the passes spread over the hour; the next time the
// log says is the next company's.
class ConsultaDFeDeMuitasEmpresas : public ServidorComCatalogo {
 protected:
  void SetUp() override {
    AutoridadeTeste autoridade(certificados.Caminho());
    for (int i = 0; i < kEmpresas; ++i) {
      const std::string cnpj = "1122233300010" + std::to_string(i);
      const CertificadoTeste c = autoridade.EmiteEmpresa("EMPRESA", cnpj);
      instalacao.InsereEmpresa(cnpj, "1", "1", "Empresa", 35, c.pfx,
                               ProtegeSenha(c.senha, LugarSenhaEmpresa(kColunaSenhaCertificado, cnpj, "1", "1")));
    }
    TCatalogoPexo catalogo = CatalogoPexo();
    catalogo.ProcessaDFe = [this](const std::string& cnpj, std::shared_ptr<TConexao>, const TConfiguracaoOperacao&) {
      ++passagens[cnpj];
      return TResultadoOperacao{.sucesso = true};
    };
    agendador.agora = EncodeDate(2026, 12, 18) + EncodeTime(9, 0, 0);
    Inicia(std::move(catalogo));
  }
  static constexpr int kEmpresas = 9;
  PastaTemporaria certificados;
  std::map<std::string, int> passagens;
};

TEST_F(ConsultaDFeDeMuitasEmpresas, EachCompanyIsAskedAboutOnceAnHourSpreadOverTheHour) {
  menu->btnAtivarClick();
  ASSERT_EQ(menu->StatusServico(), kTextoServicoAtivado) << testing::PrintToString(saida.Mensagens());
  TTemporizador& timer = menu->dmPexoServicos().tmMonitorDF();
  ASSERT_GT(timer.Interval(), 0);
  const TDateTime inicio = agendador.agora;
  // The timer's passes within the hour, each as the main loop runs it.
  for (int passagem = 1; passagem * static_cast<long long>(timer.Interval()) <= 3600000; ++passagem) {
    agendador.agora = inicio + passagem * timer.Interval() / 86400000.0;
    menu->dmPexoServicos().tmMonitorDFTimer();
    agendador.Fila().AguardaPendentes(1);
    ASSERT_EQ(agendador.Fila().Drena(), 1);
  }
  ASSERT_EQ(passagens.size(), static_cast<std::size_t>(kEmpresas)) << testing::PrintToString(passagens);
  for (const auto& [cnpj, vezes] : passagens) EXPECT_EQ(vezes, 1) << cnpj;
  // The next pass the log says is an interval on, not an hour.
  EXPECT_EQ(saida.Mensagens().back(),
            std::string(kProxima) + FormatDateTime("dd/mm/yyyy hh:nn:ss", agendador.agora + timer.Interval() / 86400000.0) + "]");
}

}  // namespace
