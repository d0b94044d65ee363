#pragma once
// What the builders of both layouts share: the steps whose rules are the
// same in NF-e 3.10 and 4.00, written as templates over the groups of each
// layout's document model (the two models name their groups and elements
// alike). Each step decides a group's condition on the auxiliary document
// before it touches the new one, since asking the new document for a group
// makes it. MontaInfNFe, at the end, writes the document in schema order;
// a layout's builder hands it what its schema has of its own.

#include <string>

#include "foundation/texto/uApara.h"
#include "txt2xml/uRegraCopia.h"

// ---- Identification: the referenced documents ----

template <class NFref>
void MontaNFref(const NFref& de, const NFref& para) {
  if (!de.RefNFe().empty()) para.SetRefNFe(de.RefNFe());
  if (!de.RefNF().CUF().empty()) {
    using G = TIPO_DE(de.RefNF());
    Copia(de.RefNF(), para.RefNF(),
          {SEMPRE(CUF), SEMPRE(AAMM), SEMPRE(CNPJ), SEMPRE(Mod_), SEMPRE(Serie), SEMPRE(NNF)});
  }
  if (!de.RefNFP().CUF().empty()) {
    using G = TIPO_DE(de.RefNFP());
    Copia(de.RefNFP(), para.RefNFP(),
          {SEMPRE(CUF), SEMPRE(AAMM), SE_PREENCHIDO(CNPJ), SE_PREENCHIDO(CPF), SE_PREENCHIDO(IE),
           SEMPRE(Mod_), SEMPRE(Serie), SEMPRE(NNF)});
  }
  if (!de.RefCTe().empty()) para.SetRefCTe(de.RefCTe());
  if (!de.RefECF().Mod_().empty()) {
    using G = TIPO_DE(de.RefECF());
    Copia(de.RefECF(), para.RefECF(), {SEMPRE(Mod_), SEMPRE(NECF), SEMPRE(NCOO)});
  }
}

// Whether a reference record left anything MontaNFref writes: the schemas
// refuse an empty NFref.
template <class NFref>
bool TemReferencia(const NFref& de) {
  return !(de.RefNFe() + de.RefNF().CUF() + de.RefNFP().CUF() + de.RefCTe() + de.RefECF().Mod_())
              .empty();
}

// The contingency data and then the referenced documents close ide, as both
// schemas place them.
template <class Ide>
void MontaFimIde(const Ide& de, const Ide& para) {
  using G = Ide;
  Copia(de, para, {SE_PREENCHIDO(DhCont), SE_PREENCHIDO(XJust)});
  const auto referencias = de.NFref();
  for (int i = 0, total = referencias.GetCount(); i < total; ++i) {
    const auto referencia = referencias.Get_Item(i);
    if (TemReferencia(referencia)) MontaNFref(referencia, para.NFref().Add());
  }
}

// ide with the process version `verProc`; ide of layout 3.10 also holds
// the payment indicator, that of layout 4.00 the intermediary indicator.
template <class Inf>
void MontaIde(const Inf& aux, const Inf& inf, const std::string& verProc) {
  const auto de = aux.Ide();
  const auto para = inf.Ide();
  using G = TIPO_DE(de);
  Copia(de, para, {SEMPRE(CUF), SEMPRE(CNF), SEMPRE(NatOp)});
  if constexpr (requires { de.IndPag(); }) Copia(de, para, {SEMPRE(IndPag)});
  Copia(de, para,
        {SEMPRE(Mod_), SEMPRE(Serie), SEMPRE(NNF), SEMPRE(DhEmi), SE_PREENCHIDO(DhSaiEnt), SEMPRE(TpNF),
         SEMPRE(IdDest), SEMPRE(CMunFG), SEMPRE(TpImp), SEMPRE(TpEmis), SEMPRE(CDV), SEMPRE(TpAmb),
         SEMPRE(FinNFe), SEMPRE(IndFinal), SEMPRE(IndPres)});
  if constexpr (requires { de.IndIntermed(); }) Copia(de, para, {SE_PREENCHIDO(IndIntermed)});
  Copia(de, para, {SEMPRE(ProcEmi)});
  para.SetVerProc(verProc);
  MontaFimIde(de, para);
}

// ---- Issuer, addressee, places and authorised readers ----

