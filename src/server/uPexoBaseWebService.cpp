// The operation base's services around the web-service calls: the endpoint
// choice (LeWebservice), the lot numbers (NroLote) and the client
// certificate put on each outgoing request (WebNodeBeforePost). The SOAP
// envelope itself is built by TSefazSoap around the unchanged message, so no
// rewrite of the outgoing text is needed.

#include <algorithm>
#include <array>
#include <stdexcept>

#include "uDadosConexao.h"
#include "uHttpPost.h"
#include "uPexoBase.h"
#include "uTezmoNFeBanco.h"
#include "uTezmoNFeConfiguracao.h"
#include "uTezmoNFeLog.h"
#include "uTezmoWebService.h"
#include "uVorquelCertificado.h"

namespace {

// The service columns of QZEV_WEBSERVICE in the order they are read, with
// the record's setters for the address and the version.
struct TColunaServico {
  const char* Nome;
  void (TWebService::*Endereco)(const std::string&);
  void (TWebService::*Versao)(const std::string&);
};

constexpr std::array<TColunaServico, 10> kColunasServico{{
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

// Column of QZEV_ESTADOS naming the endpoint set of each kind of service.
constexpr std::array<const char*, 5> kColunasEstado{"WS_AUTORIZACAO", "WS_EVENTOS", "WS_EPEC", "WS_SVC",
                                                    "WS_EVENTO_UF"};

// Every "@AMB@", in any letter case, replaced by the environment's prefix.
std::string TrocaAmbiente(std::string texto, const std::string& prefixo) {
  static const std::string marcador = "@amb@";
  for (size_t i = 0; i + marcador.size() <= texto.size();) {
    std::string trecho = texto.substr(i, marcador.size());
    std::transform(trecho.begin(), trecho.end(), trecho.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (trecho == marcador) {
      texto.replace(i, marcador.size(), prefixo);
      i += prefixo.size();
    } else {
      ++i;
    }
  }
  return texto;
}

TParams ParametrosEmpresa(const std::string& cnpj, const std::string& idServer, const std::string& idInstancia) {
  TParams params;
  params.Add("CNPJ").SetAsString(cnpj);
  params.Add("ID_SERVER").SetAsString(idServer);
  params.Add("ID_INSTANCIA").SetAsString(idInstancia);
  return params;
}

}  // namespace

void TPexoBase::LeWebservice(int codigoUf, int ambiente, int tipoServico) {
  TWebService& ws = WebService();
  if (ConfiguracaoNFe && ConfiguracaoNFe->TipoIntegracao() == "M") {
    // Through the Zandor service: its paths below the base address, nothing
    // read from the tables.
    const std::string base = ConfiguracaoNFe->UrlZandor();
    ws = TWebService();
    ws.SetNfeAutorizacao(base + "NFe/Autoriza");
    ws.SetNfeConsultaProtocolo(base + "NFe/Consulta");
    ws.SetNfeInutilizacao(base + "NFe/Inutiliza");
    ws.SetNfeStatusServico(base + "Zandor/Consulta_Status");
    ws.SetNfeDistribuicaoDFe(base + "NFEntrada/ManifestaXml");
    ws.SetRecepcaoEvento(base);
    return;
  }
  if (tipoServico < 0 || tipoServico >= static_cast<int>(kColunasEstado.size()))
    throw std::invalid_argument("Tipo de serviço de web service inválido: " + std::to_string(tipoServico));
  const std::string prefixo = ambiente == 1 ? "PRO" : "HOM";
  const std::string colunaEstado = kColunasEstado[tipoServico];
  TConexao& banco = Banco();

  if (codigoUf == -1) {
    const TResultado empresa = banco.Consulta(
        CompatibilizaBanco("select COD_UF from QZEV_EMPRESAS where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER"
                           " and ID_INSTANCIA = :ID_INSTANCIA FOR READ ONLY",
                           banco.Tipo()),
        ParametrosEmpresa(FEmitente, FIdServer, FIdInstancia));
    codigoUf = empresa.linhas.empty() ? 0 : static_cast<int>(empresa.linhas.front().front().AsInteger());
  }

  std::string colunas;
  for (const TColunaServico& servico : kColunasServico)
    colunas += std::string("W.@AMB@_") + servico.Nome + ", W.@AMB@_" + servico.Nome + "_VER, ";
  const std::string sql = TrocaAmbiente(
      CompatibilizaBanco("select " + colunas + "W.TIPO_AUTORIZADOR from QZEV_ESTADOS E inner join QZEV_WEBSERVICE W"
                         " on (W.COD_WEBSERVICE = E." + colunaEstado + ") where E.COD_UF = :COD_UF FOR READ ONLY",
                         banco.Tipo()),
      prefixo);
  TParams params;
  params.Add("COD_UF").SetAsInteger(codigoUf);
  const TResultado resultado = banco.Consulta(sql, params);
  if (resultado.linhas.empty()) return;  // the record keeps what it held

  const std::vector<TValor>& linha = resultado.linhas.front();
  for (size_t i = 0; i < kColunasServico.size(); ++i) {
    (ws.*kColunasServico[i].Endereco)(linha.at(2 * i).AsString());
    (ws.*kColunasServico[i].Versao)(linha.at(2 * i + 1).AsString());
  }
  ws.SetTipoWebService(static_cast<int>(linha.at(2 * kColunasServico.size()).AsInteger()));
  ws.SetCodigoUf(codigoUf);
  GravaLog("Server selecionado: [Tipo-" + colunaEstado + "] - [Uf-" + std::to_string(codigoUf) + "]");
}

int TPexoBase::NroLote(const std::string& cnpj, const std::string& idServer, const std::string& idInstancia) {
  TConexao& banco = Banco();
  const TParams params = ParametrosEmpresa(cnpj, idServer, idInstancia);
  const std::string onde = " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA";
  const std::string consulta = CompatibilizaBanco("select SEQUENCIA from QZEV_SEQLOTE" + onde, banco.Tipo());
  if (banco.Consulta(consulta, params).linhas.empty())
    banco.Executa("insert into QZEV_SEQLOTE (ID_SERVER, ID_INSTANCIA, CNPJ, SEQUENCIA)"
                  " values (:ID_SERVER, :ID_INSTANCIA, :CNPJ, 1)",
                  params);
  else
    // The increment happens in the statement itself, so no number is handed out twice.
    banco.Executa(CompatibilizaBanco("update QZEV_SEQLOTE set SEQUENCIA = coalesce(SEQUENCIA, 0) + 1" + onde,
                                     banco.Tipo()),
                  params);
  const TResultado lido = banco.Consulta(consulta, params);
  if (lido.linhas.empty()) throw TErroBanco("Sequência de lote não encontrada para " + cnpj);
  return static_cast<int>(lido.linhas.front().front().AsInteger());
}

void TPexoBase::WebNodeBeforePost(CURL* requisicao) {
  // Never raises: without a certificate the request goes out without one,
  // and SEFAZ's own answer (or the failed call) tells the operation.
  try {
    if (!FCertificado) throw std::runtime_error("nenhum certificado carregado para a empresa " + Empresa());
    TCertificadoCliente cliente{FCertificado->CertificadoPem(), FCertificado->ChavePrivadaPem()};
    if (cliente.ChavePem.empty()) throw std::runtime_error("o certificado não tem chave privada");
    const bool aceito = DefineCertificadoCliente(requisicao, cliente);
    std::fill(cliente.ChavePem.begin(), cliente.ChavePem.end(), '\0');
    if (!aceito) {
      FCStat = "9002";
      FXMotivo = "Erro de acesso ao WebService - Certificado [" + FCertificado->IssuerName() + " - " +
                 FCertificado->IssuerName() + "]";
      GravaLog(FXMotivo);
    }
  } catch (const std::exception& e) {
    FCStat = "9003";
    FXMotivo = "Erro ao selecionar certificado: " + std::string(e.what());
    GravaLog(FXMotivo);
  }
}
