// 3.10 requests on the web-service sets a new installation gets, which hold
// only SEFAZ's 4.00 services: a consultation and a voiding go as the 4.00
// messages those services take (the stand-in refuses a message or header of
// another version than its service's, and validates the message against
// the schema of its version), and a 3.10 NF-e, which no service of the sets
// authorises, is refused before anything is sent, with both versions named.

#include <gtest/gtest.h>

#include "EstradaEnvioTeste.h"
#include "foundation/texto/uPexoCodigos.h"

using namespace tezmo::test;

namespace {

class VersaoDoServico : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kCnpj310, false);  // loaded by the server's activation
    estrada.ConjuntosDaSefaz();
  }
  std::int64_t Entrada(const std::string& texto) {
    return estrada.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpj310) + "@1@1");
  }
  std::string Coluna(std::int64_t idEnvio, const std::string& coluna) {
    return estrada.Instalacao().Valor("select " + coluna + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                                      {{"ID", TValor::Inteiro(idEnvio)}});
  }

  TEstradaEnvio estrada;
};

TEST_F(VersaoDoServico, A310ConsultationAndVoidingGoAsThe400MessagesOfThe400Services) {
  const struct {
    const char* caso;
    std::string texto;
    const char* servico;  // the path's service
    const char* raiz;
    const char* codigo;  // the row's end
  } casos[] = {
      {"consultation", std::string("0000;3.10;CONSULTA\n1000;") + kChave310 + ";1\n1100;2\n", "NFeConsultaProtocolo4",
       "consSitNFe", "217"},
      {"voiding",
       "0000;3.10;INUTILIZACAO\n1000;ID35241122233300018155001000000010000000012\n"
       "1100;2;INUTILIZAR;35;24;11222333000181;55;1;10;12;Falha no sistema de faturamento\n",
       "NFeInutilizacao4", "inutNFe", "102"},
  };
  std::vector<std::int64_t> ids;
  for (const auto& caso : casos) ids.push_back(Entrada(caso.texto));

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].caso);
    int chamadas = 0;
    for (const auto& r : estrada.Sefaz().Requisicoes()) {
      if (r.RaizMensagem != casos[i].raiz) continue;
      ++chamadas;
      EXPECT_EQ(r.Sufixo, casos[i].servico);
      EXPECT_FALSE(r.TemCabecalho);
      EXPECT_NE(r.Mensagem.find(std::string("<") + casos[i].raiz +
                                " xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"),
                std::string::npos)
          << r.Mensagem;
      EXPECT_TRUE(r.Violacoes.empty()) << ::testing::PrintToString(r.Violacoes);
    }
    EXPECT_EQ(chamadas, 1);
    EXPECT_EQ(Coluna(ids[i], "SITUACAO"), "9");
    EXPECT_EQ(Coluna(ids[i], "CODIGO_STATUS"), casos[i].codigo) << Coluna(ids[i], "DESCR_STATUS");
  }
  // The voiding's one line, as SEFAZ answered it.
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(Campos(linhas[0])[3], "102") << linhas[0];
}

TEST_F(VersaoDoServico, A310NfeIsRefusedBeforeAnythingIsSentNamingBothVersions) {
  const std::int64_t id = Entrada(LeArquivo(PastaFontes() + "/tests/fixtures/txt310/venda-st.txt"));

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty()) << "nothing sent, not even a consultation";
  EXPECT_EQ(Coluna(id, "SITUACAO"), "9");
  EXPECT_EQ(Coluna(id, "CODIGO_STATUS"), CodigoTexto(TCodigoPexo::cpVersaoNaoAceita));
  EXPECT_TRUE(Coluna(id, "XML_ENVIADO").empty());
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  const auto campos = Campos(linhas[0]);
  ASSERT_EQ(campos.size(), 12u) << linhas[0];
  EXPECT_EQ(campos[3], "35261211222333000181550010000031011000031016");
  EXPECT_EQ(campos[7], "9019");
  EXPECT_EQ(campos[8].rfind("NF-e versão 3.10 não aceita pelo serviço de autorização versão 4.00 do conjunto de "
                            "webservices da UF [35] - a NF-e não foi enviada",
                            0),
            0u)
      << campos[8];
}

}  // namespace
