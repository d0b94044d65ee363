/*
 * Carries one NF-e request from its stored XML to a SEFAZ or Zandor verdict and writes that
 * verdict to the work row. ExecutaEnvio loads, signs, chooses the endpoints, asks about the key
 * and only then sends; ExecutaRetorno takes up a lot that was answered with a receipt. The steps
 * hand data on through members: the loaded model, FXmlAssinado, and FCStat, FXMotivo and
 * FXmlRetorno, which each answer overwrites and from which rows and return lines are written.
 * Hence the order: CarregaNfe before anything that reads DadosNfe, VerificaWebservice before
 * anything that reads WebService().
 */
#include "server/uPexoEnvio.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/interno/uAutoridadesTls.h"
#include "server/uSefazSoap.h"
#include "server/uZandorCliente.h"

namespace {

// Calls of one receipt-polling step.
constexpr int kChamadasRetorno = 6;

// A result code as the number CODIGO_STATUS keeps (0 when not numeric).
int CodigoNumerico(const std::string& codigo) {
  // Nine digits is the longest input let through, because 999999999 still fits a 32-bit int and
  // std::stoi cannot overflow. A sign, blank or letter also gives 0, so callers cannot tell a bad
  // code from a real zero.
  if (codigo.empty() || codigo.size() > 9) return 0;
  for (char c : codigo)
    if (c < '0' || c > '9') return 0;
  return std::stoi(codigo);
}

// A whole number of digits, as the Zandor consultation sends series and
// numbers (no leading zeros; 0 when not numeric).
std::string SemZerosAEsquerda(const std::string& texto) { return std::to_string(CodigoNumerico(texto)); }

// Works character by character, so text that is already escaped is escaped again ("&amp;" becomes
// "&amp;amp;"). Pass raw values only, never markup. The apostrophe stays as it is, which is valid
// because the attributes built here use double quotes.
std::string EscapaXml(const std::string& texto) {
  std::string escapado;
  for (char c : texto) {
    switch (c) {
      case '&': escapado += "&amp;"; break;
      case '<': escapado += "&lt;"; break;
      case '>': escapado += "&gt;"; break;
      case '"': escapado += "&quot;"; break;
      default: escapado += c;
    }
  }
  return escapado;
}

// The text without a leading XML declaration.
std::string SemDeclaracao(const std::string& xml) {
  // The declaration must go because the signed NF-e is placed inside enviNFe, and XML allows a
  // declaration only at the very start of a document. Text with no declaration, or with one that
  // is never closed, comes back unchanged.
  const auto inicio = xml.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos || xml.compare(inicio, 5, "<?xml") != 0) return xml;
  const auto fim = xml.find("?>", inicio);
  if (fim == std::string::npos) return xml;
  const auto resto = xml.find_first_not_of(" \t\r\n", fim + 2);
  return resto == std::string::npos ? std::string() : xml.substr(resto);
}

// Some states answer with the NF-e namespace bound to the prefix "ns2",
// declared on the answer's root. A protNFe cut from such an answer is
// written with default-namespace names, so it stands in the nfeProc.
std::string SemPrefixoNs2(std::string xml) {
  // Opening and closing tags need separate passes because the prefix follows "<" in one and "</"
  // in the other: "<ns2:cStat>100</ns2:cStat>" becomes "<cStat>100</cStat>". Only element names
  // change; attributes and xmlns declarations are left alone.
  const std::pair<std::string, std::string> trocas[] = {{"<ns2:", "<"}, {"</ns2:", "</"}};
  for (const auto& [prefixado, simples] : trocas)
    for (std::size_t p = xml.find(prefixado); p != std::string::npos; p = xml.find(prefixado, p))
      xml.replace(p, prefixado.size(), simples);
  return xml;
}

