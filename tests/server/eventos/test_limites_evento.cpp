// What the event intake accepts is what the builder builds and SEFAZ's
// schemas take: each request of the table goes into the inbox and is served
// by real ticks of the server against the SEFAZ stand-in over TLS, which
// checks the lot and each detEvento against the official schemas. A request
// is either refused at the intake (9006, with its record, field and what was
// expected, nothing sent) or registered (135) with exactly the detEvento the
// row expects: the fields as read (trimmed, cleaned of what the layout does
// not carry, escaped), whatever way the text was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "EstradaEnvioTeste.h"
#include "OperacoesSefazTeste.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/esteira/uLimitesEntrada.h"
#include "server/mensagens/uRegistrosRequisicao.h"

using namespace tezmo::test;

namespace {

// Held as a std::string so that expressions such as "ID3524" + kCnpj concatenate and
// kCnpj.substr(1) can make the 13-digit author of one row.
const std::string kCnpj = kCnpjEmpresa;
constexpr const char* kData = "2024-12-10T10:15:30-03:00";
// Plain ASCII, 34 characters, no markup and no blank at its ends, so it passes the limit of 15 to
// 1000 characters and comes out exactly as it went in. That is why the same constant serves as the
// input and, through DetCarta, as the expected output.
constexpr const char* kCorrecao = "Endereco do destinatario corrigido";
constexpr const char* kJustificativa = "Mercadoria devolvida na portaria";

// A key of its own for each case, so the stand-in registers each one once.
std::string Chave(int caso) {
  const std::string numero = std::to_string(1000 + caso);
  return std::string(kChave400).substr(0, 44 - numero.size()) + numero;
}

// A text of `tamanho` characters with no blank at its ends.
std::string Texto(std::size_t tamanho) {
  std::string texto;
  // A blank falls at indexes 3, 10, 17 and so on, never two together: Texto(14) is "abc efghij
  // lmn". The second condition keeps the last character a letter. It decides Texto(256), whose
  // last index 255 leaves 3 when divided by 7: with a blank there, trimming would leave 255
  // characters and the over-limit rows would be accepted.
  for (std::size_t i = 0; i < tamanho; ++i) texto += (i % 7 == 3 && i + 1 < tamanho) ? ' ' : char('a' + i % 26);
  return texto;
}

// Record 2100 of an event; an empty `id` is the one its fields make.
struct T2100 {
  // The rows fill this struct with designated initialisers, which C++ accepts only in declaration
  // order and only for an aggregate. Reordering the fields or adding a constructor breaks
  // initialisers such as {.tipo = ..., .data = ...}. The type has no useful default, so each case
  // names it.
  std::string tipo = "";
  // Kept as text, so that a row can give forms a number could not hold, such as "01".
  std::string sequencia = "1";
  std::string data = kData;
  std::string chave = "";  // empty: the case's own
  std::string id = "";
  std::string autor = kCnpj;
};

std::string Linha2100(const T2100& c, const std::string& propria) {
  // A key set by the row wins over the case's own. The Id below is built from whichever was
  // chosen, so a row with an odd key still has an Id that agrees with its fields.
  const std::string chave = c.chave.empty() ? propria : c.chave;
  // The sequence takes two digits in the Id: "1" becomes "01" and "20" stays as it is. The row
  // with sequence "01" gets no second zero, so its Id is right and the refusal can come only from
  // the sequence field itself.
  const std::string id =
      c.id.empty() ? "ID" + c.tipo + chave + (c.sequencia.size() == 1 ? "0" : "") + c.sequencia : c.id;
  return "2100;" + id + ";35;2;" + c.autor + ";" + chave + ";" + c.data + ";" + c.tipo + ";" + c.sequencia + ";1.00";
}

// An event request: its first lines, its 2100 and `detalhe` (lines after it).
std::string Evento(const T2100& c, const std::string& chave, const std::string& detalhe) {
  // The text ends with exactly one line feed, which the row without a final line break relies on
  // when it cuts one character. An empty `detalhe` leaves a blank line after the 2100, which is
  // how the row without a detail record is made.
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n" + Linha2100(c, chave) + "\n" + detalhe + "\n";
}

std::string DetCarta(const std::string& correcao) {
  // Stops at the opening of xCondUso because the test looks for this text inside the sent message
  // and does not need its end: the wording of the conditions is left unchecked here. The
  // correction is inserted as given, so a row whose text needs escaping passes it already escaped.
  return "<detEvento versao=\"1.00\"><descEvento>Carta de Correcao</descEvento><xCorrecao>" + correcao +
         "</xCorrecao><xCondUso>";
}
std::string DetCancelamento(const std::string& protocolo, const std::string& justificativa) {
  // Runs to the closing detEvento tag, so a further element after the reason would make the search
  // fail.
  return "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" + protocolo +
         "</nProt><xJust>" + justificativa + "</xJust></detEvento>";
}
std::string DetDescricao(const std::string& descricao, const std::string& justificativa = "") {
  // With no reason the xJust element is left out entirely. As the closing tag is part of the text,
  // an empty xJust element in the sent message would not match, which is what the row with a
  // denial of blanks only checks.
  return "<detEvento versao=\"1.00\"><descEvento>" + descricao + "</descEvento>" +
         (justificativa.empty() ? "" : "<xJust>" + justificativa + "</xJust>") + "</detEvento>";
}

// A voiding of number `numero` of series `serie` (as the 1100 gives it);
// an empty `id` is the one its fields make.
std::string Inutilizacao(int numero, const std::string& justificativa, const std::string& serie = "1",
                         const std::string& id = "") {
  // Two numbers of nine digits and the terminating null: 10 gives "000000010000000010". A number
  // of ten digits would be cut short by snprintf.
  char faixa[19];
  std::snprintf(faixa, sizeof faixa, "%09d%09d", numero, numero);
  // The series is padded to three digits, "1" to "001". The std::min keeps the unsigned
  // subtraction from wrapping when the series is longer than three characters. A series given as
  // "001" yields the same Id as "1", so the row with leading zeros is refused for its series and
  // not for its Id.
  const std::string proprio = "ID3524" + kCnpj + "55" + std::string(3 - std::min<std::size_t>(serie.size(), 3), '0') +
                              serie + faixa;
  // The 1100 repeats the number, unpadded, as both first and last of the range, unlike the Id,
  // which pads each one to nine digits.
  return "0000;4.00;INUTILIZACAO\n1000;" + (id.empty() ? proprio : id) + "\n1100;2;INUTILIZAR;35;24;" + kCnpj +
         ";55;" + serie + ";" + std::to_string(numero) + ";" + std::to_string(numero) + ";" + justificativa + "\n";
}

// Builds the whole refusal, for example "Registro 2100, campo nSeqEvento: esperado um número de 1
// a 20, recebido [21]". The received value is quoted up to its first 60 bytes, so a text of 1001
// characters is expected cut. The values given here must be as the intake read them, already
// trimmed.
std::string Recusa(const std::string& registro, const std::string& campo, const std::string& esperado,
                   const std::string& recebido) {
  return "Registro " + registro + ", campo " + campo + ": esperado " + esperado + ", recebido [" +
         recebido.substr(0, 60) + "]";
}
// For mandatory texts, whose lower limit is 15 whatever the field. Optional ones are refused with
// another wording ("nada ou um texto..."), so their rows call Recusa directly.
std::string RecusaTexto(const std::string& registro, const std::string& campo, std::size_t maximo,
                        const std::string& recebido) {
  return Recusa(registro, campo, "um texto de 15 a " + std::to_string(maximo) + " caracteres", recebido);
}

// One row: the request (made with the case's own key), and either the
// intake's refusal (9006 and its text) or the detEvento sent and registered.
struct TCaso {
  std::string nome;
  // A function and not a string, because the key depends on the row's position in the table. The
  // test calls it several times with the same key, to insert the request, to trace it and to pair
  // its answer, so it must return the same text each time.
  std::function<std::string(const std::string& chave)> pedido;
  std::string recusa;    // the refusal's text (@CHAVE@: the case's key); empty: registered
  std::string detalhe;   // what the sent detEvento starts with
  // Also sorts the row for the final counts: "135" counts as one envEvento, "102" as one inutNFe.
  // The voiding count looks at every row, refused ones included, so a refused voiding must keep
  // the default here or the totals no longer agree.
  std::string codigo = "135";  // SEFAZ's answer to what was sent
};

// A row that passes its own `c` replaces the default whole, so it has to name the type 110110
// again.
std::string Carta(const std::string& chave, const std::string& detalhe, const T2100& c = {.tipo = "110110"}) {
  return Evento(c, chave, detalhe);
}

std::vector<TCaso> Casos() {
  using C = T2100;
  const auto carta = [](const std::string& linha3000) {
    // Captured by value: the returned function is stored in the table and runs after this lambda's
    // argument is gone. A reference would dangle.
    return [linha3000](const std::string& k) { return Carta(k, linha3000); };
  };
  const auto carta2100 = [](const C& c) {
    // The detail is a valid one and only the 2100 varies, so the outcome of such a row can come
    // only from the field it changes.
    return [c](const std::string& k) { return Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao, c); };
  };
  const auto evento = [](const std::string& tipo, const std::string& detalhe) {
    return [tipo, detalhe](const std::string& k) { return Evento({.tipo = tipo}, k, detalhe); };
  };
  // Ends with the separator, so a row just appends its reason. The protocol has the 15 digits the
  // intake asks for, which leaves the reason as the one thing under test.
  const std::string cancelamento = "3100;1.00;Cancelamento;135240000000001;";
  return {
      // The records: one detail of the type after the 2100, read once.
      {"the correction letter as the layout says", carta(std::string("3000;1.00;Carta de Correcao;") + kCorrecao), "",
       DetCarta(kCorrecao)},
      {"a detail record repeated",
       carta(std::string("3000;1.00;Carta de Correcao;") + kCorrecao +
             "\n3000;1.00;Carta de Correcao;Outra correcao qualquer"),
       "Registro 3000 repetido", ""},
      {"a detail record repeated as an equal copy",
       evento("210240", std::string("3500;1.00;Operacao nao Realizada;") + kJustificativa +
                            "\n3500;1.00;Operacao nao Realizada;" + kJustificativa),
       "Registro 3500 repetido", ""},
      {"a detail record before the 2100 is not read",
       [cancelamento](const std::string& k) {
         // The two 3100 records differ in protocol, ending in 9 before the 2100 and in 1 after it,
         // and in reason, so the expected detEvento shows which one was used. It also shows that
         // the early one does not count as a repetition.
         return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n3100;1.00;Cancelamento;135240000000009;Outra justificativa "
                "qualquer\n" +
                Linha2100({.tipo = "110111"}, k) + "\n" + cancelamento + "Cancelamento por erro de digitacao\n";
       },
       "", DetCancelamento("135240000000001", "Cancelamento por erro de digitacao")},
      {"the detail record of another type is not read",
       carta(std::string("3100;1.00;Cancelamento;135240000000001;Justificativa do cancelamento\n"
                         "3000;1.00;Carta de Correcao;") + kCorrecao),
       "", DetCarta(kCorrecao)},
      {"record 2100 repeated",
       [](const std::string& k) {
         // Carta already writes a 2100, and this detail opens with an identical second one
         // followed by a valid 3000. The repetition is therefore the one thing wrong, and an equal
         // copy is enough for it.
         return Carta(k, Linha2100({.tipo = "110110"}, k) + "\n3000;1.00;Carta de Correcao;" + kCorrecao);
       },
       "Registro 2100 repetido", ""},
      {"record 2000 repeated",
       [](const std::string& k) {
         // The search text includes both line feeds, so it matches the whole 2000 line and not a
         // piece of another record. The second 2000 names a different version.
         return TrocaSemCaixa(Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao), "\n2000;4.00\n",
                              "\n2000;4.00\n2000;3.10\n");
       },
       "Registro 2000 repetido", ""},
      {"no detail record", carta(""), "Registro 3000 ausente", ""},

