// The texts of the boxes that follow a rule.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "danfe/uDanfeCampos.h"
#include "danfe/uKelvoDanfe.h"

TEST(DanfeCampos, ProtocoloPorFormaDeEmissao) {
  const struct {
    const char* tpEmis;
    const char* nProt;
    const char* legenda;
    // nullopt means there is no text for the box, which is not the same as an empty one.
    std::optional<std::string> valor;
  } casos[] = {
      {"1", "135260001234567", "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135260001234567  14/12/2026 09:16:07"},
      {"1", "", "DADOS DA NF-E", std::nullopt},
      {"2", "", "DADOS DA NF-E", "3521.2345.6780.0010.0000.0000.0123.4561.2173"},
      {"2", "135260001234567", "PROTOCOLO DE AUTORIZAÇÃO DE USO", "3521.2345.6780.0010.0000.0000.0123.4561.2173"},
      {"5", "135260001234567", "DADOS DA NF-E", "135260001234567  14/12/2026 09:16:07"},
      {"5", "", "DADOS DA NF-E", std::nullopt},
      {"6", "135260001234567", "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135260001234567  14/12/2026 09:16:07"},
  };
  for (const auto& c : casos) {
    TDadosDanfe d;
    d.tpEmis = c.tpEmis;
    d.nProt = c.nProt;
    // The time is expected as written, 09:16:07, with no conversion from its -03:00 offset.
    d.dhRecbto = "2026-12-14T09:16:07-03:00";
    EXPECT_EQ(LegendaProtocolo(d), c.legenda) << c.tpEmis << "/" << c.nProt;
    // With tpEmis 2 the box shows the 36 digits passed here, in nine groups of four, even when a
    // protocol number exists. The other kinds show protocol and date, or nothing without a
    // protocol.
    EXPECT_EQ(TextoProtocolo(d, "352123456780001000000000012345612173"), c.valor) << c.tpEmis << "/" << c.nProt;
  }
}

TEST(DanfeCampos, EnderecosDoEmitenteEDoDestinatario) {
  TDadosDanfe d;
  d.enderEmit.xLgr = "RUA A";
  // A number "0" counts as none and a complement of blanks is dropped along with its separator. A
  // missing CEP, however, keeps the dash that follows it.
  d.enderEmit.nro = "0";
  d.enderEmit.xCpl = "   ";
  d.enderEmit.xBairro = "CENTRO";
  d.enderEmit.xMun = "SANTOS";
  d.enderEmit.UF = "SP";
  EXPECT_EQ(RuaEmitente(d), "RUA A");
  EXPECT_EQ(ComplementoBairroEmitente(d), "CENTRO");
  EXPECT_EQ(CepCidadeUfEmitente(d), " - SANTOS - SP");
  // The same record is filled in further, so the second round differs only by the number, the
  // complement and the CEP.
  d.enderEmit.nro = "S/N";
  d.enderEmit.xCpl = "SALA 2";
  d.enderEmit.CEP = "11010000";
  EXPECT_EQ(RuaEmitente(d), "RUA A, S/N");
  EXPECT_EQ(ComplementoBairroEmitente(d), "SALA 2 - CENTRO");
  EXPECT_EQ(CepCidadeUfEmitente(d), "11010-000 - SANTOS - SP");

  d.enderDest.xLgr = "RUA B";
  d.enderDest.nro = "0";
  EXPECT_EQ(EnderecoDestinatario(d), "RUA B");
  d.enderDest.nro = "100";
  d.enderDest.xCpl = "APTO 2";
  // The recipient's number follows a space, where the issuer's follows a comma.
  EXPECT_EQ(EnderecoDestinatario(d), "RUA B 100 - APTO 2");
  // An empty CEP must not come out as a lone mask dash.
  EXPECT_EQ(Cep(""), "");
}

TEST(DanfeCampos, DocumentoDoDestinatarioCpfPrimeiro) {
  TDadosDanfe d;
  EXPECT_EQ(DocumentoDestinatario(d), "");
  d.destCNPJ = "12345678000100";
  EXPECT_EQ(DocumentoDestinatario(d), "12.345.678/0001-00");
  // The CNPJ is still set here, so this shows that the CPF wins when both are present.
  d.destCPF = "12345678900";
  EXPECT_EQ(DocumentoDestinatario(d), "123.456.789-00");
}

TEST(DanfeCampos, DataEHoraDeSaida) {
  TDadosDanfe d;
  EXPECT_EQ(DataSaida(d), "");
  EXPECT_EQ(HoraSaida(d), "");
  // Date and time are cut from one field and keep the local time written in it.
  d.dhSaiEnt = "2026-12-14T16:45:30-03:00";
  EXPECT_EQ(DataSaida(d), "14/12/2026");
  EXPECT_EQ(HoraSaida(d), "16:45:30");
}

