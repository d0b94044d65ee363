// The operation base's services around the web-service calls: the endpoint
// choice (LeWebservice), the lot numbers (NroLote) and the client
// certificate put on each outgoing request (WebNodeBeforePost). The SOAP
// envelope itself is built by TSefazSoap around the unchanged message, so no
// rewrite of the outgoing text is needed.

#include <algorithm>
#include <array>
#include <stdexcept>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/requisicao/uErroPexo.h"
#include "server/sefaz/uHttpPost.h"
#include "server/operacoes/uPexoBase.h"
#include "foundation/requisicao/uPexoCodigos.h"

namespace {

TParams ParametrosEmpresa(const std::string& cnpj, const std::string& idServer, const std::string& idInstancia) {
  TParams params;
  params.Add("CNPJ").SetAsString(cnpj);
  params.Add("ID_SERVER").SetAsString(idServer);
  params.Add("ID_INSTANCIA").SetAsString(idInstancia);
  return params;
}

}  // namespace

void TPexoBase::LeWebservice(int codigoUf, int ambiente, int tipoServico, bool tabelasSefaz) {
  TWebService& ws = WebService();
  if (!tabelasSefaz && ModoZandor()) {
    // Through the Zandor service: its paths below the base address, nothing
    // read from the tables.
    const std::string base = FContexto.configuracao.urlZandor;
    ws = TWebService();
    ws.SetNfeAutorizacao(base + "NFe/Autoriza");
    ws.SetNfeConsultaProtocolo(base + "NFe/Consulta");
    ws.SetNfeInutilizacao(base + "NFe/Inutiliza");
    ws.SetNfeStatusServico(base + "Zandor/Consulta_Status");
    ws.SetNfeDistribuicaoDFe(base + "NFEntrada/ManifestaXml");
    ws.SetRecepcaoEvento(base);
    return;
  }
  if (tipoServico < 0 || tipoServico >= static_cast<int>(kColunasEstadoWeb.size()))
    throw std::invalid_argument("Tipo de serviço de web service inválido: " + std::to_string(tipoServico));
  TConexao& banco = Banco();

  if (codigoUf == -1) {
    const TResultado empresa = banco.Consulta(
        CompatibilizaBanco("select COD_UF from QZEV_EMPRESAS where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER"
                           " and ID_INSTANCIA = :ID_INSTANCIA FOR READ ONLY",
                           banco.Tipo()),
        ParametrosEmpresa(FEmitente, FIdServer, FIdInstancia));
    codigoUf = empresa.linhas.empty() ? 0 : static_cast<int>(empresa.linhas.front().front().AsInteger());
  }
  // The record keeps what it held when the state has no such set.
  if (!LeWebServiceDoEstado(banco, codigoUf, ambiente, tipoServico, ws)) return;
  GravaLog("Server selecionado: [Tipo-" + std::string(kColunasEstadoWeb[tipoServico]) + "] - [Uf-" +
           std::to_string(codigoUf) + "]");
}

TCanalSefaz TPexoBase::CanalSefaz() {
  TCanalSefaz canal;
  canal.AntesDeEnviar = [this](CURL* requisicao) { WebNodeBeforePost(requisicao); };
  canal.ArquivoCa = FContexto.configuracao.arquivoAutoridadesTls;
  return canal;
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
  // A request without the company's certificate is not sent: the failure is
  // raised here, before anything leaves, with the code on the object.
  TCodigoPexo codigo = cpCertificadoNaoAceito;
  try {
    if (!FCertificado) throw std::runtime_error("nenhum certificado carregado para a empresa " + Empresa());
    if (!FCertificado->ChavePrivada()) throw std::runtime_error("o certificado não tem chave privada");
    if (DefineCertificadoCliente(requisicao, FCertificado)) return;
    FXMotivo = "Erro de acesso ao WebService - Certificado [" + FCertificado->IssuerName() + " - " +
               FCertificado->IssuerName() + "]";
  } catch (const std::exception& e) {
    codigo = cpCertificadoInvalido;
    FXMotivo = "Erro ao selecionar certificado: " + std::string(e.what());
  }
  FCStat = CodigoTexto(codigo);
  GravaLog(FXMotivo);
  throw TErroPexo(codigo, FXMotivo);
}
