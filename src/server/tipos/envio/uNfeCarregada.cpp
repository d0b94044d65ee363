/*
 * Turns the XML text of an emission request, or of a stored or returned nfeProc, into a model of
 * its layout and reads plain values back out of it. The loaders pick the 3.10 or 4.00 model and
 * keep it in a variant; the two templates then copy the same fields from either one, so callers
 * never branch on the layout. Two helpers work on the text alone, one cutting out the cNF and one
 * joining an NFe with its protNFe.
 */
#include "server/tipos/envio/uNfeCarregada.h"

#include "foundation/texto/uTexto.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/sefaz/uSefazSoap.h"

namespace {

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
  // Filled by position: the order must follow the fields of TDadosProtocolo, and as they are all
  // strings a swapped pair would still compile.
  return {inf.Id(),     inf.TpAmb(),  inf.VerAplic(), inf.ChNFe(),  inf.DhRecbto(),
          inf.NProt(), inf.DigVal(), inf.CStat(),    inf.XMotivo()};
}

// The nfeProc `xml` in the model of its layout.
TProcNfe LeProc(bool versao400, const std::string& xml) {
  // The alternative stored here is what later records the layout; CarregaProtocolo asks the
  // variant for it.
  if (versao400) return procNFe_v400::GetnfeProc(xml);
  return procNFe_v310::GetnfeProc(xml);
}

// `proc` with its own document id and tpEmis (1 when it is not a number).
TNfeCarregada Carregada(TProcNfe proc) {
  TNfeCarregada nfe{.proc = std::move(proc)};
  // Dados() reads nfe.proc, so the model has to be moved in first.
  const TDadosNfe dados = nfe.Dados();
  nfe.idNfCapa = dados.cNF;
  nfe.tpEmis = NumeroDosDigitos(dados.tpEmis).value_or(1);
  return nfe;
}

}  // namespace

TDadosNfe TNfeCarregada::Dados() const {
  return std::visit([](const auto& p) { return LeDadosNfe(p); }, proc);
}

TDadosProtocolo TNfeCarregada::Protocolo() const {
  return std::visit([](const auto& p) { return LeDadosProtocolo(p); }, proc);
}

TNfeCarregada CarregaNfe(const TRequisicaoAndamento& requisicao) {
  const bool versao400 = requisicao.versao == "4.00";
  // Any version but "4.00" is wrapped as 3.10, matching the model LeProc picks from the same flag.
  const std::string proc = "<nfeProc versao=\"" + std::string(versao400 ? "4.00" : "3.10") + "\" xmlns=\"" +
                           kNamespaceNFe + "\">" + SeparaTagXml(requisicao.xmlOriginal, "NFe", true) + "</nfeProc>";
  return Carregada(LeProc(versao400, proc));
}

TNfeCarregada CarregaProtocolo(const TNfeCarregada& nfe, const std::string& documento) {
  if (documento.empty()) return nfe;
  TNfeCarregada protocolo{
      .proc = LeProc(std::holds_alternative<procNFe_v400::IXMLTNfeProc>(nfe.proc), documento), .tpEmis = nfe.tpEmis};
  protocolo.idNfCapa = protocolo.Dados().cNF;
  return protocolo;
}

TNfeCarregada CarregaProtocolo(const TRequisicaoAndamento& requisicao, const std::string& documento) {
  return Carregada(LeProc(requisicao.versao == "4.00", documento));
}

std::string IdNfCapaDaRequisicao(const TRequisicaoAndamento& requisicao) {
  // Cutting the NFe first keeps the cNF search inside it.
  return SeparaTagXml(SeparaTagXml(requisicao.xmlOriginal, "NFe", true), "cNF", false);
}

std::string CompartilhaNfe(const TNfeCarregada& nfe, const std::string& xmlNfe, const std::string& xmlProtocolo) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + EscapaXml(nfe.Dados().versao) +
         "\" xmlns=\"" + kNamespaceNFe + "\">" + SeparaTagXml(xmlNfe, "NFe", true) +
         TXmlLido(xmlProtocolo).TextoDoElementoSemPrefixo("protNFe") + "</nfeProc>";
}
