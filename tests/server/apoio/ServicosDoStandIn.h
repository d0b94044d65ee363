#pragma once
// The one list of the SEFAZ services the test installations point at the
// stand-in: each service's column of QZEV_WEBSERVICE and the stand-in's
// service for each layout (and state 29's own 3.10 one). A test
// installation takes the rows its sets hold from here, so a service the
// stand-in learns is added once.

namespace tezmo::test {

// Which sets hold a service: the emission road's own (authorisation,
// receipt, consultation), those of a document's other requests as well
// (voiding, events), or only the shipped sets (status, distribution).
enum class TAlcanceServico { Emissao, Documento, Conjunto };

struct TServicoDoStandIn {
  const char* coluna;
  const char* sufixo400;
  const char* sufixo310;  // null: the stand-in serves it in 4.00 alone
  const char* sufixoBA;   // state 29's own 3.10 service
  TAlcanceServico alcance;
};

inline constexpr TServicoDoStandIn kServicosDoStandIn[] = {
    {"NFEAUTORIZACAO", "NFeAutorizacao4", "NfeAutorizacao", "NfeAutorizacao", TAlcanceServico::Emissao},
    {"NFERETAUTORIZACAO", "NFeRetAutorizacao4", "NfeRetAutorizacao", "NfeRetAutorizacao", TAlcanceServico::Emissao},
    {"NFECONSULTAPROTOCOLO", "NFeConsultaProtocolo4", "NfeConsulta2", "NfeConsulta", TAlcanceServico::Emissao},
    {"NFEINUTILIZACAO", "NFeInutilizacao4", "NfeInutilizacao2", "NfeInutilizacao", TAlcanceServico::Documento},
    {"RECEPCAOEVENTO", "NFeRecepcaoEvento4", "RecepcaoEvento", "RecepcaoEvento", TAlcanceServico::Documento},
    {"NFESTATUSSERVICO", "NFeStatusServico4", nullptr, nullptr, TAlcanceServico::Conjunto},
    {"NFEDISTRIBUICAODFE", "NFeDistribuicaoDFe", nullptr, nullptr, TAlcanceServico::Conjunto},
};

}  // namespace tezmo::test
