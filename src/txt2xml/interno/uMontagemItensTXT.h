#pragma once
// The item step both builders share: one det per item of the auxiliary
// document, in the order of the schemas of both layouts (prod, imposto with
// vTotTrib, ICMS, IPI, II, ISSQN, PIS, PISST, COFINS, COFINSST, ICMSUFDest,
// then impostoDevol and infAdProd), with the groups whose rules are the same
// in both; a layout names its own steps for the rest in a policy type:
//
//   struct TItens {
//     static void MontaNVE(const IXMLProd& de, const IXMLProd& para);
//     static void MontaProdutosEspecificos(const IXMLProd& de, const IXMLProd& para);
//     static void CopiaICMS60(const IXMLICMS60& de, const IXMLICMS60& para);
//     static void CopiaICMSST(const IXMLICMSST& de, const IXMLICMSST& para);
//     static void CopiaICMSSN500(const IXMLICMSSN500& de, const IXMLICMSSN500& para);
//     static constexpr TRegraCopia kFCPDestino = ...;  // see MontaICMSUFDest
//     static constexpr bool kImpostoSempre = ...;  // imposto even when empty
//   };
//   MontaItens<TItens>(aux, inf);

#include "txt2xml/uRegraCopia.h"

// ---- ICMS situations ----

// Writes one situation when `escrever`; tells whether it is present (its
// orig filled) in the auxiliary item.
template <class ICMS>
using TSituacaoICMS = bool (*)(const ICMS& de, const ICMS& para, bool escrever);

template <class M>
struct TGrupoDe;
template <class R, class C>
struct TGrupoDe<R (C::*)() const> {
  using Grupo = R;
  using Pai = C;
};

// The situation that `grupo` (a member of ICMS, as &IXMLICMS::ICMS00) reaches,
// copied by `copia`.
template <auto grupo, auto copia>
bool Situacao(const typename TGrupoDe<decltype(grupo)>::Pai& de,
              const typename TGrupoDe<decltype(grupo)>::Pai& para, bool escrever) {
  const auto origem = (de.*grupo)();
  if (origem.Orig().empty()) return false;
  if (escrever) copia(origem, (para.*grupo)());
  return true;
}

// The ICMS element only when some situation has its orig; then every present
// situation, in the fixed order of `situacoes`.
template <class Imposto, class Det, class Situacoes>
void MontaICMS(const Imposto& de, const Det& det, const Situacoes& situacoes) {
  const auto icms = de.ICMS();
  bool algumaSituacao = false;
  for (auto situacao : situacoes) {
    if (situacao(icms, icms, false)) {
      algumaSituacao = true;
      break;
    }
  }
  if (!algumaSituacao) return;
  const auto novo = det.Imposto().ICMS();
  for (auto situacao : situacoes) situacao(icms, novo, true);
}

// The groups of layout 4.00 add values of the poverty fund (FCP) to those of
// layout 3.10; the copies below write them where the group has them.

// The FCP values of the own tax, each only when filled.
template <class S>
void CopiaFCP(const S& de, const S& para) {
  if constexpr (requires { de.VBCFCP(); }) {
    using G = S;
    Copia(de, para, {SE_PREENCHIDO(VBCFCP), SE_PREENCHIDO(PFCP), SE_PREENCHIDO(VFCP)});
  }
}

// The substitution values, with the FCP ST ones each only when filled.
template <class S>
void CopiaST(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(ModBCST), SE_PREENCHIDO(PMVAST), SE_PREENCHIDO(PRedBCST), SEMPRE(VBCST),
         SEMPRE(PICMSST), SEMPRE(VICMSST)});
  if constexpr (requires { de.VBCFCPST(); }) {
    Copia(de, para, {SE_PREENCHIDO(VBCFCPST), SE_PREENCHIDO(PFCPST), SE_PREENCHIDO(VFCPST)});
  }
}

// The own tax of ICMS00 and ICMS10, with their situation code.
template <class S>
void CopiaICMSNormal(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(VBC), SEMPRE(PICMS), SEMPRE(VICMS)});
}

