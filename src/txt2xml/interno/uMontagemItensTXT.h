#pragma once
// The item step both builders share: one det per item of the auxiliary
// document, in the order of the schemas of both layouts (prod, imposto with
// vTotTrib, ICMS, IPI, II, ISSQN, PIS, PISST, COFINS, COFINSST, ICMSUFDest,
// then impostoDevol and infAdProd), with the groups whose rules are the same
// in both; a layout names its own steps for the rest in a policy type:
//
//   struct TItens {
//     static void MontaProd(const IXMLProd& de, const IXMLProd& para);
//     static constexpr TSituacaoICMS<IXMLICMS> kSituacoes[] = {...};
//     static void MontaIPI(const IXMLImposto& de, const IXMLDet& det);
//     static void MontaICMSUFDest(const IXMLImposto& de, const IXMLDet& det);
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

// The substitution values (without the poverty-fund ones of layout 4.00).
template <class S>
void CopiaST(const S& de, const S& para) {
  using G = S;
  Copia(de, para,
        {SEMPRE(ModBCST), SE_PREENCHIDO(PMVAST), SE_PREENCHIDO(PRedBCST), SEMPRE(VBCST),
         SEMPRE(PICMSST), SEMPRE(VICMSST)});
}

// The own-tax block of ICMS90 and ICMSSN900.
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

template <class S>
void CopiaICMS40(const S& de, const S& para) {
  using G = S;
  Copia(de, para, {SEMPRE(Orig), SEMPRE(CST)});
  CopiaDesoneracao(de, para);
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

// ---- The item loop ----

template <class Itens, class Det>
void MontaItem(const Det& de, const Det& para) {
  para.SetNItem(de.NItem());
  Itens::MontaProd(de.Prod(), para.Prod());
  if constexpr (Itens::kImpostoSempre) para.Imposto();
  const auto imposto = de.Imposto();
  if (!imposto.VTotTrib().empty()) para.Imposto().SetVTotTrib(imposto.VTotTrib());
  MontaICMS(imposto, para, Itens::kSituacoes);
  Itens::MontaIPI(imposto, para);
  MontaIIeISSQN(imposto, para);
  MontaPIS(imposto, para);
  MontaCOFINS(imposto, para);
  Itens::MontaICMSUFDest(imposto, para);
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
