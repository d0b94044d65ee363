// The builder of TProcessaTXT400: a new document written from the auxiliary
// one in schema order. Each step decides a group's condition on the
// auxiliary document before it touches the new one, since asking the new
// document for a group makes it.

#include "foundation/log/uTezmoNFeLog.h"
#include "txt2xml/uRegraCopia.h"
#include "txt2xml/v400/interno/uPexoProcessaTXT400Itens.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace procNFe_v400;

namespace {

// The process version every NF-e carries, whatever the request says.
constexpr const char* kVerProc = "QZEV_4.22";

// ---- Identification and referenced documents ----

void MontaNFref(const IXMLNFref& de, const IXMLNFref& para) {
  if (!de.RefNFe().empty()) para.SetRefNFe(de.RefNFe());
  if (!de.RefNF().CUF().empty()) {
    using G = IXMLRefNF;
    Copia(de.RefNF(), para.RefNF(),
          {SEMPRE(CUF), SEMPRE(AAMM), SEMPRE(CNPJ), SEMPRE(Mod_), SEMPRE(Serie), SEMPRE(NNF)});
  }
  if (!de.RefNFP().CUF().empty()) {
    using G = IXMLRefNFP;
    Copia(de.RefNFP(), para.RefNFP(),
          {SEMPRE(CUF), SEMPRE(AAMM), SE_PREENCHIDO(CNPJ), SE_PREENCHIDO(CPF), SE_PREENCHIDO(IE),
           SEMPRE(Mod_), SEMPRE(Serie), SEMPRE(NNF)});
  }
  if (!de.RefCTe().empty()) para.SetRefCTe(de.RefCTe());
  if (!de.RefECF().Mod_().empty()) {
    using G = IXMLRefECF;
    Copia(de.RefECF(), para.RefECF(), {SEMPRE(Mod_), SEMPRE(NECF), SEMPRE(NCOO)});
  }
}

void MontaIde(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  using G = IXMLIde;
  const auto de = aux.Ide();
  const auto para = inf.Ide();
  Copia(de, para,
        {SEMPRE(CUF),
         SEMPRE(CNF),
         SEMPRE(NatOp),
         SEMPRE(Mod_),
         SEMPRE(Serie),
         SEMPRE(NNF),
         SEMPRE(DhEmi),
         SE_PREENCHIDO(DhSaiEnt),
         SEMPRE(TpNF),
         SEMPRE(IdDest),
         SEMPRE(CMunFG),
         SEMPRE(TpImp),
         SEMPRE(TpEmis),
         SEMPRE(CDV),
         SEMPRE(TpAmb),
         SEMPRE(FinNFe),
         SEMPRE(IndFinal),
         SEMPRE(IndPres),
         SE_PREENCHIDO(IndIntermed),
         SEMPRE(ProcEmi)});
  para.SetVerProc(kVerProc);
  Copia(de, para, {SE_PREENCHIDO(DhCont), SE_PREENCHIDO(XJust)});
  // The referenced documents close ide, as the schema places them.
  const auto referencias = de.NFref();
  const int total = referencias.GetCount();
  for (int i = 0; i < total; ++i) {
    MontaNFref(referencias.Get_Item(i), para.NFref().Add());
  }
}

// ---- Issuer, addressee and places ----

void MontaEmit(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Emit();
  const auto para = inf.Emit();
  {
    using G = IXMLEmit;
    Copia(de, para, {SE_PREENCHIDO(CNPJ), SE_PREENCHIDO(CPF)});
  }
  para.SetXNome(Apara(de.XNome()));
  if (!de.XFant().empty()) para.SetXFant(Apara(de.XFant()));
  {
    using G = IXMLTEnderEmi;
    const auto endereco = para.EnderEmit();
    endereco.SetXLgr(Apara(de.EnderEmit().XLgr()));
    Copia(
        de.EnderEmit(), endereco,
        {SEMPRE(Nro), SE_PREENCHIDO(XCpl), SEMPRE(XBairro), SEMPRE(CMun), SEMPRE(XMun), SEMPRE(UF),
         SEMPRE(CEP), SE_PREENCHIDO(CPais), SE_PREENCHIDO(XPais), SE_PREENCHIDO(Fone)});
  }
  using G = IXMLEmit;
  Copia(de, para,
        {SEMPRE(IE), SE_PREENCHIDO(IEST), SE_PREENCHIDO(IM), SE_PREENCHIDO(CNAE), SEMPRE(CRT)});
}

void MontaAvulsa(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Avulsa();
  if (de.CNPJ().empty()) return;
  using G = IXMLAvulsa;
  Copia(de, inf.Avulsa(),
        {SEMPRE(CNPJ), SEMPRE(XOrgao), SEMPRE(Matr), SEMPRE(XAgente), SE_PREENCHIDO(Fone),
         SEMPRE(UF), SE_PREENCHIDO(NDAR), SE_PREENCHIDO(DEmi), SE_PREENCHIDO(VDAR), SEMPRE(RepEmi),
         SE_PREENCHIDO(DPag)});
}

// The addressee's identification: any for a foreign addressee (UF "EX"),
// else 11 characters for a CPF and any other length for a CNPJ.
void MontaDest(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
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
    using G = IXMLTEndereco;
    Copia(de.EnderDest(), para.EnderDest(),
          {SEMPRE(XLgr), SEMPRE(Nro), SE_PREENCHIDO(XCpl), SEMPRE(XBairro), SEMPRE(CMun),
           SEMPRE(XMun), SEMPRE(UF), SE_PREENCHIDO(CEP), SE_PREENCHIDO(CPais), SE_PREENCHIDO(XPais),
           SE_PREENCHIDO(Fone)});
  }
  using G = IXMLDest;
  Copia(de, para,
        {SEMPRE(IndIEDest), SE_PREENCHIDO(IE), SE_PREENCHIDO(ISUF), SE_PREENCHIDO(IM),
         SE_PREENCHIDO(Email)});
}

