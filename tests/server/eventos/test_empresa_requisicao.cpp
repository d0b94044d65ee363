// A request belongs to the company of its inbox row (ID_EMPRESA). Two
// companies of the same server and instance, both with their certificates
// loaded by the running server: a text filed under one that names the other
// as its author (issuer, event's or voiding's CNPJ, the key's for a
// cancellation), or names no company at all, is refused at the intake
// before anything is signed, and its one line goes to the inbox row's key.
// The same request filed under the company it names is sent as always.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "EstradaEnvioTeste.h"
#include "foundation/texto/uPexoCodigos.h"

using namespace tezmo::test;

namespace {

constexpr const char* kEmpresaA = kCnpjEmpresa;  // the inbox row's company
constexpr const char* kEmpresaB = kCnpj310;      // another company of the same server and instance
constexpr const char* kChaveB = kChave310;       // an NF-e issued by B

// The records that name a request's author, and the requests made of them
// (a record given twice names two authors).
std::string Autor2100(const std::string& autor, const std::string& chave) {
  return "2100;ID110110" + chave + "01;35;2;" + autor + ";" + chave + ";2024-12-10T10:15:30-03:00;110110;1;1.00\n";
}
std::string Autor1100Cancelamento(const std::string& chave) {
  return "1100;2;CANCELAR;" + chave + ";135240000000001;Cancelamento por erro de digitacao\n";
}
std::string Autor1100Inutilizacao(const std::string& cnpj) {
  return "1100;2;INUTILIZAR;35;24;" + cnpj + ";55;1;100;100;Numeracao pulada por erro do sistema\n";
}
std::string Autor0000CanInu(const std::string& chave) {
  return "0000;CANCINUT;" + chave + ";Cancelamento por erro de digitacao;Inutilizacao por erro de digitacao\n";
}

std::string EventoDe(const std::string& autores) {
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n" + autores +
         "3000;1.00;Carta de Correcao;Endereco de entrega corrigido\n";
}
std::string Evento(const std::string& autor, const std::string& chave = kChaveB) {
  return EventoDe(Autor2100(autor, chave));
}
std::string CancelamentoDe(const std::string& autores) { return "0000;4.00;CANCELAMENTO\n1000;1\n" + autores; }
std::string Cancelamento(const std::string& chave) { return CancelamentoDe(Autor1100Cancelamento(chave)); }
// A voiding whose Id names `cnpj`, as its 1100 must.
std::string InutilizacaoDe(const std::string& autores, const std::string& cnpj = kEmpresaA) {
  return "0000;4.00;INUTILIZACAO\n1000;ID3524" + cnpj + "55001000000100000000100\n" + autores;
}
std::string Inutilizacao(const std::string& cnpj) {
  return InutilizacaoDe(Autor1100Inutilizacao(cnpj), cnpj.empty() ? std::string(kEmpresaA) : cnpj);
}
std::string CanInu(const std::string& chave) { return Autor0000CanInu(chave); }

class EmpresaDaRequisicao : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both certificates are loaded by the server's activation.
    estrada.InsereEmpresa(kEmpresaA, false);
    estrada.InsereEmpresa(kEmpresaB, false);
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00'",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evtuf", "NFeRecepcaoEvento4"))}});
    estrada.Instalacao().Executa(
        "update QZEV_WEBSERVICE set HOM_NFEINUTILIZACAO = :URL, HOM_NFEINUTILIZACAO_VER = '4.00'",
        {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "aut", "NFeInutilizacao4"))}});
  }

  // The companies the ERP's lines were written under, with how many each.
  std::map<std::string, int> LinhasPorEmpresa() {
    std::map<std::string, int> linhas;
    for (const auto& l : estrada.Instalacao().Consulta("select ID_EMPRESA from qzevsaida").linhas)
      ++linhas[l[0].AsString()];
    return linhas;
  }
  std::string Coluna(std::int64_t idEnvio, const std::string& coluna) {
    return estrada.Instalacao().Valor("select " + coluna + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                                      {{"ID", TValor::Inteiro(idEnvio)}});
  }

  TEstradaEnvio estrada;
};

