// The server program itself at its intake: requests beyond the bounds are
// refused without holding up the one behind them (a text far beyond the
// byte bound without being read, under a memory limit that reading it
// would break), and a request whose read the program never finishes
// (killed while it parses it, time after time) is refused unread after its
// last read instead of being read for ever; a request refused at the intake
// and not yet answered when the program is killed or stopped is answered
// once by the next start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "EstradaEnvioTeste.h"
#include "FakeSefaz.h"
#include "ProgramaTeste.h"
#include "ServidorTeste.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "server/esteira/uLimitesEntrada.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/mensagens/uMensagem.h"
#include "server/tipos/envio/uTipoEnvio.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace tezmo::test;

namespace {

constexpr const char* kCnpj = "11222333000181";  // the company of the sale's fixture
constexpr const char* kEmpresa = "11222333000181@1@1";
// The address space the program runs in for the text far beyond the bound:
// enough for its libraries, threads and a request within the bound, less
// than the text it must not read.
constexpr std::uint64_t kLimiteMemoriaPrograma = std::uint64_t{1536} * 1024 * 1024;
// A start of the program within that address space (under AddressSanitizer,
// which reserves far more than it uses, without a limit).
TInicioPrograma InicioComMemoriaLimitada() {
  TInicioPrograma inicio;
#if !defined(__SANITIZE_ADDRESS__)
  inicio.limiteMemoria = kLimiteMemoriaPrograma;
#endif
  return inicio;
}
constexpr const char* kConsulta =
    "0000;4.00;CONSULTA\n1000;35261211222333000181550010000012341000012349;1\n1100;2\n10501;ERP\n";

class ProgramaEntrada : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ProgramaServidor())) << ProgramaServidor();
    estrada.InsereEmpresa(kCnpj, false);
  }
  void TearDown() override {
    if (pid_ > 0) Termina(SIGKILL);
  }
  TInstalacaoTeste& Instalacao() { return estrada.Instalacao(); }
  void Inicia(const TInicioPrograma& inicio = {}) { pid_ = IniciaPrograma(Instalacao(), inicio); }
  void Termina(int sinal) {
    kill(pid_, sinal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Saida() { return LeArquivo(Instalacao().Pasta() + "/saida.txt"); }
  // "" while the program holds the database busy.
  std::string Valor(const std::string& sql, std::int64_t idEnvio) {
    try {
      return Instalacao().Valor(sql, {{"ID", TValor::Inteiro(idEnvio)}});
    } catch (const std::exception&) {
      return "";
    }
  }
  std::string Status(std::int64_t idEnvio) { return Valor("select STATUS from qzeventrada where ID_ENVIO = :ID", idEnvio); }
  // The intake's count of the row's reads ("" when it has none).
  std::string Leituras(std::int64_t idEnvio) {
    return Valor("select LEITURAS from QZEV_LEITURA_ENTRADA where ID_ENVIO = :ID", idEnvio);
  }
  std::string Trabalho(std::int64_t idEnvio, const std::string& colunas) {
    return Valor("select " + colunas + " from QZEV_REQANDAMENTO where ID_ENVIO = :ID", idEnvio);
  }
  // Waits until the row's count holds `marca`, looking every millisecond
  // (the mark lasts as long as the parse), for at most two minutes.
  bool AguardaMarca(std::int64_t idEnvio, const std::string& marca) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < fim) {
      if (Leituras(idEnvio) == marca) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The ERP's line whose key field holds the request's ID_ENVIO.
  std::string LinhaDe(std::int64_t idEnvio) {
    for (const std::string& linha : estrada.Linhas())
      if (Campos(linha).size() > 3 && Campos(linha)[3] == std::to_string(idEnvio)) return linha;
    return "";
  }

  TEstradaEnvio estrada;

 private:
  pid_t pid_ = -1;
};

// A text beyond the byte bound and emissions beyond SEFAZ's items (in
// records as the reader writes them and in bare item records, 601 KB that
// the reader would build into 100,000 items) are refused, each with its
// line, and the consultation behind them is served in the same run.
TEST_F(ProgramaEntrada, RequestsBeyondTheBoundsAreRefusedAndTheOneBehindThemIsServed) {
  const std::int64_t grande =
      Instalacao().InsereEntrada(("0000;4.00;ENVIO\n" + std::string(kMaximoBytesRequisicao, 'X')).c_str(), kEmpresa);
  const std::int64_t itens = Instalacao().InsereEntrada(VendaComItens(kMaximoItensNfe + 1).c_str(), kEmpresa);
  std::string venda = VendaComItens(1);
  for (int i = 0; i < 100000; ++i) venda += "3000\n";
  const std::int64_t nuas = Instalacao().InsereEntrada(venda.c_str(), kEmpresa);
  const std::int64_t consulta = Instalacao().InsereEntrada(kConsulta, kEmpresa);
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] {
    return Trabalho(consulta, "SITUACAO") == "9" && !LinhaDe(grande).empty() && !LinhaDe(itens).empty() &&
           !LinhaDe(nuas).empty();
  })) << Saida();
  Termina(SIGTERM);
  const auto pedidos = estrada.Sefaz().Requisicoes();
  EXPECT_EQ(std::count_if(pedidos.begin(), pedidos.end(),
                          [](const auto& pedido) { return pedido.RaizMensagem == "consSitNFe"; }),
            1)
      << "the consultation reached SEFAZ, and nothing else did";
  EXPECT_EQ(pedidos.size(), 1u);
  for (const std::int64_t id : {grande, itens, nuas}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Status(id), id == grande ? "0" : "7") << "a text beyond the byte bound is taken in its count";
    const auto campos = Campos(LinhaDe(id));
    ASSERT_GT(campos.size(), 8u);
    EXPECT_EQ(campos[7], "9014");
    EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0");
  }
  EXPECT_NE(Campos(LinhaDe(grande))[8].find("bytes"), std::string::npos);
  EXPECT_NE(Campos(LinhaDe(itens))[8].find("itens"), std::string::npos);
  EXPECT_NE(Campos(LinhaDe(nuas))[8].find("itens que o limite de [990] - recebido: [100.001]"), std::string::npos)
      << Campos(LinhaDe(nuas))[8];
  EXPECT_EQ(Leituras(grande), "7");
  EXPECT_EQ(estrada.Linhas().size(), 3u) << "a consultation answers in its work row";
}