      // The same request written other ways.
      {"CR LF line ends",
       [](const std::string& k) {
         return TrocaSemCaixa(Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao), "\n", "\r\n");
       },
       "", DetCarta(kCorrecao)},
      {"CR line ends",
       [](const std::string& k) {
         return TrocaSemCaixa(Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao), "\n", "\r");
       },
       "", DetCarta(kCorrecao)},
      {"no line break at the end",
       [](const std::string& k) {
         const std::string texto = Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao);
         // Drops the single line feed Evento puts at the end, leaving the last letter of the
         // correction in place: the last record must be read without a terminator.
         return texto.substr(0, texto.size() - 1);
       },
       "", DetCarta(kCorrecao)},
      {"a trailing separator", carta(std::string("3000;1.00;Carta de Correcao;") + kCorrecao + ";"), "",
       DetCarta(kCorrecao)},
      {"blanks and tabs around the fields",
       carta(std::string("3000; 1.00 ;  Carta de Correcao\t;   ") + kCorrecao + "   "), "", DetCarta(kCorrecao)},
      {"blanks around the record's number", carta(std::string(" 3000;1.00;Carta de Correcao;") + kCorrecao),
       "Registro 3000 ausente", ""},
      {"a byte order mark before the first line",
       [](const std::string& k) {
         // The mark stays joined to the record number, so the text no longer starts with "0000;"
         // and its operation goes unrecognised. The refusal quotes the first line with its
         // separators turned into commas. LinhasPareadas finds no operation either and pairs the
         // answer by its last branch.
         return "\xEF\xBB\xBF" + Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao);
       },
       std::string(kTextoTipoDesconhecido) + "\xEF\xBB\xBF" + "0000,4.00,EVENTO]", ""},
      {"the operation in lower case",
       [](const std::string& k) {
         // Here the first line does start with "0000;", but its third field "evento" equals none
         // of the names LinhasPareadas compares, so this refusal too is paired as a text of no
         // kind.
         return TrocaSemCaixa(Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao), "0000;4.00;EVENTO",
                              "0000;4.00;evento");
       },
       std::string(kTextoTipoDesconhecido) + "0000,4.00,evento]", ""},
      {"the description in another letter case", carta(std::string("3000;1.00;CARTA DE CORRECAO;") + kCorrecao),
       Recusa("3000", "descEvento", "Carta de Correcao", "CARTA DE CORRECAO"), ""},
      {"the description with its accents", carta(std::string("3000;1.00;Carta de Correção;") + kCorrecao), "",
       DetCarta(kCorrecao)},
      {"another description", evento("210200", "3200;1.00;Confirmacao de Recebimento"),
       Recusa("3200", "descEvento", "Confirmacao da Operacao", "Confirmacao de Recebimento"), ""},
      {"an empty correction", carta("3000;1.00;Carta de Correcao;"), RecusaTexto("3000", "xCorrecao", 1000, ""), ""},
      {"a correction of blanks only", carta("3000;1.00;Carta de Correcao;                    "),
       RecusaTexto("3000", "xCorrecao", 1000, ""), ""},
      {"a denial's reason of blanks only: none sent", evento("210220", "3400;1.00;Desconhecimento da Operacao;   "), "",
       DetDescricao("Desconhecimento da Operacao")},
      {"a justification of blanks only", evento("210240", "3500;1.00;Operacao nao Realizada;      "),
       RecusaTexto("3500", "xJust", 255, ""), ""},

      // The texts at their bounds and over them.
      {"a correction of 14 characters", carta("3000;1.00;Carta de Correcao;" + Texto(14)),
       RecusaTexto("3000", "xCorrecao", 1000, Texto(14)), ""},
      {"a correction of 15 characters", carta("3000;1.00;Carta de Correcao;" + Texto(15)), "", DetCarta(Texto(15))},
      {"a correction of 1000 characters", carta("3000;1.00;Carta de Correcao;" + Texto(1000)), "",
       DetCarta(Texto(1000))},
      {"a correction of 1001 characters", carta("3000;1.00;Carta de Correcao;" + Texto(1001)),
       RecusaTexto("3000", "xCorrecao", 1000, Texto(1001)), ""},
      {"15 characters only with the blanks the reading drops",
       carta("3000;1.00;Carta de Correcao; " + Texto(13) + "\t"), RecusaTexto("3000", "xCorrecao", 1000, Texto(13)),
       ""},
      {"a cancellation's reason of 14 characters", evento("110111", cancelamento + Texto(14)),
       RecusaTexto("3100", "xJust", 255, Texto(14)), ""},
      {"a cancellation's reason of 15 characters", evento("110111", cancelamento + Texto(15)), "",
       DetCancelamento("135240000000001", Texto(15))},
      {"a cancellation's reason of 255 characters", evento("110111", cancelamento + Texto(255)), "",
       DetCancelamento("135240000000001", Texto(255))},
      {"a cancellation's reason of 256 characters", evento("110111", cancelamento + Texto(256)),
       RecusaTexto("3100", "xJust", 255, Texto(256)), ""},
      {"a protocol of 14 digits", evento("110111", "3100;1.00;Cancelamento;13524000000000;" + Texto(20)),
       Recusa("3100", "nProt", "15 dígitos", "13524000000000"), ""},
      {"a protocol of 16 digits", evento("110111", "3100;1.00;Cancelamento;1352400000000011;" + Texto(20)),
       Recusa("3100", "nProt", "15 dígitos", "1352400000000011"), ""},
      {"a denial's reason of 14 characters", evento("210220", "3400;1.00;Desconhecimento da Operacao;" + Texto(14)),
       Recusa("3400", "xJust", "nada ou um texto de 15 a 255 caracteres", Texto(14)), ""},
      {"a denial's reason of 255 characters", evento("210220", "3400;1.00;Desconhecimento da Operacao;" + Texto(255)),
       "", DetDescricao("Desconhecimento da Operacao", Texto(255))},
      {"a refusal's reason of 256 characters", evento("210240", "3500;1.00;Operacao nao Realizada;" + Texto(256)),
       RecusaTexto("3500", "xJust", 255, Texto(256)), ""},
      {"a refusal's reason of 15 characters", evento("210240", "3500;1.00;Operacao nao Realizada;" + Texto(15)), "",
       DetDescricao("Operacao nao Realizada", Texto(15))},
      {"the awareness", evento("210210", "3300;1.00;Ciencia da Operacao"), "", DetDescricao("Ciencia da Operacao")},
      {"the confirmation", evento("210200", "3200;1.00;Confirmacao da Operacao"), "",
       DetDescricao("Confirmacao da Operacao")},

      // Record 2100's fields at their bounds and over them.
      {"sequence 0", carta2100({.tipo = "110110", .sequencia = "0"}),
       Recusa("2100", "nSeqEvento", "um número de 1 a 20", "0"), ""},
      {"sequence 01", carta2100({.tipo = "110110", .sequencia = "01"}),
       Recusa("2100", "nSeqEvento", "um número de 1 a 20", "01"), ""},
      {"sequence 20", carta2100({.tipo = "110110", .sequencia = "20"}), "", DetCarta(kCorrecao)},
      {"sequence 21", carta2100({.tipo = "110110", .sequencia = "21"}),
       Recusa("2100", "nSeqEvento", "um número de 1 a 20", "21"), ""},
      {"an id of another sequence",
       [](const std::string& k) {
         // The Id ends in 02 while the sequence keeps its default of 1, so the fields call for 01.
         // The expected text holds @CHAVE@ because it is written outside this function, where the
         // case's key is not known. The test puts the key in before comparing.
         return Carta(k, std::string("3000;1.00;Carta de Correcao;") + kCorrecao,
                      {.tipo = "110110", .id = "ID110110" + k + "02"});
       },
       "Registro 2100, campo id: esperado ID110110@CHAVE@01, recebido [ID110110@CHAVE@02]", ""},
      {"a day February does not have in 2023", carta2100({.tipo = "110110", .data = "2023-02-29T10:15:30-03:00"}),
       Recusa("2100", "dhtEvento", "data e hora AAAA-MM-DDThh:mm:ss±hh:00 (de 2000 a 2099)",
              "2023-02-29T10:15:30-03:00"),
       ""},
      {"February 29th of a leap year", carta2100({.tipo = "110110", .data = "2024-02-29T23:59:59-03:00"}), "",
       DetCarta(kCorrecao)},
      {"a zone of half an hour", carta2100({.tipo = "110110", .data = "2024-12-10T10:15:30-03:30"}),
       Recusa("2100", "dhtEvento", "data e hora AAAA-MM-DDThh:mm:ss±hh:00 (de 2000 a 2099)",
              "2024-12-10T10:15:30-03:30"),
       ""},
      {"hour 24", carta2100({.tipo = "110110", .data = "2024-12-10T24:00:00-03:00"}),
       Recusa("2100", "dhtEvento", "data e hora AAAA-MM-DDThh:mm:ss±hh:00 (de 2000 a 2099)",
              "2024-12-10T24:00:00-03:00"),
       ""},
      {"a key of 43 digits",
       carta2100({.tipo = "110110", .chave = std::string(kChave400).substr(0, 43)}),
       Recusa("2100", "chNFe", "44 dígitos", std::string(kChave400).substr(0, 43)), ""},
      // The check digit is SEFAZ's to judge (236): the schema takes the key.
      {"a key whose check digit is wrong",
       carta2100({.tipo = "110110", .chave = "35241212345678000195550010000012341102030407"}),
       "", DetCarta(kCorrecao)},
      {"an author of 13 digits", carta2100({.tipo = "110110", .autor = kCnpj.substr(1)}),
       Recusa("2100", "CNPJ_CPF", "14 dígitos (CNPJ) ou 11 (CPF)", kCnpj.substr(1)), ""},
      {"an author with blanks around it", carta2100({.tipo = "110110", .autor = "  " + kCnpj + " "}), "",
       DetCarta(kCorrecao)},

      // What the XML cannot carry as written.
      // ("&" is read as "e", an apostrophe as a quote.)
      {"markup, quotes and an ampersand",
       carta("3000;1.00;Carta de Correcao;Peso < 10 & > 5, \"liquido\" e 'tara'"), "",
       DetCarta("Peso &lt; 10 e &gt; 5, \"liquido\" e \"tara\"")},
      {"control characters inside and at the ends",
       carta("3000;1.00;Carta de Correcao;\x01Volume\x02" "de\x7F" "carga corrigido\x1F"), "",
       DetCarta("Volume de carga corrigido")},
      {"letters outside Latin-1", carta("3000;1.00;Carta de Correcao;Descrição ŁÓDŹ Ωmega corrigida"), "",
       DetCarta("Descricao  OD   mega corrigida")},
      {"placeholders in a text", carta("3000;1.00;Carta de Correcao;Texto @XCORRECAO@ @DETALHE_EVENTO@ @ID@"), "",
       DetCarta("Texto @XCORRECAO@ @DETALHE_EVENTO@ @ID@")},

      // The older cancellation request becomes this same event.
      {"an older cancellation with a reason of 14 characters",
       [](const std::string& k) {
         // The refusal names record 1100, the one the ERP wrote, and not the 3100 of the event
         // this request turns into.
         return "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + k + ";135240000000001;" + Texto(14) + "\n";
       },
       RecusaTexto("1100", "xJust", 255, Texto(14)), ""},
      {"an older cancellation with a reason of 255 characters",
       [](const std::string& k) {
         return "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + k + ";135240000000001;" + Texto(255) + "\n";
       },
       "", DetCancelamento("135240000000001", Texto(255))},
      {"an older cancellation with its record repeated",
       [](const std::string& k) {
         return "0000;4.00;CANCELAMENTO\n1100;2;CANCELAR;" + k + ";135240000000001;" + Texto(20) +
                "\n1100;2;CANCELAR;" + k + ";135240000000002;" + Texto(20) + "\n";
       },
       "Registro 1100 repetido", ""},

      // The other reasons SEFAZ's schemas bound the same way: the voiding's,
      // and the cancel-or-void's (its voiding takes the cancellation's when
      // it has none of its own).
      {"a voiding's reason of 14 characters", [](const std::string&) { return Inutilizacao(10, Texto(14)); },
       RecusaTexto("1100", "xJust", 255, Texto(14)), ""},
      {"a voiding's reason of 255 characters", [](const std::string&) { return Inutilizacao(20, Texto(255)); }, "",
       "<xJust>" + Texto(255) + "</xJust>", "102"},
      // The voiding's Id is the one its fields make, in the schema's forms.
      {"a voiding's Id of another form", [](const std::string&) { return Inutilizacao(30, Texto(20), "1", "ID123"); },
       Recusa("1000", "Id", "ID3524" + kCnpj + "55001000000030000000030", "ID123"), ""},
      {"a voiding's Id of another range",
       [](const std::string&) { return Inutilizacao(31, Texto(20), "1", "ID3524" + kCnpj + "55001000000031000000032"); },
       Recusa("1000", "Id", "ID3524" + kCnpj + "55001000000031000000031",
              "ID3524" + kCnpj + "55001000000031000000032"),
       ""},
      {"a voiding's Id without its prefix",
       [](const std::string&) { return Inutilizacao(32, Texto(20), "1", "3524" + kCnpj + "55001000000032000000032"); },
       "", "<nNFIni>32</nNFIni>", "102"},
      {"a voiding's series with leading zeros", [](const std::string&) { return Inutilizacao(33, Texto(20), "001"); },
       Recusa("1100", "serie", "uma série de 0 a 999 sem zeros à esquerda", "001"), ""},
      {"a voiding of series 0", [](const std::string&) { return Inutilizacao(34, Texto(20), "0"); }, "",
       "<serie>0</serie>", "102"},
      {"a voiding of a state the schema does not know",
       [](const std::string&) {
         // The state is changed in the 1100 and in the Id together, so the two agree and the
         // refusal has to come from the state code. Changing the field alone would leave an Id
         // that disagrees with it as a second fault.
         return TrocaSemCaixa(TrocaSemCaixa(Inutilizacao(35, Texto(20)), ";INUTILIZAR;35;", ";INUTILIZAR;10;"),
                              "1000;ID35", "1000;ID10");
       },
       Recusa("1100", "cUF", "o código IBGE de um estado (11 a 53)", "10"), ""},
      {"a cancel-or-void of a key of model 57",
       [](const std::string& k) { return "0000;CANCINUT;" + k.substr(0, 20) + "57" + k.substr(22) + ";" + Texto(20) + ";\n"; },
       "Registro 0000, campo chave: esperado 44 dígitos de um estado", ""},
      {"a cancel-or-void's cancellation reason of 14 characters",
       [](const std::string& k) { return "0000;CANCINUT;" + k + ";" + Texto(14) + ";\n"; },
       Recusa("0000", "justCancel", "um texto de 15 a 255 caracteres", Texto(14)), ""},
      {"a cancel-or-void's voiding reason of 14 characters",
       [](const std::string& k) { return "0000;CANCINUT;" + k + ";" + Texto(20) + ";" + Texto(14) + "\n"; },
       Recusa("0000", "justInutil", "nada ou um texto de 15 a 255 caracteres", Texto(14)), ""},
      {"a cancel-or-void's voiding reason of 255 characters",
       [](const std::string& k) { return "0000;CANCINUT;" + k + ";" + Texto(20) + ";" + Texto(255) + "\n"; }, "",
       "<xJust>" + Texto(255) + "</xJust>", "102"},
  };
}

