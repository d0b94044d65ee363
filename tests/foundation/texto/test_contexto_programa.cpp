/*
 * Checks that program-wide state lives in a current context, whose parts are made when first asked
 * for and destroyed with it. A ContextoTeste puts a fresh context in front for its scope and
 * brings the earlier one back at the end, which the tests use to show that values do not leak
 * between the two. Small parts log their destruction in a shared list, giving the order in which
 * they end. The remaining tests reach the same state through the global names and the program
 * folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContextoTeste.h"
#include "TestSupport.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uPastaPrograma.h"

using tezmo::test::ContextoTeste;

namespace {

// Parts that write down when they end, and one that reads another as it ends.
std::vector<std::string> finais;

struct TParteA {
  int valor = 0;
  ~TParteA() { finais.push_back("A"); }
};
struct TParteB {
  ~TParteB() { finais.push_back("B"); }
};
// Its destructor asks the current context for TParteA, which makes a new one if none is there.
struct TParteQueLeA {
  ~TParteQueLeA() { finais.push_back("le A=" + std::to_string(TContextoPrograma::Atual().Parte<TParteA>().valor)); }
};

struct TParteNomes {
  std::unique_ptr<std::string> texto;
  bool ligado = false;
};
// Both names are constexpr and hold nothing themselves; a read or an assignment goes to the
// TParteNomes of whichever context is current.
inline constexpr TPonteiroNoContexto<TParteNomes, std::string, &TParteNomes::texto> Texto{};
inline constexpr TValorNoContexto<TParteNomes, bool, &TParteNomes::ligado> Ligado{};

TEST(ContextoPrograma, EachContextHasItsOwnPartsAndTheEarlierOneComesBack) {
  TContextoPrograma& doTeste = TContextoPrograma::Atual();
  EXPECT_NE(&doTeste, &TContextoPrograma::DoProcesso());  // each test runs in one of its own
  doTeste.Parte<TParteA>().valor = 7;
  {
    ContextoTeste outro;
    EXPECT_EQ(&TContextoPrograma::Atual(), &outro.Contexto());
    EXPECT_EQ(TContextoPrograma::Atual().Parte<TParteA>().valor, 0);  // a new part, not the test's
    TContextoPrograma::Atual().Parte<TParteA>().valor = 3;
  }
  EXPECT_EQ(&TContextoPrograma::Atual(), &doTeste);
  EXPECT_EQ(TContextoPrograma::Atual().Parte<TParteA>().valor, 7);
  // The same part is one object, whichever thread asks.
  TParteA* visto = nullptr;
  // The join comes before the pointer is read. Equal addresses show that the current context is
  // shared by threads, not kept per thread.
  std::thread([&visto] { visto = &TContextoPrograma::Atual().Parte<TParteA>(); }).join();
  EXPECT_EQ(visto, &doTeste.Parte<TParteA>());
}

TEST(ContextoPrograma, PartsEndNewestFirstAndMayStillReadTheOthers) {
  // The list is global to the tests here, and contexts that ended earlier may have left entries in
  // it.
  finais.clear();
  {
    ContextoTeste contexto;
    TContextoPrograma::Atual().Parte<TParteA>().valor = 5;
    // Parts are made in the order A, reader, B and end in reverse, so the reader still finds A
    // alive with its 5.
    TContextoPrograma::Atual().Parte<TParteQueLeA>();
    TContextoPrograma::Atual().Parte<TParteB>();
  }
  EXPECT_EQ(finais, (std::vector<std::string>{"B", "le A=5", "A"}));

  // A part asked for while the others end starts afresh and ends too.
  finais.clear();
  {
    ContextoTeste contexto;
    TContextoPrograma::Atual().Parte<TParteQueLeA>();
    // No TParteA exists yet, so the reader's destructor creates one with value 0. Emptying must go
    // on until that late part has ended as well, hence "le A=0" and then "A".
    contexto.Esvazia();
    EXPECT_EQ(finais, (std::vector<std::string>{"le A=0", "A"}));
    EXPECT_EQ(&TContextoPrograma::Atual(), &contexto.Contexto());  // still current, and empty
    EXPECT_EQ(TContextoPrograma::Atual().Parte<TParteA>().valor, 0);
  }
}

TEST(ContextoPrograma, TheOldNamesReadTheCurrentContext) {
  EXPECT_FALSE(Texto);
  EXPECT_FALSE(Ligado);
  Texto = std::make_unique<std::string>("programa");
  Ligado = true;
  {
    ContextoTeste outro;
    // Another context sees neither value, although the names are the same objects.
    EXPECT_FALSE(Texto);
    EXPECT_EQ(Texto.get(), nullptr);
    EXPECT_FALSE(Ligado);
  }
  ASSERT_TRUE(Texto);
  EXPECT_EQ(*Texto, "programa");
  EXPECT_EQ(Texto->size(), 8u);
  EXPECT_TRUE(Ligado);
  Texto.reset();
  Ligado = false;
  EXPECT_FALSE(Texto);
  EXPECT_FALSE(Ligado);
}

TEST(ContextoPrograma, TheProgramFolderIsTheContexts) {
  const std::string doExecutavel = PastaPrograma();
  tezmo::test::PastaTemporaria pasta;
  DefinePastaPrograma(pasta.Caminho());
  // The folder is given without a closing slash and comes back with one, so callers can append a
  // file name directly.
  EXPECT_EQ(PastaPrograma(), pasta.Caminho() + "/");
  {
    ContextoTeste outro;
    // A folder set in one context does not pass to a new one, which falls back to the default read
    // at the start.
    EXPECT_EQ(PastaPrograma(), doExecutavel);
  }
  EXPECT_EQ(PastaPrograma(), pasta.Caminho() + "/");
}

}  // namespace