// Two requests of 4 MiB whose records would each build one object of a
// repeatable group (838,000 payments; one DI with 838,000 additions) are
// refused naming the group, in the memory a request within the bounds
// needs, and the consultation behind them is served in the same run.
TEST_F(ProgramaEntrada, RequestsBeyondAGroupsMaximumAreRefusedNamingItAndTheOneBehindThemIsServed) {
  std::string pagamentos = VendaComItens(1), adicoes = VendaComItens(1) + "3001\n";
  for (int i = 0; i < 838000; ++i) {
    pagamentos += "6510\n";
    adicoes += "3002\n";
  }
  ASSERT_LE(pagamentos.size(), kMaximoBytesRequisicao);
  ASSERT_LE(adicoes.size(), kMaximoBytesRequisicao);
  const std::int64_t idPagamentos = Instalacao().InsereEntrada(pagamentos.c_str(), kEmpresa);
  const std::int64_t idAdicoes = Instalacao().InsereEntrada(adicoes.c_str(), kEmpresa);
  const std::int64_t consulta = Instalacao().InsereEntrada(kConsulta, kEmpresa);
  Inicia(InicioComMemoriaLimitada());
  ASSERT_TRUE(AguardaEstado([&] {
    return Trabalho(consulta, "SITUACAO") == "9" && !LinhaDe(idPagamentos).empty() && !LinhaDe(idAdicoes).empty();
  })) << Saida();
  Termina(SIGTERM);
  for (const auto& [id, grupo] : {std::pair{idPagamentos, "detPag] que o limite de [100]"},
                                  std::pair{idAdicoes, "adi] que o limite de [999]"}}) {
    SCOPED_TRACE(grupo);
    const auto campos = Campos(LinhaDe(id));
    ASSERT_GT(campos.size(), 8u);
    EXPECT_EQ(campos[7], "9014");
    EXPECT_NE(campos[8].find(std::string("NF-e com mais ocorrências do grupo [") + grupo), std::string::npos)
        << campos[8];
    EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0");
  }
  EXPECT_EQ(estrada.Sefaz().Requisicoes().size(), 1u) << "the consultation, and nothing else";
}

