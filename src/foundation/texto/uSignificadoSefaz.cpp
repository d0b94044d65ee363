#include "foundation/texto/uSignificadoSefaz.h"

#include <algorithm>

#include "foundation/texto/uPexoCodigos.h"

namespace {

// SEFAZ's own incident (999): its services failed on their side and said
// nothing of the request, which is sent again as after a pause.
constexpr const char* kTextoErroNaoCatalogado =
    "Erro não catalogado da SEFAZ; a requisição será enviada de novo na próxima tentativa: [";
constexpr const char* kAvisoErroNaoCatalogado =
    "Erro não catalogado da SEFAZ (falha da própria SEFAZ, que nada diz da requisição) - a requisição será enviada "
    "de novo nas próximas tentativas: [";

}  // namespace

const std::vector<TLinhaSignificadoSefaz>& TabelaSignificadosSefaz() {
  using enum TSignificadoSefaz;
  static const std::vector<TLinhaSignificadoSefaz> tabela{
      {100, Autorizada},
      {101, Cancelada},
      {102, Inutilizada},
      {103, Aguarde},     // its result comes by its receipt
      {104, Processada},  // each NF-e's outcome in its protNFe
      {105, Aguarde},
      {106, NaoConsta},
      // A pause with its end foreseen goes to the log only.
      {108, Paralisada, kTextoServicoParalisado},
      {109, Paralisada, kTextoServicoParalisado, kTextoServicoParalisadoSemPrevisao, kTextoServicoSemPrevisao},
      {110, Denegada},
      // The state is ending, or has ended, its SVC contingency: SVC takes
      // nothing more of it, and what it was asked goes to the state.
      {113, SvcDesativada},
      {114, SvcDesativada},
      {128, Processada},  // each event's outcome in its retEvento
      {135, EventoRegistrado},
      // Registered, SEFAZ says, without linking it to the NF-e (one it does
      // not hold yet): registered all the same, and kept.
      {136, EventoRegistrado},
      {137, Aguarde},  // nothing after the NSU asked: the company asks again in an hour
      {138, Processada},
      {150, Autorizada},
      {151, Cancelada},
      {155, EventoRegistrado},
      // An NF-e SEFAZ holds already (sent again after its answer was lost),
      // in a protNFe or as the lot's own answer: the key's consultation
      // settles it with the protocol SEFAZ gave.
      {204, JaRecebida},
      {205, JaRecebida},
      {217, NaoConsta},
      {256, Recusada},
      {301, Denegada},
      {302, Denegada},
      {303, Denegada},
      // The key unknown to the authoriser an event was sent to: an NF-e
      // SVC authorised that has not reached its state yet, or one SVC never
      // saw.
      {494, NaoConsta},
      {563, Recusada},
      {573, Recusada},  // settled by the key's situation
      {656, Aguarde},   // the company's calls to the service wait an hour
      {776, Recusada},  // sent again, asynchronously
      // Nothing SEFAZ acted on is known: sent again, a request SEFAZ did
      // act on is answered as a duplicate (204, 573) and settled by it.
      {999, Paralisada, kTextoErroNaoCatalogado, kAvisoErroNaoCatalogado},
  };
  return tabela;
}

namespace {

const TLinhaSignificadoSefaz* LinhaSefaz(TCodigoStatus codigo) {
  const std::vector<TLinhaSignificadoSefaz>& tabela = TabelaSignificadosSefaz();
  const auto linha = std::find_if(tabela.begin(), tabela.end(), [&](const TLinhaSignificadoSefaz& l) {
    return codigo == TCodigoStatus(l.codigo);
  });
  return linha == tabela.end() ? nullptr : &*linha;
}

}  // namespace

TSignificadoSefaz SignificadoSefaz(TCodigoStatus codigo) {
  const TLinhaSignificadoSefaz* linha = LinhaSefaz(codigo);
  return linha ? linha->significado : TSignificadoSefaz::Recusada;
}

TEsperaSefaz EsperaSefaz(TCodigoStatus codigo, bool autorizacao) {
  const TLinhaSignificadoSefaz* linha = LinhaSefaz(codigo);
  if (!linha || !linha->espera) return {kTextoServicoParalisado, nullptr};
  return {linha->espera, autorizacao && linha->avisoAutorizacao ? linha->avisoAutorizacao : linha->aviso};
}

std::vector<int> CodigosSefaz(std::initializer_list<TSignificadoSefaz> significados) {
  std::vector<int> codigos;
  for (const TLinhaSignificadoSefaz& linha : TabelaSignificadosSefaz())
    if (std::find(significados.begin(), significados.end(), linha.significado) != significados.end())
      codigos.push_back(linha.codigo);
  return codigos;
}
