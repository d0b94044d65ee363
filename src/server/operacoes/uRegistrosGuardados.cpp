/*
 * Looks through XML documents for what has already been recorded: an event, an authorisation
 * protocol or a voided number range. ProcEventoRegistrado searches a response it is given, while
 * the others query qzevnotas, QZEV_REQANDAMENTO or both and parse the stored columns. Nothing here
 * writes to the database. A search without a match gives an empty string, except in
 * InutilizacaoDaInstalacao, where an empty string and no value mean different things.
 */
#include "server/operacoes/uRegistrosGuardados.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uTexto.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uXmlFramework.h"

namespace {

// The first procEventoNFe of `lido` that holds the event of that type and
// sequence (the sequence compared as a number: "01" is 1).
const xmlNode* ProcDoEvento(const TXmlLido& lido, const std::string& tipoEvento, const std::string& nSeqEvento) {
  // A sequence with no readable number counts as 0 on either side. The node returned lies in the
  // tree of `lido`, which must still exist while it is used.
  for (const xmlNode* proc : ElementosXml(lido.Raiz(), "procEventoNFe")) {
    const xmlNode* infEvento = ElementoXml(ElementoXml(proc, "evento"), "infEvento");
    if (lido.Valor(infEvento, "tpEvento") == tipoEvento &&
        NumeroDosDigitos(lido.Valor(infEvento, "nSeqEvento")).value_or(0) ==
            NumeroDosDigitos(nSeqEvento).value_or(0))
      return proc;
  }
  return nullptr;
}

// The event's text when its own retEvento has a status that counts as registered, otherwise "".
// Only the first matching event is judged; a later one in the same document is not tried.
std::string EventoRegistradoEm(const std::string& xml, const std::string& tipoEvento, const std::string& nSeqEvento) {
  const TXmlLido lido(xml);
  const xmlNode* proc = ProcDoEvento(lido, tipoEvento, nSeqEvento);
  const std::string cStat = lido.Valor(ElementoXml(proc, "retEvento"), "cStat");
  return EventoRegistrado(LeCodigoStatus(cStat)) ? lido.TextoDoElementoSemPrefixo(proc) : "";
}

// The fields that name a range, of the infInut of each document; the
// numbers and the series compared as numbers ("001" is 1).
bool MesmaFaixa(const TXmlLido& a, const xmlNode* faixaA, const TXmlLido& b, const xmlNode* faixaB) {
  for (const char* nome : {"tpAmb", "CNPJ", "ano", "mod"})
    if (a.Valor(faixaA, nome) != b.Valor(faixaB, nome)) return false;
  // Unlike the event sequence, an unreadable number here is not taken as 0: it equals only another
  // unreadable one.
  for (const char* nome : {"serie", "nNFIni", "nNFFin"})
    if (NumeroDosDigitos(a.Valor(faixaA, nome)) != NumeroDosDigitos(b.Valor(faixaB, nome))) return false;
  return true;
}

}  // namespace

// The status in retEvento is not examined here, so the caller gets the matching event whatever its
// outcome.
std::string ProcEventoRegistrado(const std::string& resposta, const std::string& tipoEvento,
                                 const std::string& nSeqEvento) {
  const TXmlLido lido(resposta);
  return lido.TextoDoElementoSemPrefixo(ProcDoEvento(lido, tipoEvento, nSeqEvento));
}

std::string EventoGuardado(TConexao& banco, const std::string& chave, const std::string& tipoEvento,
                           const std::string& nSeqEvento) {
  TParams params;
  params.Add("CHAVE_NFE").SetAsString(chave);
  // Both queries run before the loop begins, as the braced list is built first. The document's own
  // columns are searched before the finished requests, and those from the newest back; the first
  // registered event ends the search.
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

std::string ProtocoloAutorizacaoGuardado(TConexao& banco, const std::string& chave) {
  TParams params;
  params.Add("CHAVE_NFE").SetAsString(chave);
  // Looping over the `linhas` member of the returned result keeps that temporary alive until the
  // loop ends.
  for (const std::vector<TValor>& linha :
       banco.Consulta("select XML from qzevnotas where CHAVE_NFE = :CHAVE_NFE", params).linhas) {
    if (linha.front().IsNull()) continue;
    const TXmlLido lido(linha.front().AsString());
    const xmlNode* protNFe = lido.Elemento("protNFe");
    const std::string nProt = lido.Valor(protNFe, "nProt");
    // A row counts only with a protNFe, an authorised status and a protocol number; otherwise the
    // next row is tried.
    if (protNFe && UsoAutorizado(LeCodigoStatus(lido.Valor(protNFe, "cStat"))) && !nProt.empty()) return nProt;
  }
  return "";
}

// Three outcomes: the text of a stored answer that confirms the voiding of this range, "" when
// another request for the range was sent or answered without such confirmation, and no value when
// no row matches. The request's own row is excluded by SEQUENCIA, so it cannot find itself.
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
  const TXmlLido pedido(inutNFe);
  const xmlNode* faixaPedida = pedido.Elemento("infInut");
  std::optional<std::string> achada;
  for (const std::vector<TValor>& linha : linhas.linhas) {
    // A finished row settles the search only if its answer has the voided status, a protocol
    // number and the same range. Failing that, it goes on to the test of its sent XML below.
    if (linha[0].AsInteger() == 9) {
      const TXmlLido retorno(SemPrefixoNs2(linha[1].AsString()));
      const xmlNode* infInut = ElementoXml(retorno.Elemento("retInutNFe"), "infInut");
      if (LeCodigoStatus(retorno.Valor(infInut, "cStat")) == TCodigoSefaz::csInutilizada &&
          !retorno.Valor(infInut, "nProt").empty() && MesmaFaixa(retorno, infInut, pedido, faixaPedida))
        return retorno.Texto();
    }
    // Sent and waiting, or answered as voided without SEFAZ's homologation.
    if (!achada) {
      const TXmlLido enviada(linha[2].AsString());
      // The loop continues after this, because an older row may hold the confirmation: a newer row
      // in state 1 sets "", then one in state 9 with its nProt still returns its document.
      if (MesmaFaixa(enviada, enviada.Elemento("infInut"), pedido, faixaPedida)) achada = "";
    }
  }
  return achada;
}
