// The emission request reader: layout choice, access key, version and
// issuer taken from the built NF-e, its failures, and the whole road through
// the pipeline's intake into a work row ready to be signed and sent.

#include <gtest/gtest.h>

#include <optional>

#include "server/mensagens/uMensagem.h"
#include "ResultadoTeste.h"
#include "ServidorTeste.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "server/tipos/envio/uEnvioNfeXML.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/esteira/uPexoMenu.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace tezmo::test;

namespace {

// The path starts at PastaFontes(), so the test text is read from the source tree and not from the
// temporary program folder. The keys, mails and printer names expected below are the ones written
// in these texts, so editing a fixture means editing the expectations too.
std::string Fixture(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/tests/fixtures/txt400/" + nome);
}

std::string Fixture310(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/tests/fixtures/txt310/" + nome);
}

// Ends in a line break, so a test appends its next record directly. Its first line holds
// "0000;4.00;", which sends each text built on it to the 4.00 layout.
const std::string kCabecalho = "0000;4.00;ENVIO\n1000;1\n";

// The refusal the reader raises for `texto`; none when it reads it.
std::optional<EErroPexo> Recusa(TEnvioNfeXML& envio, const std::string& texto) {
  // Only EErroPexo is turned into a value. An exception of another type leaves this function and
  // fails the test that called it, so an unexpected error cannot pass for a refusal.
  try {
    envio.LerRequisicao(texto);
  } catch (const EErroPexo& erro) {
    return erro;
  }
  return std::nullopt;
}

class EnvioNfeXML : public ::testing::Test {
 protected:
  PastaProgramaTemporaria programa;
};

TEST_F(EnvioNfeXML, TakesKeyVersionAndIssuerFromTheBuiltNFe) {
  TEnvioNfeXML envio;
  // The company set beforehand differs on purpose from the issuer in the note. After the read,
  // 11222333000181 can only have come from the note itself, not from this call.
  envio.SetEmitente("99999999000191");
  ASSERT_NO_THROW(envio.LerRequisicao(Fixture("venda-normal.txt")));
  EXPECT_EQ(envio.ChaveNfe(), "35261211222333000181550010000012341000012349");
  EXPECT_EQ(envio.Versao(), "4.00");
  EXPECT_EQ(envio.Emitente(), "11222333000181");
  // rfind with position 0 can match only at the start of the text, so this is a "begins with"
  // check; a match further on gives npos and fails.
  EXPECT_EQ(envio.Xml().rfind("<NFe xmlns=", 0), 0u);
  EXPECT_EQ(envio.Email(), "compras@cliente.com.br;fiscal@cliente.com.br");
  EXPECT_EQ(envio.Impressora(), "IMPRESSORA_EXPEDICAO");
  EXPECT_EQ(envio.Copia(), "2");
}

TEST_F(EnvioNfeXML, IssuerWithOnlyACpfIsTheCpfAndNoneKeepsTheCompany) {
  TEnvioNfeXML cpf;
  cpf.SetEmitente("99999999000191");
  // The CPF sits in the same field of record 2200 that holds a CNPJ in the other tests. The Id is
  // shorter than the 44 digits of a real key and is still read, so key length is not checked at
  // this step.
  ASSERT_NO_THROW(cpf.LerRequisicao(kCabecalho +
                                "2000;4.00;NFe35261212345678909550010000000011000000011\n"
                                "2200;12345678909;PRODUTOR RURAL"));
  EXPECT_EQ(cpf.Emitente(), "12345678909");
  TEnvioNfeXML nenhum;
  nenhum.SetEmitente("99999999000191");
  // There is no 2200 record, so the note names no issuer and the company set above stays. "nfe123"
  // giving "123" shows that the prefix is dropped in lower case as well.
  ASSERT_NO_THROW(nenhum.LerRequisicao(kCabecalho + "2000;4.00;nfe123"));
  EXPECT_EQ(nenhum.ChaveNfe(), "123");
  EXPECT_EQ(nenhum.Emitente(), "99999999000191");
}

TEST_F(EnvioNfeXML, FailuresGive9006WithTheBuildersText) {
  // The builder's text follows the reader's prefix. With no 2000 record, or one with an empty Id,
  // the builder has nothing to say and the text ends after the colon. When the builder's own text
  // already opens with the same words, they appear twice. Records 3010 and 3100 come here with no
  // 3000 record before them, and the failure they cause names index -1.
  const std::pair<std::string, std::string> casos[] = {
      {kCabecalho + "2200;11222333000181", "Erro ao montar XML da nota: "},
      {kCabecalho + "2000;4.00;", "Erro ao montar XML da nota: "},
      {kCabecalho + "2000;4.00;NFe1\n3010;1",
       "Erro ao montar XML da nota: Erro ao montar XML da nota - List index out of bounds (-1)"},
      {"0000;3.10;ENVIO\n1000;1\n2000;3.10;", "Erro ao montar XML da nota: "},
      {"0000;3.10;ENVIO\n1000;1\n2000;3.10;NFe1\n3100;0;00",
       "Erro ao montar XML da nota: Erro ao montar XML da nota - List index out of bounds (-1)"},
      {"0000;3.10;ENVIO\n1000;1\n2000;3.10;NFe1\n3000;P1;;X;73181500;AA0001##",
       "Erro ao montar XML da nota: Código NVE vazio no produto P1 (\"##\" repetido ou no início "
       "ou fim do campo NVE)"},
  };
  for (const auto& [texto, motivo] : casos) {
    SCOPED_TRACE(texto);
    // A new reader for each case, so nothing read or refused in one case can affect the next.
    TEnvioNfeXML envio;
    const auto recusa = Recusa(envio, texto);
    // Must be an ASSERT: the lines after it dereference the optional, which is undefined when the
    // reader raised nothing.
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->Codigo(), TCodigoPexo::cpMontagemXml);
    EXPECT_EQ(recusa->what(), motivo);
  }
  TEnvioNfeXML vazio;
  // An empty request carries the same code but its own text, without the builder's prefix.
  const auto recusa = Recusa(vazio, "");
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->Codigo(), TCodigoPexo::cpMontagemXml);
  // One side has to be a std::string. With two C strings EXPECT_EQ would compare addresses instead
  // of the words.
  EXPECT_EQ(recusa->what(), std::string("Requisição sem conteúdo"));
}

