#include "danfe/uDanfeCampos.h"

#include <algorithm>

#include "danfe/uDanfeFormatos.h"
#include "foundation/txt/uTxtFramework.h"

namespace {
const char* const kMascaraChave =
    "0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000;0;_";
const char* const kMascaraDadoAdicional = "0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000\\.0000;0;_";
}  // namespace

std::string DadoAdicional(const TDadosDanfe& d) {
  std::string centavos = FormataNumero(ValorDouble(d.vNF), 2, false);
  centavos.erase(std::remove(centavos.begin(), centavos.end(), ','), centavos.end());
  if (centavos.size() < 14) centavos.insert(0, 14 - centavos.size(), '0');
  std::string codigo = d.cUF + d.tpEmis + FormataCampo(d.emitCNPJ, 14, "D", u'0') + centavos;
  codigo += ValorDouble(d.vICMS) > 0 ? "1" : "2";
  codigo += ValorDouble(d.vST) > 0 ? "1" : "2";
  codigo += Copia(d.dhEmi, 8, 2);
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
    return d.nProt + "  " + AmdPData(Copia(d.dhRecbto, 0, 10)) + " " + Copia(d.dhRecbto, 11, 8);
  }
  return std::nullopt;
}

std::string RuaEmitente(const TDadosDanfe& d) {
  return d.enderEmit.nro == "0" ? d.enderEmit.xLgr : d.enderEmit.xLgr + ", " + d.enderEmit.nro;
}

std::string ComplementoBairroEmitente(const TDadosDanfe& d) {
  return Apara(d.enderEmit.xCpl).empty() ? d.enderEmit.xBairro : d.enderEmit.xCpl + " - " + d.enderEmit.xBairro;
}

std::string Cep(const std::string& cep) {
  return cep.empty() ? std::string() : Copia(cep, 0, 5) + "-" + Copia(cep, 5, 3);
}

std::string CepCidadeUfEmitente(const TDadosDanfe& d) {
  return Cep(d.enderEmit.CEP) + " - " + d.enderEmit.xMun + " - " + d.enderEmit.UF;
}

std::string DocumentoDestinatario(const TDadosDanfe& d) {
  if (!d.destCPF.empty()) return FormataMascara(d.destCPF, "999.999.999-00;0;_");
  if (!d.destCNPJ.empty()) {
    const std::string t = FormataMascara(d.destCNPJ, "99\\.999\\.999\\.9999\\-00;0;_");
    return Copia(t, 0, 10) + "/" + Copia(t, 11, Tamanho(t));
  }
  return {};
}

std::string EnderecoDestinatario(const TDadosDanfe& d) {
  std::string t = d.enderDest.xLgr;
  if (d.enderDest.nro != "0") t += " " + d.enderDest.nro;
  if (!d.enderDest.xCpl.empty()) t += " - " + d.enderDest.xCpl;
  return t;
}

std::string DataSaida(const TDadosDanfe& d) {
  if (d.dhSaiEnt.empty()) return {};
  return Copia(d.dhSaiEnt, 8, 2) + "/" + Copia(d.dhSaiEnt, 5, 2) + "/" + Copia(d.dhSaiEnt, 0, 4);
}

std::string HoraSaida(const TDadosDanfe& d) { return d.dhSaiEnt.empty() ? std::string() : Copia(d.dhSaiEnt, 11, 8); }

std::string NomeTransportador(const TDadosDanfe& d) {
  return d.modFrete == "0" && d.transpXNome.empty() ? "PRÓPRIO" : d.transpXNome;
}

std::string FretePorConta(const TDadosDanfe& d) {
  if (d.modFrete == "0") return "0-Emitente";
  if (d.modFrete == "1") return "1-Destinatário";
  return "9-Sem frete";
}

std::string DocumentoTransportador(const TDadosDanfe& d) {
  return !d.transpCNPJ.empty() ? d.transpCNPJ : d.transpCPF;
}

std::string AvisoValorFiscal(const TDadosDanfe& d) {
  std::string t = d.tpAmb != "1" ? "**  SEM VALOR FISCAL **" : "";
  if (d.tpEmis != "1") t += " DANFE em Contingência - impresso em decorrência de problemas técnicos";
  return t;
}

std::string TextoMemo(const std::string& texto) {
  std::string t = texto;
  for (char& c : t) {
    if (c == '#') c = '\n';
  }
  return t;
}