// A pick-up or delivery place, when it has a street: more than 11
// characters make a CNPJ, 1 to 11 a CPF.
void MontaLocal(const IXMLTLocal& de, const IXMLInfNFe& inf,
                IXMLTLocal (IXMLInfNFe::*grupo)() const) {
  if (de.XLgr().empty()) return;
  const auto para = (inf.*grupo)();
  const std::string identificacao = de.CNPJ();
  if (identificacao.size() > 11) {
    para.SetCNPJ(identificacao);
  } else if (!identificacao.empty()) {
    para.SetCPF(identificacao);
  }
  using G = IXMLTLocal;
  Copia(de, para,
        {SE_PREENCHIDO(XNome), SEMPRE(XLgr), SEMPRE(Nro), SE_PREENCHIDO(XCpl), SEMPRE(XBairro),
         SEMPRE(CMun), SEMPRE(XMun), SEMPRE(UF), SE_PREENCHIDO(CEP), SE_PREENCHIDO(CPais),
         SE_PREENCHIDO(XPais), SE_PREENCHIDO(Fone), SE_PREENCHIDO(Email), SE_PREENCHIDO(IE)});
}

void MontaParticipantes(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  MontaEmit(aux, inf);
  MontaAvulsa(aux, inf);
  MontaDest(aux, inf);
  MontaLocal(aux.Retirada(), inf, &IXMLInfNFe::Retirada);
  MontaLocal(aux.Entrega(), inf, &IXMLInfNFe::Entrega);
  const auto autorizados = aux.AutXML();
  const int total = autorizados.GetCount();
  for (int i = 0; i < total; ++i) {
    const std::string identificacao = autorizados.Get_Item(i).CNPJ();
    const auto para = inf.AutXML().Add();
    if (identificacao.size() == 11) {
      para.SetCPF(identificacao);
    } else {
      para.SetCNPJ(identificacao);
    }
  }
}

// ---- Totals and transport ----

void MontaTotal(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Total();
  const auto para = inf.Total();
  {
    using G = IXMLICMSTot;
    Copia(de.ICMSTot(), para.ICMSTot(),
          {SEMPRE(VBC),
           SEMPRE(VICMS),
           SEMPRE(VICMSDeson),
           SE_PREENCHIDO(VFCPUFDest),
           SE_PREENCHIDO(VICMSUFDest),
           SE_PREENCHIDO(VICMSUFRemet),
           SEMPRE(VFCP),
           SEMPRE(VBCST),
           SEMPRE(VST),
           SEMPRE(VFCPST),
           SEMPRE(VFCPSTRet),
           SEMPRE(VProd),
           SEMPRE(VFrete),
           SEMPRE(VSeg),
           SEMPRE(VDesc),
           SEMPRE(VII),
           SEMPRE(VIPI),
           SEMPRE(VIPIDevol),
           SEMPRE(VPIS),
           SEMPRE(VCOFINS),
           SEMPRE(VOutro),
           SEMPRE(VNF),
           SE_PREENCHIDO(VTotTrib)});
  }
  if (!de.ISSQNtot().DCompet().empty()) {
    using G = IXMLISSQNtot;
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
    using G = IXMLRetTrib;
    Copia(retencoes, para.RetTrib(),
          {SE_PREENCHIDO(VRetPIS), SE_PREENCHIDO(VRetCOFINS), SE_PREENCHIDO(VRetCSLL),
           SE_PREENCHIDO(VBCIRRF), SE_PREENCHIDO(VIRRF), SE_PREENCHIDO(VBCRetPrev),
           SE_PREENCHIDO(VRetPrev)});
  }
}

