#pragma once
// The request parser of an NF-e emission request (kind ENVIO): builds the
// unsigned NF-e from the request's TXT with the builder of its layout (the
// first line holding "0000;4.00;" means layout 4.00), takes the access key,
// the layout version and the issuer from it, and leaves the NF-e, the
// e-mail recipients, printer and copies for GravaRequisicao, which writes
// the work row that the sending pass signs and sends.
//
// A request that does not build is refused with 9006 (EErroPexo) and
// "Erro ao montar XML da nota: " + the builder's text (the builder's own
// code, reading 9010 or building 9009, stays in its log line); an NF-e of
// another model than 55 with 9006 (the system issues no NFC-e), and one
// whose unsigned text is already beyond what SEFAZ reads with 9014.

#include <string>

#include "docmodel/v310/procNFe_v310.h"
#include "docmodel/v400/procNFe_v400.h"
#include "server/mensagens/uMensagem.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

class TEnvioNfeXML : public TMensagem {
 public:
  // Loads the request text and builds its NF-e into Xml(); raises the
  // refusal when it does not build or has no access key.
  void LerRequisicao(const std::string& texto);

  // The auxiliary documents of layouts 3.10 and 4.00, as the reader filled
  // them (only the one of the request's layout is filled).
  const procNFe_v310::IXMLTNfeProc& oNfeAux() const { return FConversao310.oNfeAux(); }
  const procNFe_v400::IXMLTNfeProc& oNfeAux400() const { return FConversao400.oNfeAux400(); }
  // The layout version of the built NF-e ("versao" of infNFe).
  const std::string& Versao() const { return FVersao; }
  const std::string& Email() const { return FEmail; }
  const std::string& Impressora() const { return FImpressora; }
  const std::string& Copia() const { return FCopia; }

 private:
  // Runs the builder `monta` of `conversao` over the request lines and takes
  // what it leaves; then the key, the version and the issuer from its
  // auxiliary document (`auxiliar`).
  template <class Conversao, class Monta, class Auxiliar>
  void Converte(Conversao& conversao, Monta monta, Auxiliar auxiliar);
  // Raises the refusal of a built NF-e of the model `modelo` that this
  // system does not issue, or beyond what SEFAZ reads; Xml() is emptied.
  void ConfereEmissao(const std::string& modelo);

  TProcessaTXT310 FConversao310;
  TProcessaTXT400 FConversao400;
};
