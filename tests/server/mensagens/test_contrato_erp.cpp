// The ERP's contract as the manual writes it down (docs/contrato-erp.md):
// each example request there is read by the real parser of its kind and
// served against the SEFAZ stand-in, and the line it is answered with is
// checked against the contract's example line (the intake's refusal through
// the real pipeline).
// Fields SEFAZ's answer sets anew on every run (times, protocol numbers,
// digests) are compared by their presence. The records of each kind the
// contract lists are the layout lists the server reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

#include "OperacoesSefazTeste.h"
#include "ServidorTeste.h"
#include "TestSupport.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"
#include "server/esteira/uPexoPrincipal.h"
#include "server/tipos/cancinut/uCanInuXML.h"
#include "server/tipos/consulta/uConsultaXML.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/impressao/uPexoImpressao.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"

using namespace tezmo::test;

namespace {

struct TLinhaErp {
  std::string kind;
  std::string linha;
};

// The lines of the manual's ERP contract.
std::vector<std::string> LinhasDoContrato() {
  std::ifstream contrato(PastaFontes() + "/docs/contrato-erp.md");
  std::vector<std::string> linhas;
  for (std::string linha; std::getline(contrato, linha);) linhas.push_back(linha);
  return linhas;
}

// The contract's examples: its rows "| name | KIND | `line` |".
std::map<std::string, TLinhaErp> ExemplosDoContrato() {
  const std::regex linhaTabela(R"(^\| ([^|]+) \| (\d) \| `([^`]*)` \|$)");
  std::map<std::string, TLinhaErp> exemplos;
  for (const std::string& linha : LinhasDoContrato()) {
    std::smatch partes;
    if (std::regex_match(linha, partes, linhaTabela)) exemplos[partes[1]] = {partes[2], partes[3]};
  }
  return exemplos;
}

// The contract's example requests: 'Request "name":', a blank line, then the
// request's lines indented by four blanks.
std::map<std::string, std::string> PedidosDoContrato() {
  const std::regex titulo(R"re(^Request "([^"]+)".*:$)re");
  std::map<std::string, std::string> pedidos;
  std::string atual;
  for (const std::string& linha : LinhasDoContrato()) {
    std::smatch partes;
    if (std::regex_match(linha, partes, titulo)) {
      atual = partes[1];
      pedidos[atual];
    } else if (!atual.empty() && linha.rfind("    ", 0) == 0) {
      pedidos[atual] += linha.substr(4) + "\n";
    } else if (!linha.empty()) {
      atual.clear();
    }
  }
  return pedidos;
}

// The records each kind's table in the contract lists, as (record, field) in
// order: under "**KIND**", the rows "| record | `field` | form | required |"
// or, for the emission, "| record | `field;field;...` |".
std::map<std::string, std::vector<std::pair<std::string, std::string>>> RegistrosDoContrato() {
  const std::regex tipo(R"(^\*\*([A-Z]+)\*\*.*)");
  const std::regex campo(R"(^\| (\d+) \| `([^`]*)` \|.*)");
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> registros;
  std::string atual;
  for (const std::string& linha : LinhasDoContrato()) {
    std::smatch partes;
    if (std::regex_match(linha, partes, tipo)) {
      atual = partes[1];
    } else if (!atual.empty() && std::regex_match(linha, partes, campo)) {
      std::string nomes = partes[2];
      for (std::size_t inicio = 0;;) {
        const std::size_t fim = nomes.find(';', inicio);
        registros[atual].emplace_back(partes[1], nomes.substr(inicio, fim - inicio));
        if (fim == std::string::npos) break;
        inicio = fim + 1;
      }
    }
  }
  return registros;
}

// The fields of a line that SEFAZ's answer sets anew on every run.
const std::map<std::string, std::vector<std::size_t>> kCamposDaResposta = {
    {"ENVIO, authorised", {0, 4, 5, 6}},
    {"ENVIO, denied", {0, 4, 5, 6}},
    {"EVENTO 110110, correction letter", {12, 13}},
    {"EVENTO 110111, cancellation", {12, 13}},
    {"EVENTO 210200, manifestation", {12, 13}},
    {"INUTILIZACAO", {12, 13}},
    {"CANCELAMENTO", {12, 13}},
    {"CANCINUT, voided", {12, 13}},
};

class ContratoErp : public ::testing::Test {
 protected:
  // The work row the parser TLeitor writes for `texto` on the installation
  // `em`, served by the sending step of its kind; the line it wrote.
  template <class TLeitor>
  static TLinhaErp Serve(TOperacoesSefaz& em, const std::string& texto, const std::string& tipoKind) {
    TLeitor leitor;
    const std::int64_t sequencia = em.Requisicao(texto, tipoKind, leitor);
    EXPECT_GT(sequencia, 0) << texto;
    static_cast<void>(em.Estrada().Executa(&TTipoRequisicao::envio, sequencia, tipoKind));
    return Ultima(em);
  }
  template <class TLeitor>
  TLinhaErp Serve(const std::string& texto, const std::string& tipoKind) {
    return Serve<TLeitor>(ops, texto, tipoKind);
  }
  static TLinhaErp Ultima(TOperacoesSefaz& em) {
    return {em.KindUltimaLinha(), em.Instalacao().UltimaLinhaSaida().documento};
  }
  TLinhaErp Ultima() { return Ultima(ops); }
  TOperacoesSefaz ops;
};

TEST_F(ContratoErp, TheContractsExampleRequestsAreAnsweredWithItsExampleLines) {
  const auto pedidos = PedidosDoContrato();
  const auto pedido = [&pedidos](const std::string& nome) {
    const auto achado = pedidos.find(nome);
    EXPECT_NE(achado, pedidos.end()) << "the contract has no request " << nome;
    return achado == pedidos.end() ? std::string() : achado->second;
  };
  std::map<std::string, TLinhaErp> escritas;

  const std::int64_t envio = ops.Estrada().InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(ops.Estrada().Operacao(envio)->ExecutaEnvio().sucesso);
  ops.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");  // printed
  ASSERT_TRUE(ops.Estrada().Operacao(envio)->ExecutaFinal().sucesso);
  escritas["ENVIO, authorised"] = Ultima();
  // The protocol the contract's cancellations name is the one SEFAZ gave.
  ASSERT_EQ(SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false), "135000000000001");

  escritas["EVENTO 110110, correction letter"] =
      Serve<TEventoXML>(pedido("EVENTO 110110, correction letter"), kTipoKindEvento);
  ops.Instalacao().Executa(
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE) values (:C, '1', '1', :K)",
      {{"C", TValor::Texto(kCnpjEmpresa)}, {"K", TValor::Texto("35241299888777000166550010000000501000000508")}});
  escritas["EVENTO 210200, manifestation"] =
      Serve<TEventoXML>(pedido("EVENTO 210200, manifestation"), kTipoKindEvento);
  // The request of no line: SEFAZ's code and answer on its work row.
  const std::size_t linhasAntes = ops.Estrada().Linhas().size();
  TConsultaXML consulta;
  const std::int64_t sequenciaConsulta = ops.Requisicao(pedido("CONSULTA"), kTipoKindConsulta, consulta);
  ASSERT_GT(sequenciaConsulta, 0);
  ASSERT_TRUE(ops.Estrada().Executa(&TTipoRequisicao::envio, sequenciaConsulta, kTipoKindConsulta).sucesso);
  EXPECT_EQ(ops.Estrada().Coluna(sequenciaConsulta, "CODIGO_STATUS"), "100");
  EXPECT_EQ(ops.Estrada().Situacao(sequenciaConsulta), 9);
  EXPECT_EQ(ops.Estrada().Linhas().size(), linhasAntes);
  // The print request finds the stored NF-e by its number and series.
  TImpressaoXML impressao;
  EXPECT_GT(ops.Requisicao(pedido("IMPRESSAO"), kTipoKindImpressao, impressao), 0);
  EXPECT_EQ(impressao.ChaveNfe(), kChave400);

  escritas["EVENTO 110111, cancellation"] =
      Serve<TEventoXML>(pedido("EVENTO 110111, cancellation"), kTipoKindEvento);
  escritas["INUTILIZACAO"] = Serve<TInutilizaXML>(pedido("INUTILIZACAO"), kTipoKindInutilizacao);

  // Requests the real pipeline's intake refuses: a text that names no kind,
  // an event and a voiding with a field out of its form. Each line carries
  // the request's ID_ENVIO (field 4, 7 and 1 of their lines).
  const std::map<std::string, std::size_t> idEnvioNaLinha = {
      {"refused at intake, no kind", 3}, {"EVENTO 110110, refused", 6}, {"INUTILIZACAO, refused", 0}};
  std::map<std::string, std::int64_t> idsEnvio;
  {
    TSaidaEventosTeste saida;
    TAmbienteServidor ambiente(TContextoPrograma::Atual());
    TPexoMenu menu(saida, ops.Estrada().Agendador(), ambiente);
    menu.FormShow({"/AUTO"});
    ops.Instalacao().Executa("update qzeventrada set STATUS = 7");
    const std::pair<const char*, std::string> recusados[] = {
        {"refused at intake, no kind", "0000;4.00;FATURA\n1000;1"},
        {"EVENTO 110110, refused", pedido("EVENTO 110110, refused")},
        {"INUTILIZACAO, refused", pedido("INUTILIZACAO, refused")}};
    for (const auto& [nome, texto] : recusados) {
      idsEnvio[nome] = ops.Instalacao().InsereEntrada(texto.c_str(), std::string(kCnpjEmpresa) + "@1@1");
      menu.Principal().tmProcessaRequisicaoTimer();
      escritas[nome] = Ultima();
      EXPECT_EQ(Campos(escritas[nome].linha)[idEnvioNaLinha.at(nome)], std::to_string(idsEnvio[nome])) << nome;
    }
  }

  {
    // The older cancellation of an NF-e, on an installation of its own (its
    // context replaces this one's until it ends).
    TOperacoesSefaz outra;
    outra.AutorizaNfe();
    escritas["CANCELAMENTO"] = Serve<TEventoXML>(outra, pedido("CANCELAMENTO"), kTipoKindEvento);
    // Cancel-or-void of a key SEFAZ never authorised, through its own services.
    outra.Servicos("3.10");
    escritas["CANCINUT, voided"] = Serve<TCanInuXML>(outra, pedido("CANCINUT, voided"), kTipoKindCanInut);
  }

  {
    // An NF-e SEFAZ denies, on an installation of its own: its line is
    // written as SEFAZ answers, with the denial's protocol.
    TOperacoesSefaz outra;
    tezmo::fakes::TRoteiroSefaz denegada;
    denegada.CStatInterno = "302";
    outra.Estrada().Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Autorizacao, denegada);
    const std::int64_t denegado = outra.Estrada().InsereEnvio(Nfe400(), 1);
    ASSERT_TRUE(outra.Estrada().Operacao(denegado)->ExecutaEnvio().sucesso);
    escritas["ENVIO, denied"] = Ultima(outra);
  }

