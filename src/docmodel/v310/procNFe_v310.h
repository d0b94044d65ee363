/*
 * Maps an NF-e document to nested handles: from the nfeProc root a caller steps through NFe and
 * InfNFe to groups such as Ide or Total, and through lists such as Det to one item and its Prod.
 * Handles store no values, so two handles of one element see each other's writes. A step to an
 * absent single child adds it, whereas a list accessor only makes a view. Writers should therefore
 * touch members in declared order, and readers of a signed document should keep its text first,
 * since an element added under infNFe no longer agrees with the signature's digest.
 */
#pragma once
// procNFe_v310: the typed model of the authorised NF-e of layout 3.10
// (nfeProc = NFe + protNFe), one handle class per schema type.
//
// Every type is declared on the binding frame (nfedom.h): one line per member,
// in schema order, leaf types before their holders. All behaviour (reading an
// absent member creates it, elements stand in order of first touch, lists are
// views of the holder's children) lives in the frame.
//
// The 4.00 model (procNFe_v400) has types of the same names; they are other
// types, and a handle of one model never converts to a type of the other.
// Nothing here looks at versao: a 4.00 nfeProc binds as well, and the elements
// both layouts share read as in a 3.10 document (the DF-e distribution reads
// the issuer and the access key of every downloaded NF-e this way).

#include <string>

#include "docmodel/nfedom.h"

