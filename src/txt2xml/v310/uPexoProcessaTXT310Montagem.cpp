// The builder of TProcessaTXT310: a new document written from the auxiliary
// one in the order of the NF-e 3.10 schema. The steps whose rules layout
// 4.00 shares come from the shared builder; these are the 3.10 ones.

#include "txt2xml/interno/uMontagemTXT.h"
#include "txt2xml/v310/interno/uPexoProcessaTXT310Itens.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"

using namespace procNFe_v310;

namespace {

struct TNota310 {
  // The process version is the request's own.
  static std::string VerProc(const IXMLIde& de) { return de.VerProc(); }
  static void MontaItens(const IXMLInfNFe& aux, const IXMLInfNFe& inf) { MontaItens310(aux, inf); }
  // A vehicle's UF is required in this schema.
  static constexpr TRegraCopia kUfDoVeiculo = TRegraCopia::Sempre;
  // cobr and its fat are written for every request.
  static constexpr TRegraCopia kCobranca = TRegraCopia::Sempre;
  // Layout 3.10 has no payment record, so the NF-e carries no pag; nor does
  // its schema place anything after cana.
  static void MontaAposCobr(const IXMLInfNFe&, const IXMLInfNFe&) {}
  static void MontaAposCana(const IXMLInfNFe&, const IXMLInfNFe&) {}
};

}  // namespace

TResultadoOperacao TProcessaTXT310::MontaNota310() {
  const auto aux = FNfeAux.NFe().InfNFe();
  return MontaNFe(NewnfeProc(), [&](const IXMLInfNFe& inf) { MontaInfNFe<TNota310>(aux, inf); });
}
