/*
 * Picks the DANFE form from the version written in the XML and tells whether a stored cancellation
 * event counts, both by searching plain text.
 */
#include "danfe/uKelvoDanfe.h"

#include "danfe/RelKelvoDanfe.h"
#include "danfe/RelKelvoDanfe400.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/xml/uXmlFramework.h"

std::unique_ptr<TfrmKelvoDanfeBase> NovoDanfe(const std::string& xml) {
  std::unique_ptr<TfrmKelvoDanfeBase> danfe;
  // Searches the raw text before anything is parsed, because the form chosen here decides which
  // document model SetXML binds.
  if (xml.find("versao=\"4.00\"") != std::string::npos) {
    danfe = std::make_unique<TfrmKelvoDanfe400>();
  } else {
    danfe = std::make_unique<TfrmKelvoDanfe>();
  }
  danfe->SetXML(xml);
  return danfe;
}

bool DanfeCancelado(const std::string& xmlCancelamento) {
  if (xmlCancelamento.empty()) return false;
  if (!TipoCancelaNota(SeparaTagXml(xmlCancelamento, "tpEvento", false))) return false;
  return EventoRegistrado(LeCodigoStatus(SeparaTagXml(xmlCancelamento, "cStat", false)));
}