// "0000;4.00;" anywhere in the first line means layout 4.00; any other
// first line, the 3.10 header included, layout 3.10.
TEST_F(EnvioNfeXML, FirstLineChoosesTheLayout) {
  // Starts with a line break, so each case's text is the whole first line. Record 2000 says 3.10
  // in every case, including those that must be read as 4.00, which proves that this record does
  // not choose the layout.
  const std::string corpo = "\n1000;1\n2000;3.10;NFe35261211222333000181550010000031011000031016";
  // "0000;4.00" is the narrow case: without its closing semicolon it does not contain
  // "0000;4.00;", so it falls to layout 3.10. "X;0000;4.00;ENVIO" contains it after other text and
  // is read as 4.00.
  const std::pair<std::string, bool> casos[] = {
      {"0000;4.00;ENVIO", true}, {"X;0000;4.00;ENVIO", true}, {"0000;3.10;ENVIO", false},
      {"0000;4.00", false},      {"1000;1", false},
  };
  for (const auto& [primeira, layout400] : casos) {
    SCOPED_TRACE(primeira);
    TEnvioNfeXML envio;
    ASSERT_NO_THROW(envio.LerRequisicao(primeira + corpo));
    EXPECT_EQ(envio.ChaveNfe(), "35261211222333000181550010000031011000031016");
    // The reader holds one note object for each layout and fills just the chosen one, so the empty
    // Id tells which road was not taken. For a 4.00 line, the 400 object's Id is filled (false ==
    // !true) and the other one's is empty.
    EXPECT_EQ(envio.oNfeAux400().NFe().InfNFe().Id().empty(), !layout400);
    EXPECT_EQ(envio.oNfeAux().NFe().InfNFe().Id().empty(), layout400);
  }
}

