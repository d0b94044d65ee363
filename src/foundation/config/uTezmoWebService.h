#pragma once
// The SEFAZ endpoints that serve one company: URL and header version of each
// of the ten NF-e web services for the company's state, one environment and
// one kind of service, plus the state's code and the kind of authoriser.
// A new record has every text empty and both numbers 0. It is filled by
// LeWebServiceDoEstado, through TdmTezmoNFeConfiguracao::LeWebService
// (monitor) or the server's own lookup.

#include <array>
#include <string>

class TWebService {
 public:
  int CodigoUf() const { return FCodigoUf; }
  void SetCodigoUf(int valor) { FCodigoUf = valor; }
  const std::string& NfeConsultaCadastro() const { return FNfeConsultaCadastro; }
  void SetNfeConsultaCadastro(const std::string& valor) { FNfeConsultaCadastro = valor; }
  const std::string& NfeConsultaCadastroVersao() const { return FNfeConsultaCadastroVersao; }
  void SetNfeConsultaCadastroVersao(const std::string& valor) { FNfeConsultaCadastroVersao = valor; }
  const std::string& RecepcaoEvento() const { return FRecepcaoEvento; }
  void SetRecepcaoEvento(const std::string& valor) { FRecepcaoEvento = valor; }
  const std::string& RecepcaoEventoVersao() const { return FRecepcaoEventoVersao; }
  void SetRecepcaoEventoVersao(const std::string& valor) { FRecepcaoEventoVersao = valor; }
  const std::string& NfeDownloadNF() const { return FNfeDownloadNF; }
  void SetNfeDownloadNF(const std::string& valor) { FNfeDownloadNF = valor; }
  const std::string& NfeDownloadNFVersao() const { return FNfeDownloadNFVersao; }
  void SetNfeDownloadNFVersao(const std::string& valor) { FNfeDownloadNFVersao = valor; }
  const std::string& NfeConsultaDest() const { return FNfeConsultaDest; }
  void SetNfeConsultaDest(const std::string& valor) { FNfeConsultaDest = valor; }
  const std::string& NfeConsultaDestVersao() const { return FNfeConsultaDestVersao; }
  void SetNfeConsultaDestVersao(const std::string& valor) { FNfeConsultaDestVersao = valor; }
  const std::string& NfeInutilizacao() const { return FNfeInutilizacao; }
  void SetNfeInutilizacao(const std::string& valor) { FNfeInutilizacao = valor; }
  const std::string& NfeInutilizacaoVersao() const { return FNfeInutilizacaoVersao; }
  void SetNfeInutilizacaoVersao(const std::string& valor) { FNfeInutilizacaoVersao = valor; }
  const std::string& NfeConsultaProtocolo() const { return FNfeConsultaProtocolo; }
  void SetNfeConsultaProtocolo(const std::string& valor) { FNfeConsultaProtocolo = valor; }
  const std::string& NfeConsultaProtocoloVersao() const { return FNfeConsultaProtocoloVersao; }
  void SetNfeConsultaProtocoloVersao(const std::string& valor) { FNfeConsultaProtocoloVersao = valor; }
  const std::string& NfeStatusServico() const { return FNfeStatusServico; }
  void SetNfeStatusServico(const std::string& valor) { FNfeStatusServico = valor; }
  const std::string& NfeStatusServicoVersao() const { return FNfeStatusServicoVersao; }
  void SetNfeStatusServicoVersao(const std::string& valor) { FNfeStatusServicoVersao = valor; }
  const std::string& NfeAutorizacao() const { return FNfeAutorizacao; }
  void SetNfeAutorizacao(const std::string& valor) { FNfeAutorizacao = valor; }
  const std::string& NfeAutorizacaoVersao() const { return FNfeAutorizacaoVersao; }
  void SetNfeAutorizacaoVersao(const std::string& valor) { FNfeAutorizacaoVersao = valor; }
  const std::string& NfeRetAutorizacao() const { return FNfeRetAutorizacao; }
  void SetNfeRetAutorizacao(const std::string& valor) { FNfeRetAutorizacao = valor; }
  const std::string& NfeRetAutorizacaoVersao() const { return FNfeRetAutorizacaoVersao; }
  void SetNfeRetAutorizacaoVersao(const std::string& valor) { FNfeRetAutorizacaoVersao = valor; }
  const std::string& NfeDistribuicaoDFe() const { return FNfeDistribuicaoDFe; }
  void SetNfeDistribuicaoDFe(const std::string& valor) { FNfeDistribuicaoDFe = valor; }
  const std::string& NfeDistribuicaoDFeVersao() const { return FNfeDistribuicaoDFeVersao; }
  void SetNfeDistribuicaoDFeVersao(const std::string& valor) { FNfeDistribuicaoDFeVersao = valor; }
  // TIPO_AUTORIZADOR: 0 "Sefaz UF", 1 "Sefaz Virtual", 2 "Ambiente Nacional",
  // 6 "SVC AN", 7 "SVC RS".
  int TipoWebService() const { return FTipoWebService; }
  void SetTipoWebService(int valor) { FTipoWebService = valor; }

