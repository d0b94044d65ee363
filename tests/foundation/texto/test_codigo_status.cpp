// The code a result carries: what CODIGO_STATUS, an ERP's line and the log
// write of it, and how it compares.

#include <gtest/gtest.h>

#include <string>

#include "foundation/texto/uCodigoStatus.h"

namespace {

// A code may be built from either enum or from a plain number, and whether it is the system's own
// follows from the number: 9002, 9013 and 9921 are, while 8999 and 90000 on either side are not.
TEST(CodigoStatus, WritesTheNumberAndTextTheRowsAndLinesKnow) {
  struct TCaso {
    const char* nome;
    TCodigoStatus codigo;
    bool vazio, doServidor;
    int numero;
    std::string texto;
  };
  // The 0 of a row and no code at all both answer 0 to Numero. Only Vazio and Texto tell them
  // apart, so code that must know the difference cannot rely on the number.
  const TCaso casos[] = {
      {"the system's own", TCodigoPexo::cpEnvioSemResposta, false, true, 9013, "9013"},
      {"the system's first", TCodigoPexo::cpCertificadoNaoAceito, false, true, 9002, "9002"},
      {"the system's last", TCodigoPexo::cpEmailFalhou, false, true, 9921, "9921"},
      {"SEFAZ's, named", TCodigoSefaz::csAutorizada, false, false, 100, "100"},
      {"SEFAZ's, as a number", TCodigoStatus(539), false, false, 539, "539"},
      {"a row's 0", TCodigoStatus(0), false, false, 0, "0"},
      {"four digits below the system's", TCodigoStatus(8999), false, false, 8999, "8999"},
      {"five digits starting with 9", TCodigoStatus(90000), false, false, 90000, "90000"},
      {"none", TCodigoStatus(), true, false, 0, ""},
  };
  // The trace names the failing row, since the four checks below are the same for every case.
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(caso.codigo.Vazio(), caso.vazio);
    EXPECT_EQ(caso.codigo.DoServidor(), caso.doServidor);
    EXPECT_EQ(caso.codigo.Numero(), caso.numero);
    EXPECT_EQ(caso.codigo.Texto(), caso.texto);
  }
}

// Equality looks at the number held and not at the enum it came from, and a name may stand on
// either side of the operator.
TEST(CodigoStatus, ComparesByTheCodeItHolds) {
  const TCodigoStatus envio = TCodigoPexo::cpEnvioSemResposta;
  EXPECT_TRUE(envio == TCodigoPexo::cpEnvioSemResposta);
  EXPECT_TRUE(TCodigoPexo::cpEnvioSemResposta == envio);
  EXPECT_TRUE(envio == TCodigoStatus(9013));
  EXPECT_TRUE(envio != TCodigoPexo::cpFalhaEnvio);
  // Two names of one number are one code.
  EXPECT_TRUE(TCodigoStatus(TCodigoPexo::cpGravacaoRetorno) == TCodigoPexo::cpDocumentosRecebidos);

  // A code read from text must equal both the named one and the one built from a number, or an
  // answer could not be matched with the names.
  const TCodigoStatus processado = LeCodigoStatus("104");
  EXPECT_TRUE(processado == TCodigoSefaz::csLoteProcessado);
  EXPECT_TRUE(processado != TCodigoSefaz::csLoteRecebido);
  EXPECT_TRUE(processado == TCodigoStatus(104));

  // None is no code, not even 0.
  EXPECT_TRUE(TCodigoStatus() == TCodigoStatus());
  EXPECT_TRUE(TCodigoStatus() != TCodigoStatus(0));
  EXPECT_TRUE(TCodigoStatus() != TCodigoSefaz::csAutorizada);
}

// The whole text has to be digits: "10x" gives no code rather than 100, and blanks, signs and
// exponents are refused too. Bad input yields the empty code, not an exception.
TEST(CodigoStatus, SefazTextIsACodeOnlyWhenItIsANumber) {
  struct TCaso {
    const char* texto;
    TCodigoStatus codigo;
  };
  // "0" is a code while "" is none. "9013" shows that the reader also accepts the system's own
  // range, and "9999999999" is more than a 32-bit int can hold, so it must not wrap into some
  // other code.
  const TCaso casos[] = {
      {"100", TCodigoSefaz::csAutorizada},
      {"573", TCodigoSefaz::csEventoDuplicado},
      {"9013", TCodigoPexo::cpEnvioSemResposta},
      {"0", TCodigoStatus(0)},
      {"", TCodigoStatus()},
      {"10x", TCodigoStatus()},
      {" 100", TCodigoStatus()},
      {"-100", TCodigoStatus()},
      {"1e2", TCodigoStatus()},
      {"9999999999", TCodigoStatus()},
  };
  // In a failure message, empty brackets on the right mean that the text was read as no code.
  for (const TCaso& caso : casos) {
    EXPECT_TRUE(LeCodigoStatus(caso.texto) == caso.codigo)
        << "[" << caso.texto << "] read as [" << LeCodigoStatus(caso.texto).Texto() << "]";
  }
}

}  // namespace
