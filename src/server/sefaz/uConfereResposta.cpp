/*
 * Compares an answer with the request it should belong to and returns the first difference as
 * text. Confere looks a field up in the answer and Iguais decides equality; the cStat of the
 * answer decides whether certain missing fields count as a difference. Protocols are held against
 * the key and digest NfeEnviada takes from the signed document, while events and voidings run a
 * list of field names through ConfereCampos.
 */
#include "server/sefaz/uConfereResposta.h"

#include <cctype>
#include <initializer_list>

#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/txt/uChaveAcesso.h"
#include "server/sefaz/uSefazSoap.h"

namespace {

// Drops blanks inside the text too, so a digest broken over several lines equals the same one on a
// single line.
std::string SemBrancos(const std::string& texto) {
  std::string saida;
  for (const char c : texto)
    if (!std::isspace(static_cast<unsigned char>(c))) saida += c;
  return saida;
}

// The fields compared by their value as numbers; the others (keys, CNPJ,
// types, digests) as written, blanks aside.
bool CampoNumerico(const std::string& nome) {
  for (const char* numerico : {"nSeqEvento", "cUF", "ano", "mod", "serie", "nNFIni", "nNFFin"})
    if (nome == numerico) return true;
  return false;
}

bool Iguais(const std::string& nome, const std::string& recebido, const std::string& esperado) {
  const std::string a = SemBrancos(recebido), b = SemBrancos(esperado);
  if (a == b) return true;
  // "001" equals "1" here. Both must be digits first: SemZerosAEsquerda makes "0" of any other
  // text, so "1A" and "2B" would pass as equal.
  return CampoNumerico(nome) && SoDigitos(a) && SoDigitos(b) && SemZerosAEsquerda(a) == SemZerosAEsquerda(b);
}

std::string Diferenca(const std::string& nome, const std::string& recebido, const std::string& esperado) {
  return nome + " [" + ValorParaLog(LimitaTextoSefaz(recebido)) + "] esperado [" +
         ValorParaLog(LimitaTextoSefaz(esperado)) + "]";
}

// The field `nome` of the answer's element `resultado` against the value
// sent; one the answer leaves out differs only when it is `exigido`.
std::string Confere(const TXmlLido& resposta, const xmlNode* resultado, const char* nome, const std::string& esperado,
                    bool exigido) {
  const xmlNode* campo = ElementoXml(resultado, nome);
  // A required field left out shows as empty brackets: "nNFFin [] esperado [20]". One present but
  // empty goes on to the comparison, and differs from a filled value even when not required.
  if (!campo) return exigido ? Diferenca(nome, "", esperado) : "";
  const std::string recebido = resposta.TextoDe(campo);
  return Iguais(nome, recebido, esperado) ? "" : Diferenca(nome, recebido, esperado);
}

// Each field the request sent in its element `pedido`, against the
// answer's element `resultado`.
std::string ConfereCampos(const TXmlLido& resposta, const xmlNode* resultado, const TXmlLido& enviado,
                          const xmlNode* pedido, std::initializer_list<const char*> nomes, bool exigidos) {
  for (const char* nome : nomes) {
    const xmlNode* campo = ElementoXml(pedido, nome);
    // What the request did not send is not checked, so a list may name alternatives such as CNPJ
    // and CPF.
    if (!campo) continue;
    if (std::string diferenca = Confere(resposta, resultado, nome, enviado.TextoDe(campo), exigidos);
        !diferenca.empty())
      return diferenca;
  }
  return "";
}

}  // namespace

std::string DivergenciaProtocolo(const std::string& protocolo, const std::string& chave, const std::string& nfe) {
  const TXmlLido resposta(protocolo);
  if (nfe.empty()) return DivergenciaProtocolo(resposta, resposta.Raiz(), chave, nullptr);
  // The result owns its strings, so the parsed NF-e may go at the end of this statement.
  const TNfeEnviada enviada = NfeEnviada(TXmlLido(nfe));
  return DivergenciaProtocolo(resposta, resposta.Raiz(), chave, &enviada);
}