// A template because the 3.10 and 4.00 models are unrelated types that share these accessor names.
// A field added here must exist in both models or one instantiation will not compile.
template <class TProc>
TDadosNfe LeDadosNfe(const TProc& proc) {
  const auto infNFe = proc.NFe().InfNFe();
  const auto ide = infNFe.Ide();
  TDadosNfe dados;
  dados.versao = infNFe.Versao();
  dados.cUF = ide.CUF();
  dados.cNF = ide.CNF();
  dados.tpAmb = ide.TpAmb();
  dados.tpEmis = ide.TpEmis();
  dados.verProc = ide.VerProc();
  dados.dhEmi = ide.DhEmi();
  dados.xNomeEmitente = infNFe.Emit().XNome();
  dados.emailDestinatario = infNFe.Dest().Email();
  return dados;
}

template <class TProc>
TDadosProtocolo LeDadosProtocolo(const TProc& proc) {
  const auto inf = proc.ProtNFe().InfProt();
  // The values are matched to TDadosProtocolo by position, and all of them are strings, so a
  // swapped pair would compile without complaint. Keep this order equal to the order of the
  // struct's fields.
  return {inf.Id(),     inf.TpAmb(),  inf.VerAplic(), inf.ChNFe(),  inf.DhRecbto(),
          inf.NProt(), inf.DigVal(), inf.CStat(),    inf.XMotivo()};
}

}  // namespace

// Empty fields keep their separator, so positions never shift: {"a;b", "", "c"} gives "a,b;;c",
// and twelve fields always give eleven separators.
std::string MontaLinhaRetorno(const std::vector<std::string>& campos) {
  std::string linha;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    if (i > 0) linha += ';';
    for (char c : campos[i]) {
      // The cast matters where char is signed: the bytes of accented UTF-8 letters would be
      // negative there, count as below 0x20 and be blanked.
      if (c == ';')
        linha += ',';
      else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        linha += ' ';
      else
        linha += c;
    }
  }
  return linha;
}

std::string FormataMilhar(std::int64_t numero) {
  std::string digitos = std::to_string(numero < 0 ? -numero : numero);
  // Inserts from the right so that the positions still to come do not move. For 1234567 the length
  // is 7: i = 4 gives "1234.567", i = 1 gives "1.234.567", and i = -2 ends the loop. With three
  // digits or fewer, i starts at 0 or below and nothing is inserted.
  for (int i = static_cast<int>(digitos.size()) - 3; i > 0; i -= 3) digitos.insert(i, 1, TFormatoBrasil::SeparadorMilhar);
  return numero < 0 ? "-" + digitos : digitos;
}

// ------------------------------------------------------------- TPexoEnvio

TPexoEnvio::TPexoEnvio() : oNfe310(procNFe_v310::NewnfeProc()), oNfe400(procNFe_v400::NewnfeProc()) {}

// Without a configuration object the answer is false, so the SEFAZ road is the default.
bool TPexoEnvio::ModoZandor() const { return ConfiguracaoNFe && ConfiguracaoNFe->TipoIntegracao() == "M"; }

TDadosNfe TPexoEnvio::DadosNfe() const {
  // Only the model of the row's version is ever loaded; the other one keeps the new document made
  // in the constructor. Every version other than "4.00" counts as 3.10, and the loaders use the
  // same test, so reader and loader agree on the model.
  return FVersao == "4.00" ? LeDadosNfe(oNfe400) : LeDadosNfe(oNfe310);
}

TDadosProtocolo TPexoEnvio::DadosProtocolo() const {
  return FVersao == "4.00" ? LeDadosProtocolo(oNfe400) : LeDadosProtocolo(oNfe310);
}