template <class Inf>
void MontaEmit(const Inf& aux, const Inf& inf) {
  const auto de = aux.Emit();
  const auto para = inf.Emit();
  using G = TIPO_DE(de);
  Copia(de, para, {SE_PREENCHIDO(CNPJ), SE_PREENCHIDO(CPF)});
  para.SetXNome(Apara(de.XNome()));
  if (!de.XFant().empty()) para.SetXFant(Apara(de.XFant()));
  {
    const auto endereco = para.EnderEmit();
    using G = TIPO_DE(endereco);
    endereco.SetXLgr(Apara(de.EnderEmit().XLgr()));
    Copia(
        de.EnderEmit(), endereco,
        {SEMPRE(Nro), SE_PREENCHIDO(XCpl), SEMPRE(XBairro), SEMPRE(CMun), SEMPRE(XMun), SEMPRE(UF),
         SEMPRE(CEP), SE_PREENCHIDO(CPais), SE_PREENCHIDO(XPais), SE_PREENCHIDO(Fone)});
  }
  Copia(de, para,
        {SEMPRE(IE), SE_PREENCHIDO(IEST), SE_PREENCHIDO(IM), SE_PREENCHIDO(CNAE), SEMPRE(CRT)});
}

template <class Inf>
void MontaAvulsa(const Inf& aux, const Inf& inf) {
  const auto de = aux.Avulsa();
  if (de.CNPJ().empty()) return;
  using G = TIPO_DE(de);
  Copia(de, inf.Avulsa(),
        {SEMPRE(CNPJ), SEMPRE(XOrgao), SEMPRE(Matr), SEMPRE(XAgente), SE_PREENCHIDO(Fone),
         SEMPRE(UF), SE_PREENCHIDO(NDAR), SE_PREENCHIDO(DEmi), SE_PREENCHIDO(VDAR), SEMPRE(RepEmi),
         SE_PREENCHIDO(DPag)});
}

// The addressee's identification: any for a foreign addressee (UF "EX"),
// else 11 characters for a CPF and any other length for a CNPJ.
template <class Inf>
void MontaDest(const Inf& aux, const Inf& inf) {
  const auto de = aux.Dest();
  const std::string identificacao = de.CNPJ();
  const bool exterior = de.EnderDest().UF() == "EX";
  if (identificacao.empty() && !exterior) return;
  const auto para = inf.Dest();
  if (exterior) {
    para.SetIdEstrangeiro(identificacao);
  } else if (identificacao.size() == 11) {
    para.SetCPF(identificacao);
  } else {
    para.SetCNPJ(identificacao);
  }
  if (!de.XNome().empty()) para.SetXNome(de.XNome());
  {
    using G = TIPO_DE(de.EnderDest());
    Copia(de.EnderDest(), para.EnderDest(),
          {SEMPRE(XLgr), SEMPRE(Nro), SE_PREENCHIDO(XCpl), SEMPRE(XBairro), SEMPRE(CMun),
           SEMPRE(XMun), SEMPRE(UF), SE_PREENCHIDO(CEP), SE_PREENCHIDO(CPais), SE_PREENCHIDO(XPais),
           SE_PREENCHIDO(Fone)});
  }
  using G = TIPO_DE(de);
  Copia(de, para,
        {SEMPRE(IndIEDest), SE_PREENCHIDO(IE), SE_PREENCHIDO(ISUF), SE_PREENCHIDO(IM),
         SE_PREENCHIDO(Email)});
}

// The address of a place; a place of layout 4.00 also names its receiver
// and contacts.
template <class Local>
void CopiaLocal(const Local& de, const Local& para) {
  using G = Local;
  constexpr bool kContatos = requires { de.XNome(); };
  if constexpr (kContatos) Copia(de, para, {SE_PREENCHIDO(XNome)});
  Copia(de, para,
        {SEMPRE(XLgr), SEMPRE(Nro), SE_PREENCHIDO(XCpl), SEMPRE(XBairro), SEMPRE(CMun),
         SEMPRE(XMun), SEMPRE(UF)});
  if constexpr (kContatos)
    Copia(de, para,
          {SE_PREENCHIDO(CEP), SE_PREENCHIDO(CPais), SE_PREENCHIDO(XPais), SE_PREENCHIDO(Fone),
           SE_PREENCHIDO(Email), SE_PREENCHIDO(IE)});
}

// A pick-up or delivery place, when it has a street: more than 11
// characters of its identification make a CNPJ, 1 to 11 a CPF. `abre` makes
// the new place.
template <class Local, class Abre>
void MontaLocal(const Local& de, Abre abre) {
  if (de.XLgr().empty()) return;
  const Local para = abre();
  const std::string identificacao = de.CNPJ();
  if (identificacao.size() > 11) {
    para.SetCNPJ(identificacao);
  } else if (!identificacao.empty()) {
    para.SetCPF(identificacao);
  }
  CopiaLocal(de, para);
}

