// The table of event types: the layout an event request is read with, and
// the rows a program adds to its own table.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ContextoTeste.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"

namespace {

TTipoEvento TipoDeTeste(const std::string& tpEvento, const std::string& registro) {
  return {.tpEvento = tpEvento,
          .registro = registro,
          .campos = {{"descEvento"}},
          .modelo = "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento></detEvento>",
          .schema = "e" + tpEvento + "_v1.00.xsd",
          .rotulo = "Teste"};
}

}  // namespace

// The record number of a layout entry ("Reg=3000;versao;..." is 3000).
std::string NumeroRegistro(const std::string& entrada) { return entrada.substr(4, entrada.find(';') - 4); }

// The records the ERP writes stay the ones it always wrote: the common
// records, the built-in types' details as the 4.00 list (which no reader
// reads) has them and in its order, any other type's after them, the
// closing 10501 last. A new type's detail record is a number no record of
// the 4.00 list has (those past 3700 are free), or the list's own record
// of that event with its fields.
TEST(TiposEvento, TheEventLayoutIsTheCommonRecordsAndEachTypesDetail) {
  const TLayoutTxt& layout = LayoutEvento();
  ASSERT_EQ(layout.size(), QzevTxtEvento().size() + TiposEvento().size());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(layout[i], QzevTxtEvento()[i]);
  EXPECT_EQ(layout.back(), "Reg=10501;Emissor");

  std::vector<std::string> registros400;
  for (const std::string& entrada : QzevTxtEvento400()) registros400.push_back(NumeroRegistro(entrada));
  std::size_t seguinte = 0;  // where the 4.00 list's next detail may stand
  bool outroAntes = false;   // a type the 4.00 list lacks came before
  for (const TTipoEvento& tipo : TiposEvento()) {
    SCOPED_TRACE(tipo.tpEvento);
    const auto noLayout400 = std::find(registros400.begin(), registros400.end(), tipo.registro);
    if (noLayout400 == registros400.end()) {
      outroAntes = true;
      continue;
    }
    const std::size_t posicao = static_cast<std::size_t>(noLayout400 - registros400.begin());
    EXPECT_EQ(tipo.EntradaLayout(), QzevTxtEvento400()[posicao])
        << "record " << tipo.registro << " is the 4.00 list's record of other fields: give type " << tipo.tpEvento
        << " a detail record no event record has (foundation/txt/uTezmoNFeLayoutOperacoes.cpp lists them; those "
           "past 3700 are free) in foundation/requisicao/uTiposEvento.cpp";
    EXPECT_FALSE(outroAntes || posicao < seguinte)
        << "type " << tipo.tpEvento << " stands out of the 4.00 list's order: a new built-in row goes after the "
        << "others in TiposDoSistema() (foundation/requisicao/uTiposEvento.cpp), so the records the ERP writes "
           "keep their order in docs/contrato-erp.md";
    seguinte = posicao + 1;
  }
}

TEST(TiposEvento, EachBuiltInTypeHasItsOwnRecordSchemaAndLabel) {
  std::set<std::string> tipos, registros;
  for (const TTipoEvento& tipo : TiposEvento()) {
    SCOPED_TRACE(tipo.tpEvento);
    EXPECT_TRUE(tipos.insert(tipo.tpEvento).second);
    EXPECT_TRUE(registros.insert(tipo.registro).second);
    EXPECT_EQ(tipo.schema, "e" + tipo.tpEvento + "_v1.00.xsd");
    EXPECT_FALSE(tipo.rotulo.empty());
    for (const TCampoDetalhe& campo : tipo.campos)
      EXPECT_NE(Maiusculas(tipo.modelo).find(Maiusculas("@" + campo.nome + "@")), std::string::npos) << campo.nome;
  }
  EXPECT_EQ(tipos, (std::set<std::string>{"110110", "110111", "210200", "210210", "210220", "210240"}));
  // Of them, the cancellation alone cancels the NF-e; a type without a row none.
  EXPECT_EQ(TiposQueCancelam(), std::vector<std::string>{"110111"});
  EXPECT_TRUE(TipoCancelaNota("110111"));
  EXPECT_FALSE(TipoCancelaNota("110110"));
  EXPECT_FALSE(TipoCancelaNota("999999"));
}

// A row added is read everywhere the table is (the look-up, the layout) and
// belongs to the context that added it; one that repeats a type or a
// detail record of another row is refused, and the table stays as it was.
TEST(TiposEvento, AnAddedRowBelongsToItsContextAndRepeatsNothing) {
  {
    tezmo::test::ContextoTeste contexto;
    AdicionaTipoEvento(TipoDeTeste("110150", "3900"));
    ASSERT_TRUE(TipoEvento("110150").has_value());
    EXPECT_EQ(TipoEvento("110150")->rotulo, "Teste");
    EXPECT_EQ(LayoutEvento().PosicaoCampo("3900", "descEvento"), 2);
    EXPECT_EQ(LayoutEvento().back(), "Reg=10501;Emissor");

    const std::size_t antes = TiposEvento().size();
    EXPECT_THROW(AdicionaTipoEvento(TipoDeTeste("110150", "3901")), std::invalid_argument);
    EXPECT_THROW(AdicionaTipoEvento(TipoDeTeste("110151", "3000")), std::invalid_argument);
    for (const char* comum : {"0000", "1000", "2000", "2100", "10501"})
      EXPECT_THROW(AdicionaTipoEvento(TipoDeTeste("110152", comum)), std::invalid_argument) << comum;
    EXPECT_EQ(TiposEvento().size(), antes);
    EXPECT_EQ(LayoutEvento().PosicaoCampo("3901", "descEvento"), -1);
  }
  EXPECT_FALSE(TipoEvento("110150").has_value());
  EXPECT_EQ(LayoutEvento().PosicaoCampo("3900", "descEvento"), -1);
}
