#pragma once
// The voiding's call, one step that both voiding roads use: the voiding
// request (TPexoInutiliza) and the voiding road of a cancel-or-void
// request (TPexoCanInu).
//
// The signed inutNFe goes onto the row as XML_ENVIADO, then to SEFAZ's
// voiding service of `layout` (the header's state `cUF`); SEFAZ's answer
// is kept on the row and answered to the ERP as one line of 14 fields,
// return kind 2, written together with the row's move to 9. A call that
// certainly did not reach SEFAZ ends the row with 9012 "Erro ao enviar
// Inutilização: [...]"; one that may have reached it waits to be settled
// (0, 9013). A voiding sent again (`reenvio`: an earlier attempt sent it)
// that SEFAZ answers as a range already voided (256, 563) was voided by the
// first sending: it is answered as voided (102), SEFAZ's answer in the text.

#include <string>

#include "foundation/config/uTezmoWebService.h"
#include "server/operacoes/uResultadoOperacao.h"

class TPexoBase;

// SEFAZ's answer, or the failed call's result (the row waiting to be
// settled); a call that certainly did not reach SEFAZ is raised (9012).
TResultadoOperacao EnviaInutilizacaoSefaz(TPexoBase& operacao, const TWebService& webService,
                                          const std::string& layout, const std::string& cUF,
                                          const std::string& inutNFe, bool reenvio);
// The failed call: one that may have reached SEFAZ waits to be settled;
// one that certainly did not is raised (9012).
TResultadoOperacao FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado);
// SEFAZ's code and text of a voiding sent again, as they are answered.
void ConfereReenvioInutilizacao(const std::string& chave, bool reenvio, std::string& codigo, std::string& motivo);
