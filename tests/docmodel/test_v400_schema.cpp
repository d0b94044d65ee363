// A whole NF-e 4.00 built through the model, touching every group in schema
// order as the builders do, is valid against the official schemas.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include "SchemaValidation.h"
#include "TestSupport.h"
#include "docmodel/v400/procNFe_v400.h"

namespace {

using namespace procNFe_v400;

// Builds one complete NF-e 4.00 with its protocol through the document model, then checks the
// serialised XML against the schemas. Helpers take handles by const reference and write through
// them, so what they set stays in the shared document. Call order is the main contract: groups and
// fields must be touched in schema sequence, inside each helper and between helpers, and
// NFeCompleta fixes the order between them. It also takes an optional callback that appends items
// before the totals, used to cover the remaining ICMS groups. The last test swaps two blocks in
// the text to show that the check really fails on wrong order.
const char* kChave = "35261211222333000181550010000123451876543215";

// The values here must agree with kChave, which reads 35, 2612, the issuer's CNPJ, 55, 001,
// 000012345, 1, 87654321, 5. Those are cUF, year and month of dhEmi, mod, serie and nNF padded
// with zeros, tpEmis, cNF and cDV. The final 5 is the modulo 11 check digit: the weighted sum is
// 622, the remainder 6, and 11 - 6 = 5. Changing one of these fields means rebuilding the key.
void Identificacao(const IXMLIde& ide) {
  ide.SetCUF("35");
  ide.SetCNF("87654321");
  ide.SetNatOp("VENDA DE MERCADORIA");
  ide.SetMod_("55");
  ide.SetSerie("1");
  ide.SetNNF("12345");
  ide.SetDhEmi("2026-12-15T10:30:00-03:00");
  ide.SetDhSaiEnt("2026-12-15T11:00:00-03:00");
  ide.SetTpNF("1");
  ide.SetIdDest("2");
  ide.SetCMunFG("3550308");
  ide.SetTpImp("1");
  ide.SetTpEmis("1");
  ide.SetCDV("5");
  ide.SetTpAmb("2");
  ide.SetFinNFe("1");
  ide.SetIndFinal("0");
  ide.SetIndPres("9");
  ide.SetIndIntermed("1");
  ide.SetProcEmi("0");
  ide.SetVerProc("TezmoNFe 4.22");
  // Each NFref entry holds a single kind of reference, because the schema makes them alternatives.
  // That is why five entries are added, one per kind, instead of filling several kinds in one
  // entry.
  ide.NFref().Add().SetRefNFe("35261111222333000181550010000120001123456780");
  auto nf = ide.NFref().Add().RefNF();
  nf.SetCUF("35");
  nf.SetAAMM("2611");
  nf.SetCNPJ("11222333000181");
  nf.SetMod_("01");
  nf.SetSerie("1");
  nf.SetNNF("4321");
  auto nfp = ide.NFref().Add().RefNFP();
  nfp.SetCUF("35");
  nfp.SetAAMM("2611");
  nfp.SetCPF("12345678909");
  nfp.SetIE("ISENTO");
  nfp.SetMod_("04");
  nfp.SetSerie("0");
  nfp.SetNNF("77");
  // The referenced CT-e key has the same 44-digit layout as an NF-e key, with model 57 in digits
  // 21 and 22 where an NF-e has 55.
  ide.NFref().Add().SetRefCTe("35261199888777000166570010000001231000000011");
  auto ecf = ide.NFref().Add().RefECF();
  ecf.SetMod_("2D");
  ecf.SetNECF("1");
  ecf.SetNCOO("123");
}

// Covers the run of groups from the issuer to the parties allowed to fetch the XML. They are
// siblings in infNFe, so the blocks can't be reordered: emit, avulsa, dest, retirada, entrega,
// autXML.
void Partes(const IXMLInfNFe& inf) {
  auto emit = inf.Emit();
  emit.SetCNPJ("11222333000181");
  emit.SetXNome("TEZMO COMERCIO DE ALIMENTOS LTDA");
  emit.SetXFant("TEZMO");
  // The address sits in the middle of the issuer's fields: after xFant and before IE. Setting IE
  // first would put the address too late in the sequence.
  auto ender = emit.EnderEmit();
  ender.SetXLgr("AVENIDA PAULISTA");
  ender.SetNro("1000");
  ender.SetXCpl("CONJ 101");
  ender.SetXBairro("BELA VISTA");
  ender.SetCMun("3550308");
  ender.SetXMun("SAO PAULO");
  ender.SetUF("SP");
  ender.SetCEP("01310100");
  ender.SetCPais("1058");
  ender.SetXPais("BRASIL");
  ender.SetFone("1133334444");
  emit.SetIE("111222333444");
  emit.SetIEST("222333444555");
  emit.SetIM("12345678");
  emit.SetCNAE("4639701");
  emit.SetCRT("3");

  auto avulsa = inf.Avulsa();
  avulsa.SetCNPJ("46377222000129");
  avulsa.SetXOrgao("POSTO FISCAL DE SAO PAULO");
  avulsa.SetMatr("1234567");
  avulsa.SetXAgente("AGENTE FISCAL");
  avulsa.SetFone("1132223333");
  avulsa.SetUF("SP");
  avulsa.SetNDAR("987654");
  avulsa.SetDEmi("2026-12-15");
  avulsa.SetVDAR("55.00");
  avulsa.SetRepEmi("POSTO FISCAL CENTRO");
  avulsa.SetDPag("2026-12-15");

  auto dest = inf.Dest();
  dest.SetCNPJ("99888777000166");
  // The recipient's name is the fixed text used for documents of the test environment, in step
  // with tpAmb 2 in the identification and in the protocol.
  dest.SetXNome("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  auto enderDest = dest.EnderDest();
  enderDest.SetXLgr("RUA DO OUVIDOR");
  enderDest.SetNro("50");
  enderDest.SetXBairro("CENTRO");
  enderDest.SetCMun("3304557");
  enderDest.SetXMun("RIO DE JANEIRO");
  enderDest.SetUF("RJ");
  enderDest.SetCEP("20040030");
  enderDest.SetCPais("1058");
  enderDest.SetXPais("BRASIL");
  enderDest.SetFone("2122223333");
  dest.SetIndIEDest("1");
  dest.SetIE("12345678");
  dest.SetEmail("compras@cliente.com.br");

  // A braced list is evaluated left to right, so Retirada is touched before Entrega, as the schema
  // needs. The loop variable is a copy of the handle, yet its setters still write to the document.
  // One body can serve both since the two groups have the same type.
  for (auto local : {inf.Retirada(), inf.Entrega()}) {
    local.SetCNPJ("99888777000166");
    local.SetXNome("CENTRO DE DISTRIBUICAO");
    local.SetXLgr("RODOVIA PRESIDENTE DUTRA");
    local.SetNro("KM 200");
    local.SetXBairro("DISTRITO INDUSTRIAL");
    local.SetCMun("3304557");
    local.SetXMun("RIO DE JANEIRO");
    local.SetUF("RJ");
    local.SetCEP("21000000");
    local.SetCPais("1058");
    local.SetXPais("BRASIL");
    local.SetFone("2133334444");
    local.SetEmail("cd@cliente.com.br");
    local.SetIE("87654321");
  }
  // AutXML is a repeated group whose entries carry either a CNPJ or a CPF, so two entries are
  // needed to cover both.
  inf.AutXML().Add().SetCNPJ("55666777000188");
  inf.AutXML().Add().SetCPF("12345678909");
}

// Sets only the head of the product group, up to the NCM. It is kept apart from Quantidades
// because optional fields such as NVE, CEST, cBenef and EXTIPI belong between NCM and CFOP. A
// caller that needs them sets them between the two calls, as ItemImportado does.
void Produto(const IXMLProd& prod, const std::string& codigo, const std::string& ncm) {
  prod.SetCProd(codigo);
  prod.SetCEAN("SEM GTIN");
  prod.SetXProd("PRODUTO " + codigo);
  prod.SetNCM(ncm);
}

void Quantidades(const IXMLProd& prod, const std::string& cfop) {
  prod.SetCFOP(cfop);
  prod.SetUCom("UN");
  prod.SetQCom("10.0000");
  prod.SetVUnCom("10.00");
  prod.SetVProd("100.00");
  prod.SetCEANTrib("SEM GTIN");
  prod.SetUTrib("UN");
  prod.SetQTrib("10.0000");
  prod.SetVUnTrib("10.00");
}

// Fills PIS and then COFINS on a base of 100.00: 1.65% gives 1.65 and 7.60% gives 7.60. Call it
// only after the groups that precede PIS in the tax group, which are II for the imported item and
// ISSQN for the service.
void PisCofinsAliquota(const IXMLImposto& imposto) {
  auto pis = imposto.PIS().PISAliq();
  pis.SetCST("01");
  pis.SetVBC("100.00");
  pis.SetPPIS("1.6500");
  pis.SetVPIS("1.65");
  auto cofins = imposto.COFINS().COFINSAliq();
  cofins.SetCST("01");
  cofins.SetVBC("100.00");
  cofins.SetPCOFINS("7.6000");
  cofins.SetVCOFINS("7.60");
}

// Item 1: an imported medicine with NVE, DI, export details and batches;
// ICMS 00, IPI, II, PIS and COFINS by rate, ICMS of the destination state.
void ItemImportado(const IXMLDet& det) {
  det.SetNItem("1");
  auto prod = det.Prod();
  Produto(prod, "MED001", "30049099");
  // NVE is a repeated plain value and not a group, so Add takes the text itself instead of
  // returning a handle to fill.
  prod.NVE().Add("AA0001");
  prod.NVE().Add("AB0002");
  prod.SetCEST("1300100");
  prod.SetIndEscala("S");
  prod.SetCBenef("SP000001");
  prod.SetEXTIPI("01");
  Quantidades(prod, "6102");
  prod.SetVFrete("5.00");
  prod.SetVSeg("1.00");
  prod.SetVDesc("2.00");
  prod.SetVOutro("0.50");
  prod.SetIndTot("1");
  auto di = prod.DI().Add();
  di.SetNDI("2612345678");
  di.SetDDI("2026-11-20");
  di.SetXLocDesemb("SANTOS");
  di.SetUFDesemb("SP");
  di.SetDDesemb("2026-11-25");
  di.SetTpViaTransp("1");
  di.SetVAFRMM("12.34");
  di.SetTpIntermedio("2");
  di.SetCNPJ("55666777000188");
  di.SetUFTerceiro("SP");
  di.SetCExportador("EXP-01");
  // The addition is nested in the import declaration and comes after the declaration's own fields,
  // so it is added once cExportador is set.
  auto adi = di.Adi().Add();
  adi.SetNAdicao("1");
  adi.SetNSeqAdic("1");
  adi.SetCFabricante("FAB-01");
  adi.SetVDescDI("1.50");
  adi.SetNDraw("20269999999");
  auto exp = prod.DetExport().Add();
  exp.SetNDraw("20268888888");
  auto ind = exp.ExportInd();
  ind.SetNRE("123456789012");
  ind.SetChNFe(kChave);
  ind.SetQExport("10.0000");
  prod.SetXPed("PED-778");
  prod.SetNItemPed("1");
  prod.SetNFCI("12345678-1234-1234-1234-123456789012");
  auto rastro = prod.Rastro().Add();
  rastro.SetNLote("L2026-11");
  rastro.SetQLote("10.000");
  rastro.SetDFab("2026-10-01");
  rastro.SetDVal("2028-10-01");
  rastro.SetCAgreg("123");
  // Medicine, fuel, weapon and vehicle details are alternatives in the schema. One product can
  // carry only one of them, which is why they are spread over items 1 to 4.
  auto med = prod.Med();
  med.SetCProdANVISA("1234567890123");
  med.SetVPMC("25.90");

  auto imposto = det.Imposto();
  imposto.SetVTotTrib("30.00");
  // On the base of 100.00, ICMS at 12% gives 12.00 and the poverty fund at 2% gives 2.00. Both
  // amounts feed the sums in Totais.
  auto icms = imposto.ICMS().ICMS00();
  icms.SetOrig("1");
  icms.SetCST("00");
  icms.SetModBC("3");
  icms.SetVBC("100.00");
  icms.SetPICMS("12.0000");
  icms.SetVICMS("12.00");
  icms.SetPFCP("2.0000");
  icms.SetVFCP("2.00");
  auto ipi = imposto.IPI();
  ipi.SetCNPJProd("55666777000188");
  ipi.SetCSelo("SELO1");
  ipi.SetQSelo("1");
  ipi.SetCEnq("999");
  // The taxed branch of IPI: 5% of 100.00 is 5.00. Item 3 takes the other branch, IPINT, as the
  // schema allows only one of the two in an item.
  auto trib = ipi.IPITrib();
  trib.SetCST("50");
  trib.SetVBC("100.00");
  trib.SetPIPI("5.0000");
  trib.SetVIPI("5.00");
  auto ii = imposto.II();
  ii.SetVBC("100.00");
  ii.SetVDespAdu("10.00");
  ii.SetVII("8.00");
  ii.SetVIOF("0.38");
  PisCofinsAliquota(imposto);
  // The destination state gets the difference between its 18% and the interstate 12%, so 6% of
  // 100.00 is 6.00. With the share at 100% nothing is left for the sender's state, hence 0.00.
  auto uf = imposto.ICMSUFDest();
  uf.SetVBCUFDest("100.00");
  uf.SetVBCFCPUFDest("100.00");
  uf.SetPFCPUFDest("2.0000");
  uf.SetPICMSUFDest("18.0000");
  uf.SetPICMSInter("12.00");
  uf.SetPICMSInterPart("100.0000");
  uf.SetVFCPUFDest("2.00");
  uf.SetVICMSUFDest("6.00");
  uf.SetVICMSUFRemet("0.00");
  // ImpostoDevol() is called twice and both calls must reach the same group, since an item may
  // hold only one. The amount is 10% of the item's IPI of 5.00, that is 0.50.
  det.ImpostoDevol().SetPDevol("10.00");
  det.ImpostoDevol().IPI().SetVIPIDevol("0.50");
  det.SetInfAdProd("LOTE L2026-11");
}

// Item 2: a fuel with CIDE and pump readings; ICMS 51 and PIS, COFINS by
// quantity with their substitution groups.
void ItemCombustivel(const IXMLDet& det) {
  det.SetNItem("2");
  auto prod = det.Prod();
  Produto(prod, "GAS001", "27101259");
  Quantidades(prod, "6656");
  prod.SetIndTot("1");
  auto comb = prod.Comb();
  comb.SetCProdANP("320102001");
  comb.SetDescANP("GASOLINA C COMUM");
  comb.SetPGLP("0.0000");
  comb.SetPGNn("0.0000");
  comb.SetPGNi("0.0000");
  comb.SetVPart("0.00");
  comb.SetCODIF("123456789");
  comb.SetQTemp("10.0000");
  comb.SetUFCons("RJ");
  // CIDE is charged by quantity: 10.0000 at 0.1000 gives 1.00. It goes before the pump readings,
  // the order the fuel group requires.
  auto cide = comb.CIDE();
  cide.SetQBCProd("10.0000");
  cide.SetVAliqProd("0.1000");
  cide.SetVCIDE("1.00");
  auto enc = comb.Encerrante();
  enc.SetNBico("1");
  enc.SetNBomba("2");
  enc.SetNTanque("3");
  // The pump counter moves from 1000.000 to 1010.000, which matches the 10.0000 units sold in this
  // item.
  enc.SetVEncIni("1000.000");
  enc.SetVEncFin("1010.000");

  auto imposto = det.Imposto();
  // A deferral worked through: 100.00 cut by 10% leaves a base of 90.00, and 18% of it is 16.20.
  // Half is deferred, so 8.10 is deferred and 8.10 is due. The fund follows the same path: 2% of
  // 90.00 is 1.80, split into 0.90 deferred and 0.90 effective. Here pRedBC comes before vBC,
  // unlike in ICMS 90.
  auto icms = imposto.ICMS().ICMS51();
  icms.SetOrig("0");
  icms.SetCST("51");
  icms.SetModBC("3");
  icms.SetPRedBC("10.0000");
  icms.SetVBC("90.00");
  icms.SetPICMS("18.0000");
  icms.SetVICMSOp("16.20");
  icms.SetPDif("50.0000");
  icms.SetVICMSDif("8.10");
  icms.SetVICMS("8.10");
  icms.SetVBCFCP("90.00");
  icms.SetPFCP("2.0000");
  icms.SetVFCP("1.80");
  icms.SetpFCPDif("50.0000");
  icms.SetvFCPDif("0.90");
  icms.SetvFCPEfet("0.90");
  auto pis = imposto.PIS().PISQtde();
  pis.SetCST("03");
  pis.SetQBCProd("10.0000");
  pis.SetVAliqProd("0.1000");
  pis.SetVPIS("1.00");
  // The substitution group of PIS stands between PIS and COFINS, so it must be touched before
  // COFINS. It uses the quantity form, while COFINSST below uses base and rate, which covers both
  // alternatives.
  auto pisst = imposto.PISST();
  pisst.SetQBCProd("10.0000");
  pisst.SetVAliqProd("0.1000");
  pisst.SetVPIS("1.00");
  pisst.SetindSomaPISST("0");
  auto cofins = imposto.COFINS().COFINSQtde();
  cofins.SetCST("03");
  cofins.SetQBCProd("10.0000");
  cofins.SetVAliqProd("0.5000");
  cofins.SetVCOFINS("5.00");
  auto cofinsst = imposto.COFINSST();
  cofinsst.SetVBC("100.00");
  cofinsst.SetPCOFINS("3.0000");
  cofinsst.SetVCOFINS("3.00");
  cofinsst.SetindSomaCOFINSST("0");
}

// Item 3: weapons; ICMS 90 (vBC before pRedBC), IPI not taxed, PIS and
// COFINS in other situations.
void ItemArmas(const IXMLDet& det) {
  det.SetNItem("3");
  auto prod = det.Prod();
  Produto(prod, "ARM001", "93020000");
  Quantidades(prod, "6102");
  prod.SetIndTot("1");
  // Weapon details repeat inside one product, one entry per serial number. Two entries exercise
  // the repetition.
  for (const char* serie : {"SER-001", "SER-002"}) {
    auto arma = prod.Arma().Add();
    arma.SetTpArma("0");
    arma.SetNSerie(serie);
    arma.SetNCano("CANO-1");
    arma.SetDescr("PISTOLA CALIBRE .380");
  }
  auto imposto = det.Imposto();
  auto icms = imposto.ICMS().ICMS90();
  icms.SetOrig("0");
  icms.SetCST("90");
  icms.SetModBC("3");
  icms.SetVBC("100.00");
  icms.SetPRedBC("10.0000");
  icms.SetPICMS("18.0000");
  icms.SetVICMS("16.20");
  // The relieved amount is the gap between 18% of the full 100.00, which is 18.00, and the 16.20
  // charged. It is the only vICMSDeson among the first five items, so it equals the total of 1.80.
  icms.SetVICMSDeson("1.80");
  icms.SetMotDesICMS("9");
  auto ipi = imposto.IPI();
  ipi.SetCEnq("999");
  ipi.IPINT().SetCST("53");
  auto pis = imposto.PIS().PISOutr();
  pis.SetCST("99");
  pis.SetVBC("100.00");
  pis.SetPPIS("0.6500");
  pis.SetVPIS("0.65");
  // PIS above uses base and rate, while COFINS here uses quantity: 10.0000 at 0.3000 gives 3.00.
  // The schema accepts one form or the other in a group, so the pair covers both without mixing
  // them.
  auto cofins = imposto.COFINS().COFINSOutr();
  cofins.SetCST("99");
  cofins.SetQBCProd("10.0000");
  cofins.SetVAliqProd("0.3000");
  cofins.SetVCOFINS("3.00");
}

// Item 4: a new vehicle; simplified-regime ICMS 900, PIS and COFINS not taxed.
void ItemVeiculo(const IXMLDet& det) {
  det.SetNItem("4");
  auto prod = det.Prod();
  Produto(prod, "VEI001", "87032100");
  Quantidades(prod, "6102");
  prod.SetIndTot("1");
  auto veic = prod.VeicProd();
  veic.SetTpOp("1");
  veic.SetChassi("9BWZZZ377VT004251");
  veic.SetCCor("01");
  veic.SetXCor("BRANCO");
  veic.SetPot("75");
  veic.SetCilin("999");
  veic.SetPesoL("950.0000");
  veic.SetPesoB("1000.0000");
  veic.SetNSerie("SERIE01");
  veic.SetTpComb("16");
  veic.SetNMotor("MOTOR123");
  veic.SetCMT("1500.0000");
  veic.SetDist("2500");
  veic.SetAnoMod("2027");
  veic.SetAnoFab("2026");
  veic.SetTpPint("S");
  veic.SetTpVeic("06");
  veic.SetEspVeic("1");
  veic.SetVIN("N");
  veic.SetCondVeic("1");
  veic.SetCMod("123456");
  veic.SetCCorDENATRAN("16");
  veic.SetLota("5");
  veic.SetTpRest("0");
  auto imposto = det.Imposto();
  // As in ICMS 90, vBC goes before pRedBC. The credit fields close the group: 2% of 100.00 is
  // 2.00.
  auto icms = imposto.ICMS().ICMSSN900();
  icms.SetOrig("0");
  icms.SetCSOSN("900");
  icms.SetModBC("3");
  icms.SetVBC("100.00");
  icms.SetPRedBC("0.0000");
  icms.SetPICMS("12.0000");
  icms.SetVICMS("12.00");
  icms.SetPCredSN("2.0000");
  icms.SetVCredICMSSN("2.00");
  imposto.PIS().PISNT().SetCST("07");
  imposto.COFINS().COFINSNT().SetCST("07");
}

// Item 5: a service under ISSQN.
void ItemServico(const IXMLDet& det) {
  det.SetNItem("5");
  auto prod = det.Prod();
  // A service has no goods code, so the NCM is the two-digit 00 and not an eight-digit code.
  Produto(prod, "SRV001", "00");
  Quantidades(prod, "6933");
  prod.SetIndTot("1");
  auto imposto = det.Imposto();
  // ISSQN takes the place of ICMS in the tax group and the two can't stand together, so the
  // service needs an item of its own. The tax is 5% of 100.00, that is 5.00.
  auto iss = imposto.ISSQN();
  iss.SetVBC("100.00");
  iss.SetVAliq("5.0000");
  iss.SetVISSQN("5.00");
  iss.SetCMunFG("3550308");
  iss.SetCListServ("14.01");
  iss.SetVDeducao("2.00");
  iss.SetVOutro("1.00");
  iss.SetVDescIncond("3.00");
  iss.SetVDescCond("4.00");
  iss.SetVISSRet("5.00");
  iss.SetIndISS("1");
  iss.SetCServico("1401");
  iss.SetCMun("3550308");
  iss.SetCPais("1058");
  iss.SetNProcesso("123");
  iss.SetIndIncentivo("2");
  PisCofinsAliquota(imposto);
}

// Holds fixed sums of the first five items and calculates nothing: a change to an item's amounts
// has to be carried here by hand. Items added through the callback of NFeCompleta are not counted,
// which passes because a schema checks form and order, not arithmetic.
void Totais(const IXMLTotal& total) {
  auto tot = total.ICMSTot();
  // The bases of items 1 to 4 add up as 100.00 + 90.00 + 100.00 + 100.00 = 390.00. Their ICMS is
  // 12.00 + 8.10 + 16.20 + 12.00 = 48.30.
  tot.SetVBC("390.00");
  tot.SetVICMS("48.30");
  tot.SetVICMSDeson("1.80");
  tot.SetVFCPUFDest("2.00");
  tot.SetVICMSUFDest("6.00");
  tot.SetVICMSUFRemet("0.00");
  tot.SetVFCP("3.80");
  tot.SetVBCST("0.00");
  tot.SetVST("0.00");
  tot.SetVFCPST("0.00");
  tot.SetVFCPSTRet("0.00");
  // Counts the four goods items at 100.00 each. The service's 100.00 is reported as vServ in the
  // ISSQN totals instead.
  tot.SetVProd("400.00");
  tot.SetVFrete("5.00");
  tot.SetVSeg("1.00");
  tot.SetVDesc("2.00");
  tot.SetVII("8.00");
  tot.SetVIPI("5.00");
  tot.SetVIPIDevol("0.50");
  // PIS is 1.65 + 1.00 + 0.65 + 1.65 = 4.95 and COFINS is 7.60 + 5.00 + 3.00 + 7.60 = 23.20. The
  // substitution amounts of item 2 stay out, in line with their indSoma fields set to 0.
  tot.SetVPIS("4.95");
  tot.SetVCOFINS("23.20");
  tot.SetVOutro("0.50");
  // Products 400.00, less the discount of 2.00, plus freight 5.00, insurance 1.00, other costs
  // 0.50, II 8.00, IPI 5.00 and returned IPI 0.50 give 418.00. Cobranca relies on this figure for
  // the invoice, the instalments and the payments.
  tot.SetVNF("418.00");
  tot.SetVTotTrib("30.00");
  auto iss = total.ISSQNtot();
  iss.SetVServ("100.00");
  iss.SetVBC("100.00");
  iss.SetVISS("5.00");
  iss.SetVPIS("1.65");
  iss.SetVCOFINS("7.60");
  iss.SetDCompet("2026-12-15");
  iss.SetVDeducao("2.00");
  iss.SetVOutro("1.00");
  iss.SetVDescIncond("3.00");
  iss.SetVDescCond("4.00");
  iss.SetVISSRet("5.00");
  iss.SetCRegTrib("6");
  auto ret = total.RetTrib();
  ret.SetVRetPIS("0.65");
  ret.SetVRetCOFINS("3.00");
  ret.SetVRetCSLL("1.00");
  ret.SetVBCIRRF("100.00");
  ret.SetVIRRF("1.50");
  ret.SetVBCRetPrev("100.00");
  ret.SetVRetPrev("11.00");
}

void Transporte(const IXMLTransp& transp) {
  transp.SetModFrete("0");
  auto t = transp.Transporta();
  t.SetCNPJ("44555666000177");
  t.SetXNome("TRANSPORTADORA RAPIDA LTDA");
  t.SetIE("333444555666");
  t.SetXEnder("RUA DAS CARGAS 10");
  t.SetXMun("GUARULHOS");
  t.SetUF("SP");
  // The carrier's withheld ICMS is 12% of the 50.00 service, that is 6.00. This group belongs
  // between the carrier and the vehicle.
  auto ret = transp.RetTransp();
  ret.SetVServ("50.00");
  ret.SetVBCRet("50.00");
  ret.SetPICMSRet("12.0000");
  ret.SetVICMSRet("6.00");
  ret.SetCFOP("5353");
  ret.SetCMunFG("3518800");
  auto veic = transp.VeicTransp();
  veic.SetPlaca("ABC1D23");
  veic.SetUF("SP");
  veic.SetRNTC("12345678");
  auto reboque = transp.Reboque().Add();
  reboque.SetPlaca("XYZ9K87");
  reboque.SetUF("SP");
  for (const char* marca : {"TEZMO", "BRAVO"}) {
    auto vol = transp.Vol().Add();
    vol.SetQVol("2");
    vol.SetEsp("CAIXA");
    vol.SetMarca(marca);
    vol.SetNVol("1-2");
    vol.SetPesoL("20.000");
    vol.SetPesoB("22.000");
    // The std::string is needed because two C strings can't be joined with +. Each volume gets its
    // own seal, LACRE-TEZMO and LACRE-BRAVO.
    vol.Lacres().Add().SetNLacre(std::string("LACRE-") + marca);
  }
}

// Bills the 418.00 of Totais in three ways that must stay in step: the invoice is 420.00 - 2.00,
// the two instalments are 209.00 each, and the payments are 20.00 + 400.00 less 2.00 change. It
// touches cobr, pag and infIntermed in that order, so it has to run after Transporte.
void Cobranca(const IXMLInfNFe& inf) {
  auto cobr = inf.Cobr();
  auto fat = cobr.Fat();
  fat.SetNFat("12345");
  fat.SetVOrig("420.00");
  fat.SetVDesc("2.00");
  fat.SetVLiq("418.00");
  for (int i = 1; i <= 2; ++i) {
    auto dup = cobr.Dup().Add();
    // Gives the three-digit numbers 001 and 002. The fixed 00 prefix keeps three digits only while
    // i is below 10.
    dup.SetNDup("00" + std::to_string(i));
    dup.SetDVenc(i == 1 ? "2027-01-15" : "2027-02-15");
    dup.SetVDup("209.00");
  }
  auto pag = inf.Pag();
  auto dinheiro = pag.DetPag().Add();
  dinheiro.SetIndPag("0");
  dinheiro.SetTPag("01");
  dinheiro.SetVPag("20.00");
  auto cartao = pag.DetPag().Add();
  cartao.SetIndPag("1");
  // Code 99 means another means of payment, so the description in xPag goes with it, placed
  // between tPag and vPag.
  cartao.SetTPag("99");
  cartao.SetXPag("CARTEIRA DIGITAL");
  cartao.SetVPag("400.00");
  auto card = cartao.Card();
  card.SetTpIntegra("1");
  card.SetCNPJ("01027058000191");
  card.SetTBand("01");
  card.SetCAut("AUT123");
  pag.SetVTroco("2.00");
  // The intermediary is the counterpart of indIntermed 1 in the identification, which says the
  // sale went through a third-party platform.
  auto intermed = inf.InfIntermed();
  intermed.SetCNPJ("22333444000155");
  intermed.SetIdCadIntTran("LOJA-TEZMO");
}

// Fills the last groups of infNFe, from the additional information to the technical contact.
// Nothing may be added to infNFe after it; what follows in NFeCompleta is the signature, which
// lies outside.
void Fechamento(const IXMLInfNFe& inf) {
  auto adic = inf.InfAdic();
  adic.SetInfAdFisco("PROCESSO FISCAL 123");
  adic.SetInfCpl("PEDIDO 778; ENTREGA EM HORARIO COMERCIAL");
  auto obs = adic.ObsCont().Add();
  obs.SetXCampo("PEDIDO");
  obs.SetXTexto("778");
  auto fisco = adic.ObsFisco().Add();
  fisco.SetXCampo("REGIME");
  fisco.SetXTexto("ESPECIAL");
  auto proc = adic.ProcRef().Add();
  proc.SetNProc("123456");
  proc.SetIndProc("0");
  auto exporta = inf.Exporta();
  exporta.SetUFSaidaPais("SP");
  exporta.SetXLocExporta("PORTO DE SANTOS");
  exporta.SetXLocDespacho("RECINTO ALFANDEGADO");
  auto compra = inf.Compra();
  compra.SetXNEmp("EMPENHO 1");
  compra.SetXPed("PED-778");
  compra.SetXCont("CONTRATO 9");
  auto cana = inf.Cana();
  cana.SetSafra("2026/2027");
  cana.SetRef("12/2026");
  // The sugar cane group mixes repeated groups with plain fields, so the setters interleave: days,
  // then quantity totals, then deductions, then values. The sums hold: 100 this month plus 500
  // before makes 600, and 1000.00 less 10.00 is 990.00.
  auto dia = cana.ForDia().Add();
  dia.SetDia("1");
  dia.SetQtde("100.0000000000");
  cana.SetQTotMes("100.0000000000");
  cana.SetQTotAnt("500.0000000000");
  cana.SetQTotGer("600.0000000000");
  auto deduc = cana.Deduc().Add();
  deduc.SetXDed("TAXA");
  deduc.SetVDed("10.00");
  cana.SetVFor("1000.00");
  cana.SetVTotDed("10.00");
  cana.SetVLiqFor("990.00");
  auto resp = inf.InfRespTec();
  resp.SetCNPJ("11222333000181");
  resp.SetXContato("SUPORTE TEZMO");
  resp.SetEmail("suporte@tezmo.com.br");
  resp.SetFone("1133334444");
}

// Fills the signature with constants and computes no digest or signature, so the schema can judge
// only its structure and the form of the values. The uri has to be # followed by the Id of infNFe,
// since that is how the reference names the signed element.
void Assinatura(const IXMLSignatureType_ds& sig, const std::string& uri) {
  auto info = sig.SignedInfo();
  info.CanonicalizationMethod().SetAlgorithm("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  info.SignatureMethod().SetAlgorithm("http://www.w3.org/2000/09/xmldsig#rsa-sha1");
  auto ref = info.Reference();
  ref.SetURI(uri);
  // The order of the two transforms has meaning in XML signatures: the signature element is
  // removed first, then the rest is put in canonical form.
  ref.Transforms().Add().SetAlgorithm("http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  ref.Transforms().Add().SetAlgorithm("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  ref.DigestMethod().SetAlgorithm("http://www.w3.org/2000/09/xmldsig#sha1");
  ref.SetDigestValue("qUH2nf0bxTf6tDVO0BJn1mEkfuE=");
  sig.SignatureValue().SetText("YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo=");
  sig.KeyInfo().X509Data().SetX509Certificate("MIIBszCCAVmgAwIBAgIUTezmoNFe4wDQYJKoZIhvcNAQ");
}

// Sets the values in order through the group's setters.
template <class T>
void Preenche(const T& group, std::initializer_list<std::pair<void (T::*)(const std::string&) const, const char*>> values) {
  // Calls each member pointer on the group in list order, so the order of the pairs becomes the
  // order of the fields in the XML. Each C string turns into a temporary std::string for the call.
  for (const auto& [setter, value] : values) (group.*setter)(value);
}

// A further item of a plain product with PIS and COFINS not taxed; its
// ICMS group comes first in its tax group, still empty.
IXMLImposto NovoItem(const IXMLInfNFe& inf) {
  auto det = inf.Det().Add();
  // The count is read after Add, so it is the position of the new item starting at 1. With five
  // items already present, the first extra one gets number 6 and the code ITEM6.
  const std::string numero = std::to_string(inf.Det().GetCount());
  det.SetNItem(numero);
  Produto(det.Prod(), "ITEM" + numero, "21069090");
  Quantidades(det.Prod(), "5102");
  det.Prod().SetIndTot("1");
  auto imposto = det.Imposto();
  // The call is made for its side effect: it reserves the place of ICMS ahead of PIS and COFINS.
  // Callers fill the group only after this returns, and without the early touch it would land
  // behind them. Their own ICMS() call must then reach this same group.
  imposto.ICMS();
  imposto.PIS().PISNT().SetCST("04");
  imposto.COFINS().COFINSNT().SetCST("04");
  return imposto;
}

// One item for each ICMS situation group the whole NF-e leaves out, every
// property of the group set in its declared order.
void ItensDeCadaGrupoICMS(const IXMLInfNFe& inf) {
  {
    using T = IXMLICMS10;
    // NovoItem runs before Preenche, so the item and its empty ICMS group exist when the first
    // setter is called. The values suit the format only, 1.00 for amounts and 10.0000 for rates,
    // and aren't meant to add up.
    Preenche<T>(NovoItem(inf).ICMS().ICMS10(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "10"}, {&T::SetModBC, "3"}, {&T::SetVBC, "1.00"},
      {&T::SetPICMS, "10.0000"}, {&T::SetVICMS, "1.00"}, {&T::SetVBCFCP, "1.00"}, {&T::SetPFCP, "10.0000"},
      {&T::SetVFCP, "1.00"}, {&T::SetModBCST, "4"}, {&T::SetPMVAST, "10.0000"}, {&T::SetPRedBCST, "10.0000"},
      {&T::SetVBCST, "1.00"}, {&T::SetPICMSST, "10.0000"}, {&T::SetVICMSST, "1.00"}, {&T::SetVBCFCPST, "1.00"},
      {&T::SetPFCPST, "10.0000"}, {&T::SetVFCPST, "1.00"}
    });
  }
  {
    using T = IXMLICMS20;
    // In this group pRedBC goes before vBC, the reverse of ICMS 90 and ICMSPart. The relief pair,
    // amount and reason, closes the list.
    Preenche<T>(NovoItem(inf).ICMS().ICMS20(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "20"}, {&T::SetModBC, "3"}, {&T::SetPRedBC, "10.0000"},
      {&T::SetVBC, "1.00"}, {&T::SetPICMS, "10.0000"}, {&T::SetVICMS, "1.00"}, {&T::SetVBCFCP, "1.00"},
      {&T::SetPFCP, "10.0000"}, {&T::SetVFCP, "1.00"}, {&T::SetVICMSDeson, "1.00"}, {&T::SetMotDesICMS, "9"}
    });
  }
  {
    using T = IXMLICMS30;
    Preenche<T>(NovoItem(inf).ICMS().ICMS30(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "30"}, {&T::SetModBCST, "4"}, {&T::SetPMVAST, "10.0000"},
      {&T::SetPRedBCST, "10.0000"}, {&T::SetVBCST, "1.00"}, {&T::SetPICMSST, "10.0000"},
      {&T::SetVICMSST, "1.00"}, {&T::SetVBCFCPST, "1.00"}, {&T::SetPFCPST, "10.0000"}, {&T::SetVFCPST, "1.00"},
      {&T::SetVICMSDeson, "1.00"}, {&T::SetMotDesICMS, "9"}
    });
  }
  {
    using T = IXMLICMS40;
    Preenche<T>(NovoItem(inf).ICMS().ICMS40(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "40"}, {&T::SetVICMSDeson, "1.00"}, {&T::SetMotDesICMS, "9"}
    });
  }
  {
    using T = IXMLICMS60;
    Preenche<T>(NovoItem(inf).ICMS().ICMS60(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "60"}, {&T::SetVBCSTRet, "1.00"}, {&T::SetPST, "10.0000"},
      {&T::SetVICMSSubstituto, "1.00"}, {&T::SetVICMSSTRet, "1.00"}, {&T::SetVBCFCPSTRet, "1.00"},
      {&T::SetPFCPSTRet, "10.0000"}, {&T::SetVFCPSTRet, "1.00"}, {&T::SetPRedBCEfet, "10.0000"},
      {&T::SetVBCEfet, "1.00"}, {&T::SetPICMSEfet, "10.0000"}, {&T::SetVICMSEfet, "1.00"}
    });
  }
  {
    using T = IXMLICMS70;
    // Joins the lists of two other groups: the first ten fields follow ICMS20, then come the nine
    // substitution fields seen in ICMS30, and the relief pair stays last.
    Preenche<T>(NovoItem(inf).ICMS().ICMS70(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "70"}, {&T::SetModBC, "3"}, {&T::SetPRedBC, "10.0000"},
      {&T::SetVBC, "1.00"}, {&T::SetPICMS, "10.0000"}, {&T::SetVICMS, "1.00"}, {&T::SetVBCFCP, "1.00"},
      {&T::SetPFCP, "10.0000"}, {&T::SetVFCP, "1.00"}, {&T::SetModBCST, "4"}, {&T::SetPMVAST, "10.0000"},
      {&T::SetPRedBCST, "10.0000"}, {&T::SetVBCST, "1.00"}, {&T::SetPICMSST, "10.0000"},
      {&T::SetVICMSST, "1.00"}, {&T::SetVBCFCPST, "1.00"}, {&T::SetPFCPST, "10.0000"}, {&T::SetVFCPST, "1.00"},
      {&T::SetVICMSDeson, "1.00"}, {&T::SetMotDesICMS, "9"}
    });
  }
  {
    using T = IXMLICMSPart;
    // CST 10 is also used by the ICMS10 item, so the group and not the code tells the two apart.
    // Here vBC goes before pRedBC, and the share pBCOp and the state UFST come at the end.
    Preenche<T>(NovoItem(inf).ICMS().ICMSPart(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "10"}, {&T::SetModBC, "3"}, {&T::SetVBC, "1.00"},
      {&T::SetPRedBC, "10.0000"}, {&T::SetPICMS, "10.0000"}, {&T::SetVICMS, "1.00"}, {&T::SetModBCST, "4"},
      {&T::SetPMVAST, "10.0000"}, {&T::SetPRedBCST, "10.0000"}, {&T::SetVBCST, "1.00"},
      {&T::SetPICMSST, "10.0000"}, {&T::SetVICMSST, "1.00"}, {&T::SetVBCFCPST, "1.00"},
      {&T::SetPFCPST, "10.0000"}, {&T::SetVFCPST, "1.00"}, {&T::SetPBCOp, "10.0000"}, {&T::SetUFST, "RJ"}
    });
  }
  {
    using T = IXMLICMSST;
    // Follows the ICMS60 list, with the two destination fields inserted after the withheld fund
    // values and before the effective ones.
    Preenche<T>(NovoItem(inf).ICMS().ICMSST(), {
      {&T::SetOrig, "0"}, {&T::SetCST, "41"}, {&T::SetVBCSTRet, "1.00"}, {&T::SetPST, "10.0000"},
      {&T::SetVICMSSubstituto, "1.00"}, {&T::SetVICMSSTRet, "1.00"}, {&T::SetVBCFCPSTRet, "1.00"},
      {&T::SetPFCPSTRet, "10.0000"}, {&T::SetVFCPSTRet, "1.00"}, {&T::SetVBCSTDest, "1.00"},
      {&T::SetVICMSSTDest, "1.00"}, {&T::SetPRedBCEfet, "10.0000"}, {&T::SetVBCEfet, "1.00"},
      {&T::SetPICMSEfet, "10.0000"}, {&T::SetVICMSEfet, "1.00"}
    });
  }
  {
    using T = IXMLICMSSN101;
    Preenche<T>(NovoItem(inf).ICMS().ICMSSN101(), {
      {&T::SetOrig, "0"}, {&T::SetCSOSN, "101"}, {&T::SetPCredSN, "10.0000"}, {&T::SetVCredICMSSN, "1.00"}
    });
  }
  {
    using T = IXMLICMSSN102;
    Preenche<T>(NovoItem(inf).ICMS().ICMSSN102(), {
      {&T::SetOrig, "0"}, {&T::SetCSOSN, "102"}
    });
  }
  {
    using T = IXMLICMSSN201;
    // Same fields as ICMSSN202 below plus the credit rate and amount at the end, so a change to
    // the shared substitution fields concerns both lists.
    Preenche<T>(NovoItem(inf).ICMS().ICMSSN201(), {
      {&T::SetOrig, "0"}, {&T::SetCSOSN, "201"}, {&T::SetModBCST, "4"}, {&T::SetPMVAST, "10.0000"},
      {&T::SetPRedBCST, "10.0000"}, {&T::SetVBCST, "1.00"}, {&T::SetPICMSST, "10.0000"},
      {&T::SetVICMSST, "1.00"}, {&T::SetVBCFCPST, "1.00"}, {&T::SetPFCPST, "10.0000"}, {&T::SetVFCPST, "1.00"},
      {&T::SetPCredSN, "10.0000"}, {&T::SetVCredICMSSN, "1.00"}
    });
  }
  {
    using T = IXMLICMSSN202;
    Preenche<T>(NovoItem(inf).ICMS().ICMSSN202(), {
      {&T::SetOrig, "0"}, {&T::SetCSOSN, "202"}, {&T::SetModBCST, "4"}, {&T::SetPMVAST, "10.0000"},
      {&T::SetPRedBCST, "10.0000"}, {&T::SetVBCST, "1.00"}, {&T::SetPICMSST, "10.0000"},
      {&T::SetVICMSST, "1.00"}, {&T::SetVBCFCPST, "1.00"}, {&T::SetPFCPST, "10.0000"}, {&T::SetVFCPST, "1.00"}
    });
  }
  {
    using T = IXMLICMSSN500;
    // After the origin and the code, this list is the same as that of ICMS60: eleven fields in the
    // same order.
    Preenche<T>(NovoItem(inf).ICMS().ICMSSN500(), {
      {&T::SetOrig, "0"}, {&T::SetCSOSN, "500"}, {&T::SetVBCSTRet, "1.00"}, {&T::SetPST, "10.0000"},
      {&T::SetVICMSSubstituto, "1.00"}, {&T::SetVICMSSTRet, "1.00"}, {&T::SetVBCFCPSTRet, "1.00"},
      {&T::SetPFCPSTRet, "10.0000"}, {&T::SetVFCPSTRet, "1.00"}, {&T::SetPRedBCEfet, "10.0000"},
      {&T::SetVBCEfet, "1.00"}, {&T::SetPICMSEfet, "10.0000"}, {&T::SetVICMSEfet, "1.00"}
    });
  }
}