// How many of the ERP's lines `saidas` (KIND, DOCUMENTDATA) pair with the
// refused request `texto` of inbox row `idEnvio` as the contract pairs
// them: an event's by the kind of the type it named, its ID_ENVIO in the
// key's place (field 7) and that type (field 8); a voiding's by the range
// it gave (fields 6 to 12) and its ID_ENVIO (field 1); a cancel-or-void's
// and a text of no kind by the ID_ENVIO in the key's place (field 4).
std::size_t LinhasPareadas(const TResultado& saidas, const std::string& texto, std::int64_t idEnvio) {
  // The callers require exactly 1: a result of 0 means the ERP could not match an answer to its
  // request, and 2 that it would get two. SeparaCampos counts fields from 1, while the vector from
  // Campos is indexed from 0, so the indexes below are one less than the field numbers.
  const std::string id = std::to_string(idEnvio);
  const std::string primeira =
      texto.rfind("0000;", 0) == 0 ? SeparaCampos(texto.substr(0, texto.find_first_of("\r\n")), 3, ';') : "";
  std::size_t pareadas = 0;
  for (const auto& saida : saidas.linhas) {
    const std::int64_t kind = saida[0].AsInteger();
    const auto campos = Campos(saida[1].AsString());
    if (primeira == "INUTILIZACAO") {
      const std::string faixa = PrimeiraLinhaDoRegistro(texto, "1100");
      // The size is checked before a field is read, and `mesma` also guards the loop, so a shorter
      // line is never indexed past its end.
      bool mesma = kind == 2 && campos.size() == 14 && campos[0] == id;
      // The answer's fields 6 to 12 stand two places further than the same values in the 1100:
      // index 5 is compared with field 4 (the state) and index 11 with field 10 (the last number).
      for (int i = 5; mesma && i <= 11; ++i) mesma = campos[i] == SeparaCampos(faixa, i - 1, ';');
      pareadas += mesma;
    } else if (primeira == "EVENTO" || primeira == "CANCELAMENTO") {
      // A CANCELAMENTO names no type of its own and is answered as the event 110111. An EVENTO
      // gives its type in field 8 of the 2100, the position Linha2100 writes it in.
      const std::string tipo =
          primeira == "CANCELAMENTO" ? "110111" : SeparaCampos(PrimeiraLinhaDoRegistro(texto, "2100"), 8, ';');
      // The kind is 4 for a correction letter (110110), 1 for a cancellation (110111) and 9 for
      // the other types, such as 210210. The comparison binds tighter than &&, so the line counts
      // only if kind, size, ID_ENVIO and type all agree.
      pareadas += kind == (tipo == "110110" ? 4 : tipo == "110111" ? 1 : 9) && campos.size() == 15 &&
                  campos[6] == id && campos[7] == tipo;
    } else {
      pareadas += (kind == 1 || kind == 0) && campos.size() > 3 && campos[3] == id;
    }
  }
  return pareadas;
}

