// A request that lacks a field its message needs, or gives it in the wrong
// form, is refused through the real pipeline before any message is built:
// its work row says the record, the field and what was expected, no line
// the ERP reads carries template text, the line names the request by its
// ID_ENVIO, and SEFAZ's stand-in takes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "OperacoesSefazTeste.h"
#include "ServidorTeste.h"
#include "TestSupport.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "server/mensagens/uMensagem.h"
#include "server/mensagens/uRegistrosRequisicao.h"

using namespace tezmo::test;

namespace {

const std::string kChave = kChave400;
const std::string kCnpj = kCnpjEmpresa;

std::string Evento(const std::string& tipo, const std::string& detalhe) {
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID" + tipo + kChave + "01;35;2;" + kCnpj + ";" + kChave +
         ";2024-12-10T10:15:30-03:00;" + tipo + ";1;1.00\n" + detalhe + "\n";
}

// A request of each kind that is whole (each case breaks one of its fields).
const std::string kCartaCorrecao = Evento("110110", "3000;1.00;Carta de Correcao;Endereco do destinatario corrigido");
const std::string kCancelamentoEvento =
    Evento("110111", "3100;1.00;Cancelamento;135000000000001;Cancelamento por erro de digitacao");
const std::string kOperacaoNaoRealizada =
    Evento("210240", "3500;1.00;Operacao nao Realizada;Mercadoria devolvida na portaria");
const std::string kCancelamento = "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + kChave +
                                  ";135000000000001;Cancelamento por erro de digitacao\n";
const std::string kConsulta = "0000;4.00;CONSULTA\n1000;" + kChave + ";1\n1100;2\n";
const std::string kInutilizacao = "0000;4.00;INUTILIZACAO\n1000;ID3524" + kCnpj +
                                  "55001000000010000000012\n1100;2;INUTILIZAR;35;24;" + kCnpj +
                                  ";55;1;10;12;Falha no sistema de faturamento\n";
const std::string kCanInu = "0000;CANCINUT;" + kChave + ";Cancelamento por erro de digitacao;Numero nao utilizado\n";
const std::string kImpressao = "0000;4.00;IMPRESSAO\n1000;1234;1;\n";

struct TCampo {
  const char* nome;  // of the case
  const std::string& pedido;
  const TLayoutTxt& layout;
  const char* registro;
  const char* campo;
  std::vector<std::string> malformados;  // besides the empty value
};

// Every field each kind's message is filled with.
std::vector<TCampo> CamposExigidos() {
  return {
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "id", {}},
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "tpAmb", {"3", "x"}},
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "CNPJ_CPF", {"1234567800019", "123.456.789-09"}},
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "chNFe", {"3524121234567800019555001000001234110203040"}},
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "dhtEvento", {"10/12/2024 10:15", "2024-12-10T10:15:30"}},
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "tpEvento", {"11011", "CCE", "999999"}},
      {"carta", kCartaCorrecao, LayoutEvento(), "2100", "nSeqEvento", {"A", "100"}},
      {"carta", kCartaCorrecao, LayoutEvento(), "3000", "descEvento", {}},
      {"carta", kCartaCorrecao, LayoutEvento(), "3000", "xCorrecao", {}},
      {"cancelamento 110111", kCancelamentoEvento, LayoutEvento(), "3100", "nProt", {"13500000000000", "PROT"}},
      {"cancelamento 110111", kCancelamentoEvento, LayoutEvento(), "3100", "xJust", {}},
      {"210240", kOperacaoNaoRealizada, LayoutEvento(), "3500", "xJust", {}},
      {"CANCELAMENTO", kCancelamento, QzevTxtCancelamento(), "1100", "tpAmb", {"0"}},
      {"CANCELAMENTO", kCancelamento, QzevTxtCancelamento(), "1100", "chNFe", {"35241212345678000195"}},
      {"CANCELAMENTO", kCancelamento, QzevTxtCancelamento(), "1100", "nProt", {"1"}},
      {"CANCELAMENTO", kCancelamento, QzevTxtCancelamento(), "1100", "xJust", {}},
      {"CONSULTA", kConsulta, QzevTxtConsulta(), "0000", "versao", {"1.00"}},
      {"CONSULTA", kConsulta, QzevTxtConsulta(), "1000", "Id", {"NFe" + kChave}},
      {"CONSULTA", kConsulta, QzevTxtConsulta(), "1100", "tpAmb", {"H"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "0000", "versao", {"4"}},
      // The Id the range's fields make, and nothing else: not a short one,
      // nor one of another range or series.
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1000", "Id",
       {"ID123", "ID3524" + kCnpj + "55001000000010000000013", "ID3524" + kCnpj + "55002000000010000000012",
        "NF3524" + kCnpj + "55001000000010000000012"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "tpAmb", {"9"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "cUF", {"SP", "99", "10"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "ano", {"2024"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "CNPJ", {"12.345.678/0001-95"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "mod", {"57"}},
      // The schema's series and numbers have no leading zero.
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "serie", {"1000", "001", "01"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "nNFIni", {"1234567890", "010", "0"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "nNFFin", {"-12", "000000012"}},
      {"INUTILIZACAO", kInutilizacao, QzevTxtInutilizacao(), "1100", "xJust", {}},
      // A key whose state, model or number no voiding takes.
      {"CANCINUT", kCanInu, QzevTxtCanInu(), "0000", "chave",
       {"3524", "99" + kChave.substr(2), kChave.substr(0, 20) + "57" + kChave.substr(22),
        kChave.substr(0, 25) + "000000000" + kChave.substr(34)}},
      {"CANCINUT", kCanInu, QzevTxtCanInu(), "0000", "justCancel", {}},
      {"IMPRESSAO", kImpressao, QzevTxtImpressao(), "1000", "nNF", {"1.234"}},
      {"IMPRESSAO", kImpressao, QzevTxtImpressao(), "1000", "serie", {"A"}},
  };
}

// The request with field `campo` of record `registro` set to `valor`.
std::string ComCampo(const TCampo& exigido, const std::string& valor) {
  const int posicao = exigido.layout.PosicaoCampo(exigido.registro, exigido.campo);
  EXPECT_GT(posicao, 0) << exigido.registro << " " << exigido.campo;
  std::string texto;
  for (const std::string& linha : SeparaLinhas(exigido.pedido)) {
    if (linha.rfind(std::string(exigido.registro) + ";", 0) == 0) {
      auto campos = Campos(linha);
      campos.resize(std::max<std::size_t>(campos.size(), posicao + 1));
      campos[posicao] = valor;
      std::string nova;
      for (std::size_t i = 0; i < campos.size(); ++i) nova += (i ? ";" : "") + campos[i];
      texto += nova + "\n";
    } else {
      texto += linha + "\n";
    }
  }
  return texto;
}

// The request without its record `registro`.
std::string SemRegistro(const std::string& pedido, const std::string& registro) {
  std::string texto;
  for (const std::string& linha : SeparaLinhas(pedido))
    if (linha.rfind(registro + ";", 0) != 0) texto += linha + "\n";
  return texto;
}

struct TCaso {
  std::string nome, texto, recusa;
  std::int64_t idEnvio = 0;
};

// The intake takes every waiting row and answers each refusal; a row not
// taken at one tick is taken at the next. False: some row was never taken.
bool AtendeEntradas(TOperacoesSefaz& ops, TSaidaEventosTeste& saida) {
  const auto aguardando = [&ops] {
    return ops.Instalacao().Valor("select count(*) from qzeventrada where STATUS = 0") != "0";
  };
  for (int tique = 0; tique < 10 && aguardando(); ++tique) ops.Estrada().TiqueDoServidor(saida);
  return !aguardando();
}

// The work row of the inbox row `idEnvio`: its code, its text and its message.
TResultado LinhaDoPedido(TOperacoesSefaz& ops, std::int64_t idEnvio) {
  return ops.Instalacao().Consulta(
      "select CODIGO_STATUS, DESCR_STATUS, XML_ORIGINAL from QZEV_REQANDAMENTO where ID_ENVIO = :I",
      {{"I", TValor::Inteiro(idEnvio)}});
}

TEST(CamposExigidos, EachFieldLeftOutOrMalformedIsRefusedByNameWithNoTemplateTextAndNothingSent) {
  TOperacoesSefaz ops;
  std::vector<TCaso> casos;
  for (const std::string& pedido : {kCartaCorrecao, kCancelamentoEvento, kOperacaoNaoRealizada, kCancelamento,
                                    kConsulta, kInutilizacao, kCanInu, kImpressao}) {
    casos.push_back({"whole: " + pedido, pedido, ""});
  }
  for (const TCampo& exigido : CamposExigidos()) {
    const std::string prefixo = std::string("Registro ") + exigido.registro + ", campo " + exigido.campo + ": esperado ";
    // A consultation without its key has a refusal of its own.
    const bool semChave = exigido.pedido == kConsulta && std::string(exigido.campo) == "Id";
    casos.push_back({std::string(exigido.nome) + " " + exigido.campo + " empty", ComCampo(exigido, ""),
                     semChave ? kTextoConsultaSemChave : prefixo});
    for (const std::string& malformado : exigido.malformados)
      casos.push_back({std::string(exigido.nome) + " " + exigido.campo + " [" + malformado + "]",
                       ComCampo(exigido, malformado), prefixo + "#" + malformado});
  }
  const struct {
    const char* nome;
    const std::string& pedido;
    const char* registro;
  } registros[] = {{"carta", kCartaCorrecao, "2100"},        {"carta", kCartaCorrecao, "3000"},
                   {"cancelamento 110111", kCancelamentoEvento, "3100"}, {"CANCELAMENTO", kCancelamento, "1100"},
                   {"CONSULTA", kConsulta, "1000"},          {"CONSULTA", kConsulta, "1100"},
                   {"INUTILIZACAO", kInutilizacao, "1100"},  {"IMPRESSAO", kImpressao, "1000"}};
  for (const auto& [nome, pedido, registro] : registros)
    casos.push_back({std::string(nome) + " without " + registro, SemRegistro(pedido, registro),
                     &pedido == &kConsulta && std::string(registro) == "1000"
                         ? kTextoConsultaSemChave
                         : std::string("Registro ") + registro + " ausente"});

  // The whole requests are only read here: the stand-in must stay untouched.
  std::vector<TCaso> recusados;
  for (TCaso& caso : casos) {
    if (caso.recusa.empty()) continue;
    caso.idEnvio = ops.Instalacao().InsereEntrada(caso.texto.c_str(), kCnpj + "@1@1");
    recusados.push_back(caso);
  }
  TSaidaEventosTeste saida;
  ASSERT_TRUE(AtendeEntradas(ops, saida));

  const std::regex marcador("@[A-Z_]+@");
  for (const TCaso& caso : recusados) {
    SCOPED_TRACE(caso.nome + "\n" + caso.texto);
    const auto linha = LinhaDoPedido(ops, caso.idEnvio);
    ASSERT_EQ(linha.linhas.size(), 1u);
    EXPECT_EQ(linha.linhas[0][0].AsString(), "9006");
    const std::string descricao = linha.linhas[0][1].AsString();
    const auto valor = caso.recusa.find('#');
    if (valor == std::string::npos) {
      EXPECT_NE(descricao.find(caso.recusa), std::string::npos) << descricao;
      if (caso.recusa.back() == ' ') {
        EXPECT_NE(descricao.find(", recebido []"), std::string::npos) << descricao;
      }
    } else {
      EXPECT_NE(descricao.find(caso.recusa.substr(0, valor)), std::string::npos) << descricao;
      EXPECT_NE(descricao.find(", recebido [" + caso.recusa.substr(valor + 1) + "]"), std::string::npos)
          << descricao;
    }
    EXPECT_FALSE(std::regex_search(linha.linhas[0][2].AsString(), marcador));
  }
  const auto linhas = ops.Estrada().Linhas();
  for (const std::string& escrita : linhas) EXPECT_FALSE(std::regex_search(escrita, marcador)) << escrita;
  // One line for each refusal of a kind that answers (CONSULTA and
  // IMPRESSAO write none).
  const auto semLinha = std::count_if(recusados.begin(), recusados.end(), [](const TCaso& caso) {
    return caso.texto.find(";CONSULTA") != std::string::npos || caso.texto.find(";IMPRESSAO") != std::string::npos;
  });
  EXPECT_EQ(linhas.size(), recusados.size() - static_cast<std::size_t>(semLinha));
  EXPECT_TRUE(ops.Sefaz().Requisicoes().empty());
  // A refusal read before the key names its request by ID_ENVIO in the
  // key's place: field 7 of the event line, 4 of the cancel-or-void's, 1 of
  // the voiding's. The event line has the kind of the type the request
  // named (a CANCELAMENTO's is 110111) and that type in field 8; the
  // voiding line the range in fields 6 to 12, as the request gave them.
  const TResultado saidas = ops.Instalacao().Consulta("select KIND, DOCUMENTDATA from qzevsaida");
  for (const TCaso& caso : recusados) {
    const bool evento = caso.texto.find(";EVENTO") != std::string::npos;
    const bool cancelamento = caso.texto.find(";CANCELAMENTO") != std::string::npos;
    const bool caninu = caso.texto.find(";CANCINUT") != std::string::npos;
    const bool inutilizacao = caso.texto.find(";INUTILIZACAO") != std::string::npos;
    if (!evento && !cancelamento && !caninu && !inutilizacao) continue;
    SCOPED_TRACE(caso.nome);
    const std::size_t campo = caninu ? 3 : inutilizacao ? 0 : 6;
    const std::size_t tamanho = caninu ? 7 : inutilizacao ? 14 : 15;
    std::vector<std::pair<std::int64_t, std::vector<std::string>>> achadas;
    for (const auto& saida : saidas.linhas) {
      const auto campos = Campos(saida[1].AsString());
      if (campos.size() == tamanho && campos[campo] == std::to_string(caso.idEnvio))
        achadas.emplace_back(saida[0].AsInteger(), campos);
    }
    ASSERT_EQ(achadas.size(), 1u);
    const auto& [kind, campos] = achadas.front();
    if (evento || cancelamento) {
      const std::string dada =
          SeparaCampos(PrimeiraLinhaDoRegistro(caso.texto, cancelamento ? "1100" : "2100"), cancelamento ? 2 : 8, ';');
      const std::string tipo = cancelamento ? "110111" : dada;
      EXPECT_EQ(campos[7], tipo);
      EXPECT_EQ(campos[1], cancelamento ? dada : SeparaCampos(PrimeiraLinhaDoRegistro(caso.texto, "2100"), 4, ';'));
      EXPECT_EQ(kind, tipo == "110110" ? 4 : tipo == "110111" ? 1 : 9) << tipo;
    }
    if (inutilizacao) {
      EXPECT_EQ(kind, 2);
      const std::string faixa = PrimeiraLinhaDoRegistro(caso.texto, "1100");
      for (int i = 5; i <= 11; ++i) EXPECT_EQ(campos[i], SeparaCampos(faixa, i - 1, ';')) << i;
    }
  }

  // The whole requests pass the same reading (SEFAZ may still refuse them).
  for (const TCaso& caso : casos) {
    if (!caso.recusa.empty()) continue;
    SCOPED_TRACE(caso.nome);
    const std::int64_t idEnvio = ops.Instalacao().InsereEntrada(caso.texto.c_str(), kCnpj + "@1@1");
    ops.Estrada().TiqueDoServidor(saida);
    const std::string descricao =
        ops.Instalacao().Valor("select DESCR_STATUS from QZEV_REQANDAMENTO where ID_ENVIO = :I",
                               {{"I", TValor::Inteiro(idEnvio)}});
    EXPECT_EQ(descricao.find("Registro "), std::string::npos) << descricao;
  }
}

// The request with the line of record `registro` given twice, the copy
// right after the first.
std::string ComRegistroRepetido(const std::string& pedido, const std::string& registro) {
  std::string texto;
  bool repetido = false;
  for (const std::string& linha : SeparaLinhas(pedido)) {
    texto += linha + "\n";
    if (!repetido && linha.rfind(registro + ";", 0) == 0) {
      texto += linha + "\n";
      repetido = true;
    }
  }
  EXPECT_TRUE(repetido) << registro;
  return texto;
}

// Every record a kind reads may appear once: a second copy, even an equal
// one, is refused by the record before anything is built, so the check
// never judges one copy while the message carries the other. The print
// request alone says which copy counts (its last "1000"), and the check
// reads that one.
TEST(CamposExigidos, ARecordGivenTwiceIsRefusedByTheRecordAndThePrintRequestsLast1000IsTheOneChecked) {
  TOperacoesSefaz ops;
  const struct {
    const char* nome;
    const std::string& pedido;
    std::vector<const char*> registros;
  } tipos[] = {
      {"carta", kCartaCorrecao, {"2000", "2100", "3000"}},
      {"cancelamento 110111", kCancelamentoEvento, {"3100"}},
      {"210240", kOperacaoNaoRealizada, {"3500"}},
      {"CANCELAMENTO", kCancelamento, {"0000", "1100"}},
      {"CONSULTA", kConsulta, {"0000", "1000", "1100"}},
      {"INUTILIZACAO", kInutilizacao, {"0000", "1000", "1100"}},
      {"CANCINUT", kCanInu, {"0000"}},
      {"IMPRESSAO", kImpressao, {"0000"}},
  };
  std::vector<TCaso> casos;
  for (const auto& tipo : tipos)
    for (const char* registro : tipo.registros)
      casos.push_back({std::string(tipo.nome) + " " + registro + " twice", ComRegistroRepetido(tipo.pedido, registro),
                       std::string("Registro ") + registro + " repetido"});
  // The print request's first "1000" is not read, whatever it holds; its
  // last is checked.
  casos.push_back({"IMPRESSAO 1000 malformed then whole", "0000;4.00;IMPRESSAO\n1000;ABC;1;\n1000;1234;1;\n",
                   "Requisição de impressão sem NF-e armazenada"});
  casos.push_back({"IMPRESSAO 1000 whole then malformed", "0000;4.00;IMPRESSAO\n1000;1234;1;\n1000;ABC;1;\n",
                   "Registro 1000, campo nNF: esperado 1 a 9 dígitos, recebido [ABC]"});
  for (TCaso& caso : casos) caso.idEnvio = ops.Instalacao().InsereEntrada(caso.texto.c_str(), kCnpj + "@1@1");
  TSaidaEventosTeste saida;
  ASSERT_TRUE(AtendeEntradas(ops, saida));

  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome + "\n" + caso.texto);
    const auto linha = LinhaDoPedido(ops, caso.idEnvio);
    ASSERT_EQ(linha.linhas.size(), 1u);
    EXPECT_EQ(linha.linhas[0][0].AsString(), "9006");
    EXPECT_NE(linha.linhas[0][1].AsString().find(caso.recusa), std::string::npos) << linha.linhas[0][1].AsString();
  }
  EXPECT_TRUE(ops.Sefaz().Requisicoes().empty());
}

}  // namespace
