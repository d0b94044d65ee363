#include "txt2xml/v400/interno/uPexoProcessaTXT400Itens.h"

#include "txt2xml/uRegraCopia.h"

using namespace procNFe_v400;

namespace {

// ---- Blocks several ICMS situations share (same element names) ----

template <class S>
void CopiaFCP(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SE_PREENCHIDO(VBCFCP), SE_PREENCHIDO(PFCP), SE_PREENCHIDO(VFCP)});
}

// The substitution part: its base mode and values, with the FCP ST values
// each only when filled.
template <class S>
void CopiaST(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(ModBCST), SE_PREENCHIDO(PMVAST), SE_PREENCHIDO(PRedBCST), SEMPRE(VBCST),
         SEMPRE(PICMSST), SEMPRE(VICMSST), SE_PREENCHIDO(VBCFCPST), SE_PREENCHIDO(PFCPST),
         SE_PREENCHIDO(VFCPST)});
}

// The exempted ICMS and its reason go together, or not at all.
template <class S>
void CopiaDesoneracao(const S& de, const S& para) {
  if (de.VICMSDeson().empty()) return;
  using G = S;
  Copia(de, para, {SEMPRE(VICMSDeson), SEMPRE(MotDesICMS)});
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

// ---- ICMS situations, in the fixed order of the ICMS group ----

// Each situation: present in the auxiliary item when its orig is filled.
using TSituacao = bool (*)(const IXMLICMS& de, const IXMLICMS& para, bool escrever);

// Writes one situation when `escrever`; tells whether it is present.
template <class S, S (IXMLICMS::*grupo)() const, void (*copia)(const S&, const S&)>
bool Situacao(const IXMLICMS& de, const IXMLICMS& para, bool escrever) {
  const S origem = (de.*grupo)();
  if (origem.Orig().empty()) return false;
  if (escrever) copia(origem, (para.*grupo)());
  return true;
}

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
  CopiaST(de, para);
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
  CopiaST(de, para);
  CopiaDesoneracao(de, para);
}

void CopiaICMS40(const IXMLICMS40& de, const IXMLICMS40& para) {
  using G = IXMLICMS40;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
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
  CopiaST(de, para);
  CopiaDesoneracao(de, para);
}

// The own part when its base mode is filled, the substitution part when
// its base mode is filled: the schema allows both together.
void CopiaICMS90(const IXMLICMS90& de, const IXMLICMS90& para) {
  using G = IXMLICMS90;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  if (!de.ModBC().empty()) {
    Copia(de, para,
          {SEMPRE(ModBC), SEMPRE(VBC), SE_PREENCHIDO(PRedBC), SEMPRE(PICMS), SEMPRE(VICMS)});
    CopiaFCP(de, para);
  }
  if (!de.ModBCST().empty()) CopiaST(de, para);
  CopiaDesoneracao(de, para);
}

void CopiaICMSPart(const IXMLICMSPart& de, const IXMLICMSPart& para) {
  using G = IXMLICMSPart;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(VBC), SE_PREENCHIDO(PRedBC),
         SEMPRE(PICMS), SEMPRE(VICMS)});
  CopiaST(de, para);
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

void CopiaICMSSN101(const IXMLICMSSN101& de, const IXMLICMSSN101& para) {
  using G = IXMLICMSSN101;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN), SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

void CopiaICMSSN102(const IXMLICMSSN102& de, const IXMLICMSSN102& para) {
  using G = IXMLICMSSN102;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
}