namespace procNFe_v310 {

// The NVE codes of a product: a list of text items.
using IXMLNVEList = nfedom::TextList;

// ---- Identification, issuer, recipient, places and XML download parties ----

NFEDOM_NODE(IXMLRefNF)
  NFEDOM_TEXT(CUF, "cUF")
  NFEDOM_TEXT(AAMM, "AAMM")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(Mod_, "mod")
  NFEDOM_TEXT(Serie, "serie")
  NFEDOM_TEXT(NNF, "nNF")
NFEDOM_END

NFEDOM_NODE(IXMLRefNFP)
  NFEDOM_TEXT(CUF, "cUF")
  NFEDOM_TEXT(AAMM, "AAMM")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_TEXT(IE, "IE")
  NFEDOM_TEXT(Mod_, "mod")
  NFEDOM_TEXT(Serie, "serie")
  NFEDOM_TEXT(NNF, "nNF")
NFEDOM_END

NFEDOM_NODE(IXMLRefECF)
  NFEDOM_TEXT(Mod_, "mod")
  NFEDOM_TEXT(NECF, "nECF")
  NFEDOM_TEXT(NCOO, "nCOO")
NFEDOM_END

NFEDOM_NODE(IXMLNFref)
  NFEDOM_TEXT(RefNFe, "refNFe")
  NFEDOM_CHILD(IXMLRefNF, RefNF, "refNF")
  NFEDOM_CHILD(IXMLRefNFP, RefNFP, "refNFP")
  NFEDOM_TEXT(RefCTe, "refCTe")
  NFEDOM_CHILD(IXMLRefECF, RefECF, "refECF")
NFEDOM_END
using IXMLNFrefList = nfedom::NodeList<IXMLNFref>;

// The 23 text members are declared before the one list, and that order matters when filling,
// because a new member goes after whatever the holder contains at its first touch. With 21 text
// elements and two NFref present, a first SetXJust puts xJust at child 23 (counting from 0),
// behind both NFref, although it is declared ahead of them. Setting a member that is already there
// changes its text in place and moves nothing. Reading DhCont or XJust merely to learn whether
// they are present adds them empty; GetChildElements shows what is there without that effect.
NFEDOM_NODE(IXMLIde)
  NFEDOM_TEXT(CUF, "cUF")
  NFEDOM_TEXT(CNF, "cNF")
  NFEDOM_TEXT(NatOp, "natOp")
  NFEDOM_TEXT(IndPag, "indPag")
  NFEDOM_TEXT(Mod_, "mod")
  NFEDOM_TEXT(Serie, "serie")
  NFEDOM_TEXT(NNF, "nNF")
  NFEDOM_TEXT(DhEmi, "dhEmi")
  NFEDOM_TEXT(DhSaiEnt, "dhSaiEnt")
  NFEDOM_TEXT(TpNF, "tpNF")
  NFEDOM_TEXT(IdDest, "idDest")
  NFEDOM_TEXT(CMunFG, "cMunFG")
  NFEDOM_TEXT(TpImp, "tpImp")
  NFEDOM_TEXT(TpEmis, "tpEmis")
  NFEDOM_TEXT(CDV, "cDV")
  NFEDOM_TEXT(TpAmb, "tpAmb")
  NFEDOM_TEXT(FinNFe, "finNFe")
  NFEDOM_TEXT(IndFinal, "indFinal")
  NFEDOM_TEXT(IndPres, "indPres")
  NFEDOM_TEXT(ProcEmi, "procEmi")
  NFEDOM_TEXT(VerProc, "verProc")
  NFEDOM_TEXT(DhCont, "dhCont")
  NFEDOM_TEXT(XJust, "xJust")
  NFEDOM_LIST(IXMLNFrefList, NFref, "NFref")
NFEDOM_END

NFEDOM_NODE(IXMLTEnderEmi)
  NFEDOM_TEXT(XLgr, "xLgr")
  NFEDOM_TEXT(Nro, "nro")
  NFEDOM_TEXT(XCpl, "xCpl")
  NFEDOM_TEXT(XBairro, "xBairro")
  NFEDOM_TEXT(CMun, "cMun")
  NFEDOM_TEXT(XMun, "xMun")
  NFEDOM_TEXT(UF, "UF")
  NFEDOM_TEXT(CEP, "CEP")
  NFEDOM_TEXT(CPais, "cPais")
  NFEDOM_TEXT(XPais, "xPais")
  NFEDOM_TEXT(Fone, "fone")
NFEDOM_END

NFEDOM_NODE(IXMLEmit)
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_TEXT(XNome, "xNome")
  NFEDOM_TEXT(XFant, "xFant")
  NFEDOM_CHILD(IXMLTEnderEmi, EnderEmit, "enderEmit")
  NFEDOM_TEXT(IE, "IE")
  NFEDOM_TEXT(IEST, "IEST")
  NFEDOM_TEXT(IM, "IM")
  NFEDOM_TEXT(CNAE, "CNAE")
  NFEDOM_TEXT(CRT, "CRT")
NFEDOM_END

NFEDOM_NODE(IXMLAvulsa)
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(XOrgao, "xOrgao")
  NFEDOM_TEXT(Matr, "matr")
  NFEDOM_TEXT(XAgente, "xAgente")
  NFEDOM_TEXT(Fone, "fone")
  NFEDOM_TEXT(UF, "UF")
  NFEDOM_TEXT(NDAR, "nDAR")
  NFEDOM_TEXT(DEmi, "dEmi")
  NFEDOM_TEXT(VDAR, "vDAR")
  NFEDOM_TEXT(RepEmi, "repEmi")
  NFEDOM_TEXT(DPag, "dPag")
NFEDOM_END

NFEDOM_NODE(IXMLTEndereco)
  NFEDOM_TEXT(XLgr, "xLgr")
  NFEDOM_TEXT(Nro, "nro")
  NFEDOM_TEXT(XCpl, "xCpl")
  NFEDOM_TEXT(XBairro, "xBairro")
  NFEDOM_TEXT(CMun, "cMun")
  NFEDOM_TEXT(XMun, "xMun")
  NFEDOM_TEXT(UF, "UF")
  NFEDOM_TEXT(CEP, "CEP")
  NFEDOM_TEXT(CPais, "cPais")
  NFEDOM_TEXT(XPais, "xPais")
  NFEDOM_TEXT(Fone, "fone")
NFEDOM_END

NFEDOM_NODE(IXMLDest)
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_TEXT(IdEstrangeiro, "idEstrangeiro")
  NFEDOM_TEXT(XNome, "xNome")
  NFEDOM_CHILD(IXMLTEndereco, EnderDest, "enderDest")
  NFEDOM_TEXT(IndIEDest, "indIEDest")
  NFEDOM_TEXT(IE, "IE")
  NFEDOM_TEXT(ISUF, "ISUF")
  NFEDOM_TEXT(IM, "IM")
  NFEDOM_TEXT(Email, "email")
NFEDOM_END

// The place type of both retirada and entrega.
NFEDOM_NODE(IXMLTLocal)
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_TEXT(XLgr, "xLgr")
  NFEDOM_TEXT(Nro, "nro")
  NFEDOM_TEXT(XCpl, "xCpl")
  NFEDOM_TEXT(XBairro, "xBairro")
  NFEDOM_TEXT(CMun, "cMun")
  NFEDOM_TEXT(XMun, "xMun")
  NFEDOM_TEXT(UF, "UF")
NFEDOM_END

NFEDOM_NODE(IXMLAutXML)
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
NFEDOM_END
using IXMLAutXMLList = nfedom::NodeList<IXMLAutXML>;

// ---- Items: det, prod and the specific product groups ----

NFEDOM_NODE(IXMLAdi)
  NFEDOM_TEXT(NAdicao, "nAdicao")
  NFEDOM_TEXT(NSeqAdic, "nSeqAdic")
  NFEDOM_TEXT(CFabricante, "cFabricante")
  NFEDOM_TEXT(VDescDI, "vDescDI")
  NFEDOM_TEXT(NDraw, "nDraw")
NFEDOM_END
using IXMLAdiList = nfedom::NodeList<IXMLAdi>;

// Reading and inserting through Adi count differently: Get_Item counts adi elements, Insert counts
// every child of the DI. With all 11 text members present and two adi behind them,
// Adi().Get_Item(0) is child 11, yet Adi().Insert(0) would put a new adi before nDI. Insert(11)
// puts it before the first adi, Insert(13) or Insert(-1) at the end, and Insert(14) fails with
// "Argument out of range". Each text member left out lowers these positions by one, so work them
// out from the children actually present.
NFEDOM_NODE(IXMLDI)
  NFEDOM_TEXT(NDI, "nDI")
  NFEDOM_TEXT(DDI, "dDI")
  NFEDOM_TEXT(XLocDesemb, "xLocDesemb")
  NFEDOM_TEXT(UFDesemb, "UFDesemb")
  NFEDOM_TEXT(DDesemb, "dDesemb")
  NFEDOM_TEXT(TpViaTransp, "tpViaTransp")
  NFEDOM_TEXT(VAFRMM, "vAFRMM")
  NFEDOM_TEXT(TpIntermedio, "tpIntermedio")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(UFTerceiro, "UFTerceiro")
  NFEDOM_TEXT(CExportador, "cExportador")
  NFEDOM_LIST(IXMLAdiList, Adi, "adi")
NFEDOM_END
using IXMLDIList = nfedom::NodeList<IXMLDI>;

// Declared ahead of IXMLDetExport because the ExportInd accessor there returns this class by value
// and builds it in ChildNode, which needs the complete type. Unlike detExport, which repeats under
// prod, exportInd is a single child: the accessor always yields the first one, and a second in a
// parsed document is reached only through GetChildElements. On a detExport holding just nDraw, the
// call ExportInd().ChNFe() returns "" and leaves both an exportInd and an empty chNFe inside it,
// so look at the children first when the group may be absent.
NFEDOM_NODE(IXMLExportInd)
  NFEDOM_TEXT(NRE, "nRE")
  NFEDOM_TEXT(ChNFe, "chNFe")
  NFEDOM_TEXT(QExport, "qExport")
NFEDOM_END

NFEDOM_NODE(IXMLDetExport)
  NFEDOM_TEXT(NDraw, "nDraw")
  NFEDOM_CHILD(IXMLExportInd, ExportInd, "exportInd")
NFEDOM_END
using IXMLDetExportList = nfedom::NodeList<IXMLDetExport>;

// A flat group of 24 text members, reached through Prod().VeicProd(), and that call alone already
// leaves an empty veicProd on a product that had none. Names are matched whole and with their
// case, so cCor never finds cCorDENATRAN, and VIN and CMT must keep their capitals. The lookup
// covers only the direct children of this element, which is why pesoL, pesoB and nSerie can be
// used again by other groups without a clash. Values stay strings as given: "010" is not turned
// into "10". A member that holds a child element instead of text makes its getter fail.
NFEDOM_NODE(IXMLVeicProd)
  NFEDOM_TEXT(TpOp, "tpOp")
  NFEDOM_TEXT(Chassi, "chassi")
  NFEDOM_TEXT(CCor, "cCor")
  NFEDOM_TEXT(XCor, "xCor")
  NFEDOM_TEXT(Pot, "pot")
  NFEDOM_TEXT(Cilin, "cilin")
  NFEDOM_TEXT(PesoL, "pesoL")
  NFEDOM_TEXT(PesoB, "pesoB")
  NFEDOM_TEXT(NSerie, "nSerie")
  NFEDOM_TEXT(TpComb, "tpComb")
  NFEDOM_TEXT(NMotor, "nMotor")
  NFEDOM_TEXT(CMT, "CMT")
  NFEDOM_TEXT(Dist, "dist")
  NFEDOM_TEXT(AnoMod, "anoMod")
  NFEDOM_TEXT(AnoFab, "anoFab")
  NFEDOM_TEXT(TpPint, "tpPint")
  NFEDOM_TEXT(TpVeic, "tpVeic")
  NFEDOM_TEXT(EspVeic, "espVeic")
  NFEDOM_TEXT(VIN, "VIN")
  NFEDOM_TEXT(CondVeic, "condVeic")
  NFEDOM_TEXT(CMod, "cMod")
  NFEDOM_TEXT(CCorDENATRAN, "cCorDENATRAN")
  NFEDOM_TEXT(Lota, "lota")
  NFEDOM_TEXT(TpRest, "tpRest")
NFEDOM_END

// Each med element is one batch of the medicine (a list of prod in this layout).
NFEDOM_NODE(IXMLMed)
  NFEDOM_TEXT(NLote, "nLote")
  NFEDOM_TEXT(QLote, "qLote")
  NFEDOM_TEXT(DFab, "dFab")
  NFEDOM_TEXT(DVal, "dVal")
  NFEDOM_TEXT(VPMC, "vPMC")
NFEDOM_END
using IXMLMedList = nfedom::NodeList<IXMLMed>;

// Under prod, arma and med are lists while veicProd and comb are single children, and this decides
// how to test for them. Arma().GetCount() gives 0 for a product without any arma and adds nothing,
// but asking for Comb() would create the element. Get_Item(0) on the empty list does not create an
// item either; it fails with "List index out of bounds (0)". Add returns the handle of a new,
// empty arma to be filled through its setters, and it stands behind every child prod has by then,
// so add these before touching Comb or NRECOPI.
NFEDOM_NODE(IXMLArma)
  NFEDOM_TEXT(TpArma, "tpArma")
  NFEDOM_TEXT(NSerie, "nSerie")
  NFEDOM_TEXT(NCano, "nCano")
  NFEDOM_TEXT(Descr, "descr")
NFEDOM_END
using IXMLArmaList = nfedom::NodeList<IXMLArma>;

// Nothing in the model ties these three amounts together: after SetQBCProd("10") and
// SetVAliqProd("0.5"), VCIDE still reads "" until the caller works out the product and sets it.
// That first read also adds an empty vCIDE, which stays in the document if no value follows. The
// names qBCProd and vAliqProd appear again in the PIS and COFINS groups, but each handle looks
// only among its own element's children, so a value set here is never seen there. Comb().CIDE()
// creates the group when absent, so call it only for a product that needs it.
NFEDOM_NODE(IXMLCIDE)
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VCIDE, "vCIDE")
NFEDOM_END

