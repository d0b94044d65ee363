// The intake of the ERP's requests with the build's own parsers, over a
// real SQLite configuration database: what it refuses before reading a
// text (no text, a company key of another form, a text beyond the bounds,
// a row whose reads never ended), what a parser refuses before anything is
// sent (a consultation without its key), and a text in the ERP's code page.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "EstradaEnvioTeste.h"
#include "ServidorComCatalogoTeste.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uLimitesEntrada.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uMensagem.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/tipos/envio/uTipoEnvio.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace tezmo::test;

namespace {

constexpr const char* kEmpresa = "11222333000181@1@1";
constexpr const char* kChave = "35261211222333000181550010000012341000012349";

std::string Venda() { return LeArquivo(PastaFontes() + "/tests/fixtures/txt400/venda-normal.txt"); }

class LimitesEntrada : public ServidorComCatalogo {
 protected:
  void SetUp() override { Inicia(CatalogoPexo()); }
  void Intake() { menu->dmPexoServicos().BuscaRequisicoes(); }
  std::string Trabalho(std::int64_t idEnvio, const std::string& colunas) {
    return instalacao.Valor("select " + colunas + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                            {{"ID", TValor::Inteiro(idEnvio)}});
  }
  int Trabalhos(std::int64_t idEnvio) { return std::stoi(Trabalho(idEnvio, "count(*)")); }
  void Finaliza() { menu->dmPexoServicos().ProcessaFinalizacao(); }
  std::vector<std::string> Linhas() {
    std::vector<std::string> linhas;
    for (const TLinhaSaida& linha : instalacao.LinhasSaida()) linhas.push_back(linha.documento);
    return linhas;
  }
};

// Each input the intake refuses before a parser reads it, or a parser
// refuses before anything is sent: the row is taken, its work row holds the
// code and the text and no message to send, and the kinds that answer the
// ERP answer it with one line.
TEST_F(LimitesEntrada, EachRefusedInputHasItsOwnTextAWorkRowWithNothingToSendAndOneLine) {
  const std::string grande = "0000;4.00;ENVIO\n" + std::string(kMaximoBytesRequisicao, 'X');
  std::string nuas = VendaComItens(1);
  for (int i = 0; i < 100000; ++i) nuas += "3000\n";
  // Requests of 4 MiB that each record would build into 838,000 objects.
  std::string pagamentos = Venda(), adicoes = Venda() + "3001\n";
  for (int i = 0; i < 838000; ++i) {
    pagamentos += "6510\n";
    adicoes += "3002\n";
  }
  // 100 DI of 999 additions each: within every group's maximum, more than
  // any message SEFAZ reads can hold.
  std::string aninhadas = Venda();
  for (int di = 0; di < 100; ++di) {
    aninhadas += "3001\n";
    for (int adi = 0; adi < 999; ++adi) aninhadas += "3002\n";
  }
  const struct {
    const char* nome;
    std::optional<std::string> arquivo;
    std::string empresa;
    std::string tipoKind;
    std::string codigo;
    std::string texto;  // DESCR_STATUS starts with it
    bool linha;         // the kind answers the ERP
    int status = 7;     // of the inbox row: a text beyond the bound is taken in its count, its row not written
  } casos[] = {
      {"null text", std::nullopt, kEmpresa, "DESCONHECIDO", "9006", "Requisição sem texto: ARQUIVO nulo", true},
      {"empty text", "", kEmpresa, "DESCONHECIDO", "9006", "Requisição sem texto: ARQUIVO vazio", true},
      {"line breaks only", "\r\n\n", kEmpresa, "DESCONHECIDO", "9006", "Requisição sem texto: ARQUIVO vazio", true},
      {"kind in lower case", "0000;4.00;envio\n1000;1", kEmpresa, "DESCONHECIDO", "9006",
       "Requisição sem tipo reconhecido na primeira linha: [0000,4.00,envio] - tipos aceitos (em maiúsculas): "
       "ENVIO, CANCELAMENTO, EVENTO, CONSULTA, INUTILIZACAO, IMPRESSAO, CANCINUT",
       true},
      {"bare CNPJ", Venda(), "11222333000181", "ENVIO", "9006",
       "Nenhuma empresa com a chave [11222333000181] - a chave é CNPJ@ID_SERVER@ID_INSTANCIA", true},
      {"key without instance", Venda(), "11222333000181@1@", "ENVIO", "9006",
       "Nenhuma empresa com a chave [11222333000181@1@] - a chave é CNPJ@ID_SERVER@ID_INSTANCIA", true},
      {"consultation without key", "0000;4.00;CONSULTA\n1100;2\n", kEmpresa, "CONSULTA", "9006",
       "Consulta sem chave de acesso: o registro 1000 não traz o campo Id", false},
      {"consultation with an empty key", "0000;4.00;CONSULTA\n1000;\n1100;2\n", kEmpresa, "CONSULTA", "9006",
       "Consulta sem chave de acesso", false},
      {"bytes beyond the bound", grande, kEmpresa, "ENVIO", "9014",
       "Requisição recusada: texto maior que o limite de [4.194.304] bytes - recebido: [4.194.320]", true, 0},
      {"items beyond SEFAZ's", VendaComItens(kMaximoItensNfe + 1), kEmpresa, "ENVIO", "9014",
       "Requisição recusada: NF-e com mais itens que o limite de [990] - recebido: [991]", true},
      {"bare item records beyond SEFAZ's", nuas, kEmpresa, "ENVIO", "9014",
       "Requisição recusada: NF-e com mais itens que o limite de [990] - recebido: [100.001]", true},
      {"payments beyond the schema's", pagamentos, kEmpresa, "ENVIO", "9014",
       "Requisição recusada: NF-e com mais ocorrências do grupo [detPag] que o limite de [100] do schema - "
       "recebido: [101]",
       true},
      {"additions of a DI beyond the schema's", adicoes, kEmpresa, "ENVIO", "9014",
       "Requisição recusada: NF-e com mais ocorrências do grupo [adi] que o limite de [999] do schema - "
       "recebido: [1.000]",
       true},
      {"additions beyond what a message holds", aninhadas, kEmpresa, "ENVIO", "9014",
       "Requisição recusada: NF-e com mais ocorrências do grupo [adi] que as [8.393] que cabem na mensagem de "
       "500 KB da SEFAZ - recebido: [99.900]",
       true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    instalacao.Executa("delete from qzevsaida");
    saida.eventos.clear();
    const std::int64_t id = instalacao.InsereEntrada(caso.arquivo ? caso.arquivo->c_str() : nullptr, caso.empresa);
    Intake();
    EXPECT_EQ(instalacao.StatusEntrada(id), caso.status);
    EXPECT_EQ(instalacao.Valor("select LEITURAS from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID",
                               {{"ID", TValor::Inteiro(id)}}),
              caso.status == 7 ? "" : "7");
    ASSERT_EQ(Trabalhos(id), 1);
    EXPECT_EQ(Trabalho(id, "TIPO_KIND || '/' || CODIGO_STATUS"), caso.tipoKind + "/" + caso.codigo);
    EXPECT_EQ(Trabalho(id, "DESCR_STATUS").rfind(caso.texto, 0), 0u) << Trabalho(id, "DESCR_STATUS");
    EXPECT_EQ(Trabalho(id, "SITUACAO"), caso.linha ? (caso.tipoKind == "ENVIO" ? "3" : "8") : "3");
    EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0") << "nothing to send";
    EXPECT_EQ(saida.Conta(caso.codigo + " - " + caso.texto), 1) << ::testing::PrintToString(saida.Mensagens());
    Finaliza();
    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), caso.linha ? 1u : 0u);
    if (caso.linha) {
      const auto campos = Campos(linhas[0]);
      ASSERT_GT(campos.size(), 8u) << linhas[0];
      EXPECT_EQ(campos[3], std::to_string(id)) << "the ERP finds its request by ID_ENVIO: " << linhas[0];
      EXPECT_EQ(campos[7], caso.codigo) << linhas[0];
      EXPECT_EQ(campos[8].rfind(MontaLinhaRetorno({caso.texto}), 0), 0u) << linhas[0];
    }
  }
  // The text beyond the bound is not kept on its row: its first line is.
  EXPECT_EQ(instalacao.Valor("select MSG_ENTRADA from QZEV_REQANDAMENTO where CODIGO_STATUS = 9014 and "
                             "DESCR_STATUS like '%bytes%'"),
            "0000;4.00;ENVIO");
}