// The own tax with a reduced base of ICMS20 and ICMS70, with their code.
template <class S>
void CopiaICMSReduzido(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SEMPRE(ModBC), SEMPRE(PRedBC), SEMPRE(VBC), SEMPRE(PICMS),
         SEMPRE(VICMS)});
}

// The own-tax block of ICMS90, ICMSPart and ICMSSN900.
template <class S>
void CopiaICMSProprio(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(ModBC), SEMPRE(VBC), SE_PREENCHIDO(PRedBC), SEMPRE(PICMS), SEMPRE(VICMS)});
}

// The exempted ICMS and its reason go together, or not at all.
template <class S>
void CopiaDesoneracao(const S& de, const S& para) {
  if (de.VICMSDeson().empty()) return;
  using G = S;
  Copia(de, para, {SEMPRE(VICMSDeson), SEMPRE(MotDesICMS)});
}

// ICMS00 of layout 4.00 has the FCP rate and value, without a base.
template <class S>
void CopiaICMS00(const S& de, const S& para) {
  CopiaICMSNormal(de, para);
  if constexpr (requires { de.PFCP(); }) {
    using G = S;
    Copia(de, para, {SE_PREENCHIDO(PFCP), SE_PREENCHIDO(VFCP)});
  }
}

template <class S>
void CopiaICMS10(const S& de, const S& para) {
  CopiaICMSNormal(de, para);
  CopiaFCP(de, para);
  CopiaST(de, para);
}

template <class S>
void CopiaICMS20(const S& de, const S& para) {
  CopiaICMSReduzido(de, para);
  CopiaFCP(de, para);
  CopiaDesoneracao(de, para);
}

template <class S>
void CopiaICMS30(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  CopiaST(de, para);
  CopiaDesoneracao(de, para);
}

template <class S>
void CopiaICMS40(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  CopiaDesoneracao(de, para);
}

// Every element of ICMS51 but orig and CST is optional in both schemas,
// which refuse them empty: each is written only when filled.
template <class S>
void CopiaICMS51(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(Orig), SEMPRE(CST), SE_PREENCHIDO(ModBC), SE_PREENCHIDO(PRedBC), SE_PREENCHIDO(VBC),
         SE_PREENCHIDO(PICMS), SE_PREENCHIDO(VICMSOp), SE_PREENCHIDO(PDif), SE_PREENCHIDO(VICMSDif),
         SE_PREENCHIDO(VICMS)});
  CopiaFCP(de, para);
}

template <class S>
void CopiaICMS70(const S& de, const S& para) {
  CopiaICMSReduzido(de, para);
  CopiaFCP(de, para);
  CopiaST(de, para);
  CopiaDesoneracao(de, para);
}

// The own part when its base mode is filled, the substitution part when its
// base mode is filled: the schemas allow both together.
template <class S>
void CopiaICMS90(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  if (!de.ModBC().empty()) {
    CopiaICMSProprio(de, para);
    CopiaFCP(de, para);
  }
  if (!de.ModBCST().empty()) CopiaST(de, para);
  CopiaDesoneracao(de, para);
}

template <class S>
void CopiaICMSPart(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  CopiaICMSProprio(de, para);
  CopiaST(de, para);
  Copia(de, para, {SEMPRE(PBCOp), SEMPRE(UFST)});
}

template <class S>
void CopiaICMSSN101(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN), SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

template <class S>
void CopiaICMSSN102(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
}

// ICMSSN202, and the start of ICMSSN201: the code and the substitution.
template <class S>
void CopiaICMSSN202(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  CopiaST(de, para);
}

template <class S>
void CopiaICMSSN201(const S& de, const S& para) {
  CopiaICMSSN202(de, para);
  using G = S;
  Copia(de, para, {SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

// Own tax, substitution and credit, each when its first value is filled.
template <class S>
void CopiaICMSSN900(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CSOSN)});
  if (!de.ModBC().empty()) CopiaICMSProprio(de, para);
  if (!de.ModBCST().empty()) CopiaST(de, para);
  if (!de.PCredSN().empty()) Copia(de, para, {SEMPRE(PCredSN), SEMPRE(VCredICMSSN)});
}