// Assembles the document and returns its root handle; the order of the calls is the order of the
// elements. maisItens may be left out: the default is an empty std::function, which tests false
// and is skipped. Given one, it must only append items, because the groups after det are written
// next.
IXMLTNfeProc NFeCompleta(const std::function<void(const IXMLInfNFe&)>& maisItens = {}) {
  IXMLTNfeProc proc = NewnfeProc();
  proc.SetVersao("4.00");
  IXMLTNFe nfe = proc.NFe();
  IXMLInfNFe inf = nfe.InfNFe();
  inf.SetVersao("4.00");
  // The Id is NFe followed by the 44-digit key. The signature's reference below repeats it with #
  // in front, so both are built from kChave.
  inf.SetId(std::string("NFe") + kChave);
  Identificacao(inf.Ide());
  Partes(inf);
  ItemImportado(inf.Det().Add());
  ItemCombustivel(inf.Det().Add());
  ItemArmas(inf.Det().Add());
  ItemVeiculo(inf.Det().Add());
  ItemServico(inf.Det().Add());
  // Extra items have to go in here, after the fixed five and before Totais, since the schema wants
  // all det elements together ahead of total.
  if (maisItens) maisItens(inf);
  Totais(inf.Total());
  Transporte(inf.Transp());
  Cobranca(inf);
  Fechamento(inf);
  // The signature is taken from nfe and not inf: it is a sibling that follows infNFe, so it is
  // touched once infNFe is complete.
  Assinatura(nfe.Signature(), std::string("#NFe") + kChave);

  // The protocol follows NFe in the outer element. Its chNFe and digVal repeat the key and the
  // digest value used in the signature, as an authorisation refers to the document it covers.
  auto prot = proc.ProtNFe();
  prot.SetVersao("4.00");
  auto info = prot.InfProt();
  info.SetTpAmb("2");
  info.SetVerAplic("SP_NFE_PL009_V4");
  info.SetChNFe(kChave);
  info.SetDhRecbto("2026-12-15T10:31:02-03:00");
  info.SetNProt("135260000123456");
  info.SetDigVal("qUH2nf0bxTf6tDVO0BJn1mEkfuE=");
  info.SetCStat("100");
  info.SetXMotivo("Autorizado o uso da NF-e");
  return proc;
}

