/*
 * Decides whether the text of a received NF-e can be accepted, stopping at the first check that
 * fails. ProvaNfeRecebida parses the text into one shared NfeView, checks signature, protocol
 * digest, key and status on it, and leaves the signer's certificate to ProvaAssinante. The order
 * matters: the digest and the certificate come from the signature result and are used only once
 * that result is valid. Refusals come back as a TProvaNfe that still carries the view, whereas
 * unreadable XML or authorities raise.
 */
#include "xml2txt/uProvaNfeRecebida.h"

#include <libxml/tree.h>

#include <memory>

#include "docmodel/nfedom.h"
#include "foundation/texto/uBase64.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uAutoridadesConfiaveis.h"
#include "foundation/xml/uCadeiaCertificado.h"
#include "foundation/xml/uTitularCertificado.h"
#include "foundation/xml/uVerificacaoAssinatura.h"
#include "foundation/xml/uUsoCertificado.h"
#include "foundation/xml/uXmlExterno.h"
#include "foundation/txt/uChaveAcesso.h"
#include "xml2txt/uNfeView.h"

namespace xml2txt {

namespace {

TProvaNfe Resultado(TFalhaProva falha, std::string motivo, std::shared_ptr<const NfeView> nfe) {
  return {falha, std::move(motivo), std::move(nfe)};
}

// Walks the raw nodes because NfeView's paths do not see elements of the XML-DSig namespace. Only
// direct children of NFe are looked at and the first match is taken; `nfe` must not be null.
const xmlNode* AssinaturaDaNfe(const xmlNode* nfe) {
  for (const xmlNode* no = nfe->children; no; no = no->next)
    if (no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST "Signature") && no->ns &&
        xmlStrEqual(no->ns->href, BAD_CAST nfedom::kXmlDsigNamespace))
      return no;
  return nullptr;
}

// The signature of the infNFe the mapping reads, in the document of `nfe`.
TVerificacaoAssinatura VerificaAssinatura(const NfeView& nfe) {
  // NFe and infNFe must exist, as NfeAutorizada establishes beforehand, since both pointers are
  // dereferenced below. Elemento follows the same first matches as Texto, so the node verified is
  // the one whose values are read.
  const xmlNode* nfeElemento = nfe.Elemento(nfe.Raiz(), "NFe");
  const xmlNode* infNFe = nfe.Elemento(nfeElemento, "infNFe");
  const xmlNode* assinatura = AssinaturaDaNfe(nfeElemento);
  if (!assinatura) return {TFalhaAssinatura::Forma, "assinatura ausente (NFe/Signature)", "", "", {}};
  return VerificaAssinaturaXml(infNFe->doc, infNFe, assinatura);
}

// The signature checked once more on the document as its text stands,
// blanks between tags and all: an NF-e may have been signed so.
TVerificacaoAssinatura VerificaComBrancos(const std::string& xml) {
  TXmlExterno lido = LeXmlExterno(xml, TRigorXml::Leitura);
  if (!lido.documento) return {TFalhaAssinatura::Forma, lido.mensagem, "", "", {}};
  // release() hands the tree over to the new Document, so `lido` no longer frees it. The temporary
  // view keeps the nodes alive until the verification has returned.
  return VerificaAssinatura(NfeView(std::make_shared<nfedom::Document>(lido.documento.release())));
}

// Whether the holder the certificate names is the issuer: a CNPJ of the
// same root or the same CPF. "" when it is, else the check and why.
std::string RecusaDoTitular(const TTitularCertificado& titular, const std::string& cnpjEmitente,
                            const std::string& cpfEmitente) {
  constexpr std::size_t kRaizCnpj = 8;
  // The CNPJ decides when the issuer has one; the CPF is looked at only in its absence.
  const std::string emitente = cnpjEmitente.empty() ? cpfEmitente : cnpjEmitente;
  // Has to come before the comparison: with both fields empty, the CPF branch would compare ""
  // with "" and accept a certificate that names no CPF.
  if (emitente.empty())
    return "emitente sem CNPJ nem CPF (emit/CNPJ, emit/CPF): o titular do certificado da assinatura não pode ser "
           "conferido";
  // Holder 12345678000195 and issuer 12345678000276 agree, as both start with 12345678. Requiring
  // 14 characters on both sides keeps a shortened value from matching on its root alone.
  const bool doEmitente =
      !cnpjEmitente.empty()
          ? titular.cnpj.size() == 14 && cnpjEmitente.size() == 14 &&
                titular.cnpj.compare(0, kRaizCnpj, cnpjEmitente, 0, kRaizCnpj) == 0
          : titular.cpf == cpfEmitente;
  if (doEmitente) return {};
  const std::string doEmitenteTexto = "emitente [" + ValorParaLog(emitente) + "]";
  if (titular.cnpj.empty() && titular.cpf.empty())
    return "certificado da assinatura não traz o CNPJ nem o CPF do titular: não mostra ser do " + doEmitenteTexto;
  // Names the number comparable with the issuer's: a certificate with both is reported by its CNPJ
  // against a CNPJ issuer and by its CPF against a CPF issuer. With only one present, that one is
  // shown.
  const bool mostraCnpj = titular.cpf.empty() || (!cnpjEmitente.empty() && !titular.cnpj.empty());
  return "certificado da assinatura emitido para " +
         (mostraCnpj ? "o CNPJ [" + titular.cnpj + "]" : "o CPF [" + titular.cpf + "]") + " e não para o " +
         doEmitenteTexto;
}

// Checks 5 to 7 on the certificate that verified the signature.
TProvaNfe ProvaAssinante(const TVerificacaoAssinatura& assinatura, X509_STORE* autoridades,
                         std::shared_ptr<const NfeView> lido) {
  const NfeView& nfe = *lido;
  const std::string dhEmi = nfe.Texto(nfe.Raiz(), "NFe/infNFe/ide/dhEmi");
  const std::optional<long long> emissao = InstanteComFuso(dhEmi);
  // A value such as "2024-05-10T08:00:00" has no offset and so fixes no instant at which to judge
  // the certificate.
  if (!emissao)
    return Resultado(TFalhaProva::Validade,
                     "data de emissão (ide/dhEmi) [" + ValorParaLog(dhEmi) +
                         "] não é data e hora com fuso horário: a validade do certificado da assinatura não pode ser "
                         "verificada",
                     lido);
  // The chain is judged at the emission instant, not at today's date, so a certificate that has
  // expired since then does not fail for that.
  const TVerificacaoCadeia cadeia = VerificaCadeiaCertificado(
      assinatura.certificado, assinatura.outrosCertificados, autoridades, *emissao);
  if (cadeia.falha == TFalhaCadeia::Autoridade)
    return Resultado(TFalhaProva::Autoridade,
                     "certificado da assinatura não emitido por autoridade confiável: " + cadeia.motivo, lido);
  if (cadeia.falha == TFalhaCadeia::Validade)
    return Resultado(TFalhaProva::Validade,
                     "certificado da assinatura fora da validade em [" + dhEmi + "] - " + cadeia.motivo, lido);
  // A value here is the reason for refusal; an empty optional lets the proof go on.
  if (const std::optional<std::string> uso = RecusaUsoAssinatura(assinatura.certificado))
    return Resultado(TFalhaProva::Uso, *uso, lido);
  const std::string recusa = RecusaDoTitular(TitularDoCertificado(assinatura.certificado),
                                             nfe.Texto(nfe.Raiz(), "NFe/infNFe/emit/CNPJ"),
                                             nfe.Texto(nfe.Raiz(), "NFe/infNFe/emit/CPF"));
  // An empty `recusa` is the accepting case, and the only way to TFalhaProva::Nenhuma.
  return Resultado(recusa.empty() ? TFalhaProva::Nenhuma : TFalhaProva::Emitente, recusa, std::move(lido));
}

}  // namespace