void TPexoEnvio::CarregaNfe() {
  const std::string versao = FVersao == "4.00" ? "4.00" : "3.10";
  // The models load a whole nfeProc, but the request holds only the NF-e, so its NFe element is
  // cut out and wrapped. The wrapper has no protNFe, so DadosProtocolo has no protocol to read
  // until CarregaProtocolo loads a stored document.
  const std::string proc = "<nfeProc versao=\"" + versao + "\" xmlns=\"" + kNamespaceNFe + "\">" +
                           SeparaTagXml(FXml, "NFe", true) + "</nfeProc>";
  if (FVersao == "4.00")
    oNfe400 = procNFe_v400::GetnfeProc(proc);
  else
    oNfe310 = procNFe_v310::GetnfeProc(proc);
  FCertificado = BuscaCertificado(Empresa());
  const TDadosNfe dados = DadosNfe();
  FIdNfCapa = dados.cNF;
  FTpEmis = CodigoNumerico(dados.tpEmis);
  // CodigoNumerico gives 0 both for "0" and for text it cannot read. Comparing with the text
  // separates them: a literal "0" stays 0, while an empty or non-numeric tpEmis becomes 1.
  if (FTpEmis == 0 && dados.tpEmis != "0") FTpEmis = 1;
}

void TPexoEnvio::CarregaProtocolo() {
  if (FXmlAssinado.empty()) {
    // CarregaNfe overwrites FTpEmis from the XML. This method promises to set only the certificate
    // and IdNfCapa, so the earlier value is put back.
    const int tpEmis = FTpEmis;
    CarregaNfe();
    FTpEmis = tpEmis;
    return;
  }
  if (FVersao == "4.00")
    oNfe400 = procNFe_v400::GetnfeProc(FXmlAssinado);
  else
    oNfe310 = procNFe_v310::GetnfeProc(FXmlAssinado);
  FCertificado = BuscaCertificado(Empresa());
  FIdNfCapa = DadosNfe().cNF;
}

bool TPexoEnvio::AssinaXml() {
  // An empty FXMotivo is the sign of success further down, so text left from an earlier step would
  // make a good signature look like a failure.
  FXMotivo.clear();
  if (ModoZandor()) {
    FXmlAssinado = FXml;
  } else {
    FXmlAssinado = SemDeclaracao(AssinaXmlNfe(FCertificado, FXml, "infNFe", FXMotivo));
  }
  if (FXMotivo.empty()) return true;
  FCStat = "9004";
  return false;
}

void TPexoEnvio::VerificaWebservice() {
  const TDadosNfe dados = DadosNfe();
  // The emission type of the loaded document decides the endpoint set, so this must run after
  // CarregaNfe. For example tpEmis "6" asks for type 3, and "1" for type 0.
  const int tipo = dados.tpEmis == "6" || dados.tpEmis == "7" ? 3 : 0;
  // Raised on to the pipeline, which ends the row in error with this text.
  if (CodigoNumerico(dados.cUF) == 0 || CodigoNumerico(dados.tpAmb) == 0)
    throw std::runtime_error("UF (cUF) ou ambiente (tpAmb) inválido na NF-e: [" + dados.cUF + "] - [" + dados.tpAmb +
                             "]");
  LeWebservice(CodigoNumerico(dados.cUF), CodigoNumerico(dados.tpAmb), tipo);
}

bool TPexoEnvio::ExecutaEnvio() {
  bool resultado = false;
  if (!LerRequisicao()) {
    FCStat = "9005";
    FXMotivo = "Erro ler requisição - Seq: [" + std::to_string(FSequencia) + "] - [" + FXMotivo + "]";
  } else {
    CarregaNfe();
    // The certificate is needed to sign and to call SEFAZ, so its absence ends the request before
    // either is tried. The Zandor road posts the NF-e unsigned and goes on without one.
    if (!ModoZandor() && !FCertificado) {
      FCStat = "9011";
      FXMotivo = "Nenhum certificado localizado para o emitente: [" + FEmitente + "] - Nfe: [" + FChaveNfe + "]";
    } else if (!AssinaXml()) {
      FCStat = "9007";
      FXMotivo = "Erro ao assinar XML da nota: " + FXMotivo;
    } else {
      VerificaWebservice();
      GravaLog("Consultando a NFe: [" + FChaveNfe + "]");
      // Asking first keeps an NF-e that is already authorised, for instance by an earlier attempt
      // whose answer was lost, from being sent again. A consultation that fails counts as "not
      // authorised" and the sending goes ahead.
      if (Consulta()) {
        resultado = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(FEsperaAutorizacao));
        if (ModoZandor())
          resultado = AutorizaZandor();
        else if (FVersao == "4.00")
          resultado = Autoriza400(1);
        else
          resultado = Autoriza310(1);
      }
    }
  }
  // True means the attempt reached an outcome, not that the NF-e was authorised: a refusal also
  // returns true, with its row already written. This step therefore marks an error only for false
  // or for the program's own four-character codes starting with 9. "9012" matches, while a
  // three-digit code such as "999" keeps the row as the sending step left it.
  if ((FCStat.size() == 4 && FCStat[0] == '9') || !resultado)
    AtualizaRequisicao(srErro, CodigoNumerico(FCStat), FXMotivo);
  return resultado;
}