// An NFC-e would go to the NF-e's authorisation without its QR code, and an
// NF-e beyond SEFAZ's message would be refused unread: both are refused
// once built, with their key, and nothing kept to send.
TEST_F(LimitesEntrada, AnNfceAndAnNfeBeyondSefazsMessageAreRefusedOnceBuilt) {
  std::string nfce = Venda();
  nfce.replace(nfce.find(";55;1;1234;"), 4, ";65;");
  const struct {
    const char* nome;
    std::string arquivo;
    std::string codigo;
    std::string texto;
  } casos[] = {
      {"an NFC-e", nfce, "9006",
       "Requisição recusada: este sistema emite somente NF-e modelo 55 (a NFC-e, modelo 65, não) - modelo "
       "recebido: [65]"},
      {"an NF-e beyond SEFAZ's message", VendaComItens(600, std::string(500, 'L')), "9014",
       "NF-e não enviada: mensagem maior que o limite de [512.000] bytes da SEFAZ (rejeição 214) - NF-e sem "
       "assinatura: ["},
      {"the sale's 990 items", VendaComItens(kMaximoItensNfe), "9014",
       "NF-e não enviada: mensagem maior que o limite de [512.000] bytes da SEFAZ (rejeição 214) - NF-e sem "
       "assinatura: ["},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    instalacao.Executa("delete from qzevsaida");
    const std::int64_t id = instalacao.InsereEntrada(caso.arquivo.c_str(), kEmpresa);
    Intake();
    EXPECT_EQ(Trabalho(id, "TIPO_KIND || '/' || SITUACAO || '/' || CODIGO_STATUS"), "ENVIO/3/" + caso.codigo);
    EXPECT_EQ(Trabalho(id, "DESCR_STATUS").rfind(caso.texto, 0), 0u) << Trabalho(id, "DESCR_STATUS");
    EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0") << "nothing to send";
    Finaliza();
    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    const auto campos = Campos(linhas[0]);
    ASSERT_GT(campos.size(), 8u) << linhas[0];
    EXPECT_EQ(campos[3], kChave) << linhas[0];
    EXPECT_EQ(campos[7], caso.codigo) << linhas[0];
    EXPECT_EQ(campos[8].rfind(MontaLinhaRetorno({caso.texto}), 0), 0u) << linhas[0];
  }
}