// An emission of the items' text `itens` whose unsigned NF-e is exactly
// `bytes` long (its infCpl filled to that size).
std::string EmissaoDeTamanho(std::size_t bytes) {
  const std::string textoDoItem(500, 'L');
  const auto tamanho = [](const std::string& texto) {
    TProcessaTXT400 leitor;
    leitor.SetMensagem(SeparaLinhas(texto));
    static_cast<void>(leitor.MontaXml400());  // the size is what matters
    return leitor.Xml().size();
  };
  int itens = 1;
  while (tamanho(VendaComItens(itens + 1, textoDoItem)) < bytes) ++itens;
  std::string venda = VendaComItens(itens, textoDoItem);
  const std::size_t inicio = venda.find("7000;;") + 6;
  venda.insert(inicio, bytes - tamanho(venda), 'C');
  return venda;
}

// What SEFAZ would refuse before reading it is not sent: an NF-e beyond its
// 500 KB unsigned is refused at the intake; one whose signed lot only is
// beyond it is refused by the sending step before its consultation; an
// NFC-e and a voiding of NFC-e numbers are refused at the intake. Each has
// its line, and only the consultation behind them reaches the stand-in.
TEST_F(ProgramaEntrada, WhatSefazRefusesUnreadIsRefusedBeforeAnythingIsSent) {
  const std::string grande = EmissaoDeTamanho(600 * 1024);
  // Within the bound unsigned; its signature and its lot take it beyond.
  const std::string assinadaAlem = EmissaoDeTamanho(kMaximoBytesMensagemSefaz - 200);
  std::string nfce = VendaComItens(1);
  nfce.replace(nfce.find(";55;1;1234;"), 4, ";65;");
  const std::int64_t idGrande = Instalacao().InsereEntrada(grande.c_str(), kEmpresa);
  const std::int64_t idAssinada = Instalacao().InsereEntrada(assinadaAlem.c_str(), kEmpresa);
  const std::int64_t idNfce = Instalacao().InsereEntrada(nfce.c_str(), kEmpresa);
  const std::int64_t idInutilizacao = Instalacao().InsereEntrada(
      "0000;4.00;INUTILIZACAO\n1000;ID35261122233300018165001000000010000000012\n1100;2;INUTILIZAR;35;26;"
      "11222333000181;65;1;10;12;Falha no sistema de faturamento\n",
      kEmpresa);
  const std::int64_t consulta = Instalacao().InsereEntrada(kConsulta, kEmpresa);
  Inicia();
  // The emissions' lines name their key, the voiding's its range.
  const std::string motivoInutilizacao =
      "Registro 1100, campo mod: esperado 55 (este sistema emite somente NF-e modelo 55: a NFC-e, modelo 65, não), "
      "recebido [65]";
  const auto linhaCom = [&](const std::string& texto) {
    for (const std::string& linha : estrada.Linhas())
      if (linha.find(texto) != std::string::npos) return linha;
    return std::string();
  };
  ASSERT_TRUE(AguardaEstado([&] {
    return Trabalho(consulta, "SITUACAO") == "9" && !linhaCom("NF-e sem assinatura").empty() &&
           !linhaCom("lote assinado").empty() && !linhaCom("modelo recebido").empty() &&
           !linhaCom(MontaLinhaRetorno({motivoInutilizacao})).empty();
  })) << Saida();
  Termina(SIGTERM);
  const struct {
    std::int64_t id;
    const char* codigo;
    std::string texto;
  } casos[] = {
      {idGrande, "9014",
       "NF-e não enviada: mensagem maior que o limite de [512.000] bytes da SEFAZ (rejeição 214) - NF-e sem "
       "assinatura: [614.400] bytes"},
      {idAssinada, "9014",
       "NF-e não enviada: mensagem maior que o limite de [512.000] bytes da SEFAZ (rejeição 214) - lote assinado: ["},
      {idNfce, "9006",
       "Requisição recusada: este sistema emite somente NF-e modelo 55 (a NFC-e, modelo 65, não) - modelo "
       "recebido: [65]"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.id);
    const auto campos = Campos(linhaCom(MontaLinhaRetorno({caso.texto})));
    ASSERT_GT(campos.size(), 8u);
    EXPECT_EQ(campos[7], caso.codigo);
    EXPECT_EQ(campos[8].rfind(caso.texto, 0), 0u) << campos[8];
  }
  EXPECT_EQ(Trabalho(idInutilizacao, "CODIGO_STATUS"), "9006");
  EXPECT_EQ(Trabalho(idAssinada, "coalesce(length(XML_ENVIADO), 0)"), "0") << "never about to be sent";
  const auto pedidos = estrada.Sefaz().Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u) << "the consultation, and nothing else";
  EXPECT_EQ(pedidos.front().RaizMensagem, "consSitNFe");
  EXPECT_EQ(estrada.Linhas().size(), 4u) << "one line each; a consultation answers in its work row";
}

