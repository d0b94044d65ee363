#include "server/esteira/uPexoCatalogo.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "server/tipos/cancinut/uCanInuXML.h"
#include "server/tipos/consulta/uConsultaXML.h"
#include "server/tipos/envio/uEnvioNfeXML.h"
#include "server/tipos/evento/uEventoXML.h"
#include "server/tipos/inutilizacao/uInutilizaXML.h"
#include "server/tipos/cancinut/uPexoCanInu.h"
#include "server/tipos/consulta/uPexoConsulta.h"
#include "server/tipos/envio/uPexoEnvio.h"
#include "server/tipos/evento/uPexoEvento.h"
#include "server/tipos/impressao/uPexoImpressao.h"
#include "server/operacoes/uPexoImpressaoDanfe.h"
#include "server/tipos/inutilizacao/uPexoInutiliza.h"
#include "server/dfe/uPexoMonitorDF.h"
#include "server/mensagens/uPexoRespostaErp.h"
#include "server/tipos/cancinut/uRespostaErpCanInut.h"
#include "server/tipos/desconhecido/uRespostaErpDesconhecido.h"
#include "server/tipos/envio/uRespostaErpEnvio.h"
#include "server/tipos/evento/uRespostaErpEvento.h"
#include "server/tipos/inutilizacao/uRespostaErpInutilizacao.h"

namespace {

// The openings of the steps (uContextoOperacao.h).
constexpr TAberturaOperacao kSefazForaDoZandor{.certificado = TCertificadoExigido::ForaDoZandor};
constexpr TAberturaOperacao kSefazSempre{.certificado = TCertificadoExigido::Sempre};
// The step is handed the row as read and judges it itself.
constexpr TAberturaOperacao kLivre{.exigeRequisicao = false};

// The steps every emission-like row shares.
TPassoDoTipo Impressao(TFimDoPasso fim, TSituacaoRequisicao situacaoNaFalha) {
  return {.rotulo = "Imprimindo Nfe: [",
          .operacao = Operacao<TPexoImpressaoDanfe>(&TPexoImpressaoDanfe::ExecutaImpressao, kLivre),
          .fim = fim,
          .relato = TRelatoDoPasso::SeFalhou,
          .situacaoNaFalha = situacaoNaFalha};
}

TPassoDoTipo Envio(const char* rotulo, TOperacaoRequisicao operacao) {
  return {.rotulo = rotulo, .operacao = std::move(operacao)};
}

TOperacaoRequisicao EmailDaNfe() { return Operacao<TPexoEnvio>(&TPexoEnvio::EnviaEmail, kLivre); }

}  // namespace

TOperacaoRequisicao EmSeguida(TOperacaoRequisicao antes, TOperacaoRequisicao depois) {
  return [antes = std::move(antes), depois = std::move(depois)](const TContextoOperacao& contexto) {
    const TResultadoOperacao resultado = antes(contexto);
    if (!resultado.sucesso) return resultado;
    // The step that follows writes its own outcome on the row and in the log
    // (an e-mail not configured is no failure to report again); the request's
    // result stays the first step's.
    static_cast<void>(depois(contexto));
    return resultado;
  };
}

const TTipoRequisicao* TCatalogoPexo::DoTipoKind(const std::string& tipoKind) const {
  const auto it = std::find_if(tipos.begin(), tipos.end(),
                               [&](const TTipoRequisicao& tipo) { return tipo.tipoKind == tipoKind; });
  return it == tipos.end() ? nullptr : &*it;
}

TTipoRequisicao& TCatalogoPexo::Tipo(const std::string& tipoKind) {
  if (const TTipoRequisicao* tipo = DoTipoKind(tipoKind)) return const_cast<TTipoRequisicao&>(*tipo);
  throw std::out_of_range("Tipo de requisição fora do catálogo: " + tipoKind);
}

