#include "server/uPexoEvento.h"

#include <stdexcept>
#include <vector>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/interno/uAutoridadesTls.h"
#include "server/uPexoEnvio.h"
#include "server/uSefazSoap.h"
#include "server/uZandorCliente.h"

namespace {

int CodigoEvento(const std::string& codigo) {
  if (codigo.empty() || codigo.size() > 9) return 0;
  for (char c : codigo)
    if (c < '0' || c > '9') return 0;
  return std::stoi(codigo);
}

bool EventoNaUF(const std::string& tipoEvento) { return tipoEvento == "110110" || tipoEvento == "110111"; }
bool Registrado(const std::string& cStat) { return cStat == "135" || cStat == "136" || cStat == "155"; }
bool Vinculado(const std::string& cStat) { return cStat == "135" || cStat == "136"; }

int KindRetorno(const std::string& tipoEvento) {
  if (tipoEvento == "110110") return 4;
  if (tipoEvento == "110111") return 1;
  return 9;
}

std::string SemDeclaracaoXml(const std::string& xml) {
  const auto inicio = xml.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos || xml.compare(inicio, 5, "<?xml") != 0) return xml;
  const auto fim = xml.find("?>", inicio);
  if (fim == std::string::npos) return xml;
  const auto resto = xml.find_first_not_of(" \t\r\n", fim + 2);
  return resto == std::string::npos ? std::string() : xml.substr(resto);
}

std::string SemNs2(std::string xml) {
  const std::pair<std::string, std::string> trocas[] = {{"<ns2:", "<"}, {"</ns2:", "</"}};
  for (const auto& [prefixado, simples] : trocas)
    for (std::size_t p = xml.find(prefixado); p != std::string::npos; p = xml.find(prefixado, p))
      xml.replace(p, prefixado.size(), simples);
  return xml;
}

std::string Trocado(std::string texto, const std::string& de, const std::string& para) {
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

}  // namespace

std::string MontaProcEvento(const std::string& versao, const std::string& enviado, const std::string& resposta) {
  return "<procEventoNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" + EscapaTextoXml(versao) + "\">" +
         SeparaTagXml(enviado, "evento", true) + SemNs2(SeparaTagXml(resposta, "retEvento", true)) +
         "</procEventoNFe>";
}

bool TPexoEvento::ModoZandor() const { return ConfiguracaoNFe && ConfiguracaoNFe->TipoIntegracao() == "M"; }

bool TPexoEvento::ExecutaEnvio() {
  bool resultado = false;
  if (!LerRequisicao()) {
    FCStat = "9005";
    FXMotivo = "Erro ler requisição - Seq: [" + std::to_string(FSequencia) + "] - [" + FXMotivo + "]";
  } else if (FCertificado = BuscaCertificado(Empresa()); !FCertificado && !ModoZandor()) {
    FCStat = "9011";
    FXMotivo = "Nenhum certificado localizado para o emitente: [" + FEmitente + "] - Nfe: [" + FChaveNfe + "]";
  } else {
    VerificaWebservice();
    if (!AssinaXml()) {
      FCStat = "9007";
      FXMotivo = "Erro ao assinar XML da nota: " + FXMotivo;
    } else if (ModoZandor()) {
      resultado = EnviaEventoZandor();
    } else {
      FVersao = WebService().RecepcaoEventoVersao();
      resultado = FVersao == "4.00" ? EnviaEvento400() : EnviaEvento310();
    }
  }
  if (!resultado) AtualizaRequisicao(srErro, CodigoEvento(FCStat), FXMotivo);
  return resultado;
}

void TPexoEvento::VerificaWebservice() {
  const std::string tpAmb = SeparaTagXml(FXml, "tpAmb", false);
  FTipoEvento = SeparaTagXml(FXml, "tpEvento", false);
  GravaLog("Tipo de evento: [" + FTipoEvento + "]");
  if (CodigoEvento(tpAmb) == 0 && tpAmb != "0")
    throw std::invalid_argument("'" + tpAmb + "' is not a valid integer value");
  LeWebservice(-1, CodigoEvento(tpAmb), EventoNaUF(FTipoEvento) ? 4 : 1);
  GravaLog("Url de evento: [" + WebService().RecepcaoEvento() + "] - Versão: [" +
           WebService().RecepcaoEventoVersao() + "]");
}