NFEDOM_NODE(IXMLEncerrante)
  NFEDOM_TEXT(NBico, "nBico")
  NFEDOM_TEXT(NBomba, "nBomba")
  NFEDOM_TEXT(NTanque, "nTanque")
  NFEDOM_TEXT(VEncIni, "vEncIni")
  NFEDOM_TEXT(VEncFin, "vEncFin")
NFEDOM_END

NFEDOM_NODE(IXMLComb)
  NFEDOM_TEXT(CProdANP, "cProdANP")
  NFEDOM_TEXT(PMixGN, "pMixGN")
  NFEDOM_TEXT(CODIF, "CODIF")
  NFEDOM_TEXT(QTemp, "qTemp")
  NFEDOM_TEXT(UFCons, "UFCons")
  NFEDOM_CHILD(IXMLCIDE, CIDE, "CIDE")
  NFEDOM_CHILD(IXMLEncerrante, Encerrante, "encerrante")
NFEDOM_END

NFEDOM_NODE(IXMLProd)
  NFEDOM_TEXT(CProd, "cProd")
  NFEDOM_TEXT(CEAN, "cEAN")
  NFEDOM_TEXT(XProd, "xProd")
  NFEDOM_TEXT(NCM, "NCM")
  NFEDOM_LIST(IXMLNVEList, NVE, "NVE")
  NFEDOM_TEXT(CEST, "CEST")
  NFEDOM_TEXT(EXTIPI, "EXTIPI")
  NFEDOM_TEXT(CFOP, "CFOP")
  NFEDOM_TEXT(UCom, "uCom")
  NFEDOM_TEXT(QCom, "qCom")
  NFEDOM_TEXT(VUnCom, "vUnCom")
  NFEDOM_TEXT(VProd, "vProd")
  NFEDOM_TEXT(CEANTrib, "cEANTrib")
  NFEDOM_TEXT(UTrib, "uTrib")
  NFEDOM_TEXT(QTrib, "qTrib")
  NFEDOM_TEXT(VUnTrib, "vUnTrib")
  NFEDOM_TEXT(VFrete, "vFrete")
  NFEDOM_TEXT(VSeg, "vSeg")
  NFEDOM_TEXT(VDesc, "vDesc")
  NFEDOM_TEXT(VOutro, "vOutro")
  NFEDOM_TEXT(IndTot, "indTot")
  NFEDOM_LIST(IXMLDIList, DI, "DI")
  NFEDOM_LIST(IXMLDetExportList, DetExport, "detExport")
  NFEDOM_TEXT(XPed, "xPed")
  NFEDOM_TEXT(NItemPed, "nItemPed")
  NFEDOM_TEXT(NFCI, "nFCI")
  NFEDOM_CHILD(IXMLVeicProd, VeicProd, "veicProd")
  NFEDOM_LIST(IXMLMedList, Med, "med")
  NFEDOM_LIST(IXMLArmaList, Arma, "arma")
  NFEDOM_CHILD(IXMLComb, Comb, "comb")
  NFEDOM_TEXT(NRECOPI, "nRECOPI")
NFEDOM_END

// ---- Item taxes ----

// ICMS situation groups, members in schema order: pRedBC comes before vBC in
// ICMS20, ICMS51 and ICMS70 and after it in ICMS90, ICMSPart and ICMSSN900.
NFEDOM_NODE(IXMLICMS00)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMS10)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
NFEDOM_END

