/*
 * Maps each record of a TXT request to a handler that writes its fields into the layout's document
 * model. A handler receives the pass and the line, reaches the target group through the pass, and
 * gives Le the fields to copy. Item records write to the item the last 3000 opened, and child
 * records use the DI, detExport and vol indexes, so the result depends on lines being handled in
 * their order of arrival. The named functions can also be run by a layout's own handler before it
 * adds fields; the lambdas are reachable only through the table built at the end.
 */
#pragma once
// The handlers of the records that layouts 3.10 and 4.00 read alike: the
// same fields into the same elements of each layout's own document model.

#include "txt2xml/interno/uLeituraTXT.h"

// ---- Records whose 3.10 fields layout 4.00 keeps, adding its own ----
// The handlers of layout 3.10; the 4.00 handler of the same record runs
// them and then reads what layout 4.00 adds (poverty-fund values, mostly).

template <class L>
void LeRetirada(L& l, const std::string& linha) {
  // The place hangs on infNFe and not on an item, so this record needs no 3000 before it. There is
  // one such group: a second 2400 writes to it again instead of adding another.
  LeLocal(l, linha, l.inf.Retirada());
}

// Gives the delivery place the same field list as the pick-up place through LeLocal, so a field
// added there reaches both groups in both layouts.
template <class L>
void LeEntrega(L& l, const std::string& linha) {
  LeLocal(l, linha, l.inf.Entrega());
}

// Opens the item that Item(), Imposto() and ICMS() then return, so item records depend on it
// having run. A layout that registers its own handler for this record must still open the item, by
// running this one or by calling AbreItem, or the fields that follow would land in the previous
// item.
template <class L>
void LeProduto(L& l, const std::string& linha) {
  // Called once and before any field is read: each call advances the current item, so the group is
  // kept in a variable instead of being fetched again as LeICMS00 does. On the second 3000 the
  // item index goes from 0 to 1, the det gets nItem "2", and the DI and detExport indexes return
  // to -1. A det beyond the maximum throws here, before any field of the line is stored.
  const auto prod = l.AbreItem();
  using G = TIPO_DE(prod);
  // The CAMPO entries rely on a type named G for the group they fill, which is why each handler
  // declares G just ahead of its list; a list for another group needs its own G in its own scope.
  l.Le(linha, prod,
       {CAMPO("cProd", CProd), CAMPO("cEAN", CEAN), CAMPO("xProd", XProd), CAMPO("NCM", NCM)});
  // Kept out of the field lists because one field feeds a whole list: "A1##B2" adds the codes A1
  // and B2, "A1##" adds A1 and an empty code, and an empty field adds nothing. The maximum is
  // asked of the layout's schema, so the two layouts may differ in it without a change here.
  LeNVE(l.Campo(linha, "NVE"), prod.NVE(), MaximoDoGrupo(l.layout, "NVE"));
  // The amounts are taken as the line gives them: nothing here compares vProd with qCom times
  // vUnCom, or adds the item's values to the totals, which come from their own record.
  l.Le(linha, prod,
       {CAMPO("CEST", CEST), CAMPO("EXTIPI", EXTIPI), CAMPO("CFOP", CFOP), CAMPO("uCom", UCom),
        CAMPO("qCom", QCom), CAMPO("vUnCom", VUnCom), CAMPO("vProd", VProd),
        CAMPO("cEANTrib", CEANTrib), CAMPO("uTrib", UTrib), CAMPO("qTrib", QTrib),
        CAMPO("vUnTrib", VUnTrib), CAMPO("vFrete", VFrete), CAMPO("vSeg", VSeg),
        CAMPO("vDesc", VDesc), CAMPO("vOutro", VOutro), CAMPO("indTot", IndTot),
        CAMPO("xPed", XPed), CAMPO("nItemPed", NItemPed), CAMPO("nFCI", NFCI)});
}

// The record id alone picks the group: a 3100 fills ICMS00 whatever its CST field holds. The
// handler does not look at the item's other ICMS groups, so it neither clears nor refuses one that
// an earlier record filled. The other ICMS handlers work the same way.
template <class L>
void LeICMS00(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS00());
  l.Le(linha, l.ICMS().ICMS00(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
        CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS)});
}

// Carries the item's own tax and the substitution tax in one record, unlike situation 90, where
// 3127 and 3128 bring the two halves separately.
template <class L>
void LeICMS10(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS10());
  l.Le(linha, l.ICMS().ICMS10(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
        CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("modBCST", ModBCST),
        CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
        CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST)});
}

// Own tax with a reduced base. vBC is read next to pRedBC and not derived from it, so the line has
// to bring the base already reduced.
template <class L>
void LeICMS20(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS20());
  l.Le(linha, l.ICMS().ICMS20(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("pRedBC", PRedBC),
        CAMPO("vBC", VBC), CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS),
        CAMPO("vICMSDeson", VICMSDeson), CAMPO("motDesICMS", MotDesICMS)});
}

// Substitution tax only: the group gets no own base or rate from this record, and vICMSDeson with
// motDesICMS tells of the relieved own tax.
template <class L>
void LeICMS30(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS30());
  l.Le(linha, l.ICMS().ICMS30(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST),
        CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST),
        CAMPO("vICMSST", VICMSST), CAMPO("vICMSDeson", VICMSDeson),
        CAMPO("motDesICMS", MotDesICMS)});
}

// The tax of the operation, the deferred part and the tax left over are three separate fields of
// the line. None is worked out from the others: with vICMSOp 100 and pDif 40, vICMSDif and vICMS
// are still whatever the record says.
template <class L>
void LeICMS51(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS51());
  l.Le(linha, l.ICMS().ICMS51(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("pRedBC", PRedBC),
        CAMPO("vBC", VBC), CAMPO("pICMS", PICMS), CAMPO("vICMSOp", VICMSOp), CAMPO("pDif", PDif),
        CAMPO("vICMSDif", VICMSDif), CAMPO("vICMS", VICMS)});
}