// A vehicle or trailer: its UF is optional in the schema, so an empty one
// is left out.
void MontaVeiculo(const IXMLTVeiculo& de, const IXMLTVeiculo& para) {
  using G = IXMLTVeiculo;
  Copia(de, para, {SEMPRE(Placa), SE_PREENCHIDO(UF), SE_PREENCHIDO(RNTC)});
}

void MontaTransp(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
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
    using G = IXMLTransporta;
    Copia(transportadora, novo,
          {SE_PREENCHIDO(XNome), SE_PREENCHIDO(IE), SE_PREENCHIDO(XEnder), SE_PREENCHIDO(XMun),
           SE_PREENCHIDO(UF)});
  }
  if (!de.RetTransp().VServ().empty()) {
    using G = IXMLRetTransp;
    Copia(de.RetTransp(), para.RetTransp(),
          {SEMPRE(VServ), SEMPRE(VBCRet), SEMPRE(PICMSRet), SEMPRE(VICMSRet), SEMPRE(CFOP),
           SEMPRE(CMunFG)});
  }
  if (!de.VeicTransp().Placa().empty()) MontaVeiculo(de.VeicTransp(), para.VeicTransp());
  const auto reboques = de.Reboque();
  const int totalReboques = reboques.GetCount();
  for (int i = 0; i < totalReboques; ++i) {
    MontaVeiculo(reboques.Get_Item(i), para.Reboque().Add());
  }
  {
    using G = IXMLTransp;
    Copia(de, para, {SE_PREENCHIDO(Vagao), SE_PREENCHIDO(Balsa)});
  }
  const auto volumes = de.Vol();
  const int totalVolumes = volumes.GetCount();
  for (int i = 0; i < totalVolumes; ++i) {
    const auto volume = volumes.Get_Item(i);
    const auto novo = para.Vol().Add();
    using G = IXMLVol;
    Copia(volume, novo,
          {SE_PREENCHIDO(QVol), SE_PREENCHIDO(Esp), SE_PREENCHIDO(Marca), SE_PREENCHIDO(NVol),
           SE_PREENCHIDO(PesoL), SE_PREENCHIDO(PesoB)});
    const auto lacres = volume.Lacres();
    const int totalLacres = lacres.GetCount();
    for (int k = 0; k < totalLacres; ++k) {
      novo.Lacres().Add().SetNLacre(lacres.Get_Item(k).NLacre());
    }
  }
}

// ---- Billing, payment and closing groups ----

// Billing when the invoice has any value or there is an instalment; the
// invoice itself only when it has a value.
void MontaCobr(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Cobr();
  const auto fatura = de.Fat();
  const bool temFatura = !(fatura.NFat() + fatura.VOrig() + fatura.VDesc() + fatura.VLiq()).empty();
  const auto duplicatas = de.Dup();
  const int totalDuplicatas = duplicatas.GetCount();
  if (!temFatura && totalDuplicatas == 0) return;
  const auto para = inf.Cobr();
  if (temFatura) {
    using G = IXMLFat;
    Copia(fatura, para.Fat(),
          {SE_PREENCHIDO(NFat), SE_PREENCHIDO(VOrig), SE_PREENCHIDO(VDesc), SE_PREENCHIDO(VLiq)});
  }
  for (int i = 0; i < totalDuplicatas; ++i) {
    using G = IXMLDup;
    Copia(duplicatas.Get_Item(i), para.Dup().Add(),
          {SE_PREENCHIDO(NDup), SE_PREENCHIDO(DVenc), SEMPRE(VDup)});
  }
}