// Validates two scopes: the NFe element alone against its own schema, then the whole document,
// protocol included, against the processed one. Comparing with an empty string makes a failure
// print the validator's messages.
TEST(NFe400Schema, AWholeNFeBuiltInSchemaOrderIsValid) {
  IXMLTNfeProc proc = NFeCompleta();
  const std::string schemas = tezmo::test::PastaSchemas();
  EXPECT_EQ("", tezmo::test::ErrosDeSchema(proc.NFe().GetXML(), schemas + "/nfe_v4.00.xsd"));
  EXPECT_EQ("", tezmo::test::ErrosDeSchema(nfedom::DocumentXML(proc.GetOwnerDocument()),
                                           schemas + "/procNFe_v4.00.xsd"));
}

TEST(NFe400Schema, EveryICMSGroupFilledInFullIsValid) {
  IXMLTNfeProc proc = NFeCompleta(ItensDeCadaGrupoICMS);
  // Five fixed items plus one for each of the 13 groups in ItensDeCadaGrupoICMS. Adding or
  // removing a group there changes this number.
  EXPECT_EQ(18, proc.NFe().InfNFe().Det().GetCount());
  EXPECT_EQ("", tezmo::test::ErrosDeSchema(proc.NFe().GetXML(), tezmo::test::PastaSchemas() + "/nfe_v4.00.xsd"));
}

// Guards the other two tests: if the validator accepted anything, they would pass for no reason.
// The swap is done on the finished text, so apart from the order the content is the same as in the
// valid document.
TEST(NFe400Schema, TheSchemaCheckSeesAGroupOutOfOrder) {
  // The same document with the issuer touched after the recipient.
  IXMLTNfeProc proc = NFeCompleta();
  std::string xml = proc.NFe().GetXML();
  const auto emit = xml.find("<emit>"), dest = xml.find("<dest>"), retirada = xml.find("<retirada>");
  // A search that finds nothing returns npos, the largest value, so a missing emit or dest breaks
  // the comparison and stops the test before the text is cut.
  ASSERT_TRUE(emit < dest && dest < retirada);
  // Rebuilds the text as head, recipient, issuer, tail. The piece from emit up to dest also holds
  // the avulsa group, which moves along with the issuer.
  xml = xml.substr(0, emit) + xml.substr(dest, retirada - dest) + xml.substr(emit, dest - emit) + xml.substr(retirada);
  EXPECT_NE("", tezmo::test::ErrosDeSchema(xml, tezmo::test::PastaSchemas() + "/nfe_v4.00.xsd"));
}

}  // namespace
