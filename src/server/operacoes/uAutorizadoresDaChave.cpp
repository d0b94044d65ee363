/*
 * Turns the emission type inside an access key into an ordered list of authorisers and runs a
 * consultation down that list. A key issued in SVC contingency gets two entries, any other key
 * one. The status code of each answer decides whether the next entry is asked, and the result
 * pairs the last answer with the authoriser and endpoints it came from.
 */
#include "server/operacoes/uAutorizadoresDaChave.h"

#include "foundation/log/uTezmoNFeLog.h"
#include "server/operacoes/uContextoOperacao.h"

namespace {

constexpr std::size_t kPosicaoTipoEmissao = 34;  // place 35 of the key, counted from 1

// The key was issued in SVC contingency (its emission type 6 or 7).
bool EmitidaEmSvc(const std::string& chave) {
  // A key of 34 characters or fewer counts as not SVC, so the index below stays in range.
  if (chave.size() <= kPosicaoTipoEmissao) return false;
  const char tipoEmissao = chave[kPosicaoTipoEmissao];
  return tipoEmissao == '6' || tipoEmissao == '7';
}

}  // namespace

std::vector<TAutorizadorDaChave> AutorizadoresDaChave(const std::string& chave, TConjuntoServicos doEstado) {
  // Other sets skip the SVC even when the key has type 6 or 7.
  const bool servidoPeloSvc = doEstado == TConjuntoServicos::Autorizacao || doEstado == TConjuntoServicos::EventosUF;
  if (!servidoPeloSvc || !EmitidaEmSvc(chave)) return {{doEstado, false}};
  return {{TConjuntoServicos::ContingenciaSvc, true}, {doEstado, false}};
}

bool PassaAoProximoAutorizador(TCodigoStatus codigo) { return NfeNaoConsta(codigo) || SvcDesativada(codigo); }

TCodigoStatus CodigoDoEvento(const TRespostaSefaz& resposta) {
  return resposta.CStat == TCodigoSefaz::csLoteEventoProcessado ? resposta.CStatProtocolo : resposta.CStat;
}

TSituacaoNosAutorizadores ConsultaNosAutorizadores(const TContextoOperacao& contexto, const std::string& chave,
                                                   int codigoUf, int ambiente, const std::string& layout) {
  const std::vector<TAutorizadorDaChave> autorizadores = AutorizadoresDaChave(chave, TConjuntoServicos::Autorizacao);
  TSituacaoNosAutorizadores situacao;
  for (std::size_t i = 0; i < autorizadores.size(); ++i) {
    situacao.autorizador = autorizadores[i];
    situacao.webService = LeWebservice(contexto, codigoUf, ambiente, autorizadores[i].conjunto);
    // With no layout given, the version is taken afresh from each set, as the SVC and the state
    // may list different ones.
    const std::string versao =
        layout.empty() ? situacao.webService.Versao(TColunaWeb::NfeConsultaProtocolo) : layout;
    situacao.resposta = TConversaSefaz(situacao.webService, CanalSefaz(contexto)).ConsultaProtocolo(versao, ambiente, chave);
    // The last authoriser's answer stands whatever its code. For an SVC key, 217 at i = 0 goes on
    // to the state, and 217 at i = 1 ends the loop and is returned.
    if (i + 1 == autorizadores.size() || !PassaAoProximoAutorizador(situacao.resposta.CStat)) break;
    GravaLog("Chave não atendida pela contingência SVC: [" + chave + "] - [" + situacao.resposta.CStat.Texto() + "-" +
             situacao.resposta.XMotivo + "] - consultando a SEFAZ da UF");
  }
  return situacao;
}