// A voiding of NFC-e numbers would go to the NF-e's voiding service: it is
// refused before anything is sent, its reason naming the model.
TEST_F(LimitesEntrada, AVoidingOfNfceNumbersIsRefused) {
  const std::int64_t id = instalacao.InsereEntrada(
      "0000;4.00;INUTILIZACAO\n1000;ID35261122233300018165001000000010000000012\n1100;2;INUTILIZAR;35;26;"
      "11222333000181;65;1;10;12;Falha no sistema de faturamento\n",
      kEmpresa);
  Intake();
  const std::string motivo =
      "Registro 1100, campo mod: esperado 55 (este sistema emite somente NF-e modelo 55: a NFC-e, modelo 65, não), "
      "recebido [65]";
  EXPECT_EQ(Trabalho(id, "TIPO_KIND || '/' || CODIGO_STATUS"), "INUTILIZACAO/9006");
  EXPECT_EQ(Trabalho(id, "DESCR_STATUS").rfind(motivo, 0), 0u) << Trabalho(id, "DESCR_STATUS");
  EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0") << "nothing to send";
  Finaliza();
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find(MontaLinhaRetorno({motivo})), std::string::npos) << linhas[0];
}

// Within the bounds is read: the most items SEFAZ takes pass the intake's
// bounds, the NF-e of as many of the sale's items as SEFAZ's message holds is
// read, and a text just at the byte bound passes them. The sale's 990 items
// make an NF-e beyond that message.
TEST_F(LimitesEntrada, AnEmissionOfTheItemsSefazTakesIsRead) {
  const std::string venda = VendaComItens(500);
  ASSERT_LT(VendaComItens(kMaximoItensNfe).size(), kMaximoBytesRequisicao);
  EXPECT_EQ(ItensDaEmissao(VendaComItens(kMaximoItensNfe)), static_cast<std::size_t>(kMaximoItensNfe));
  const TCatalogoPexo catalogo = CatalogoSemPassos();
  const TTipoRequisicao* envio = catalogo.DoTipoKind("ENVIO");
  const TTipoRequisicao* evento = catalogo.DoTipoKind("EVENTO");
  EXPECT_FALSE(ForaDosLimites(VendaComItens(kMaximoItensNfe), envio));
  EXPECT_TRUE(ForaDosLimites(VendaComItens(kMaximoItensNfe + 1), envio));
  EXPECT_FALSE(ForaDosLimites(VendaComItens(kMaximoItensNfe + 1), evento)) << "items bound emissions only";
  EXPECT_FALSE(ForaDosLimites(std::string(kMaximoBytesRequisicao, 'X'), envio));
  EXPECT_TRUE(ForaDosLimites(std::string(kMaximoBytesRequisicao + 1, 'X'), evento));
  EXPECT_TRUE(ForaDosLimites(std::string(kMaximoBytesRequisicao + 1, 'X'), nullptr));
  const std::int64_t id = instalacao.InsereEntrada(venda.c_str(), kEmpresa);
  Intake();
  EXPECT_EQ(instalacao.StatusEntrada(id), 7);
  EXPECT_EQ(Trabalho(id, "SITUACAO || '/' || CODIGO_STATUS"), "0/0");
  EXPECT_EQ(Trabalho(id, "CHAVE_NFE"), kChave);
}