// ---------------------------------------------------------- consultation

bool TPexoEnvio::Consulta() {
  try {
    return ModoZandor() ? ConsultaZandor() : ConsultaSefaz();
  } catch (const std::exception& e) {
    GravaLog("Erro ao consulta situação da NFe: [" + FChaveNfe + "] - [" + e.what() + "]");
    // The answer is dropped so that a half-handled consultation leaves nothing behind in
    // FXmlRetorno for the steps that follow.
    FXmlRetorno.clear();
    return false;
  }
}

bool TPexoEnvio::ConsultaSefaz() {
  const std::string mensagem = "<consSitNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                               EscapaXml(WebService().NfeConsultaProtocoloVersao()) + "\"><tpAmb>" +
                               std::to_string(FAmbiente) + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                               EscapaXml(FChaveNfe) + "</chNFe></consSitNFe>";
  std::string resposta;
  if (FVersao == "4.00") {
    GravaLog("Consulta situação da NFe: [" + FChaveNfe + "] - 4.00");
    resposta = ChamaSefaz(TServicoSoap::NfeConsulta4, WebService().NfeConsultaProtocolo(), mensagem, nullptr, FTemposConsulta);
  } else {
    // In layout 3.10 the state is read from the first two digits of the access key, and "29"
    // selects a different consultation service from the other states. Layout 4.00 uses one service
    // and sends no header message.
    const bool bahia = FChaveNfe.compare(0, 2, "29") == 0;
    GravaLog("Consulta situação da NFe: [" + FChaveNfe + (bahia ? "] - BA" : "] - OU"));
    nfeCabecMsg cabecalho;
    cabecalho.SetcUF(FChaveNfe.substr(0, 2));
    cabecalho.SetversaoDados(WebService().NfeConsultaProtocoloVersao());
    resposta = ChamaSefaz(bahia ? TServicoSoap::NfeConsulta : TServicoSoap::NfeConsulta2,
                          WebService().NfeConsultaProtocolo(), mensagem, &cabecalho, FTemposConsulta);
  }
  // The protocol is cut out first and the code is read inside it, because the answer also has a
  // result code of its own outside protNFe. Only a protocol with "100" proves that the NF-e is
  // authorised.
  FXmlRetorno = SeparaTagXml(resposta, "protNFe", true);
  FCStat = SeparaTagXml(FXmlRetorno, "cStat", false);
  FXMotivo = SeparaTagXml(FXmlRetorno, "xMotivo", false);
  if (FCStat != "100") return false;
  ArmazenaAutorizada(CompartilhaNfe(FXmlAssinado, FXmlRetorno), FRecibo);
  return true;
}