TEST_F(EnvioNfeXML, Layout310TakesKeyVersionIssuerAndRequestFields) {
  TEnvioNfeXML envio;
  envio.SetEmitente("99999999000191");
  ASSERT_NO_THROW(envio.LerRequisicao(Fixture310("venda-st.txt")));
  EXPECT_EQ(envio.ChaveNfe(), "35261211222333000181550010000031011000031016");
  EXPECT_EQ(envio.Versao(), "3.10");
  EXPECT_EQ(envio.Emitente(), "11222333000181");
  EXPECT_EQ(envio.Xml().rfind(
                "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"3.10\"", 0),
            0u);
  EXPECT_EQ(envio.Email(), "compras@cliente.com.br;fiscal@cliente.com.br");
  EXPECT_EQ(envio.Impressora(), "IMPRESSORA_EXPEDICAO");
  EXPECT_EQ(envio.Copia(), "2");
  TEnvioNfeXML cpf;
  cpf.SetEmitente("99999999000191");
  // No 1000 record is given, and the issuer is still taken from 2200.
  ASSERT_NO_THROW(cpf.LerRequisicao("0000;3.10;ENVIO\n2000;3.10;NFe1\n2200;12345678909;PRODUTOR"));
  EXPECT_EQ(cpf.Emitente(), "12345678909");
}

// Through the pipeline: the server's own catalogue reads the inbox row.
class EnvioNfeXMLPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's members are constructed before SetUp runs, so the test installation already
    // exists when the environment is created. The menu is built on that environment and therefore
    // comes second.
    ambiente = std::make_unique<TAmbienteServidor>(TContextoPrograma::Atual());
    menu = std::make_unique<TPexoMenu>(saida, agendador, *ambiente, CatalogoPexo());
    menu->FormShow({});
    // Drops what the start-up announced, so later searches and counts see only the events the test
    // itself causes.
    saida.eventos.clear();
  }
  void TearDown() override {
    // The menu was built with a reference to the environment, so it goes first.
    menu.reset();
    ambiente.reset();
  }
  std::string Coluna(const std::string& coluna) {
    // There is no where clause, so the answer is clear only while the table holds one row; tests
    // check the count or empty the table first. The text is spliced into the SQL, which lets a
    // caller pass an expression such as SITUACAO || '/' || CODIGO_STATUS.
    return instalacao.Valor("select " + coluna + " from QZEV_REQANDAMENTO");
  }

  TInstalacaoTeste instalacao;
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  std::unique_ptr<TAmbienteServidor> ambiente;
  std::unique_ptr<TPexoMenu> menu;
};

TEST_F(EnvioNfeXMLPipeline, EmissionRequestBecomesAWorkRowReadyToSign) {
  const std::string requisicao = Fixture("venda-normal.txt");
  const std::int64_t id = instalacao.InsereEntrada(requisicao.c_str(), "11222333000181@1@1");
  // Runs one intake pass directly, with no need to wait for a timer.
  menu->dmPexoServicos().BuscaRequisicoes();
  // STATUS 7 alone does not mean success: refused and retained requests end with it too. The work
  // row's columns tell the outcome.
  EXPECT_EQ(instalacao.StatusEntrada(id), 7);
  ASSERT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "1");
  // Converts the same request a second time, outside the pipeline, to get the expected XML. The
  // test then holds that intake stores the converter's output unchanged, without keeping a copy of
  // the XML here.
  TProcessaTXT400 conversao;
  conversao.SetMensagem(SeparaLinhas(requisicao));
  ASSERT_TRUE(Sucesso(conversao.MontaXml400()));
  EXPECT_EQ(Coluna("SITUACAO"), "0");
  EXPECT_EQ(Coluna("TIPO_KIND"), "ENVIO");
  EXPECT_EQ(Coluna("ID_ENVIO"), std::to_string(id));
  EXPECT_EQ(Coluna("XML_ORIGINAL"), conversao.Xml());
  EXPECT_EQ(Coluna("CHAVE_NFE"), "35261211222333000181550010000012341000012349");
  EXPECT_EQ(Coluna("VERSAO"), "4.00");
  EXPECT_EQ(Coluna("EMITENTE"), "11222333000181");
  EXPECT_EQ(Coluna("EMAIL_ENVIO"), "compras@cliente.com.br;fiscal@cliente.com.br");
  EXPECT_EQ(Coluna("IMPRESSORA"), "IMPRESSORA_EXPEDICAO");
  EXPECT_EQ(Coluna("COPIA"), "2");
  // The request is stored as it arrived, next to the XML made from it.
  EXPECT_EQ(Coluna("MSG_ENTRADA"), requisicao);
}

