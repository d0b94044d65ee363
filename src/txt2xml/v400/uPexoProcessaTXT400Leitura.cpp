// The reader of TProcessaTXT400: one pass over the TXT lines, each record
// stored in the auxiliary document by the handler of its id. The records
// layout 3.10 reads alike come from the shared table; these are the 4.00
// ones.

#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "txt2xml/interno/uLeituraTXTComuns.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace procNFe_v400;

TProcessaTXT400::TProcessaTXT400() : FNfeAux400(NewnfeProc()) {}

namespace {

using L = TLeituraTXT<IXMLInfNFe>;

// A place of layout 4.00 names its receiver and contacts too.
void LeLocal400(const L& l, const std::string& linha, const IXMLTLocal& local) {
  LeLocal(l, linha, local);
  using G = IXMLTLocal;
  l.Le(linha, local,
       {CAMPO("XNome", XNome), CAMPO("CEP", CEP), CAMPO("CPais", CPais), CAMPO("XPais", XPais),
        CAMPO("Fone", Fone), CAMPO("Email", Email), CAMPO("IE", IE)});
}

// Record id to handler. A line whose id is missing here (0000, 1000, 3008,
// 10501, an empty line, any other text) is passed over.
const TRegistrosTXT<L>& Registros() {
  static const TRegistrosTXT<L> registros = [] {
    TRegistrosTXT<L> tabela = {
        {"2100",
         [](L& l, const std::string& linha) {
           using G = IXMLIde;
           l.Le(linha, l.inf.Ide(), {CAMPO("cUF", CUF),
                                     CAMPO("cNF", CNF),
                                     CAMPO("natOp", NatOp),
                                     CAMPO("mod", Mod_),
                                     CAMPO("serie", Serie),
                                     CAMPO("nNF", NNF),
                                     CAMPO("dhEmi", DhEmi),
                                     CAMPO("dhSaiEnt", DhSaiEnt),
                                     CAMPO("tpNF", TpNF),
                                     CAMPO("idDest", IdDest),
                                     CAMPO("cMunFG", CMunFG),
                                     CAMPO("tpImp", TpImp),
                                     CAMPO("tpEmis", TpEmis),
                                     CAMPO("cDV", CDV),
                                     CAMPO("tpAmb", TpAmb),
                                     CAMPO("finNFe", FinNFe),
                                     CAMPO("indFinal", IndFinal),
                                     CAMPO("indPres", IndPres),
                                     CAMPO("procEmi", ProcEmi),
                                     CAMPO("verProc", VerProc),
                                     CAMPO("IndIntermed", IndIntermed)});
         }},
        {"2400", [](L& l, const std::string& linha) { LeLocal400(l, linha, l.inf.Retirada()); }},
        {"2500", [](L& l, const std::string& linha) { LeLocal400(l, linha, l.inf.Entrega()); }},
        {"3000",
         [](L& l, const std::string& linha) {
           const auto prod = l.AbreItem();
           using G = IXMLProd;
           l.Le(linha, prod,
                {CAMPO("cProd", CProd), CAMPO("cEAN", CEAN), CAMPO("xProd", XProd),
                 CAMPO("NCM", NCM)});
           LeNVE(l.Campo(linha, "NVE"), prod.NVE());
           l.Le(
               linha, prod,
               {CAMPO("CEST", CEST),     CAMPO("indEscala", IndEscala), CAMPO("CNPJFAB", CNPJFab),
                CAMPO("cBenef", CBenef), CAMPO("EXTIPI", EXTIPI),       CAMPO("CFOP", CFOP),
                CAMPO("uCom", UCom),     CAMPO("qCom", QCom),           CAMPO("vUnCom", VUnCom),
                CAMPO("vProd", VProd),   CAMPO("cEANTrib", CEANTrib),   CAMPO("uTrib", UTrib),
                CAMPO("qTrib", QTrib),   CAMPO("vUnTrib", VUnTrib),     CAMPO("vFrete", VFrete),
                CAMPO("vSeg", VSeg),     CAMPO("vDesc", VDesc),         CAMPO("vOutro", VOutro),
                CAMPO("indTot", IndTot), CAMPO("xPed", XPed),           CAMPO("nItemPed", NItemPed),
                CAMPO("nFCI", NFCI)});
         }},
        {"3020",
         [](L& l, const std::string& linha) {
           using G = IXMLMed;
           l.Le(linha, l.Item().Prod().Med(),
                {CAMPO("CProdANVISA", CProdANVISA), CAMPO("VPMC", VPMC),
                 CAMPO("xMotivoIsencao", XMotivoIsencao)});
         }},
        {"3040",
         [](L& l, const std::string& linha) {
           using G = IXMLComb;
           l.Le(linha, l.Item().Prod().Comb(),
                {CAMPO("cProdANP", CProdANP), CAMPO("descANP", DescANP), CAMPO("pGLP", PGLP),
                 CAMPO("pGNn", PGNn), CAMPO("pGNi", PGNi), CAMPO("vPart", VPart),
                 CAMPO("CODIF", CODIF), CAMPO("qTemp", QTemp), CAMPO("UFCons", UFCons)});
         }},
        {"3042",
         [](L& l, const std::string& linha) {
           using G = IXMLEncerrante;
           l.Le(linha, l.Item().Prod().Comb().Encerrante(),
                {CAMPO("nBico", NBico), CAMPO("nBomba", NBomba), CAMPO("nTanque", NTanque),
                 CAMPO("vEncIni", VEncIni), CAMPO("vEncFin", VEncFin)});
         }},
        {"3100",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS00;
           l.Le(linha, l.ICMS().ICMS00(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
                 CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("pFCP", PFCP),
                 CAMPO("vFPC", VFCP)});
         }},
        {"3103",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS10;
           l.Le(linha, l.ICMS().ICMS10(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
                 CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP),
                 CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP), CAMPO("modBCST", ModBCST),
                 CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
                 CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
                 CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
         }},
        {"3106",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS20;
           l.Le(linha, l.ICMS().ICMS20(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC),
                 CAMPO("pRedBC", PRedBC), CAMPO("vBC", VBC), CAMPO("pICMS", PICMS),
                 CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP),
                 CAMPO("vFCP", VFCP), CAMPO("vICMSDeson", VICMSDeson),
                 CAMPO("motDesICMS", MotDesICMS)});
         }},
        {"3110",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS30;
           l.Le(linha, l.ICMS().ICMS30(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBCST", ModBCST),
                 CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
                 CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
                 CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST), CAMPO("vICMSDeson", VICMSDeson),
                 CAMPO("motDesICMS", MotDesICMS)});
         }},
        {"3116",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS51;
           l.Le(linha, l.ICMS().ICMS51(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC),
                 CAMPO("pRedBC", PRedBC), CAMPO("vBC", VBC), CAMPO("pICMS", PICMS),
                 CAMPO("vICMSOp", VICMSOp), CAMPO("pDif", PDif), CAMPO("vICMSDif", VICMSDif),
                 CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP),
                 CAMPO("vFCP", VFCP)});
         }},
        {"3120",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS60;
           l.Le(linha, l.ICMS().ICMS60(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vBCSTRet", VBCSTRet),
                 CAMPO("percST", PST), CAMPO("vICMSSTRet", VICMSSTRet),
                 CAMPO("vBCFCPSTRet", VBCFCPSTRet), CAMPO("pFCPSTRet", PFCPSTRet),
                 CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pRedBCEfet", PRedBCEfet),
                 CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
                 CAMPO("vICMSEfet", VICMSEfet), CAMPO("vICMSSubstituto", VICMSSubstituto)});
         }},
        {"3123",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS70;
           l.Le(linha, l.ICMS().ICMS70(),
                {CAMPO("orig", Orig),
                 CAMPO("CST", CST),
                 CAMPO("modBC", ModBC),
                 CAMPO("pRedBC", PRedBC),
                 CAMPO("vBC", VBC),
                 CAMPO("pICMS", PICMS),
                 CAMPO("vICMS", VICMS),
                 CAMPO("vBCFCP", VBCFCP),
                 CAMPO("pFCP", PFCP),
                 CAMPO("vFCP", VFCP),
                 CAMPO("modBCST", ModBCST),
                 CAMPO("pMVAST", PMVAST),
                 CAMPO("pRedBCST", PRedBCST),
                 CAMPO("vBCST", VBCST),
                 CAMPO("pICMSST", PICMSST),
                 CAMPO("vICMSST", VICMSST),
                 CAMPO("vBCFCPST", VBCFCPST),
                 CAMPO("pFCPST", PFCPST),
                 CAMPO("vFCPST", VFCPST),
                 CAMPO("vICMSDeson", VICMSDeson),
                 CAMPO("motDesICMS", MotDesICMS)});
         }},
        {"3127",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS90;
           l.Le(linha, l.ICMS().ICMS90(),
                {CAMPO("modBC", ModBC), CAMPO("vBC", VBC), CAMPO("pRedBC", PRedBC),
                 CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP),
                 CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP)});
         }},
        {"3128",
         [](L& l, const std::string& linha) {
           using G = IXMLICMS90;
           l.Le(linha, l.ICMS().ICMS90(),
                {CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
                 CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
                 CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
         }},
        {"3130",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSPart;
           l.Le(linha, l.ICMS().ICMSPart(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
                 CAMPO("pRedBC", PRedBC), CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS),
                 CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
                 CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
                 CAMPO("pBCOp", PBCOp), CAMPO("UFST", UFST), CAMPO("vBCFCPST", VBCFCPST),
                 CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
         }},
        {"3133",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSST;
           l.Le(linha, l.ICMS().ICMSST(),
                {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vBCSTRet", VBCSTRet),
                 CAMPO("vICMSSTRet", VICMSSTRet), CAMPO("vBCSTDest", VBCSTDest),
                 CAMPO("vICMSSTDest", VICMSSTDest), CAMPO("vBCFCPSTRet", VBCFCPSTRet),
                 CAMPO("pFCPSTRet", PFCPSTRet), CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pST", PST),
                 CAMPO("vICMSSubstituto", VICMSSubstituto), CAMPO("pRedBCEfet", PRedBCEfet),
                 CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
                 CAMPO("vICMSEfet", VICMSEfet)});
         }},
        {"3143",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSSN201;
           l.Le(linha, l.ICMS().ICMSSN201(),
                {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("modBCST", ModBCST),
                 CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
                 CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
                 CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST), CAMPO("pCredSN", PCredSN),
                 CAMPO("vCredICMSSN", VCredICMSSN)});
         }},
        {"3146",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSSN202;
           l.Le(linha, l.ICMS().ICMSSN202(),
                {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("modBCST", ModBCST),
                 CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
                 CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
                 CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
         }},
        {"3150",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSSN500;
           l.Le(linha, l.ICMS().ICMSSN500(),
                {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("vBCSTRet", VBCSTRet),
                 CAMPO("pST", PST), CAMPO("vICMSSTRet", VICMSSTRet),
                 CAMPO("vBCFCPSTRet", VBCFCPSTRet), CAMPO("pFCPSTRet", PFCPSTRet),
                 CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pRedBCEfet", PRedBCEfet),
                 CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
                 CAMPO("vICMSEfet", VICMSEfet), CAMPO("vICMSSubstituto", VICMSSubstituto)});
         }},
        {"3155",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSSN900;
           l.Le(linha, l.ICMS().ICMSSN900(),
                {CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
                 CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
                 CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
         }},
        {"3180",
         [](L& l, const std::string& linha) {
           using G = IXMLTIpi;
           l.Le(linha, l.Imposto().IPI(),
                {CAMPO("CNPJProd", CNPJProd), CAMPO("cSelo", CSelo), CAMPO("qSelo", QSelo),
                 CAMPO("cEnq", CEnq)});
         }},
        {"3450",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSUFDest;
           l.Le(linha, l.Imposto().ICMSUFDest(),
                {CAMPO("vBCUFDest", VBCUFDest), CAMPO("vBCFCPUFDest", VBCFCPUFDest),
                 CAMPO("pFCPUFDest", PFCPUFDest), CAMPO("pICMSUFDest", PICMSUFDest),
                 CAMPO("pICMSInter", PICMSInter), CAMPO("pICMSInterPart", PICMSInterPart),
                 CAMPO("vFCPUFDest", VFCPUFDest), CAMPO("vICMSUFDest", VICMSUFDest),
                 CAMPO("vICMSUFRemet", VICMSUFRemet)});
         }},
        {"4000",
         [](L& l, const std::string& linha) {
           using G = IXMLICMSTot;
           l.Le(linha, l.inf.Total().ICMSTot(),
                {CAMPO("vBC", VBC),
                 CAMPO("vICMS", VICMS),
                 CAMPO("vICMSDeson", VICMSDeson),
                 CAMPO("vFCPUFDest", VFCPUFDest),
                 CAMPO("vICMSUFDest", VICMSUFDest),
                 CAMPO("vICMSUFRemet", VICMSUFRemet),
                 CAMPO("vFCP", VFCP),
                 CAMPO("vBCST", VBCST),
                 CAMPO("vST", VST),
                 CAMPO("vFCPST", VFCPST),
                 CAMPO("vFCPSTRet", VFCPSTRet),
                 CAMPO("vProd", VProd),
                 CAMPO("vFrete", VFrete),
                 CAMPO("vSeg", VSeg),
                 CAMPO("vDesc", VDesc),
                 CAMPO("vII", VII),
                 CAMPO("vIPI", VIPI),
                 CAMPO("vIPIDevol", VIPIDevol),
                 CAMPO("vPIS", VPIS),
                 CAMPO("vCOFINS", VCOFINS),
                 CAMPO("vOutro", VOutro),
                 CAMPO("vNF", VNF),
                 CAMPO("vTotTrib", VTotTrib)});
         }},
        {"6500",
         [](L& l, const std::string& linha) { l.inf.Pag().SetVTroco(l.Campo(linha, "vTroco")); }},
        {"6510",
         [](L& l, const std::string& linha) {
           auto detPag = l.inf.Pag().DetPag().Add();
           ++l.iLcPag;
           using G = IXMLDetPag;
           l.Le(linha, detPag,
                {CAMPO("indPag", IndPag), CAMPO("tPag", TPag), CAMPO("xPag", XPag),
                 CAMPO("vPag", VPag)});
         }},
        // A card before the first payment detail has nowhere to go: dropped.
        {"6550",
         [](L& l, const std::string& linha) {
           if (l.iLcPag == -1) return;
           using G = IXMLCard;
           l.Le(linha, l.inf.Pag().DetPag().Get_Item(l.iLcPag).Card(),
                {CAMPO("tpIntegra", TpIntegra), CAMPO("CNPJ", CNPJ), CAMPO("tBand", TBand),
                 CAMPO("cAut", CAut)});
         }},
        {"6600",
         [](L& l, const std::string& linha) {
           using G = IXMLInfIntermed;
           l.Le(linha, l.inf.InfIntermed(),
                {CAMPO("CNPJ", CNPJ), CAMPO("IdCadIntTran", IdCadIntTran)});
         }},
        {"9800",
         [](L& l, const std::string& linha) {
           using G = IXMLTInfRespTec;
           l.Le(linha, l.inf.InfRespTec(),
                {CAMPO("CNPJ", CNPJ), CAMPO("xContato", XContato), CAMPO("email", Email),
                 CAMPO("fone", Fone), CAMPO("idCSRT", IdCSRT), CAMPO("hashCSRT", HashCSRT)});
         }},
    };
    RegistrosComuns(tabela);
    return tabela;
  }();
  return registros;
}

}  // namespace

bool TProcessaTXT400::MontaXml400() {
  L leitura{QzevTxtEnvio400(), FNfeAux400.NFe().InfNFe()};
  GravaLog("Inicio da leitura do TXT");
  if (!LeRegistros(Registros(), leitura)) {
    GravaLog("Erro Monta XML 4.00: [" + CStat() + "-" + XMotivo() + "]");
    return false;
  }
  GravaLog("Fim da leitura do TXT");
  return MontaNota400();
}
