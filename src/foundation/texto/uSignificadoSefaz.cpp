#include "foundation/texto/uSignificadoSefaz.h"

#include <algorithm>

const std::vector<TLinhaSignificadoSefaz>& TabelaSignificadosSefaz() {
  using enum TCodigoSefaz;
  using enum TSignificadoSefaz;
  static const std::vector<TLinhaSignificadoSefaz> tabela{
      {csAutorizada, Autorizada},
      {csCancelada, Cancelada},
      {csInutilizada, Inutilizada},
      {csLoteRecebido, Aguarde},          // its result comes by its receipt
      {csLoteProcessado, Processada},     // each NF-e's outcome in its protNFe
      {csLoteEmProcessamento, Aguarde},
      {csLoteNaoLocalizado, NaoConsta},
      {csServicoParalisado, Paralisada},
      {csServicoParalisadoSemPrevisao, Paralisada},
      {csUsoDenegado, Denegada},
      {csSvcEmDesativacao, SvcDesativada},
      {csSvcDesabilitada, SvcDesativada},
      {csLoteEventoProcessado, Processada},  // each event's outcome in its retEvento
      {csEventoVinculado, EventoRegistrado},
      // Registered, SEFAZ says, without linking it to the NF-e (one it does
      // not hold yet): registered all the same, and kept.
      {csEventoNaoVinculado, EventoRegistrado},
      {csNenhumDocumento, Aguarde},  // nothing after the NSU asked: the company asks again in an hour
      {csDocumentosLocalizados, Processada},
      {csAutorizadaForaDePrazo, Autorizada},
      {csCanceladaForaDePrazo, Cancelada},
      {csCancelamentoForaDePrazo, EventoRegistrado},
      // An NF-e SEFAZ holds already (sent again after its answer was lost):
      // the key's consultation settles it with the protocol SEFAZ gave.
      {csDuplicidadeNfe, Aguarde},
      {csNfeDenegada, Aguarde},
      {csNfeNaoConsta, NaoConsta},
      {csFaixaJaInutilizada, Recusada},
      {csDenegadaEmitente, Denegada},
      {csDenegadaDestinatario, Denegada},
      {csDestinatarioNaoHabilitado, Denegada},
      // The key unknown to the authoriser an event was sent to: an NF-e
      // SVC authorised that has not reached its state yet, or one SVC never
      // saw.
      {csChaveInexistente, NaoConsta},
      {csInutilizacaoDuplicada, Recusada},
      {csEventoDuplicado, Recusada},  // settled by the key's situation
      {csConsumoIndevido, Aguarde},   // the company's calls to the service wait an hour
      {csSincronoIndisponivel, Recusada},  // sent again, asynchronously
  };
  return tabela;
}

TSignificadoSefaz SignificadoSefaz(TCodigoStatus codigo) {
  const std::vector<TLinhaSignificadoSefaz>& tabela = TabelaSignificadosSefaz();
  const auto linha = std::find_if(tabela.begin(), tabela.end(),
                                  [&](const TLinhaSignificadoSefaz& l) { return codigo == l.codigo; });
  return linha == tabela.end() ? TSignificadoSefaz::Recusada : linha->significado;
}

std::vector<int> CodigosSefaz(std::initializer_list<TSignificadoSefaz> significados) {
  std::vector<int> codigos;
  for (const TLinhaSignificadoSefaz& linha : TabelaSignificadosSefaz())
    if (std::find(significados.begin(), significados.end(), linha.significado) != significados.end())
      codigos.push_back(static_cast<int>(linha.codigo));
  return codigos;
}