TEST_F(EnvioNfeXMLPipeline, Layout310RequestBecomesAWorkRowOfVersion310) {
  const std::string requisicao = Fixture310("devolucao.txt");
  const std::int64_t id = instalacao.InsereEntrada(requisicao.c_str(), "58321647000103@1@1");
  menu->dmPexoServicos().BuscaRequisicoes();
  EXPECT_EQ(instalacao.StatusEntrada(id), 7);
  ASSERT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "1");
  // The comparison needs the 3.10 converter, because the request's first line sends the pipeline
  // down that road.
  TProcessaTXT310 conversao;
  conversao.SetMensagem(SeparaLinhas(requisicao));
  ASSERT_TRUE(Sucesso(conversao.MontaXml310()));
  EXPECT_EQ(Coluna("SITUACAO"), "0");
  EXPECT_EQ(Coluna("XML_ORIGINAL"), conversao.Xml());
  EXPECT_EQ(Coluna("CHAVE_NFE"), "35261258321647000103550010000005561000005567");
  EXPECT_EQ(Coluna("VERSAO"), "3.10");
  EXPECT_EQ(Coluna("EMITENTE"), "58321647000103");
  EXPECT_EQ(Coluna("EMAIL_ENVIO"), "fiscal@tezmo.com.br");
  EXPECT_EQ(Coluna("COPIA"), "1");
}

// The copies the ERP asks for (record 10500) go to the printer as they
// stand: only 1 to 99 are taken, anything else is refused with its code.
TEST_F(EnvioNfeXMLPipeline, CopiesAreTakenFrom1To99AndAnythingElseIsRefused) {
  // The values sit on both sides of each limit: 1 and 99 pass, 0 and 100 do not. A refused row
  // shows COPIA 1, not the number asked for.
  const struct {
    const char* copias;
    const char* situacaoECodigo;  // of the work row
    const char* coluna;           // COPIA
  } casos[] = {
      {"1", "0/0", "1"},      {"99", "0/0", "99"},    {"0", "3/9017", "1"},
      {"100", "3/9017", "1"}, {"-1", "3/9017", "1"},  {"abc", "3/9017", "1"},
  };
  const std::string requisicao = Fixture("venda-normal.txt");
  const std::string registro = "10500;IMPRESSORA_EXPEDICAO;2";
  // Without this check, a fixture that lost the record would make replace throw out_of_range on
  // npos, which says much less about the cause.
  ASSERT_NE(requisicao.find(registro), std::string::npos);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.copias);
    // Leaves the current case as the only work row, as Coluna needs.
    instalacao.Executa("delete from QZEV_REQANDAMENTO");
    saida.eventos.clear();
    std::string texto = requisicao;
    // Works on a fresh copy of the request, so the record searched for is still there in every
    // case.
    texto.replace(texto.find(registro), registro.size(), std::string("10500;IMPRESSORA_EXPEDICAO;") + caso.copias);
    const std::int64_t id = instalacao.InsereEntrada(texto.c_str(), "11222333000181@1@1");
    menu->dmPexoServicos().BuscaRequisicoes();
    EXPECT_EQ(instalacao.StatusEntrada(id), 7);
    EXPECT_EQ(Coluna("SITUACAO || '/' || CODIGO_STATUS"), caso.situacaoECodigo);
    EXPECT_EQ(Coluna("COPIA"), caso.coluna);
    if (std::string(caso.situacaoECodigo) != "0/0") {
      const std::string motivo = std::string("Quantidade de cópias inválida (aceita de 1 a 99): [") + caso.copias + "]";
      EXPECT_EQ(Coluna("DESCR_STATUS"), motivo);
      // The output puts the code before the text, while the row keeps the two in separate columns.
      EXPECT_TRUE(saida.Contem("9017 - " + motivo));
    }
  }
}