void CopiaICMSSN201(const IXMLICMSSN201& de, const IXMLICMSSN201& para) {
  using G = IXMLICMSSN201;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  CopiaST(de, para);
  Copia(de, para, {SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

void CopiaICMSSN202(const IXMLICMSSN202& de, const IXMLICMSSN202& para) {
  using G = IXMLICMSSN202;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  CopiaST(de, para);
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
  if (!de.ModBC().empty()) {
    Copia(de, para,
          {SEMPRE(ModBC), SEMPRE(VBC), SE_PREENCHIDO(PRedBC), SEMPRE(PICMS), SEMPRE(VICMS)});
  }
  if (!de.ModBCST().empty()) CopiaST(de, para);
  if (!de.PCredSN().empty()) Copia(de, para, {SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

constexpr TSituacao kSituacoes[] = {
    Situacao<IXMLICMS00, &IXMLICMS::ICMS00, CopiaICMS00>,
    Situacao<IXMLICMS10, &IXMLICMS::ICMS10, CopiaICMS10>,
    Situacao<IXMLICMS20, &IXMLICMS::ICMS20, CopiaICMS20>,
    Situacao<IXMLICMS30, &IXMLICMS::ICMS30, CopiaICMS30>,
    Situacao<IXMLICMS40, &IXMLICMS::ICMS40, CopiaICMS40>,
    Situacao<IXMLICMS51, &IXMLICMS::ICMS51, CopiaICMS51>,
    Situacao<IXMLICMS60, &IXMLICMS::ICMS60, CopiaICMS60>,
    Situacao<IXMLICMS70, &IXMLICMS::ICMS70, CopiaICMS70>,
    Situacao<IXMLICMS90, &IXMLICMS::ICMS90, CopiaICMS90>,
    Situacao<IXMLICMSPart, &IXMLICMS::ICMSPart, CopiaICMSPart>,
    Situacao<IXMLICMSST, &IXMLICMS::ICMSST, CopiaICMSST>,
    Situacao<IXMLICMSSN101, &IXMLICMS::ICMSSN101, CopiaICMSSN101>,
    Situacao<IXMLICMSSN102, &IXMLICMS::ICMSSN102, CopiaICMSSN102>,
    Situacao<IXMLICMSSN201, &IXMLICMS::ICMSSN201, CopiaICMSSN201>,
    Situacao<IXMLICMSSN202, &IXMLICMS::ICMSSN202, CopiaICMSSN202>,
    Situacao<IXMLICMSSN500, &IXMLICMS::ICMSSN500, CopiaICMSSN500>,
    Situacao<IXMLICMSSN900, &IXMLICMS::ICMSSN900, CopiaICMSSN900>,
};

// The ICMS element only when some situation has its orig; then every
// present situation, in the fixed order.
void MontaICMS(const IXMLImposto& de, const IXMLDet& det) {
  const auto icms = de.ICMS();
  bool algumaSituacao = false;
  for (TSituacao situacao : kSituacoes) {
    if (situacao(icms, icms, false)) {
      algumaSituacao = true;
      break;
    }
  }
  if (!algumaSituacao) return;
  const auto novo = det.Imposto().ICMS();
  for (TSituacao situacao : kSituacoes) situacao(icms, novo, true);
}

// ---- Other taxes of the item ----

void MontaIPI(const IXMLImposto& de, const IXMLDet& det) {
  const auto ipi = de.IPI();
  if (ipi.CEnq().empty()) return;
  const auto novo = det.Imposto().IPI();
  {
    using G = IXMLTIpi;
    Copia(ipi, novo,
          {SE_PREENCHIDO(CNPJProd), SE_PREENCHIDO(CSelo), SE_PREENCHIDO(QSelo), SEMPRE(CEnq)});
  }
  if (!ipi.IPITrib().CST().empty()) {
    using G = IXMLIPITrib;
    Copia(ipi.IPITrib(), novo.IPITrib(),
          {SE_PREENCHIDO(CST), SE_PREENCHIDO(VBC), SE_PREENCHIDO(PIPI), SE_PREENCHIDO(QUnid),
           SE_PREENCHIDO(VUnid), SE_PREENCHIDO(VIPI)});
  } else if (!ipi.IPINT().CST().empty()) {
    novo.IPINT().SetCST(ipi.IPINT().CST());
  }
}

void MontaIIeISSQN(const IXMLImposto& de, const IXMLDet& det) {
  if (const auto ii = de.II(); !ii.VBC().empty()) {
    using G = IXMLII;
    Copia(ii, det.Imposto().II(), {SEMPRE(VBC), SEMPRE(VDespAdu), SEMPRE(VII), SEMPRE(VIOF)});
  }
  if (const auto issqn = de.ISSQN(); !issqn.VBC().empty()) {
    using G = IXMLISSQN;
    Copia(issqn, det.Imposto().ISSQN(),
          {SEMPRE(VBC), SEMPRE(VAliq), SEMPRE(VISSQN), SEMPRE(CMunFG), SEMPRE(CListServ),
           SE_PREENCHIDO(VDeducao), SE_PREENCHIDO(VOutro), SE_PREENCHIDO(VDescIncond),
           SE_PREENCHIDO(VDescCond), SE_PREENCHIDO(VISSRet), SEMPRE(IndISS),
           SE_PREENCHIDO(CServico), SE_PREENCHIDO(CMun), SE_PREENCHIDO(CPais),
           SE_PREENCHIDO(NProcesso), SEMPRE(IndIncentivo)});
  }
}

// PIS and COFINS: the first variant with a CST, in the order Aliq, Qtde,
// NT, Outr. "Outr" and the ST group carry the rate pair when the base is
// filled, else the quantity pair.
void MontaPIS(const IXMLImposto& de, const IXMLDet& det) {
  const auto pis = de.PIS();
  if (!pis.PISAliq().CST().empty()) {
    using G = IXMLPISAliq;
    Copia(pis.PISAliq(), det.Imposto().PIS().PISAliq(),
          {SEMPRE(CST), SEMPRE(VBC), SEMPRE(PPIS), SEMPRE(VPIS)});
  } else if (!pis.PISQtde().CST().empty()) {
    using G = IXMLPISQtde;
    Copia(pis.PISQtde(), det.Imposto().PIS().PISQtde(),
          {SEMPRE(CST), SEMPRE(QBCProd), SEMPRE(VAliqProd), SEMPRE(VPIS)});
  } else if (!pis.PISNT().CST().empty()) {
    det.Imposto().PIS().PISNT().SetCST(pis.PISNT().CST());
  } else if (const auto outr = pis.PISOutr(); !outr.CST().empty()) {
    using G = IXMLPISOutr;
    const auto novo = det.Imposto().PIS().PISOutr();
    novo.SetCST(outr.CST());
    if (!outr.VBC().empty()) {
      Copia(outr, novo, {SEMPRE(VBC), SEMPRE(PPIS)});
    } else if (!outr.QBCProd().empty()) {
      Copia(outr, novo, {SEMPRE(QBCProd), SEMPRE(VAliqProd)});
    }
    novo.SetVPIS(outr.VPIS());
  }
  if (const auto st = de.PISST(); !st.VPIS().empty()) {
    using G = IXMLPISST;
    const auto novo = det.Imposto().PISST();
    if (!st.VBC().empty()) {
      Copia(st, novo, {SEMPRE(VBC), SEMPRE(PPIS)});
    } else {
      Copia(st, novo, {SEMPRE(QBCProd), SEMPRE(VAliqProd)});
    }
    novo.SetVPIS(st.VPIS());
  }
}

void MontaCOFINS(const IXMLImposto& de, const IXMLDet& det) {
  const auto cofins = de.COFINS();
  if (!cofins.COFINSAliq().CST().empty()) {
    using G = IXMLCOFINSAliq;
    Copia(cofins.COFINSAliq(), det.Imposto().COFINS().COFINSAliq(),
          {SEMPRE(CST), SEMPRE(VBC), SEMPRE(PCOFINS), SEMPRE(VCOFINS)});
  } else if (!cofins.COFINSQtde().CST().empty()) {
    using G = IXMLCOFINSQtde;
    Copia(cofins.COFINSQtde(), det.Imposto().COFINS().COFINSQtde(),
          {SEMPRE(CST), SEMPRE(QBCProd), SEMPRE(VAliqProd), SEMPRE(VCOFINS)});
  } else if (!cofins.COFINSNT().CST().empty()) {
    det.Imposto().COFINS().COFINSNT().SetCST(cofins.COFINSNT().CST());
  } else if (const auto outr = cofins.COFINSOutr(); !outr.CST().empty()) {
    using G = IXMLCOFINSOutr;
    const auto novo = det.Imposto().COFINS().COFINSOutr();
    novo.SetCST(outr.CST());
    if (!outr.VBC().empty()) {
      Copia(outr, novo, {SEMPRE(VBC), SEMPRE(PCOFINS)});
    } else if (!outr.QBCProd().empty()) {
      Copia(outr, novo, {SEMPRE(QBCProd), SEMPRE(VAliqProd)});
    }
    novo.SetVCOFINS(outr.VCOFINS());
  }
  if (const auto st = de.COFINSST(); !st.VCOFINS().empty()) {
    using G = IXMLCOFINSST;
    const auto novo = det.Imposto().COFINSST();
    if (!st.VBC().empty()) {
      Copia(st, novo, {SEMPRE(VBC), SEMPRE(PCOFINS)});
    } else {
      Copia(st, novo, {SEMPRE(QBCProd), SEMPRE(VAliqProd)});
    }
    novo.SetVCOFINS(st.VCOFINS());
  }
}

// The FCP values of the destination are optional in the schema: written
// only when filled.
void MontaICMSUFDest(const IXMLImposto& de, const IXMLDet& det) {
  const auto uf = de.ICMSUFDest();
  if (uf.VBCUFDest().empty()) return;
  using G = IXMLICMSUFDest;
  Copia(uf, det.Imposto().ICMSUFDest(),
        {SEMPRE(VBCUFDest), SE_PREENCHIDO(VBCFCPUFDest), SE_PREENCHIDO(PFCPUFDest),
         SEMPRE(PICMSUFDest), SEMPRE(PICMSInter), SEMPRE(PICMSInterPart), SE_PREENCHIDO(VFCPUFDest),
         SEMPRE(VICMSUFDest), SEMPRE(VICMSUFRemet)});
}

// ---- Product ----

void MontaDI(const IXMLProd& de, const IXMLProd& para) {
  const auto declaracoes = de.DI();
  for (int i = 0, total = declaracoes.GetCount(); i < total; ++i) {
    const auto di = declaracoes.Get_Item(i);
    const auto novo = para.DI().Add();
    {
      using G = IXMLDI;
      Copia(di, novo,
            {SEMPRE(NDI), SEMPRE(DDI), SEMPRE(XLocDesemb), SEMPRE(UFDesemb), SEMPRE(DDesemb),
             SEMPRE(TpViaTransp), SE_PREENCHIDO(VAFRMM), SEMPRE(TpIntermedio), SE_PREENCHIDO(CNPJ),
             SE_PREENCHIDO(UFTerceiro), SEMPRE(CExportador)});
    }
    const auto adicoes = di.Adi();
    for (int k = 0, totalAdicoes = adicoes.GetCount(); k < totalAdicoes; ++k) {
      using G = IXMLAdi;
      Copia(adicoes.Get_Item(k), novo.Adi().Add(),
            {SEMPRE(NAdicao), SEMPRE(NSeqAdic), SEMPRE(CFabricante), SE_PREENCHIDO(VDescDI),
             SE_PREENCHIDO(NDraw)});
    }
  }
}

void MontaDetExport(const IXMLProd& de, const IXMLProd& para) {
  const auto exportacoes = de.DetExport();
  for (int i = 0, total = exportacoes.GetCount(); i < total; ++i) {
    const auto exportacao = exportacoes.Get_Item(i);
    const auto novo = para.DetExport().Add();
    if (!exportacao.NDraw().empty()) novo.SetNDraw(exportacao.NDraw());
    if (const auto indireta = exportacao.ExportInd(); !indireta.NRE().empty()) {
      using G = IXMLExportInd;
      Copia(indireta, novo.ExportInd(), {SEMPRE(NRE), SEMPRE(ChNFe), SEMPRE(QExport)});
    }
  }
}

void MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para) {
  if (const auto veiculo = de.VeicProd(); !veiculo.TpOp().empty()) {
    using G = IXMLVeicProd;
    Copia(veiculo, para.VeicProd(),
          {SEMPRE(TpOp),   SEMPRE(Chassi),       SEMPRE(CCor),    SEMPRE(XCor),   SEMPRE(Pot),
           SEMPRE(Cilin),  SEMPRE(PesoL),        SEMPRE(PesoB),   SEMPRE(NSerie), SEMPRE(TpComb),
           SEMPRE(NMotor), SEMPRE(CMT),          SEMPRE(Dist),    SEMPRE(AnoMod), SEMPRE(AnoFab),
           SEMPRE(TpPint), SEMPRE(TpVeic),       SEMPRE(EspVeic), SEMPRE(VIN),    SEMPRE(CondVeic),
           SEMPRE(CMod),   SEMPRE(CCorDENATRAN), SEMPRE(Lota),    SEMPRE(TpRest)});
  }
  if (const auto medicamento = de.Med(); !medicamento.CProdANVISA().empty()) {
    using G = IXMLMed;
    Copia(medicamento, para.Med(),
          {SEMPRE(CProdANVISA), SE_PREENCHIDO(XMotivoIsencao), SEMPRE(VPMC)});
  }
  const auto armas = de.Arma();
  for (int i = 0, total = armas.GetCount(); i < total; ++i) {
    using G = IXMLArma;
    Copia(armas.Get_Item(i), para.Arma().Add(),
          {SEMPRE(TpArma), SEMPRE(NSerie), SEMPRE(NCano), SEMPRE(Descr)});
  }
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

void MontaProd(const IXMLProd& de, const IXMLProd& para) {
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
  MontaDI(de, para);
  MontaDetExport(de, para);
  Copia(de, para, {SE_PREENCHIDO(XPed), SE_PREENCHIDO(NItemPed), SE_PREENCHIDO(NFCI)});
  MontaProdutosEspecificos(de, para);
}

void MontaItem(const IXMLDet& de, const IXMLDet& para) {
  para.SetNItem(de.NItem());
  MontaProd(de.Prod(), para.Prod());
  const auto imposto = de.Imposto();
  if (!imposto.VTotTrib().empty()) para.Imposto().SetVTotTrib(imposto.VTotTrib());
  MontaICMS(imposto, para);
  MontaIPI(imposto, para);
  MontaIIeISSQN(imposto, para);
  MontaPIS(imposto, para);
  MontaCOFINS(imposto, para);
  MontaICMSUFDest(imposto, para);
  if (const auto devolucao = de.ImpostoDevol(); !devolucao.PDevol().empty()) {
    const auto novo = para.ImpostoDevol();
    novo.SetPDevol(devolucao.PDevol());
    novo.IPI().SetVIPIDevol(devolucao.IPI().VIPIDevol());
  }
  if (!de.InfAdProd().empty()) para.SetInfAdProd(de.InfAdProd());
}

}  // namespace

void MontaItens400(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto itens = aux.Det();
  for (int i = 0, total = itens.GetCount(); i < total; ++i) {
    MontaItem(itens.Get_Item(i), inf.Det().Add());
  }
}