template <auto grupo>
using TGrupoICMS = typename TGrupoDe<decltype(grupo)>::Grupo;

// The 17 situations in the fixed order of the ICMS group; the three whose
// values differ by layout (ICMS60, ICMSST, ICMSSN500) are copied by the
// layout's own `Itens`.
template <class Itens, class ICMS>
inline constexpr TSituacaoICMS<ICMS> kSituacoesICMS[] = {
    Situacao<&ICMS::ICMS00, CopiaICMS00<TGrupoICMS<&ICMS::ICMS00>>>,
    Situacao<&ICMS::ICMS10, CopiaICMS10<TGrupoICMS<&ICMS::ICMS10>>>,
    Situacao<&ICMS::ICMS20, CopiaICMS20<TGrupoICMS<&ICMS::ICMS20>>>,
    Situacao<&ICMS::ICMS30, CopiaICMS30<TGrupoICMS<&ICMS::ICMS30>>>,
    Situacao<&ICMS::ICMS40, CopiaICMS40<TGrupoICMS<&ICMS::ICMS40>>>,
    Situacao<&ICMS::ICMS51, CopiaICMS51<TGrupoICMS<&ICMS::ICMS51>>>,
    Situacao<&ICMS::ICMS60, Itens::CopiaICMS60>,
    Situacao<&ICMS::ICMS70, CopiaICMS70<TGrupoICMS<&ICMS::ICMS70>>>,
    Situacao<&ICMS::ICMS90, CopiaICMS90<TGrupoICMS<&ICMS::ICMS90>>>,
    Situacao<&ICMS::ICMSPart, CopiaICMSPart<TGrupoICMS<&ICMS::ICMSPart>>>,
    Situacao<&ICMS::ICMSST, Itens::CopiaICMSST>,
    Situacao<&ICMS::ICMSSN101, CopiaICMSSN101<TGrupoICMS<&ICMS::ICMSSN101>>>,
    Situacao<&ICMS::ICMSSN102, CopiaICMSSN102<TGrupoICMS<&ICMS::ICMSSN102>>>,
    Situacao<&ICMS::ICMSSN201, CopiaICMSSN201<TGrupoICMS<&ICMS::ICMSSN201>>>,
    Situacao<&ICMS::ICMSSN202, CopiaICMSSN202<TGrupoICMS<&ICMS::ICMSSN202>>>,
    Situacao<&ICMS::ICMSSN500, Itens::CopiaICMSSN500>,
    Situacao<&ICMS::ICMSSN900, CopiaICMSSN900<TGrupoICMS<&ICMS::ICMSSN900>>>,
};

// ---- Other taxes of the item ----

// The tax part of IPI: IPITrib with every value filled, else IPINT.
template <class Ipi>
void CopiaTributacaoIPI(const Ipi& ipi, const Ipi& novo) {
  if (!ipi.IPITrib().CST().empty()) {
    using G = TIPO_DE(ipi.IPITrib());
    Copia(ipi.IPITrib(), novo.IPITrib(),
          {SE_PREENCHIDO(CST), SE_PREENCHIDO(VBC), SE_PREENCHIDO(PIPI), SE_PREENCHIDO(QUnid),
           SE_PREENCHIDO(VUnid), SE_PREENCHIDO(VIPI)});
  } else if (!ipi.IPINT().CST().empty()) {
    novo.IPINT().SetCST(ipi.IPINT().CST());
  }
}

// IPI when its framing code is filled; the framing class is the one of
// layout 3.10.
template <class Imposto, class Det>
void MontaIPI(const Imposto& de, const Det& det) {
  const auto ipi = de.IPI();
  if (ipi.CEnq().empty()) return;
  const auto novo = det.Imposto().IPI();
  using G = TIPO_DE(ipi);
  if constexpr (requires { ipi.ClEnq(); }) Copia(ipi, novo, {SE_PREENCHIDO(ClEnq)});
  Copia(ipi, novo,
        {SE_PREENCHIDO(CNPJProd), SE_PREENCHIDO(CSelo), SE_PREENCHIDO(QSelo), SEMPRE(CEnq)});
  CopiaTributacaoIPI(ipi, novo);
}

