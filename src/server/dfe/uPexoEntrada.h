#pragma once
// TPexoEntrada: the server's converter of one received NF-e (an nfeProc of
// layout 3.10 or 4.00 that the DF-e distribution downloaded) into the lines
// of the ERP's emission TXT, which the caller saves in the company's entry
// folder. The mapping itself is xml2txt's (the server variant); this class
// gives it the operation frame: the step's result (code and text of a
// failure), its lines in the daily log. It takes only what the DF-e
// distribution downloaded, once the monitor proved it
// (xml2txt/uProvaNfeRecebida.h).
//
// Use: create with the caller's context, Executa; when it succeeds, write
// the lines with xml2txt::GravaArquivoEntrada.

#include <string>
#include <vector>

#include "server/operacoes/uPexoBase.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uNfeView.h"

class TPexoEntrada : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  // Converts the document `xml`. Text that is not well-formed XML raises
  // nfedom::Error and changes nothing. Otherwise `texto` is cleared and the
  // document converted with the 4.00 mapping when the text holds
  // versao="4.00", with the 3.10 mapping otherwise: a success with the
  // lines (UTF-8 text) in `texto`; a failure with 9010 and "Erro ao montar
  // TXT da nota - " + the reason, `texto` left empty.
  TResultadoOperacao Executa(const std::string& xml, std::vector<std::string>& texto) const;
  // The same for a document already read (the view a proof read, so what
  // was proved is what is converted), with the layout of its text.
  TResultadoOperacao Executa(const xml2txt::NfeView& nfe, xml2txt::Layout layout,
                             std::vector<std::string>& texto) const;
};