NFEDOM_NODE(IXMLICMS20)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(PRedBC, "pRedBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(VICMSDeson, "vICMSDeson")
  NFEDOM_TEXT(MotDesICMS, "motDesICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMS30)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
  NFEDOM_TEXT(VICMSDeson, "vICMSDeson")
  NFEDOM_TEXT(MotDesICMS, "motDesICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMS40)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VICMSDeson, "vICMSDeson")
  NFEDOM_TEXT(MotDesICMS, "motDesICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMS51)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(PRedBC, "pRedBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMSOp, "vICMSOp")
  NFEDOM_TEXT(PDif, "pDif")
  NFEDOM_TEXT(VICMSDif, "vICMSDif")
  NFEDOM_TEXT(VICMS, "vICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMS60)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBCSTRet, "vBCSTRet")
  NFEDOM_TEXT(VICMSSTRet, "vICMSSTRet")
NFEDOM_END

NFEDOM_NODE(IXMLICMS70)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(PRedBC, "pRedBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
  NFEDOM_TEXT(VICMSDeson, "vICMSDeson")
  NFEDOM_TEXT(MotDesICMS, "motDesICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMS90)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PRedBC, "pRedBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
  NFEDOM_TEXT(VICMSDeson, "vICMSDeson")
  NFEDOM_TEXT(MotDesICMS, "motDesICMS")
NFEDOM_END

NFEDOM_NODE(IXMLICMSPart)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PRedBC, "pRedBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
  NFEDOM_TEXT(PBCOp, "pBCOp")
  NFEDOM_TEXT(UFST, "UFST")
NFEDOM_END

NFEDOM_NODE(IXMLICMSST)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBCSTRet, "vBCSTRet")
  NFEDOM_TEXT(VICMSSTRet, "vICMSSTRet")
  NFEDOM_TEXT(VBCSTDest, "vBCSTDest")
  NFEDOM_TEXT(VICMSSTDest, "vICMSSTDest")
NFEDOM_END

NFEDOM_NODE(IXMLICMSSN101)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CSOSN, "CSOSN")
  NFEDOM_TEXT(PCredSN, "pCredSN")
  NFEDOM_TEXT(VCredICMSSN, "vCredICMSSN")
NFEDOM_END

NFEDOM_NODE(IXMLICMSSN102)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CSOSN, "CSOSN")
NFEDOM_END

NFEDOM_NODE(IXMLICMSSN201)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CSOSN, "CSOSN")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
  NFEDOM_TEXT(PCredSN, "pCredSN")
  NFEDOM_TEXT(VCredICMSSN, "vCredICMSSN")
NFEDOM_END

NFEDOM_NODE(IXMLICMSSN202)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CSOSN, "CSOSN")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
NFEDOM_END

NFEDOM_NODE(IXMLICMSSN500)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CSOSN, "CSOSN")
  NFEDOM_TEXT(VBCSTRet, "vBCSTRet")
  NFEDOM_TEXT(VICMSSTRet, "vICMSSTRet")
NFEDOM_END

NFEDOM_NODE(IXMLICMSSN900)
  NFEDOM_TEXT(Orig, "orig")
  NFEDOM_TEXT(CSOSN, "CSOSN")
  NFEDOM_TEXT(ModBC, "modBC")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PRedBC, "pRedBC")
  NFEDOM_TEXT(PICMS, "pICMS")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(ModBCST, "modBCST")
  NFEDOM_TEXT(PMVAST, "pMVAST")
  NFEDOM_TEXT(PRedBCST, "pRedBCST")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(PICMSST, "pICMSST")
  NFEDOM_TEXT(VICMSST, "vICMSST")
  NFEDOM_TEXT(PCredSN, "pCredSN")
  NFEDOM_TEXT(VCredICMSSN, "vCredICMSSN")
NFEDOM_END

NFEDOM_NODE(IXMLICMS)
  NFEDOM_CHILD(IXMLICMS00, ICMS00, "ICMS00")
  NFEDOM_CHILD(IXMLICMS10, ICMS10, "ICMS10")
  NFEDOM_CHILD(IXMLICMS20, ICMS20, "ICMS20")
  NFEDOM_CHILD(IXMLICMS30, ICMS30, "ICMS30")
  NFEDOM_CHILD(IXMLICMS40, ICMS40, "ICMS40")
  NFEDOM_CHILD(IXMLICMS51, ICMS51, "ICMS51")
  NFEDOM_CHILD(IXMLICMS60, ICMS60, "ICMS60")
  NFEDOM_CHILD(IXMLICMS70, ICMS70, "ICMS70")
  NFEDOM_CHILD(IXMLICMS90, ICMS90, "ICMS90")
  NFEDOM_CHILD(IXMLICMSPart, ICMSPart, "ICMSPart")
  NFEDOM_CHILD(IXMLICMSST, ICMSST, "ICMSST")
  NFEDOM_CHILD(IXMLICMSSN101, ICMSSN101, "ICMSSN101")
  NFEDOM_CHILD(IXMLICMSSN102, ICMSSN102, "ICMSSN102")
  NFEDOM_CHILD(IXMLICMSSN201, ICMSSN201, "ICMSSN201")
  NFEDOM_CHILD(IXMLICMSSN202, ICMSSN202, "ICMSSN202")
  NFEDOM_CHILD(IXMLICMSSN500, ICMSSN500, "ICMSSN500")
  NFEDOM_CHILD(IXMLICMSSN900, ICMSSN900, "ICMSSN900")
NFEDOM_END

NFEDOM_NODE(IXMLIPITrib)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PIPI, "pIPI")
  NFEDOM_TEXT(QUnid, "qUnid")
  NFEDOM_TEXT(VUnid, "vUnid")
  NFEDOM_TEXT(VIPI, "vIPI")
NFEDOM_END

NFEDOM_NODE(IXMLIPINT)
  NFEDOM_TEXT(CST, "CST")
NFEDOM_END

// IPI under imposto. Under impostoDevol the same tag is IXMLIPI.
NFEDOM_NODE(IXMLTIpi)
  NFEDOM_TEXT(ClEnq, "clEnq")
  NFEDOM_TEXT(CNPJProd, "CNPJProd")
  NFEDOM_TEXT(CSelo, "cSelo")
  NFEDOM_TEXT(QSelo, "qSelo")
  NFEDOM_TEXT(CEnq, "cEnq")
  NFEDOM_CHILD(IXMLIPITrib, IPITrib, "IPITrib")
  NFEDOM_CHILD(IXMLIPINT, IPINT, "IPINT")
NFEDOM_END

NFEDOM_NODE(IXMLII)
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(VDespAdu, "vDespAdu")
  NFEDOM_TEXT(VII, "vII")
  NFEDOM_TEXT(VIOF, "vIOF")
NFEDOM_END

NFEDOM_NODE(IXMLISSQN)
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(VAliq, "vAliq")
  NFEDOM_TEXT(VISSQN, "vISSQN")
  NFEDOM_TEXT(CMunFG, "cMunFG")
  NFEDOM_TEXT(CListServ, "cListServ")
  NFEDOM_TEXT(VDeducao, "vDeducao")
  NFEDOM_TEXT(VOutro, "vOutro")
  NFEDOM_TEXT(VDescIncond, "vDescIncond")
  NFEDOM_TEXT(VDescCond, "vDescCond")
  NFEDOM_TEXT(VISSRet, "vISSRet")
  NFEDOM_TEXT(IndISS, "indISS")
  NFEDOM_TEXT(CServico, "cServico")
  NFEDOM_TEXT(CMun, "cMun")
  NFEDOM_TEXT(CPais, "cPais")
  NFEDOM_TEXT(NProcesso, "nProcesso")
  NFEDOM_TEXT(IndIncentivo, "indIncentivo")
NFEDOM_END

NFEDOM_NODE(IXMLPISAliq)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PPIS, "pPIS")
  NFEDOM_TEXT(VPIS, "vPIS")
NFEDOM_END

NFEDOM_NODE(IXMLPISQtde)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VPIS, "vPIS")
NFEDOM_END