// The program is killed while it parses a large emission within the
// bounds, each time it starts: every start counts one read (1, 2, 3) before
// the parse and writes no work row. The fourth start does not
// parse it again: it refuses it with a line that says why.
TEST_F(ProgramaEntrada, ARequestThatKillsTheProgramWhileParsedIsRefusedAfterItsLastRead) {
  const std::string venda = VendaComItens(kMaximoItensNfe, std::string(400, 'L'));
  ASSERT_LT(venda.size(), kMaximoBytesRequisicao);
  const std::int64_t id = Instalacao().InsereEntrada(venda.c_str(), kEmpresa);
  for (int leitura = 1; leitura <= kLeiturasEntrada; ++leitura) {
    SCOPED_TRACE(leitura);
    Inicia();
    // The mark is committed before the parse: the program is killed as
    // soon as it is seen, in the middle of the parse.
    const std::string marca = std::to_string(leitura);
    ASSERT_TRUE(AguardaMarca(id, marca)) << Saida();
    Termina(SIGKILL);
    ASSERT_EQ(Trabalho(id, "count(*)"), "0") << "killed before the parse ended";
    ASSERT_EQ(Leituras(id), marca);
    ASSERT_EQ(Status(id), "0") << "the count is not in the inbox row";
  }
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Trabalho(id, "SITUACAO") == "9" && !estrada.Linhas().empty(); }))
      << Trabalho(id, "SITUACAO || '/' || CODIGO_STATUS || '/' || DESCR_STATUS") << "\n" << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Status(id), "7");
  EXPECT_EQ(Leituras(id), "");
  EXPECT_EQ(Trabalho(id, "TIPO_KIND || '/' || CODIGO_STATUS"), "ENVIO/9015");
  EXPECT_EQ(Trabalho(id, "coalesce(length(XML_ORIGINAL), 0)"), "0") << "not parsed a fourth time";
  const auto campos = Campos(LinhaDe(id));
  ASSERT_GT(campos.size(), 8u);
  EXPECT_EQ(campos[7], "9015");
  EXPECT_NE(campos[8].find("[3] leituras seguidas - não será lida de novo"), std::string::npos) << campos[8];
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

