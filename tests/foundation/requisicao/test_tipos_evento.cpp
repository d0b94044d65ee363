// The table of event types: the layout an event request is read with, and
// the rows a program adds to its own table.

#include <gtest/gtest.h>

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

// The records the ERP writes stay the ones it always wrote: the common
// records, the built-in types' details as the 4.00 list (which no reader
// reads) has them, any other type's after them, the closing 10501 last.
TEST(TiposEvento, TheEventLayoutIsTheCommonRecordsAndEachTypesDetail) {
  const TLayoutTxt& layout = LayoutEvento();
  ASSERT_EQ(layout.size(), QzevTxtEvento().size() + TiposEvento().size());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(layout[i], QzevTxtEvento()[i]);
  for (std::size_t i = 4; i <= 9; ++i) EXPECT_EQ(layout[i], QzevTxtEvento400()[i]);
  EXPECT_EQ(layout.back(), "Reg=10501;Emissor");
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
    EXPECT_EQ(TiposEvento().size(), antes);
    EXPECT_EQ(LayoutEvento().PosicaoCampo("3901", "descEvento"), -1);
  }
  EXPECT_FALSE(TipoEvento("110150").has_value());
  EXPECT_EQ(LayoutEvento().PosicaoCampo("3900", "descEvento"), -1);
}
