#pragma once
// The conversion half of an emission request: what the TXT-to-NF-e builders
// of both layouts read (the request's TXT lines) and leave behind (the NF-e
// text, the e-mail recipients, printer and copies the request names, and the
// result code and text of a failure). The server's emission request reader
// hands the lines in, runs the builder of the request's layout and takes the
// results out; a failure is the builder's result, with its code and text.

#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/texto/uApara.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uResultadoOperacao.h"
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

  // The built NF-e: the text of the "NFe" element; empty after a failure.
  const std::string& Xml() const { return FXml; }
  void SetXml(const std::string& valor) { FXml = valor; }

 protected:
  // Record 10100: its "xConteudo" joins the recipients with ";" (its kind,
  // "cTipo", is not looked at, so every 10100 adds its content).
  void LeEmail(const TLayoutTxt& layout, const std::string& linha);
  // Record 10500: printer and copies, both replaced, empty values included.
  void LeImpressao(const TLayoutTxt& layout, const std::string& linha);

  // The reader's pass, in the order of the lines: 10100 and 10500 go to the
  // request fields, every other record to its handler in `registros` (ids
  // compare exactly; an id not there is passed over). `leitura` is the
  // pass's state; its `layout` names the fields. An error ends the pass:
  // 9010 and "Erro ao montar XML da nota - " + the error.
  template <class L>
  TResultadoOperacao LeRegistros(
      const std::unordered_map<std::string, void (*)(L&, const std::string&)>& registros,
      L& leitura);

  // The builder's frame: `passos` copies the auxiliary document into the
  // new document `nova`; then Xml is the text of nova's NFe element without
  // empty ICMS elements. An error ends the copy: 9009, the error alone,
  // and Xml empty.
  template <class Doc, class Passos>
  TResultadoOperacao MontaNFe(const Doc& nova, Passos&& passos);

  std::vector<std::string> FMensagem;
  std::string FEmail;
  std::string FImpressora;
  std::string FCopia;

 private:
  std::string FXml;
};

// `xml` without any empty ICMS element ("<ICMS/>", letters in any case): an
// item whose request named no ICMS situation must not carry one.
std::string RemoveICMSVazio(const std::string& xml);

template <class L>
TResultadoOperacao TProcessaTXT::LeRegistros(
    const std::unordered_map<std::string, void (*)(L&, const std::string&)>& registros,
    L& leitura) {
  try {
    for (const std::string& linha : FMensagem) {
      const std::string registro(RegistroDaLinha(linha));
      if (registro == "10100") {
        LeEmail(leitura.layout, linha);
      } else if (registro == "10500") {
        LeImpressao(leitura.layout, linha);
      } else if (auto handler = registros.find(registro); handler != registros.end()) {
        handler->second(leitura, linha);
      }
    }
    return {.sucesso = true};
  } catch (const std::exception& erro) {
    return Resultado(false, TCodigoPexo::cpLeituraTxt, std::string("Erro ao montar XML da nota - ") + erro.what());
  }
}

template <class Doc, class Passos>
TResultadoOperacao TProcessaTXT::MontaNFe(const Doc& nova, Passos&& passos) {
  TResultadoOperacao resultado{.sucesso = true};
  try {
    passos(nova.NFe().InfNFe());
  } catch (const std::exception& erro) {
    resultado = Resultado(false, TCodigoPexo::cpMontagemNfe, erro.what());
  }
  SetXml("");
  if (resultado.sucesso) SetXml(RemoveICMSVazio(nova.NFe().GetXML()));
  return resultado;
}
