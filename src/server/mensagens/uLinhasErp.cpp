/*
 * Builds the ERP's return lines in two steps: a function for the kind of line lays out the values
 * by position, and MontaLinhaRetorno cleans and joins them. The values are looked up in the XML by
 * element name. Only its position tells what a field is, so an empty value must still hold its
 * place.
 */
#include "server/mensagens/uLinhasErp.h"

#include "foundation/xml/uArvoreXml.h"

std::string MontaLinhaRetorno(const std::vector<std::string>& campos) {
  std::string linha;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    // The fields "", "a;b" and "c" give ";a,b;c": the first is empty, yet its separator stays.
    if (i > 0) linha += ';';
    for (char c : campos[i]) {
      // Without the cast, accented UTF-8 bytes could compare as negative and become blanks.
      if (c == ';')
        linha += ',';
      else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        linha += ' ';
      else
        linha += c;
    }
  }
  return linha;
}

std::vector<std::string> CamposEvento(const std::string& evento, const std::string& resposta,
                                      TCodigoStatus cStat, const std::string& xMotivo,
                                      const std::string& chave, const std::string& dhRegEvento,
                                      const std::string& nProt) {
  const TXmlLido enviado(evento), respondido(resposta);
  return {
      "",
      enviado.Valor("tpAmb"),
      respondido.Valor("verAplic"),
      enviado.Valor("cOrgao"),
      cStat.Texto(),
      xMotivo,
      chave,
      enviado.Valor("tpEvento"),
      enviado.Valor("descEvento"),
      "",
      respondido.Valor("CNPJDest") + respondido.Valor("CPFDest"),
      respondido.Valor("emailDest"),
      dhRegEvento,
      nProt,
      "",
  };
}

std::vector<std::string> CamposInutilizacao(const std::string& resposta) {
  const TXmlLido lido(resposta);
  std::vector<std::string> campos{""};
  for (const char* nome : {"tpAmb", "verAplic", "cStat", "xMotivo", "cUF", "ano", "CNPJ", "mod", "serie", "nNFIni",
                           "nNFFin", "dhRecbto", "nProt"})
    campos.push_back(lido.Valor(nome));
  return campos;
}