TNfeEnviada NfeEnviada(const TXmlLido& nfe) {
  const xmlNode* nfeLida = nfe.Elemento("NFe");
  const std::string id = AtributoXml(ElementoXml(nfeLida, "infNFe"), "Id");
  // An Id without the prefix is taken whole as the key; DivergenciaProtocolo then reports it, as
  // "NFe" + key no longer matches the Id.
  return {.chave = id.compare(0, 3, "NFe") == 0 ? id.substr(3) : id,
          .id = id,
          .digestValue = nfe.Valor(ElementoXml(nfeLida, "Signature"), "DigestValue")};
}

std::string DivergenciaProtocolo(const TXmlLido& resposta, const xmlNode* protNFe, const std::string& chave,
                                 const TNfeEnviada* nfe) {
  const xmlNode* infProt = ElementoXml(protNFe, "infProt");
  const std::string esperada = chave.empty() && nfe ? nfe->chave : chave;
  // The key is required whatever the cStat; only the digest's requirement depends on it.
  if (std::string diferenca = Confere(resposta, infProt, "chNFe", esperada, true); !diferenca.empty())
    return diferenca;
  if (!nfe) return "";
  if (nfe->id != "NFe" + esperada) return Diferenca("Id do infNFe", nfe->id, "NFe" + esperada);
  // An authorised (or denied, also kept) NF-e is the one whose digest the
  // protocol carries.
  const TCodigoStatus cStat = LeCodigoStatus(resposta.Valor(infProt, "cStat"));
  // Any other cStat may come without digVal, but a digVal that is present is compared all the
  // same.
  const bool autoriza = UsoAutorizado(cStat) || UsoDenegado(cStat);
  return Confere(resposta, infProt, "digVal", nfe->digestValue, autoriza);
}

std::string DivergenciaEvento(const std::string& retorno, const std::string& enviado) {
  const TXmlLido resposta(retorno), pedido(enviado);
  const xmlNode* infEvento = resposta.Elemento("infEvento");
  // A rejected event may leave these fields out; those it does name must still agree.
  const bool registrado = EventoRegistrado(LeCodigoStatus(resposta.Valor(infEvento, "cStat")));
  return ConfereCampos(resposta, infEvento, pedido, pedido.Elemento("infEvento"), {"chNFe", "tpEvento", "nSeqEvento"},
                       registrado);
}

std::string DivergenciaEventoZandor(const std::string& chNFe, const std::string& documento,
                                    const std::string& enviado) {
  if (!chNFe.empty()) {
    const std::string chave = TXmlLido(enviado).Valor("chNFe");
    if (!Iguais("chNFe", chNFe, chave)) return Diferenca("chNFe", chNFe, chave);
  }
  // Only the retEvento is passed on, so the infEvento compared is the answer's and not that of an
  // evento in the same document.
  const std::string retorno = TXmlLido(documento).TextoDoElemento("retEvento");
  // Without a retEvento the key above is all that was checked.
  return retorno.empty() ? "" : DivergenciaEvento(retorno, enviado);
}

std::string DivergenciaInutilizacao(const std::string& retorno, const std::string& enviado) {
  const TXmlLido resposta(retorno), pedido(enviado);
  // A document that holds the request too (procInutNFe) is read past it.
  const xmlNode* retInutNFe = resposta.Elemento("retInutNFe");
  const xmlNode* infInut = ElementoXml(retInutNFe ? retInutNFe : resposta.Raiz(), "infInut");
  // Nothing to compare counts as agreement, so "" alone does not tell a caller that the range was
  // voided.
  if (!infInut) return "";
  // Only a homologated voiding must name each range field the request sent; a rejection may omit
  // them.
  const bool homologada = LeCodigoStatus(resposta.Valor(infInut, "cStat")) == TCodigoSefaz::csInutilizada;
  return ConfereCampos(resposta, infInut, pedido, pedido.Elemento("infInut"),
                       {"cUF", "ano", "CNPJ", "CPF", "mod", "serie", "nNFIni", "nNFFin"}, homologada);
}
