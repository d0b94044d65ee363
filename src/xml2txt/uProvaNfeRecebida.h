#pragma once
// The proof a received NF-e gives before it is converted for the ERP (the
// monitor's conversions of one file and of a folder, the server's DF-e
// distribution before it delivers a downloaded one), as a step of its own
// in front of the mapping, which stays a function of the document alone.
//
// The checks, in this order:
//   1. NFe/Signature verifies as the signature of the very NFe/infNFe the
//      mapping reads, with the certificate it carries
//      (foundation/xml/uVerificacaoAssinatura.h);
//   2. protNFe/infProt/digVal is that signature's DigestValue;
//   3. protNFe/infProt/chNFe is the Id of infNFe without its "NFe", and
//      that key is the document's: its parts are the fields of ide and
//      emit it names and its check digit is right (RecusaDaChave,
//      foundation/txt/uChaveAcesso.h);
//   4. protNFe/infProt/cStat is 100 (authorised) or 150 (authorised late);
//   5. the certificate whose key verified the signature was issued by an
//      authority the installation trusts (the system's store and PATH_CA,
//      foundation/xml/uAutoridadesConfiaveis.h), through the other
//      certificates the signature carries as untrusted intermediates;
//   6. it and its authorities were valid at ide/dhEmi, the instant its
//      UTC offset gives;
//   7. it may sign documents: no authority's certificate, its key usage and
//      extended key usage those of a signer
//      (foundation/xml/uUsoCertificado.h);
//   8. it names the issuer: a CNPJ of the same root (the first 8 digits) as
//      emit/CNPJ, or the very emit/CPF of a person
//      (foundation/xml/uTitularCertificado.h).
// A document re-indented after it was signed (blanks between its tags,
// which SEFAZ does not take in what it authorises) is proved as it was
// signed, without those blanks; blanks between tags are no value the
// mapping reads. The proof shows the document is the one its issuer signed
// and SEFAZ's protocol names, unchanged.

#include <memory>
#include <optional>
#include <string>

#include "foundation/txt/uChaveAcesso.h"
#include "xml2txt/uNfeView.h"

namespace xml2txt {

// Whether the key protNFe/infProt/chNFe names is the document's: the Id of
// NFe/infNFe without its "NFe", its parts the fields of ide and emit
// (RecusaDaChave). None when it is, else what differs. The proof's check 3,
// and the DF-e distribution's before it files a downloaded NF-e under its
// key.
std::optional<std::string> RecusaChaveDaNfe(const NfeView& nfe);

// The check that failed. Documento: no nfeProc with NFe/infNFe and
// protNFe/infProt, which the converter refuses as well.
enum class TFalhaProva {
  Nenhuma,
  Documento,
  Assinatura,
  DigVal,
  Chave,
  Situacao,
  Autoridade,
  Validade,
  Uso,
  Emitente
};

struct TProvaNfe {
  TFalhaProva falha = TFalhaProva::Nenhuma;
  // The check and why, for a failure, e.g. "assinatura digital inválida -
  // o resumo do infNFe não confere com o DigestValue da assinatura"; the
  // document's values in it go through ValorParaLog.
  std::string motivo;
  // The document as the mapping reads it (blanks between tags left out):
  // what was proved is what is converted.
  std::shared_ptr<const NfeView> nfe;

  bool Aceita() const { return falha == TFalhaProva::Nenhuma; }
};

// Proves the document's text against the authorities of the system's store
// and of the PEM bundle `arquivoCa` (the connection file's PATH_CA; none
// when empty). Text that is not well-formed XML raises nfedom::Error, as
// the converter does (a DOCTYPE too, with kXmlComDoctype); a bundle that
// cannot be read raises std::runtime_error (AutoridadesConfiaveis).
TProvaNfe ProvaNfeRecebida(const std::string& xml, const std::string& arquivoCa);

}  // namespace xml2txt