// The intake counts an emission's items as its reader builds them, however
// the item lines are written: each case adds lines to a sale of two items,
// and the count is both the expected one and the reader's own.
TEST(ItensDaEmissao, CountsTheItemsTheReaderBuilds) {
  const PastaProgramaTemporaria programa;  // the reader logs what it could not build
  const std::string venda = VendaComItens(2);
  const auto comQuebra = [&](const std::string& quebra) {
    std::string texto;
    PercorreLinhas(venda, [&](std::string_view linha) { texto.append(linha).append(quebra); });
    return texto;
  };
  const struct {
    const char* nome;
    std::string texto;
    std::size_t itens;
  } casos[] = {
      {"LF", venda, 2},
      {"CR LF", comQuebra("\r\n"), 2},
      {"CR", comQuebra("\r"), 2},
      {"bare ids", venda + "3000\n3000\n3000\n", 5},
      {"bare id on the last line, no break", venda + "3000", 3},
      {"bare id after CR LF and empty lines", venda + "\r\n\r\n3000\r\n", 3},
      {"empty fields", venda + "3000;;;;\n3000;\n", 4},
      {"blanks around the id (no record the reader knows)", venda + " 3000 ;1\n3000 ;1\n 3000\n", 2},
      {"a tab after the id", venda + "3000\t;1\n", 2},
      {"the id inside another line", venda + "X3000;4\n2100;3000;\n30000;1\n", 2},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(ItensDaEmissao(caso.texto), caso.itens);
    TProcessaTXT400 leitor;
    leitor.SetMensagem(SeparaLinhas(caso.texto));
    static_cast<void>(leitor.MontaXml400());  // the items are read whether or not the NF-e builds
    EXPECT_EQ(static_cast<std::size_t>(leitor.oNfeAux400().NFe().InfNFe().Det().GetCount()), caso.itens);
  }
}