// An event of a type the system has no row for (110150), refused at the
// intake with 9006, while a consultation taken in the same tick is held at
// SEFAZ (its row parked in its call, the event's line written meanwhile or
// still on its row). The program is killed (SIGKILL) or stopped (SIGTERM)
// there; started again, the event has its one line, 9006, no envEvento
// ever reaches SEFAZ, and the inbox row, taken, is never read again.
class ProgramaEntradaParada : public ProgramaEntrada, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramaEntradaParada, AnEventOfAnUnknownTypeRefusedBeforeAKillOrStopIsAnsweredOnceAtTheRestart) {
  const std::string chave = "35261211222333000181550010000012341000012349";
  const std::string evento = "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110150" + chave + "01;35;2;" + kCnpj + ";" +
                             chave + ";2024-12-10T10:15:30-03:00;110150;1;1.00\n"
                             "3900;1.00;Ator interessado na NF-e;35;1;TEZMO-1.0;" + kCnpj + ";0\n";
  const std::int64_t id = Instalacao().InsereEntrada(evento.c_str(), kEmpresa);
  Instalacao().InsereEntrada(kConsulta, kEmpresa);
  tezmo::fakes::TRoteiroSefaz retida;
  retida.Falha = tezmo::fakes::TFalhaFake::Atraso;
  estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Consulta, retida);
  Inicia();
  ASSERT_TRUE(estrada.Sefaz().EsperaChamadasRetidas(1, 120000)) << Saida();
  ASSERT_EQ(Trabalho(id, "CODIGO_STATUS"), "9006") << "refused at the intake";
  Termina(GetParam());
  EXPECT_LE(estrada.Linhas().size(), 1u);

  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Trabalho(id, "SITUACAO") == "9" && !estrada.Linhas().empty(); }))
      << Trabalho(id, "SITUACAO || '/' || CODIGO_STATUS || '/' || DESCR_STATUS") << "\n" << Saida();
  Termina(SIGTERM);
  const auto linhas = estrada.Linhas();
  ASSERT_EQ(linhas.size(), 1u) << Trabalho(id, "SITUACAO || '/' || CODIGO_STATUS || '/' || DESCR_STATUS");
  const auto campos = Campos(linhas[0]);
  ASSERT_GT(campos.size(), 4u) << linhas[0];
  EXPECT_EQ(campos[4], "9006") << linhas[0];
  EXPECT_NE(linhas[0].find("recebido [110150]"), std::string::npos) << linhas[0];
  EXPECT_EQ(Trabalho(id, "count(*)"), "1");
  EXPECT_EQ(Status(id), "7");
  EXPECT_EQ(Leituras(id), "");
  const auto pedidos = estrada.Sefaz().Requisicoes();
  EXPECT_TRUE(std::all_of(pedidos.begin(), pedidos.end(),
                          [](const auto& pedido) { return pedido.RaizMensagem == "consSitNFe"; }))
      << "only the consultation reached SEFAZ";
}

// A consultation whose call the stop cuts short, after it left, ends no
// request: its row (a consultation answers on its row, with no line) waits
// for its next attempt after the next start, which asks SEFAZ again and
// keeps SEFAZ's answer, not the stop, as its outcome.
TEST_F(ProgramaEntrada, AConsultationAStopCutsShortIsAskedAgainAtTheNextStart) {
  const std::int64_t id = Instalacao().InsereEntrada(kConsulta, kEmpresa);
  tezmo::fakes::TRoteiroSefaz retida;
  retida.Falha = tezmo::fakes::TFalhaFake::Atraso;
  estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Consulta, retida);
  Inicia();
  ASSERT_TRUE(estrada.Sefaz().EsperaChamadasRetidas(1, 120000)) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Trabalho(id, "SITUACAO"), "0") << Trabalho(id, "DESCR_STATUS");

  estrada.Sefaz().Roteiriza(tezmo::fakes::TGrupoSefaz::Consulta, {});
  // Its next attempt brought to now, as if its wait had passed.
  Instalacao().Executa("update QZEV_TENTATIVAS set PROXIMA = '2000-01-01 00:00:00'");
  Inicia();
  ASSERT_TRUE(AguardaEstado([&] { return Trabalho(id, "SITUACAO") == "9"; })) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Trabalho(id, "CODIGO_STATUS || ' - ' || DESCR_STATUS"),
            "217 - Rejeição: NF-e não consta na base de dados da SEFAZ");
  EXPECT_TRUE(estrada.Linhas().empty());
  const auto pedidos = estrada.Sefaz().Requisicoes();
  EXPECT_EQ(std::count_if(pedidos.begin(), pedidos.end(),
                          [](const auto& pedido) { return pedido.RaizMensagem == "consSitNFe"; }),
            1)
      << "the second start asked again (the stand-in lists the calls it answered)";
}

