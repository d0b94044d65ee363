#pragma once
// The SEFAZ endpoints that serve one company: address and header version of
// each of the ten NF-e web services for the company's state, one environment
// and one endpoint set, plus the state's code and the kind of authoriser.
// A new record has every text empty and both numbers 0. It is filled by
// LeWebServiceDoEstado, through TdmTezmoNFeConfiguracao::LeWebService
// (monitor) or the server's own lookup.

#include <array>
#include <cstddef>
#include <string>

// The ten services of a web-service set, in the order of QZEV_WEBSERVICE's
// columns; a SEFAZ service's record (server/sefaz/uSefazSoap.h) names the
// one whose address and version it is called with.
enum class TColunaWeb {
  NfeConsultaCadastro,
  RecepcaoEvento,
  NfeDownloadNF,
  NfeConsultaDest,
  NfeInutilizacao,
  NfeConsultaProtocolo,
  NfeStatusServico,
  NfeAutorizacao,
  NfeRetAutorizacao,
  NfeDistribuicaoDFe
};

// The service part of the column names, in the order of TColunaWeb: the
// columns are "PRO_" or "HOM_" plus the name, and plus "_VER" for the header
// version ("PRO_NFEAUTORIZACAO", "HOM_NFEAUTORIZACAO_VER").
inline constexpr std::array<const char*, 10> kColunasServicoWeb{
    "NFECONSULTACADASTRO", "RECEPCAOEVENTO",    "NFEDOWNLOADNF",  "NFECONSULTADEST",   "NFEINUTILIZACAO",
    "NFECONSULTAPROTOCOLO", "NFESTATUSSERVICO", "NFEAUTORIZACAO", "NFERETAUTORIZACAO", "NFEDISTRIBUICAODFE"};

class TWebService {
 public:
  int CodigoUf() const { return FCodigoUf; }
  void SetCodigoUf(int valor) { FCodigoUf = valor; }
  // The address of the service and its header version ("_VER").
  const std::string& Endereco(TColunaWeb servico) const { return FServicos[Indice(servico)].endereco; }
  void SetEndereco(TColunaWeb servico, std::string valor) { FServicos[Indice(servico)].endereco = std::move(valor); }
  const std::string& Versao(TColunaWeb servico) const { return FServicos[Indice(servico)].versao; }
  void SetVersao(TColunaWeb servico, std::string valor) { FServicos[Indice(servico)].versao = std::move(valor); }
  // TIPO_AUTORIZADOR: 0 "Sefaz UF", 1 "Sefaz Virtual", 2 "Ambiente Nacional",
  // 6 "SVC AN", 7 "SVC RS".
  int TipoWebService() const { return FTipoWebService; }
  void SetTipoWebService(int valor) { FTipoWebService = valor; }

 private:
  struct TEnderecoServico {
    std::string endereco, versao;
  };
  static std::size_t Indice(TColunaWeb servico) { return static_cast<std::size_t>(servico); }

  int FCodigoUf = 0;
  std::array<TEnderecoServico, kColunasServicoWeb.size()> FServicos;
  int FTipoWebService = 0;
};

// The endpoint sets of a state: each names, in its column of QZEV_ESTADOS,
// the web-service set (COD_WEBSERVICE) the state uses for one purpose.
enum class TConjuntoServicos {
  Autorizacao = 0,      // WS_AUTORIZACAO, "Sefaz Autorizador": authorisation, receipts, consultation, voiding
  Eventos = 1,          // WS_EVENTOS, "Sefaz Manifestos": the recipient's manifestations
  Epec = 2,             // WS_EPEC, "Sefaz EPEC"
  ContingenciaSvc = 3,  // WS_SVC, "Contingência SVC": an NF-e issued in SVC contingency (tpEmis 6 or 7)
  EventosUF = 4         // WS_EVENTO_UF, "Sefaz Canc/CC-e": cancellation and correction letter
};

// The column of QZEV_ESTADOS of the set; a value outside the five is refused
// (std::invalid_argument).
const char* ColunaEstadoWeb(TConjuntoServicos conjunto);

class TConexao;

// Fills `webService` with the set that the state `codigoUf` names in the
// column of `conjunto` of QZEV_ESTADOS: the addresses and versions of
// environment `ambiente` (1 production, any other homologation),
// TIPO_AUTORIZADOR and the state's code. False, and the record unchanged,
// when the state has no such set. A set outside the five is refused
// (std::invalid_argument) before any SQL.
bool LeWebServiceDoEstado(TConexao& banco, int codigoUf, int ambiente, TConjuntoServicos conjunto,
                          TWebService& webService);