std::optional<std::string> RecusaChaveDaNfe(const NfeView& nfe) {
  const std::string id = nfe.Texto(nfe.Raiz(), "NFe/infNFe/@Id");
  // rfind with position 0 tests the prefix only. An Id that does not start with "NFe" leaves
  // `chave` empty, which is refused below on its own; otherwise a missing Id and a missing chNFe
  // would count as equal.
  const std::string chave = id.rfind("NFe", 0) == 0 ? id.substr(3) : std::string();
  const std::string chNFe = nfe.Texto(nfe.Raiz(), "protNFe/infProt/chNFe");
  if (chave.empty() || chNFe != chave)
    return "chNFe do protocolo [" + ValorParaLog(chNFe) + "] difere do Id do infNFe [" + ValorParaLog(id) + "]";
  const auto ide = [&nfe](const char* campo) { return nfe.Texto(nfe.Raiz(), std::string("NFe/infNFe/ide/") + campo); };
  // Fields go in as stored, an absent one as "": an issuer with a CNPJ and no CPF, for example,
  // passes an empty `cpf`.
  return RecusaDaChave(chave, {.cUF = ide("cUF"),
                               .dhEmi = ide("dhEmi"),
                               .cnpj = nfe.Texto(nfe.Raiz(), "NFe/infNFe/emit/CNPJ"),
                               .cpf = nfe.Texto(nfe.Raiz(), "NFe/infNFe/emit/CPF"),
                               .mod = ide("mod"),
                               .serie = ide("serie"),
                               .nNF = ide("nNF"),
                               .tpEmis = ide("tpEmis"),
                               .cNF = ide("cNF")});
}