// Reads only the base and tax already retained by substitution; a record of this kind has no rate
// and no current tax to store.
template <class L>
void LeICMS60(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS60());
  l.Le(linha, l.ICMS().ICMS60(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vBCSTRet", VBCSTRet),
        CAMPO("vICMSSTRet", VICMSSTRet)});
}

// The widest of the plain situations: own tax with a reduced base, substitution tax, and relief.
// pRedBC belongs to the own base and pRedBCST to the substitution base; swapping the two would
// still compile, since both are fields of this group.
template <class L>
void LeICMS70(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS70());
  l.Le(linha, l.ICMS().ICMS70(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("pRedBC", PRedBC),
        CAMPO("vBC", VBC), CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS), CAMPO("modBCST", ModBCST),
        CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
        CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("vICMSDeson", VICMSDeson),
        CAMPO("motDesICMS", MotDesICMS)});
}

// One of three records that fill the same ICMS90 group: 3126 brings origin, CST and relief, this
// one the own tax, and 3128 the substitution tax. Their field lists do not overlap, so within an
// item none of them overwrites another's values, in whichever order they come.
template <class L>
void LeICMS90Proprio(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS90());
  l.Le(linha, l.ICMS().ICMS90(),
       {CAMPO("modBC", ModBC), CAMPO("vBC", VBC), CAMPO("pRedBC", PRedBC), CAMPO("pICMS", PICMS),
        CAMPO("vICMS", VICMS)});
}

// The substitution half of ICMS90. It sets neither orig nor CST, so an item with a 3128 but no
// 3126 has no situation code from these shared records.
template <class L>
void LeICMS90ST(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMS90());
  l.Le(linha, l.ICMS().ICMS90(),
       {CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
        CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST)});
}

// Layout 3.10 names three poverty-fund values at the end of this record
// that its group has no place for; only layout 4.00 reads them.
template <class L>
void LeICMSPart(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMSPart());
  // Besides both halves of the tax, this group takes the share of the own operation's base (pBCOp)
  // and the state that is owed the substitution tax (UFST), which none of the other ICMS lists
  // here reads.
  l.Le(linha, l.ICMS().ICMSPart(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("modBC", ModBC), CAMPO("vBC", VBC),
        CAMPO("pRedBC", PRedBC), CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS),
        CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
        CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST),
        CAMPO("pBCOp", PBCOp), CAMPO("UFST", UFST)});
}

// Starts with the same four fields as ICMS60 but goes to a group of its own, which adds the base
// and tax due to the destination state. The two handlers therefore cannot be merged by field list.
template <class L>
void LeICMSST(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMSST());
  l.Le(linha, l.ICMS().ICMSST(),
       {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vBCSTRet", VBCSTRet),
        CAMPO("vICMSSTRet", VICMSSTRet), CAMPO("vBCSTDest", VBCSTDest),
        CAMPO("vICMSSTDest", VICMSSTDest)});
}

// Simples Nacional situations are identified by CSOSN in place of CST. This record ends with the
// credit pair pCredSN and vCredICMSSN, the only difference in fields from ICMSSN202.
template <class L>
void LeICMSSN201(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMSSN201());
  l.Le(linha, l.ICMS().ICMSSN201(),
       {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("modBCST", ModBCST),
        CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
        CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST), CAMPO("pCredSN", PCredSN),
        CAMPO("vCredICMSSN", VCredICMSSN)});
}

// Same list as ICMSSN201 without the credit pair. The group is chosen by the record id and not by
// the CSOSN read, so another code in the field still lands here.
template <class L>
void LeICMSSN202(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMSSN202());
  l.Le(linha, l.ICMS().ICMSSN202(),
       {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("modBCST", ModBCST),
        CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST), CAMPO("vBCST", VBCST),
        CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST)});
}

// The CSOSN counterpart of ICMS60: only the retained base and tax, with no rate.
template <class L>
void LeICMSSN500(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMSSN500());
  l.Le(linha, l.ICMS().ICMSSN500(),
       {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("vBCSTRet", VBCSTRet),
        CAMPO("vICMSSTRet", VICMSSTRet)});
}

// One of four records that share ICMSSN900: 3153 brings orig and CSOSN, 3154 the own tax, this one
// the substitution tax and 3156 the credit. The lists are disjoint, so the four add up in one
// group and their order within the item does not matter.
template <class L>
void LeICMSSN900ST(L& l, const std::string& linha) {
  using G = TIPO_DE(l.ICMS().ICMSSN900());
  l.Le(linha, l.ICMS().ICMSSN900(),
       {CAMPO("modBCST", ModBCST), CAMPO("pMVAST", PMVAST), CAMPO("pRedBCST", PRedBCST),
        CAMPO("vBCST", VBCST), CAMPO("pICMSST", PICMSST), CAMPO("vICMSST", VICMSST)});
}

// This group hangs on the item's imposto, beside ICMS and not inside it, so it is reached through
// Imposto() and goes along with whichever ICMS group the item uses.
template <class L>
void LeICMSUFDest(L& l, const std::string& linha) {
  using G = TIPO_DE(l.Imposto().ICMSUFDest());
  l.Le(linha, l.Imposto().ICMSUFDest(),
       {CAMPO("vBCUFDest", VBCUFDest), CAMPO("pFCPUFDest", PFCPUFDest),
        CAMPO("pICMSUFDest", PICMSUFDest), CAMPO("pICMSInter", PICMSInter),
        CAMPO("pICMSInterPart", PICMSInterPart), CAMPO("vFCPUFDest", VFCPUFDest),
        CAMPO("vICMSUFDest", VICMSUFDest), CAMPO("vICMSUFRemet", VICMSUFRemet)});
}

