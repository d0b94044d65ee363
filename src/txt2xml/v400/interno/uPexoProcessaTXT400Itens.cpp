#include "txt2xml/v400/interno/uPexoProcessaTXT400Itens.h"

#include "txt2xml/interno/uMontagemItensTXT.h"

using namespace procNFe_v400;

namespace {

// The retained FCP ST and the effective values, each set written whole when
// its first element is filled.
template <class S>
void CopiaRetidoEfetivo(const S& de, const S& para) {
  using G = S;
  if (!de.VBCFCPSTRet().empty()) {
    Copia(de, para, {SEMPRE(VBCFCPSTRet), SEMPRE(PFCPSTRet), SEMPRE(VFCPSTRet)});
  }
  if (!de.PRedBCEfet().empty()) {
    Copia(de, para, {SEMPRE(PRedBCEfet), SEMPRE(VBCEfet), SEMPRE(PICMSEfet), SEMPRE(VICMSEfet)});
  }
}


// What the items of layout 4.00 have of their own.
struct TItens400 {
  // Codes are read as plain element text: an empty code stays an empty NVE.
  static void MontaNVE(const IXMLProd& de, const IXMLProd& para) {
    const auto nve = de.NVE();
    for (int i = 0, total = nve.GetCount(); i < total; ++i) {
      para.NVE().Add(nve.GetNode(i).GetText());
    }
  }

  static void MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para);

  // The retained-tax situations of layout 4.00 name the rate of the final
  // consumer, the substitute's own ICMS and the effective values.
  static void CopiaICMS60(const IXMLICMS60& de, const IXMLICMS60& para) {
    using G = IXMLICMS60;
    Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
    if (!de.VBCSTRet().empty()) {
      Copia(de, para,
            {SEMPRE(VBCSTRet), SE_PREENCHIDO(PST), SE_PREENCHIDO(VICMSSubstituto),
             SE_PREENCHIDO(VICMSSTRet)});
    }
    Copia(de, para,
          {SE_PREENCHIDO(VBCFCPSTRet), SE_PREENCHIDO(PFCPSTRet), SE_PREENCHIDO(VFCPSTRet),
           SE_PREENCHIDO(PRedBCEfet), SE_PREENCHIDO(VBCEfet), SE_PREENCHIDO(PICMSEfet),
           SE_PREENCHIDO(VICMSEfet)});
  }

  static void CopiaICMSST(const IXMLICMSST& de, const IXMLICMSST& para) {
    using G = IXMLICMSST;
    Copia(de, para,
          {SEMPRE(Orig), SEMPRE(CST), SEMPRE(VBCSTRet), SE_PREENCHIDO(PST),
           SE_PREENCHIDO(VICMSSubstituto), SEMPRE(VICMSSTRet)});
    if (!de.VBCFCPSTRet().empty()) {
      Copia(de, para, {SEMPRE(VBCFCPSTRet), SEMPRE(PFCPSTRet), SEMPRE(VFCPSTRet)});
    }
    Copia(de, para, {SEMPRE(VBCSTDest), SEMPRE(VICMSSTDest)});
    if (!de.PRedBCEfet().empty()) {
      Copia(de, para, {SEMPRE(PRedBCEfet), SEMPRE(VBCEfet), SEMPRE(PICMSEfet), SEMPRE(VICMSEfet)});
    }
  }

  // vICMSSubstituto is optional inside the retained block: written when filled.
  static void CopiaICMSSN500(const IXMLICMSSN500& de, const IXMLICMSSN500& para) {
    using G = IXMLICMSSN500;
    Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
    if (!de.VBCSTRet().empty()) {
      Copia(de, para,
            {SEMPRE(VBCSTRet), SEMPRE(PST), SE_PREENCHIDO(VICMSSubstituto), SEMPRE(VICMSSTRet)});
    }
    CopiaRetidoEfetivo(de, para);
  }

  // The FCP values of the destination are optional in the schema: written
  // only when filled.
  static constexpr TRegraCopia kFCPDestino = TRegraCopia::SePreenchido;

  static constexpr bool kImpostoSempre = false;
};

void TItens400::MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para) {
  MontaVeicProd(de, para);
  if (const auto medicamento = de.Med(); !medicamento.CProdANVISA().empty()) {
    using G = IXMLMed;
    Copia(medicamento, para.Med(),
          {SEMPRE(CProdANVISA), SE_PREENCHIDO(XMotivoIsencao), SEMPRE(VPMC)});
  }
  MontaArmas(de, para);
  if (const auto combustivel = de.Comb(); !combustivel.CProdANP().empty()) {
    const auto novo = para.Comb();
    {
      using G = IXMLComb;
      Copia(combustivel, novo,
            {SEMPRE(CProdANP), SE_PREENCHIDO(DescANP), SE_PREENCHIDO(PGLP), SE_PREENCHIDO(PGNn),
             SE_PREENCHIDO(PGNi), SE_PREENCHIDO(VPart), SE_PREENCHIDO(CODIF), SE_PREENCHIDO(QTemp),
             SE_PREENCHIDO(UFCons)});
    }
    if (const auto cide = combustivel.CIDE(); !cide.QBCProd().empty()) {
      using G = IXMLCIDE;
      Copia(cide, novo.CIDE(), {SEMPRE(QBCProd), SEMPRE(VAliqProd), SEMPRE(VCIDE)});
    }
    if (const auto encerrante = combustivel.Encerrante(); !encerrante.NBico().empty()) {
      using G = IXMLEncerrante;
      Copia(encerrante, novo.Encerrante(),
            {SEMPRE(NBico), SE_PREENCHIDO(NBomba), SE_PREENCHIDO(NTanque), SE_PREENCHIDO(VEncIni),
             SE_PREENCHIDO(VEncFin)});
    }
  }
  if (!de.NRECOPI().empty()) para.SetNRECOPI(de.NRECOPI());
}

}  // namespace

void MontaItens400(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  MontaItens<TItens400>(aux, inf);
}
