#include "server/sefaz/uSefazConversa.h"

#include <algorithm>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uXmlExterno.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/sefaz/uChaveAcesso.h"
#include "server/sefaz/uZandorCliente.h"

namespace {

bool Layout400(const std::string& layout) { return layout == "4.00"; }

// The 3.10 services carry nfeCabecMsg with the state and the version.
nfeCabecMsg Cabecalho(const std::string& cUF, const std::string& versao) {
  nfeCabecMsg cabecalho;
  cabecalho.SetcUF(cUF);
  cabecalho.SetversaoDados(versao);
  return cabecalho;
}

}  // namespace

std::string TRespostaSefaz::CStatProtocolo() const { return SeparaTagXml(Protocolo, "cStat", false); }
std::string TRespostaSefaz::XMotivoProtocolo() const {
  return LimitaTextoSefaz(SeparaTagXml(Protocolo, "xMotivo", false));
}

TConversaSefaz::TConversaSefaz(const TWebService& webService, TCanalSefaz canal)
    : webService_(webService), canal_(std::move(canal)) {}

TRespostaSefaz TConversaSefaz::Chama(TServicoSoap servico, const std::string& endereco,
                                     const std::string& mensagem, const nfeCabecMsg* cabecalho,
                                     const TTemposHttp& tempos, const std::string& elementoProtocolo) const {
  TSefazSoap soap(servico);
  if (cabecalho) soap.SetCabecalho(*cabecalho);
  soap.SetCertificadoCliente(canal_.Certificado);
  if (canal_.AntesDeEnviar) soap.SetAntesDeEnviar(canal_.AntesDeEnviar);
  soap.SetArquivoCa(canal_.ArquivoCa);
  soap.SetTempos(tempos);
  TRespostaSefaz resposta;
  try {
    resposta.Documento = soap.Executa(endereco, mensagem);
  } catch (const ESefazSoap& e) {
    throw EFalhaConversa(e.PodeTerChegado() ? TMomentoFalha::AposEnvio : TMomentoFalha::AntesDoEnvio, e.what());
  } catch (const std::exception& e) {
    // The authorities' file or the service table: nothing left.
    throw EFalhaConversa(TMomentoFalha::AntesDoEnvio, e.what());
  }
  resposta.CStat = SeparaTagXml(resposta.Documento, "cStat", false);
  resposta.XMotivo = LimitaTextoSefaz(SeparaTagXml(resposta.Documento, "xMotivo", false));
  resposta.Recibo = SeparaTagXml(resposta.Documento, "nRec", false);
  if (!elementoProtocolo.empty()) resposta.Protocolo = SeparaTagXml(resposta.Documento, elementoProtocolo, true);
  // An answer without its own status is not one SEFAZ gives: what it said
  // is not known.
  if (resposta.CStat.empty())
    throw EFalhaConversa(TMomentoFalha::AposEnvio, "Resposta da SEFAZ sem cStat (" + endereco + ")");
  return resposta;
}

TRespostaSefaz TConversaSefaz::Autorizacao(const std::string& layout, const std::string& cUF, int idLote,
                                           int indSinc, const std::string& nfeAssinada) const {
  const std::string& versao = webService_.NfeAutorizacaoVersao();
  const std::string mensagem = "<enviNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                               EscapaXml(versao) + "\"><idLote>" + std::to_string(idLote) + "</idLote><indSinc>" +
                               std::to_string(indSinc) + "</indSinc>" + nfeAssinada + "</enviNFe>";
  const nfeCabecMsg cabecalho = Cabecalho(cUF, versao);
  return Chama(Layout400(layout) ? TServicoSoap::NfeAutorizacao4 : TServicoSoap::NfeAutorizacao,
               webService_.NfeAutorizacao(), mensagem, Layout400(layout) ? nullptr : &cabecalho,
               canal_.TemposLongos, "protNFe");
}

TRespostaSefaz TConversaSefaz::RetAutorizacao(const std::string& layout, const std::string& cUF,
                                              const std::string& tpAmb, const std::string& recibo) const {
  const std::string& versao = webService_.NfeRetAutorizacaoVersao();
  const std::string mensagem = "<consReciNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                               EscapaXml(versao) + "\"><tpAmb>" + EscapaXml(tpAmb) + "</tpAmb><nRec>" +
                               EscapaXml(recibo) + "</nRec></consReciNFe>";
  const nfeCabecMsg cabecalho = Cabecalho(cUF, versao);
  return Chama(Layout400(layout) ? TServicoSoap::NfeRetAutorizacao4 : TServicoSoap::NfeRetAutorizacao,
               webService_.NfeRetAutorizacao(), mensagem, Layout400(layout) ? nullptr : &cabecalho,
               canal_.TemposLongos, "protNFe");
}