// googletest builds a new fixture for each test, so keys and ranges used in one test do not count
// as already used in the other.
class LimitesEvento : public ::testing::Test {
 protected:
  // The company of state 35 with every 4.00 service at the stand-in.
  TOperacoesSefaz ops;
  // A reference into `ops`, so `ops` must stay declared above it: members are initialised in
  // declaration order.
  TEstradaEnvio& estrada = ops.Estrada();
  TSaidaEventosTeste saida;
};

}  // namespace

// Runs the table as one batch: all requests go into the inbox, the server ticks over them
// together, and then each row is checked on its own. The totals at the end catch what a single row
// cannot show, such as a message sent twice.
TEST_F(LimitesEvento, WhatTheIntakeAcceptsTheSchemasTakeAndWhatTheyWouldRefuseItRefuses) {
  const std::vector<TCaso> casos = Casos();
  std::vector<std::int64_t> entradas;
  // The index i ties a row to its key and to its inbox id in `entradas`; the later loop depends on
  // both keeping this order.
  for (std::size_t i = 0; i < casos.size(); ++i)
    entradas.push_back(estrada.Instalacao().InsereEntrada(casos[i].pedido(Chave(static_cast<int>(i))).c_str(),
                                                          kCnpj + "@1@1"));
  // The ticks are a fixed number, not a wait for completion. If a longer table needed more of
  // them, its last rows would fail below as not taken or not finished, which is worth ruling out
  // before suspecting the rules.
  for (int tique = 0; tique < 5; ++tique) estrada.TiqueDoServidor(saida);
  const TResultado saidas = estrada.Instalacao().Consulta("select KIND, DOCUMENTDATA from qzevsaida");

  std::size_t eventos = 0;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const TCaso& caso = casos[i];
    SCOPED_TRACE(caso.nome + "\n" + ValorParaLog(caso.pedido(Chave(static_cast<int>(i)))));
    // Holds for refused requests as well: a refusal is recorded on a row of QZEV_REQANDAMENTO, and
    // the inbox entry still counts as taken.
    EXPECT_EQ(estrada.Instalacao().StatusEntrada(entradas[i]), Numero(TSituacaoEntrada::Tomada));
    const TResultado linha = estrada.Instalacao().Consulta(
        "select SITUACAO, CODIGO_STATUS, DESCR_STATUS, XML_ENVIADO from QZEV_REQANDAMENTO where ID_ENVIO = :I",
        {{"I", TValor::Inteiro(entradas[i])}});
    // An ASSERT, because the lines below index the first row: with none they would read past the
    // end. It also rules out one inbox entry producing two rows.
    ASSERT_EQ(linha.linhas.size(), 1u);
    const std::string codigo = linha.linhas[0][1].AsString();
    const std::string descricao = linha.linhas[0][2].AsString();
    const std::string enviado = linha.linhas[0][3].AsString();
    if (caso.recusa.empty()) {
      // Counts only the rows sent as events. Accepted voidings, with code 102, are counted apart
      // below.
      eventos += caso.codigo == "135";
      EXPECT_EQ(codigo, caso.codigo) << descricao;
      EXPECT_EQ(linha.linhas[0][0].AsInteger(), Numero(TSituacaoRequisicao::srFinalizada));
      // A search and not an equality: `detalhe` may be a fragment, such as "<serie>0</serie>" for
      // a voiding.
      EXPECT_NE(enviado.find(caso.detalhe), std::string::npos) << enviado;
    } else {
      EXPECT_EQ(codigo, "9006");
      const std::string recusa = TrocaSemCaixa(caso.recusa, "@CHAVE@", Chave(static_cast<int>(i)));
      // Compares only the start, since some expected texts stop early: the one for a key of model
      // 57 ends before the received value. A description shorter than the expected text still
      // fails.
      EXPECT_EQ(descricao.substr(0, recusa.size()), recusa);
      EXPECT_TRUE(enviado.empty()) << enviado;
      EXPECT_EQ(LinhasPareadas(saidas, caso.pedido(Chave(static_cast<int>(i))), entradas[i]), 1u)
          << ::testing::PrintToString(saidas.linhas.size());
    }
  }
  // Every registered case was sent once, and the stand-in found nothing its
  // schemas or checks refuse.
  std::size_t enviados = 0;
  // Chosen by the root of the message, so other calls do not disturb the count. More than
  // `eventos` would mean a message repeated or a refused request sent; fewer, one marked as
  // registered without a call.
  for (const auto& requisicao : estrada.Sefaz().Requisicoes()) enviados += requisicao.RaizMensagem == "envEvento";
  EXPECT_EQ(enviados, eventos);
  std::size_t inutilizacoes = 0, inutilizadas = 0;
  for (const auto& requisicao : estrada.Sefaz().Requisicoes()) inutilizacoes += requisicao.RaizMensagem == "inutNFe";
  // Includes the cancel-or-void row that ends as a voiding, whose code is 102 although its request
  // is not an INUTILIZACAO.
  for (const TCaso& caso : casos) inutilizadas += caso.codigo == "102";
  EXPECT_EQ(inutilizacoes, inutilizadas);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
}