// One autXML per record: exactly 11 characters make a CPF, any other
// length (none included) a CNPJ.
template <class Inf>
void MontaAutXML(const Inf& aux, const Inf& inf) {
  const auto autorizados = aux.AutXML();
  for (int i = 0, total = autorizados.GetCount(); i < total; ++i) {
    const std::string identificacao = autorizados.Get_Item(i).CNPJ();
    const auto para = inf.AutXML().Add();
    if (identificacao.size() == 11) {
      para.SetCPF(identificacao);
    } else {
      para.SetCNPJ(identificacao);
    }
  }
}

// emit, avulsa, dest, retirada, entrega and autXML, in this order.
template <class Inf>
void MontaParticipantes(const Inf& aux, const Inf& inf) {
  MontaEmit(aux, inf);
  MontaAvulsa(aux, inf);
  MontaDest(aux, inf);
  MontaLocal(aux.Retirada(), [&] { return inf.Retirada(); });
  MontaLocal(aux.Entrega(), [&] { return inf.Entrega(); });
  MontaAutXML(aux, inf);
}

// ---- Totals ----

// total and its ICMSTot are written for every request; no arithmetic is
// done. The values of the poverty fund and the returned IPI are those of
// layout 4.00.
template <class Inf>
void MontaTotal(const Inf& aux, const Inf& inf) {
  const auto de = aux.Total();
  const auto para = inf.Total();
  {
    const auto icms = de.ICMSTot();
    const auto novo = para.ICMSTot();
    using G = TIPO_DE(icms);
    Copia(icms, novo,
          {SEMPRE(VBC), SEMPRE(VICMS), SEMPRE(VICMSDeson), SE_PREENCHIDO(VFCPUFDest),
           SE_PREENCHIDO(VICMSUFDest), SE_PREENCHIDO(VICMSUFRemet)});
    constexpr bool kFCP = requires { icms.VFCP(); };
    if constexpr (kFCP) Copia(icms, novo, {SEMPRE(VFCP)});
    Copia(icms, novo, {SEMPRE(VBCST), SEMPRE(VST)});
    if constexpr (kFCP) Copia(icms, novo, {SEMPRE(VFCPST), SEMPRE(VFCPSTRet)});
    Copia(icms, novo,
          {SEMPRE(VProd), SEMPRE(VFrete), SEMPRE(VSeg), SEMPRE(VDesc), SEMPRE(VII), SEMPRE(VIPI)});
    if constexpr (kFCP) Copia(icms, novo, {SEMPRE(VIPIDevol)});
    Copia(icms, novo,
          {SEMPRE(VPIS), SEMPRE(VCOFINS), SEMPRE(VOutro), SEMPRE(VNF), SE_PREENCHIDO(VTotTrib)});
  }
  if (!de.ISSQNtot().DCompet().empty()) {
    using G = TIPO_DE(de.ISSQNtot());
    Copia(de.ISSQNtot(), para.ISSQNtot(),
          {SE_PREENCHIDO(VServ), SE_PREENCHIDO(VBC), SE_PREENCHIDO(VISS), SE_PREENCHIDO(VPIS),
           SE_PREENCHIDO(VCOFINS), SEMPRE(DCompet), SE_PREENCHIDO(VDeducao), SE_PREENCHIDO(VOutro),
           SE_PREENCHIDO(VDescIncond), SE_PREENCHIDO(VDescCond), SE_PREENCHIDO(VISSRet),
           SE_PREENCHIDO(CRegTrib)});
  }
  const auto retencoes = de.RetTrib();
  if (!(retencoes.VRetPIS() + retencoes.VRetCOFINS() + retencoes.VRetCSLL() + retencoes.VBCIRRF() +
        retencoes.VIRRF() + retencoes.VBCRetPrev() + retencoes.VRetPrev())
           .empty()) {
    using G = TIPO_DE(retencoes);
    Copia(retencoes, para.RetTrib(),
          {SE_PREENCHIDO(VRetPIS), SE_PREENCHIDO(VRetCOFINS), SE_PREENCHIDO(VRetCSLL),
           SE_PREENCHIDO(VBCIRRF), SE_PREENCHIDO(VIRRF), SE_PREENCHIDO(VBCRetPrev),
           SE_PREENCHIDO(VRetPrev)});
  }
}

// ---- Transport and billing ----

// A vehicle or trailer; `uf` is the layout's rule for its UF.
template <class Veiculo>
void CopiaVeiculo(const Veiculo& de, const Veiculo& para, TRegraCopia uf) {
  using G = Veiculo;
  Copia(de, para, {SEMPRE(Placa), {&G::UF, &G::SetUF, uf}, SE_PREENCHIDO(RNTC)});
}