template <class Imposto, class Det>
void MontaIIeISSQN(const Imposto& de, const Det& det) {
  if (const auto ii = de.II(); !ii.VBC().empty()) {
    using G = TIPO_DE(ii);
    Copia(ii, det.Imposto().II(), {SEMPRE(VBC), SEMPRE(VDespAdu), SEMPRE(VII), SEMPRE(VIOF)});
  }
  if (const auto issqn = de.ISSQN(); !issqn.VBC().empty()) {
    using G = TIPO_DE(issqn);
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
template <class Imposto, class Det>
void MontaPIS(const Imposto& de, const Det& det) {
  const auto pis = de.PIS();
  if (!pis.PISAliq().CST().empty()) {
    using G = TIPO_DE(pis.PISAliq());
    Copia(pis.PISAliq(), det.Imposto().PIS().PISAliq(),
          {SEMPRE(CST), SEMPRE(VBC), SEMPRE(PPIS), SEMPRE(VPIS)});
  } else if (!pis.PISQtde().CST().empty()) {
    using G = TIPO_DE(pis.PISQtde());
    Copia(pis.PISQtde(), det.Imposto().PIS().PISQtde(),
          {SEMPRE(CST), SEMPRE(QBCProd), SEMPRE(VAliqProd), SEMPRE(VPIS)});
  } else if (!pis.PISNT().CST().empty()) {
    det.Imposto().PIS().PISNT().SetCST(pis.PISNT().CST());
  } else if (const auto outr = pis.PISOutr(); !outr.CST().empty()) {
    using G = TIPO_DE(outr);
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
    using G = TIPO_DE(st);
    const auto novo = det.Imposto().PISST();
    if (!st.VBC().empty()) {
      Copia(st, novo, {SEMPRE(VBC), SEMPRE(PPIS)});
    } else {
      Copia(st, novo, {SEMPRE(QBCProd), SEMPRE(VAliqProd)});
    }
    novo.SetVPIS(st.VPIS());
  }
}

template <class Imposto, class Det>
void MontaCOFINS(const Imposto& de, const Det& det) {
  const auto cofins = de.COFINS();
  if (!cofins.COFINSAliq().CST().empty()) {
    using G = TIPO_DE(cofins.COFINSAliq());
    Copia(cofins.COFINSAliq(), det.Imposto().COFINS().COFINSAliq(),
          {SEMPRE(CST), SEMPRE(VBC), SEMPRE(PCOFINS), SEMPRE(VCOFINS)});
  } else if (!cofins.COFINSQtde().CST().empty()) {
    using G = TIPO_DE(cofins.COFINSQtde());
    Copia(cofins.COFINSQtde(), det.Imposto().COFINS().COFINSQtde(),
          {SEMPRE(CST), SEMPRE(QBCProd), SEMPRE(VAliqProd), SEMPRE(VCOFINS)});
  } else if (!cofins.COFINSNT().CST().empty()) {
    det.Imposto().COFINS().COFINSNT().SetCST(cofins.COFINSNT().CST());
  } else if (const auto outr = cofins.COFINSOutr(); !outr.CST().empty()) {
    using G = TIPO_DE(outr);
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
    using G = TIPO_DE(st);
    const auto novo = det.Imposto().COFINSST();
    if (!st.VBC().empty()) {
      Copia(st, novo, {SEMPRE(VBC), SEMPRE(PCOFINS)});
    } else {
      Copia(st, novo, {SEMPRE(QBCProd), SEMPRE(VAliqProd)});
    }
    novo.SetVCOFINS(st.VCOFINS());
  }
}

// The destination state's share when its base is filled; `fcp` is the
// layout's rule for the poverty-fund rate and value, whose base is that of
// layout 4.00.
template <class Imposto, class Det>
void MontaICMSUFDest(const Imposto& de, const Det& det, TRegraCopia fcp) {
  const auto uf = de.ICMSUFDest();
  if (uf.VBCUFDest().empty()) return;
  const auto para = det.Imposto().ICMSUFDest();
  using G = TIPO_DE(uf);
  Copia(uf, para, {SEMPRE(VBCUFDest)});
  if constexpr (requires { uf.VBCFCPUFDest(); }) Copia(uf, para, {SE_PREENCHIDO(VBCFCPUFDest)});
  Copia(uf, para,
        {{&G::PFCPUFDest, &G::SetPFCPUFDest, fcp}, SEMPRE(PICMSUFDest), SEMPRE(PICMSInter),
         SEMPRE(PICMSInterPart), {&G::VFCPUFDest, &G::SetVFCPUFDest, fcp}, SEMPRE(VICMSUFDest),
         SEMPRE(VICMSUFRemet)});
}

// ---- Product: import and export data, vehicle, weapons ----

template <class Prod>
void MontaDI(const Prod& de, const Prod& para) {
  const auto declaracoes = de.DI();
  for (int i = 0, total = declaracoes.GetCount(); i < total; ++i) {
    const auto di = declaracoes.Get_Item(i);
    const auto novo = para.DI().Add();
    {
      using G = TIPO_DE(di);
      Copia(di, novo,
            {SEMPRE(NDI), SEMPRE(DDI), SEMPRE(XLocDesemb), SEMPRE(UFDesemb), SEMPRE(DDesemb),
             SEMPRE(TpViaTransp), SE_PREENCHIDO(VAFRMM), SEMPRE(TpIntermedio), SE_PREENCHIDO(CNPJ),
             SE_PREENCHIDO(UFTerceiro), SEMPRE(CExportador)});
    }
    const auto adicoes = di.Adi();
    for (int k = 0, totalAdicoes = adicoes.GetCount(); k < totalAdicoes; ++k) {
      using G = TIPO_DE(adicoes.Get_Item(k));
      Copia(adicoes.Get_Item(k), novo.Adi().Add(),
            {SEMPRE(NAdicao), SEMPRE(NSeqAdic), SEMPRE(CFabricante), SE_PREENCHIDO(VDescDI),
             SE_PREENCHIDO(NDraw)});
    }
  }
}

template <class Prod>
void MontaDetExport(const Prod& de, const Prod& para) {
  const auto exportacoes = de.DetExport();
  for (int i = 0, total = exportacoes.GetCount(); i < total; ++i) {
    const auto exportacao = exportacoes.Get_Item(i);
    const auto novo = para.DetExport().Add();
    if (!exportacao.NDraw().empty()) novo.SetNDraw(exportacao.NDraw());
    if (const auto indireta = exportacao.ExportInd(); !indireta.NRE().empty()) {
      using G = TIPO_DE(indireta);
      Copia(indireta, novo.ExportInd(), {SEMPRE(NRE), SEMPRE(ChNFe), SEMPRE(QExport)});
    }
  }
}

// Import declarations, export details, then the order fields.
template <class Prod>
void MontaComercioExterior(const Prod& de, const Prod& para) {
  MontaDI(de, para);
  MontaDetExport(de, para);
  using G = Prod;
  Copia(de, para, {SE_PREENCHIDO(XPed), SE_PREENCHIDO(NItemPed), SE_PREENCHIDO(NFCI)});
}

template <class Prod>
void MontaVeicProd(const Prod& de, const Prod& para) {
  const auto veiculo = de.VeicProd();
  if (veiculo.TpOp().empty()) return;
  using G = TIPO_DE(veiculo);
  Copia(veiculo, para.VeicProd(),
        {SEMPRE(TpOp),   SEMPRE(Chassi),       SEMPRE(CCor),    SEMPRE(XCor),   SEMPRE(Pot),
         SEMPRE(Cilin),  SEMPRE(PesoL),        SEMPRE(PesoB),   SEMPRE(NSerie), SEMPRE(TpComb),
         SEMPRE(NMotor), SEMPRE(CMT),          SEMPRE(Dist),    SEMPRE(AnoMod), SEMPRE(AnoFab),
         SEMPRE(TpPint), SEMPRE(TpVeic),       SEMPRE(EspVeic), SEMPRE(VIN),    SEMPRE(CondVeic),
         SEMPRE(CMod),   SEMPRE(CCorDENATRAN), SEMPRE(Lota),    SEMPRE(TpRest)});
}

template <class Prod>
void MontaArmas(const Prod& de, const Prod& para) {
  const auto armas = de.Arma();
  for (int i = 0, total = armas.GetCount(); i < total; ++i) {
    using G = TIPO_DE(armas.Get_Item(i));
    Copia(armas.Get_Item(i), para.Arma().Add(),
          {SEMPRE(TpArma), SEMPRE(NSerie), SEMPRE(NCano), SEMPRE(Descr)});
  }
}

// prod in schema order; the layout's `Itens` writes the NVE codes and the
// specific-product groups. Scale, manufacturer and tax-benefit code are
// those of layout 4.00.
template <class Itens, class Prod>
void MontaProd(const Prod& de, const Prod& para) {
  using G = Prod;
  Copia(de, para, {SEMPRE(CProd), SEMPRE(CEAN), SEMPRE(XProd), SEMPRE(NCM)});
  Itens::MontaNVE(de, para);
  Copia(de, para, {SE_PREENCHIDO(CEST)});
  if constexpr (requires { de.CBenef(); }) {
    Copia(de, para, {SE_PREENCHIDO(IndEscala), SE_PREENCHIDO(CNPJFab), SE_PREENCHIDO(CBenef)});
  }
  Copia(de, para,
        {SE_PREENCHIDO(EXTIPI), SEMPRE(CFOP), SEMPRE(UCom), SEMPRE(QCom), SEMPRE(VUnCom),
         SEMPRE(VProd), SEMPRE(CEANTrib), SEMPRE(UTrib), SEMPRE(QTrib), SEMPRE(VUnTrib),
         SE_PREENCHIDO(VFrete), SE_PREENCHIDO(VSeg), SE_PREENCHIDO(VDesc), SE_PREENCHIDO(VOutro),
         SEMPRE(IndTot)});
  MontaComercioExterior(de, para);
  Itens::MontaProdutosEspecificos(de, para);
}

// ---- The item loop ----

template <class Itens, class Det>
void MontaItem(const Det& de, const Det& para) {
  para.SetNItem(de.NItem());
  MontaProd<Itens>(de.Prod(), para.Prod());
  if constexpr (Itens::kImpostoSempre) para.Imposto();
  const auto imposto = de.Imposto();
  if (!imposto.VTotTrib().empty()) para.Imposto().SetVTotTrib(imposto.VTotTrib());
  MontaICMS(imposto, para, kSituacoesICMS<Itens, TIPO_DE(imposto.ICMS())>);
  MontaIPI(imposto, para);
  MontaIIeISSQN(imposto, para);
  MontaPIS(imposto, para);
  MontaCOFINS(imposto, para);
  MontaICMSUFDest(imposto, para, Itens::kFCPDestino);
  if (const auto devolucao = de.ImpostoDevol(); !devolucao.PDevol().empty()) {
    const auto novo = para.ImpostoDevol();
    novo.SetPDevol(devolucao.PDevol());
    novo.IPI().SetVIPIDevol(devolucao.IPI().VIPIDevol());
  }
  if (!de.InfAdProd().empty()) para.SetInfAdProd(de.InfAdProd());
}

template <class Itens, class Inf>
void MontaItens(const Inf& aux, const Inf& inf) {
  const auto itens = aux.Det();
  for (int i = 0, total = itens.GetCount(); i < total; ++i) {
    MontaItem<Itens>(itens.Get_Item(i), inf.Det().Add());
  }
}