bool TPexoEnvio::ConsultaZandor() {
  // Cuts a piece of the access key. The start is held to the key's length because substr raises
  // when it begins past the end; a short key then yields a short or empty piece. In a 44-digit key
  // the CNPJ starts at offset 6, the series at 22 and the number at 25, so a series "001" is sent
  // as "1".
  auto parte = [this](std::size_t inicio, std::size_t tamanho) {
    return FChaveNfe.substr(std::min(inicio, FChaveNfe.size()), tamanho);
  };
  TValorRetorno retorno;
  EnviaZandor(WebService().NfeConsultaProtocolo(),
              MontaJsonZandor(kJsonZandorConsulta, {{"@AMBIENTE@", std::to_string(FAmbiente)},
                                                    {"@CNPJ@", parte(6, 14)},
                                                    {"@SERIE@", SemZerosAEsquerda(parte(22, 3))},
                                                    {"@NUMERO@", SemZerosAEsquerda(parte(25, 9))}}),
              retorno);
  std::string documento;
  // The answer may come without a document, and then decompression is skipped. The whole document
  // is kept apart in documento because FXmlRetorno is cut down to its protNFe right after.
  if (!retorno.XmlCompactado().empty()) {
    documento = DecompressNfe(retorno.XmlCompactado());
    FXmlRetorno = documento;
  }
  FXmlRetorno = SeparaTagXml(FXmlRetorno, "protNFe", true);
  FCStat = retorno.cStat();
  FXMotivo = retorno.xMotivo();
  // Without the document there is nothing to store: the NF-e is sent.
  if (FCStat != "100" || documento.empty()) return false;
  ArmazenaAutorizada(documento, FRecibo);
  return true;
}

// The NF-e is authorised: its nfeProc goes to qzevnotas and the row to 4.
void TPexoEnvio::ArmazenaAutorizada(const std::string& documento, const std::string& recibo) {
  // The document is stored before the row moves on, so an exception while storing leaves the row
  // short of authorised. FCStat, FXMotivo and FXmlRetorno must already hold the protocol's values
  // when this is called.
  GravaRetornoXml(FIdNfCapa, documento, "N");
  AtualizaRequisicao(srAutorizada, CodigoNumerico(FCStat), FXMotivo, recibo, FXmlRetorno);
}

std::string TPexoEnvio::CompartilhaNfe(const std::string& pNfe, const std::string& pProt) const {
  // The version comes from the loaded model, so CarregaNfe must have run. Only the protocol has
  // its prefix removed; the NFe goes in as it was cut, because renaming its elements would
  // invalidate its signature.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + EscapaXml(DadosNfe().versao) +
         "\" xmlns=\"" + kNamespaceNFe + "\">" + SeparaTagXml(pNfe, "NFe", true) +
         SemPrefixoNs2(SeparaTagXml(pProt, "protNFe", true)) + "</nfeProc>";
}

// --------------------------------------------------------- authorisation

bool TPexoEnvio::Autoriza310(int pModo) { return Autoriza(pModo); }
bool TPexoEnvio::Autoriza400(int pModo) { return Autoriza(pModo); }

