// A whole NF-e of layout 3.10 built through the model, member by member in
// schema order, must come out valid against the official 3.10 schemas.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SchemaValidation.h"
#include "TestSupport.h"
#include "docmodel/v310/procNFe_v310.h"

using namespace procNFe_v310;

namespace {

// Access key that agrees with PreencheIde: 35, 1703, the issuer's CNPJ, model 55, series 001,
// number 000012346, tpEmis 6, cNF 20573318 and check digit 8. The digit comes from modulo 11 with
// weights 2 to 9 from the right: the sum of the first 43 digits is 542, which leaves 3, and 11 - 3
// = 8. Changing one of those fields means recomputing the key and cDV.
const char* const kChave = "35170311222333000181550010000123466205733188";

// The layout's alternatives for the recipient's document and the transport
// vehicle; each variant writes one of them.
enum class Variante { RodoviarioCNPJ, VagaoEstrangeiro, BalsaCPF };

// The validator's messages for `xml` against an official schema file; empty when valid.
std::string ErrosDeSchema(const std::string& xml, const std::string& schemaName) {
  // The qualification is needed: the helper has the same name and parameters, and an unqualified
  // call would come back to this function.
  return tezmo::test::ErrosDeSchema(xml, tezmo::test::PastaSchemas() + "/" + schemaName);
}

// The order of the calls is the order of the elements, because a member written for the first time
// goes after those already there. Moving a line in this or another Preenche function can therefore
// make the document invalid although the values stay the same.
void PreencheIde(const IXMLIde& ide) {
  ide.SetCUF("35");
  ide.SetCNF("20573318");
  // The &, < and > are deliberate content: they must be escaped on writing and come back unchanged
  // in the round-trip test.
  ide.SetNatOp("VENDA DE MERCADORIA & SERVICOS <CONTINGENCIA>");
  ide.SetIndPag("1");
  ide.SetMod_("55");
  ide.SetSerie("1");
  ide.SetNNF("12346");
  ide.SetDhEmi("2017-03-14T10:22:05-03:00");
  ide.SetDhSaiEnt("2017-03-14T14:00:00-03:00");
  ide.SetTpNF("1");
  ide.SetIdDest("2");
  ide.SetCMunFG("3550308");
  ide.SetTpImp("1");
  // Not the normal emission type, so dhCont and xJust are given further down. The same 6 is the
  // 35th digit of kChave.
  ide.SetTpEmis("6");
  // Last digit of kChave.
  ide.SetCDV("8");
  ide.SetTpAmb("2");
  ide.SetFinNFe("1");
  ide.SetIndFinal("0");
  ide.SetIndPres("1");
  ide.SetProcEmi("0");
  ide.SetVerProc("TezmoNFe 4.22");
  ide.SetDhCont("2017-03-14T09:00:00-03:00");
  ide.SetXJust("AUTORIZADORA NORMAL FORA DO AR");

  // Five NFref items for the five alternatives refNFe, refNF, refNFP, refCTe and refECF. The
  // schema allows one alternative in an NFref, so a new item is added before each of them.
  const IXMLNFrefList refs = ide.NFref();
  refs.Add().SetRefNFe("35170211222333000181550010000122981793504120");
  const IXMLRefNF refNF = refs.Add().RefNF();
  refNF.SetCUF("35");
  refNF.SetAAMM("1612");
  refNF.SetCNPJ("44555666000120");
  refNF.SetMod_("01");
  refNF.SetSerie("2");
  refNF.SetNNF("8841");
  const IXMLRefNFP refNFP = refs.Add().RefNFP();
  refNFP.SetCUF("31");
  refNFP.SetAAMM("1701");
  // refNFP identifies the producer by CNPJ or CPF, one of the two; refNF above already covers a
  // CNPJ.
  refNFP.SetCPF("12345678909");
  refNFP.SetIE("ISENTO");
  refNFP.SetMod_("04");
  refNFP.SetSerie("0");
  refNFP.SetNNF("77");
  refs.Add().SetRefCTe("35170299888777000166570010000004411000004410");
  const IXMLRefECF refECF = refs.Add().RefECF();
  refECF.SetMod_("2D");
  refECF.SetNECF("12");
  refECF.SetNCOO("4521");
}

void PreencheEmit(const IXMLEmit& emit) {
  emit.SetCNPJ("11222333000181");
  emit.SetXNome("DISTRIBUIDORA PAULISTA DE FERRAGENS LTDA");
  emit.SetXFant("PAULISTA FERRAGENS");
  // The getter creates the group at the moment it is called. It has to be called after xFant and
  // before IE, or enderEmit would land in the wrong place.
  const IXMLTEnderEmi ender = emit.EnderEmit();
  ender.SetXLgr("RUA DOS ANDRADAS");
  ender.SetNro("1250");
  ender.SetXCpl("GALPAO 3");
  ender.SetXBairro("SANTA EFIGENIA");
  ender.SetCMun("3550308");
  ender.SetXMun("SAO PAULO");
  ender.SetUF("SP");
  ender.SetCEP("01208001");
  ender.SetCPais("1058");
  ender.SetXPais("BRASIL");
  ender.SetFone("1133345566");
  emit.SetIE("110042490114");
  emit.SetIEST("0123456789");
  emit.SetIM("4455661");
  emit.SetCNAE("4672900");
  emit.SetCRT("3");
}

// Lies between emit and dest in infNFe, so MontaNFe calls it between those two fillers.
void PreencheAvulsa(const IXMLAvulsa& avulsa) {
  avulsa.SetCNPJ("46377222000129");
  avulsa.SetXOrgao("POSTO FISCAL DE SAO PAULO");
  avulsa.SetMatr("123456");
  avulsa.SetXAgente("JOSE DA SILVA");
  avulsa.SetFone("1132245000");
  avulsa.SetUF("SP");
  avulsa.SetNDAR("998877");
  avulsa.SetDEmi("2017-03-14");
  avulsa.SetVDAR("12.50");
  avulsa.SetRepEmi("DRT-1");
  avulsa.SetDPag("2017-03-14");
}

// Writes the recipient's document first, since CNPJ, CPF and idEstrangeiro are a choice that
// stands before xNome. The switch has no default, which lets a compiler warn when a new Variante
// is not handled here.
void PreencheDest(const IXMLDest& dest, Variante variante) {
  switch (variante) {
    case Variante::RodoviarioCNPJ: dest.SetCNPJ("44555666000120"); break;
    case Variante::VagaoEstrangeiro: dest.SetIdEstrangeiro("PY-88321"); break;
    case Variante::BalsaCPF: dest.SetCPF("12345678909"); break;
  }
  dest.SetXNome("COMERCIAL MINEIRA DE MATERIAIS S.A.");
  const IXMLTEndereco ender = dest.EnderDest();
  ender.SetXLgr("AVENIDA AMAZONAS");
  ender.SetNro("4100");
  ender.SetXCpl("LOJA 2");
  ender.SetXBairro("GAMELEIRA");
  ender.SetCMun("3106200");
  ender.SetXMun("BELO HORIZONTE");
  ender.SetUF("MG");
  ender.SetCEP("30410000");
  ender.SetCPais("1058");
  ender.SetXPais("BRASIL");
  ender.SetFone("3132214400");
  dest.SetIndIEDest("1");
  dest.SetIE("0622837210081");
  dest.SetISUF("123456789");
  dest.SetIM("778899");
  dest.SetEmail("nfe@comercialmineira.com.br");
}

// Serves retirada and entrega, which have the same type; only the CNPJ and the street differ. The
// municipality code, its name and the UF belong together and should be changed together.
void PreencheLocal(const IXMLTLocal& local, const std::string& cnpj, const std::string& logradouro) {
  local.SetCNPJ(cnpj);
  local.SetXLgr(logradouro);
  local.SetNro("100");
  local.SetXCpl("DOCA 4");
  local.SetXBairro("DISTRITO INDUSTRIAL");
  local.SetCMun("3118601");
  local.SetXMun("CONTAGEM");
  local.SetUF("MG");
}

// The product members common to every item, up to indTot.
void PreencheProdBase(const IXMLProd& prod, int item) {
  // The item number goes into the code and the description, so item 7 becomes PRD-7 and can be
  // recognised in the XML.
  prod.SetCProd("PRD-" + std::to_string(item));
  prod.SetCEAN("7891234567895");
  prod.SetXProd("PRODUTO DE TESTE NUMERO " + std::to_string(item));
  // The filler has to end at NCM: NVE, CEST and EXTIPI come next in the schema, and PreencheItens
  // writes them before it calls PreencheProdValores.
  prod.SetNCM("73181500");
}

// Continues after EXTIPI and ends at indTot, where the specific product groups begin. Quantity
// times unit price gives vProd: 10.0000 x 10.0000000000 = 100.00.
void PreencheProdValores(const IXMLProd& prod) {
  prod.SetCFOP("6102");
  prod.SetUCom("UN");
  prod.SetQCom("10.0000");
  prod.SetVUnCom("10.0000000000");
  prod.SetVProd("100.00");
  prod.SetCEANTrib("7891234567895");
  prod.SetUTrib("UN");
  prod.SetQTrib("10.0000");
  prod.SetVUnTrib("10.0000000000");
  prod.SetVFrete("5.00");
  prod.SetVSeg("1.00");
  prod.SetVDesc("2.00");
  prod.SetVOutro("0.50");
  prod.SetIndTot("1");
}

// The tax-substitution members that many ICMS groups share, in their order.
template <class Grupo>
void PreencheST(const Grupo& g) {
  // A template because the ICMS groups are separate types that share only the names of these
  // setters. The amounts fit an operation of 100.00 with 12.00 of its own ICMS: 30% on top gives a
  // base of 130.00, 18% of that is 23.40, and 23.40 - 12.00 = 11.40. pRedBCST is there for its
  // place in the sequence and does not enter the sum.
  g.SetModBCST("4");
  g.SetPMVAST("30.00");
  g.SetPRedBCST("5.00");
  g.SetVBCST("130.00");
  g.SetPICMSST("18.00");
  g.SetVICMSST("11.40");
}

// One filler per ICMS situation group, each writing its members in schema order.
const std::vector<std::function<void(const IXMLICMS&)>>& PreenchedoresICMS() {
  // Built once, on the first call, and returned by reference. The position decides the item: entry
  // 0 fills item 1 and entry 16 fills item 17. The round-trip test expects 18 items and ICMSSN900
  // at index 16, so adding or moving a filler means adjusting it as well.
  static const std::vector<std::function<void(const IXMLICMS&)>> grupos = {
      [](const IXMLICMS& icms) {
        // Asking for the group is what creates it under ICMS. The schema accepts one group there,
        // so a filler must not touch a second one.
        const IXMLICMS00 g = icms.ICMS00();
        g.SetOrig("0"); g.SetCST("00"); g.SetModBC("3"); g.SetVBC("100.00"); g.SetPICMS("12.00");
        g.SetVICMS("12.00");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMS10 g = icms.ICMS10();
        g.SetOrig("0"); g.SetCST("10"); g.SetModBC("3"); g.SetVBC("100.00"); g.SetPICMS("12.00");
        g.SetVICMS("12.00");
        PreencheST(g);
      },
      [](const IXMLICMS& icms) {
        const IXMLICMS20 g = icms.ICMS20();
        // A base of 100.00 reduced by 33.33% leaves 66.67, and 12% of it is 8.00. The relieved
        // amount is the difference from the full tax: 12.00 - 8.00 = 4.00.
        g.SetOrig("1"); g.SetCST("20"); g.SetModBC("3"); g.SetPRedBC("33.33"); g.SetVBC("66.67");
        g.SetPICMS("12.00"); g.SetVICMS("8.00"); g.SetVICMSDeson("4.00"); g.SetMotDesICMS("9");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMS30 g = icms.ICMS30();
        g.SetOrig("0"); g.SetCST("30");
        PreencheST(g);
        // Zero without decimals, where the other amounts have two: the schema has to accept this
        // form too.
        g.SetVICMSDeson("0"); g.SetMotDesICMS("7");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMS40 g = icms.ICMS40();
        // ICMS40 is shared by several CST codes, so the group's name and the CST need not agree;
        // here it carries 41.
        g.SetOrig("0"); g.SetCST("41"); g.SetVICMSDeson("12.00"); g.SetMotDesICMS("1");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMS51 g = icms.ICMS51();
        g.SetOrig("0"); g.SetCST("51"); g.SetModBC("3"); g.SetPRedBC("5.00"); g.SetVBC("100.00");
        // Deferral in numbers: 18% of 100.00 is 18.00, 33.33% of that is deferred as 6.00, and
        // 12.00 remains as vICMS.
        g.SetPICMS("18.00"); g.SetVICMSOp("18.00"); g.SetPDif("33.33"); g.SetVICMSDif("6.00");
        g.SetVICMS("12.00");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMS60 g = icms.ICMS60();
        // Tax withheld earlier: 18% of 90.00 is 16.20.
        g.SetOrig("0"); g.SetCST("60"); g.SetVBCSTRet("90.00"); g.SetVICMSSTRet("16.20");
      },
      [](const IXMLICMS& icms) {
        // pRedBC before vBC.
        const IXMLICMS70 g = icms.ICMS70();
        // 100.00 less 10% is 90.00, 12% of which is 10.80; the relief written after the ST members
        // is 12.00 - 10.80 = 1.20.
        g.SetOrig("0"); g.SetCST("70"); g.SetModBC("3"); g.SetPRedBC("10.00"); g.SetVBC("90.00");
        g.SetPICMS("12.00"); g.SetVICMS("10.80");
        PreencheST(g);
        g.SetVICMSDeson("1.20"); g.SetMotDesICMS("9");
      },
      [](const IXMLICMS& icms) {
        // vBC before pRedBC.
        const IXMLICMS90 g = icms.ICMS90();
        // Same figures as ICMS70, but the two sequences are not interchangeable: copying the line
        // above would put pRedBC where this group expects vBC.
        g.SetOrig("0"); g.SetCST("90"); g.SetModBC("3"); g.SetVBC("90.00"); g.SetPRedBC("10.00");
        g.SetPICMS("12.00"); g.SetVICMS("10.80");
        PreencheST(g);
        g.SetVICMSDeson("1.20"); g.SetMotDesICMS("9");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSPart g = icms.ICMSPart();
        // Carries CST 90 just like ICMS90. The getter that was called decides the group, not the
        // CST.
        g.SetOrig("0"); g.SetCST("90"); g.SetModBC("3"); g.SetVBC("100.00"); g.SetPRedBC("5.00");
        g.SetPICMS("12.00"); g.SetVICMS("12.00");
        PreencheST(g);
        // These two come after the ST members, so they cannot be joined to the lines before
        // PreencheST.
        g.SetPBCOp("50.00"); g.SetUFST("MG");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSST g = icms.ICMSST();
        // CST 41 occurs here as well as in ICMS40; this group adds the amounts for the destination
        // state after the withheld ones.
        g.SetOrig("0"); g.SetCST("41"); g.SetVBCSTRet("90.00"); g.SetVICMSSTRet("16.20");
        g.SetVBCSTDest("90.00"); g.SetVICMSSTDest("16.20");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSSN101 g = icms.ICMSSN101();
        // The ICMSSN groups identify themselves by CSOSN in place of CST. The credit is 1.25% of
        // 100.00, which is 1.25.
        g.SetOrig("0"); g.SetCSOSN("101"); g.SetPCredSN("1.25"); g.SetVCredICMSSN("1.25");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSSN102 g = icms.ICMSSN102();
        g.SetOrig("0"); g.SetCSOSN("102");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSSN201 g = icms.ICMSSN201();
        g.SetOrig("0"); g.SetCSOSN("201");
        PreencheST(g);
        // In ICMSSN201 and ICMSSN900 the credit follows the ST members, whereas ICMSSN101 has it
        // directly after CSOSN.
        g.SetPCredSN("1.25"); g.SetVCredICMSSN("1.25");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSSN202 g = icms.ICMSSN202();
        g.SetOrig("0"); g.SetCSOSN("202");
        PreencheST(g);
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSSN500 g = icms.ICMSSN500();
        g.SetOrig("0"); g.SetCSOSN("500"); g.SetVBCSTRet("90.00"); g.SetVICMSSTRet("16.20");
      },
      [](const IXMLICMS& icms) {
        const IXMLICMSSN900 g = icms.ICMSSN900();
        // vBC before pRedBC, as in ICMS90.
        g.SetOrig("0"); g.SetCSOSN("900"); g.SetModBC("3"); g.SetVBC("100.00"); g.SetPRedBC("5.00");
        g.SetPICMS("12.00"); g.SetVICMS("12.00");
        PreencheST(g);
        g.SetPCredSN("1.25"); g.SetVCredICMSSN("1.25");
      },
  };
  return grupos;
}

// The specific product group of each of the first items, written at its
// place in schema order (between indTot and the end of prod).
void PreencheProdEspecifico(const IXMLProd& prod, int item) {
  // veicProd, med, arma, comb and nRECOPI exclude one another within a prod, so they are spread
  // over items 2 to 6. Item 1 takes the import, export and order members, which may stand
  // together. From item 7 on nothing is added.
  switch (item) {
    case 1: {
      const IXMLDI di = prod.DI().Add();
      di.SetNDI("1700345678");
      di.SetDDI("2017-01-20");
      di.SetXLocDesemb("PORTO DE SANTOS");
      di.SetUFDesemb("SP");
      di.SetDDesemb("2017-01-25");
      di.SetTpViaTransp("1");
      di.SetVAFRMM("112.40");
      di.SetTpIntermedio("2");
      di.SetCNPJ("77888999000144");
      di.SetUFTerceiro("RJ");
      di.SetCExportador("SHZ-0091");
      // Two additions that differ only in nSeqAdic, to cover the repetition inside one DI. They
      // close the DI, as adi comes after cExportador.
      for (const char* seq : {"1", "2"}) {
        const IXMLAdi adi = di.Adi().Add();
        adi.SetNAdicao("1");
        adi.SetNSeqAdic(seq);
        adi.SetCFabricante("SHZ-TOOLS");
        adi.SetVDescDI("1.00");
        adi.SetNDraw("20170000001");
      }
      // detExport stands between DI and xPed, so it is added only once the DI is complete.
      const IXMLDetExport exporta = prod.DetExport().Add();
      exporta.SetNDraw("20170000002");
      const IXMLExportInd ind = exporta.ExportInd();
      ind.SetNRE("170000000001");
      ind.SetChNFe("35170211222333000181550010000122981793504120");
      ind.SetQExport("10.0000");
      prod.SetXPed("PC-77120");
      prod.SetNItemPed("1");
      prod.SetNFCI("B01F70AF-10BF-4B1F-848C-65FF57F616FE");
      break;
    }
    case 2: {
      const IXMLVeicProd v = prod.VeicProd();
      v.SetTpOp("1"); v.SetChassi("9BWZZZ377VT004251"); v.SetCCor("0001"); v.SetXCor("PRATA");
      v.SetPot("96"); v.SetCilin("1598"); v.SetPesoL("1.0500"); v.SetPesoB("1.1000");
      v.SetNSerie("SER123"); v.SetTpComb("16"); v.SetNMotor("CFZ123456"); v.SetCMT("1.5000");
      v.SetDist("2470"); v.SetAnoMod("2017"); v.SetAnoFab("2017"); v.SetTpPint("M");
      v.SetTpVeic("06"); v.SetEspVeic("1"); v.SetVIN("N"); v.SetCondVeic("1");
      v.SetCMod("123456"); v.SetCCorDENATRAN("10"); v.SetLota("5"); v.SetTpRest("0");
      break;
    }
    case 3:
      // Two batches, because med may repeat within one product.
      for (const char* lote : {"L2017A", "L2017B"}) {
        const IXMLMed med = prod.Med().Add();
        med.SetNLote(lote);
        med.SetQLote("5.000");
        med.SetDFab("2017-01-10");
        med.SetDVal("2019-01-10");
        med.SetVPMC("35.90");
      }
      break;
    case 4: {
      const IXMLArma arma = prod.Arma().Add();
      arma.SetTpArma("0");
      arma.SetNSerie("ARM-5511");
      arma.SetNCano("CAN-5511");
      arma.SetDescr("PISTOLA CALIBRE .380 DE USO PERMITIDO");
      break;
    }
    case 5: {
      const IXMLComb comb = prod.Comb();
      comb.SetCProdANP("320102001");
      comb.SetPMixGN("0.00");
      comb.SetCODIF("123456789");
      comb.SetQTemp("1000.0000");
      comb.SetUFCons("MG");
      // The amount is quantity times rate: 1000.0000 x 0.1000 = 100.00. CIDE must be opened after
      // UFCons and before encerrante.
      const IXMLCIDE cide = comb.CIDE();
      cide.SetQBCProd("1000.0000");
      cide.SetVAliqProd("0.1000");
      cide.SetVCIDE("100.00");
      const IXMLEncerrante enc = comb.Encerrante();
      enc.SetNBico("1");
      enc.SetNBomba("2");
      enc.SetNTanque("3");
      enc.SetVEncIni("1000.000");
      enc.SetVEncFin("2000.000");
      break;
    }
    case 6:
      // A plain element in the place where the other items have a group.
      prod.SetNRECOPI("20170314123456789012");
      break;
    default:
      break;
  }
}

// The taxes other than ICMS, varied over the first items so that every
// form of IPI, PIS and COFINS is written once.
void PreencheOutrosImpostos(const IXMLImposto& imposto, int item) {
  // The members shared by both forms of IPI come first; IPITrib or IPINT then closes the group.
  const IXMLTIpi ipi = imposto.IPI();
  ipi.SetClEnq("99999");
  ipi.SetCNPJProd("11222333000181");
  ipi.SetCSelo("SELO01");
  ipi.SetQSelo("10");
  ipi.SetCEnq("999");
  // Odd items are taxed and even items get IPINT. Among the odd ones, item 1 gives base and rate,
  // and the others give quantity and unit value, since the schema takes one pair or the other.
  // Both lead to the same vIPI: 5% of 100.00 and 10.0000 x 0.5000 are each 5.00.
  if (item % 2 == 1) {
    const IXMLIPITrib trib = ipi.IPITrib();
    trib.SetCST("50");
    if (item == 1) {
      trib.SetVBC("100.00");
      trib.SetPIPI("5.00");
    } else {
      trib.SetQUnid("10.0000");
      trib.SetVUnid("0.5000");
    }
    trib.SetVIPI("5.00");
  } else {
    ipi.IPINT().SetCST("53");
  }
  // Import tax goes with item 1, the one that has a DI. Its place is after IPI and before PIS.
  if (item == 1) {
    const IXMLII ii = imposto.II();
    ii.SetVBC("100.00");
    ii.SetVDespAdu("10.00");
    ii.SetVII("14.00");
    ii.SetVIOF("0.38");
  }
  // The remainder picks the form: items 1 to 4 give Aliq, Qtde, NT and Outr, and item 5 starts
  // again with Aliq. PIS is written before COFINS in every branch because that is their order in
  // imposto.
  switch (item % 4) {
    case 1: {
      const IXMLPISAliq p = imposto.PIS().PISAliq();
      p.SetCST("01"); p.SetVBC("100.00"); p.SetPPIS("1.65"); p.SetVPIS("1.65");
      const IXMLCOFINSAliq c = imposto.COFINS().COFINSAliq();
      c.SetCST("01"); c.SetVBC("100.00"); c.SetPCOFINS("7.60"); c.SetVCOFINS("7.60");
      break;
    }
    case 2: {
      const IXMLPISQtde p = imposto.PIS().PISQtde();
      p.SetCST("03"); p.SetQBCProd("10.0000"); p.SetVAliqProd("0.1000"); p.SetVPIS("1.00");
      const IXMLCOFINSQtde c = imposto.COFINS().COFINSQtde();
      c.SetCST("03"); c.SetQBCProd("10.0000"); c.SetVAliqProd("0.2000"); c.SetVCOFINS("2.00");
      break;
    }
    case 3: {
      imposto.PIS().PISNT().SetCST("06");
      imposto.COFINS().COFINSNT().SetCST("06");
      break;
    }
    default: {
      const IXMLPISOutr p = imposto.PIS().PISOutr();
      // The two ways of calculating are crossed here: PISOutr and COFINSST use base and rate,
      // PISST and COFINSOutr use quantity and unit rate. Together the four groups cover both
      // choices for each tax.
      p.SetCST("99"); p.SetVBC("100.00"); p.SetPPIS("1.65"); p.SetVPIS("1.65");
      const IXMLPISST pst = imposto.PISST();
      // PISST lies between PIS and COFINS, so it has to be finished before the COFINS getter is
      // called.
      pst.SetQBCProd("10.0000"); pst.SetVAliqProd("0.1000"); pst.SetVPIS("1.00");
      const IXMLCOFINSOutr c = imposto.COFINS().COFINSOutr();
      c.SetCST("99"); c.SetQBCProd("10.0000"); c.SetVAliqProd("0.2000"); c.SetVCOFINS("2.00");
      const IXMLCOFINSST cst = imposto.COFINSST();
      cst.SetVBC("100.00"); cst.SetPCOFINS("3.00"); cst.SetVCOFINS("3.00");
      break;
    }
  }
  // Shares for a sale to another state: 18% - 12% = 6% of 100.00 is 6.00, of which 60% goes to the
  // destination (3.60) and the rest to the origin (2.40). The group ends imposto, hence its place
  // after the switch.
  if (item == 5) {
    const IXMLICMSUFDest uf = imposto.ICMSUFDest();
    uf.SetVBCUFDest("100.00"); uf.SetPFCPUFDest("2.00"); uf.SetPICMSUFDest("18.00");
    uf.SetPICMSInter("12.00"); uf.SetPICMSInterPart("60.00"); uf.SetVFCPUFDest("2.00");
    uf.SetVICMSUFDest("3.60"); uf.SetVICMSUFRemet("2.40");
  }
}

// One goods item per ICMS situation group, then a service item (ISSQN).
void PreencheItens(const IXMLInfNFe& inf) {
  const auto& grupos = PreenchedoresICMS();
  // With 17 ICMS fillers this makes 18 items, and the last one is the service.
  const int itens = static_cast<int>(grupos.size()) + 1;
  for (int item = 1; item <= itens; ++item) {
    const IXMLDet det = inf.Det().Add();
    det.SetNItem(std::to_string(item));
    const IXMLProd prod = det.Prod();
    PreencheProdBase(prod, item);
    // NVE belongs between NCM and CEST, so it is written between the two product fillers. Add
    // takes the text itself, as the list holds plain values.
    if (item == 1) {
      prod.NVE().Add("AA0001");
      prod.NVE().Add("AB0002");
    }
    prod.SetCEST("0100100");
    prod.SetEXTIPI("01");
    PreencheProdValores(prod);
    PreencheProdEspecifico(prod, item);
    const IXMLImposto imposto = det.Imposto();
    // First member of imposto, ahead of the tax groups.
    imposto.SetVTotTrib("25.30");
    // Item numbers start at 1 and the vector at 0, so item 1 uses entry 0 and item 17 entry 16.
    // Item 18 has no entry and must take the other branch.
    if (item < itens) {
      grupos[item - 1](imposto.ICMS());
      PreencheOutrosImpostos(imposto, item);
    } else {
      // A service item has ISSQN where the goods have ICMS. It gets PIS but no COFINS, which the
      // 3.10 schema lets it leave out.
      const IXMLISSQN iss = imposto.ISSQN();
      iss.SetVBC("100.00"); iss.SetVAliq("5.00"); iss.SetVISSQN("5.00"); iss.SetCMunFG("3550308");
      iss.SetCListServ("14.01"); iss.SetVDeducao("1.00"); iss.SetVOutro("1.00");
      iss.SetVDescIncond("1.00"); iss.SetVDescCond("1.00"); iss.SetVISSRet("1.00");
      iss.SetIndISS("1"); iss.SetCServico("1401"); iss.SetCMun("3550308"); iss.SetCPais("1058");
      iss.SetNProcesso("PROC-1"); iss.SetIndIncentivo("2");
      const IXMLPISAliq p = imposto.PIS().PISAliq();
      p.SetCST("01"); p.SetVBC("100.00"); p.SetPPIS("1.65"); p.SetVPIS("1.65");
    }
    // impostoDevol is a sibling of imposto and goes between it and infAdProd. Its IPI is a
    // different type from the one in imposto and holds only the returned amount here.
    if (item == 6) {
      const IXMLImpostoDevol devol = det.ImpostoDevol();
      devol.SetPDevol("50.00");
      devol.IPI().SetVIPIDevol("2.50");
    }
    // The & checks escaping in an element that occurs in every item; the round-trip test reads it
    // back from item 1.
    det.SetInfAdProd("ITEM " + std::to_string(item) + " & CIA");
  }
}

void PreencheTotal(const IXMLTotal& total) {
  // Constants, not sums made by the code, though several follow from the 17 goods items: 17 x
  // 100.00 = 1700.00 for vProd, 17 x 5.00 = 85.00 for vFrete, and nine odd items x 5.00 = 45.00
  // for vIPI. The schema checks form and order, so it will not notice when an item changes and a
  // total does not.
  const IXMLICMSTot t = total.ICMSTot();
  t.SetVBC("1700.00"); t.SetVICMS("180.00"); t.SetVICMSDeson("18.40"); t.SetVFCPUFDest("2.00");
  t.SetVICMSUFDest("3.60"); t.SetVICMSUFRemet("2.40"); t.SetVBCST("900.00"); t.SetVST("95.00");
  t.SetVProd("1700.00"); t.SetVFrete("85.00"); t.SetVSeg("17.00"); t.SetVDesc("34.00");
  t.SetVII("14.00"); t.SetVIPI("45.00"); t.SetVPIS("20.00"); t.SetVCOFINS("60.00");
  t.SetVOutro("8.50"); t.SetVNF("1915.50"); t.SetVTotTrib("455.40");
  // Totals of the single service item: its 100.00 of value, 5.00 of ISS and 1.65 of PIS.
  const IXMLISSQNtot iss = total.ISSQNtot();
  iss.SetVServ("100.00"); iss.SetVBC("100.00"); iss.SetVISS("5.00"); iss.SetVPIS("1.65");
  iss.SetVCOFINS("7.60"); iss.SetDCompet("2017-03-14"); iss.SetVDeducao("1.00"); iss.SetVOutro("1.00");
  iss.SetVDescIncond("1.00"); iss.SetVDescCond("1.00"); iss.SetVISSRet("1.00"); iss.SetCRegTrib("6");
  const IXMLRetTrib ret = total.RetTrib();
  ret.SetVRetPIS("1.00"); ret.SetVRetCOFINS("2.00"); ret.SetVRetCSLL("3.00"); ret.SetVBCIRRF("100.00");
  ret.SetVIRRF("1.50"); ret.SetVBCRetPrev("100.00"); ret.SetVRetPrev("11.00");
}

// The carrier and the withheld tax come before the vehicle and the volumes after it; the variant
// changes only the part in between.
void PreencheTransp(const IXMLTransp& transp, Variante variante) {
  transp.SetModFrete("0");
  const IXMLTransporta t = transp.Transporta();
  t.SetCNPJ("66777888000155"); t.SetXNome("TRANSPORTES RAPIDO BANDEIRANTE LTDA");
  t.SetIE("206091357110"); t.SetXEnder("AV MARGINAL DO TIETE 900"); t.SetXMun("SAO PAULO");
  t.SetUF("SP");
  const IXMLRetTransp r = transp.RetTransp();
  // 12% of 150.00 is 18.00.
  r.SetVServ("150.00"); r.SetVBCRet("150.00"); r.SetPICMSRet("12.00"); r.SetVICMSRet("18.00");
  r.SetCFOP("5352"); r.SetCMunFG("3550308");
  // Road vehicle with trailers, rail wagon and ferry exclude one another in the schema, so only
  // one case may write. Two trailers are added to cover the repetition.
  switch (variante) {
    case Variante::RodoviarioCNPJ: {
      const IXMLTVeiculo veic = transp.VeicTransp();
      veic.SetPlaca("FGH4321"); veic.SetUF("SP"); veic.SetRNTC("01234567");
      for (const char* placa : {"BCD9876", "BCD9877"}) {
        const IXMLTVeiculo reboque = transp.Reboque().Add();
        reboque.SetPlaca(placa); reboque.SetUF("SP"); reboque.SetRNTC("01234568");
      }
      break;
    }
    case Variante::VagaoEstrangeiro: transp.SetVagao("VAGAO-1122"); break;
    case Variante::BalsaCPF: transp.SetBalsa("BALSA RIO NEGRO"); break;
  }
  // Gives volumes of 6 and 12 units with the seals L-55001 and L-55002.
  for (int n = 1; n <= 2; ++n) {
    const IXMLVol vol = transp.Vol().Add();
    vol.SetQVol(std::to_string(n * 6)); vol.SetEsp("CAIXA"); vol.SetMarca("PAULISTA");
    vol.SetNVol("V" + std::to_string(n)); vol.SetPesoL("150.500"); vol.SetPesoB("160.000");
    vol.Lacres().Add().SetNLacre("L-5500" + std::to_string(n));
  }
}

// Writes the groups of infNFe that follow transp: cobr, pag, infAdic, exporta, compra and cana, in
// that order. It takes infNFe itself because these are siblings with no common parent below it.
void PreencheFechamento(const IXMLInfNFe& inf) {
  const IXMLCobr cobr = inf.Cobr();
  const IXMLFat fat = cobr.Fat();
  // The invoice closes with the rest: 1949.50 - 34.00 = 1915.50, which is also two instalments of
  // 957.75, the payments of 1000.00 and 915.50, and the vNF of PreencheTotal.
  fat.SetNFat("12346"); fat.SetVOrig("1949.50"); fat.SetVDesc("34.00"); fat.SetVLiq("1915.50");
  for (int n = 1; n <= 2; ++n) {
    const IXMLDup dup = cobr.Dup().Add();
    dup.SetNDup("12346/" + std::to_string(n));
    dup.SetDVenc(n == 1 ? "2017-04-13" : "2017-05-13");
    dup.SetVDup("957.75");
  }
  const IXMLPag cartao = inf.Pag().Add();
  cartao.SetTPag("03");
  cartao.SetVPag("1000.00");
  // Only the payment by card has this group. Calling Card() on the other one would create an empty
  // card element there.
  const IXMLCard card = cartao.Card();
  card.SetTpIntegra("2"); card.SetCNPJ("01027058000191"); card.SetTBand("01"); card.SetCAut("A7F3C2");
  const IXMLPag outro = inf.Pag().Add();
  outro.SetTPag("99");
  outro.SetVPag("915.50");

  const IXMLInfAdic adic = inf.InfAdic();
  adic.SetInfAdFisco("ICMS DESTACADO CONFORME RICMS/SP");
  adic.SetInfCpl("ENTREGA NO CD DE CONTAGEM");
  const IXMLObsCont obs = adic.ObsCont().Add();
  obs.SetXCampo("Vendedor");
  obs.SetXTexto("MARCOS ANTUNES");
  const IXMLObsFisco fisco = adic.ObsFisco().Add();
  fisco.SetXCampo("Regime");
  fisco.SetXTexto("ESPECIAL 123");
  const IXMLProcRef proc = adic.ProcRef().Add();
  proc.SetNProc("PROC-2017-001");
  proc.SetIndProc("0");

  const IXMLExporta exporta = inf.Exporta();
  exporta.SetUFSaidaPais("SP"); exporta.SetXLocExporta("PORTO DE SANTOS"); exporta.SetXLocDespacho("SANTOS");
  const IXMLCompra compra = inf.Compra();
  compra.SetXNEmp("EMP-1"); compra.SetXPed("PC-77120"); compra.SetXCont("CONTRATO 9");

  const IXMLCana cana = inf.Cana();
  cana.SetSafra("2016/2017");
  cana.SetRef("03/2017");
  // The daily entries precede the totals: two days of 100 make 200 for the month, and with the
  // earlier 800 the overall total is 1000.
  for (const char* dia : {"1", "2"}) {
    const IXMLForDia fd = cana.ForDia().Add();
    fd.SetDia(dia);
    fd.SetQtde("100.0000000000");
  }
  cana.SetQTotMes("200.0000000000");
  cana.SetQTotAnt("800.0000000000");
  cana.SetQTotGer("1000.0000000000");
  // deduc has to be added between qTotGer and vFor. The 10.00 deducted explains the net value:
  // 5000.00 - 10.00 = 4990.00.
  const IXMLDeduc deduc = cana.Deduc().Add();
  deduc.SetXDed("FUNRURAL");
  deduc.SetVDed("10.00");
  cana.SetVFor("5000.00");
  cana.SetVTotDed("10.00");
  cana.SetVLiqFor("4990.00");
}

// Used for the NF-e and again for the protocol, so the caller supplies the URI: "#" plus the Id of
// the element that the signature refers to. SignedInfo, SignatureValue and KeyInfo are written in
// the order XML-DSig prescribes.
void PreencheAssinatura(const IXMLSignatureType_ds& sig, const std::string& uri) {
  const IXMLSignedInfoType_ds info = sig.SignedInfo();
  info.CanonicalizationMethod().SetAlgorithm("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  info.SignatureMethod().SetAlgorithm("http://www.w3.org/2000/09/xmldsig#rsa-sha1");
  const IXMLReferenceType_ds ref = info.Reference();
  ref.SetURI(uri);
  ref.Transforms().Add().SetAlgorithm("http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  ref.Transforms().Add().SetAlgorithm("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  ref.DigestMethod().SetAlgorithm("http://www.w3.org/2000/09/xmldsig#sha1");
  ref.SetDigestValue("q8Xk1u7Y3pJ0gN4mQm2Wc1rTtVA=");
  // SignatureValue is an element with a proxy of its own, so its content is set through SetText;
  // DigestValue is a simple member of Reference.
  sig.SignatureValue().SetText("TWFuIGlzIGRpc3Rpbmd1aXNoZWQsIG5vdCBvbmx5IGJ5IGhpcyByZWFzb24u");
  sig.KeyInfo().X509Data().SetX509Certificate("MIIC+zCCAeOgAwIBAgIJAJ3w0Yt2oVf1MA0GCSqGSIb3DQEBCwUA");
}

// Builds the complete document by calling the fillers in schema order, first NFe and then protNFe.
// The proxies are handles on one shared document, so const on them does not prevent writing, and
// whatever the fillers write is visible through the returned proc.
IXMLTNfeProc MontaNFe(Variante variante = Variante::RodoviarioCNPJ) {
  const IXMLTNfeProc proc = NewnfeProc();
  proc.SetVersao("3.10");
  const IXMLTNFe nfe = proc.NFe();
  const IXMLInfNFe inf = nfe.InfNFe();
  inf.SetVersao("3.10");
  // Must stay equal to the URI passed to PreencheAssinatura, apart from the leading "#".
  inf.SetId(std::string("NFe") + kChave);
  PreencheIde(inf.Ide());
  PreencheEmit(inf.Emit());
  PreencheAvulsa(inf.Avulsa());
  PreencheDest(inf.Dest(), variante);
  PreencheLocal(inf.Retirada(), "11222333000262", "RUA DO GASOMETRO");
  PreencheLocal(inf.Entrega(), "44555666000201", "RODOVIA FERNAO DIAS");
  // Two autXML items, because each takes either a CNPJ or a CPF.
  inf.AutXML().Add().SetCNPJ("55666777000199");
  inf.AutXML().Add().SetCPF("98765432100");
  PreencheItens(inf);
  PreencheTotal(inf.Total());
  PreencheTransp(inf.Transp(), variante);
  PreencheFechamento(inf);
  // infNFeSupl goes between infNFe and Signature. The run lengths follow the fields of the
  // address: the 25 characters of dhEmi take 50 in hexadecimal, the 28 of the digest take 56, and
  // a SHA-1 hash takes 40.
  nfe.InfNFeSupl().SetQrCode(
      std::string("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                  "ConsultaQRCode.aspx?chNFe=") +
      kChave + "&nVersao=100&tpAmb=2&dhEmi=" + std::string(50, 'a') +
      "&vNF=1915.50&vICMS=180.00&digVal=" + std::string(56, 'b') + "&cIdToken=000001&cHashQRCode=" +
      std::string(40, 'c'));
  PreencheAssinatura(nfe.Signature(), std::string("#NFe") + kChave);

  // Opened only after NFe is complete with its signature, as protNFe is the second child of
  // nfeProc.
  const IXMLTProtNFe prot = proc.ProtNFe();
  prot.SetVersao("3.10");
  const IXMLInfProt info = prot.InfProt();
  info.SetId("ID135170001234568");
  info.SetTpAmb("2");
  info.SetVerAplic("SP_NFE_PL_008i2");
  info.SetChNFe(kChave);
  info.SetDhRecbto("2017-03-14T10:22:41-03:00");
  info.SetNProt("135170001234568");
  info.SetDigVal("q8Xk1u7Y3pJ0gN4mQm2Wc1rTtVA=");
  info.SetCStat("100");
  info.SetXMotivo("Autorizado o uso da NF-e");
  // Repeats the Id given to infProt above; the two literals have to change together.
  PreencheAssinatura(prot.Signature(), "#ID135170001234568");
  return proc;
}

TEST(ProcNFeV310Montagem, NFeMontadaEmOrdemDoSchemaValidaContraOSchema310) {
  for (Variante variante : {Variante::RodoviarioCNPJ, Variante::VagaoEstrangeiro, Variante::BalsaCPF}) {
    // Puts the variant's number into the failure messages, which would otherwise look the same for
    // the three documents.
    SCOPED_TRACE(static_cast<int>(variante));
    const IXMLTNfeProc proc = MontaNFe(variante);
    // Validates the NFe alone first, which also requires GetXML to declare the namespace on the
    // extracted element. The whole document follows, so an error that appears only there points to
    // the envelope or the protocol.
    EXPECT_EQ(ErrosDeSchema(proc.NFe().GetXML(), "nfe_v3.10.xsd"), "");
    EXPECT_EQ(ErrosDeSchema(nfedom::DocumentXML(proc.GetOwnerDocument()), "procNFe_v3.10.xsd"), "");
  }
}

// Compares a built document with its own text parsed again, which catches losses in escaping and
// order that schema validation cannot see.
TEST(ProcNFeV310Montagem, TextoDaNFeMontadaVoltaComOsMesmosValores) {
  const IXMLTNfeProc montada = MontaNFe();
  const IXMLTNfeProc lida = GetnfeProc(nfedom::ParseDocument(nfedom::DocumentXML(montada.GetOwnerDocument())));
  const IXMLInfNFe inf = lida.NFe().InfNFe();
  EXPECT_EQ(inf.Ide().NatOp(), "VENDA DE MERCADORIA & SERVICOS <CONTINGENCIA>");
  // 17 goods items and one service item.
  EXPECT_EQ(inf.Det().GetCount(), 18);
  // Index 16 is item 17, filled by the last entry of PreenchedoresICMS.
  EXPECT_EQ(inf.Det().Get_Item(16).Imposto().ICMS().ICMSSN900().VCredICMSSN(), "1.25");
  EXPECT_EQ(inf.Det().Get_Item(0).InfAdProd(), "ITEM 1 & CIA");
  // Compared with the built document rather than a literal; the address contains several &
  // characters that must survive escaping.
  EXPECT_EQ(lida.NFe().InfNFeSupl().QrCode(), montada.NFe().InfNFeSupl().QrCode());
  EXPECT_EQ(lida.ProtNFe().InfProt().ChNFe(), kChave);
  // Reading members that are all present adds nothing.
  EXPECT_EQ(nfedom::DocumentXML(lida.GetOwnerDocument()), nfedom::DocumentXML(montada.GetOwnerDocument()));
}

}  // namespace