void MontaPag(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Pag();
  const auto pagamentos = de.DetPag();
  const int total = pagamentos.GetCount();
  for (int i = 0; i < total; ++i) {
    const auto pagamento = pagamentos.Get_Item(i);
    const auto novo = inf.Pag().DetPag().Add();
    {
      using G = IXMLDetPag;
      Copia(pagamento, novo,
            {SE_PREENCHIDO(IndPag), SEMPRE(TPag), SE_PREENCHIDO(XPag), SEMPRE(VPag)});
    }
    const auto cartao = pagamento.Card();
    if (!cartao.CNPJ().empty()) {
      using G = IXMLCard;
      Copia(cartao, novo.Card(),
            {SEMPRE(TpIntegra), SEMPRE(CNPJ), SE_PREENCHIDO(TBand), SE_PREENCHIDO(CAut)});
    } else if (cartao.TpIntegra() == "2") {
      novo.Card().SetTpIntegra(cartao.TpIntegra());
    }
  }
  if (!de.VTroco().empty()) inf.Pag().SetVTroco(de.VTroco());
}

void MontaInfAdic(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.InfAdic();
  const auto para = inf.InfAdic();
  {
    using G = IXMLInfAdic;
    Copia(de, para, {SE_PREENCHIDO(InfAdFisco), SE_PREENCHIDO(InfCpl)});
  }
  const auto observacoes = de.ObsCont();
  for (int i = 0, total = observacoes.GetCount(); i < total; ++i) {
    using G = IXMLObsCont;
    Copia(observacoes.Get_Item(i), para.ObsCont().Add(), {SEMPRE(XCampo), SEMPRE(XTexto)});
  }
  const auto observacoesFisco = de.ObsFisco();
  for (int i = 0, total = observacoesFisco.GetCount(); i < total; ++i) {
    using G = IXMLObsFisco;
    Copia(observacoesFisco.Get_Item(i), para.ObsFisco().Add(), {SEMPRE(XCampo), SEMPRE(XTexto)});
  }
  const auto processos = de.ProcRef();
  for (int i = 0, total = processos.GetCount(); i < total; ++i) {
    using G = IXMLProcRef;
    Copia(processos.Get_Item(i), para.ProcRef().Add(), {SEMPRE(NProc), SEMPRE(IndProc)});
  }
}

void MontaCana(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Cana();
  if (de.Safra().empty()) return;
  using G = IXMLCana;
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

void MontaEncerramento(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  MontaCobr(aux, inf);
  MontaPag(aux, inf);
  if (const auto de = aux.InfIntermed(); !de.CNPJ().empty()) {
    using G = IXMLInfIntermed;
    Copia(de, inf.InfIntermed(), {SEMPRE(CNPJ), SEMPRE(IdCadIntTran)});
  }
  MontaInfAdic(aux, inf);
  if (const auto de = aux.Exporta(); !de.UFSaidaPais().empty()) {
    using G = IXMLExporta;
    Copia(de, inf.Exporta(),
          {SEMPRE(UFSaidaPais), SEMPRE(XLocExporta), SE_PREENCHIDO(XLocDespacho)});
  }
  if (const auto de = aux.Compra(); !(de.XNEmp() + de.XPed() + de.XCont()).empty()) {
    using G = IXMLCompra;
    Copia(de, inf.Compra(), {SE_PREENCHIDO(XNEmp), SE_PREENCHIDO(XPed), SE_PREENCHIDO(XCont)});
  }
  MontaCana(aux, inf);
  if (const auto de = aux.InfRespTec(); !de.CNPJ().empty()) {
    using G = IXMLTInfRespTec;
    const auto para = inf.InfRespTec();
    Copia(de, para, {SEMPRE(CNPJ), SEMPRE(XContato), SEMPRE(Email), SEMPRE(Fone)});
    if (!de.IdCSRT().empty()) Copia(de, para, {SEMPRE(IdCSRT), SEMPRE(HashCSRT)});
  }
}

}  // namespace

bool TProcessaTXT400::MontaNota400() {
  GravaLog("Montando XML da NFe");
  bool resultado = false;
  const IXMLTNfeProc nova = NewnfeProc();
  try {
    const auto aux = FNfeAux400.NFe().InfNFe();
    const auto inf = nova.NFe().InfNFe();
    inf.SetVersao(aux.Versao());
    inf.SetId(aux.Id());
    MontaIde(aux, inf);
    MontaParticipantes(aux, inf);
    MontaItens400(aux, inf);
    MontaTotal(aux, inf);
    MontaTransp(aux, inf);
    MontaEncerramento(aux, inf);
    resultado = true;
  } catch (const std::exception& erro) {
    SetCStat("9009");
    SetXMotivo(erro.what());
    GravaLog("Erro Monta Nota 4.00: [" + CStat() + "-" + XMotivo() + "]");
  }
  SetXml("");
  if (resultado) SetXml(RemoveICMSVazio(nova.NFe().GetXML()));
  GravaLog("Fim da montagem do XML");
  return resultado;
}