TEST_F(EmpresaDaRequisicao, ATextNamingAnotherCompanyIsRefusedBeforeSigningAndAnsweredUnderTheInboxRowsKey) {
  const struct {
    const char* caso;
    std::string texto;
    std::string autor;  // as the refusal names it
    // The field a malformed author is refused by (none: refused as another
    // company's).
    std::string campo = "";
  } casos[] = {
      {"emission by B", LeArquivo(PastaFontes() + "/tests/fixtures/txt400/venda-normal.txt"), kEmpresaB},
      {"event by B", Evento(kEmpresaB), kEmpresaB},
      {"cancellation of B's key", Cancelamento(kChaveB), kEmpresaB},
      {"voiding by B", Inutilizacao(kEmpresaB), kEmpresaB},
      {"cancel-or-void of B's key", CanInu(kChaveB), kEmpresaB},
      // CNPJ fields changed by a fuzzer: refused by the field, answered under
      // the inbox row's key all the same.
      {"event by \"mp\"", Evento("mp"), "mp", "Registro 2100, campo CNPJ_CPF: esperado"},
      {"event by no one", Evento(""), "", "Registro 2100, campo CNPJ_CPF: esperado"},
      {"voiding by no one", Inutilizacao(""), "", "Registro 1100, campo CNPJ: esperado"},
      {"cancellation of a short key", Cancelamento("3517031122"), "1122", "Registro 1100, campo chNFe: esperado"},
  };
  const std::string empresaA = std::string(kEmpresaA) + "@1@1";
  std::vector<std::int64_t> recusadas;
  for (const auto& caso : casos) recusadas.push_back(estrada.Instalacao().InsereEntrada(caso.texto.c_str(), empresaA));
  // The same event filed under the company it names is sent as always.
  const std::int64_t legitima =
      estrada.Instalacao().InsereEntrada(Evento(kEmpresaB).c_str(), std::string(kEmpresaB) + "@1@1");

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  const auto& requisicoes = estrada.Sefaz().Requisicoes();
  ASSERT_EQ(requisicoes.size(), 1u) << "only the legitimate event reaches SEFAZ";
  EXPECT_NE(requisicoes[0].Mensagem.find(std::string("<CNPJ>") + kEmpresaB + "</CNPJ>"), std::string::npos);
  EXPECT_EQ(Coluna(legitima, "EMITENTE"), kEmpresaB);
  EXPECT_EQ(Coluna(legitima, "CODIGO_STATUS"), "135");

  EXPECT_EQ(LinhasPorEmpresa(), (std::map<std::string, int>{{empresaA, int(std::size(casos))},
                                                            {std::string(kEmpresaB) + "@1@1", 1}}));
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].caso);
    EXPECT_EQ(estrada.Instalacao().StatusEntrada(recusadas[i]), 7);
    EXPECT_EQ(Coluna(recusadas[i], "SITUACAO"), "9");
    const bool divergente = casos[i].campo.empty();
    EXPECT_EQ(Coluna(recusadas[i], "CODIGO_STATUS"),
              std::to_string(Numero(divergente ? TCodigoPexo::cpEmpresaDivergente : TCodigoPexo::cpMontagemXml)));
    EXPECT_EQ(Coluna(recusadas[i], "EMITENTE"), kEmpresaA);
    EXPECT_EQ(Coluna(recusadas[i], "ID_SERVER") + "@" + Coluna(recusadas[i], "ID_INSTANCIA"), "1@1");
    const std::string recusa =
        divergente ? "Requisição recusada: o CNPJ informado na requisição não é o da empresa que a enviou - "
                     "CNPJ informado: [" + casos[i].autor + "] - Empresa: [" + kEmpresaA + "]"
                   : casos[i].campo;
    EXPECT_NE(Coluna(recusadas[i], "DESCR_STATUS").find(recusa), std::string::npos)
        << Coluna(recusadas[i], "DESCR_STATUS");
  }
}

}  // namespace

