// The reader of TProcessaTXT400: one pass over the TXT lines, each record
// stored in the auxiliary document by the handler of its id.

#include <stdexcept>
#include <unordered_map>

#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "txt2xml/uRegraCopia.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace procNFe_v400;

TProcessaTXT400::TProcessaTXT400() : FNfeAux400(NewnfeProc()) {}

namespace {

const TLayoutTxt& Layout() { return QzevTxtEnvio400(); }

// The state of one pass: the auxiliary infNFe and the indexes through which
// child records find the entry a former record opened (-1: none yet).
struct TLeitura400 {
  IXMLInfNFe inf;
  int iLcItem = -1;       // the det the last 3000 added
  int iLcDI = -1;         // the DI the last 3001 added to the current item
  int iLcDetExport = -1;  // the detExport the last 3005 added to the current item
  int iLcVol = -1;        // the vol the last 5700 added
  int iLcPag = -1;        // the detPag the last 6510 added

  std::string Campo(const std::string& linha, const char* nome) const {
    return RetornaValorCampo(Layout(), linha, nome, ';');
  }
  // The current item; before the first 3000 the list refuses index -1 and
  // the reading ends.
  IXMLDet Item() const { return inf.Det().Get_Item(iLcItem); }
  IXMLImposto Imposto() const { return Item().Imposto(); }
  IXMLICMS ICMS() const { return Item().Imposto().ICMS(); }
};

template <class G>
void Le(const std::string& linha, const G& grupo, std::initializer_list<TCampoTxt<G>> campos) {
  Preenche(Layout(), linha, grupo, campos);
}

// NVE codes travel in one field joined by "##": each "##", left to right and
// without overlap, ends a code; empty codes are kept.
void LeNVE(const std::string& valor, const IXMLNVEList& nve) {
  if (valor.empty()) return;
  std::string separado;
  for (size_t i = 0; i < valor.size(); ++i) {
    if (valor[i] == '#' && i + 1 < valor.size() && valor[i + 1] == '#') {
      separado += ';';
      ++i;
    } else {
      separado += valor[i];
    }
  }
  int codigos = 1;
  for (char c : separado) codigos += c == ';';
  for (int posicao = 1; posicao <= codigos; ++posicao) {
    nve.Add(SeparaCampos(separado, posicao, ';'));
  }
}

// A number of more than 11 characters is a CNPJ, any other a CPF.
template <class G>
void LeCnpjOuCpf(const G& grupo, const std::string& numero) {
  if (numero.size() > 11) {
    grupo.SetCNPJ(numero);
  } else {
    grupo.SetCPF(numero);
  }
}

void LeLocal(const std::string& linha, const IXMLTLocal& local) {
  using G = IXMLTLocal;
  Le(linha, local,
     {CAMPO("CNPJ_CPF", CNPJ), CAMPO("xLgr", XLgr), CAMPO("nro", Nro), CAMPO("xCpl", XCpl),
      CAMPO("xBairro", XBairro), CAMPO("cMun", CMun), CAMPO("xMun", XMun), CAMPO("UF", UF),
      CAMPO("XNome", XNome), CAMPO("CEP", CEP), CAMPO("CPais", CPais), CAMPO("XPais", XPais),
      CAMPO("Fone", Fone), CAMPO("Email", Email), CAMPO("IE", IE)});
}

template <class E>
void LeEndereco(const std::string& linha, const E& endereco) {
  using G = E;
  Le(linha, endereco,
     {CAMPO("xLgr", XLgr), CAMPO("nro", Nro), CAMPO("xCpl", XCpl), CAMPO("xBairro", XBairro),
      CAMPO("cMun", CMun), CAMPO("xMun", XMun), CAMPO("UF", UF), CAMPO("CEP", CEP),
      CAMPO("cPais", CPais), CAMPO("xPais", XPais), CAMPO("fone", Fone)});
}

using TRegistro = void (*)(TLeitura400&, const std::string&);

// Record id to handler. Ids compare exactly; a line whose id is missing here
// (0000, 1000, 3008, 10501, an empty line, any other text) is passed over.
const std::unordered_map<std::string, TRegistro>& Registros() {
  static const std::unordered_map<std::string, TRegistro> registros = {
      // ---- Frame ----
      {"2000",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.SetVersao(l.Campo(linha, "versao"));
         l.inf.SetId(l.Campo(linha, "Id"));
       }},

      // ---- Identification and referenced documents ----
      {"2100",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLIde;
         Le(linha, l.inf.Ide(),
            {CAMPO("cUF", CUF), CAMPO("cNF", CNF), CAMPO("natOp", NatOp), CAMPO("mod", Mod_),
             CAMPO("serie", Serie), CAMPO("nNF", NNF), CAMPO("dhEmi", DhEmi),
             CAMPO("dhSaiEnt", DhSaiEnt), CAMPO("tpNF", TpNF), CAMPO("idDest", IdDest),
             CAMPO("cMunFG", CMunFG), CAMPO("tpImp", TpImp), CAMPO("tpEmis", TpEmis),
             CAMPO("cDV", CDV), CAMPO("tpAmb", TpAmb), CAMPO("finNFe", FinNFe),
             CAMPO("indFinal", IndFinal), CAMPO("indPres", IndPres), CAMPO("procEmi", ProcEmi),
             CAMPO("verProc", VerProc), CAMPO("IndIntermed", IndIntermed)});
       }},
      // Each reference record is one NFref entry of its own.
      {"2110",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Ide().NFref().Add().SetRefNFe(l.Campo(linha, "refNFe"));
       }},
      {"2120",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLRefNF;
         Le(linha, l.inf.Ide().NFref().Add().RefNF(),
            {CAMPO("cUF", CUF), CAMPO("AAMM", AAMM), CAMPO("CNPJ", CNPJ), CAMPO("mod", Mod_),
             CAMPO("serie", Serie), CAMPO("nNF", NNF)});
       }},
      {"2130",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLRefNFP;
         auto refNFP = l.inf.Ide().NFref().Add().RefNFP();
         Le(linha, refNFP, {CAMPO("cUF", CUF), CAMPO("AAMM", AAMM)});
         LeCnpjOuCpf(refNFP, l.Campo(linha, "CNPJ_CPF"));
         Le(linha, refNFP,
            {CAMPO("IE", IE), CAMPO("mod", Mod_), CAMPO("serie", Serie), CAMPO("nNF", NNF)});
       }},
      {"2140",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Ide().NFref().Add().SetRefCTe(l.Campo(linha, "refCTe"));
       }},
      {"2150",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLRefECF;
         Le(linha, l.inf.Ide().NFref().Add().RefECF(),
            {CAMPO("mod", Mod_), CAMPO("nECF", NECF), CAMPO("nCOO", NCOO)});
       }},
      {"2180",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLIde;
         Le(linha, l.inf.Ide(), {CAMPO("dhCont", DhCont), CAMPO("xJust", XJust)});
       }},

      // ---- Issuer, addressee and places ----
      {"2200",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLEmit;
         auto emit = l.inf.Emit();
         LeCnpjOuCpf(emit, l.Campo(linha, "CNPJ_CPF"));
         Le(linha, emit,
            {CAMPO("xNome", XNome), CAMPO("xFant", XFant), CAMPO("IE", IE), CAMPO("IEST", IEST),
             CAMPO("IM", IM), CAMPO("CNAE", CNAE), CAMPO("CRT", CRT)});
       }},
      {"2210",
       [](TLeitura400& l, const std::string& linha) { LeEndereco(linha, l.inf.Emit().EnderEmit()); }},
      {"2250",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLAvulsa;
         auto avulsa = l.inf.Avulsa();
         // An empty CNPJ keeps the one an earlier 2250 stored.
         std::string cnpj = l.Campo(linha, "CNPJ");
         if (!cnpj.empty()) avulsa.SetCNPJ(cnpj);
         Le(linha, avulsa,
            {CAMPO("xOrgao", XOrgao), CAMPO("matr", Matr), CAMPO("xAgente", XAgente),
             CAMPO("fone", Fone), CAMPO("UF", UF), CAMPO("nDAR", NDAR), CAMPO("dEmi", DEmi),
             CAMPO("vDAR", VDAR), CAMPO("repEmi", RepEmi), CAMPO("dPag", DPag)});
       }},
      // The addressee's identification is kept in CNPJ whatever its kind;
      // the builder tells CNPJ, CPF and foreign id apart.
      {"2300",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLDest;
         Le(linha, l.inf.Dest(),
            {CAMPO("CNPJ_CPF_idEstrangeiro", CNPJ), CAMPO("xNome", XNome),
             CAMPO("indIEDest", IndIEDest), CAMPO("IE", IE), CAMPO("ISUF", ISUF), CAMPO("IM", IM),
             CAMPO("email", Email)});
       }},
      {"2310",
       [](TLeitura400& l, const std::string& linha) { LeEndereco(linha, l.inf.Dest().EnderDest()); }},
      {"2400",
       [](TLeitura400& l, const std::string& linha) { LeLocal(linha, l.inf.Retirada()); }},
      {"2500",
       [](TLeitura400& l, const std::string& linha) { LeLocal(linha, l.inf.Entrega()); }},
      {"2550",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.AutXML().Add().SetCNPJ(l.Campo(linha, "CNPJ_CPF"));
       }},

      // ---- Item product, import and export data ----
      {"3000",
       [](TLeitura400& l, const std::string& linha) {
         // The volume index is left alone: volumes belong to transp, not to
         // the item.
         ++l.iLcItem;
         l.iLcDI = -1;
         l.iLcDetExport = -1;
         l.inf.Det().Add();
         auto item = l.Item();
         item.SetNItem(std::to_string(l.iLcItem + 1));
         using G = IXMLProd;
         auto prod = item.Prod();
         Le(linha, prod,
            {CAMPO("cProd", CProd), CAMPO("cEAN", CEAN), CAMPO("xProd", XProd), CAMPO("NCM", NCM)});
         LeNVE(l.Campo(linha, "NVE"), prod.NVE());
         Le(linha, prod,
            {CAMPO("CEST", CEST), CAMPO("indEscala", IndEscala), CAMPO("CNPJFAB", CNPJFab),
             CAMPO("cBenef", CBenef), CAMPO("EXTIPI", EXTIPI), CAMPO("CFOP", CFOP),
             CAMPO("uCom", UCom), CAMPO("qCom", QCom), CAMPO("vUnCom", VUnCom),
             CAMPO("vProd", VProd), CAMPO("cEANTrib", CEANTrib), CAMPO("uTrib", UTrib),
             CAMPO("qTrib", QTrib), CAMPO("vUnTrib", VUnTrib), CAMPO("vFrete", VFrete),
             CAMPO("vSeg", VSeg), CAMPO("vDesc", VDesc), CAMPO("vOutro", VOutro),
             CAMPO("indTot", IndTot), CAMPO("xPed", XPed), CAMPO("nItemPed", NItemPed),
             CAMPO("nFCI", NFCI)});
       }},
      {"3001",
       [](TLeitura400& l, const std::string& linha) {
         auto di = l.Item().Prod().DI().Add();
         ++l.iLcDI;
         using G = IXMLDI;
         Le(linha, di,
            {CAMPO("nDI", NDI), CAMPO("dDi", DDI), CAMPO("xLocDesemb", XLocDesemb),
             CAMPO("UFDesemb", UFDesemb), CAMPO("dDesemb", DDesemb),
             CAMPO("tpViaTransp", TpViaTransp), CAMPO("vAFRMMM", VAFRMM),
             CAMPO("tpIntermedio", TpIntermedio), CAMPO("CNPJ", CNPJ),
             CAMPO("UFTerceiro", UFTerceiro), CAMPO("cExportador", CExportador)});
       }},
      {"3002",
       [](TLeitura400& l, const std::string& linha) {
         if (l.iLcDI == -1) return;
         using G = IXMLAdi;
         Le(linha, l.Item().Prod().DI().Get_Item(l.iLcDI).Adi().Add(),
            {CAMPO("nAdicao", NAdicao), CAMPO("nSeqAdic", NSeqAdic),
             CAMPO("cFabricante", CFabricante), CAMPO("vDescDI", VDescDI), CAMPO("nDraw", NDraw)});
       }},
      {"3005",
       [](TLeitura400& l, const std::string& linha) {
         auto detExport = l.Item().Prod().DetExport().Add();
         ++l.iLcDetExport;
         detExport.SetNDraw(l.Campo(linha, "nDraw"));
       }},
      {"3007",
       [](TLeitura400& l, const std::string& linha) {
         if (l.iLcDetExport == -1) return;
         using G = IXMLExportInd;
         Le(linha, l.Item().Prod().DetExport().Get_Item(l.iLcDetExport).ExportInd(),
            {CAMPO("nRE", NRE), CAMPO("chNFe", ChNFe), CAMPO("qExport", QExport)});
       }},

      // ---- Specific products and item complements ----
      {"3010",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLVeicProd;
         Le(linha, l.Item().Prod().VeicProd(),
            {CAMPO("tpOp", TpOp), CAMPO("chassi", Chassi), CAMPO("cCor", CCor),
             CAMPO("xCor", XCor), CAMPO("pot", Pot), CAMPO("cilin", Cilin),
             CAMPO("pesoL", PesoL), CAMPO("pesoB", PesoB), CAMPO("nSerie", NSerie),
             CAMPO("tpComb", TpComb), CAMPO("nMotor", NMotor), CAMPO("CMT", CMT),
             CAMPO("dist", Dist), CAMPO("anoMod", AnoMod), CAMPO("anoFab", AnoFab),
             CAMPO("tpPint", TpPint), CAMPO("tpVeic", TpVeic), CAMPO("espVeic", EspVeic),
             CAMPO("VIN", VIN), CAMPO("condVeic", CondVeic), CAMPO("cMod", CMod),
             CAMPO("cCorDENATRAN", CCorDENATRAN), CAMPO("lota", Lota), CAMPO("tpRest", TpRest)});
       }},
      {"3020",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLMed;
         Le(linha, l.Item().Prod().Med(),
            {CAMPO("CProdANVISA", CProdANVISA), CAMPO("VPMC", VPMC),
             CAMPO("xMotivoIsencao", XMotivoIsencao)});
       }},
      {"3030",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLArma;
         Le(linha, l.Item().Prod().Arma().Add(),
            {CAMPO("tpArma", TpArma), CAMPO("nSerie", NSerie), CAMPO("nCano", NCano),
             CAMPO("descr", Descr)});
       }},
      {"3040",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLComb;
         Le(linha, l.Item().Prod().Comb(),
            {CAMPO("cProdANP", CProdANP), CAMPO("descANP", DescANP), CAMPO("pGLP", PGLP),
             CAMPO("pGNn", PGNn), CAMPO("pGNi", PGNi), CAMPO("vPart", VPart),
             CAMPO("CODIF", CODIF), CAMPO("qTemp", QTemp), CAMPO("UFCons", UFCons)});
       }},
      {"3041",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCIDE;
         Le(linha, l.Item().Prod().Comb().CIDE(),
            {CAMPO("qBCprod", QBCProd), CAMPO("vAliqProd", VAliqProd), CAMPO("vCIDE", VCIDE)});
       }},
      {"3042",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLEncerrante;
         Le(linha, l.Item().Prod().Comb().Encerrante(),
            {CAMPO("nBico", NBico), CAMPO("nBomba", NBomba), CAMPO("nTanque", NTanque),
             CAMPO("vEncIni", VEncIni), CAMPO("vEncFin", VEncFin)});
       }},
      {"3050",
       [](TLeitura400& l, const std::string& linha) {
         l.Item().Prod().SetNRECOPI(l.Campo(linha, "nRECOPI"));
       }},
      {"3090",
       [](TLeitura400& l, const std::string& linha) {
         l.Imposto().SetVTotTrib(l.Campo(linha, "vTotTrib"));
       }},
      {"3500",
       [](TLeitura400& l, const std::string& linha) {
         l.Item().ImpostoDevol().SetPDevol(l.Campo(linha, "pDevol"));
       }},
      {"3501",
       [](TLeitura400& l, const std::string& linha) {
         l.Item().ImpostoDevol().IPI().SetVIPIDevol(l.Campo(linha, "vIPIDevol"));
       }},
      {"3600",
       [](TLeitura400& l, const std::string& linha) {
         l.Item().SetInfAdProd(l.Campo(linha, "infAdProd"));
       }},

      // ---- ICMS of the normal regime ----
      {"3100",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS00;
         Le(linha, l.ICMS().ICMS00(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
             CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("pFCP", PFCP),
             CAMPO("vFPC", VFCP)});
       }},
      {"3103",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS10;
         Le(linha, l.ICMS().ICMS10(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
             CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP),
             CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP), CAMPO("modBCST", ModBCST),
             CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
             CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
             CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3106",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS20;
         Le(linha, l.ICMS().ICMS20(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC),
             CAMPO("pRedBC", PRedBC), CAMPO("vBC", VBC), CAMPO("pICMS", PICMS),
             CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP),
             CAMPO("vFCP", VFCP), CAMPO("vICMSDeson", VICMSDeson),
             CAMPO("motDesICMS", MotDesICMS)});
       }},
      {"3110",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS30;
         Le(linha, l.ICMS().ICMS30(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBCST", ModBCST),
             CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
             CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
             CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST), CAMPO("vICMSDeson", VICMSDeson),
             CAMPO("motDesICMS", MotDesICMS)});
       }},
      {"3113",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS40;
         Le(linha, l.ICMS().ICMS40(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vICMSDeson", VICMSDeson),
             CAMPO("motDesICMS", MotDesICMS)});
       }},
      {"3116",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS51;
         Le(linha, l.ICMS().ICMS51(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC),
             CAMPO("pRedBC", PRedBC), CAMPO("vBC", VBC), CAMPO("pICMS", PICMS),
             CAMPO("vICMSOp", VICMSOp), CAMPO("pDif", PDif), CAMPO("vICMSDif", VICMSDif),
             CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP),
             CAMPO("vFCP", VFCP)});
       }},
      {"3120",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS60;
         Le(linha, l.ICMS().ICMS60(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vBCSTRet", VBCSTRet),
             CAMPO("percST", PST), CAMPO("vICMSSTRet", VICMSSTRet),
             CAMPO("vBCFCPSTRet", VBCFCPSTRet), CAMPO("pFCPSTRet", PFCPSTRet),
             CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pRedBCEfet", PRedBCEfet),
             CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
             CAMPO("vICMSEfet", VICMSEfet), CAMPO("vICMSSubstituto", VICMSSubstituto)});
       }},
      {"3123",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS70;
         Le(linha, l.ICMS().ICMS70(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC),
             CAMPO("pRedBC", PRedBC), CAMPO("vBC", VBC), CAMPO("pICMS", PICMS),
             CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP),
             CAMPO("vFCP", VFCP), CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST),
             CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST),
             CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST),
             CAMPO("vFCPST", VFCPST), CAMPO("vICMSDeson", VICMSDeson),
             CAMPO("motDesICMS", MotDesICMS)});
       }},
      // 3126, 3127 and 3128 fill disjoint parts of one ICMS90.
      {"3126",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS90;
         Le(linha, l.ICMS().ICMS90(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vICMSDeson", VICMSDeson),
             CAMPO("motDesICMS", MotDesICMS)});
       }},
      {"3127",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS90;
         Le(linha, l.ICMS().ICMS90(),
            {CAMPO("modBC", ModBC), CAMPO("vBC", VBC), CAMPO("pRedBC", PRedBC),
             CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("vBCFCP", VBCFCP),
             CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP)});
       }},
      {"3128",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMS90;
         Le(linha, l.ICMS().ICMS90(),
            {CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
             CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
             CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3130",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSPart;
         Le(linha, l.ICMS().ICMSPart(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
             CAMPO("pRedBC", PRedBC), CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS),
             CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
             CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
             CAMPO("pBCOp", PBCOp), CAMPO("UFST", UFST), CAMPO("vBCFCPST", VBCFCPST),
             CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3133",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSST;
         Le(linha, l.ICMS().ICMSST(),
            {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vBCSTRet", VBCSTRet),
             CAMPO("vICMSSTRet", VICMSSTRet), CAMPO("vBCSTDest", VBCSTDest),
             CAMPO("vICMSSTDest", VICMSSTDest), CAMPO("vBCFCPSTRet", VBCFCPSTRet),
             CAMPO("pFCPSTRet", PFCPSTRet), CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pST", PST),
             CAMPO("vICMSSubstituto", VICMSSubstituto), CAMPO("pRedBCEfet", PRedBCEfet),
             CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
             CAMPO("vICMSEfet", VICMSEfet)});
       }},

      // ---- ICMS of the Simples Nacional ----
      {"3136",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN101;
         Le(linha, l.ICMS().ICMSSN101(),
            {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("pCredSN", PCredSN),
             CAMPO("vCredICMSSN", VCredICMSSN)});
       }},
      {"3140",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN102;
         Le(linha, l.ICMS().ICMSSN102(), {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN)});
       }},
      {"3143",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN201;
         Le(linha, l.ICMS().ICMSSN201(),
            {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("modBCST", ModBCST),
             CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
             CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
             CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST), CAMPO("pCredSN", PCredSN),
             CAMPO("vCredICMSSN", VCredICMSSN)});
       }},
      {"3146",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN202;
         Le(linha, l.ICMS().ICMSSN202(),
            {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("modBCST", ModBCST),
             CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
             CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vBCFCPST", VBCFCPST),
             CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3150",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN500;
         Le(linha, l.ICMS().ICMSSN500(),
            {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("vBCSTRet", VBCSTRet),
             CAMPO("pST", PST), CAMPO("vICMSSTRet", VICMSSTRet),
             CAMPO("vBCFCPSTRet", VBCFCPSTRet), CAMPO("pFCPSTRet", PFCPSTRet),
             CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pRedBCEfet", PRedBCEfet),
             CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
             CAMPO("vICMSEfet", VICMSEfet), CAMPO("vICMSSubstituto", VICMSSubstituto)});
       }},
      // 3153 to 3156 fill disjoint parts of one ICMSSN900.
      {"3153",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN900;
         Le(linha, l.ICMS().ICMSSN900(), {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN)});
       }},
      {"3154",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN900;
         Le(linha, l.ICMS().ICMSSN900(),
            {CAMPO("modBC", ModBC), CAMPO("vBC", VBC), CAMPO("pRedBC", PRedBC),
             CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS)});
       }},
      {"3155",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN900;
         Le(linha, l.ICMS().ICMSSN900(),
            {CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
             CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
             CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3156",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSSN900;
         Le(linha, l.ICMS().ICMSSN900(),
            {CAMPO("pCredSN", PCredSN), CAMPO("vCredICMSSN", VCredICMSSN)});
       }},

      // ---- IPI, II, ISSQN, PIS, COFINS and interstate ICMS ----
      {"3180",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLTIpi;
         Le(linha, l.Imposto().IPI(),
            {CAMPO("CNPJProd", CNPJProd), CAMPO("cSelo", CSelo), CAMPO("qSelo", QSelo),
             CAMPO("cEnq", CEnq)});
       }},
      {"3181",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLIPITrib;
         Le(linha, l.Imposto().IPI().IPITrib(),
            {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pIPI", PIPI), CAMPO("vIPI", VIPI)});
       }},
      {"3182",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLIPITrib;
         Le(linha, l.Imposto().IPI().IPITrib(),
            {CAMPO("CST", CST), CAMPO("qUnid", QUnid), CAMPO("vUnid", VUnid),
             CAMPO("vIPI", VIPI)});
       }},
      {"3190",
       [](TLeitura400& l, const std::string& linha) {
         l.Imposto().IPI().IPINT().SetCST(l.Campo(linha, "CST"));
       }},
      {"3195",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLII;
         Le(linha, l.Imposto().II(),
            {CAMPO("vBC", VBC), CAMPO("vDEspAdu", VDespAdu), CAMPO("vII", VII),
             CAMPO("vIOF", VIOF)});
       }},
      {"3197",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLISSQN;
         Le(linha, l.Imposto().ISSQN(),
            {CAMPO("vBC", VBC), CAMPO("vAliq", VAliq), CAMPO("vISSQN", VISSQN),
             CAMPO("cMunFG", CMunFG), CAMPO("cListServ", CListServ), CAMPO("vDeducao", VDeducao),
             CAMPO("vOutro", VOutro), CAMPO("vDescIncond", VDescIncond),
             CAMPO("vDescCond", VDescCond), CAMPO("vISSRet", VISSRet), CAMPO("indISS", IndISS),
             CAMPO("cServico", CServico), CAMPO("cMun", CMun), CAMPO("cPais", CPais),
             CAMPO("nProcesso", NProcesso), CAMPO("indIncentivo", IndIncentivo)});
       }},
      {"3200",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLPISAliq;
         Le(linha, l.Imposto().PIS().PISAliq(),
            {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pPIS", PPIS), CAMPO("vPIS", VPIS)});
       }},
      {"3210",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLPISQtde;
         Le(linha, l.Imposto().PIS().PISQtde(),
            {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
             CAMPO("vPIS", VPIS)});
       }},
      {"3220",
       [](TLeitura400& l, const std::string& linha) {
         l.Imposto().PIS().PISNT().SetCST(l.Campo(linha, "CST"));
       }},
      {"3230",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLPISOutr;
         Le(linha, l.Imposto().PIS().PISOutr(),
            {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pPIS", PPIS), CAMPO("vPIS", VPIS)});
       }},
      {"3231",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLPISOutr;
         Le(linha, l.Imposto().PIS().PISOutr(),
            {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
             CAMPO("vPIS", VPIS)});
       }},
      {"3240",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLPISST;
         Le(linha, l.Imposto().PISST(),
            {CAMPO("vBC", VBC), CAMPO("pPIS", PPIS), CAMPO("vPIS", VPIS)});
       }},
      {"3250",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLPISST;
         Le(linha, l.Imposto().PISST(),
            {CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd), CAMPO("vPIS", VPIS)});
       }},
      {"3300",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCOFINSAliq;
         Le(linha, l.Imposto().COFINS().COFINSAliq(),
            {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pCOFINS", PCOFINS),
             CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3310",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCOFINSQtde;
         Le(linha, l.Imposto().COFINS().COFINSQtde(),
            {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
             CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3320",
       [](TLeitura400& l, const std::string& linha) {
         l.Imposto().COFINS().COFINSNT().SetCST(l.Campo(linha, "CST"));
       }},
      {"3330",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCOFINSOutr;
         Le(linha, l.Imposto().COFINS().COFINSOutr(),
            {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pCOFINS", PCOFINS),
             CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3331",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCOFINSOutr;
         Le(linha, l.Imposto().COFINS().COFINSOutr(),
            {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
             CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3400",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCOFINSST;
         Le(linha, l.Imposto().COFINSST(),
            {CAMPO("vBC", VBC), CAMPO("pCOFINS", PCOFINS), CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3401",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCOFINSST;
         Le(linha, l.Imposto().COFINSST(),
            {CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
             CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3450",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSUFDest;
         Le(linha, l.Imposto().ICMSUFDest(),
            {CAMPO("vBCUFDest", VBCUFDest), CAMPO("vBCFCPUFDest", VBCFCPUFDest),
             CAMPO("pFCPUFDest", PFCPUFDest), CAMPO("pICMSUFDest", PICMSUFDest),
             CAMPO("pICMSInter", PICMSInter), CAMPO("pICMSInterPart", PICMSInterPart),
             CAMPO("vFCPUFDest", VFCPUFDest), CAMPO("vICMSUFDest", VICMSUFDest),
             CAMPO("vICMSUFRemet", VICMSUFRemet)});
       }},

      // ---- Totals and transport ----
      {"4000",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLICMSTot;
         Le(linha, l.inf.Total().ICMSTot(),
            {CAMPO("vBC", VBC), CAMPO("vICMS", VICMS), CAMPO("vICMSDeson", VICMSDeson),
             CAMPO("vFCPUFDest", VFCPUFDest), CAMPO("vICMSUFDest", VICMSUFDest),
             CAMPO("vICMSUFRemet", VICMSUFRemet), CAMPO("vFCP", VFCP), CAMPO("vBCST", VBCST),
             CAMPO("vST", VST), CAMPO("vFCPST", VFCPST), CAMPO("vFCPSTRet", VFCPSTRet),
             CAMPO("vProd", VProd), CAMPO("vFrete", VFrete), CAMPO("vSeg", VSeg),
             CAMPO("vDesc", VDesc), CAMPO("vII", VII), CAMPO("vIPI", VIPI),
             CAMPO("vIPIDevol", VIPIDevol), CAMPO("vPIS", VPIS), CAMPO("vCOFINS", VCOFINS),
             CAMPO("vOutro", VOutro), CAMPO("vNF", VNF), CAMPO("vTotTrib", VTotTrib)});
       }},
      {"4100",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLISSQNtot;
         Le(linha, l.inf.Total().ISSQNtot(),
            {CAMPO("vServ", VServ), CAMPO("vBC", VBC), CAMPO("vISS", VISS), CAMPO("vPIS", VPIS),
             CAMPO("vCOFINS", VCOFINS), CAMPO("dCompet", DCompet), CAMPO("vDeducao", VDeducao),
             CAMPO("vOutro", VOutro), CAMPO("vDescIncond", VDescIncond),
             CAMPO("vDescCond", VDescCond), CAMPO("vISSRet", VISSRet),
             CAMPO("cRegTrib", CRegTrib)});
       }},
      {"4200",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLRetTrib;
         Le(linha, l.inf.Total().RetTrib(),
            {CAMPO("vRetPIS", VRetPIS), CAMPO("vRetCOFINS", VRetCOFINS),
             CAMPO("vRetCSLL", VRetCSLL), CAMPO("vBCIRRF", VBCIRRF), CAMPO("vIRRF", VIRRF),
             CAMPO("vBCRetPrev", VBCRetPrev), CAMPO("vRetPrev", VRetPrev)});
       }},
      {"5000",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Transp().SetModFrete(l.Campo(linha, "modFrete"));
       }},
      // The carrier's number is kept in CNPJ whatever its kind.
      {"5100",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLTransporta;
         Le(linha, l.inf.Transp().Transporta(),
            {CAMPO("CNPJ_CPF", CNPJ), CAMPO("xNome", XNome), CAMPO("IE", IE),
             CAMPO("xEnder", XEnder), CAMPO("xMun", XMun), CAMPO("UF", UF)});
       }},
      {"5200",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLRetTransp;
         Le(linha, l.inf.Transp().RetTransp(),
            {CAMPO("vServ", VServ), CAMPO("vBCRet", VBCRet), CAMPO("pICMSRet", PICMSRet),
             CAMPO("vICMSRet", VICMSRet), CAMPO("CFOP", CFOP), CAMPO("cMunFG", CMunFG)});
       }},
      {"5300",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLTVeiculo;
         Le(linha, l.inf.Transp().VeicTransp(),
            {CAMPO("placa", Placa), CAMPO("UF", UF), CAMPO("RNTC", RNTC)});
       }},
      {"5400",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLTVeiculo;
         Le(linha, l.inf.Transp().Reboque().Add(),
            {CAMPO("placa", Placa), CAMPO("UF", UF), CAMPO("RNTC", RNTC)});
       }},
      {"5500",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Transp().SetVagao(l.Campo(linha, "vagao"));
       }},
      {"5600",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Transp().SetBalsa(l.Campo(linha, "balsa"));
       }},
      {"5700",
       [](TLeitura400& l, const std::string& linha) {
         auto vol = l.inf.Transp().Vol().Add();
         ++l.iLcVol;
         using G = IXMLVol;
         Le(linha, vol,
            {CAMPO("qVol", QVol), CAMPO("esp", Esp), CAMPO("marca", Marca), CAMPO("nVol", NVol),
             CAMPO("pesoL", PesoL), CAMPO("pesoB", PesoB)});
       }},
      // Before the first 5700 the list refuses index -1 and the reading ends.
      {"5710",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Transp().Vol().Get_Item(l.iLcVol).Lacres().Add().SetNLacre(
             l.Campo(linha, "nLacre"));
       }},

      // ---- Billing, payment and closing groups ----
      {"6000",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLFat;
         Le(linha, l.inf.Cobr().Fat(),
            {CAMPO("nFat", NFat), CAMPO("vOrig", VOrig), CAMPO("vDesc", VDesc),
             CAMPO("vLiq", VLiq)});
       }},
      {"6100",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLDup;
         Le(linha, l.inf.Cobr().Dup().Add(),
            {CAMPO("nDup", NDup), CAMPO("dVenc", DVenc), CAMPO("vDup", VDup)});
       }},
      {"6500",
       [](TLeitura400& l, const std::string& linha) {
         l.inf.Pag().SetVTroco(l.Campo(linha, "vTroco"));
       }},
      {"6510",
       [](TLeitura400& l, const std::string& linha) {
         auto detPag = l.inf.Pag().DetPag().Add();
         ++l.iLcPag;
         using G = IXMLDetPag;
         Le(linha, detPag,
            {CAMPO("indPag", IndPag), CAMPO("tPag", TPag), CAMPO("xPag", XPag),
             CAMPO("vPag", VPag)});
       }},
      // A card before the first payment detail has nowhere to go: dropped.
      {"6550",
       [](TLeitura400& l, const std::string& linha) {
         if (l.iLcPag == -1) return;
         using G = IXMLCard;
         Le(linha, l.inf.Pag().DetPag().Get_Item(l.iLcPag).Card(),
            {CAMPO("tpIntegra", TpIntegra), CAMPO("CNPJ", CNPJ), CAMPO("tBand", TBand),
             CAMPO("cAut", CAut)});
       }},
      {"6600",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLInfIntermed;
         Le(linha, l.inf.InfIntermed(),
            {CAMPO("CNPJ", CNPJ), CAMPO("IdCadIntTran", IdCadIntTran)});
       }},
      {"7000",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLInfAdic;
         Le(linha, l.inf.InfAdic(), {CAMPO("infAdFisco", InfAdFisco), CAMPO("infCpl", InfCpl)});
       }},
      {"7100",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLObsCont;
         Le(linha, l.inf.InfAdic().ObsCont().Add(),
            {CAMPO("xCampo", XCampo), CAMPO("xTexto", XTexto)});
       }},
      {"7200",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLObsFisco;
         Le(linha, l.inf.InfAdic().ObsFisco().Add(),
            {CAMPO("xCampo", XCampo), CAMPO("xTexto", XTexto)});
       }},
      {"7300",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLProcRef;
         Le(linha, l.inf.InfAdic().ProcRef().Add(),
            {CAMPO("nProc", NProc), CAMPO("indProc", IndProc)});
       }},
      {"8000",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLExporta;
         Le(linha, l.inf.Exporta(),
            {CAMPO("UFSaidaPais", UFSaidaPais), CAMPO("xLocExporta", XLocExporta),
             CAMPO("xLocDespacho", XLocDespacho)});
       }},
      {"9000",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCompra;
         Le(linha, l.inf.Compra(),
            {CAMPO("xNEmp", XNEmp), CAMPO("xPed", XPed), CAMPO("xCont", XCont)});
       }},
      {"9500",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLCana;
         Le(linha, l.inf.Cana(),
            {CAMPO("safra", Safra), CAMPO("ref", Ref), CAMPO("qTotMes", QTotMes),
             CAMPO("qTotAnt", QTotAnt), CAMPO("qTotGer", QTotGer), CAMPO("vFor", VFor),
             CAMPO("vTotDed", VTotDed), CAMPO("vLiqFor", VLiqFor)});
       }},
      {"9510",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLForDia;
         Le(linha, l.inf.Cana().ForDia().Add(), {CAMPO("dia", Dia), CAMPO("qtde", Qtde)});
       }},
      {"9520",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLDeduc;
         Le(linha, l.inf.Cana().Deduc().Add(), {CAMPO("xDed", XDed), CAMPO("vDed", VDed)});
       }},
      {"9800",
       [](TLeitura400& l, const std::string& linha) {
         using G = IXMLTInfRespTec;
         Le(linha, l.inf.InfRespTec(),
            {CAMPO("CNPJ", CNPJ), CAMPO("xContato", XContato), CAMPO("email", Email),
             CAMPO("fone", Fone), CAMPO("idCSRT", IdCSRT), CAMPO("hashCSRT", HashCSRT)});
       }},
  };
  return registros;
}

}  // namespace

bool TProcessaTXT400::MontaXml400() {
  TLeitura400 leitura{FNfeAux400.NFe().InfNFe()};
  GravaLog("Inicio da leitura do TXT");
  try {
    const auto& registros = Registros();
    const size_t linhas = FMensagem.size();
    for (size_t i = 0; i < linhas; ++i) {
      const std::string& linha = FMensagem[i];
      const std::string registro = SeparaCampos(linha, 1, ';');
      if (registro == "10100") {
        LeEmail(Layout(), linha);
      } else if (registro == "10500") {
        LeImpressao(Layout(), linha);
      } else if (auto handler = registros.find(registro); handler != registros.end()) {
        handler->second(leitura, linha);
      }
    }
    GravaLog("Fim da leitura do TXT");
    return MontaNota400();
  } catch (const std::exception& erro) {
    SetCStat("9010");
    SetXMotivo(std::string("Erro ao montar XML da nota - ") + erro.what());
    GravaLog("Erro Monta XML 4.00: [" + CStat() + "-" + XMotivo() + "]");
    return false;
  }
}
