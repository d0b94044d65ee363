// The reader of TProcessaTXT400: one pass over the TXT lines, each record
// stored in the auxiliary document by the handler of its id. The records
// layout 3.10 reads alike come from the shared table; these are the 4.00
// ones.

#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "txt2xml/interno/uLeituraTXTComuns.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace procNFe_v400;

// The auxiliary document is made once, here, and MontaXml400 does not renew it. Payments added by
// one reading would still be in the list at the next, so one object serves one request.
TProcessaTXT400::TProcessaTXT400() : FNfeAux400(NewnfeProc()) {}

namespace {

using L = TLeituraTXT<IXMLInfNFe>;

// A place of layout 4.00 names its receiver and contacts too.
void LeLocal400(const L& l, const std::string& linha, const IXMLTLocal& local) {
  // The shared step and the table below write to the same handle, so a place is one group filled
  // in two passes over the same line: first the fields both layouts have, then those of 4.00
  // alone.
  LeLocal(l, linha, local);
  using G = IXMLTLocal;
  l.Le(linha, local,
       {CAMPO("XNome", XNome), CAMPO("CEP", CEP), CAMPO("CPais", CPais), CAMPO("XPais", XPais),
        CAMPO("Fone", Fone), CAMPO("Email", Email), CAMPO("IE", IE)});
}

// Record id to handler. A line whose id is missing here (0000, 1000, 3008,
// 10501, an empty line, any other text) is passed over.
const TRegistrosTXT<L>& Registros() {
  // Built once, on the first call, and then shared by every reading. The handlers capture nothing:
  // whatever must last from one record to the next, such as the payment index, lives in the L they
  // receive, so the table itself carries no state between documents.
  static const TRegistrosTXT<L> registros = ComRegistrosComuns<L>({
      {"2100",
       [](L& l, const std::string& linha) {
         // Payment terms are not taken from this record, as the 3.10 reader does with indPag; in
         // this layout indPag comes with each 6510.
         LeIde(l, linha);
         using G = IXMLIde;
         l.Le(linha, l.inf.Ide(), {CAMPO("IndIntermed", IndIntermed)});
       }},
      {"2400", [](L& l, const std::string& linha) { LeLocal400(l, linha, l.inf.Retirada()); }},
      {"2500", [](L& l, const std::string& linha) { LeLocal400(l, linha, l.inf.Entrega()); }},
      {std::string(kRegistroItem),
       [](L& l, const std::string& linha) {
         // The shared step handles the record before l.Item() is asked for, since this is the
         // record that opens an item and the three extra fields belong on that one, not on the
         // item before it.
         LeProduto(l, linha);
         using G = IXMLProd;
         l.Le(
             linha, l.Item().Prod(),
             {CAMPO("indEscala", IndEscala), CAMPO("CNPJFAB", CNPJFab), CAMPO("cBenef", CBenef)});
       }},
      {"3020",
       [](L& l, const std::string& linha) {
         using G = IXMLMed;
         // An item has a single Med group here, where the 3.10 reader adds one per record, so a
         // second 3020 under the same item sets the same properties again. The builder writes the
         // group only when CProdANVISA is filled.
         l.Le(linha, l.Item().Prod().Med(),
              {CAMPO("CProdANVISA", CProdANVISA), CAMPO("VPMC", VPMC),
               CAMPO("xMotivoIsencao", XMotivoIsencao)});
       }},
      {"3040",
       [](L& l, const std::string& linha) {
         LeComb(l, linha);
         using G = IXMLComb;
         // These fields reach the NF-e only if the fuel group has its CProdANP, which is not in
         // this table but is what the builder tests before copying any of Comb.
         l.Le(linha, l.Item().Prod().Comb(),
              {CAMPO("descANP", DescANP), CAMPO("pGLP", PGLP), CAMPO("pGNn", PGNn),
               CAMPO("pGNi", PGNi), CAMPO("vPart", VPart)});
       }},
      {"3042",
       [](L& l, const std::string& linha) {
         using G = IXMLEncerrante;
         // Encerrante hangs from Comb, and the builder looks at it only inside a fuel group it is
         // already writing. A 3042 therefore needs both its own nBico and a CProdANP on the same
         // item to show in the output.
         l.Le(linha, l.Item().Prod().Comb().Encerrante(),
              {CAMPO("nBico", NBico), CAMPO("nBomba", NBomba), CAMPO("nTanque", NTanque),
               CAMPO("vEncIni", VEncIni), CAMPO("vEncFin", VEncFin)});
       }},
      {"3100",
       [](L& l, const std::string& linha) {
         LeICMS00(l, linha);
         using G = IXMLICMS00;
         // The string names the TXT field and the second argument the property, and the two need
         // not agree: "vFPC" fills VFCP here, while the other ICMS records ask for "vFCP".
         // Correcting the string to match the property would change which field is looked up.
         l.Le(linha, l.ICMS().ICMS00(), {CAMPO("pFCP", PFCP), CAMPO("vFPC", VFCP)});
       }},
      {"3103",
       [](L& l, const std::string& linha) {
         LeICMS10(l, linha);
         using G = IXMLICMS10;
         l.Le(linha, l.ICMS().ICMS10(),
              {CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP),
               CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3106",
       [](L& l, const std::string& linha) {
         LeICMS20(l, linha);
         using G = IXMLICMS20;
         l.Le(linha, l.ICMS().ICMS20(),
              {CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP)});
       }},
      {"3110",
       [](L& l, const std::string& linha) {
         LeICMS30(l, linha);
         using G = IXMLICMS30;
         l.Le(linha, l.ICMS().ICMS30(),
              {CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3116",
       [](L& l, const std::string& linha) {
         LeICMS51(l, linha);
         using G = IXMLICMS51;
         l.Le(linha, l.ICMS().ICMS51(),
              {CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP)});
       }},
      {"3120",
       [](L& l, const std::string& linha) {
         LeICMS60(l, linha);
         using G = IXMLICMS60;
         // The rate is called "percST" in this record and "pST" in 3133 and 3150, though all three
         // fill PST. The builder tests each FCP and effective value of ICMS60 by itself, so a lone
         // vICMSEfet is still written.
         l.Le(linha, l.ICMS().ICMS60(),
              {CAMPO("percST", PST), CAMPO("vBCFCPSTRet", VBCFCPSTRet),
               CAMPO("pFCPSTRet", PFCPSTRet), CAMPO("vFCPSTRet", VFCPSTRet),
               CAMPO("pRedBCEfet", PRedBCEfet), CAMPO("vBCEfet", VBCEfet),
               CAMPO("pICMSEfet", PICMSEfet), CAMPO("vICMSEfet", VICMSEfet),
               CAMPO("vICMSSubstituto", VICMSSubstituto)});
       }},
      {"3123",
       [](L& l, const std::string& linha) {
         LeICMS70(l, linha);
         using G = IXMLICMS70;
         l.Le(linha, l.ICMS().ICMS70(),
              {CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP),
               CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3127",
       [](L& l, const std::string& linha) {
         // Records 3127 and 3128 fill one and the same ICMS90 group. This one adds the FCP fields
         // without the ST suffix and 3128 those with it, so neither table may name the other's
         // fields, or an empty value would wipe what was read before.
         LeICMS90Proprio(l, linha);
         using G = IXMLICMS90;
         l.Le(linha, l.ICMS().ICMS90(),
              {CAMPO("vBCFCP", VBCFCP), CAMPO("pFCP", PFCP), CAMPO("vFCP", VFCP)});
       }},
      {"3128",
       [](L& l, const std::string& linha) {
         LeICMS90ST(l, linha);
         using G = IXMLICMS90;
         l.Le(linha, l.ICMS().ICMS90(),
              {CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3130",
       [](L& l, const std::string& linha) {
         LeICMSPart(l, linha);
         using G = IXMLICMSPart;
         l.Le(linha, l.ICMS().ICMSPart(),
              {CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3133",
       [](L& l, const std::string& linha) {
         LeICMSST(l, linha);
         using G = IXMLICMSST;
         // For ICMSST the builder takes these values in sets: the retained FCP hangs on
         // vBCFCPSTRet and the effective values on pRedBCEfet. With pRedBCEfet empty and vICMSEfet
         // "5.00", the 5.00 is stored here but not written.
         l.Le(linha, l.ICMS().ICMSST(),
              {CAMPO("vBCFCPSTRet", VBCFCPSTRet), CAMPO("pFCPSTRet", PFCPSTRet),
               CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pST", PST),
               CAMPO("vICMSSubstituto", VICMSSubstituto), CAMPO("pRedBCEfet", PRedBCEfet),
               CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
               CAMPO("vICMSEfet", VICMSEfet)});
       }},
      {"3143",
       [](L& l, const std::string& linha) {
         LeICMSSN201(l, linha);
         using G = IXMLICMSSN201;
         l.Le(linha, l.ICMS().ICMSSN201(),
              {CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3146",
       [](L& l, const std::string& linha) {
         LeICMSSN202(l, linha);
         using G = IXMLICMSSN202;
         l.Le(linha, l.ICMS().ICMSSN202(),
              {CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3150",
       [](L& l, const std::string& linha) {
         LeICMSSN500(l, linha);
         using G = IXMLICMSSN500;
         l.Le(
             linha, l.ICMS().ICMSSN500(),
             {CAMPO("pST", PST), CAMPO("vBCFCPSTRet", VBCFCPSTRet), CAMPO("pFCPSTRet", PFCPSTRet),
              CAMPO("vFCPSTRet", VFCPSTRet), CAMPO("pRedBCEfet", PRedBCEfet),
              CAMPO("vBCEfet", VBCEfet), CAMPO("pICMSEfet", PICMSEfet),
              CAMPO("vICMSEfet", VICMSEfet), CAMPO("vICMSSubstituto", VICMSSubstituto)});
       }},
      {"3155",
       [](L& l, const std::string& linha) {
         LeICMSSN900ST(l, linha);
         using G = IXMLICMSSN900;
         l.Le(linha, l.ICMS().ICMSSN900(),
              {CAMPO("vBCFCPST", VBCFCPST), CAMPO("pFCPST", PFCPST), CAMPO("vFCPST", VFCPST)});
       }},
      {"3180", LeIPI<L>},
      {"3450",
       [](L& l, const std::string& linha) {
         LeICMSUFDest(l, linha);
         using G = IXMLICMSUFDest;
         l.Le(linha, l.Imposto().ICMSUFDest(), {CAMPO("vBCFCPUFDest", VBCFCPUFDest)});
       }},
      {"4000",
       [](L& l, const std::string& linha) {
         LeICMSTot(l, linha);
         using G = IXMLICMSTot;
         l.Le(linha, l.inf.Total().ICMSTot(),
              {CAMPO("vFCP", VFCP), CAMPO("vFCPST", VFCPST), CAMPO("vFCPSTRet", VFCPSTRet),
               CAMPO("vIPIDevol", VIPIDevol)});
       }},
      {"6500",
       [](L& l, const std::string& linha) { l.inf.Pag().SetVTroco(l.Campo(linha, "vTroco")); }},
      {"6510",
       [](L& l, const std::string& linha) {
         // The new entry and the index move together, so iLcPag is the position of the last
         // detPag: from -1, the first 6510 gives 0 and the second 1. This holds only while the
         // list starts empty and nothing else adds to it.
         auto detPag = l.Acrescenta(l.inf.Pag().DetPag(), "detPag");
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
         // The card goes to the payment opened by the latest 6510, so the order of these two
         // records matters. A second 6550 under the same payment sets the same card again. The
         // builder writes the card when CNPJ is filled; without it, a tpIntegra of "2" is written
         // alone and any other value leaves the card out.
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
         // The builder leaves out the whole contact when CNPJ is empty, and writes idCSRT and
         // hashCSRT as a pair only when idCSRT is filled.
         l.Le(linha, l.inf.InfRespTec(),
              {CAMPO("CNPJ", CNPJ), CAMPO("xContato", XContato), CAMPO("email", Email),
               CAMPO("fone", Fone), CAMPO("idCSRT", IdCSRT), CAMPO("hashCSRT", HashCSRT)});
       }},
  });
  return registros;
}

}  // namespace

TResultadoOperacao TProcessaTXT400::MontaXml400() {
  // The reading works on a handle to the member document, not on a separate one, which is how
  // MontaNota400 finds the fields later without being passed anything.
  L leitura{QzevTxtEnvio400(), FNfeAux400.NFe().InfNFe()};
  GravaLog("Inicio da leitura do TXT");
  // A failed reading returns before the builder runs, so a partly filled auxiliary document is not
  // turned into an NF-e.
  if (TResultadoOperacao lidos = LeRegistros(Registros(), leitura); !lidos.sucesso) {
    GravaLog("Erro Monta XML 4.00: [" + lidos.cStat.Texto() + "-" + lidos.xMotivo + "]");
    return lidos;
  }
  GravaLog("Fim da leitura do TXT");
  // The builder logs its own failure, so its result goes back as it is.
  return MontaNota400();
}