// Each repeatable group one beyond its schema's maximum in its holder, in
// bare lines after the sale's own, is refused naming the group, in both
// layouts and whatever the line breaks; other kinds' texts are not counted.
TEST(GruposDaEmissao, EachGroupBeyondItsMaximumIsRefusedNamingItWhateverTheLineBreaks) {
  const TCatalogoPexo catalogo = CatalogoSemPassos();
  const TTipoRequisicao* envio = catalogo.DoTipoKind("ENVIO");
  const struct {
    const char* leiaute;
    std::string venda;
    const TLayoutTxt& lista;
  } leiautes[] = {
      {"4.00", Venda(), QzevTxtEnvio400()},
      {"3.10", LeArquivo(PastaFontes() + "/tests/fixtures/txt310/venda-st.txt"), QzevTxtEnvio()},
  };
  for (const auto& leiaute : leiautes) {
    for (const TGrupoRepetido& grupo : GruposRepetidosDoLayout(leiaute.lista)) {
      if (grupo.registros.empty() || grupo.grupo == "det") continue;
      for (const std::string quebra : {"\n", "\r\n"}) {
        SCOPED_TRACE(std::string(leiaute.leiaute) + " " + std::string(grupo.grupo) + (quebra == "\n" ? " LF" : " CRLF"));
        std::string texto = leiaute.venda;
        if (!grupo.campo.empty()) {
          // One item whose field holds one code more than the maximum.
          texto += grupo.registros.front();
          for (int i = 0; i < leiaute.lista.PosicaoCampo(grupo.registros.front(), grupo.campo); ++i) texto += ";";
          for (int i = 0; i <= grupo.maximo; ++i) texto += i == 0 ? "AA0001" : "##AA0001";
          texto += quebra;
        } else {
          if (!grupo.abremGrupoPai.empty()) texto += std::string(grupo.abremGrupoPai.back()) + quebra;
          for (int i = 0; i <= grupo.maximo; ++i) texto += std::string(grupo.registros.front()) + quebra;
        }
        const auto recusa = ForaDosLimites(texto, envio);
        ASSERT_TRUE(recusa);
        EXPECT_EQ(recusa->Codigo(), TCodigoPexo::cpForaDosLimites);
        EXPECT_NE(std::string(recusa->what()).find("grupo [" + std::string(grupo.grupo) + "]"), std::string::npos)
            << recusa->what();
        EXPECT_FALSE(ForaDosLimites(texto, catalogo.DoTipoKind("EVENTO")));
      }
    }
  }
}

