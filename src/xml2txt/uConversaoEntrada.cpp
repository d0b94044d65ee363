#include "xml2txt/uConversaoEntrada.h"

#include <exception>

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uXmlExterno.h"

namespace xml2txt {

namespace {

const char* const kPrefixoErro = "Erro ao montar TXT da nota - ";

ResultadoEntrada Falha(ResultadoEntrada resultado, const std::string& motivo, const RegistroLog& registro) {
  resultado.CStat = CodigoTexto(TCodigoPexo::cpLeituraTxt);
  resultado.XMotivo = kPrefixoErro + motivo;
  resultado.Linhas.clear();
  if (registro) registro(resultado.XMotivo);
  return resultado;
}

}  // namespace

ResultadoEntrada ConverteNfeRecebida(const std::string& xml, Variant variant, const RegistroLog& registro) {
  nfedom::DocumentPtr documento;
  try {
    documento = nfedom::ParseDocument(xml);
  } catch (const nfedom::Error& erro) {
    // A DOCTYPE is a refusal of the document, not a text that fails to parse.
    if (std::string(erro.what()) != kXmlComDoctype) throw;
    return Falha({}, erro.what(), registro);
  }
  return ConverteNfeRecebida(NfeView(documento), LayoutDoTexto(xml), variant, registro);
}

ResultadoEntrada ConverteNfeRecebida(const NfeView& nfe, Layout layout, Variant variant,
                                     const RegistroLog& registro) {
  ResultadoEntrada resultado;
  if (!nfe.NfeAutorizada())
    return Falha(resultado, "o documento não é uma NF-e autorizada (nfeProc com NFe/infNFe no namespace da NF-e)",
                 registro);

  resultado.Chave = nfe.Texto(nfe.Raiz(), "protNFe/infProt/chNFe");
  if (registro) registro("Montando TXT da NF-e: " + ValorParaLog(resultado.Chave));
  // The key names the TXT file the ERP imports: anything but 44 digits
  // could put the file elsewhere or clash with another document's.
  if (resultado.Chave.size() != 44 || !SoDigitos(resultado.Chave))
    return Falha(resultado, "chave de acesso inválida no protocolo: [" + ValorParaLog(resultado.Chave) + "]",
                 registro);
  try {
    resultado.Linhas = EnvioTxtMapper(layout, variant).Converte(nfe);
  } catch (const std::exception& erro) {
    return Falha(resultado, ValorParaLog(erro.what()), registro);
  }
  resultado.Sucesso = !resultado.Linhas.empty();
  return resultado;
}

}  // namespace xml2txt
