#pragma once
// A configuration database as an earlier version of the programs left it,
// for the tests and the benchmark of the start-up's upgrade.

#include "ServidorTeste.h"

namespace tezmo::test {

// Brings the installation's configuration database (made at 2.00) to 3.20:
// the schema steps up to 3.20 run and qzevnotas keyed by the company and the
// invoice id alone, holding `notas` NF-e of Alfa (11222333000181@1@1), each
// with an XML of `bytesXml` characters and a DANFE of `bytesDanfe` random
// bytes.
void FazBancoVersao320(TInstalacaoTeste& instalacao, int notas, int bytesXml, int bytesDanfe);

}  // namespace tezmo::test
