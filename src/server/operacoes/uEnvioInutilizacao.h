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

class TPexoBase;

// Always false when the call failed, true when SEFAZ answered.
bool EnviaInutilizacaoSefaz(TPexoBase& operacao, const std::string& layout, const std::string& cUF,
                            const std::string& inutNFe, bool reenvio);
// The failed call of a voiding (9012, or waiting when it may have arrived).
bool FalhaInutilizacao(TPexoBase& operacao, const std::string& motivo, bool podeTerChegado);
// The "already voided" answer to a voiding sent again, read as voided.
void ConfereReenvioInutilizacao(TPexoBase& operacao, bool reenvio);