INSTANTIATE_TEST_SUITE_P(Sinais, ProgramaEntradaParada, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGKILL ? "SIGKILL" : "SIGTERM";
                         });

// An inbox row of 600,000,000 bytes, written by the database itself (a blob
// of zeros after its first line) so that no one holds it: the row of the ERP
// that a text read whole would take.
std::int64_t InsereTextoEnorme(const std::string& arquivo, std::int64_t bytes) {
  sqlite3* banco = nullptr;
  const auto falha = [&] {
    const std::string erro = sqlite3_errmsg(banco);
    sqlite3_close(banco);
    throw std::runtime_error(erro);
  };
  if (sqlite3_open(arquivo.c_str(), &banco) != SQLITE_OK) falha();
  sqlite3_busy_timeout(banco, 10000);
  sqlite3_stmt* insere = nullptr;
  if (sqlite3_prepare_v2(banco,
                         "insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA) values (0, zeroblob(?), 0, ?)",
                         -1, &insere, nullptr) != SQLITE_OK)
    falha();
  sqlite3_bind_int64(insere, 1, bytes);
  sqlite3_bind_text(insere, 2, kEmpresa, -1, SQLITE_STATIC);
  const int rc = sqlite3_step(insere);
  sqlite3_finalize(insere);
  if (rc != SQLITE_DONE) falha();
  const std::int64_t id = sqlite3_last_insert_rowid(banco);
  const std::string primeira = "0000;4.00;ENVIO\n";
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(banco, "main", "qzeventrada", "ARQUIVO", id, 1, &blob) != SQLITE_OK ||
      sqlite3_blob_write(blob, primeira.data(), static_cast<int>(primeira.size()), 0) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    falha();
  }
  sqlite3_blob_close(blob);
  sqlite3_close(banco);
  return id;
}

// The program runs in less memory than the text takes: the text is refused
// by the size the database gives, never read, its inbox row never written
// (a write of it rewrites the whole row); the consultation behind it is
// served, and the next start does not touch it again.
TEST_F(ProgramaEntrada, ATextFarBeyondTheBoundIsRefusedUnreadAndTheOneBehindItIsServed) {
  constexpr std::int64_t kBytes = 600000000;
  const std::int64_t enorme = InsereTextoEnorme(Instalacao().BancoConfiguracao(), kBytes);
  const std::int64_t consulta = Instalacao().InsereEntrada(kConsulta, kEmpresa);
  Inicia(InicioComMemoriaLimitada());
  ASSERT_TRUE(AguardaEstado([&] { return Trabalho(consulta, "SITUACAO") == "9" && !LinhaDe(enorme).empty(); }))
      << Saida();
  Termina(SIGTERM);
  const auto campos = Campos(LinhaDe(enorme));
  ASSERT_GT(campos.size(), 8u);
  EXPECT_EQ(campos[7], "9014");
  EXPECT_EQ(campos[8], "Requisição recusada: texto maior que o limite de [4.194.304] bytes - recebido: [600.000.000]");
  EXPECT_EQ(Trabalho(enorme, "MSG_ENTRADA"), "0000;4.00;ENVIO") << "its first line is kept";
  EXPECT_EQ(Status(enorme), "0");
  EXPECT_EQ(Leituras(enorme), "7");
  // A second start serves the next request and leaves the row alone.
  const std::int64_t outra = Instalacao().InsereEntrada(kConsulta, kEmpresa);
  Inicia(InicioComMemoriaLimitada());
  ASSERT_TRUE(AguardaEstado([&] { return Trabalho(outra, "SITUACAO") == "9"; })) << Saida();
  Termina(SIGTERM);
  EXPECT_EQ(Trabalho(enorme, "count(*)"), "1");
  EXPECT_EQ(estrada.Linhas().size(), 1u);
}

}  // namespace
