#include "server/esteira/uPexoCatalogo.h"

#include <memory>

#include "server/dfe/uPexoMonitorDF.h"
#include "server/tipos/desconhecido/uRespostaErpDesconhecido.h"
#include "server/tipos/uTiposDoServidor.h"

TCatalogoPexo CatalogoPexo() {
  TCatalogoPexo c;
  RegistraTiposDoServidor(c);
  // A request whose first line names no kind: refused at the intake, its
  // row answered with the line kept on it.
  c.Registra({.tipoKind = kTipoKindDesconhecido, .respostaErp = std::make_shared<TRespostaErpDesconhecido>()});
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
