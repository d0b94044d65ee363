// The builder of TProcessaTXT310: a new document written from the auxiliary
// one in the order of the NF-e 3.10 schema. The steps whose rules layout
// 4.00 shares come from the shared builder; these are the 3.10 ones.

#include "txt2xml/interno/uMontagemTXT.h"
#include "txt2xml/v310/interno/uPexoProcessaTXT310Itens.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"

using namespace procNFe_v310;

namespace {

// The process version is the request's own.
void MontaIde(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  using G = IXMLIde;
  const auto de = aux.Ide();
  const auto para = inf.Ide();
  Copia(de, para,
        {SEMPRE(CUF),    SEMPRE(CNF),    SEMPRE(NatOp),    SEMPRE(IndPag),          SEMPRE(Mod_),
         SEMPRE(Serie),  SEMPRE(NNF),    SEMPRE(DhEmi),    SE_PREENCHIDO(DhSaiEnt), SEMPRE(TpNF),
         SEMPRE(IdDest), SEMPRE(CMunFG), SEMPRE(TpImp),    SEMPRE(TpEmis),          SEMPRE(CDV),
         SEMPRE(TpAmb),  SEMPRE(FinNFe), SEMPRE(IndFinal), SEMPRE(IndPres),         SEMPRE(ProcEmi),
         SEMPRE(VerProc)});
  MontaFimIde(de, para);
}

// cobr and its fat are written for every request. Layout 3.10 has no
// payment record, so the NF-e carries no pag.
void MontaCobr(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Cobr();
  const auto para = inf.Cobr();
  CopiaFatura(de.Fat(), para.Fat());
  CopiaDuplicatas(de, para);
}

}  // namespace

bool TProcessaTXT310::MontaNota310() {
  const auto aux = FNfeAux.NFe().InfNFe();
  return MontaNFe(NewnfeProc(), [&](const IXMLInfNFe& inf) {
    inf.SetVersao(aux.Versao());
    inf.SetId(aux.Id());
    MontaIde(aux, inf);
    MontaParticipantes(aux, inf);
    MontaItens310(aux, inf);
    MontaTotal(aux, inf);
    // A vehicle's UF is required in this schema.
    MontaTransp(aux, inf, TRegraCopia::Sempre);
    MontaCobr(aux, inf);
    MontaInfAdic(aux, inf);
    MontaExportaECompra(aux, inf);
    MontaCana(aux, inf);
  });
}
