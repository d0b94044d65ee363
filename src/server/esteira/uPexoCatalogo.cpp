#include "server/esteira/uPexoCatalogo.h"

#include "server/dfe/uPexoMonitorDF.h"
#include "server/tipos/uTiposDoServidor.h"

TCatalogoPexo CatalogoPexo() {
  TCatalogoPexo c;
  RegistraTiposDoServidor(c);
  // A request whose first line names no kind: refused at the intake, its
  // row answered with the line kept on it.
  c.Registra({.tipoKind = kTipoKindDesconhecido});
  c.ProcessaDFe = MonitorDF<TPexoMonitorDF>();
  return c;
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
