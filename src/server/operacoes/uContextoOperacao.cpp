/*
 * Prepares what an operation needs to talk to SEFAZ: its work row, certificate, endpoints and
 * conversation channel. AbreContexto gathers without judging, and ConfereAbertura then turns what
 * is lacking into the error that ends the step. Both depend on the context's Zandor mode, which
 * has to be set before they run. LeWebservice picks addresses from that same mode, and CanalSefaz
 * carries the certificate found at opening to each outgoing request.
 */
#include "server/operacoes/uContextoOperacao.h"

#include <stdexcept>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/sefaz/uHttpPost.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"

TConfiguracaoOperacao ConfiguracaoDoPrograma() {
  TConfiguracaoOperacao configuracao;
  // Without a settings object the values stay empty, which also means ModoZandor is false, and
  // only the program folder is filled in.
  if (ConfiguracaoNFe) {
    configuracao.tipoIntegracao = ConfiguracaoNFe->TipoIntegracao();
    configuracao.urlZandor = ConfiguracaoNFe->UrlZandor();
    configuracao.arquivoAutoridadesTls = ConfiguracaoNFe->PathCa();
    configuracao.pastaSchema = ConfiguracaoNFe->PastaSchema();
  }
  configuracao.pastaPrograma = PastaPrograma();
  return configuracao;
}

TContextoOperacao AbreContexto(TContextoOperacao contexto, TCertificadoExigido certificado) {
  // The row comes first because the certificate is looked up by the company key it holds.
  contexto.requisicao = LeRequisicaoAndamento(contexto.baseConfiguracao.get(), contexto.sequencia);
  if (certificado == TCertificadoExigido::Nenhum) return contexto;
  contexto.certificado = BuscaCertificado(contexto.requisicao.Empresa());
  // Under ForaDoZandor a step that goes through Zandor still gets a certificate if one is loaded,
  // but its absence does not trigger a new reading of the companies.
  const bool exigido = certificado == TCertificadoExigido::Sempre || !contexto.PeloZandor();
  // A company registered, or its certificate mended, since the activation:
  // the companies are read once more before the row is refused for it.
  if (!contexto.certificado && exigido && contexto.releEmpresas && contexto.requisicao.Lida()) {
    contexto.releEmpresas(contexto.requisicao.Empresa());
    contexto.certificado = BuscaCertificado(contexto.requisicao.Empresa());
  }
  return contexto;
}

void ConfereAbertura(const TContextoOperacao& contexto, const TAberturaOperacao& abertura) {
  const TRequisicaoAndamento& requisicao = contexto.requisicao;
  // A row the database failed to give may hold a request already sent: the
  // error goes on, for the pass to end the row as after any other error,
  // never as a request that could not be read.
  if (abertura.exigeRequisicao && !requisicao.erro.empty())
    throw std::runtime_error("Erro ao ler requisição: [" + requisicao.erro + "]");
  if (abertura.exigeRequisicao && !requisicao.Lida())
    throw EErroPexo(TCodigoPexo::cpLeituraRequisicao, kTextoLeituraRequisicao + std::to_string(contexto.sequencia) +
                                                          "] - [" + requisicao.descrStatus + "]");
  // Nenhum must fall through as not required, since AbreContexto returns before any lookup for it
  // and the certificate is then always null. The mode is read from the context, not from the
  // opening record's own zandor field.
  const bool exigido = abertura.certificado == TCertificadoExigido::Sempre ||
                       (abertura.certificado == TCertificadoExigido::ForaDoZandor && !contexto.PeloZandor());
  if (exigido && !contexto.certificado)
    throw EErroPexo(TCodigoPexo::cpSemCertificado,
                    kTextoSemCertificado + requisicao.emitente + "] - Nfe: [" + requisicao.chaveNfe + "]");
}