TEST_F(EnvioNfeXMLPipeline, RequestThatDoesNotBuildGetsAWorkRowInErrorAndSaysWhy) {
  // The temporary string lives until the end of the whole statement, so its c_str() is valid
  // during the call.
  const std::int64_t id = instalacao.InsereEntrada((kCabecalho + "3001;1").c_str());
  menu->dmPexoServicos().BuscaRequisicoes();
  EXPECT_EQ(instalacao.StatusEntrada(id), 7);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "1");
  EXPECT_EQ(instalacao.Valor("select SITUACAO || '/' || CODIGO_STATUS from QZEV_REQANDAMENTO"), "3/9006");
  EXPECT_TRUE(
      saida.Contem("9006 - Erro ao montar XML da nota: Erro ao montar XML da nota - List "
                   "index out of bounds (-1)"));
  // The log keeps the converter's own failure under 9010, while the row and the output show 9006.
  EXPECT_NE(instalacao.LogDoDia().find("Erro Monta XML 4.00: [9010-"), std::string::npos);
}

// A work row that cannot be written, for a request read or refused alike,
// leaves the inbox row with its reads counted (1, 2) for the next tick, its
// STATUS as the ERP wrote it; after the third try it is retained (STATUS 7)
// and said so.
TEST_F(EnvioNfeXMLPipeline, AWorkRowThatCannotBeWrittenIsTriedThreeTimesThenTheRequestIsRetained) {
  // Blocks only inserts into the work table. The other writes still succeed, so the inbox status
  // and the read counter can change while every work row fails.
  instalacao.Executa(
      "create trigger recusa before insert on QZEV_REQANDAMENTO begin select raise(fail, 'disco cheio'); end");
  // One request that reads well and one that does not: both need a work row, so both must take the
  // same retry path.
  const std::int64_t lida = instalacao.InsereEntrada(Fixture("venda-normal.txt").c_str(), "11222333000181@1@1");
  const std::int64_t recusada = instalacao.InsereEntrada((kCabecalho + "3001;1").c_str());
  for (int tentativa = 1; tentativa <= 3; ++tentativa) {
    SCOPED_TRACE(tentativa);
    menu->dmPexoServicos().BuscaRequisicoes();
    for (const std::int64_t id : {lida, recusada}) {
      EXPECT_EQ(instalacao.StatusEntrada(id), tentativa < 3 ? 0 : 7);
      // Traced over the passes: the first gives STATUS 0 and count 1, the second 0 and 2, the
      // third STATUS 7 and an empty answer, since no count is left for a retained request.
      EXPECT_EQ(instalacao.Valor("select LEITURAS from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID",
                                 {{"ID", TValor::Inteiro(id)}}),
                tentativa < 3 ? std::to_string(tentativa) : "");
    }
    // The database's failure is said once for both; the daily log keeps
    // each request's line.
    EXPECT_EQ(saida.Conta("Falha no banco de configuração: [disco cheio] - Arquivo de conexão: "), 1)
        << ::testing::PrintToString(saida.Mensagens());
    EXPECT_EQ(saida.Conta("9020 - "), 0);
    const std::string log = instalacao.LogDoDia();
    // The log grows over the whole test, and each pass adds one line for each of the two requests:
    // 2, then 4, then 6. Searching on from onde + 1 keeps a match from being found again.
    int linhas = 0;
    for (std::size_t onde = log.find("Erro ao gravar requisiçao: ["); onde != std::string::npos;
         onde = log.find("Erro ao gravar requisiçao: [", onde + 1))
      ++linhas;
    EXPECT_EQ(linhas, 2 * tentativa);
  }
  for (const std::int64_t id : {lida, recusada})
    EXPECT_EQ(saida.Conta("Requisição do ERP não registrada após 3 tentativas; fica retida (STATUS 7) - Id: [" +
                          std::to_string(id) + "]"),
              1);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_REQANDAMENTO"), "0");
  // The second request's build failure is never announced, because the row that would carry it was
  // never written.
  EXPECT_EQ(saida.Conta("9006 - "), 0);
}

}  // namespace