// transp with all it holds; `ufDoVeiculo` is the layout's rule for the UF
// of a vehicle or trailer.
template <class Inf>
void MontaTransp(const Inf& aux, const Inf& inf, TRegraCopia ufDoVeiculo) {
  const auto de = aux.Transp();
  const auto para = inf.Transp();
  para.SetModFrete(de.ModFrete());
  const auto transportadora = de.Transporta();
  if (const std::string numero = transportadora.CNPJ(); !numero.empty()) {
    const auto novo = para.Transporta();
    if (numero.size() == 11) {
      novo.SetCPF(numero);
    } else {
      novo.SetCNPJ(numero);
    }
    using G = TIPO_DE(transportadora);
    Copia(transportadora, novo,
          {SE_PREENCHIDO(XNome), SE_PREENCHIDO(IE), SE_PREENCHIDO(XEnder), SE_PREENCHIDO(XMun),
           SE_PREENCHIDO(UF)});
  }
  if (!de.RetTransp().VServ().empty()) {
    using G = TIPO_DE(de.RetTransp());
    Copia(de.RetTransp(), para.RetTransp(),
          {SEMPRE(VServ), SEMPRE(VBCRet), SEMPRE(PICMSRet), SEMPRE(VICMSRet), SEMPRE(CFOP),
           SEMPRE(CMunFG)});
  }
  if (!de.VeicTransp().Placa().empty()) CopiaVeiculo(de.VeicTransp(), para.VeicTransp(), ufDoVeiculo);
  const auto reboques = de.Reboque();
  for (int i = 0, total = reboques.GetCount(); i < total; ++i) {
    CopiaVeiculo(reboques.Get_Item(i), para.Reboque().Add(), ufDoVeiculo);
  }
  {
    using G = TIPO_DE(de);
    Copia(de, para, {SE_PREENCHIDO(Vagao), SE_PREENCHIDO(Balsa)});
  }
  const auto volumes = de.Vol();
  for (int i = 0, total = volumes.GetCount(); i < total; ++i) {
    const auto volume = volumes.Get_Item(i);
    const auto novo = para.Vol().Add();
    using G = TIPO_DE(volume);
    Copia(volume, novo,
          {SE_PREENCHIDO(QVol), SE_PREENCHIDO(Esp), SE_PREENCHIDO(Marca), SE_PREENCHIDO(NVol),
           SE_PREENCHIDO(PesoL), SE_PREENCHIDO(PesoB)});
    const auto lacres = volume.Lacres();
    for (int k = 0, totalLacres = lacres.GetCount(); k < totalLacres; ++k) {
      novo.Lacres().Add().SetNLacre(lacres.Get_Item(k).NLacre());
    }
  }
}

template <class Fat>
void CopiaFatura(const Fat& de, const Fat& para) {
  using G = Fat;
  Copia(de, para,
        {SE_PREENCHIDO(NFat), SE_PREENCHIDO(VOrig), SE_PREENCHIDO(VDesc), SE_PREENCHIDO(VLiq)});
}

template <class Cobr>
void CopiaDuplicatas(const Cobr& de, const Cobr& para) {
  const auto duplicatas = de.Dup();
  for (int i = 0, total = duplicatas.GetCount(); i < total; ++i) {
    using G = TIPO_DE(duplicatas.Get_Item(i));
    Copia(duplicatas.Get_Item(i), para.Dup().Add(),
          {SE_PREENCHIDO(NDup), SE_PREENCHIDO(DVenc), SEMPRE(VDup)});
  }
}

// cobr with its fat and instalments; `regra` is the layout's rule for cobr
// and fat: Sempre writes both for every request, SePreenchido writes fat
// only when it has a value and cobr only with a fat or an instalment.
template <class Inf>
void MontaCobr(const Inf& aux, const Inf& inf, TRegraCopia regra) {
  const auto de = aux.Cobr();
  const auto fatura = de.Fat();
  const bool escreveFatura = regra == TRegraCopia::Sempre ||
                             !(fatura.NFat() + fatura.VOrig() + fatura.VDesc() + fatura.VLiq()).empty();
  if (!escreveFatura && de.Dup().GetCount() == 0) return;
  const auto para = inf.Cobr();
  if (escreveFatura) CopiaFatura(fatura, para.Fat());
  CopiaDuplicatas(de, para);
}

// ---- Additional information, export, purchase, sugar cane ----

