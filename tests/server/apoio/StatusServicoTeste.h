#pragma once
// The 4.00 status service (NFeStatusServico4, consStatServ) as a record of
// the caller's own: the SOAP table has none, and the tests that add a
// service or a kind the way src/README.md says call it.

#include "server/sefaz/uSefazSoap.h"

namespace tezmo::test {

inline const TDescritorServicoSoap kStatusServico4{.Unidade = "NFeStatusServico4",
                                                   .SufixoNamespace = "NFeStatusServico4",
                                                   .Operacao = "nfeStatusServicoNF",
                                                   .UsaCabecalho = false,
                                                   .ElementoResultado = "nfeResultMsg",
                                                   .CorpoComOperacao = false,
                                                   .Coluna = TColunaWeb::NfeStatusServico,
                                                   .Layout = "4.00",
                                                   .EstadoProprio = "",
                                                   .Conjunto = TConjuntoServicos::Autorizacao};

}  // namespace tezmo::test
