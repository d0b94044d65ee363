/*
 * Turns the raw strings of a note into the texts printed on the DANFE. The functions keep no
 * state: each takes the note's data or a single value and returns a new string. DadoAdicional
 * builds the contingency code, which the caller passes on to TextoProtocolo for display. Dates are
 * cut by position from ISO text such as "2024-03-05T10:20:30", so they rely on that layout; Copia
 * takes a zero-based start and a length.
 */
#include "danfe/uDanfeCampos.h"

#include <algorithm>
#include <map>

#include "danfe/uDanfeFormatos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"

namespace {
// Eleven groups of four, for the 44 digits of an access key.
const char* const kMascaraChave =
    "0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000;0;_";
// Nine groups of four, matching the 36 digits DadoAdicional produces.
const char* const kMascaraDadoAdicional = "0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000;0;_";
}  // namespace

std::string DadoAdicional(const TDadosDanfe& d) {
  // The amount becomes cents without a separator: 1234.56 loses its comma to give "123456" and is
  // then filled with zeros to "00000000123456".
  std::string centavos = FormataNumero(ValorDouble(d.vNF), 2, false);
  centavos.erase(std::remove(centavos.begin(), centavos.end(), ','), centavos.end());
  if (centavos.size() < 14) centavos.insert(0, 14 - centavos.size(), '0');
  // The parts have fixed widths: 2 for the state, 1 for the emission type, 14 for the CNPJ and 14
  // for the amount. Two flags and the day bring this to 35, and the check digit makes 36.
  std::string codigo = d.cUF + d.tpEmis + FormataCampo(d.emitCNPJ, 14, "D", u'0') + centavos;
  // The flags say whether there is ICMS and whether there is ST: "1" for an amount above zero, "2"
  // otherwise.
  codigo += ValorDouble(d.vICMS) > 0 ? "1" : "2";
  codigo += ValorDouble(d.vST) > 0 ? "1" : "2";
  codigo += Copia(d.dhEmi, 8, 2);
  // Computed over all the preceding digits, so it must be added last.
  return codigo + Modulo11(codigo, 9, false);
}

std::string ChaveFormatada(const std::string& chave) { return FormataMascara(chave, kMascaraChave); }

std::string DadoAdicionalFormatado(const std::string& codigo) {
  return FormataMascara(codigo, kMascaraDadoAdicional);
}

std::string LegendaProtocolo(const TDadosDanfe& d) {
  return d.tpEmis != "5" && !d.nProt.empty() ? "PROTOCOLO DE AUTORIZAÇÃO DE USO" : "DADOS DA NF-E";
}

std::optional<std::string> TextoProtocolo(const TDadosDanfe& d, const std::string& dadoAdicional) {
  if (d.tpEmis == "2") return DadoAdicionalFormatado(dadoAdicional);
  if (!d.nProt.empty()) {
    // Characters 0 to 9 are the date and 11 to 18 the time; the "T" between them and any zone
    // offset are left out.
    return d.nProt + "  " + AmdPData(Copia(d.dhRecbto, 0, 10)) + " " + Copia(d.dhRecbto, 11, 8);
  }
  // No value, as opposed to an empty text, tells the caller that there is nothing to print.
  return std::nullopt;
}

std::string RuaEmitente(const TDadosDanfe& d) {
  // A number of "0" stands for an address without one and is not printed.
  return d.enderEmit.nro == "0" ? d.enderEmit.xLgr : d.enderEmit.xLgr + ", " + d.enderEmit.nro;
}

std::string ComplementoBairroEmitente(const TDadosDanfe& d) {
  // A complement made of blanks counts as empty, so no stray " - " precedes the district.
  return Apara(d.enderEmit.xCpl).empty() ? d.enderEmit.xBairro : d.enderEmit.xCpl + " - " + d.enderEmit.xBairro;
}

std::string Cep(const std::string& cep) {
  // "01310100" becomes "01310-100", and an empty code stays empty rather than turning into a lone
  // hyphen.
  return cep.empty() ? std::string() : Copia(cep, 0, 5) + "-" + Copia(cep, 5, 3);
}

std::string CepCidadeUfEmitente(const TDadosDanfe& d) {
  return Cep(d.enderEmit.CEP) + " - " + d.enderEmit.xMun + " - " + d.enderEmit.UF;
}