 private:
  int FCodigoUf = 0;
  std::string FNfeConsultaCadastro;
  std::string FNfeConsultaCadastroVersao;
  std::string FRecepcaoEvento;
  std::string FRecepcaoEventoVersao;
  std::string FNfeDownloadNF;
  std::string FNfeDownloadNFVersao;
  std::string FNfeConsultaDest;
  std::string FNfeConsultaDestVersao;
  std::string FNfeInutilizacao;
  std::string FNfeInutilizacaoVersao;
  std::string FNfeConsultaProtocolo;
  std::string FNfeConsultaProtocoloVersao;
  std::string FNfeStatusServico;
  std::string FNfeStatusServicoVersao;
  std::string FNfeAutorizacao;
  std::string FNfeAutorizacaoVersao;
  std::string FNfeRetAutorizacao;
  std::string FNfeRetAutorizacaoVersao;
  std::string FNfeDistribuicaoDFe;
  std::string FNfeDistribuicaoDFeVersao;
  int FTipoWebService = 0;
};

// The ten services of QZEV_WEBSERVICE in the order the lookups read them:
// the service part of the column names (the columns are "PRO_" or "HOM_"
// plus the name, and plus "_VER" for the header version) with the record's
// setters for the address and the version.
struct TColunaServicoWeb {
  const char* Nome;
  void (TWebService::*Endereco)(const std::string&);
  void (TWebService::*Versao)(const std::string&);
};

inline constexpr std::array<TColunaServicoWeb, 10> kColunasServicoWeb{{
    {"NFECONSULTACADASTRO", &TWebService::SetNfeConsultaCadastro, &TWebService::SetNfeConsultaCadastroVersao},
    {"RECEPCAOEVENTO", &TWebService::SetRecepcaoEvento, &TWebService::SetRecepcaoEventoVersao},
    {"NFEDOWNLOADNF", &TWebService::SetNfeDownloadNF, &TWebService::SetNfeDownloadNFVersao},
    {"NFECONSULTADEST", &TWebService::SetNfeConsultaDest, &TWebService::SetNfeConsultaDestVersao},
    {"NFEINUTILIZACAO", &TWebService::SetNfeInutilizacao, &TWebService::SetNfeInutilizacaoVersao},
    {"NFECONSULTAPROTOCOLO", &TWebService::SetNfeConsultaProtocolo, &TWebService::SetNfeConsultaProtocoloVersao},
    {"NFESTATUSSERVICO", &TWebService::SetNfeStatusServico, &TWebService::SetNfeStatusServicoVersao},
    {"NFEAUTORIZACAO", &TWebService::SetNfeAutorizacao, &TWebService::SetNfeAutorizacaoVersao},
    {"NFERETAUTORIZACAO", &TWebService::SetNfeRetAutorizacao, &TWebService::SetNfeRetAutorizacaoVersao},
    {"NFEDISTRIBUICAODFE", &TWebService::SetNfeDistribuicaoDFe, &TWebService::SetNfeDistribuicaoDFeVersao},
}};

// Column of QZEV_ESTADOS naming the web-service set of each kind of service
// (0 authorisation, 1 events, 2 EPEC, 3 SVC contingency, 4 state events).
inline constexpr std::array<const char*, 5> kColunasEstadoWeb{"WS_AUTORIZACAO", "WS_EVENTOS", "WS_EPEC",
                                                             "WS_SVC", "WS_EVENTO_UF"};

class TConexao;

// Fills `webService` with the set that the state `codigoUf` names in its
// column kColunasEstadoWeb[tipoServico] of QZEV_ESTADOS: the addresses and
// versions of environment `ambiente` (1 production, any other homologation),
// TIPO_AUTORIZADOR and the state's code. False, and the record unchanged, when
// the state has no such set. A kind outside 0 to 4 is refused
// (std::invalid_argument) before any SQL.
bool LeWebServiceDoEstado(TConexao& banco, int codigoUf, int ambiente, int tipoServico, TWebService& webService);