// The document's totals are read, not summed: no item is visited, so the record gives the same
// result before or after the 3000 records. Any disagreement between totals and items passes
// through this handler unchanged.
template <class L>
void LeICMSTot(L& l, const std::string& linha) {
  using G = TIPO_DE(l.inf.Total().ICMSTot());
  l.Le(linha, l.inf.Total().ICMSTot(),
       {CAMPO("vBC", VBC), CAMPO("vICMS", VICMS), CAMPO("vICMSDeson", VICMSDeson),
        CAMPO("vFCPUFDest", VFCPUFDest), CAMPO("vICMSUFDest", VICMSUFDest),
        CAMPO("vICMSUFRemet", VICMSUFRemet), CAMPO("vBCST", VBCST), CAMPO("vST", VST),
        CAMPO("vProd", VProd), CAMPO("vFrete", VFrete), CAMPO("vSeg", VSeg), CAMPO("vDesc", VDesc),
        CAMPO("vII", VII), CAMPO("vIPI", VIPI), CAMPO("vPIS", VPIS), CAMPO("vCOFINS", VCOFINS),
        CAMPO("vOutro", VOutro), CAMPO("vNF", VNF), CAMPO("vTotTrib", VTotTrib)});
}

// ---- Records that each layout completes with fields of its own ----

template <class L>
void LeIde(L& l, const std::string& linha) {
  using G = TIPO_DE(l.inf.Ide());
  // Has no entry in the shared table, so a layout has to register a handler for its identification
  // record itself, which can run this one for the common fields. The contingency fields dhCont and
  // xJust are absent from the list because record 2180 brings them into the same group.
  l.Le(linha, l.inf.Ide(),
       {CAMPO("cUF", CUF),         CAMPO("cNF", CNF),           CAMPO("natOp", NatOp),
        CAMPO("mod", Mod_),        CAMPO("serie", Serie),       CAMPO("nNF", NNF),
        CAMPO("dhEmi", DhEmi),     CAMPO("dhSaiEnt", DhSaiEnt), CAMPO("tpNF", TpNF),
        CAMPO("idDest", IdDest),   CAMPO("cMunFG", CMunFG),     CAMPO("tpImp", TpImp),
        CAMPO("tpEmis", TpEmis),   CAMPO("cDV", CDV),           CAMPO("tpAmb", TpAmb),
        CAMPO("finNFe", FinNFe),   CAMPO("indFinal", IndFinal), CAMPO("indPres", IndPres),
        CAMPO("procEmi", ProcEmi), CAMPO("verProc", VerProc)});
}

// Not in the shared table either; a layout's own handler supplies the record id and may run this
// for the fields in common.
template <class L>
void LeComb(L& l, const std::string& linha) {
  // Fetched from the current item, so a 3000 must have come first. The group is single per item:
  // no index is kept for it, and 3041 finds the same group again by the same path.
  const auto comb = l.Item().Prod().Comb();
  using G = TIPO_DE(comb);
  l.Le(linha, comb,
       {CAMPO("cProdANP", CProdANP), CAMPO("CODIF", CODIF), CAMPO("qTemp", QTemp),
        CAMPO("UFCons", UFCons)});
}

// Fills only the fields common to the whole IPI group and is left for a layout to register. The
// tax itself arrives in 3181 or 3182, or in 3190 when there is only a CST to store, each in a
// subgroup of this same IPI.
template <class L>
void LeIPI(L& l, const std::string& linha) {
  using G = TIPO_DE(l.Imposto().IPI());
  l.Le(linha, l.Imposto().IPI(),
       {CAMPO("CNPJProd", CNPJProd), CAMPO("cSelo", CSelo), CAMPO("qSelo", QSelo),
        CAMPO("cEnq", CEnq)});
}

