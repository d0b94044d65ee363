#include "txt2xml/v400/interno/uPexoProcessaTXT400Itens.h"

#include "txt2xml/interno/uMontagemItensTXT.h"

using namespace procNFe_v400;

namespace {

// ---- Blocks several ICMS situations share (same element names) ----

template <class S>
void CopiaFCP(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SE_PREENCHIDO(VBCFCP), SE_PREENCHIDO(PFCP), SE_PREENCHIDO(VFCP)});
}

// The substitution part with the FCP ST values, each only when filled.
template <class S>
void CopiaSTFCP(const S& de, const S& para) {
  CopiaST(de, para);
  using G = S;
  Copia(de, para, {SE_PREENCHIDO(VBCFCPST), SE_PREENCHIDO(PFCPST), SE_PREENCHIDO(VFCPST)});
}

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

// ---- ICMS situations of layout 4.00 ----

void CopiaICMS00(const IXMLICMS00& de, const IXMLICMS00& para) {
  using G = IXMLICMS00;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(VBC), SEMPRE(PICMS), SEMPRE(VICMS),
         SE_PREENCHIDO(PFCP), SE_PREENCHIDO(VFCP)});
}

void CopiaICMS10(const IXMLICMS10& de, const IXMLICMS10& para) {
  using G = IXMLICMS10;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(VBC), SEMPRE(PICMS), SEMPRE(VICMS)});
  CopiaFCP(de, para);
  CopiaSTFCP(de, para);
}

void CopiaICMS20(const IXMLICMS20& de, const IXMLICMS20& para) {
  using G = IXMLICMS20;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(PRedBC), SEMPRE(VBC), SEMPRE(PICMS),
         SEMPRE(VICMS)});
  CopiaFCP(de, para);
  CopiaDesoneracao(de, para);
}

void CopiaICMS30(const IXMLICMS30& de, const IXMLICMS30& para) {
  using G = IXMLICMS30;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  CopiaSTFCP(de, para);
  CopiaDesoneracao(de, para);
}

// Every element of ICMS51 but orig and CST is optional in the schema: each
// is written only when filled.
void CopiaICMS51(const IXMLICMS51& de, const IXMLICMS51& para) {
  using G = IXMLICMS51;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SE_PREENCHIDO(ModBC), SE_PREENCHIDO(PRedBC), SE_PREENCHIDO(VBC),
         SE_PREENCHIDO(PICMS), SE_PREENCHIDO(VICMSOp), SE_PREENCHIDO(PDif), SE_PREENCHIDO(VICMSDif),
         SE_PREENCHIDO(VICMS)});
  CopiaFCP(de, para);
}

void CopiaICMS60(const IXMLICMS60& de, const IXMLICMS60& para) {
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

void CopiaICMS70(const IXMLICMS70& de, const IXMLICMS70& para) {
  using G = IXMLICMS70;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(PRedBC), SEMPRE(VBC), SEMPRE(PICMS),
         SEMPRE(VICMS)});
  CopiaFCP(de, para);
  CopiaSTFCP(de, para);
  CopiaDesoneracao(de, para);
}

// The own part when its base mode is filled, the substitution part when
// its base mode is filled: the schema allows both together.
void CopiaICMS90(const IXMLICMS90& de, const IXMLICMS90& para) {
  using G = IXMLICMS90;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  if (!de.ModBC().empty()) {
    CopiaICMSProprio(de, para);
    CopiaFCP(de, para);
  }
  if (!de.ModBCST().empty()) CopiaSTFCP(de, para);
  CopiaDesoneracao(de, para);
}

void CopiaICMSPart(const IXMLICMSPart& de, const IXMLICMSPart& para) {
  using G = IXMLICMSPart;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(VBC), SE_PREENCHIDO(PRedBC),
         SEMPRE(PICMS), SEMPRE(VICMS)});
  CopiaSTFCP(de, para);
  Copia(de, para, {SEMPRE(PBCOp), SEMPRE(UFST)});
}

