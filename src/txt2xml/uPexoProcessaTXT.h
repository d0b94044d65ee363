#pragma once
// The conversion half of an emission request: what the TXT-to-NF-e builders
// of both layouts read (the request's TXT lines) and leave behind (the NF-e
// text, the e-mail recipients, printer and copies the request names, and the
// result code and text of a failure). The server's emission request reader
// hands the lines in, runs the builder of the request's layout and takes the
// results out.

#include <string>
#include <vector>

#include "foundation/texto/uApara.h"
#include "foundation/txt/uTxtFramework.h"

class TProcessaTXT {
 public:
  virtual ~TProcessaTXT() = default;

  // The TXT lines of the request, one record per line.
  const std::vector<std::string>& Mensagem() const { return FMensagem; }
  void SetMensagem(std::vector<std::string> linhas) { FMensagem = std::move(linhas); }

  // E-mail recipients, joined by ";" (record 10100).
  const std::string& Email() const { return FEmail; }
  // Printer and number of copies, as the request gives them (record 10500).
  const std::string& Impressora() const { return FImpressora; }
  const std::string& Copia() const { return FCopia; }

  // Result code and text of a failure ("9010" reading, "9009" building).
  const std::string& CStat() const { return FCStat; }
  void SetCStat(const std::string& valor) { FCStat = valor; }
  const std::string& XMotivo() const { return FXMotivo; }
  void SetXMotivo(const std::string& valor) { FXMotivo = valor; }

  // The built NF-e: the text of the "NFe" element; empty after a failure.
  const std::string& Xml() const { return FXml; }
  void SetXml(const std::string& valor) { FXml = valor; }

 protected:
  // Record 10100: its "xConteudo" joins the recipients with ";" (its kind,
  // "cTipo", is not looked at, so every 10100 adds its content).
  void LeEmail(const TLayoutTxt& layout, const std::string& linha);
  // Record 10500: printer and copies, both replaced, empty values included.
  void LeImpressao(const TLayoutTxt& layout, const std::string& linha);

  std::vector<std::string> FMensagem;
  std::string FEmail;
  std::string FImpressora;
  std::string FCopia;

 private:
  std::string FCStat;
  std::string FXMotivo;
  std::string FXml;
};

// `xml` without any empty ICMS element ("<ICMS/>", letters in any case): an
// item whose request named no ICMS situation must not carry one.
std::string RemoveICMSVazio(const std::string& xml);