// Sends the lot and sorts the answer; pModo goes out as indSinc, 1 for a synchronous answer and 0
// for a receipt. Each outcome writes the row here, so true is also returned for refusals, and
// false only when an exception was caught.
bool TPexoEnvio::Autoriza(int pModo) {
  try {
    // A new lot number is taken on each entry, so the asynchronous retry after a 776 does not
    // reuse the number of the refused lot.
    FNroLote = NroLote(FEmitente, FIdServer, FIdInstancia);
    FKind = 0;
    AtualizaXmlEnviado(FXmlAssinado);
    // FXmlAssinado is inserted without escaping because it is markup, and AssinaXml has already
    // removed its declaration. The version is a plain value and is escaped.
    const std::string mensagem = "<enviNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                                 EscapaXml(WebService().NfeAutorizacaoVersao()) + "\"><idLote>" +
                                 std::to_string(FNroLote) + "</idLote><indSinc>" + std::to_string(pModo) +
                                 "</indSinc>" + FXmlAssinado + "</enviNFe>";
    std::string resposta;
    if (FVersao == "4.00") {
      resposta = ChamaSefaz(TServicoSoap::NfeAutorizacao4, WebService().NfeAutorizacao(), mensagem, nullptr,
                            FTemposAutorizacao);
    } else {
      nfeCabecMsg cabecalho;
      cabecalho.SetcUF(DadosNfe().cUF);
      cabecalho.SetversaoDados(WebService().NfeAutorizacaoVersao());
      resposta = ChamaSefaz(TServicoSoap::NfeAutorizacao, WebService().NfeAutorizacao(), mensagem, &cabecalho,
                            FTemposAutorizacao);
    }
    FXmlRetorno = resposta;
    FCStat = SeparaTagXml(resposta, "cStat", false);
    FXMotivo = SeparaTagXml(resposta, "xMotivo", false);
    const std::string recibo = SeparaTagXml(resposta, "nRec", false);
    GravaLog("Processando envio da NFe: [" + FChaveNfe + "] - cStat/xMotivo: [" + FCStat + "-" + FXMotivo +
             "] - nRec: [" + recibo + "] - Modo: [" + std::to_string(pModo) + "] ");
    GravaLog("RetornoNFe: [" + FChaveNfe + "] - Xml: [" + resposta + "]");

    // 104 only says that the lot was processed. The verdict on the NF-e is in its protNFe, so code
    // and reason are read again from there before the choice between authorised and refused.
    if (pModo == 1 && FCStat == "104") {
      FXmlRetorno = SeparaTagXml(resposta, "protNFe", true);
      FCStat = SeparaTagXml(FXmlRetorno, "cStat", false);
      FXMotivo = SeparaTagXml(FXmlRetorno, "xMotivo", false);
      if (FCStat == "100") {
        ArmazenaAutorizada(CompartilhaNfe(FXmlAssinado, FXmlRetorno), recibo);
      } else {
        GravaRecusa();
        AtualizaRequisicao(srFinalizada, CodigoNumerico(FCStat), FXMotivo, FXmlRetorno);
      }
    } else if (pModo == 1 && FCStat == "776") {
      // The nested call runs with pModo 0, which cannot enter this branch again, so there is one
      // retry at most. It writes the row itself and its result is passed on.
      return Autoriza(0);
    } else if (FCStat == "103" && !recibo.empty()) {
      AtualizaRequisicao(srAguardandoRetorno, CodigoNumerico(FCStat), FXMotivo, recibo, FXmlRetorno);
    } else if (FCStat == "103" || pModo == 0) {
      AtualizaRequisicao(srErro, CodigoNumerico(FCStat), FXMotivo);
    } else {
      GravaRecusa();
      AtualizaRequisicao(srFinalizada, CodigoNumerico(FCStat), FXMotivo, FXmlRetorno);
    }
    return true;
  } catch (const std::exception& e) {
    FCStat = "9012";
    FXMotivo = "Erro ao enviar NFe: [" + FChaveNfe + "] - Req: [" + FormataMilhar(FSequencia) + "] - [" + e.what() + "]";
    AtualizaRequisicao(srErro, 9012, FXMotivo);
    return false;
  }
}

bool TPexoEnvio::AutorizaZandor() {
  try {
    TValorRetorno retorno;
    EnviaZandor(WebService().NfeAutorizacao(), MontaJsonZandor(kJsonZandorAutoriza, {{"@XML_NFE@", FXml}}), retorno);
    std::string documento;
    // Only a non-empty compressed document is unpacked. The code and reason come from the
    // service's own return fields, not from the protocol inside the document.
    if (!retorno.XmlCompactado().empty()) {
      documento = DecompressNfe(retorno.XmlCompactado());
      FXmlRetorno = documento;
    }
    FCStat = retorno.cStat();
    FXMotivo = retorno.xMotivo();
    FXmlRetorno = SeparaTagXml(FXmlRetorno, "protNFe", true);
    if (FCStat == "100") {
      ArmazenaAutorizada(documento, "");
    } else {
      GravaRecusaZandor();
      AtualizaRequisicao(srFinalizada, CodigoNumerico(FCStat), FXMotivo, FXmlRetorno);
    }
    return true;
  } catch (const std::exception& e) {
    FCStat = "9012";
    FXMotivo = "Erro ao enviar NFe: [" + FChaveNfe + "] - Req: [" + FormataMilhar(FSequencia) + "] - [" + e.what() + "]";
    AtualizaRequisicao(srErro, 9012, FXMotivo);
    return false;
  }
}

