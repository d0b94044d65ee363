#pragma once
// What every caller of the DANFE does the same way: choosing the form for a
// stored XML and deciding the cancellation watermark.

#include <memory>
#include <string>

#include "danfe/uKelvoDanfeBase.h"

// TfrmKelvoDanfe400 when the text holds versao="4.00", else TfrmKelvoDanfe;
// the XML is already set.
std::unique_ptr<TfrmKelvoDanfeBase> NovoDanfe(const std::string& xml);

// Whether a stored cancellation event (XML_CANC) marks the DANFE as
// cancelled: its first tpEvento is a type that cancels the NF-e (the table
// of event types, TipoCancelaNota) and its first cStat is 135, 136 or 155
// (registered, registered without addressee, registered late).
bool DanfeCancelado(const std::string& xmlCancelamento);
