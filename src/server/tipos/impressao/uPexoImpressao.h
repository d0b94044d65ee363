#pragma once
// TImpressaoXML: the parser of an ERP print request (kind IMPRESSAO): print
// again the DANFE of an NF-e the server has stored. Records (layout
// QzevTxtImpressao): "0000" versao, once; "1000" nNF, serie, impressora (the
// last "1000" counts, and it is the one the number and series are checked
// on). The stored nfeProc of that number and series of the
// request's company becomes the request's XML; the work row is written in
// state 4 with one copy, and the printing pass prints it.

#include <string>

#include "server/mensagens/uMensagem.h"

class TImpressaoXML : public TMensagem {
 public:
  // Reads the request and looks the document up; refused with 9006 when
  // no document was found, or when the one found is denied (110, 301, 302,
  // 303: no valid DANFE). A database error is raised to the caller.
  void LerRequisicao(const std::string& texto);

 private:
  // The record walk and the lookup; True when a document was found.
  bool MontaXml();
};