TWebService LeWebservice(const TContextoOperacao& contexto, int codigoUf, int ambiente, TConjuntoServicos conjunto,
                         TWebService atual) {
  if (contexto.PeloZandor()) {
    // Through the Zandor service: its paths below the base address, nothing
    // read from the tables.
    const std::string base = contexto.configuracao.urlZandor;
    // Starts from an empty record, so nothing of `atual` survives on this road, and state,
    // environment and set play no part in the addresses.
    TWebService ws;
    ws.SetEndereco(TColunaWeb::NfeAutorizacao, base + "NFe/Autoriza");
    ws.SetEndereco(TColunaWeb::NfeConsultaProtocolo, base + "NFe/Consulta");
    ws.SetEndereco(TColunaWeb::NfeInutilizacao, base + "NFe/Inutiliza");
    ws.SetEndereco(TColunaWeb::NfeStatusServico, base + "Zandor/Consulta_Status");
    ws.SetEndereco(TColunaWeb::NfeDistribuicaoDFe, base + "NFEntrada/ManifestaXml");
    ws.SetEndereco(TColunaWeb::RecepcaoEvento, base);
    return ws;
  }
  const std::string colunaEstado = ColunaEstadoWeb(conjunto);  // a set outside the five is refused here
  if (!contexto.baseConfiguracao) throw EErroBanco("Operação sem conexão com o banco de configuração");
  TConexao& banco = *contexto.baseConfiguracao;
  // Only -1 asks for the company's state. Any other code, 0 included, goes to the tables as given.
  if (codigoUf == -1) {
    const TRequisicaoAndamento& empresa = contexto.requisicao;
    TParams params;
    params.Add("CNPJ").SetAsString(empresa.emitente);
    params.Add("ID_SERVER").SetAsString(empresa.idServer);
    params.Add("ID_INSTANCIA").SetAsString(empresa.idInstancia);
    const TResultado lido = banco.Consulta(
        CompatibilizaBanco("select COD_UF from QZEV_EMPRESAS where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER"
                           " and ID_INSTANCIA = :ID_INSTANCIA FOR READ ONLY",
                           banco.Tipo()),
        params);
    // A company without a row gives 0, and the lookup below then decides, returning `atual` when
    // it finds no set for that state.
    codigoUf = lido.linhas.empty() ? 0 : static_cast<int>(lido.linhas.front().front().AsInteger());
  }
  // The record keeps what it held when the state has no such set.
  if (!LeWebServiceDoEstado(banco, codigoUf, ambiente, conjunto, atual)) return atual;
  GravaLog("Server selecionado: [Tipo-" + colunaEstado + "] - [Uf-" + std::to_string(codigoUf) + "]");
  return atual;
}

int CodigoUfOuDaEmpresa(const std::string& cUF) {
  const int codigoUf = NumeroDosDigitos(cUF).value_or(0);
  // A text that yields no number and one that yields 0 both become -1, which LeWebservice resolves
  // through the company's row, while "35" stays 35.
  return codigoUf != 0 ? codigoUf : -1;
}

namespace {

// Puts the company's certificate on an outgoing request as its client
// certificate; a request without it is not sent.
void PoeCertificadoCliente(CURL* requisicao, const std::shared_ptr<TCertificado>& certificado,
                           const std::string& empresa) {
  // This code stands only when DefineCertificadoCliente returns false. Anything thrown inside the
  // try, such as a missing certificate or private key, replaces it with cpCertificadoInvalido in
  // the handler.
  TCodigoPexo codigo = TCodigoPexo::cpCertificadoNaoAceito;
  std::string motivo;
  try {
    if (!certificado) throw std::runtime_error("nenhum certificado carregado para a empresa " + empresa);
    if (!certificado->ChavePrivada()) throw std::runtime_error("o certificado não tem chave privada");
    if (DefineCertificadoCliente(requisicao, certificado)) return;
    motivo = "Erro de acesso ao WebService - Certificado [" + certificado->IssuerName() + " - " +
             certificado->IssuerName() + "]";
  } catch (const std::exception& e) {
    codigo = TCodigoPexo::cpCertificadoInvalido;
    motivo = "Erro ao selecionar certificado: " + std::string(e.what());
  }
  GravaLog(motivo);
  // Thrown outside the try so that the handler above cannot take it and change its code. The
  // exception leaves the hook before the request goes out.
  throw EErroPexo(codigo, motivo);
}

}  // namespace

TCanalSefaz CanalSefaz(const TContextoOperacao& contexto) {
  TCanalSefaz canal;
  // The hook holds its own copies of the certificate pointer and company key, so it stays valid
  // after the context is gone. A missing certificate does not fail here but when the hook runs for
  // a request.
  canal.AntesDeEnviar = [certificado = contexto.certificado,
                         empresa = contexto.requisicao.Empresa()](CURL* requisicao) {
    PoeCertificadoCliente(requisicao, certificado, empresa);
  };
  canal.ArquivoCa = contexto.configuracao.arquivoAutoridadesTls;
  canal.Pausas = contexto.pausas;
  canal.Cnpj = contexto.requisicao.emitente;
  canal.Agora = contexto.agora;
  return canal;
}
