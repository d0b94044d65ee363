// The ERP's contract as the README writes it down: each example line of
// qzevsaida there is checked against the line the real code writes for that
// kind, served against the SEFAZ stand-in (the intake's refusal through the
// real pipeline). Fields SEFAZ's answer sets anew on every run (times,
// protocol numbers, digests) are compared by their presence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

#include "OperacoesSefazTeste.h"
#include "ServidorTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uContextoPrograma.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uPexoMenu.h"
#include "server/esteira/uPexoPrincipal.h"
#include "server/mensagens/uEventoXML.h"
#include "server/mensagens/uInutilizaXML.h"
#include "foundation/xml/uXmlFramework.h"

using namespace tezmo::test;

namespace {

// Runs one operation for each documented kind, keeps the line it left in qzevsaida under the
// README's name for it, and then compares the two maps field by field. The operations share one
// database and run in a fixed order, because the cancellation needs the protocol number of the
// NF-e authorised at the start. Each line is picked up right after its operation, before the next
// one writes.
struct TLinhaErp {
  std::string kind;
  std::string linha;
};

// The README's examples: the rows "| name | KIND | `line` |" of its ERP
// section.
std::map<std::string, TLinhaErp> ExemplosDoReadme() {
  // A file that can't be opened yields an empty map, which the size check in the test turns into a
  // failure.
  std::ifstream readme(PastaFontes() + "/README.md");
  // The groups are the name, a one-digit kind and the text between backquotes. The table's heading
  // and separator rows don't match, having no digit in the second column.
  const std::regex linhaTabela(R"(^\| ([^|]+) \| (\d) \| `([^`]*)` \|$)");
  std::map<std::string, TLinhaErp> exemplos;
  bool naSecao = false;
  for (std::string linha; std::getline(readme, linha);) {
    // Each second-level heading sets the flag again, so rows of tables in other sections are
    // passed over.
    if (linha.rfind("## ", 0) == 0) naSecao = linha == "## The ERP's contract";
    std::smatch partes;
    if (naSecao && std::regex_match(linha, partes, linhaTabela))
      exemplos[partes[1]] = {partes[2], partes[3]};
  }
  return exemplos;
}

// The fields of a line that SEFAZ's answer sets anew on every run.
const std::map<std::string, std::vector<std::size_t>> kCamposDaResposta = {
    {"ENVIO, authorised", {0, 4, 5, 6}},
    {"EVENTO 110110, correction letter", {12, 13}},
    {"EVENTO 110111, cancellation", {12, 13}},
    {"EVENTO 210200, manifestation", {12, 13}},
    {"INUTILIZACAO", {12, 13}},
};

// Takes a request through its parser and its sending step and reads the result back from the ERP's
// table. What one operation stores in ops is there for the next one in the same test.
class ContratoErp : public ::testing::Test {
 protected:
  // The work row the parser TLeitor writes for `texto`, served by the
  // sending step of its kind; the line it wrote.
  template <class TLeitor>
  TLinhaErp Serve(const std::string& texto, const std::string& tipoKind) {
    TLeitor leitor;
    const std::int64_t sequencia = ops.Requisicao(texto, tipoKind, leitor);
    // An ASSERT can't be used in a function that returns a value, so a refused request is recorded
    // as a failure and the run goes on.
    EXPECT_GT(sequencia, 0) << texto;
    static_cast<void>(ops.Estrada().Executa(&TTipoRequisicao::envio, sequencia, tipoKind));
    return Ultima();
  }
  // Takes the row with the highest rowid, so call it before another operation writes its line.
  TLinhaErp Ultima() {
    return {ops.KindUltimaLinha(), ops.Instalacao().Valor("select DOCUMENTDATA from qzevsaida order by rowid desc")};
  }
  // The ID in record 2100 joins the event type, the key and a two-digit sequence. The 01 there
  // must agree with the sequence 1 given later in the same record.
  static std::string Evento(const std::string& tipo, const std::string& detalhe, const std::string& chave) {
    return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID" + tipo + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
           ";2024-12-10T10:15:30-03:00;" + tipo + ";1;1.00\n" + detalhe + "\n";
  }

