#include "server/dfe/uPexoEntrada.h"

#include "foundation/log/uTezmoNFeLog.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uNfeView.h"

TPexoEntrada::TPexoEntrada()
    : FNfeAux310(procNFe_v310::NewnfeProc()), FNfeAux400(procNFe_v400::NewnfeProc()) {}

bool TPexoEntrada::Executa() {
  const nfedom::DocumentPtr documento = nfedom::ParseDocument(Xml());
  FTexto.clear();
  const xml2txt::NfeView nfe(documento);
  const xml2txt::Layout layout = xml2txt::LayoutDoTexto(Xml());
  if (nfe.NfeAutorizada()) {
    if (layout == xml2txt::Layout::V400)
      FNfeAux400 = procNFe_v400::GetnfeProc(documento);
    else
      FNfeAux310 = procNFe_v310::GetnfeProc(documento);
  }
  const xml2txt::ResultadoEntrada resultado =
      xml2txt::ConverteNfeRecebida(nfe, layout, xml2txt::Variant::Server, GravaLog);
  if (!resultado.Sucesso) {
    FCStat = resultado.CStat;
    FXMotivo = resultado.XMotivo;
    return false;
  }
  FTexto = resultado.Linhas;
  return true;
}