NFEDOM_NODE(IXMLPISNT)
  NFEDOM_TEXT(CST, "CST")
NFEDOM_END

NFEDOM_NODE(IXMLPISOutr)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PPIS, "pPIS")
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VPIS, "vPIS")
NFEDOM_END

NFEDOM_NODE(IXMLPIS)
  NFEDOM_CHILD(IXMLPISAliq, PISAliq, "PISAliq")
  NFEDOM_CHILD(IXMLPISQtde, PISQtde, "PISQtde")
  NFEDOM_CHILD(IXMLPISNT, PISNT, "PISNT")
  NFEDOM_CHILD(IXMLPISOutr, PISOutr, "PISOutr")
NFEDOM_END

NFEDOM_NODE(IXMLPISST)
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PPIS, "pPIS")
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VPIS, "vPIS")
NFEDOM_END

NFEDOM_NODE(IXMLCOFINSAliq)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PCOFINS, "pCOFINS")
  NFEDOM_TEXT(VCOFINS, "vCOFINS")
NFEDOM_END

NFEDOM_NODE(IXMLCOFINSQtde)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VCOFINS, "vCOFINS")
NFEDOM_END

NFEDOM_NODE(IXMLCOFINSNT)
  NFEDOM_TEXT(CST, "CST")
NFEDOM_END

NFEDOM_NODE(IXMLCOFINSOutr)
  NFEDOM_TEXT(CST, "CST")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PCOFINS, "pCOFINS")
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VCOFINS, "vCOFINS")
NFEDOM_END

NFEDOM_NODE(IXMLCOFINS)
  NFEDOM_CHILD(IXMLCOFINSAliq, COFINSAliq, "COFINSAliq")
  NFEDOM_CHILD(IXMLCOFINSQtde, COFINSQtde, "COFINSQtde")
  NFEDOM_CHILD(IXMLCOFINSNT, COFINSNT, "COFINSNT")
  NFEDOM_CHILD(IXMLCOFINSOutr, COFINSOutr, "COFINSOutr")
NFEDOM_END

NFEDOM_NODE(IXMLCOFINSST)
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(PCOFINS, "pCOFINS")
  NFEDOM_TEXT(QBCProd, "qBCProd")
  NFEDOM_TEXT(VAliqProd, "vAliqProd")
  NFEDOM_TEXT(VCOFINS, "vCOFINS")
NFEDOM_END

NFEDOM_NODE(IXMLICMSUFDest)
  NFEDOM_TEXT(VBCUFDest, "vBCUFDest")
  NFEDOM_TEXT(PFCPUFDest, "pFCPUFDest")
  NFEDOM_TEXT(PICMSUFDest, "pICMSUFDest")
  NFEDOM_TEXT(PICMSInter, "pICMSInter")
  NFEDOM_TEXT(PICMSInterPart, "pICMSInterPart")
  NFEDOM_TEXT(VFCPUFDest, "vFCPUFDest")
  NFEDOM_TEXT(VICMSUFDest, "vICMSUFDest")
  NFEDOM_TEXT(VICMSUFRemet, "vICMSUFRemet")
NFEDOM_END

NFEDOM_NODE(IXMLImposto)
  NFEDOM_TEXT(VTotTrib, "vTotTrib")
  NFEDOM_CHILD(IXMLICMS, ICMS, "ICMS")
  NFEDOM_CHILD(IXMLTIpi, IPI, "IPI")
  NFEDOM_CHILD(IXMLII, II, "II")
  NFEDOM_CHILD(IXMLISSQN, ISSQN, "ISSQN")
  NFEDOM_CHILD(IXMLPIS, PIS, "PIS")
  NFEDOM_CHILD(IXMLPISST, PISST, "PISST")
  NFEDOM_CHILD(IXMLCOFINS, COFINS, "COFINS")
  NFEDOM_CHILD(IXMLCOFINSST, COFINSST, "COFINSST")
  NFEDOM_CHILD(IXMLICMSUFDest, ICMSUFDest, "ICMSUFDest")
NFEDOM_END

// IPI under impostoDevol: only the returned amount.
NFEDOM_NODE(IXMLIPI)
  NFEDOM_TEXT(VIPIDevol, "vIPIDevol")
NFEDOM_END

NFEDOM_NODE(IXMLImpostoDevol)
  NFEDOM_TEXT(PDevol, "pDevol")
  NFEDOM_CHILD(IXMLIPI, IPI, "IPI")
NFEDOM_END

NFEDOM_NODE(IXMLDet)
  NFEDOM_ATTR(NItem, "nItem")
  NFEDOM_CHILD(IXMLProd, Prod, "prod")
  NFEDOM_CHILD(IXMLImposto, Imposto, "imposto")
  NFEDOM_CHILD(IXMLImpostoDevol, ImpostoDevol, "impostoDevol")
  NFEDOM_TEXT(InfAdProd, "infAdProd")
NFEDOM_END
using IXMLDetList = nfedom::NodeList<IXMLDet>;

// ---- Totals and transport ----

NFEDOM_NODE(IXMLICMSTot)
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(VICMS, "vICMS")
  NFEDOM_TEXT(VICMSDeson, "vICMSDeson")
  NFEDOM_TEXT(VFCPUFDest, "vFCPUFDest")
  NFEDOM_TEXT(VICMSUFDest, "vICMSUFDest")
  NFEDOM_TEXT(VICMSUFRemet, "vICMSUFRemet")
  NFEDOM_TEXT(VBCST, "vBCST")
  NFEDOM_TEXT(VST, "vST")
  NFEDOM_TEXT(VProd, "vProd")
  NFEDOM_TEXT(VFrete, "vFrete")
  NFEDOM_TEXT(VSeg, "vSeg")
  NFEDOM_TEXT(VDesc, "vDesc")
  NFEDOM_TEXT(VII, "vII")
  NFEDOM_TEXT(VIPI, "vIPI")
  NFEDOM_TEXT(VPIS, "vPIS")
  NFEDOM_TEXT(VCOFINS, "vCOFINS")
  NFEDOM_TEXT(VOutro, "vOutro")
  NFEDOM_TEXT(VNF, "vNF")
  NFEDOM_TEXT(VTotTrib, "vTotTrib")
NFEDOM_END

NFEDOM_NODE(IXMLISSQNtot)
  NFEDOM_TEXT(VServ, "vServ")
  NFEDOM_TEXT(VBC, "vBC")
  NFEDOM_TEXT(VISS, "vISS")
  NFEDOM_TEXT(VPIS, "vPIS")
  NFEDOM_TEXT(VCOFINS, "vCOFINS")
  NFEDOM_TEXT(DCompet, "dCompet")
  NFEDOM_TEXT(VDeducao, "vDeducao")
  NFEDOM_TEXT(VOutro, "vOutro")
  NFEDOM_TEXT(VDescIncond, "vDescIncond")
  NFEDOM_TEXT(VDescCond, "vDescCond")
  NFEDOM_TEXT(VISSRet, "vISSRet")
  NFEDOM_TEXT(CRegTrib, "cRegTrib")
