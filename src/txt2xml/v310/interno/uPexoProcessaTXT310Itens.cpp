#include "txt2xml/v310/interno/uPexoProcessaTXT310Itens.h"

#include <stdexcept>

#include "txt2xml/interno/uMontagemItensTXT.h"

using namespace procNFe_v310;

namespace {

// The retained values go together, when the retained base is filled.
template <class S>
void CopiaRetido(const S& de, const S& para) {
  if (de.VBCSTRet().empty()) return;
  using G = S;
  Copia(de, para, {SEMPRE(VBCSTRet), SEMPRE(VICMSSTRet)});
}


// What the items of layout 3.10 have of their own.
struct TItens310 {
  // Every NVE code goes as it is; an empty one (two "##" in a row, or one
  // at an end of the field) has no valid form and stops the build.
  static void MontaNVE(const IXMLProd& de, const IXMLProd& para) {
    const auto nve = de.NVE();
    for (int i = 0, total = nve.GetCount(); i < total; ++i) {
      const std::string codigo = nve.GetNode(i).GetText();
      if (codigo.empty()) {
        throw std::runtime_error("Código NVE vazio no produto " + de.CProd() +
                                 " (\"##\" repetido ou no início ou fim do campo NVE)");
      }
      para.NVE().Add(codigo);
    }
  }

  static void MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para);

  static void CopiaICMS60(const IXMLICMS60& de, const IXMLICMS60& para) {
    using G = IXMLICMS60;
    Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
    CopiaRetido(de, para);
  }

  static void CopiaICMSST(const IXMLICMSST& de, const IXMLICMSST& para) {
    using G = IXMLICMSST;
    Copia(de, para,
          {SEMPRE(Orig), SEMPRE(CST), SEMPRE(VBCSTRet), SEMPRE(VICMSSTRet), SEMPRE(VBCSTDest),
           SEMPRE(VICMSSTDest)});
  }

  static void CopiaICMSSN500(const IXMLICMSSN500& de, const IXMLICMSSN500& para) {
    using G = IXMLICMSSN500;
    Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
    CopiaRetido(de, para);
  }

  // Every value of the destination state's share is required in this schema.
  static constexpr TRegraCopia kFCPDestino = TRegraCopia::Sempre;

  // Every item carries imposto, an empty one when the request gave no tax.
  static constexpr bool kImpostoSempre = true;
};

void TItens310::MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para) {
  MontaVeicProd(de, para);
  const auto medicamentos = de.Med();
  for (int i = 0, total = medicamentos.GetCount(); i < total; ++i) {
    using G = IXMLMed;
    Copia(medicamentos.Get_Item(i), para.Med().Add(),
          {SEMPRE(NLote), SEMPRE(QLote), SEMPRE(DFab), SEMPRE(DVal), SEMPRE(VPMC)});
  }
  MontaArmas(de, para);
  if (const auto combustivel = de.Comb(); !combustivel.CProdANP().empty()) {
    const auto novo = para.Comb();
    {
      using G = IXMLComb;
      Copia(combustivel, novo,
            {SEMPRE(CProdANP), SE_PREENCHIDO(PMixGN), SE_PREENCHIDO(CODIF), SE_PREENCHIDO(QTemp),
             SEMPRE(UFCons)});
    }
    if (const auto cide = combustivel.CIDE(); !cide.QBCProd().empty()) {
      using G = IXMLCIDE;
      Copia(cide, novo.CIDE(), {SEMPRE(QBCProd), SEMPRE(VAliqProd), SEMPRE(VCIDE)});
    }
  }
  if (!de.NRECOPI().empty()) para.SetNRECOPI(de.NRECOPI());
}

}  // namespace

void MontaItens310(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  MontaItens<TItens310>(aux, inf);
}
