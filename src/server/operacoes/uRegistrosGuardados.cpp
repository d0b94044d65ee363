#include "server/operacoes/uRegistrosGuardados.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uTexto.h"
#include "foundation/requisicao/uEventoSefaz.h"
#include "foundation/xml/uXmlFramework.h"

std::string ProcEventoRegistrado(const std::string& resposta, const std::string& tipoEvento,
                                 const std::string& nSeqEvento) {
  const std::string texto = SemPrefixoNs2(resposta);
  const std::string abre = "<procEventoNFe", fecha = "</procEventoNFe>";
  for (std::size_t p = texto.find(abre); p != std::string::npos; p = texto.find(abre, p + abre.size())) {
    const std::size_t fim = texto.find(fecha, p);
    if (fim == std::string::npos) break;
    const std::string proc = texto.substr(p, fim + fecha.size() - p);
    const std::string infEvento = SeparaTagXml(SeparaTagXml(proc, "evento", true), "infEvento", true);
    if (SeparaTagXml(infEvento, "tpEvento", false) == tipoEvento &&
        NumeroDosDigitos(SeparaTagXml(infEvento, "nSeqEvento", false)).value_or(0) ==
            NumeroDosDigitos(nSeqEvento).value_or(0))
      return proc;
  }
  return "";
}

namespace {

std::string EventoRegistradoEm(const std::string& xml, const std::string& tipoEvento, const std::string& nSeqEvento) {
  const std::string proc = ProcEventoRegistrado(xml, tipoEvento, nSeqEvento);
  const std::string retEvento = SeparaTagXml(proc, "retEvento", true);
  return EventoRegistrado(LeCodigoStatus(SeparaTagXml(retEvento, "cStat", false))) ? proc : "";
}

// The fields that name a range; the numbers and the series compared as
// numbers ("001" is 1).
bool MesmaFaixa(const std::string& a, const std::string& b) {
  for (const char* nome : {"tpAmb", "CNPJ", "ano", "mod"})
    if (SeparaTagXml(a, nome, false) != SeparaTagXml(b, nome, false)) return false;
  for (const char* nome : {"serie", "nNFIni", "nNFFin"})
    if (NumeroDosDigitos(SeparaTagXml(a, nome, false)) != NumeroDosDigitos(SeparaTagXml(b, nome, false))) return false;
  return true;
}

}  // namespace

std::string EventoGuardado(TConexao& banco, const std::string& chave, const std::string& tipoEvento,
                           const std::string& nSeqEvento) {
  TParams params;
  params.Add("CHAVE_NFE").SetAsString(chave);
  for (const TResultado& linhas :
       {banco.Consulta("select XML_CANC, XML_EVENTO from qzevnotas where CHAVE_NFE = :CHAVE_NFE", params),
        banco.Consulta("select XML_RETORNO from QZEV_REQANDAMENTO where CHAVE_NFE = :CHAVE_NFE and SITUACAO = 9"
                       " order by SEQUENCIA desc",
                       params)}) {
    for (const std::vector<TValor>& linha : linhas.linhas)
      for (const TValor& xml : linha) {
        if (xml.IsNull()) continue;
        const std::string proc = EventoRegistradoEm(xml.AsString(), tipoEvento, nSeqEvento);
        if (!proc.empty()) return proc;
      }
  }
  return "";
}

std::optional<std::string> InutilizacaoDaInstalacao(TConexao& banco, std::int64_t sequencia,
                                                    const std::string& emitente, const std::string& inutNFe) {
  TParams params;
  params.Add("EMITENTE").SetAsString(emitente);
  params.Add("SEQUENCIA").SetAsInteger(sequencia);
  params.Add("TIPO_INUTILIZACAO").SetAsString(kTipoKindInutilizacao);
  params.Add("TIPO_CANCINUT").SetAsString(kTipoKindCanInut);
  params.Add("INUTILIZADA").SetAsInteger(TCodigoStatus(TCodigoSefaz::csInutilizada).Numero());
  const TResultado linhas = banco.Consulta(
      "select SITUACAO, XML_RETORNO, XML_ENVIADO from QZEV_REQANDAMENTO where EMITENTE = :EMITENTE"
      " and SEQUENCIA <> :SEQUENCIA and TIPO_KIND in (:TIPO_INUTILIZACAO, :TIPO_CANCINUT)"
      " and ((SITUACAO = 9 and CODIGO_STATUS = :INUTILIZADA) or (SITUACAO in (0, 1) and XML_ENVIADO is not null))"
      " order by SEQUENCIA desc",
      params);
  const std::string pedido = SeparaTagXml(inutNFe, "infInut", true);
  std::optional<std::string> achada;
  for (const std::vector<TValor>& linha : linhas.linhas) {
    if (linha[0].AsInteger() == 9) {
      const std::string retorno = SemPrefixoNs2(linha[1].AsString());
      const std::string infInut = SeparaTagXml(SeparaTagXml(retorno, "retInutNFe", true), "infInut", true);
      if (LeCodigoStatus(SeparaTagXml(infInut, "cStat", false)) == TCodigoSefaz::csInutilizada &&
          !SeparaTagXml(infInut, "nProt", false).empty() &&
          MesmaFaixa(infInut, pedido))
        return retorno;
    }
    // Sent and waiting, or answered as voided without SEFAZ's homologation.
    if (!achada && MesmaFaixa(SeparaTagXml(linha[2].AsString(), "infInut", true), pedido)) achada = "";
  }
  return achada;
}