namespace {

// A record that names the author given twice, another company's first and
// the inbox row's company's last, is refused by the record before anything
// is signed or sent: whichever copy the message took, the company check
// would have judged one and SEFAZ seen the other. Each kind beside it:
// another company's record alone is still refused as such (9016), and the
// inbox row's company's alone is served by SEFAZ's stand-in.
TEST_F(EmpresaDaRequisicao, AnAuthorRecordGivenTwiceIsRefusedByTheRecordAndNothingIsSent) {
  const struct {
    const char* caso;
    const char* registro;  // the record repeated
    std::string repetido;  // B's record, then A's
    std::string deB;       // B's record alone
    std::string deA;       // A's record alone
    std::string enviado;   // what the stand-in takes of A's request
    std::string servida;   // SEFAZ's answer to it
  } casos[] = {
      {"correction letter", "2100", EventoDe(Autor2100(kEmpresaB, kChaveB) + Autor2100(kEmpresaA, kChave400)),
       Evento(kEmpresaB), Evento(kEmpresaA, kChave400), "envEvento", "135"},
      {"voiding", "1100", InutilizacaoDe(Autor1100Inutilizacao(kEmpresaB) + Autor1100Inutilizacao(kEmpresaA)),
       Inutilizacao(kEmpresaB), Inutilizacao(kEmpresaA), "inutNFe", "102"},
      {"cancel-or-void", "0000", Autor0000CanInu(kChaveB) + Autor0000CanInu(kChave400), CanInu(kChaveB),
       CanInu(kChave400), "consSitNFe", "102"},
      {"cancellation", "1100", CancelamentoDe(Autor1100Cancelamento(kChaveB) + Autor1100Cancelamento(kChave400)),
       Cancelamento(kChaveB), Cancelamento(kChave400), "envEvento", "135"},
  };
  const std::string empresaA = std::string(kEmpresaA) + "@1@1";
  struct TRecusa {
    std::string caso;
    std::int64_t idEnvio;
    TCodigoPexo codigo;
    std::string texto;
  };
  std::vector<TRecusa> recusas;
  for (const auto& caso : casos) {
    recusas.push_back({std::string(caso.caso) + " by B then A",
                       estrada.Instalacao().InsereEntrada(caso.repetido.c_str(), empresaA), TCodigoPexo::cpMontagemXml,
                       std::string("Registro ") + caso.registro + " repetido"});
    recusas.push_back({std::string(caso.caso) + " by B", estrada.Instalacao().InsereEntrada(caso.deB.c_str(), empresaA),
                       TCodigoPexo::cpEmpresaDivergente,
                       std::string("CNPJ informado: [") + kEmpresaB + "] - Empresa: [" + kEmpresaA + "]"});
  }
  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
  // One line for each, under the inbox row's key.
  EXPECT_EQ(LinhasPorEmpresa(), (std::map<std::string, int>{{empresaA, int(recusas.size())}}));
  for (const TRecusa& recusa : recusas) {
    SCOPED_TRACE(recusa.caso);
    EXPECT_EQ(Coluna(recusa.idEnvio, "SITUACAO"), "9");
    EXPECT_EQ(Coluna(recusa.idEnvio, "CODIGO_STATUS"), std::to_string(Numero(recusa.codigo)));
    EXPECT_NE(Coluna(recusa.idEnvio, "DESCR_STATUS").find(recusa.texto), std::string::npos)
        << Coluna(recusa.idEnvio, "DESCR_STATUS");
  }

  // The same requests with the inbox row's company's record alone are sent.
  std::vector<std::int64_t> servidas;
  for (const auto& caso : casos) servidas.push_back(estrada.Instalacao().InsereEntrada(caso.deA.c_str(), empresaA));
  estrada.TiqueDoServidor(saida);
  const auto requisicoes = estrada.Sefaz().Requisicoes();
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].caso);
    EXPECT_EQ(Coluna(servidas[i], "EMITENTE"), kEmpresaA);
    EXPECT_EQ(Coluna(servidas[i], "SITUACAO"), "9");
    EXPECT_EQ(Coluna(servidas[i], "CODIGO_STATUS"), casos[i].servida) << Coluna(servidas[i], "DESCR_STATUS");
    EXPECT_TRUE(std::any_of(requisicoes.begin(), requisicoes.end(), [&](const auto& r) {
      return r.RaizMensagem == casos[i].enviado;
    }));
  }
  for (const auto& r : requisicoes) EXPECT_EQ(r.Mensagem.find(kEmpresaB), std::string::npos) << r.Mensagem;
}