TEST(DanfeCampos, Transportador) {
  const struct {
    const char* modFrete;
    const char* frete;
  } casos[] = {
      {"0", "0-Emitente (CIF)"},
      {"1", "1-Destinatário (FOB)"},
      {"2", "2-Terceiros"},
      {"3", "3-Próprio Remetente"},
      {"4", "4-Próprio Destinatário"},
      {"9", "9-Sem Frete"},
      {"", ""},  // no code: nothing invented
  };
  for (const auto& c : casos) {
    TDadosDanfe d;
    d.modFrete = c.modFrete;
    EXPECT_EQ(FretePorConta(d), c.frete);
  }
  TDadosDanfe d;
  d.transpCNPJ = "44555666000177";
  EXPECT_EQ(DocumentoTransportador(d), "44.555.666/0001-77");
  // The CNPJ is cleared first, so this checks the CPF alone and says nothing about which one wins.
  d.transpCNPJ.clear();
  d.transpCPF = "12345678909";
  EXPECT_EQ(DocumentoTransportador(d), "123.456.789-09");
}

TEST(DanfeCampos, AvisoDeValorFiscal) {
  // The two spaces after the first asterisks are part of the expected text.
  const std::string semValor = "**  SEM VALOR FISCAL **";
  const struct {
    const char* tpAmb;
    const char* tpEmis;
    std::string aviso;
  } casos[] = {
      {"1", "1", ""},
      {"2", "1", semValor},
      {"1", "2", "DANFE em Contingência - impresso em decorrência de problemas técnicos"},
      {"2", "5", semValor + " DANFE em Contingência FS-DA - impresso em decorrência de problemas técnicos"},
      {"1", "4", "DANFE impresso em contingência - EPEC regularmente recebida pela Receita Federal do Brasil"},
      {"1", "6", "DANFE emitido em contingência SVC-AN"},
      {"2", "7", semValor + " DANFE emitido em contingência SVC-RS"},
      {"", "", semValor},
  };
  // The two notices are independent and joined by one space: tpAmb 2 with tpEmis 5 gives both. An
  // empty tpAmb is treated like 2, so a document that does not state its environment is marked as
  // having no fiscal value.
  for (const auto& c : casos) {
    TDadosDanfe d;
    d.tpAmb = c.tpAmb;
    d.tpEmis = c.tpEmis;
    EXPECT_EQ(AvisoValorFiscal(d), c.aviso) << c.tpAmb << "/" << c.tpEmis;
  }
  // "#" stands for a line break in the memo text.
  EXPECT_EQ(TextoMemo("A#B#C"), "A\nB\nC");
}

TEST(DanfeCampos, MarcaDaguaDeCancelamentoUmaSoRegra) {
  const std::string evento =
      tezmo::test::LeArquivo(tezmo::test::PastaFontes() + "/tests/fixtures/danfe/procEventoCancelamento.xml");
  // Each call changes a fresh copy of the fixture, so the cases do not build on each other. 18 is
  // the length of the replaced element, 7 + 3 + 8. The element must be there: replace() throws
  // when given the npos of a failed find().
  const auto comStat = [&evento](const std::string& cStat) {
    std::string t = evento;
    t.replace(t.find("<cStat>135</cStat>"), 18, "<cStat>" + cStat + "</cStat>");
    return t;
  };
  EXPECT_TRUE(DanfeCancelado(evento));
  EXPECT_TRUE(DanfeCancelado(comStat("136")));
  EXPECT_TRUE(DanfeCancelado(comStat("155")));
  // 135, 136 and 155 count as cancelled; another status does not, even on a cancellation event,
  // nor does an empty event.
  EXPECT_FALSE(DanfeCancelado(comStat("573")));
  EXPECT_FALSE(DanfeCancelado(""));
  std::string cce = evento;
  // The status stays 135 and only the event type changes, so the type must be checked as well. 27
  // is 10 + 6 + 11, the length of the element.
  cce.replace(cce.find("<tpEvento>110111</tpEvento>"), 27, "<tpEvento>110110</tpEvento>");
  EXPECT_FALSE(DanfeCancelado(cce));
}

// Phones of 8 to 11 digits masked by their length; any other as written.
TEST(DanfeCampos, TelefonePeloTamanho) {
  // The last four digits always follow the dash, and 10 or 11 digits put the first two in
  // parentheses. "(11) 3322" is nine characters long, like "987654321", yet stays as written: the
  // length counts only when all are digits.
  const struct {
    const char* fone;
    const char* texto;
  } casos[] = {
      {"33224455", "3322-4455"},           {"987654321", "98765-4321"},
      {"1133224455", "(11) 3322-4455"},    {"11987654321", "(11) 98765-4321"},
      {"11987654321234", "11987654321234"}, {"", ""},
      {"(11) 3322", "(11) 3322"},
  };
  for (const auto& c : casos) EXPECT_EQ(Telefone(c.fone), c.texto) << c.fone;
}