// Refused at the intake's bounds, unread (beyond the byte bound) or past its
// reads, an event and a voiding are answered as any refusal is paired: the
// event by the kind and type its text named (a CANCELAMENTO's 110111), the
// voiding by the range it gave, both with the ERP's ID_ENVIO; nothing is
// sent.
TEST_F(LimitesEvento, ARequestRefusedAtTheIntakesBoundsIsAnsweredWithTheLineTheErpPairs) {
  // The filler alone is as long as the bound, so any request it is added to exceeds it, whatever
  // its own length. It comes last, in a record of its own, so the records that identify the
  // request stay intact in front of it.
  const std::string alem = "\n10501;" + std::string(kMaximoBytesRequisicao, 'X') + "\n";
  // The requests are valid in themselves, so the refusal can come only from the size or from the
  // count of reads. Together with the voidings they cover the answer kinds 4, 9, 1 and 2.
  const std::string carta = Carta(Chave(1), std::string("3000;1.00;Carta de Correcao;") + kCorrecao);
  const std::string ciencia = Evento({.tipo = "210210"}, Chave(2), "3300;1.00;Ciencia da Operacao");
  const std::string cancelamento =
      "0000;4.00;CANCELAMENTO\n1000;1\n1100;2;CANCELAR;" + Chave(3) + ";135240000000001;" + Texto(20) + "\n";
  const struct {
    const char* nome;
    std::string texto;
    bool lida;  // read three times before: refused past its reads (9015); otherwise beyond the bound (9014)
  } casos[] = {
      {"a correction letter beyond the byte bound", carta + alem, false},
      {"an awareness beyond the byte bound", ciencia + alem, false},
      {"an older cancellation beyond the byte bound", cancelamento + alem, false},
      {"a voiding beyond the byte bound", Inutilizacao(40, Texto(20)) + alem, false},
      {"a correction letter past its reads", carta, true},
      {"an older cancellation past its reads", cancelamento, true},
      {"a voiding past its reads", Inutilizacao(41, Texto(20)), true},
  };
  std::vector<std::int64_t> entradas;
  for (const auto& caso : casos) {
    entradas.push_back(estrada.Instalacao().InsereEntrada(caso.texto.c_str(), kCnpj + "@1@1"));
    // The count is stored under the id just returned by the insertion and before the first tick,
    // so the server meets an entry that already has its three reads.
    if (caso.lida)
      estrada.Instalacao().Executa("insert into QZEV_LEITURA_ENTRADA (ID_ENVIO, LEITURAS) values (:ID, 3)",
                                   {{"ID", TValor::Inteiro(entradas.back())}});
  }
  for (int tique = 0; tique < 3; ++tique) estrada.TiqueDoServidor(saida);
  const TResultado saidas = estrada.Instalacao().Consulta("select KIND, DOCUMENTDATA from qzevsaida");
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].nome);
    EXPECT_EQ(estrada.Instalacao().Valor("select CODIGO_STATUS from QZEV_REQANDAMENTO where ID_ENVIO = :I",
                                         {{"I", TValor::Inteiro(entradas[i])}}),
              casos[i].lida ? "9015" : "9014");
    EXPECT_EQ(LinhasPareadas(saidas, casos[i].texto, entradas[i]), 1u);
  }
  // With exactly one paired line for each request, an equal total means that no line is left over
  // that the ERP could not attribute.
  EXPECT_EQ(saidas.linhas.size(), std::size(casos));
  // No call of any kind is allowed here, whereas the table test counts calls by message type.
  EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty());
}