// ------------------------------------------------------ receipt polling

bool TPexoEnvio::ExecutaRetorno() {
  bool resultado = false;
  if (!LerRequisicao()) {
    FCStat = "9005";
    FXMotivo = "Erro ler requisição - Seq: [" + std::to_string(FSequencia) + "] - [" + FXMotivo + "]";
  } else {
    CarregaNfe();
    if (!FCertificado) {
      FCStat = "9011";
      FXMotivo = "Nenhum certificado localizado para o emitente: [" + FEmitente + "] - Nfe: [" + FChaveNfe + "]";
    } else {
      VerificaWebservice();
      // With a receipt the lot is asked for; without one the access key is the only way left to
      // find out what happened. If Consulta finds the NF-e authorised it has already stored it,
      // and no receipt is needed.
      if (!FRecibo.empty()) {
        if (FVersao == "4.00")
          RetAutoriza400();
        else
          RetAutoriza310();
        // The polling result is deliberately not looked at. A failed call returns false but has
        // already put its text on the row, and treating it as a failure here would move the row to
        // error instead of leaving it for another poll.
        resultado = true;
      } else if (Consulta()) {
        resultado = true;
      } else {
        FCStat = "9041";
        FXMotivo = "Erro ao enviar NFe - não foi possível receber o recibo de envio - Nfe: [" + FChaveNfe + "]";
      }
    }
  }
  if (!resultado) AtualizaRequisicao(srErro, CodigoNumerico(FCStat), FXMotivo);
  return resultado;
}

bool TPexoEnvio::RetAutoriza310() { return RetAutoriza(); }
bool TPexoEnvio::RetAutoriza400() { return RetAutoriza(); }

bool TPexoEnvio::RetAutoriza() {
  FKind = 0;
  const std::string mensagem = "<consReciNFe xmlns=\"" + std::string(kNamespaceNFe) + "\" versao=\"" +
                               EscapaXml(WebService().NfeRetAutorizacaoVersao()) + "\"><tpAmb>" +
                               EscapaXml(DadosNfe().tpAmb) + "</tpAmb><nRec>" + EscapaXml(FRecibo) +
                               "</nRec></consReciNFe>";
  nfeCabecMsg cabecalho;
  const bool layout400 = FVersao == "4.00";
  if (!layout400) {
    cabecalho.SetcUF(DadosNfe().cUF);
    cabecalho.SetversaoDados(WebService().NfeRetAutorizacaoVersao());
  }
  try {
    // The same message is repeated while the answer is 105, still in process. A 104 is settled
    // from its protocol and any other code ends the request as refused, so only a run of 105
    // answers reaches the code after the loop.
    for (int chamadas = 0; chamadas < kChamadasRetorno; ++chamadas) {
      const std::string resposta =
          ChamaSefaz(layout400 ? TServicoSoap::NfeRetAutorizacao4 : TServicoSoap::NfeRetAutorizacao,
                     WebService().NfeRetAutorizacao(), mensagem, layout400 ? nullptr : &cabecalho,
                     FTemposAutorizacao);
      FXmlRetorno = resposta;
      FCStat = SeparaTagXml(resposta, "cStat", false);
      FXMotivo = SeparaTagXml(resposta, "xMotivo", false);
      GravaLog("Processando retorno da NFe: [" + FChaveNfe + "] - cStat/xMotivo: [" + FCStat + "-" + FXMotivo + "]");
      if (FCStat == "104") {
        FXmlRetorno = SeparaTagXml(resposta, "protNFe", true);
        FCStat = SeparaTagXml(FXmlRetorno, "cStat", false);
        FXMotivo = SeparaTagXml(FXmlRetorno, "xMotivo", false);
        if (FCStat == "100") {
          ArmazenaAutorizada(CompartilhaNfe(FXmlAssinado, FXmlRetorno), FRecibo);
        } else {
          GravaRecusa();
          AtualizaRequisicao(srFinalizada, CodigoNumerico(FCStat), FXMotivo, FXmlRetorno);
        }
        return true;
      }
      if (FCStat != "105") {
        GravaRecusa();
        AtualizaRequisicao(srFinalizada, CodigoNumerico(FCStat), FXMotivo, FRecibo, FXmlRetorno);
        return true;
      }
    }
    // The last reason is built into the new text before it is replaced. Both fields must be set
    // before GravaRecusa, which takes the line's code and text from them.
    FXMotivo = "NF-e não teve retorno da SEFAZ: [" + FChaveNfe + "] - [105-" + FXMotivo + "]";
    FCStat = "9031";
    GravaRecusa();
    AtualizaRequisicao(srFinalizada, 9031, FXMotivo, FXmlRetorno);
    return true;
  } catch (const std::exception& e) {
    FCStat = "9012";
    FXMotivo = "Erro ao consultar requisição de envio NFe: [" + FChaveNfe + "] - Req: [" + FormataMilhar(FSequencia) +
               "] - [" + e.what() + "]";
    // No situation is passed here, unlike in the other exits, so the call changes only the code
    // and the text.
    AtualizaRequisicao(9012, FXMotivo);
    return false;
  }
}