TProvaNfe ProvaNfeRecebida(const std::string& xml, const std::string& arquivoCa) {
  // First, so a bundle that cannot be read is said whatever the document.
  const std::shared_ptr<X509_STORE> autoridades = AutoridadesConfiaveis(arquivoCa);
  const auto lido = std::make_shared<const NfeView>(nfedom::ParseDocument(xml));
  const NfeView& nfe = *lido;
  // Looked up before the root is checked, which works because a null root simply reads as an
  // absent element.
  const NfeView::No protocolo = nfe.Elemento(nfe.Raiz(), "protNFe/infProt");
  if (!nfe.NfeAutorizada() || !protocolo)
    return Resultado(TFalhaProva::Documento,
                  "o documento não é uma NF-e autorizada (nfeProc com NFe/infNFe e protNFe/infProt no namespace da "
                  "NF-e)",
                  lido);

  TVerificacaoAssinatura assinatura = VerificaAssinatura(nfe);
  // Only a digest or signature value mismatch can come from the blanks the first parse left out,
  // so other failures are not tried again on a second parse.
  if (assinatura.falha == TFalhaAssinatura::Resumo || assinatura.falha == TFalhaAssinatura::Valor) {
    // The choice below compares enumerators, so it relies on TFalhaAssinatura being declared in
    // the order its checks are reached. When this second result is taken, its digest and
    // certificate are the ones all later steps use.
    TVerificacaoAssinatura comBrancos = VerificaComBrancos(xml);
    // Of the two failures, the one that got further says more.
    if (comBrancos.Valida() || comBrancos.falha > assinatura.falha) assinatura = std::move(comBrancos);
  }
  if (!assinatura.Valida())
    return Resultado(TFalhaProva::Assinatura, "assinatura digital inválida - " + assinatura.motivo, lido);

  const std::string digVal = nfe.Texto(protocolo, "digVal");
  // Compared as decoded bytes, because `resumo` holds the raw digest; it is encoded again just for
  // the message. This ties the protocol to the content that was signed.
  if (DecodeBase64(digVal) != assinatura.resumo)
    return Resultado(TFalhaProva::DigVal, "digVal do protocolo [" + ValorParaLog(digVal) +
                                           "] difere do DigestValue da assinatura [" +
                                           EncodeBase64(assinatura.resumo) + "]",
                  lido);

  if (const std::optional<std::string> recusa = RecusaChaveDaNfe(nfe))
    return Resultado(TFalhaProva::Chave, *recusa, lido);

  const std::string cStat = nfe.Texto(protocolo, "cStat");
  if (!UsoAutorizado(LeCodigoStatus(cStat)))
    return Resultado(TFalhaProva::Situacao,
                  "cStat do protocolo [" + ValorParaLog(cStat) + "] não é de NF-e autorizada (100 ou 150)", lido);
  // `autoridades` stays owned by this function, so the raw pointer remains valid throughout the
  // call.
  return ProvaAssinante(assinatura, autoridades.get(), lido);
}

}  // namespace xml2txt