std::string CnpjOuCpf(const std::string& cnpj, const std::string& cpf) {
  // The CPF wins when both are filled; with neither, the result is empty.
  if (!cpf.empty()) return FormataMascara(cpf, "999\\.999\\.999\\-00;0;_");
  if (!cnpj.empty()) return FormataMascara(cnpj, "99\\.999\\.999\\/9999\\-00;0;_");
  return {};
}

std::string Telefone(const std::string& fone) {
  // A number that already has punctuation is returned untouched, as is one whose length is not 8
  // to 11 digits. Lengths 10 and 11 include the area code: "1133334444" is shown as "(11)
  // 3333-4444".
  if (!SoDigitos(fone)) return fone;
  switch (fone.size()) {
    case 8: return FormataMascara(fone, "9999\\-9999;0;_");
    case 9: return FormataMascara(fone, "99999\\-9999;0;_");
    case 10: return FormataMascara(fone, "(99) 9999\\-9999;0;_");
    case 11: return FormataMascara(fone, "(99) 99999\\-9999;0;_");
    default: return fone;
  }
}

std::string DocumentoDestinatario(const TDadosDanfe& d) { return CnpjOuCpf(d.destCNPJ, d.destCPF); }

std::string EnderecoDestinatario(const TDadosDanfe& d) {
  std::string t = d.enderDest.xLgr;
  // The number follows the street after a space, and "0" is again left out.
  if (d.enderDest.nro != "0") t += " " + d.enderDest.nro;
  if (!d.enderDest.xCpl.empty()) t += " - " + d.enderDest.xCpl;
  return t;
}

std::string DataSaida(const TDadosDanfe& d) {
  if (d.dhSaiEnt.empty()) return {};
  // Day, month and year are picked in reverse order: "2024-03-05" gives "05/03/2024".
  return Copia(d.dhSaiEnt, 8, 2) + "/" + Copia(d.dhSaiEnt, 5, 2) + "/" + Copia(d.dhSaiEnt, 0, 4);
}

std::string HoraSaida(const TDadosDanfe& d) { return d.dhSaiEnt.empty() ? std::string() : Copia(d.dhSaiEnt, 11, 8); }

std::string FretePorConta(const TDadosDanfe& d) {
  static const std::map<std::string, std::string> modalidades = {
      {"0", "0-Emitente (CIF)"},          {"1", "1-Destinatário (FOB)"},
      {"2", "2-Terceiros"},               {"3", "3-Próprio Remetente"},
      {"4", "4-Próprio Destinatário"},    {"9", "9-Sem Frete"},
  };
  const auto m = modalidades.find(d.modFrete);
  // A code outside the table is printed as it came.
  return m != modalidades.end() ? m->second : d.modFrete;
}

std::string DocumentoTransportador(const TDadosDanfe& d) { return CnpjOuCpf(d.transpCNPJ, d.transpCPF); }

std::string AvisoValorFiscal(const TDadosDanfe& d) {
  static const std::map<std::string, std::string> contingencias = {
      {"2", "DANFE em Contingência - impresso em decorrência de problemas técnicos"},
      {"3", "DANFE emitido em contingência SCAN"},
      {"4", "DANFE impresso em contingência - EPEC regularmente recebida pela Receita Federal do Brasil"},
      {"5", "DANFE em Contingência FS-DA - impresso em decorrência de problemas técnicos"},
      {"6", "DANFE emitido em contingência SVC-AN"},
      {"7", "DANFE emitido em contingência SVC-RS"},
      {"9", "DANFE emitido em contingência off-line"},
  };
  // Anything but "1", an empty value included, prints the notice of no fiscal value.
  std::string t = d.tpAmb != "1" ? "**  SEM VALOR FISCAL **" : "";
  const auto c = contingencias.find(d.tpEmis);
  // Types missing from the table, such as "1", add nothing. The space is put in only after the
  // first notice, so either text can stand alone.
  if (c != contingencias.end()) t += (t.empty() ? "" : " ") + c->second;
  return t;
}

std::string TextoMemo(const std::string& texto) {
  std::string t = texto;
  for (char& c : t) {
    // Each '#' marks a line break. Replacing single bytes does not damage UTF-8 text, because '#'
    // cannot occur inside a multi-byte character.
    if (c == '#') c = '\n';
  }
  return t;
}
