#pragma once
// What the DANFE prints, read once from the bound document when the report
// is prepared. Both layouts (3.10 and 4.00) fill the same record through
// LeDadosDanfe, since their models share every member name the DANFE reads.
// Values are the document's texts, unchanged; numbers are read later with
// ValorDouble.

#include <string>
#include <vector>

#include "docmodel/nfedom.h"

// One ICMS situation group of an item, as the item rows read it. `cst` is the
// group's CST, or its CSOSN for an issuer in the Simples Nacional.
struct TGrupoIcmsDanfe {
  std::string orig, cst;
  std::string vBC, pICMS, vICMS;  // empty when the group has none
};

// An ICMS group of whatever name, its values read from the children it
// carries: the groups of the layout's first schemas and those later
// technical notes added (the single-phase fuel groups ICMS02, ICMS15,
// ICMS53, ICMS61) alike, in both layouts.
TGrupoIcmsDanfe LeGrupoIcmsDanfe(const nfedom::Node& grupo);

struct TItemDanfe {
  std::string cProd, xProd, NCM, CFOP, uCom, qCom, vUnCom, vProd, vDesc;
  std::string infAdProd;
  std::vector<TGrupoIcmsDanfe> icms;  // the children of imposto/ICMS, in their order
  std::string ipiCST, pIPI, vIPI;     // imposto/IPI/IPITrib
};

struct TDuplicataDanfe {
  std::string nDup, dVenc, vDup;
};

// The issuer's enderEmit or the recipient's enderDest.
struct TEnderecoDanfe {
  std::string xLgr, nro, xCpl, xBairro, xMun, UF, CEP, fone;
};

struct TDadosDanfe {
  // ide
  std::string cUF, natOp, serie, nNF, dhEmi, dhSaiEnt, tpNF, tpImp, tpEmis, tpAmb;
  // emit
  std::string emitCNPJ, emitCPF, emitXNome, emitIE, emitIEST, emitIM;
  TEnderecoDanfe enderEmit;
  // dest
  std::string destCNPJ, destCPF, destXNome, destIE;
  TEnderecoDanfe enderDest;
  // total/ICMSTot and total/ISSQNtot
  std::string vBC, vICMS, vBCST, vST, vProd, vFrete, vSeg, vDesc, vIPI, vOutro, vNF;
  std::string vII, vICMSUFDest, vICMSUFRemet, vFCPUFDest, vFCP, vFCPST, vTotTrib;  // empty when absent
  std::string vServ, vBCISS, vISS;
  // transp
  std::string modFrete, transpCNPJ, transpCPF, transpXNome, transpIE, transpXEnder, transpXMun,
      transpUF, veicPlaca, veicUF, veicRNTC;
  bool temVolume = false;  // the first vol, when there is one
  std::string qVol, esp, marca, nVol, pesoL, pesoB;
  // cobr, infAdic, protNFe
  std::vector<TDuplicataDanfe> duplicatas;
  std::string infAdFisco, infCpl;
  std::string nProt, dhRecbto;
  std::vector<TItemDanfe> itens;
};

template <class TEndereco>
TEnderecoDanfe LeEnderecoDanfe(const TEndereco& e) {
  return {e.XLgr(), e.Nro(), e.XCpl(), e.XBairro(), e.XMun(), e.UF(), e.CEP(), e.Fone()};
}