TRespostaSefaz TConversaSefaz::ConsultaProtocolo(const std::string& layout, int tpAmb,
                                                 const std::string& chave) const {
  const std::string& versao = webService_.NfeConsultaProtocoloVersao();
  const std::string mensagem = "<consSitNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                               EscapaXml(versao) + "\"><tpAmb>" + std::to_string(tpAmb) +
                               "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + EscapaXml(chave) +
                               "</chNFe></consSitNFe>";
  if (Layout400(layout))
    return Chama(TServicoSoap::NfeConsulta4, webService_.NfeConsultaProtocolo(), mensagem, nullptr,
                 canal_.TemposCurtos, "protNFe");
  const std::string cUF = chave.substr(0, 2);
  const nfeCabecMsg cabecalho = Cabecalho(cUF, versao);
  return Chama(cUF == "29" ? TServicoSoap::NfeConsulta : TServicoSoap::NfeConsulta2,
               webService_.NfeConsultaProtocolo(), mensagem, &cabecalho, canal_.TemposCurtos, "protNFe");
}

TRespostaSefaz TConversaSefaz::RecepcaoEvento(const std::string& layout, const std::string& cUF,
                                              const std::string& envEvento) const {
  const nfeCabecMsg cabecalho = Cabecalho(cUF, webService_.RecepcaoEventoVersao());
  return Chama(Layout400(layout) ? TServicoSoap::RecepcaoEvento4 : TServicoSoap::RecepcaoEvento,
               webService_.RecepcaoEvento(), envEvento, Layout400(layout) ? nullptr : &cabecalho,
               canal_.TemposLongos, "retEvento");
}

TRespostaSefaz TConversaSefaz::Inutilizacao(const std::string& layout, const std::string& cUF,
                                            const std::string& inutNFe) const {
  const nfeCabecMsg cabecalho = Cabecalho(cUF, webService_.NfeInutilizacaoVersao());
  const TServicoSoap servico = Layout400(layout) ? TServicoSoap::NfeInutilizacao4
                               : cUF == "29"     ? TServicoSoap::NfeInutilizacao
                                                 : TServicoSoap::NfeInutilizacao2;
  return Chama(servico, webService_.NfeInutilizacao(), inutNFe, Layout400(layout) ? nullptr : &cabecalho,
               canal_.TemposLongos, "infInut");
}

TRespostaSefaz TConversaSefaz::DistribuicaoDFe(const std::string& distDFeInt) const {
  return Chama(TServicoSoap::NFeDistribuicaoDFe, webService_.NfeDistribuicaoDFe(), distDFeInt, nullptr,
               canal_.TemposCurtos, "");
}

// ------------------------------------------------------------------ Zandor

TConversaZandor::TConversaZandor(const TWebService& webService, std::string arquivoCa, TTemposHttp tempos)
    : webService_(webService), arquivoCa_(std::move(arquivoCa)), tempos_(tempos) {}

TRetornoZandor TConversaZandor::Chama(const std::string& endereco, const std::string& corpo) const {
  TValorRetorno retorno;
  try {
    EnviaZandor(endereco, corpo, retorno, arquivoCa_, tempos_);
  } catch (const EErroZandor& e) {
    throw EFalhaConversa(e.PodeTerChegado() ? TMomentoFalha::AposEnvio : TMomentoFalha::AntesDoEnvio, e.what());
  }
  TRetornoZandor resposta;
  resposta.CStat = retorno.cStat();
  resposta.XMotivo = LimitaTextoSefaz(retorno.xMotivo());
  resposta.Id = retorno.ID();
  resposta.ChNFe = retorno.chNFe();
  resposta.NProt = retorno.nProt();
  resposta.DhRetorno = retorno.dhRetorno();
  if (!retorno.XmlCompactado().empty()) {
    try {
      resposta.Documento = DecompressNfe(retorno.XmlCompactado());
    } catch (const std::exception& e) {
      throw EFalhaConversa(TMomentoFalha::AposEnvio,
                           "Documento ilegível na resposta do serviço Zandor (" + endereco + "): " + e.what());
    }
    // The document is stored and printed: it is read as any XML from outside.
    const TXmlExterno lido = LeXmlExterno(resposta.Documento, TRigorXml::Leitura);
    if (!lido.documento)
      throw EFalhaConversa(TMomentoFalha::AposEnvio,
                           "Documento ilegível na resposta do serviço Zandor (" + endereco + "): " +
                               (lido.mensagem.empty() ? "XML mal formado" : lido.mensagem));
    resposta.Protocolo = SeparaTagXml(resposta.Documento, "protNFe", true);
  }
  return resposta;
}

TRetornoZandor TConversaZandor::Autoriza(const std::string& xmlNfe) const {
  return Chama(webService_.NfeAutorizacao(), MontaJsonZandor(kJsonZandorAutoriza, {{"@XML_NFE@", xmlNfe}}));
}

TRetornoZandor TConversaZandor::Consulta(int ambiente, const std::string& chave) const {
  const TChaveAcesso partes = PartesChave(chave);
  return Chama(webService_.NfeConsultaProtocolo(),
               MontaJsonZandor(kJsonZandorConsulta, {{"@AMBIENTE@", std::to_string(ambiente)},
                                                     {"@CNPJ@", partes.Cnpj},
                                                     {"@SERIE@", SemZerosAEsquerda(partes.Serie)},
                                                     {"@NUMERO@", SemZerosAEsquerda(partes.Numero)}}));
}