NFEDOM_END

NFEDOM_NODE(IXMLRetTrib)
  NFEDOM_TEXT(VRetPIS, "vRetPIS")
  NFEDOM_TEXT(VRetCOFINS, "vRetCOFINS")
  NFEDOM_TEXT(VRetCSLL, "vRetCSLL")
  NFEDOM_TEXT(VBCIRRF, "vBCIRRF")
  NFEDOM_TEXT(VIRRF, "vIRRF")
  NFEDOM_TEXT(VBCRetPrev, "vBCRetPrev")
  NFEDOM_TEXT(VRetPrev, "vRetPrev")
NFEDOM_END

NFEDOM_NODE(IXMLTotal)
  NFEDOM_CHILD(IXMLICMSTot, ICMSTot, "ICMSTot")
  NFEDOM_CHILD(IXMLISSQNtot, ISSQNtot, "ISSQNtot")
  NFEDOM_CHILD(IXMLRetTrib, RetTrib, "retTrib")
NFEDOM_END

NFEDOM_NODE(IXMLTransporta)
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(CPF, "CPF")
  NFEDOM_TEXT(XNome, "xNome")
  NFEDOM_TEXT(IE, "IE")
  NFEDOM_TEXT(XEnder, "xEnder")
  NFEDOM_TEXT(XMun, "xMun")
  NFEDOM_TEXT(UF, "UF")
NFEDOM_END

NFEDOM_NODE(IXMLRetTransp)
  NFEDOM_TEXT(VServ, "vServ")
  NFEDOM_TEXT(VBCRet, "vBCRet")
  NFEDOM_TEXT(PICMSRet, "pICMSRet")
  NFEDOM_TEXT(VICMSRet, "vICMSRet")
  NFEDOM_TEXT(CFOP, "CFOP")
  NFEDOM_TEXT(CMunFG, "cMunFG")
NFEDOM_END

// The vehicle type of veicTransp and of every reboque.
NFEDOM_NODE(IXMLTVeiculo)
  NFEDOM_TEXT(Placa, "placa")
  NFEDOM_TEXT(UF, "UF")
  NFEDOM_TEXT(RNTC, "RNTC")
NFEDOM_END
using IXMLTVeiculoList = nfedom::NodeList<IXMLTVeiculo>;

// Each lacres element carries one nLacre, so two seals are two items of the Lacres list and not
// two nLacre in one item. Add makes the empty element first, and the nLacre inside appears only
// when SetNLacre or NLacre is called on the returned handle; an item added and then left alone
// remains as an element without children. Calling SetNLacre twice on the same handle replaces the
// text, so adding a second seal takes a second Add. Should a parsed lacres hold several nLacre,
// NLacre reads the first.
NFEDOM_NODE(IXMLLacres)
  NFEDOM_TEXT(NLacre, "nLacre")
NFEDOM_END
using IXMLLacresList = nfedom::NodeList<IXMLLacres>;

// Lacres is declared last, so finish the text members before the first Lacres().Add(). Take a vol
// with qVol and pesoB and one lacres: a later SetMarca finds no marca and appends it behind the
// lacres, giving qVol, pesoB, lacres, marca, which follows neither the declared order of the texts
// nor that of the list. A member created too late cannot be moved through this model; the way out
// is to Delete the vol from its list and build a new one in order. A handle still held to the
// deleted vol keeps working, but its writes no longer show in the document.
NFEDOM_NODE(IXMLVol)
  NFEDOM_TEXT(QVol, "qVol")
  NFEDOM_TEXT(Esp, "esp")
  NFEDOM_TEXT(Marca, "marca")
  NFEDOM_TEXT(NVol, "nVol")
  NFEDOM_TEXT(PesoL, "pesoL")
  NFEDOM_TEXT(PesoB, "pesoB")
  NFEDOM_LIST(IXMLLacresList, Lacres, "lacres")
NFEDOM_END
using IXMLVolList = nfedom::NodeList<IXMLVol>;

// Reboque and Vol are lists with single members around them, so adding to Reboque late needs a
// position. Suppose the children are modFrete, transporta, veicTransp, two reboque and one vol, at
// 0 to 5. Reboque().Add() would put a third reboque at 6, behind the vol, while
// Reboque().Insert(5) puts it before the vol and moves the vol to 6. In both cases it is
// Reboque().Get_Item(2), since reading counts reboque elements only. RetTransp, VeicTransp and
// Transporta add their element when called, even if the caller only wants to read one value from
// it.
NFEDOM_NODE(IXMLTransp)
  NFEDOM_TEXT(ModFrete, "modFrete")
  NFEDOM_CHILD(IXMLTransporta, Transporta, "transporta")
  NFEDOM_CHILD(IXMLRetTransp, RetTransp, "retTransp")
  NFEDOM_CHILD(IXMLTVeiculo, VeicTransp, "veicTransp")
  NFEDOM_LIST(IXMLTVeiculoList, Reboque, "reboque")
  NFEDOM_TEXT(Vagao, "vagao")
  NFEDOM_TEXT(Balsa, "balsa")
  NFEDOM_LIST(IXMLVolList, Vol, "vol")
NFEDOM_END

// ---- Billing, payment, additional information, export, purchase, sugar cane ----

NFEDOM_NODE(IXMLFat)
  NFEDOM_TEXT(NFat, "nFat")
  NFEDOM_TEXT(VOrig, "vOrig")
  NFEDOM_TEXT(VDesc, "vDesc")
  NFEDOM_TEXT(VLiq, "vLiq")
NFEDOM_END

NFEDOM_NODE(IXMLDup)
  NFEDOM_TEXT(NDup, "nDup")
  NFEDOM_TEXT(DVenc, "dVenc")
  NFEDOM_TEXT(VDup, "vDup")
NFEDOM_END
using IXMLDupList = nfedom::NodeList<IXMLDup>;

// Fat is a single child and Dup a list, so they behave differently when absent: Dup() on a cobr
// without instalments is a list of count 0, but Fat() adds an empty fat. For a cobr with dup
// alone, never call Fat(), not even to read NFat. When both are wanted, call Fat() before the
// first Dup().Add(); the other way round the order becomes dup, fat. No sum is kept: three dup of
// "100.00" leave VLiq of the fat as it was. Reaching Cobr() from InfNFe already adds the cobr
// itself.
NFEDOM_NODE(IXMLCobr)
  NFEDOM_CHILD(IXMLFat, Fat, "fat")
  NFEDOM_LIST(IXMLDupList, Dup, "dup")
NFEDOM_END

