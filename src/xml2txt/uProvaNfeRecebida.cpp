#include "xml2txt/uProvaNfeRecebida.h"

#include <libxml/tree.h>

#include <memory>

#include "docmodel/nfedom.h"
#include "foundation/texto/uBase64.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVerificacaoAssinatura.h"
#include "foundation/xml/uXmlExterno.h"
#include "xml2txt/uNfeView.h"

namespace xml2txt {

namespace {

TProvaNfe Resultado(TFalhaProva falha, std::string motivo, std::shared_ptr<const NfeView> nfe) {
  return {falha, std::move(motivo), std::move(nfe)};
}

const xmlNode* AssinaturaDaNfe(const xmlNode* nfe) {
  for (const xmlNode* no = nfe->children; no; no = no->next)
    if (no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST "Signature") && no->ns &&
        xmlStrEqual(no->ns->href, BAD_CAST nfedom::kXmlDsigNamespace))
      return no;
  return nullptr;
}

// The signature of the infNFe the mapping reads, in the document of `nfe`.
TVerificacaoAssinatura VerificaAssinatura(const NfeView& nfe) {
  const xmlNode* nfeElemento = nfe.Elemento(nfe.Raiz(), "NFe");
  const xmlNode* infNFe = nfe.Elemento(nfeElemento, "infNFe");
  const xmlNode* assinatura = AssinaturaDaNfe(nfeElemento);
  if (!assinatura) return {TFalhaAssinatura::Forma, "assinatura ausente (NFe/Signature)", ""};
  return VerificaAssinaturaXml(infNFe->doc, infNFe, assinatura);
}

// The signature checked once more on the document as its text stands,
// blanks between tags and all: an NF-e may have been signed so.
TVerificacaoAssinatura VerificaComBrancos(const std::string& xml) {
  TXmlExterno lido = LeXmlExterno(xml, TRigorXml::Leitura);
  if (!lido.documento) return {TFalhaAssinatura::Forma, lido.mensagem, ""};
  return VerificaAssinatura(NfeView(std::make_shared<nfedom::Document>(lido.documento.release())));
}

}  // namespace

TProvaNfe ProvaNfeRecebida(const std::string& xml) {
  const auto lido = std::make_shared<const NfeView>(nfedom::ParseDocument(xml));
  const NfeView& nfe = *lido;
  const NfeView::No protocolo = nfe.Elemento(nfe.Raiz(), "protNFe/infProt");
  if (!nfe.NfeAutorizada() || !protocolo)
    return Resultado(TFalhaProva::Documento,
                  "o documento não é uma NF-e autorizada (nfeProc com NFe/infNFe e protNFe/infProt no namespace da "
                  "NF-e)",
                  lido);

  TVerificacaoAssinatura assinatura = VerificaAssinatura(nfe);
  if (assinatura.falha == TFalhaAssinatura::Resumo || assinatura.falha == TFalhaAssinatura::Valor) {
    TVerificacaoAssinatura comBrancos = VerificaComBrancos(xml);
    // Of the two failures, the one that got further says more.
    if (comBrancos.Valida() || comBrancos.falha > assinatura.falha) assinatura = std::move(comBrancos);
  }
  if (!assinatura.Valida())
    return Resultado(TFalhaProva::Assinatura, "assinatura digital inválida - " + assinatura.motivo, lido);

  const std::string digVal = nfe.Texto(protocolo, "digVal");
  if (DecodeBase64(digVal) != assinatura.resumo)
    return Resultado(TFalhaProva::DigVal, "digVal do protocolo [" + ValorParaLog(digVal) +
                                           "] difere do DigestValue da assinatura [" +
                                           EncodeBase64(assinatura.resumo) + "]",
                  lido);

  const std::string id = nfe.Texto(nfe.Raiz(), "NFe/infNFe/@Id");
  const std::string chave = id.rfind("NFe", 0) == 0 ? id.substr(3) : std::string();
  const std::string chNFe = nfe.Texto(protocolo, "chNFe");
  if (chave.empty() || chNFe != chave)
    return Resultado(TFalhaProva::Chave, "chNFe do protocolo [" + ValorParaLog(chNFe) + "] difere do Id do infNFe [" +
                                          ValorParaLog(id) + "]",
                  lido);

  const std::string cStat = nfe.Texto(protocolo, "cStat");
  if (cStat != "100" && cStat != "150")
    return Resultado(TFalhaProva::Situacao,
                  "cStat do protocolo [" + ValorParaLog(cStat) + "] não é de NF-e autorizada (100 ou 150)", lido);
  return Resultado(TFalhaProva::Nenhuma, "", lido);
}

}  // namespace xml2txt