  const auto exemplos = ExemplosDoContrato();
  ASSERT_EQ(exemplos.size(), escritas.size()) << ::testing::PrintToString(escritas.size());
  for (const auto& [nome, escrita] : escritas) {
    SCOPED_TRACE(nome + "\n  written: " + escrita.linha);
    const auto exemplo = exemplos.find(nome);
    if (exemplo == exemplos.end()) {
      ADD_FAILURE() << "the contract has no example";
      continue;
    }
    EXPECT_EQ(exemplo->second.kind, escrita.kind);
    const auto esperados = Campos(exemplo->second.linha);
    const auto achados = Campos(escrita.linha);
    if (esperados.size() != achados.size()) {
      ADD_FAILURE() << esperados.size() << " fields in the contract, " << achados.size() << " written";
      continue;
    }
    const auto resposta = kCamposDaResposta.find(nome);
    for (std::size_t i = 0; i < achados.size(); ++i) {
      const bool daResposta = resposta != kCamposDaResposta.end() &&
                              std::find(resposta->second.begin(), resposta->second.end(), i) != resposta->second.end();
      if (daResposta)
        EXPECT_EQ(esperados[i].empty(), achados[i].empty()) << "field " << i + 1;
      else if (idEnvioNaLinha.count(nome) && i == idEnvioNaLinha.at(nome))
        EXPECT_FALSE(achados[i].empty()) << "the request's ID_ENVIO";
      else
        EXPECT_EQ(esperados[i], achados[i]) << "field " << i + 1;
    }
  }
}