NFEDOM_NODE(IXMLCard)
  NFEDOM_TEXT(TpIntegra, "tpIntegra")
  NFEDOM_TEXT(CNPJ, "CNPJ")
  NFEDOM_TEXT(TBand, "tBand")
  NFEDOM_TEXT(CAut, "cAut")
NFEDOM_END

// One form of payment; in this layout pag repeats directly under infNFe.
NFEDOM_NODE(IXMLPag)
  NFEDOM_TEXT(TPag, "tPag")
  NFEDOM_TEXT(VPag, "vPag")
  NFEDOM_CHILD(IXMLCard, Card, "card")
NFEDOM_END
using IXMLPagList = nfedom::NodeList<IXMLPag>;

// XCampo is an attribute and XTexto a child element, so they may be set in either order without
// affecting where anything stands. Both getters add what is missing: XCampo() on an obsCont
// without it returns "" and writes an empty xCampo attribute. GetAttribute("xCampo") and
// HasAttribute("xCampo") look without adding, and only HasAttribute can tell an absent attribute
// from an empty one. The list does not treat xCampo as a key: two items with the same xCampo may
// stand side by side, and finding one by name means walking the list.
NFEDOM_NODE(IXMLObsCont)
  NFEDOM_ATTR(XCampo, "xCampo")
  NFEDOM_TEXT(XTexto, "xTexto")
NFEDOM_END
using IXMLObsContList = nfedom::NodeList<IXMLObsCont>;

// Has the same members as IXMLObsCont but is a separate C++ type, so a handle of one cannot be
// assigned to the other by mistake. The class itself knows no element name: the name "obsFisco"
// comes from the list declaration in IXMLInfAdic, and neither the handle's constructor nor
// nfedom::As compares it with the element. Pairing this type with the wrong name there would
// compile and read the wrong elements, so when declaring or changing a list, check the type and
// the name together.
NFEDOM_NODE(IXMLObsFisco)
  NFEDOM_ATTR(XCampo, "xCampo")
  NFEDOM_TEXT(XTexto, "xTexto")
NFEDOM_END
using IXMLObsFiscoList = nfedom::NodeList<IXMLObsFisco>;

// Items of this list are told apart by element and not by content, because handles compare their
// element pointers. Two procRef with the same nProc and indProc are therefore different items, and
// Remove takes out exactly the one whose handle is passed. For the second of three items Remove
// returns 1, its former position, and the third then becomes item 1; passing the same handle again
// returns -1, since the element is no longer in the list. A new procRef with equal values does not
// match the removed one.
NFEDOM_NODE(IXMLProcRef)
  NFEDOM_TEXT(NProc, "nProc")
  NFEDOM_TEXT(IndProc, "indProc")
NFEDOM_END
using IXMLProcRefList = nfedom::NodeList<IXMLProcRef>;

// Three lists share this one holder, and each sees only the children of its own name, wherever
// they stand. With the children infCpl, obsCont, obsFisco, obsCont, the ObsCont list has count 2
// and its item 1 is the fourth child, while ObsFisco has count 1. Add appends behind all children
// and not behind the last item of the same name, so mixing calls to the lists mixes the elements.
// To keep the declared order, set InfAdFisco and InfCpl first, then add all obsCont, then all
// obsFisco, then all procRef. Clear on one list leaves the other two as they are.
NFEDOM_NODE(IXMLInfAdic)
  NFEDOM_TEXT(InfAdFisco, "infAdFisco")
  NFEDOM_TEXT(InfCpl, "infCpl")
  NFEDOM_LIST(IXMLObsContList, ObsCont, "obsCont")
  NFEDOM_LIST(IXMLObsFiscoList, ObsFisco, "obsFisco")
  NFEDOM_LIST(IXMLProcRefList, ProcRef, "procRef")
NFEDOM_END

NFEDOM_NODE(IXMLExporta)
  NFEDOM_TEXT(UFSaidaPais, "UFSaidaPais")
  NFEDOM_TEXT(XLocExporta, "xLocExporta")
  NFEDOM_TEXT(XLocDespacho, "xLocDespacho")
NFEDOM_END

NFEDOM_NODE(IXMLCompra)
  NFEDOM_TEXT(XNEmp, "xNEmp")
  NFEDOM_TEXT(XPed, "xPed")
  NFEDOM_TEXT(XCont, "xCont")
NFEDOM_END

NFEDOM_NODE(IXMLForDia)
  NFEDOM_ATTR(Dia, "dia")
  NFEDOM_TEXT(Qtde, "qtde")
NFEDOM_END
using IXMLForDiaList = nfedom::NodeList<IXMLForDia>;

// Deleting by index shifts the items that follow, so a loop that deletes must run downwards. With
// three deduc, Delete(0) followed by Delete(1) takes out the first and the third, because the
// second has meanwhile become item 0, and index 2 no longer exists. Counting down from GetCount()
// - 1 to 0, or calling Clear, removes them all. The totals in the holding cana are plain texts
// that do not follow: after adding or deleting a deduc the caller has to set VTotDed and VLiqFor
// again.
NFEDOM_NODE(IXMLDeduc)
  NFEDOM_TEXT(XDed, "xDed")
  NFEDOM_TEXT(VDed, "vDed")
NFEDOM_END
using IXMLDeducList = nfedom::NodeList<IXMLDeduc>;

// Two lists stand between text members here, so filling needs care: safra and ref, then every
// forDia, the three qTot members, every deduc, and the last three amounts. With safra, ref, three
// forDia and the three qTot members present, the children run from 0 to 7. A fourth forDia added
// now with Add lands at 8, behind qTotGer, whereas ForDia().Insert(5) puts it before qTotMes and
// moves that to 6. The day of a forDia is its dia attribute, which the list neither sorts by nor
// checks for repeats, so items keep the order in which they were placed.
NFEDOM_NODE(IXMLCana)
  NFEDOM_TEXT(Safra, "safra")
  NFEDOM_TEXT(Ref, "ref")
  NFEDOM_LIST(IXMLForDiaList, ForDia, "forDia")
  NFEDOM_TEXT(QTotMes, "qTotMes")
  NFEDOM_TEXT(QTotAnt, "qTotAnt")
  NFEDOM_TEXT(QTotGer, "qTotGer")
  NFEDOM_LIST(IXMLDeducList, Deduc, "deduc")
  NFEDOM_TEXT(VFor, "vFor")
  NFEDOM_TEXT(VTotDed, "vTotDed")
  NFEDOM_TEXT(VLiqFor, "vLiqFor")
NFEDOM_END

// ---- The invoice ----