// A row's reads are counted (1, 2, 3: the reads begun) before its text is
// read, in the intake's own table; an earlier version counted them in
// STATUS. One whose earlier reads never ended is read again while reads
// are left; after the last it is refused unread, with a line that says so.
// Either way the row is taken in its STATUS and its count is gone.
TEST_F(LimitesEntrada, ARowWhoseReadsNeverEndedIsReadAgainUpToThreeTimesThenRefused) {
  const struct {
    const char* nome;
    int status;
    std::optional<int> leituras;
    bool recusada;
  } casos[] = {
      {"read twice", 0, 2, false},
      {"read twice by an earlier version", 2, std::nullopt, false},
      {"read three times", 0, 3, true},
      {"read three times by an earlier version", 3, std::nullopt, true},
  };
  std::vector<std::int64_t> ids;
  for (const auto& caso : casos) {
    const std::int64_t id = instalacao.InsereEntrada(Venda().c_str(), kEmpresa);
    ids.push_back(id);
    instalacao.Executa("update qzeventrada set STATUS = :S where ID_ENVIO = :ID",
                       {{"S", TValor::Inteiro(caso.status)}, {"ID", TValor::Inteiro(id)}});
    if (caso.leituras)
      instalacao.Executa("insert into QZEV_LEITURA_ENTRADA (ID_ENVIO, LEITURAS) values (:ID, :L)",
                         {{"ID", TValor::Inteiro(id)}, {"L", TValor::Inteiro(*caso.leituras)}});
  }
  Intake();
  const std::string motivo =
      "Requisição recusada: a leitura do texto foi interrompida (o servidor parou enquanto a lia) em [3] leituras "
      "seguidas - não será lida de novo";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(casos[i].nome);
    EXPECT_EQ(instalacao.StatusEntrada(ids[i]), 7);
    EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID",
                               {{"ID", TValor::Inteiro(ids[i])}}),
              "0");
    if (!casos[i].recusada) {
      EXPECT_EQ(Trabalho(ids[i], "SITUACAO || '/' || CODIGO_STATUS"), "0/0");
      continue;
    }
    EXPECT_EQ(Trabalho(ids[i], "TIPO_KIND || '/' || SITUACAO || '/' || CODIGO_STATUS"), "ENVIO/3/9015");
    EXPECT_EQ(Trabalho(ids[i], "DESCR_STATUS"), motivo);
    EXPECT_EQ(Trabalho(ids[i], "coalesce(length(XML_ORIGINAL), 0)"), "0") << "not parsed";
    EXPECT_EQ(Trabalho(ids[i], "MSG_ENTRADA"), PrimeiraLinha(Venda())) << "read only as far as its first line";
  }
  EXPECT_EQ(saida.Conta("9015 - " + motivo), 2);
  Finaliza();
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 2u);
  for (const auto& linha : linhas) EXPECT_EQ(Campos(linha)[7], "9015");
  // Rows of the other states are not the intake's, nor rows taken in their
  // count.
  const std::int64_t tomada = instalacao.InsereEntrada(Venda().c_str(), kEmpresa);
  instalacao.Executa("update qzeventrada set STATUS = 7 where ID_ENVIO = :ID", {{"ID", TValor::Inteiro(tomada)}});
  const std::int64_t naLeitura = instalacao.InsereEntrada(Venda().c_str(), kEmpresa);
  instalacao.Executa("insert into QZEV_LEITURA_ENTRADA (ID_ENVIO, LEITURAS) values (:ID, 7)",
                     {{"ID", TValor::Inteiro(naLeitura)}});
  Intake();
  EXPECT_EQ(Trabalhos(tomada), 0);
  EXPECT_EQ(Trabalhos(naLeitura), 0);
  EXPECT_EQ(instalacao.StatusEntrada(naLeitura), 0);
}

// The ERP's text in its own code page reads as the same text in UTF-8: the
// cleaning of every value folds its accents alike, and the NF-e is the same.
TEST_F(LimitesEntrada, AWindows1252RequestGivesTheSameNfeAsItsUtf8Twin) {
  std::string utf8 = Venda();
  const std::string natureza = "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS";
  utf8.replace(utf8.find(natureza), natureza.size(), "VENDA DE PÃO E CAFÉ");
  std::string ansi = utf8;
  ansi.replace(ansi.find("PÃO E CAFÉ"), std::string("PÃO E CAFÉ").size(), "P\xC3O E CAF\xC9");
  const std::int64_t idUtf8 = instalacao.InsereEntrada(utf8.c_str(), kEmpresa);
  const std::int64_t idAnsi = instalacao.InsereEntrada(ansi.c_str(), kEmpresa);
  Intake();
  const std::string xml = Trabalho(idUtf8, "XML_ORIGINAL");
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(SeparaTagXml(xml, "natOp", false), "VENDA DE PAO E CAFE");
  EXPECT_EQ(Trabalho(idAnsi, "XML_ORIGINAL"), xml);
  EXPECT_EQ(Trabalho(idAnsi, "MSG_ENTRADA"), utf8) << "the request is kept as the text the ERP wrote";
}

}  // namespace