bool TPexoEvento::AssinaXml() {
  FXMotivo.clear();
  if (ModoZandor()) {
    FXmlAssinado = FXml;
  } else {
    FNroLote = NroLote(FEmitente, FIdServer, FIdInstancia);
    const std::string lote = "<envEvento xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"1.00\"><idLote>" +
                             std::to_string(FNroLote) + "</idLote>" + FXml + "</envEvento>";
    FXmlAssinado = SemDeclaracaoXml(AssinaXmlNfe(FCertificado, lote, "infEvento", FXMotivo));
  }
  if (FXMotivo.empty()) return true;
  FCStat = "9004";
  return false;
}

bool TPexoEvento::EnviaEvento310() { return EnviaEventoSoap(false); }
bool TPexoEvento::EnviaEvento400() { return EnviaEventoSoap(true); }

bool TPexoEvento::FalhaEnvio(const std::string& motivo) {
  FCStat = "9012";
  FXMotivo = "Erro ao enviar Evento: [" + FChaveNfe + "] - Req: [" + FormataMilhar(FSequencia) + "] - [" + motivo + "]";
  GravaLog(FXMotivo);
  return false;
}

std::string TPexoEvento::ChamaRecepcaoEvento(bool versao400) {
  const TServicoSoap servico = versao400 ? TServicoSoap::RecepcaoEvento4 : TServicoSoap::RecepcaoEvento;
  std::string mensagem = FXmlAssinado;
  // The 4.00 service takes a lot whose last evento closes right before the
  // lot's own end tag.
  if (versao400) mensagem = Trocado(Trocado(mensagem, "</evento>", ""), "</envEvento>", "</evento></envEvento>");
  GravaLog(std::string(versao400 ? "XML-Evento 4.00: [" : "XML-Evento 3.10: [") + "<nfeDadosMsg xmlns=\"" +
           NamespaceWsdl(DescritorServico(servico)) + "\">" + mensagem + "</nfeDadosMsg>]");
  TSefazSoap soap(servico);
  if (!versao400) {
    nfeCabecMsg cabecalho;
    cabecalho.SetcUF(SeparaTagXml(FXml, "cOrgao", false));
    cabecalho.SetversaoDados(WebService().RecepcaoEventoVersao());
    soap.SetCabecalho(cabecalho);
  }
  soap.SetAntesDeEnviar([this](CURL* requisicao) { WebNodeBeforePost(requisicao); });
  soap.SetArquivoCa(ArquivoAutoridadesTls());
  soap.SetTempos(TTemposHttp{kTempoLongoSefazMs, kTempoLongoSefazMs});
  return soap.Executa(WebService().RecepcaoEvento(), mensagem);
}

bool TPexoEvento::EnviaEventoSoap(bool versao400) {
  std::string resposta;
  try {
    AtualizaXmlEnviado(SeparaTagXml(FXmlAssinado, "evento", true));
    const std::string cNF = FChaveNfe.size() >= 43 ? FChaveNfe.substr(35, 8) : "";
    FIdNfCapa = std::to_string(CodigoEvento(cNF));
    resposta = ChamaRecepcaoEvento(versao400);
  } catch (const std::exception& e) {
    return FalhaEnvio(e.what());
  }
  FXmlRetorno = resposta;
  FCStat = SeparaTagXml(resposta, "cStat", false);
  FXMotivo = SeparaTagXml(resposta, "xMotivo", false);
  std::string nProt;
  bool registrado = false;
  if (FCStat == "128") {
    const std::string retEvento = SeparaTagXml(resposta, "retEvento", true);
    FCStat = SeparaTagXml(retEvento, "cStat", false);
    FXMotivo = SeparaTagXml(retEvento, "xMotivo", false);
    nProt = SeparaTagXml(retEvento, "nProt", false);
    registrado = Registrado(FCStat);
    if (registrado) {
      FXmlRetorno = MontaProcEvento(versao400 ? "1.00" : WebService().RecepcaoEventoVersao(), FXmlAssinado, resposta);
      FChaveNfe = SeparaTagXml(FXml, "chNFe", false);
    }
  }
  return RegistraResposta(registrado, resposta, nProt, true);
}