void CopiaICMSST(const IXMLICMSST& de, const IXMLICMSST& para) {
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

void CopiaICMSSN201(const IXMLICMSSN201& de, const IXMLICMSSN201& para) {
  using G = IXMLICMSSN201;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  CopiaSTFCP(de, para);
  Copia(de, para, {SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

void CopiaICMSSN202(const IXMLICMSSN202& de, const IXMLICMSSN202& para) {
  using G = IXMLICMSSN202;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  CopiaSTFCP(de, para);
}

// vICMSSubstituto is optional inside the retained block: written when filled.
void CopiaICMSSN500(const IXMLICMSSN500& de, const IXMLICMSSN500& para) {
  using G = IXMLICMSSN500;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  if (!de.VBCSTRet().empty()) {
    Copia(de, para,
          {SEMPRE(VBCSTRet), SEMPRE(PST), SE_PREENCHIDO(VICMSSubstituto), SEMPRE(VICMSSTRet)});
  }
  CopiaRetidoEfetivo(de, para);
}

void CopiaICMSSN900(const IXMLICMSSN900& de, const IXMLICMSSN900& para) {
  using G = IXMLICMSSN900;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  if (!de.ModBC().empty()) CopiaICMSProprio(de, para);
  if (!de.ModBCST().empty()) CopiaSTFCP(de, para);
  if (!de.PCredSN().empty()) Copia(de, para, {SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

// ---- Product ----

void MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para) {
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

// What the items of layout 4.00 have of their own.
struct TItens400 {
  static void MontaProd(const IXMLProd& de, const IXMLProd& para) {
    using G = IXMLProd;
    Copia(de, para, {SEMPRE(CProd), SEMPRE(CEAN), SEMPRE(XProd), SEMPRE(NCM)});
    // Codes are read as plain element text: an empty code stays an empty NVE.
    const auto nve = de.NVE();
    for (int i = 0, total = nve.GetCount(); i < total; ++i) {
      para.NVE().Add(nve.GetNode(i).GetText());
    }
    Copia(de, para,
          {SE_PREENCHIDO(CEST), SE_PREENCHIDO(IndEscala), SE_PREENCHIDO(CNPJFab),
           SE_PREENCHIDO(CBenef), SE_PREENCHIDO(EXTIPI), SEMPRE(CFOP), SEMPRE(UCom), SEMPRE(QCom),
           SEMPRE(VUnCom), SEMPRE(VProd), SEMPRE(CEANTrib), SEMPRE(UTrib), SEMPRE(QTrib),
           SEMPRE(VUnTrib), SE_PREENCHIDO(VFrete), SE_PREENCHIDO(VSeg), SE_PREENCHIDO(VDesc),
           SE_PREENCHIDO(VOutro), SEMPRE(IndTot)});
    MontaComercioExterior(de, para);
    MontaProdutosEspecificos(de, para);
  }

  static constexpr TSituacaoICMS<IXMLICMS> kSituacoes[] = {
      Situacao<&IXMLICMS::ICMS00, CopiaICMS00>,
      Situacao<&IXMLICMS::ICMS10, CopiaICMS10>,
      Situacao<&IXMLICMS::ICMS20, CopiaICMS20>,
      Situacao<&IXMLICMS::ICMS30, CopiaICMS30>,
      Situacao<&IXMLICMS::ICMS40, CopiaICMS40<IXMLICMS40>>,
      Situacao<&IXMLICMS::ICMS51, CopiaICMS51>,
      Situacao<&IXMLICMS::ICMS60, CopiaICMS60>,
      Situacao<&IXMLICMS::ICMS70, CopiaICMS70>,
      Situacao<&IXMLICMS::ICMS90, CopiaICMS90>,
      Situacao<&IXMLICMS::ICMSPart, CopiaICMSPart>,
      Situacao<&IXMLICMS::ICMSST, CopiaICMSST>,
      Situacao<&IXMLICMS::ICMSSN101, CopiaICMSSN101<IXMLICMSSN101>>,
      Situacao<&IXMLICMS::ICMSSN102, CopiaICMSSN102<IXMLICMSSN102>>,
      Situacao<&IXMLICMS::ICMSSN201, CopiaICMSSN201>,
      Situacao<&IXMLICMS::ICMSSN202, CopiaICMSSN202>,
      Situacao<&IXMLICMS::ICMSSN500, CopiaICMSSN500>,
      Situacao<&IXMLICMS::ICMSSN900, CopiaICMSSN900>,
  };

  static void MontaIPI(const IXMLImposto& de, const IXMLDet& det) {
    const auto ipi = de.IPI();
    if (ipi.CEnq().empty()) return;
    const auto novo = det.Imposto().IPI();
    using G = IXMLTIpi;
    Copia(ipi, novo,
          {SE_PREENCHIDO(CNPJProd), SE_PREENCHIDO(CSelo), SE_PREENCHIDO(QSelo), SEMPRE(CEnq)});
    CopiaTributacaoIPI(ipi, novo);
  }

  // The FCP values of the destination are optional in the schema: written
  // only when filled.
  static void MontaICMSUFDest(const IXMLImposto& de, const IXMLDet& det) {
    const auto uf = de.ICMSUFDest();
    if (uf.VBCUFDest().empty()) return;
    using G = IXMLICMSUFDest;
    Copia(uf, det.Imposto().ICMSUFDest(),
          {SEMPRE(VBCUFDest), SE_PREENCHIDO(VBCFCPUFDest), SE_PREENCHIDO(PFCPUFDest),
           SEMPRE(PICMSUFDest), SEMPRE(PICMSInter), SEMPRE(PICMSInterPart),
           SE_PREENCHIDO(VFCPUFDest), SEMPRE(VICMSUFDest), SEMPRE(VICMSUFRemet)});
  }

  static constexpr bool kImpostoSempre = false;
};

}  // namespace

void MontaItens400(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  MontaItens<TItens400>(aux, inf);
}