// Reads the DANFE's values from the nfeProc handle of either model.
template <class TNfeProc>
TDadosDanfe LeDadosDanfe(const TNfeProc& proc) {
  TDadosDanfe d;
  const auto inf = proc.NFe().InfNFe();
  const auto ide = inf.Ide();
  d.cUF = ide.CUF();
  d.natOp = ide.NatOp();
  d.serie = ide.Serie();
  d.nNF = ide.NNF();
  d.dhEmi = ide.DhEmi();
  d.dhSaiEnt = ide.DhSaiEnt();
  d.tpNF = ide.TpNF();
  d.tpImp = ide.TpImp();
  d.tpEmis = ide.TpEmis();
  d.tpAmb = ide.TpAmb();

  const auto emitente = inf.Emit();
  const auto enderEmit = emitente.EnderEmit();
  d.emitCNPJ = emitente.CNPJ();
  d.emitCPF = emitente.CPF();
  d.emitXNome = emitente.XNome();
  d.emitIE = emitente.IE();
  d.emitIEST = emitente.IEST();
  d.emitIM = emitente.IM();
  d.enderEmit = LeEnderecoDanfe(enderEmit);

  const auto dest = inf.Dest();
  const auto enderDest = dest.EnderDest();
  d.destCNPJ = dest.CNPJ();
  d.destCPF = dest.CPF();
  d.destXNome = dest.XNome();
  d.destIE = dest.IE();
  d.enderDest = LeEnderecoDanfe(enderDest);

  const auto tot = inf.Total().ICMSTot();
  d.vBC = tot.VBC();
  d.vICMS = tot.VICMS();
  d.vBCST = tot.VBCST();
  d.vST = tot.VST();
  d.vProd = tot.VProd();
  d.vFrete = tot.VFrete();
  d.vSeg = tot.VSeg();
  d.vDesc = tot.VDesc();
  d.vIPI = tot.VIPI();
  d.vOutro = tot.VOutro();
  d.vNF = tot.VNF();
  d.vII = tot.VII();
  d.vICMSUFDest = tot.VICMSUFDest();
  d.vICMSUFRemet = tot.VICMSUFRemet();
  d.vFCPUFDest = tot.VFCPUFDest();
  d.vTotTrib = tot.VTotTrib();
  // The FCP totals exist in the 4.00 layout only.
  if constexpr (requires { tot.VFCP(); }) {
    d.vFCP = tot.VFCP();
    d.vFCPST = tot.VFCPST();
  }
  const auto iss = inf.Total().ISSQNtot();
  d.vServ = iss.VServ();
  d.vBCISS = iss.VBC();
  d.vISS = iss.VISS();

  const auto transp = inf.Transp();
  const auto tr = transp.Transporta();
  d.modFrete = transp.ModFrete();
  d.transpCNPJ = tr.CNPJ();
  d.transpCPF = tr.CPF();
  d.transpXNome = tr.XNome();
  d.transpIE = tr.IE();
  d.transpXEnder = tr.XEnder();
  d.transpXMun = tr.XMun();
  d.transpUF = tr.UF();
  d.veicPlaca = transp.VeicTransp().Placa();
  d.veicUF = transp.VeicTransp().UF();
  d.veicRNTC = transp.VeicTransp().RNTC();
  if (transp.Vol().GetCount() > 0) {
    const auto vol = transp.Vol().Get_Item(0);
    d.temVolume = true;
    d.qVol = vol.QVol();
    d.esp = vol.Esp();
    d.marca = vol.Marca();
    d.nVol = vol.NVol();
    d.pesoL = vol.PesoL();
    d.pesoB = vol.PesoB();
  }

  const auto dups = inf.Cobr().Dup();
  for (int i = 0; i < dups.GetCount(); ++i) {
    const auto dup = dups.Get_Item(i);
    d.duplicatas.push_back({dup.NDup(), dup.DVenc(), dup.VDup()});
  }
  d.infAdFisco = inf.InfAdic().InfAdFisco();
  d.infCpl = inf.InfAdic().InfCpl();
  const auto prot = proc.ProtNFe().InfProt();
  d.nProt = prot.NProt();
  d.dhRecbto = prot.DhRecbto();

  const auto dets = inf.Det();
  for (int i = 0; i < dets.GetCount(); ++i) {
    const auto det = dets.Get_Item(i);
    const auto prod = det.Prod();
    TItemDanfe item;
    item.cProd = prod.CProd();
    item.xProd = prod.XProd();
    item.NCM = prod.NCM();
    item.CFOP = prod.CFOP();
    item.uCom = prod.UCom();
    item.qCom = prod.QCom();
    item.vUnCom = prod.VUnCom();
    item.vProd = prod.VProd();
    item.vDesc = prod.VDesc();
    item.infAdProd = det.InfAdProd();
    for (const nfedom::Node& grupo : det.Imposto().ICMS().GetChildElements())
      item.icms.push_back(LeGrupoIcmsDanfe(grupo));
    const auto ipi = det.Imposto().IPI().IPITrib();
    item.ipiCST = ipi.CST();
    item.pIPI = ipi.PIPI();
    item.vIPI = ipi.VIPI();
    d.itens.push_back(std::move(item));
  }
  return d;
}
