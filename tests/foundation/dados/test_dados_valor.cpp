// Values and named parameters of the data-access layer.

#include <gtest/gtest.h>

#include "foundation/dados/uDadosParametros.h"
#include "foundation/dados/uDadosValor.h"

namespace {

// Pins down how TValor converts between kinds and how named parameters are taken from SQL text.
// Reading a value converts it on demand: null gives an empty or zero result, while text that does
// not fit the requested type throws instead of yielding a guess. ConvertePosicional turns the
// names in a statement into ordered question marks, and TParams keeps one value per name as the
// statement changes. None of these tests needs a database.
TEST(TValor, ReadsWithTheBrazilianSettingsWhateverTheStoredKind) {
  EXPECT_EQ(TValor::Real(3.2).AsString(), "3,2");
  EXPECT_EQ(TValor::Real(3.0).AsString(), "3");
  EXPECT_EQ(TValor::Inteiro(-7).AsString(), "-7");
  EXPECT_EQ(TValor().AsString(), "");
  EXPECT_EQ(TValor().AsInteger(), 0);
  EXPECT_DOUBLE_EQ(TValor::Texto("3,20").AsFloat(), 3.2);
  EXPECT_DOUBLE_EQ(TValor::Texto("3.20").AsFloat(), 3.2);
  EXPECT_EQ(TValor::Texto(" 12 ").AsInteger(), 12);
  EXPECT_EQ(TValor::Texto("").AsInteger(), 0);
  // Rounds to the nearest integer with the half going up; truncating, or rounding halves to even,
  // would both give 2.
  EXPECT_EQ(TValor::Real(2.5).AsInteger(), 3);
  EXPECT_THROW(TValor::Texto("12a").AsInteger(), std::invalid_argument);
  // A single point or comma is accepted as the decimal mark, but a thousands point together with a
  // comma is refused.
  EXPECT_THROW(TValor::Texto("1.000,5").AsFloat(), std::invalid_argument);
  // 2 to the 40th does not fit in 32 bits, so AsInteger throws rather than cutting it; AsLargeInt
  // returns it whole.
  EXPECT_THROW(TValor::Inteiro(1LL << 40).AsInteger(), std::out_of_range);
  EXPECT_EQ(TValor::Inteiro(1LL << 40).AsLargeInt(), 1LL << 40);

  const TDateTime dia = EncodeDate(2024, 3, 5);
  // At midnight the time part is left out; one second past eight is enough to bring it back.
  EXPECT_EQ(TValor::DataHora(dia).AsString(), "05/03/2024");
  EXPECT_EQ(TValor::DataHora(dia + EncodeTime(8, 0, 1)).AsString(), "05/03/2024 08:00:01");
  EXPECT_NEAR(TValor::Texto("2024-03-05 08:00:01").AsDateTime(), dia + EncodeTime(8, 0, 1), 1e-9);
  EXPECT_NEAR(TValor::Texto("05/03/2024 08:00").AsDateTime(), dia + EncodeTime(8, 0, 0), 1e-9);
  // A time with no date gives just the fraction of a day, here 8.5 / 24.
  EXPECT_NEAR(TValor::Texto("08:30:00").AsDateTime(), EncodeTime(8, 30, 0), 1e-9);
  EXPECT_THROW(TValor::Texto("ontem").AsDateTime(), std::invalid_argument);

  EXPECT_TRUE(TValor::Texto("S").AsBoolean());
  EXPECT_FALSE(TValor::Texto("N").AsBoolean());
  EXPECT_THROW(TValor::Texto("talvez").AsBoolean(), std::invalid_argument);
}

TEST(TValor, ADateAndTimeIsItsNumberOfDaysAndOnlyATextIsReadAsADate) {
  const TDateTime momento = EncodeDate(2024, 3, 5) + EncodeTime(8, 0, 1);
  EXPECT_EQ(TValor::DataHora(momento).Tipo(), ftDateTime);
  EXPECT_DOUBLE_EQ(TValor::DataHora(momento).AsFloat(), momento);
  EXPECT_DOUBLE_EQ(TValor::Real(momento).AsDateTime(), momento);
  EXPECT_DOUBLE_EQ(TValor::Inteiro(45356).AsDateTime(), 45356.0);
  EXPECT_EQ(TValor().AsDateTime(), 0.0);
  // Equality takes the kind into account, although both values hold the same number.
  EXPECT_FALSE(TValor::Real(momento) == TValor::DataHora(momento));
  EXPECT_THROW(TValor::Texto("05/03/2024").AsFloat(), std::invalid_argument);
}

TEST(ConvertePosicional, OnlyRealMarkersBecomePlaceholders) {
  struct Caso {
    std::string sql, texto;
    std::vector<std::string> nomes;
  };
  // Names inside quotes and comments are not markers, nor are "::text", ":1" (starts with a digit)
  // or ": B" (has a space). A doubled quote, as in 'it''s :X', does not end the string. nomes has
  // one entry per question mark in order, so a name used twice is listed twice: V, K, V.
  const Caso casos[] = {
      {"select * from t where a = :A and b = :b_2", "select * from t where a = ? and b = ?", {"A", "b_2"}},
      {"update t set x = :V where k = :K or j = :V", "update t set x = ? where k = ? or j = ?", {"V", "K", "V"}},
      {"select ':NAO', \"col:x\" from t where h = '10:30' and a=:A",
       "select ':NAO', \"col:x\" from t where h = '10:30' and a=?", {"A"}},
      {"select 'it''s :X' from t -- :Y\n where a = :Z /* :W */", "select 'it''s :X' from t -- :Y\n where a = ? /* :W */",
       {"Z"}},
      {"select a::text, :1, : B from t", "select a::text, :1, : B from t", {}},
  };
  for (const auto& caso : casos) {
    const TSqlPosicional r = ConvertePosicional(caso.sql);
    EXPECT_EQ(r.texto, caso.texto) << caso.sql;
    EXPECT_EQ(r.nomes, caso.nomes) << caso.sql;
  }
  // Here a name counts once whatever its case, keeping the first spelling, so :V and :v give just
  // V.
  EXPECT_EQ(NomesParametros("x = :V or y = :v or z = :K"), (std::vector<std::string>{"V", "K"}));
}

TEST(TParams, FollowTheStatementAndKeepValuesByName) {
  TParams params;
  params.AcompanhaSql("select * from t where a = :A and b = :B");
  params.ParamByName("a").SetAsInteger(1);
  params.ParamByName("B").SetAsString("x");
  // The new statement drops A, keeps B with the value it had, and adds C as null, so values set
  // earlier survive a change of SQL when the name stays.
  params.AcompanhaSql("select * from t where b = :B and c = :C");
  EXPECT_EQ(params.Count(), 2);
  EXPECT_EQ(params.ParamByName("B").Value().AsString(), "x");
  EXPECT_TRUE(params.ParamByName("C").IsNull());
  // FindParam answers a missing name with a null pointer, while ParamByName throws.
  EXPECT_EQ(params.FindParam("A"), nullptr);
  EXPECT_THROW(params.ParamByName("A"), std::invalid_argument);
}

}  // namespace
