#include "xml2txt/uConversaoEntrada.h"

#include <exception>

#include "foundation/texto/uTexto.h"

namespace xml2txt {

namespace {

const char* const kPrefixoErro = "Erro ao montar TXT da nota - ";

}  // namespace

ResultadoEntrada ConverteNfeRecebida(const std::string& xml, Variant variant, const RegistroLog& registro) {
  const NfeView nfe(nfedom::ParseDocument(xml));
  return ConverteNfeRecebida(nfe, LayoutDoTexto(xml), variant, registro);
}

ResultadoEntrada ConverteNfeRecebida(const NfeView& nfe, Layout layout, Variant variant,
                                     const RegistroLog& registro) {
  ResultadoEntrada resultado;
  const auto falha = [&](const std::string& motivo) {
    resultado.CStat = "9010";
    resultado.XMotivo = kPrefixoErro + motivo;
    resultado.Linhas.clear();
    if (registro) registro(resultado.XMotivo);
    return resultado;
  };
  if (!nfe.NfeAutorizada())
    return falha("o documento não é uma NF-e autorizada (nfeProc com NFe/infNFe no namespace da NF-e)");

  resultado.Chave = nfe.Texto(nfe.Raiz(), "protNFe/infProt/chNFe");
  if (registro) registro("Montando TXT da NF-e: " + resultado.Chave);
  // The key names the TXT file the ERP imports: anything but 44 digits
  // could put the file elsewhere or clash with another document's.
  if (resultado.Chave.size() != 44 || !SoDigitos(resultado.Chave))
    return falha("chave de acesso inválida no protocolo: [" + resultado.Chave + "]");
  try {
    resultado.Linhas = EnvioTxtMapper(layout, variant).Converte(nfe);
  } catch (const std::exception& erro) {
    return falha(erro.what());
  }
  resultado.Sucesso = !resultado.Linhas.empty();
  return resultado;
}

}  // namespace xml2txt