// Every line goes under the inbox row's own ID_EMPRESA, byte for byte, and
// its fields are of the row's company: a key the intake refuses, a key of
// no company, a key with trailing blanks (as a CHAR column gives it back),
// and a text naming another company's author, whose refusal carries the
// authority (cOrgao) of the row's company, not of the author's.
TEST_F(EmpresaDaRequisicao, EachLineGoesUnderTheInboxRowsKeyAsItStandsWithTheRowCompanysFields) {
  estrada.Instalacao().Executa(
      "insert into QZEV_ESTADOS (COD_UF, DES_UF, WS_AUTORIZACAO, WS_EVENTOS, WS_EPEC, WS_SVC, WS_EVENTO_UF)"
      " values (41, 'PR', 1, 1, 1, 2, 1)");
  estrada.Instalacao().Executa("update QZEV_EMPRESAS set COD_UF = 41 where CNPJ = :C",
                               {{"C", TValor::Texto(kEmpresaA)}});
  const std::string a = kEmpresaA;
  const struct {
    const char* caso;
    std::string empresa;  // the inbox row's ID_EMPRESA
    std::string texto;
    TCodigoPexo codigo;
    std::string cOrgao;  // the line's field 4
  } casos[] = {
      {"bare CNPJ", a, Evento(kEmpresaA), TCodigoPexo::cpMontagemXml, ""},
      {"a fourth field", a + "@1@1@9", Evento(kEmpresaA), TCodigoPexo::cpMontagemXml, ""},
      {"a key of no company", "99999999000191@1@1", Evento("99999999000191"), TCodigoPexo::cpSemCertificado,
       "0"},
      {"trailing blanks", a + "@1@1   ", Evento(kEmpresaA), TCodigoPexo::cpSemCertificado, "0"},
      {"another company's author", a + "@1@1", Evento(kEmpresaB), TCodigoPexo::cpEmpresaDivergente, "41"},
  };
  std::vector<std::int64_t> ids;
  for (const auto& caso : casos) ids.push_back(estrada.Instalacao().InsereEntrada(caso.texto.c_str(), caso.empresa));

  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);

  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty()) << "nothing reaches SEFAZ";
  const TResultado linhas = estrada.Instalacao().Consulta("select ID_EMPRESA, DOCUMENTDATA from qzevsaida");
  ASSERT_EQ(linhas.linhas.size(), std::size(casos));
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].caso);
    EXPECT_EQ(Coluna(ids[i], "CODIGO_STATUS"), std::to_string(Numero(casos[i].codigo)));
    // The event's line names the key the text named, or the request's
    // ID_ENVIO when it was refused before its key was read.
    const std::string chave = casos[i].codigo == TCodigoPexo::cpMontagemXml ? std::to_string(ids[i]) : kChaveB;
    bool achada = false;
    for (const auto& l : linhas.linhas) {
      const std::vector<std::string> campos = Campos(l[1].AsString());
      if (campos.size() != 15 || campos[6] != chave || campos[4] != std::to_string(Numero(casos[i].codigo)))
        continue;
      if (casos[i].codigo != TCodigoPexo::cpMontagemXml && l[0].AsString() != casos[i].empresa) continue;
      achada = true;
      EXPECT_EQ(l[0].AsString(), casos[i].empresa);
      EXPECT_EQ(campos[3], casos[i].cOrgao);
    }
    EXPECT_TRUE(achada) << Coluna(ids[i], "DESCR_STATUS");
  }
}

}  // namespace
