#pragma once
// The frame of one conversion of a received document, shared by the three
// converters (Variant): the server's (the DF-e distribution), the monitor's
// single-file and folder conversions.
//
// ConverteNfeRecebida takes the document's text, picks the layout by
// LayoutDoTexto, refuses what is not an authorised NF-e and hands the rest
// to the EnvioTxtMapper. A failure is the result code "9010" with the text
// "Erro ao montar TXT da nota - " + the reason, and no lines; a document
// with a DOCTYPE is such a failure ("... - XML com declaração DOCTYPE não é
// aceito"). The server's converter also writes its lines to the daily log
// through `registro` ("Montando TXT da NF-e: " + the key, then the
// failure's text); a value of the document goes into them through
// ValorParaLog, so it can never break a log line.

#include <functional>
#include <string>
#include <vector>

#include "xml2txt/uEnvioTxtMapper.h"
#include "xml2txt/uNfeView.h"

namespace xml2txt {

struct ResultadoEntrada {
  bool Sucesso = false;
  std::string CStat;    // "9010" on a failure, empty on success
  std::string XMotivo;  // the failure's text
  std::string Chave;    // protNFe/infProt/chNFe, as the document has it
  std::vector<std::string> Linhas;  // the TXT lines (UTF-8), on success only
};

// Where the server's converter writes its log lines; empty for the monitor.
using RegistroLog = std::function<void(const std::string&)>;

// Converts the document text. Text that is not well-formed XML raises
// nfedom::Error: the caller's own handler reports it.
ResultadoEntrada ConverteNfeRecebida(const std::string& xml, Variant variant, const RegistroLog& registro = {});

// The same over a view already made, in the given layout: the document a
// proof read (xml2txt/uProvaNfeRecebida.h), or a failing view of a test.
ResultadoEntrada ConverteNfeRecebida(const NfeView& nfe, Layout layout, Variant variant,
                                     const RegistroLog& registro = {});

}  // namespace xml2txt