// ------------------------------------------------------------ transport

std::string TPexoEnvio::ChamaSefaz(TServicoSoap servico, const std::string& endereco, const std::string& mensagem,
                                   const nfeCabecMsg* cabecalho, const TTemposHttp& tempos) {
  TSefazSoap soap(servico);
  if (cabecalho) soap.SetCabecalho(*cabecalho);
  // The hook runs on the request handle before the post and captures this object. That is sound
  // because the SOAP object is local and is gone before the method returns.
  soap.SetAntesDeEnviar([this](CURL* requisicao) { WebNodeBeforePost(requisicao); });
  soap.SetArquivoCa(ArquivoAutoridadesTls());
  soap.SetTempos(tempos);
  return soap.Executa(endereco, mensagem);
}

// ---------------------------------------------------------- return lines

bool TPexoEnvio::GravaLinha(const std::vector<std::string>& campos, int situacao, const std::string& codigo,
                            const std::string& descricao) {
  // The line is filed under the current FKind, which Autoriza, RetAutoriza and ExecutaFinal set to
  // 0 before they reach this point.
  return GravaRetornoTxt(MontaLinhaRetorno(campos), situacao, FKind, codigo, descricao);
}

bool TPexoEnvio::GravaRecusa() {
  const TDadosNfe dados = DadosNfe();
  // The blanks hold the places of the protocol id, receipt time, protocol number and digest, which
  // a refusal does not have. Keep the positions equal to those of the authorisation line in
  // ExecutaFinal, since the reader tells fields apart by position.
  return GravaLinha({"", dados.tpAmb, dados.verProc, FChaveNfe, "", "", "", FCStat, FXMotivo, dados.tpEmis, "", ""},
                    srFinalizada, FCStat, FXMotivo);
}

void TPexoEnvio::GravaRecusaZandor() {
  // Uses the same twelve positions as GravaRecusa, but takes environment, version and emission
  // type from the request's members instead of the loaded NF-e.
  GravaLinha({"", std::to_string(FAmbiente), FVersao, FChaveNfe, "", "", "", FCStat, FXMotivo, std::to_string(FTpEmis),
              "", ""},
             srFinalizada, FCStat, FXMotivo);
}