TEST(ContratoErpRegistros, TheContractsRecordsOfEachKindAreTheLayoutTheServerReads) {
  const std::map<std::string, const TLayoutTxt*> lidos = {
      {"ENVIO", &QzevTxtEnvio400()},       {"EVENTO", &LayoutEvento()},
      {"CANCELAMENTO", &QzevTxtCancelamento()}, {"CONSULTA", &QzevTxtConsulta()},
      {"INUTILIZACAO", &QzevTxtInutilizacao()}, {"CANCINUT", &QzevTxtCanInu()},
      {"IMPRESSAO", &QzevTxtImpressao()},
  };
  const auto contrato = RegistrosDoContrato();
  EXPECT_EQ(contrato.size(), lidos.size());
  for (const auto& [tipo, layout] : lidos) {
    SCOPED_TRACE(tipo);
    std::vector<std::pair<std::string, std::string>> esperados;
    for (const std::string& entrada : *layout) {
      const auto campos = Campos(entrada);
      for (std::size_t i = 1; i < campos.size(); ++i) esperados.emplace_back(campos[0].substr(4), campos[i]);
    }
    const auto achado = contrato.find(tipo);
    ASSERT_NE(achado, contrato.end());
    EXPECT_EQ(achado->second, esperados);
  }
}

}  // namespace

// The contract writes the refusal's list of accepted kinds out in full: each
// copy is the list the intake of this build gives, so a kind added to the
// catalogue fails here until the contract says it.
TEST(ContratoErpTipos, EachListOfAcceptedKindsInTheContractIsTheIntakes) {
  const std::string contrato = LeArquivo(PastaFontes() + "/docs/contrato-erp.md");
  const std::string aceitos = CatalogoPexo().TiposAceitos();
  const std::string antes = kTextoTiposAceitos;
  int copias = 0;
  for (std::size_t onde = contrato.find(antes); onde != std::string::npos; onde = contrato.find(antes, onde + 1)) {
    ++copias;
    const std::size_t inicio = onde + antes.size();
    const std::string lista =
        contrato.substr(inicio, contrato.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_, ", inicio) - inicio);
    EXPECT_EQ(lista, aceitos) << "docs/contrato-erp.md lists the accepted kinds as \"" << lista
                              << "\" where the intake lists \"" << aceitos << "\": write the intake's list there";
  }
  EXPECT_GT(copias, 0) << "docs/contrato-erp.md no longer lists the accepted kinds after \"" << kTextoTiposAceitos
                       << "\"";
}