template <class Inf>
void MontaInfAdic(const Inf& aux, const Inf& inf) {
  const auto de = aux.InfAdic();
  const auto para = inf.InfAdic();
  {
    using G = TIPO_DE(de);
    Copia(de, para, {SE_PREENCHIDO(InfAdFisco), SE_PREENCHIDO(InfCpl)});
  }
  const auto observacoes = de.ObsCont();
  for (int i = 0, total = observacoes.GetCount(); i < total; ++i) {
    using G = TIPO_DE(observacoes.Get_Item(i));
    Copia(observacoes.Get_Item(i), para.ObsCont().Add(), {SEMPRE(XCampo), SEMPRE(XTexto)});
  }
  const auto observacoesFisco = de.ObsFisco();
  for (int i = 0, total = observacoesFisco.GetCount(); i < total; ++i) {
    using G = TIPO_DE(observacoesFisco.Get_Item(i));
    Copia(observacoesFisco.Get_Item(i), para.ObsFisco().Add(), {SEMPRE(XCampo), SEMPRE(XTexto)});
  }
  const auto processos = de.ProcRef();
  for (int i = 0, total = processos.GetCount(); i < total; ++i) {
    using G = TIPO_DE(processos.Get_Item(i));
    Copia(processos.Get_Item(i), para.ProcRef().Add(), {SEMPRE(NProc), SEMPRE(IndProc)});
  }
}

template <class Inf>
void MontaExportaECompra(const Inf& aux, const Inf& inf) {
  if (const auto de = aux.Exporta(); !de.UFSaidaPais().empty()) {
    using G = TIPO_DE(de);
    Copia(de, inf.Exporta(),
          {SEMPRE(UFSaidaPais), SEMPRE(XLocExporta), SE_PREENCHIDO(XLocDespacho)});
  }
  if (const auto de = aux.Compra(); !(de.XNEmp() + de.XPed() + de.XCont()).empty()) {
    using G = TIPO_DE(de);
    Copia(de, inf.Compra(), {SE_PREENCHIDO(XNEmp), SE_PREENCHIDO(XPed), SE_PREENCHIDO(XCont)});
  }
}

template <class Inf>
void MontaCana(const Inf& aux, const Inf& inf) {
  const auto de = aux.Cana();
  if (de.Safra().empty()) return;
  using G = TIPO_DE(de);
  const auto para = inf.Cana();
  Copia(de, para, {SEMPRE(Safra), SEMPRE(Ref)});
  const auto dias = de.ForDia();
  for (int i = 0, total = dias.GetCount(); i < total; ++i) {
    const auto dia = dias.Get_Item(i);
    const auto novo = para.ForDia().Add();
    novo.SetDia(dia.Dia());
    novo.SetQtde(dia.Qtde());
  }
  Copia(de, para, {SEMPRE(QTotMes), SEMPRE(QTotAnt), SEMPRE(QTotGer)});
  const auto deducoes = de.Deduc();
  for (int i = 0, total = deducoes.GetCount(); i < total; ++i) {
    const auto deducao = deducoes.Get_Item(i);
    const auto nova = para.Deduc().Add();
    nova.SetXDed(deducao.XDed());
    nova.SetVDed(deducao.VDed());
  }
  Copia(de, para, {SEMPRE(VFor), SEMPRE(VTotDed), SEMPRE(VLiqFor)});
}

// ---- The document ----

// infNFe in schema order; a layout names what its schema has of its own in
// a policy type:
//
//   struct TNota {
//     static std::string VerProc(const IXMLIde& de);  // ide's process version
//     static void MontaItens(const IXMLInfNFe& aux, const IXMLInfNFe& inf);
//     static constexpr TRegraCopia kUfDoVeiculo = ...;  // see MontaTransp
//     static constexpr TRegraCopia kCobranca = ...;     // see MontaCobr
//     // The groups between cobr and infAdic, and those after cana.
//     static void MontaAposCobr(const IXMLInfNFe& aux, const IXMLInfNFe& inf);
//     static void MontaAposCana(const IXMLInfNFe& aux, const IXMLInfNFe& inf);
//   };
//   MontaInfNFe<TNota>(aux, inf);
template <class Nota, class Inf>
void MontaInfNFe(const Inf& aux, const Inf& inf) {
  inf.SetVersao(aux.Versao());
  inf.SetId(aux.Id());
  MontaIde(aux, inf, Nota::VerProc(aux.Ide()));
  MontaParticipantes(aux, inf);
  Nota::MontaItens(aux, inf);
  MontaTotal(aux, inf);
  MontaTransp(aux, inf, Nota::kUfDoVeiculo);
  MontaCobr(aux, inf, Nota::kCobranca);
  Nota::MontaAposCobr(aux, inf);
  MontaInfAdic(aux, inf);
  MontaExportaECompra(aux, inf);
  MontaCana(aux, inf);
  Nota::MontaAposCana(aux, inf);
}
