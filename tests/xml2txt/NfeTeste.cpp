/*
 * Assembles small NF-e texts by plain string concatenation and takes the converted TXT apart again
 * so that tests can assert on it. A test usually fills a PartesNfe, passes it through MontaNfe and
 * hands the text to Linhas, which runs the converter. The lines that come back are then filtered
 * by record id, reduced to their ids, or split into fields. The helpers share no state and return
 * new values, so they can be called in any order.
 */
#include "NfeTeste.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "xml2txt/uConversaoEntrada.h"

namespace tezmo::test {

using xml2txt::Layout;

std::string Item(const std::string& prod, const std::string& imposto, const std::string& depois) {
  return "<prod><cProd>P1</cProd><cEAN>SEM GTIN</cEAN><xProd>Produto</xProd><NCM>61091000</NCM>"
         "<CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>10.00</vUnCom><vProd>10.00</vProd>"
         "<cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib><vUnTrib>10.00</vUnTrib>"
         "<indTot>1</indTot>" +
         prod + "</prod><imposto>" + imposto + "</imposto>" + depois;
}

std::string MontaNfe(Layout layout, const PartesNfe& partes) {
  const bool v400 = layout == Layout::V400;
  const std::string versao = v400 ? "4.00" : "3.10";
  std::string itens;
  std::vector<std::string> dets = partes.itens;
  // The default item agrees with the fixed ICMSTot below: 18.00% of 10.00 is 1.80. Those totals
  // are not recomputed, so a test that passes its own items still gets vBC 10.00 and vICMS 1.80.
  if (dets.empty())
    dets.push_back(Item("", "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC>"
                            "<pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00></ICMS>"));
  for (std::size_t i = 0; i < dets.size(); ++i)
    itens += "<det nItem=\"" + std::to_string(i + 1) + "\">" + dets[i] + "</det>";
  // The parts go in as raw XML without escaping, so each must already be well formed. Several
  // tests search this text for exact pieces, such as versao="4.00" or the chNFe element, and
  // replace them; changing the spelling here breaks those searches.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" + versao + "\">"
         "<NFe><infNFe Id=\"NFe" + std::string(kChaveTeste) + "\" versao=\"" + versao + "\"><ide><cUF>35</cUF>"
         "<cNF>00001234</cNF><natOp>Venda</natOp>" + (v400 ? "" : "<indPag>0</indPag>") +
         "<mod>55</mod><serie>1</serie><nNF>1234</nNF>"
         "<dhEmi>2024-01-15T10:00:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
         "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>5</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
         "<indPres>1</indPres>" + (v400 ? partes.indIntermed : "") +
         "<procEmi>0</procEmi><verProc>Emissor 1.0</verProc>" + partes.ide +
         "</ide><emit><CNPJ>12345678000195</CNPJ><xNome>Emitente SA</xNome><enderEmit><xLgr>Rua A</xLgr>"
         "<nro>10</nro><xBairro>Centro</xBairro><cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF>"
         "</enderEmit><IE>111222333444</IE><CRT>3</CRT></emit>" + partes.dest + partes.locais + itens +
         "<total><ICMSTot><vBC>10.00</vBC><vICMS>1.80</vICMS><vNF>10.00</vNF></ICMSTot></total>" +
         partes.transp + partes.fim +
         "</infNFe></NFe><protNFe versao=\"" + versao + "\"><infProt><tpAmb>2</tpAmb><chNFe>" + kChaveTeste +
         "</chNFe><nProt>135240000000001</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

std::vector<std::string> Linhas(const std::string& xml, xml2txt::Variant variant) {
  const xml2txt::ResultadoEntrada resultado = xml2txt::ConverteNfeRecebida(xml, variant);
  // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(resultado.Sucesso) << resultado.XMotivo;
  return resultado.Linhas;
}

std::vector<std::string> DoRegistro(const std::vector<std::string>& linhas, const std::string& id) {
  std::vector<std::string> achadas;
  // The separator is compared together with the id, so "210" does not match a line that starts
  // with "2100;".
  for (const std::string& linha : linhas)
    if (linha.compare(0, id.size() + 1, id + ";") == 0) achadas.push_back(linha);
  return achadas;
}

std::vector<std::string> Ids(const std::vector<std::string>& linhas) {
  std::vector<std::string> ids;
  for (const std::string& linha : linhas) ids.push_back(linha.substr(0, linha.find(';')));
  return ids;
}

std::vector<std::string> IdsEntre(const std::vector<std::string>& linhas, const std::string& primeiro,
                                  const std::string& ultimo) {
  std::vector<std::string> ids;
  // The ids are compared as text, which matches numeric order while all have four digits. Both
  // ends are included.
  for (const std::string& id : Ids(linhas))
    if (id >= primeiro && id <= ultimo) ids.push_back(id);
  return ids;
}

std::vector<std::string> Campos(const std::string& linha) {
  std::vector<std::string> campos;
  std::size_t inicio = 0;
  for (;;) {
    // The piece after the last ";" is pushed before returning, even when empty: "a;b;" gives "a",
    // "b" and "", and an empty line gives one empty field.
    const auto fim = linha.find(';', inicio);
    campos.push_back(linha.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
    if (fim == std::string::npos) return campos;
    inicio = fim + 1;
  }
}

std::string DocumentoReal(const std::string& nome) { return LeArquivo(PastaFontes() + "/../shared/" + nome); }

}  // namespace tezmo::test
