#pragma once
// Whether an answer of SEFAZ (or of the Zandor service) is the answer to
// what was sent: an NF-e's protocol names its access key and the digest of
// the signature sent, an event's result its key, type and sequence, a
// voiding's result its range. An answer that names anything else is not
// stored: the conversation fails as one whose answer was lost
// (ERespostaDivergente, uSefazConversa.h), and the request is settled as
// any that may have reached SEFAZ.
//
// Each check gives "" when the answer agrees, otherwise what differs, as
// the log shows it: "chNFe [35...] esperado [35...]". A field the answer
// leaves out is not compared, unless the answer needs it for what it says
// (an authorised or denied NF-e names its key and digest; a registered event its
// key, type and sequence; a homologated voiding its range). Numbers compare
// by value ("01" is "1").

#include <string>

#include "foundation/xml/uArvoreXml.h"

// The protNFe `protocolo` against the NF-e of the access key `chave`. With
// the NF-e itself (`nfe`: as signed and sent, or the document that comes
// with the protocol; "" when there is none to compare), its infNFe Id is
// "NFe" + the key and the protocol's digVal is its signature's
// DigestValue. An empty `chave` is the key the NF-e names (its infNFe Id
// without "NFe"): the NF-e is read once for both.
std::string DivergenciaProtocolo(const std::string& protocolo, const std::string& chave, const std::string& nfe);
// What a protocol is compared with of the signed NF-e, read from it once:
// the access key its infNFe Id names, the Id, its signature's DigestValue.
struct TNfeEnviada {
  std::string chave, id, digestValue;
};
TNfeEnviada NfeEnviada(const TXmlLido& nfe);
// The same for the protNFe `protNFe` of an answer already read (`resposta`),
// against the NF-e as read (none: the key alone).
std::string DivergenciaProtocolo(const TXmlLido& resposta, const xmlNode* protNFe, const std::string& chave,
                                 const TNfeEnviada* nfe);
// The retEvento `retorno` against the evento (or the envEvento of one) sent.
std::string DivergenciaEvento(const std::string& retorno, const std::string& enviado);
// The Zandor service's reply to an event: its own chNFe (`chNFe`, when it
// names one) and the retEvento of the document it returned (`documento`,
// when there is one), against the evento sent.
std::string DivergenciaEventoZandor(const std::string& chNFe, const std::string& documento,
                                    const std::string& enviado);
// The voiding's result `retorno` (retInutNFe or its infInut; "" when there
// is none) against the inutNFe sent.
std::string DivergenciaInutilizacao(const std::string& retorno, const std::string& enviado);