// The table of one layout's pass: its own handlers, and the shared ones
// for every id it does not have.
template <class L>
TRegistrosTXT<L> ComRegistrosComuns(TRegistrosTXT<L> registros) {
  // insert never replaces a key that is present, so the layout's own handlers win: a table that
  // already has "3100" keeps its own, and one without it gets LeICMS00. Assigning with
  // registros[id] instead would reverse that. Handlers that lose are still compiled for L, so each
  // layout's document model needs the elements they name. The lambdas must stay free of captures
  // to convert to the plain function pointer the table holds; what they need comes in through l.
  registros.insert({
      // ---- Records layout 4.00 reads with additions of its own ----
      {"2400", LeRetirada<L>},
      {"2500", LeEntrega<L>},
      {std::string(kRegistroItem), LeProduto<L>},
      {"3100", LeICMS00<L>},
      {"3103", LeICMS10<L>},
      {"3106", LeICMS20<L>},
      {"3110", LeICMS30<L>},
      {"3116", LeICMS51<L>},
      {"3120", LeICMS60<L>},
      {"3123", LeICMS70<L>},
      {"3127", LeICMS90Proprio<L>},
      {"3128", LeICMS90ST<L>},
      {"3130", LeICMSPart<L>},
      {"3133", LeICMSST<L>},
      {"3143", LeICMSSN201<L>},
      {"3146", LeICMSSN202<L>},
      {"3150", LeICMSSN500<L>},
      {"3155", LeICMSSN900ST<L>},
      {"3450", LeICMSUFDest<L>},
      {"4000", LeICMSTot<L>},

      // ---- Frame, identification and referenced documents ----
      {"2000",
       [](L& l, const std::string& linha) {
         // Goes straight to attributes of infNFe through setters, without a field list. A later
         // 2000 would set both again, since nothing here adds a new infNFe.
         l.inf.SetVersao(l.Campo(linha, "versao"));
         l.inf.SetId(l.Campo(linha, "Id"));
       }},
      // Each reference record is one NFref entry of its own.
      {"2110",
       [](L& l, const std::string& linha) {
         // The five kinds of reference share one list and therefore one maximum: a 2110 followed
         // by two 2120 makes three NFref entries. The entry returned by Acrescenta is used at
         // once, so no index is kept for these records.
         l.Acrescenta(l.inf.Ide().NFref(), "NFref").SetRefNFe(l.Campo(linha, "refNFe"));
       }},
      {"2120",
       [](L& l, const std::string& linha) {
         // Kept in a variable because each call of Acrescenta adds an entry; fetching the group
         // again for G or for Le would leave extra NFref entries behind.
         const auto refNF = l.Acrescenta(l.inf.Ide().NFref(), "NFref").RefNF();
         using G = TIPO_DE(refNF);
         l.Le(linha, refNF,
              {CAMPO("cUF", CUF), CAMPO("AAMM", AAMM), CAMPO("CNPJ", CNPJ), CAMPO("mod", Mod_),
               CAMPO("serie", Serie), CAMPO("nNF", NNF)});
       }},
      {"2130",
       [](L& l, const std::string& linha) {
         const auto refNFP = l.Acrescenta(l.inf.Ide().NFref(), "NFref").RefNFP();
         using G = TIPO_DE(refNFP);
         // The fields are read in two lists with the identification between them, since choosing
         // between CNPJ and CPF depends on the number's length and a field list has one fixed
         // target per field.
         l.Le(linha, refNFP, {CAMPO("cUF", CUF), CAMPO("AAMM", AAMM)});
         // A number of 14 characters goes to CNPJ and one of 11 to CPF. Length counts each
         // character, punctuation included, and an empty field takes the CPF branch.
         LeCnpjOuCpf(refNFP, l.Campo(linha, "CNPJ_CPF"));
         l.Le(linha, refNFP,
              {CAMPO("IE", IE), CAMPO("mod", Mod_), CAMPO("serie", Serie), CAMPO("nNF", NNF)});
       }},
      {"2140",
       [](L& l, const std::string& linha) {
         l.Acrescenta(l.inf.Ide().NFref(), "NFref").SetRefCTe(l.Campo(linha, "refCTe"));
       }},
      {"2150",
       [](L& l, const std::string& linha) {
         const auto refECF = l.Acrescenta(l.inf.Ide().NFref(), "NFref").RefECF();
         using G = TIPO_DE(refECF);
         l.Le(linha, refECF, {CAMPO("mod", Mod_), CAMPO("nECF", NECF), CAMPO("nCOO", NCOO)});
       }},
      {"2180",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Ide());
         // Adds to the ide group that the identification record also fills; the two field lists do
         // not overlap, so either may come first.
         l.Le(linha, l.inf.Ide(), {CAMPO("dhCont", DhCont), CAMPO("xJust", XJust)});
       }},

      // ---- Issuer, addressee and authorised readers ----
      {"2200",
       [](L& l, const std::string& linha) {
         const auto emit = l.inf.Emit();
         using G = TIPO_DE(emit);
         // The issuer's number is sorted into CNPJ or CPF here, while the addressee's and the
         // carrier's are stored in CNPJ whole. Code that reads the model has to allow for both
         // conventions.
         LeCnpjOuCpf(emit, l.Campo(linha, "CNPJ_CPF"));
         l.Le(linha, emit,
              {CAMPO("xNome", XNome), CAMPO("xFant", XFant), CAMPO("IE", IE), CAMPO("IEST", IEST),
               CAMPO("IM", IM), CAMPO("CNAE", CNAE), CAMPO("CRT", CRT)});
       }},
      {"2210",
       [](L& l, const std::string& linha) { LeEndereco(l, linha, l.inf.Emit().EnderEmit()); }},
      {"2250",
       [](L& l, const std::string& linha) {
         const auto avulsa = l.inf.Avulsa();
         using G = TIPO_DE(avulsa);
         // An empty CNPJ keeps the one an earlier 2250 stored.
         const std::string cnpj = l.Campo(linha, "CNPJ");
         if (!cnpj.empty()) avulsa.SetCNPJ(cnpj);
         // Only CNPJ has the guard above; the remaining fields go through the usual list, so a
         // repeated 2250 treats them as any other record would.
         l.Le(linha, avulsa,
              {CAMPO("xOrgao", XOrgao), CAMPO("matr", Matr), CAMPO("xAgente", XAgente),
               CAMPO("fone", Fone), CAMPO("UF", UF), CAMPO("nDAR", NDAR), CAMPO("dEmi", DEmi),
               CAMPO("vDAR", VDAR), CAMPO("repEmi", RepEmi), CAMPO("dPag", DPag)});
       }},
      // The addressee's identification is kept in CNPJ whatever its kind;
      // the builder tells CNPJ, CPF and foreign id apart.
      {"2300",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Dest());
         l.Le(linha, l.inf.Dest(),
              {CAMPO("CNPJ_CPF_idEstrangeiro", CNPJ), CAMPO("xNome", XNome),
               CAMPO("indIEDest", IndIEDest), CAMPO("IE", IE), CAMPO("ISUF", ISUF),
               CAMPO("IM", IM), CAMPO("email", Email)});
       }},
      {"2310",
       [](L& l, const std::string& linha) { LeEndereco(l, linha, l.inf.Dest().EnderDest()); }},
      {"2550",
       [](L& l, const std::string& linha) {
         // Stored through SetCNPJ without a length test, so a CPF also ends up in that element, as
         // with the addressee. Each record adds one autXML entry, up to the schema's maximum.
         l.Acrescenta(l.inf.AutXML(), "autXML").SetCNPJ(l.Campo(linha, "CNPJ_CPF"));
       }},

      // ---- Item: import and export data, specific products ----
      {"3001",
       [](L& l, const std::string& linha) {
         // Before the first 3000, Item() is asked for index -1 and the reading ends. The maximum
         // is counted per item, since the list belongs to the current item's prod.
         const auto di = l.Acrescenta(l.Item().Prod().DI(), "DI");
         // Advanced only after the entry was added, so the index equals the list's count minus
         // one: the item's first DI gives 0, the second 1, and a 3002 that follows then writes
         // under entry 1. Any other code that adds a DI must move this index too.
         ++l.iLcDI;
         using G = TIPO_DE(di);
         // The quoted name is the one looked up in the TXT layout and the second argument is the
         // model's element. They are not always spelled alike (dDi with DDI, vAFRMMM with VAFRMM),
         // so neither can be derived from the other.
         l.Le(linha, di,
              {CAMPO("nDI", NDI), CAMPO("dDi", DDI), CAMPO("xLocDesemb", XLocDesemb),
               CAMPO("UFDesemb", UFDesemb), CAMPO("dDesemb", DDesemb),
               CAMPO("tpViaTransp", TpViaTransp), CAMPO("vAFRMMM", VAFRMM),
               CAMPO("tpIntermedio", TpIntermedio), CAMPO("CNPJ", CNPJ),
               CAMPO("UFTerceiro", UFTerceiro), CAMPO("cExportador", CExportador)});
       }},
      // An addition or export detail before its item's first DI or detExport
      // has nowhere to go: dropped.
      {"3002",
       [](L& l, const std::string& linha) {
         // Tested before Item() is touched, so even a 3002 ahead of the first 3000 is passed over
         // and does not end the reading. AbreItem resets the index, which keeps an addition from
         // attaching to a DI of the previous item or from using an index the new item's list does
         // not have.
         if (l.iLcDI == -1) return;
         // The maximum applies to the additions of this one DI; the next 3001 starts a fresh list.
         const auto adi = l.Acrescenta(l.Item().Prod().DI().Get_Item(l.iLcDI).Adi(), "adi");
         using G = TIPO_DE(adi);
         l.Le(linha, adi,
              {CAMPO("nAdicao", NAdicao), CAMPO("nSeqAdic", NSeqAdic),
               CAMPO("cFabricante", CFabricante), CAMPO("vDescDI", VDescDI),
               CAMPO("nDraw", NDraw)});
       }},
      {"3005",
       [](L& l, const std::string& linha) {
         const auto detExport = l.Acrescenta(l.Item().Prod().DetExport(), "detExport");
         // Kept in step with the list as the DI index is: after the item's third 3005 it is 2, and
         // the 3007 that follows completes that entry.
         ++l.iLcDetExport;
         detExport.SetNDraw(l.Campo(linha, "nDraw"));
       }},
      {"3007",
       [](L& l, const std::string& linha) {
         if (l.iLcDetExport == -1) return;
         // exportInd is a single group within its detExport, so nothing is added here: a second
         // 3007 after the same 3005 writes over the same group.
         const auto exportInd = l.Item().Prod().DetExport().Get_Item(l.iLcDetExport).ExportInd();
         using G = TIPO_DE(exportInd);
         l.Le(linha, exportInd,
              {CAMPO("nRE", NRE), CAMPO("chNFe", ChNFe), CAMPO("qExport", QExport)});
       }},
      {"3010",
       [](L& l, const std::string& linha) {
         const auto veiculo = l.Item().Prod().VeicProd();
         using G = TIPO_DE(veiculo);
         l.Le(linha, veiculo,
              {CAMPO("tpOp", TpOp), CAMPO("chassi", Chassi), CAMPO("cCor", CCor),
               CAMPO("xCor", XCor), CAMPO("pot", Pot), CAMPO("cilin", Cilin),
               CAMPO("pesoL", PesoL), CAMPO("pesoB", PesoB), CAMPO("nSerie", NSerie),
               CAMPO("tpComb", TpComb), CAMPO("nMotor", NMotor), CAMPO("CMT", CMT),
               CAMPO("dist", Dist), CAMPO("anoMod", AnoMod), CAMPO("anoFab", AnoFab),
               CAMPO("tpPint", TpPint), CAMPO("tpVeic", TpVeic), CAMPO("espVeic", EspVeic),
               CAMPO("VIN", VIN), CAMPO("condVeic", CondVeic), CAMPO("cMod", CMod),
               CAMPO("cCorDENATRAN", CCorDENATRAN), CAMPO("lota", Lota),
               CAMPO("tpRest", TpRest)});
       }},
      {"3030",
       [](L& l, const std::string& linha) {
         // A repeatable group without an index in the pass, because no record here refers back to
         // a weapon already added; the same holds for reboque and dup below.
         const auto arma = l.Acrescenta(l.Item().Prod().Arma(), "arma");
         using G = TIPO_DE(arma);
         l.Le(linha, arma,
              {CAMPO("tpArma", TpArma), CAMPO("nSerie", NSerie), CAMPO("nCano", NCano),
               CAMPO("descr", Descr)});
       }},
      {"3041",
       [](L& l, const std::string& linha) {
         // Reached through the item's comb without a check that the fuel record came earlier; the
         // values land in the same comb that LeComb fills.
         const auto cide = l.Item().Prod().Comb().CIDE();
         using G = TIPO_DE(cide);
         l.Le(linha, cide,
              {CAMPO("qBCprod", QBCProd), CAMPO("vAliqProd", VAliqProd), CAMPO("vCIDE", VCIDE)});
       }},
      {"3050",
       [](L& l, const std::string& linha) {
         l.Item().Prod().SetNRECOPI(l.Campo(linha, "nRECOPI"));
       }},
      {"3090",
       [](L& l, const std::string& linha) {
         l.Imposto().SetVTotTrib(l.Campo(linha, "vTotTrib"));
       }},

      // ---- Item ICMS situations without values of the poverty fund ----
      {"3113",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMS40());
         l.Le(linha, l.ICMS().ICMS40(),
              {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vICMSDeson", VICMSDeson),
               CAMPO("motDesICMS", MotDesICMS)});
       }},
      {"3126",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMS90());
         // Origin, CST and relief of situation 90, the part that 3127 and 3128 do not carry; see
         // LeICMS90Proprio for how the three combine.
         l.Le(linha, l.ICMS().ICMS90(),
              {CAMPO("orig", Orig), CAMPO("CST", CST), CAMPO("vICMSDeson", VICMSDeson),
               CAMPO("motDesICMS", MotDesICMS)});
       }},
      {"3136",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMSSN101());
         l.Le(linha, l.ICMS().ICMSSN101(),
              {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN), CAMPO("pCredSN", PCredSN),
               CAMPO("vCredICMSSN", VCredICMSSN)});
       }},
      {"3140",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMSSN102());
         l.Le(linha, l.ICMS().ICMSSN102(), {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN)});
       }},
      {"3153",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMSSN900());
         // Gives ICMSSN900 its origin and code only; the amounts come in 3154, 3155 and 3156, each
         // optional as far as this table is concerned.
         l.Le(linha, l.ICMS().ICMSSN900(), {CAMPO("orig", Orig), CAMPO("CSOSN", CSOSN)});
       }},
      {"3154",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMSSN900());
         l.Le(linha, l.ICMS().ICMSSN900(),
              {CAMPO("modBC", ModBC), CAMPO("vBC", VBC), CAMPO("pRedBC", PRedBC),
               CAMPO("pICMS", PICMS), CAMPO("vICMS", VICMS)});
       }},
      {"3156",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.ICMS().ICMSSN900());
         l.Le(linha, l.ICMS().ICMSSN900(),
              {CAMPO("pCredSN", PCredSN), CAMPO("vCredICMSSN", VCredICMSSN)});
       }},

      // ---- Item IPI, II, ISSQN, PIS, COFINS, returned tax, free text ----
      {"3181",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().IPI().IPITrib());
         // 3181 charges by base and rate, 3182 by quantity and value per unit, into the same
         // IPITrib. Both also set CST and vIPI, so if an item has both records, these two elements
         // are written by each in turn.
         l.Le(linha, l.Imposto().IPI().IPITrib(),
              {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pIPI", PIPI), CAMPO("vIPI", VIPI)});
       }},
      {"3182",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().IPI().IPITrib());
         l.Le(linha, l.Imposto().IPI().IPITrib(),
              {CAMPO("CST", CST), CAMPO("qUnid", QUnid), CAMPO("vUnid", VUnid),
               CAMPO("vIPI", VIPI)});
       }},
      {"3190",
       [](L& l, const std::string& linha) {
         // Uses a subgroup other than IPITrib; nothing here stops an item from having both when
         // its records name both.
         l.Imposto().IPI().IPINT().SetCST(l.Campo(linha, "CST"));
       }},
      {"3195",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().II());
         l.Le(linha, l.Imposto().II(),
              {CAMPO("vBC", VBC), CAMPO("vDEspAdu", VDespAdu), CAMPO("vII", VII),
               CAMPO("vIOF", VIOF)});
       }},
      {"3197",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().ISSQN());
         l.Le(linha, l.Imposto().ISSQN(),
              {CAMPO("vBC", VBC), CAMPO("vAliq", VAliq), CAMPO("vISSQN", VISSQN),
               CAMPO("cMunFG", CMunFG), CAMPO("cListServ", CListServ),
               CAMPO("vDeducao", VDeducao), CAMPO("vOutro", VOutro),
               CAMPO("vDescIncond", VDescIncond), CAMPO("vDescCond", VDescCond),
               CAMPO("vISSRet", VISSRet), CAMPO("indISS", IndISS), CAMPO("cServico", CServico),
               CAMPO("cMun", CMun), CAMPO("cPais", CPais), CAMPO("nProcesso", NProcesso),
               CAMPO("indIncentivo", IndIncentivo)});
       }},
      {"3200",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().PIS().PISAliq());
         // PIS has one subgroup per way of charging, and the record id picks it: 3200 by rate,
         // 3210 by quantity, 3220 with a CST alone, 3230 and 3231 for the rest. COFINS repeats the
         // scheme from 3300 to 3331.
         l.Le(linha, l.Imposto().PIS().PISAliq(),
              {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pPIS", PPIS), CAMPO("vPIS", VPIS)});
       }},
      {"3210",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().PIS().PISQtde());
         l.Le(linha, l.Imposto().PIS().PISQtde(),
              {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
               CAMPO("vPIS", VPIS)});
       }},
      {"3220",
       [](L& l, const std::string& linha) {
         l.Imposto().PIS().PISNT().SetCST(l.Campo(linha, "CST"));
       }},
      {"3230",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().PIS().PISOutr());
         l.Le(linha, l.Imposto().PIS().PISOutr(),
              {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pPIS", PPIS), CAMPO("vPIS", VPIS)});
       }},
      {"3231",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().PIS().PISOutr());
         // Same PISOutr group as 3230, this time by quantity. CST and vPIS are common to both
         // lists, while base and rate stay untouched by this one.
         l.Le(linha, l.Imposto().PIS().PISOutr(),
              {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
               CAMPO("vPIS", VPIS)});
       }},
      {"3240",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().PISST());
         // Substitution PIS sits beside PIS under imposto, not inside it, and has no CST. 3240
         // brings base and rate, 3250 quantity and value per unit, into this one group.
         l.Le(linha, l.Imposto().PISST(),
              {CAMPO("vBC", VBC), CAMPO("pPIS", PPIS), CAMPO("vPIS", VPIS)});
       }},
      {"3250",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().PISST());
         l.Le(linha, l.Imposto().PISST(),
              {CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd), CAMPO("vPIS", VPIS)});
       }},
      {"3300",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().COFINS().COFINSAliq());
         l.Le(linha, l.Imposto().COFINS().COFINSAliq(),
              {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pCOFINS", PCOFINS),
               CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3310",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().COFINS().COFINSQtde());
         l.Le(linha, l.Imposto().COFINS().COFINSQtde(),
              {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
               CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3320",
       [](L& l, const std::string& linha) {
         l.Imposto().COFINS().COFINSNT().SetCST(l.Campo(linha, "CST"));
       }},
      {"3330",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().COFINS().COFINSOutr());
         l.Le(linha, l.Imposto().COFINS().COFINSOutr(),
              {CAMPO("CST", CST), CAMPO("vBC", VBC), CAMPO("pCOFINS", PCOFINS),
               CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3331",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().COFINS().COFINSOutr());
         // The quantity form of the COFINSOutr that 3330 fills by base and rate; the two share CST
         // and vCOFINS.
         l.Le(linha, l.Imposto().COFINS().COFINSOutr(),
              {CAMPO("CST", CST), CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
               CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3400",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().COFINSST());
         l.Le(linha, l.Imposto().COFINSST(),
              {CAMPO("vBC", VBC), CAMPO("pCOFINS", PCOFINS), CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3401",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.Imposto().COFINSST());
         l.Le(linha, l.Imposto().COFINSST(),
              {CAMPO("qBCProd", QBCProd), CAMPO("vAliqProd", VAliqProd),
               CAMPO("vCOFINS", VCOFINS)});
       }},
      {"3500",
       [](L& l, const std::string& linha) {
         // Returned tax hangs on the det itself and not on imposto, hence Item() here. 3500 and
         // 3501 each set one value of the same group, so their order is free.
         l.Item().ImpostoDevol().SetPDevol(l.Campo(linha, "pDevol"));
       }},
      {"3501",
       [](L& l, const std::string& linha) {
         l.Item().ImpostoDevol().IPI().SetVIPIDevol(l.Campo(linha, "vIPIDevol"));
       }},
      {"3600",
       [](L& l, const std::string& linha) {
         l.Item().SetInfAdProd(l.Campo(linha, "infAdProd"));
       }},

      // ---- Totals of services and retained taxes ----
      {"4100",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Total().ISSQNtot());
         l.Le(linha, l.inf.Total().ISSQNtot(),
              {CAMPO("vServ", VServ), CAMPO("vBC", VBC), CAMPO("vISS", VISS),
               CAMPO("vPIS", VPIS), CAMPO("vCOFINS", VCOFINS), CAMPO("dCompet", DCompet),
               CAMPO("vDeducao", VDeducao), CAMPO("vOutro", VOutro),
               CAMPO("vDescIncond", VDescIncond), CAMPO("vDescCond", VDescCond),
               CAMPO("vISSRet", VISSRet), CAMPO("cRegTrib", CRegTrib)});
       }},
      {"4200",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Total().RetTrib());
         l.Le(linha, l.inf.Total().RetTrib(),
              {CAMPO("vRetPIS", VRetPIS), CAMPO("vRetCOFINS", VRetCOFINS),
               CAMPO("vRetCSLL", VRetCSLL), CAMPO("vBCIRRF", VBCIRRF), CAMPO("vIRRF", VIRRF),
               CAMPO("vBCRetPrev", VBCRetPrev), CAMPO("vRetPrev", VRetPrev)});
       }},

      // ---- Transport and billing ----
      {"5000",
       [](L& l, const std::string& linha) {
         // The transp records from here to 5710 belong to the document, so an item opened between
         // them changes nothing, and the volume index survives a new 3000.
         l.inf.Transp().SetModFrete(l.Campo(linha, "modFrete"));
       }},
      // The carrier's number is kept in CNPJ whatever its kind.
      {"5100",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Transp().Transporta());
         l.Le(linha, l.inf.Transp().Transporta(),
              {CAMPO("CNPJ_CPF", CNPJ), CAMPO("xNome", XNome), CAMPO("IE", IE),
               CAMPO("xEnder", XEnder), CAMPO("xMun", XMun), CAMPO("UF", UF)});
       }},
      {"5200",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Transp().RetTransp());
         l.Le(linha, l.inf.Transp().RetTransp(),
              {CAMPO("vServ", VServ), CAMPO("vBCRet", VBCRet), CAMPO("pICMSRet", PICMSRet),
               CAMPO("vICMSRet", VICMSRet), CAMPO("CFOP", CFOP), CAMPO("cMunFG", CMunFG)});
       }},
      {"5300",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Transp().VeicTransp());
         l.Le(linha, l.inf.Transp().VeicTransp(),
              {CAMPO("placa", Placa), CAMPO("UF", UF), CAMPO("RNTC", RNTC)});
       }},
      {"5400",
       [](L& l, const std::string& linha) {
         const auto reboque = l.Acrescenta(l.inf.Transp().Reboque(), "reboque");
         using G = TIPO_DE(reboque);
         l.Le(linha, reboque, {CAMPO("placa", Placa), CAMPO("UF", UF), CAMPO("RNTC", RNTC)});
       }},
      {"5500",
       [](L& l, const std::string& linha) {
         l.inf.Transp().SetVagao(l.Campo(linha, "vagao"));
       }},
      {"5600",
       [](L& l, const std::string& linha) {
         l.inf.Transp().SetBalsa(l.Campo(linha, "balsa"));
       }},
      {"5700",
       [](L& l, const std::string& linha) {
         const auto vol = l.Acrescenta(l.inf.Transp().Vol(), "vol");
         // Advanced after a successful add, so it points at the newest vol: 0 after the first
         // 5700, 1 after the second. It is not reset anywhere in the pass because the document has
         // a single list of volumes.
         ++l.iLcVol;
         using G = TIPO_DE(vol);
         l.Le(linha, vol,
              {CAMPO("qVol", QVol), CAMPO("esp", Esp), CAMPO("marca", Marca),
               CAMPO("nVol", NVol), CAMPO("pesoL", PesoL), CAMPO("pesoB", PesoB)});
       }},
      // Before the first 5700 the list refuses index -1 and the reading ends.
      {"5710",
       [](L& l, const std::string& linha) {
         // Seals attach to the latest volume, and their maximum is counted per volume. With two
         // 5700 records followed by a 5710, the seal goes to entry 1. Unlike 3002 and 3007, a
         // child without its parent is not dropped here.
         l.Acrescenta(l.inf.Transp().Vol().Get_Item(l.iLcVol).Lacres(), "lacres").SetNLacre(
             l.Campo(linha, "nLacre"));
       }},
      {"6000",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Cobr().Fat());
         l.Le(linha, l.inf.Cobr().Fat(),
              {CAMPO("nFat", NFat), CAMPO("vOrig", VOrig), CAMPO("vDesc", VDesc),
               CAMPO("vLiq", VLiq)});
       }},
      {"6100",
       [](L& l, const std::string& linha) {
         // Instalments go to the same cobr as the invoice data of 6000 but to their own list, so
         // either record may come without the other. dVenc order and the sum against vLiq are not
         // looked at here.
         const auto dup = l.Acrescenta(l.inf.Cobr().Dup(), "dup");
         using G = TIPO_DE(dup);
         l.Le(linha, dup, {CAMPO("nDup", NDup), CAMPO("dVenc", DVenc), CAMPO("vDup", VDup)});
       }},

      // ---- Additional information, export, purchase, sugar cane ----
      {"7000",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.InfAdic());
         l.Le(linha, l.inf.InfAdic(),
              {CAMPO("infAdFisco", InfAdFisco), CAMPO("infCpl", InfCpl)});
       }},
      {"7100",
       [](L& l, const std::string& linha) {
         // The name given to Acrescenta selects the maximum and appears in the refusal message, so
         // it has to agree with the list passed beside it: "obsCont" for this list and "obsFisco"
         // for the next have their limits looked up separately.
         const auto observacao = l.Acrescenta(l.inf.InfAdic().ObsCont(), "obsCont");
         using G = TIPO_DE(observacao);
         l.Le(linha, observacao, {CAMPO("xCampo", XCampo), CAMPO("xTexto", XTexto)});
       }},
      {"7200",
       [](L& l, const std::string& linha) {
         const auto observacao = l.Acrescenta(l.inf.InfAdic().ObsFisco(), "obsFisco");
         using G = TIPO_DE(observacao);
         l.Le(linha, observacao, {CAMPO("xCampo", XCampo), CAMPO("xTexto", XTexto)});
       }},
      {"7300",
       [](L& l, const std::string& linha) {
         const auto processo = l.Acrescenta(l.inf.InfAdic().ProcRef(), "procRef");
         using G = TIPO_DE(processo);
         l.Le(linha, processo, {CAMPO("nProc", NProc), CAMPO("indProc", IndProc)});
       }},
      {"8000",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Exporta());
         l.Le(linha, l.inf.Exporta(),
              {CAMPO("UFSaidaPais", UFSaidaPais), CAMPO("xLocExporta", XLocExporta),
               CAMPO("xLocDespacho", XLocDespacho)});
       }},
      {"9000",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Compra());
         l.Le(linha, l.inf.Compra(),
              {CAMPO("xNEmp", XNEmp), CAMPO("xPed", XPed), CAMPO("xCont", XCont)});
       }},
      {"9500",
       [](L& l, const std::string& linha) {
         using G = TIPO_DE(l.inf.Cana());
         l.Le(linha, l.inf.Cana(),
              {CAMPO("safra", Safra), CAMPO("ref", Ref), CAMPO("qTotMes", QTotMes),
               CAMPO("qTotAnt", QTotAnt), CAMPO("qTotGer", QTotGer), CAMPO("vFor", VFor),
               CAMPO("vTotDed", VTotDed), CAMPO("vLiqFor", VLiqFor)});
       }},
      {"9510",
       [](L& l, const std::string& linha) {
         // Daily supplies and deductions are two lists under the single cana group whose totals
         // 9500 brings; the entries are not added up against those totals.
         const auto dia = l.Acrescenta(l.inf.Cana().ForDia(), "forDia");
         using G = TIPO_DE(dia);
         l.Le(linha, dia, {CAMPO("dia", Dia), CAMPO("qtde", Qtde)});
       }},
      {"9520",
       [](L& l, const std::string& linha) {
         const auto deducao = l.Acrescenta(l.inf.Cana().Deduc(), "deduc");
         using G = TIPO_DE(deducao);
         l.Le(linha, deducao, {CAMPO("xDed", XDed), CAMPO("vDed", VDed)});
       }},
  });
  // The table came in by value, so a caller's named map is left as it was and only the returned
  // one has the shared handlers; the result must be used in its place.
  return registros;
}