// The steps of this build's request kinds. A new kind is one row here, over
// its own parser (a TMensagem), operation (a TPexoBase) and answer to the
// ERP (a TRespostaErp, none for a kind that answers nothing), beside its
// descriptor (DescritoresTipoRequisicao). A kind of the descriptors without
// a row here is taken from the inbox and not served.
TCatalogoPexo CatalogoPexo() {
  TCatalogoPexo c;
  c.tipos = {
      {.tipoKind = kTipoKindEnvio,
       .respostaErp = std::make_shared<TRespostaErpEnvio>(),
       .leitor = Leitor<TEnvioNfeXML>(),
       .envio = Envio(
           "Processando Nfe: [",
           Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaEnvio, kSefazForaDoZandor)),
       .retorno = {.rotulo = "Processando retorno da Nfe: [",
                   .operacao = Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaRetorno,
                                                    kSefazSempre),
                   // The lot was accepted by SEFAZ and may yet be authorised:
                   // the row keeps waiting, and the next tick asks again.
                   .situacaoNaFalha = TSituacaoRequisicao::srAguardandoRetorno},
       // An authorised emission whose printing failed goes on to its
       // finalisation, which answers the ERP with the authorisation.
       .impressao = Impressao(TFimDoPasso::PelaOperacao,
                              TSituacaoRequisicao::srAguardandoFinalizacao),
       // The final step ends its row with the ERP's line, then the e-mail.
       // An error ends the row: finalising again could answer twice.
       .finalizacao = {.rotulo = "Finalizando Nfe: [",
                       .operacao =
                           EmSeguida(Operacao<TPexoEnvio>(
                                         &TPexoEnvio::ExecutaFinal, kLivre),
                                     EmailDaNfe()),
                       .relato = TRelatoDoPasso::SeFalhou,
                       .situacaoNaFalha = TSituacaoRequisicao::srFinalizada},
       .email = EmailDaNfe()},
      {.tipoKind = kTipoKindEvento,
       .respostaErp = std::make_shared<TRespostaErpEvento>(),
       .leitor = Leitor<TEventoXML>(),
       .envio = Envio("Processando Evento: [",
                      Operacao<TPexoEvento>(&TPexoEvento::ExecutaEnvio,
                                            kSefazForaDoZandor))},
      // Rows of an earlier layout of the work table.
      {.tipoKind = kTipoKindCancelamento,
       .respostaErp = std::make_shared<TRespostaErpEvento>(),
       .envio = Envio("Processando Evento: [", Operacao<TPexoEvento>(&TPexoEvento::ExecutaEnvio, kSefazForaDoZandor))},
      // Answered by Zandor with the NF-e stored, a consultation is printed
      // like an emission, and its row then ends.
      {.tipoKind = kTipoKindConsulta,
       .leitor = Leitor<TConsultaXML>(),
       .envio = Envio("Consultando Nfe: [", Operacao<TPexoConsulta>(&TPexoConsulta::ExecutaConsulta, kSefazForaDoZandor)),
       .impressao = Impressao(TFimDoPasso::Finaliza, TSituacaoRequisicao::srFinalizada)},
      {.tipoKind = kTipoKindInutilizacao,
       .respostaErp = std::make_shared<TRespostaErpInutilizacao>(),
       .leitor = Leitor<TInutilizaXML>(),
       .envio = Envio("Processando Inutilização: [",
                      Operacao<TPexoInutiliza>(&TPexoInutiliza::ExecutaInutilizacao, kSefazForaDoZandor))},
      {.tipoKind = kTipoKindImpressao,
       .leitor = Leitor<TImpressaoXML>(),
       .impressao = Impressao(TFimDoPasso::PorImpressao, TSituacaoRequisicao::srErro)},
      {.tipoKind = kTipoKindCanInut,
       .respostaErp = std::make_shared<TRespostaErpCanInut>(),
       .leitor = Leitor<TCanInuXML>(),
       .envio = Envio(
           "Processando Canc/Inut: [",
           Operacao<TPexoCanInu>(&TPexoCanInu::ExecutaCanInu, kSefazSempre))},
      // The monitor's resend of an NF-e's e-mail.
      {.tipoKind = kTipoKindAquisicao,
       .finalizacao = {.rotulo = "Enviando email Nfe: [",
                       .operacao = EmailDaNfe(),
                       .fim = TFimDoPasso::Finaliza,
                       .relato = TRelatoDoPasso::SeHouverTexto,
                       .situacaoNaFalha = TSituacaoRequisicao::srFinalizada},
       .email = EmailDaNfe()},
      // A request whose first line names no kind: refused at the intake.
      {.tipoKind = kTipoKindDesconhecido, .respostaErp = std::make_shared<TRespostaErpDesconhecido>()},
  };
  c.ProcessaDFe = MonitorDF<TPexoMonitorDF>();
  return c;
}

std::shared_ptr<const TRespostaErp> RespostaErpDoTipoKind(const std::string& tipoKind) {
  static const TCatalogoPexo catalogo = CatalogoPexo();
  const TTipoRequisicao* tipo = catalogo.DoTipoKind(tipoKind);
  return tipo ? tipo->respostaErp : nullptr;
}

TCatalogoPexo CatalogoSemPassos() {
  TCatalogoPexo c = CatalogoPexo();
  for (TTipoRequisicao& tipo : c.tipos) {
    tipo.leitor = nullptr;
    for (TPassoDoTipo* passo : {&tipo.envio, &tipo.retorno, &tipo.impressao, &tipo.finalizacao})
      passo->operacao = nullptr;
    tipo.email = nullptr;
  }
  c.ProcessaDFe = nullptr;
  return c;
}