NFEDOM_NODE(IXMLInfNFe)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_ATTR(Id, "Id")
  NFEDOM_CHILD(IXMLIde, Ide, "ide")
  NFEDOM_CHILD(IXMLEmit, Emit, "emit")
  NFEDOM_CHILD(IXMLAvulsa, Avulsa, "avulsa")
  NFEDOM_CHILD(IXMLDest, Dest, "dest")
  NFEDOM_CHILD(IXMLTLocal, Retirada, "retirada")
  NFEDOM_CHILD(IXMLTLocal, Entrega, "entrega")
  NFEDOM_LIST(IXMLAutXMLList, AutXML, "autXML")
  NFEDOM_LIST(IXMLDetList, Det, "det")
  NFEDOM_CHILD(IXMLTotal, Total, "total")
  NFEDOM_CHILD(IXMLTransp, Transp, "transp")
  NFEDOM_CHILD(IXMLCobr, Cobr, "cobr")
  NFEDOM_LIST(IXMLPagList, Pag, "pag")
  NFEDOM_CHILD(IXMLInfAdic, InfAdic, "infAdic")
  NFEDOM_CHILD(IXMLExporta, Exporta, "exporta")
  NFEDOM_CHILD(IXMLCompra, Compra, "compra")
  NFEDOM_CHILD(IXMLCana, Cana, "cana")
NFEDOM_END

NFEDOM_NODE(IXMLInfNFeSupl)
  NFEDOM_TEXT(QrCode, "qrCode")
NFEDOM_END

// ---- XML-DSig signature of NFe and protNFe (XML-DSig namespace) ----

NFEDOM_NODE(IXMLCanonicalizationMethod_ds)
  NFEDOM_ATTR(Algorithm, "Algorithm")
NFEDOM_END

NFEDOM_NODE(IXMLSignatureMethod_ds)
  NFEDOM_ATTR(Algorithm, "Algorithm")
NFEDOM_END

// A Transform is itself the list of its XPath texts; an empty XPath reads "".
NFEDOM_NODE(IXMLTransformType_ds)
  NFEDOM_ATTR(Algorithm, "Algorithm")
  NFEDOM_SELF_TEXT_LIST(Get_XPath, "XPath")
NFEDOM_END

// Transforms is itself the list of its Transform elements.
NFEDOM_NODE(IXMLTransformsType_ds)
  NFEDOM_SELF_LIST(IXMLTransformType_ds, Get_Transform, "Transform")
NFEDOM_END

NFEDOM_NODE(IXMLDigestMethod_ds)
  NFEDOM_ATTR(Algorithm, "Algorithm")
NFEDOM_END

NFEDOM_NODE(IXMLReferenceType_ds)
  NFEDOM_ATTR(Id, "Id")
  NFEDOM_ATTR(URI, "URI")
  NFEDOM_ATTR(Type_, "Type")
  NFEDOM_CHILD(IXMLTransformsType_ds, Transforms, "Transforms")
  NFEDOM_CHILD(IXMLDigestMethod_ds, DigestMethod, "DigestMethod")
  NFEDOM_TEXT(DigestValue, "DigestValue")
NFEDOM_END

NFEDOM_NODE(IXMLSignedInfoType_ds)
  NFEDOM_ATTR(Id, "Id")
  NFEDOM_CHILD(IXMLCanonicalizationMethod_ds, CanonicalizationMethod, "CanonicalizationMethod")
  NFEDOM_CHILD(IXMLSignatureMethod_ds, SignatureMethod, "SignatureMethod")
  NFEDOM_CHILD(IXMLReferenceType_ds, Reference, "Reference")
NFEDOM_END

// The signature value is the element's own text (GetText / SetText).
NFEDOM_NODE(IXMLSignatureValueType_ds)
  NFEDOM_ATTR(Id, "Id")
NFEDOM_END

NFEDOM_NODE(IXMLX509DataType_ds)
  NFEDOM_TEXT(X509Certificate, "X509Certificate")
NFEDOM_END

NFEDOM_NODE(IXMLKeyInfoType_ds)
  NFEDOM_ATTR(Id, "Id")
  NFEDOM_CHILD(IXMLX509DataType_ds, X509Data, "X509Data")
NFEDOM_END

NFEDOM_NODE(IXMLSignatureType_ds)
  NFEDOM_ATTR(Id, "Id")
  NFEDOM_CHILD(IXMLSignedInfoType_ds, SignedInfo, "SignedInfo")
  NFEDOM_CHILD(IXMLSignatureValueType_ds, SignatureValue, "SignatureValue")
  NFEDOM_CHILD(IXMLKeyInfoType_ds, KeyInfo, "KeyInfo")
NFEDOM_END

// ---- Envelope: NFe, authorisation protocol, nfeProc ----

// Signature is sought and made in the XML-DSig namespace, so a signed
// document yields its own signature instead of gaining an empty one.
NFEDOM_NODE(IXMLTNFe)
  NFEDOM_CHILD(IXMLInfNFe, InfNFe, "infNFe")
  NFEDOM_CHILD(IXMLInfNFeSupl, InfNFeSupl, "infNFeSupl")
  NFEDOM_CHILD_NS(IXMLSignatureType_ds, Signature, "Signature", nfedom::kXmlDsigNamespace)
NFEDOM_END

NFEDOM_NODE(IXMLInfProt)
  NFEDOM_ATTR(Id, "Id")
  NFEDOM_TEXT(TpAmb, "tpAmb")
  NFEDOM_TEXT(VerAplic, "verAplic")
  NFEDOM_TEXT(ChNFe, "chNFe")
  NFEDOM_TEXT(DhRecbto, "dhRecbto")
  NFEDOM_TEXT(NProt, "nProt")
  NFEDOM_TEXT(DigVal, "digVal")
  NFEDOM_TEXT(CStat, "cStat")
  NFEDOM_TEXT(XMotivo, "xMotivo")
NFEDOM_END

NFEDOM_NODE(IXMLTProtNFe)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_CHILD(IXMLInfProt, InfProt, "infProt")
  NFEDOM_CHILD_NS(IXMLSignatureType_ds, Signature, "Signature", nfedom::kXmlDsigNamespace)
NFEDOM_END

// The document element.
NFEDOM_NODE(IXMLTNfeProc)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_CHILD(IXMLTNFe, NFe, "NFe")
  NFEDOM_CHILD(IXMLTProtNFe, ProtNFe, "protNFe")
NFEDOM_END

// A new document holding <?xml version="1.0"?> and an empty "nfeProc" that
// declares the NF-e namespace as its default namespace.
IXMLTNfeProc NewnfeProc();

// The root of a parsed document of any layout version (versao is not looked
// at). A document without a root gets an empty "nfeProc" as NewnfeProc makes
// it; a root of another name, without a namespace or in another namespace
// (compared without regard to case) fails with "Interface not supported".
IXMLTNfeProc GetnfeProc(const nfedom::DocumentPtr& doc);
// Parses `xmlText` (nfedom::ParseDocument) and binds its root.
IXMLTNfeProc GetnfeProc(const std::string& xmlText);

}  // namespace procNFe_v310