  TOperacoesSefaz ops;
};

TEST_F(ContratoErp, TheReadmesExampleLinesAreTheLinesTheServerWrites) {
  std::map<std::string, TLinhaErp> escritas;

  const std::int64_t envio = ops.Estrada().InsereEnvio(Nfe400(), 1);
  ASSERT_TRUE(ops.Estrada().Operacao(envio)->ExecutaEnvio().sucesso);
  // Nothing prints here, so the row is moved on by hand between the two steps. The update has no
  // filter and must come before the other requests create their rows.
  ops.Instalacao().Executa("update QZEV_REQANDAMENTO set SITUACAO = 8");  // printed
  ASSERT_TRUE(ops.Estrada().Operacao(envio)->ExecutaFinal().sucesso);
  escritas["ENVIO, authorised"] = Ultima();

  escritas["EVENTO 110110, correction letter"] = Serve<TEventoXML>(
      Evento("110110", "3000;1.00;Carta de Correcao;Endereco do destinatario corrigido", kChave400), "EVENTO");
  const std::string recebida = "35241299888777000166550010000000501000000508";
  // The manifested document is entered as received before its event is served; its key is not that
  // of the NF-e authorised above.
  ops.Instalacao().Executa(
      "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE) values (:C, '1', '1', :K)",
      {{"C", TValor::Texto(kCnpjEmpresa)}, {"K", TValor::Texto(recebida)}});
  escritas["EVENTO 210200, manifestation"] =
      Serve<TEventoXML>(Evento("210200", "3200;1.00;Confirmacao da Operacao", recebida), "EVENTO");
  // The protocol number is read from the stored note, since it changes from run to run.
  const std::string nProt = SeparaTagXml(ops.Estrada().XmlNota(), "nProt", false);
  escritas["EVENTO 110111, cancellation"] = Serve<TEventoXML>(
      Evento("110111", "3100;1.00;Cancelamento;" + nProt + ";Cancelamento por erro de digitacao", kChave400),
      "EVENTO");
  // State 35, year 24, the CNPJ, model 55, series 001 and numbers 000000010 to 000000012: the same
  // values record 1100 gives one by one as 35, 24, 55, 1, 10 and 12.
  const std::string faixa = std::string("3524") + kCnpjEmpresa + "55001000000010000000012";
  escritas["INUTILIZACAO"] = Serve<TInutilizaXML>("0000;4.00;INUTILIZACAO\n1000;ID" + faixa + "\n1100;2;INUTILIZAR;35;24;" +
                                                      kCnpjEmpresa + ";55;1;10;12;Falha no sistema de faturamento\n",
                                                  "INUTILIZACAO");

  // A text that names no kind, taken by the real pipeline's intake.
  {
    TSaidaEventosTeste saida;
    TAmbienteServidor ambiente(TContextoPrograma::Atual());
    TPexoMenu menu(saida, ops.Estrada().Agendador(), ambiente);
    menu.FormShow({"/AUTO"});
    // Done before the insert, so that the new row is the only one left out of this change of
    // status.
    ops.Instalacao().Executa("update qzeventrada set STATUS = 7");
    const std::int64_t idEnvio = ops.Instalacao().InsereEntrada("0000;4.00;FATURA\n1000;1",
                                                                std::string(kCnpjEmpresa) + "@1@1");
    menu.Principal().tmProcessaRequisicaoTimer();
    escritas["refused at intake, no kind"] = Ultima();
    // The exact id is checked here, where it is known; the loop below only asks that the field be
    // filled.
    EXPECT_EQ(Campos(escritas["refused at intake, no kind"].linha)[3], std::to_string(idEnvio));
  }

  const auto exemplos = ExemplosDoReadme();
  // With equal sizes and every written name found in the README, no documented example is left
  // without a line.
  ASSERT_EQ(exemplos.size(), escritas.size()) << ::testing::PrintToString(escritas.size());
  for (const auto& [nome, escrita] : escritas) {
    SCOPED_TRACE(nome + "\n  written: " + escrita.linha);
    const auto exemplo = exemplos.find(nome);
    if (exemplo == exemplos.end()) {
      ADD_FAILURE() << "README has no example";
      continue;
    }
    EXPECT_EQ(exemplo->second.kind, escrita.kind);
    const auto esperados = Campos(exemplo->second.linha);
    const auto achados = Campos(escrita.linha);
    // The loop below uses one index for both lists, so lines of unequal length are reported once
    // and skipped.
    if (esperados.size() != achados.size()) {
      ADD_FAILURE() << esperados.size() << " fields in the README, " << achados.size() << " written";
      continue;
    }
    const auto resposta = kCamposDaResposta.find(nome);
    for (std::size_t i = 0; i < achados.size(); ++i) {
      // Positions count from 0 and messages from 1: position 12 is reported as field 13. A name
      // with no entry in the table has no such fields.
      const bool daResposta = resposta != kCamposDaResposta.end() &&
                              std::find(resposta->second.begin(), resposta->second.end(), i) != resposta->second.end();
      if (daResposta)
        EXPECT_EQ(esperados[i].empty(), achados[i].empty()) << "field " << i + 1;
      else if (i == 3 && nome == "refused at intake, no kind")
        EXPECT_FALSE(achados[i].empty()) << "the request's ID_ENVIO";
      else
        EXPECT_EQ(esperados[i], achados[i]) << "field " << i + 1;
    }
  }
}

}  // namespace
