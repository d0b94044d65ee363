#pragma once
// TPexoEntrada: the server's converter of one received NF-e (an nfeProc of
// layout 3.10 or 4.00 that the DF-e distribution downloaded) into the lines
// of the ERP's emission TXT, which the caller saves in the company's entry
// folder. The mapping itself is xml2txt's (the server variant); this class
// gives it the operation frame: the document in Xml(), the result code and
// text of a failure in CStat()/XMotivo(), its lines in the daily log.
//
// Use: create, SetXml, Executa; when it returns true, write Texto() with
// xml2txt::GravaArquivoEntrada; free. One object per document.

#include <string>
#include <vector>

#include "docmodel/v310/procNFe_v310.h"
#include "docmodel/v400/procNFe_v400.h"
#include "server/operacoes/uPexoBase.h"

class TPexoEntrada : public TPexoBase {
 public:
  TPexoEntrada();

  // The received document to convert.
  const std::string& Xml() const { return FXml; }
  void SetXml(std::string valor) { FXml = std::move(valor); }
  // The code and text of the last conversion that failed.
  const std::string& CStat() const { return FCStat; }
  const std::string& XMotivo() const { return FXMotivo; }

  // Converts Xml(). Text that is not well-formed XML raises nfedom::Error
  // and changes nothing. Otherwise Texto() is cleared and the document
  // converted with the 4.00 mapping when the text holds versao="4.00", with
  // the 3.10 mapping otherwise: true with the lines in Texto(); false with
  // CStat "9010", XMotivo "Erro ao montar TXT da nota - " + the reason and
  // Texto() empty.
  bool Executa();

  // The lines of the last successful Executa (UTF-8 text).
  const std::vector<std::string>& Texto() const { return FTexto; }
  void SetTexto(std::vector<std::string> valor) { FTexto = std::move(valor); }

  // The document of the last Executa in the model of its layout (an empty
  // document until then, and for the other layout).
  const procNFe_v310::IXMLTNfeProc& oNfeAux310() const { return FNfeAux310; }
  const procNFe_v400::IXMLTNfeProc& oNfeAux400() const { return FNfeAux400; }

 private:
  std::string FXml;
  std::string FCStat;
  std::string FXMotivo;
  procNFe_v310::IXMLTNfeProc FNfeAux310;
  procNFe_v400::IXMLTNfeProc FNfeAux400;
  std::vector<std::string> FTexto;
};