bool TPexoEvento::EnviaEventoZandor() {
  TValorRetorno retorno;
  const char* caminho = FTipoEvento == "110110"   ? kZandorCartaCorrecao
                        : FTipoEvento == "110111" ? kZandorCancela
                                                  : kZandorManifesta;
  try {
    EnviaZandor(WebService().RecepcaoEvento() + caminho,
                MontaJsonZandor(kJsonZandorEvento, {{"@XML_EVENTO@", FXmlAssinado}}), retorno);
  } catch (const std::exception& e) {
    return FalhaEnvio(e.what());
  }
  FCStat = retorno.cStat();
  FXMotivo = retorno.xMotivo();
  bool documentoRecebido = false;
  if (!retorno.XmlCompactado().empty()) {
    try {
      FXmlRetorno = DecompressNfe(retorno.XmlCompactado());
      documentoRecebido = !FXmlRetorno.empty();
    } catch (const std::exception& e) {
      GravaLog("Documento do evento ilegível na resposta do Zandor: [" + FChaveNfe + "] - [" + e.what() + "]");
    }
  }
  const bool registrado = Registrado(FCStat);
  if (registrado && !retorno.chNFe().empty()) FChaveNfe = retorno.chNFe();
  if (registrado) {
    const std::string cNF = FChaveNfe.size() >= 43 ? FChaveNfe.substr(35, 8) : "";
    FIdNfCapa = std::to_string(CodigoEvento(cNF));
  }
  return RegistraResposta(registrado, FXmlRetorno, retorno.nProt(), documentoRecebido);
}

void TPexoEvento::Armazena() {
  if (FTipoEvento == "110110")
    GravaRetornoXml(FIdNfCapa, FXmlRetorno, "E");
  else if (FTipoEvento == "110111")
    GravaRetornoXml(FIdNfCapa, FXmlRetorno, "C");
  else
    AtualizaEvento(FTipoEvento, FCStat);
}

bool TPexoEvento::RegistraResposta(bool registrado, const std::string& resposta, const std::string& nProt,
                                   bool documentoRecebido) {
  const std::string cStatEvento = FCStat, xMotivoEvento = FXMotivo;
  FKind = KindRetorno(SeparaTagXml(FXmlAssinado, "tpEvento", false));
  const std::vector<std::string> campos = {
      "",
      SeparaTagXml(FXmlAssinado, "tpAmb", false),
      SeparaTagXml(resposta, "verAplic", false),
      SeparaTagXml(FXmlAssinado, "cOrgao", false),
      cStatEvento,
      xMotivoEvento,
      FChaveNfe,
      SeparaTagXml(FXmlAssinado, "tpEvento", false),
      SeparaTagXml(FXmlAssinado, "descEvento", false),
      "",
      SeparaTagXml(resposta, "CNPJDest", false) + SeparaTagXml(resposta, "CPFDest", false),
      SeparaTagXml(resposta, "emailDest", false),
      SeparaTagXml(SeparaTagXml(FXmlRetorno, "retEvento", true), "dhRegEvento", false),
      nProt,
      "",
  };
  if (!registrado) {
    try {
      GravaRetornoTxt(MontaLinhaRetorno(campos), srFinalizada, FKind, FCStat, FXMotivo);
      AtualizaRequisicao(srFinalizada, CodigoEvento(FCStat), FXMotivo, resposta);
      return true;
    } catch (const std::exception& e) {
      return FalhaEnvio(e.what());
    }
  }
  // SEFAZ registered the event: the row keeps it first, then it is stored.
  // A failure from here on is a storing failure (9022), shown on the row,
  // and never sends the event again.
  try {
    if (documentoRecebido) {
      AtualizaRequisicao(srFinalizada, CodigoEvento(FCStat), FXMotivo, FXmlRetorno);
      if (Vinculado(cStatEvento)) Armazena();
    } else {
      GravaLog("Evento registrado sem o documento na resposta: [" + FChaveNfe + "] - [" + FCStat + "-" + FXMotivo +
               "] - o documento armazenado não foi alterado");
    }
  } catch (const std::exception& e) {
    FCStat = "9022";
    FXMotivo = "Erro ao gravar evento: [" + FChaveNfe + "] - [" + e.what() + "]";
  }
  if (FCStat == "9022") GravaLog("Evento registrado com protocolo [" + nProt + "] não armazenado: " + FXMotivo);
  // The ERP learns what SEFAZ said; the row shows what became of storing it.
  GravaRetornoTxt(MontaLinhaRetorno(campos), srFinalizada, FKind, cStatEvento, xMotivoEvento);
  try {
    if (FCStat != cStatEvento || !documentoRecebido)
      AtualizaRequisicao(srFinalizada, CodigoEvento(FCStat), FXMotivo);
  } catch (const std::exception& e) {
    GravaLog("Erro ao atualizar requisição do evento registrado: [" + FChaveNfe + "] - [" + e.what() + "]");
  }
  return true;
}
