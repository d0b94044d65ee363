#include "foundation/requisicao/uDescritorTipoRequisicao.h"

#include <algorithm>

#include "foundation/requisicao/uTipoServico.h"
#include "foundation/txt/uTxtFramework.h"

const TDescritoresTipoRequisicao& DescritoresTipoRequisicao() {
  using enum TTipoServico;
  // In the order of the monitor's filter.
  static const TDescritoresTipoRequisicao descritores = {
      {.tipoKind = kTipoKindEnvio,
       .palavras = {{"ENVIO", Envio}},
       .respondeAoErp = true,
       .rotulo = "Autorização de uso",
       .reprocessamento = TRegraReprocessamento::PelaFinalizacao,
       .filtro = TItemFiltroMonitor{"Envio", "rdbEnvio"}},
      // Rows of an earlier layout of the work table.
      {.tipoKind = kTipoKindCancelamento,
       .respondeAoErp = true,
       .rotulo = "Cancelamento",
       .filtro = TItemFiltroMonitor{"Cancelamento", "rdbCancelamento"}},
      // A cancellation is an event of its own request kind.
      {.tipoKind = kTipoKindEvento,
       .palavras = {{"CANCELAMENTO", Cancelamento}, {"EVENTO", Evento}},
       .respondeAoErp = true,
       .rotulo = "Eventos",
       .filtro = TItemFiltroMonitor{"Evento", "rdbEvento"}},
      {.tipoKind = kTipoKindConsulta, .palavras = {{"CONSULTA", Consulta}}, .rotulo = "Consulta"},
      {.tipoKind = kTipoKindInutilizacao,
       .palavras = {{"INUTILIZACAO", Inutilizacao}},
       .respondeAoErp = true,
       .rotulo = "Inutilização",
       .chave = TChaveRequisicao::IdInutilizacao,
       .filtro = TItemFiltroMonitor{"Inutilização", "rdbInutilizacao"}},
      // The document is authorised already: the request starts at the printing.
      {.tipoKind = kTipoKindImpressao,
       .palavras = {{"IMPRESSAO", Impressao}},
       .inicio = TSituacaoRequisicao::srAutorizada,
       .rotulo = "Impressão"},
      {.tipoKind = kTipoKindCanInut,
       .palavras = {{"CANCINUT", CanInut}},
       .respondeAoErp = true,
       .rotulo = "Cancelamento/Inutilização",
       .filtro = TItemFiltroMonitor{"Cancelamento / Inutilização", "rdbCancInut"}},
      // Requests the ERP may send that this build takes from the inbox and
      // does not serve.
      {.tipoKind = "CONSULTADEST",
       .palavras = {{"CONSULTADEST", ConsultaDest}},
       .reprocessamento = TRegraReprocessamento::Nenhuma},
      {.tipoKind = "PEDIDODOWNLOAD",
       .palavras = {{"PEDIDODOWNLOAD", PedidoDownload}},
       .reprocessamento = TRegraReprocessamento::Nenhuma},
      // The monitor's resend of an NF-e's e-mail, handed to the
      // finalisation; the ERP's word of it is taken and not served.
      {.tipoKind = kTipoKindAquisicao,
       .palavras = {{"AQUISICAO", Aquisicao}},
       .inicio = TSituacaoRequisicao::srAguardandoFinalizacao,
       .rotulo = "Envio de Email",
       .reprocessamento = TRegraReprocessamento::PedidoDoMonitor,
       .filtro = TItemFiltroMonitor{"Envio de E-mail", "rdbEmail"}},
      // A request whose first line names no kind: refused at the intake.
      // Its CHAVE_NFE holds the ERP's ID_ENVIO.
      {.tipoKind = kTipoKindDesconhecido,
       .respondeAoErp = true,
       .reprocessamento = TRegraReprocessamento::Nenhuma,
       .chave = TChaveRequisicao::Nenhuma},
  };
  return descritores;
}

const TDescritorTipoRequisicao* DescritorDoTipoKind(const std::string& tipoKind,
                                                     const TDescritoresTipoRequisicao& descritores) {
  const auto it = std::find_if(descritores.begin(), descritores.end(),
                               [&](const TDescritorTipoRequisicao& d) { return d.tipoKind == tipoKind; });
  return it == descritores.end() ? nullptr : &*it;
}

std::optional<TServicoDaLinha> ServicoDaLinha(const std::string& linha,
                                              const TDescritoresTipoRequisicao& descritores) {
  for (const std::string& campo : CamposDaOperacao(linha))
    for (const TDescritorTipoRequisicao& descritor : descritores)
      for (const TPalavraServico& palavra : descritor.palavras)
        if (campo == palavra.palavra) return TServicoDaLinha{&descritor, palavra.servico};
  return std::nullopt;
}

std::int32_t TipoServico(const std::string& linha) {
  const auto servico = ServicoDaLinha(linha);
  return servico ? Numero(servico->servico) : -1;
}
