// Who an ICP-Brasil certificate names as its holder: the other-names of its
// alternative names first, the digits after the ":" of its common name
// otherwise; a company's CNPJ, a person's CPF.
#include <gtest/gtest.h>

#include <string>

#include "CertificadosTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/xml/uTitularCertificado.h"
#include "foundation/xml/uVorquelCertificado.h"

using namespace tezmo::test;

namespace {

// Each case issues a certificate from a throwaway authority, reads its holder back and compares
// both numbers. The third case gives an other-name of 13 digits, one short of a CNPJ, so the 14
// digits of the common name are expected instead. In the fourth the first 8 digits, 01011980, are
// the birth date and the next 11, 12345678909, the CPF.
TEST(TitularCertificado, TheOtherNamesComeFirstAndTheCommonNameAfterTheColonOtherwise) {
  PastaTemporaria pasta;
  AutoridadeTeste ac(pasta.Caminho());
  const struct {
    const char* caso;
    const char* nome;
    const char* nomesAlternativos;
    const char* cnpj;
    const char* cpf;
  } casos[] = {
      {"a company's common name", "EMPRESA X LTDA:12345678000199", "", "12345678000199", ""},
      {"a company's other-name over its common name", "EMPRESA X LTDA:12345678000199",
       "otherName:2.16.76.1.3.3;PRINTABLESTRING:11222333000181", "11222333000181", ""},
      {"an other-name that is no CNPJ", "EMPRESA X LTDA:12345678000199",
       "otherName:2.16.76.1.3.3;PRINTABLESTRING:1122233300018", "12345678000199", ""},
      {"a person's other-name: birth date, CPF, then more", "FULANO DE TAL",
       "otherName:2.16.76.1.3.1;PRINTABLESTRING:0101198012345678909000000000000", "", "12345678909"},
      {"a person's common name", "FULANO DE TAL:12345678909", "", "", "12345678909"},
      {"no holder", "FULANO DE TAL", "email:fulano@example.com", "", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    OpcoesCertificado opcoes;
    opcoes.nome = caso.nome;
    opcoes.nomesAlternativos = caso.nomesAlternativos;
    const CertificadoTeste emitido = ac.Emite(opcoes);
    const auto certificado = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
    // A failure here ends the whole test, not just this case, because the pointer is dereferenced
    // right after.
    ASSERT_TRUE(certificado);
    const TTitularCertificado titular = TitularDoCertificado(certificado->CertificadoDer());
    EXPECT_EQ(titular.cnpj, caso.cnpj);
    EXPECT_EQ(titular.cpf, caso.cpf);
    // The shortcut that takes the certificate object must agree with the reading of its DER, also
    // when the holder is a person and the CNPJ is empty.
    EXPECT_EQ(CnpjDoCertificado(*certificado), caso.cnpj);
  }
  // Bytes that do not parse give an empty holder, not an exception.
  EXPECT_EQ(TitularDoCertificado(std::string("no certificate")).cnpj, "");
}

}  // namespace
