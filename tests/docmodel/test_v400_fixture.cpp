// An authorised NF-e 4.00 (nfeProc, signed, indented as saved files often
// are) read through GetnfeProc: every group gives back its values, and
// reading them adds nothing to the document.

#include <gtest/gtest.h>

#include <functional>

#include "SchemaValidation.h"
#include "TestSupport.h"
#include "docmodel/v400/procNFe_v400.h"

namespace {

using namespace procNFe_v400;

// Reads the file again on every call, so a test works on its own text and cannot pass changes on
// to another.
std::string Fixture() {
  return tezmo::test::LeArquivo(tezmo::test::PastaFontes() + "/tests/fixtures/nfe400/nfeProc_autorizada.xml");
}

// One row of the table, filled by position. The reader joins several values into a single string,
// so one comparison covers them and a failure prints them together.
struct Leitura {
  const char* what;
  std::function<std::string(const IXMLTNfeProc&)> read;
  std::string expected;
};

// Turns a list count into text. An int added directly to a literal would move a pointer instead of
// joining text.
std::string N(int value) { return std::to_string(value); }

// Runs the table of readers over one bound document, then compares the document's text with what
// it was before. Reading an absent element or attribute through this model adds it empty, so a
// reader that asks for something the fixture lacks also shows up in the last check.
TEST(NFe400Fixture, EveryGroupGivesBackItsValuesAndReadingAddsNothing) {
  const std::string text = Fixture();
  // The reference is the same text parsed and written out by the same code, not the raw file, so
  // differences that come from writing alone cannot fail the last check. It has a document of its
  // own, which the readers do not touch.
  const std::string untouched = nfedom::DocumentXML(nfedom::ParseDocument(text));
  IXMLTNfeProc proc = GetnfeProc(text);

  auto inf = [](const IXMLTNfeProc& p) { return p.NFe().InfNFe(); };
  // The index counts from zero while nItem counts from one: det(p, 4) is the item with nItem 5.
  auto det = [&](const IXMLTNfeProc& p, int i) { return inf(p).Det().Get_Item(i); };
  // The 44-digit access key: state 35, year and month 2612, issuer's CNPJ 11222333000181, model
  // 55, series 001, number 000012345, emission type 1, code 87654321, check digit 5. Rows below
  // repeat parts of it and must change with it.
  const char* chave = "35261211222333000181550010000123451876543215";
  // The lambdas hold inf and det by reference, so the table must not outlive this test body. Items
  // 0 to 4 carry different tax groups, so the index given to det has to fit the group being read.
  const std::vector<Leitura> leituras = {
      {"nfeProc", [](auto& p) { return p.Versao(); }, "4.00"},
      {"infNFe", [&](auto& p) { return inf(p).Versao() + " " + inf(p).Id(); }, std::string("4.00 NFe") + chave},
      {"ide", [&](auto& p) {
         auto ide = inf(p).Ide();
         // Joined without separators: 35, 87654321, 55, 12345, 5 and 1 give 3587654321551234551.
         // All but the final 1 also appear in the access key.
         return ide.CUF() + ide.CNF() + ide.Mod_() + ide.NNF() + ide.CDV() + ide.IndIntermed() + " " + ide.DhEmi();
       }, "3587654321551234551 2026-12-15T10:30:00-03:00"},
      {"NFref", [&](auto& p) {
         auto refs = inf(p).Ide().NFref();
         // Five references of five kinds, so the accessor has to match the index: RefNFe on entry
         // 1 would add an empty refNFe beside its refNF. In an access key the first six digits are
         // state, year and month, and the two at offset 20 are the model, here 57.
         return N(refs.GetCount()) + " " + refs.Get_Item(0).RefNFe().substr(0, 6) + " " +
                refs.Get_Item(1).RefNF().NNF() + " " + refs.Get_Item(2).RefNFP().CPF() + " " +
                refs.Get_Item(3).RefCTe().substr(20, 2) + " " + refs.Get_Item(4).RefECF().NCOO();
       }, "5 352611 4321 12345678909 57 123"},
      {"emit", [&](auto& p) {
         auto emit = inf(p).Emit();
         return emit.CNPJ() + " " + emit.XNome() + " " + emit.EnderEmit().XMun() + " " + emit.CRT();
       }, "11222333000181 TEZMO COMÉRCIO DE ALIMENTOS LTDA SÃO PAULO 3"},
      {"avulsa", [&](auto& p) {
         auto avulsa = inf(p).Avulsa();
         return avulsa.XOrgao() + " " + avulsa.NDAR() + " " + avulsa.VDAR() + " " + avulsa.DPag();
       }, "POSTO FISCAL DE SÃO PAULO 987654 55.00 2026-12-15"},
      {"dest", [&](auto& p) {
         auto dest = inf(p).Dest();
         return dest.CNPJ() + " " + dest.EnderDest().UF() + " " + dest.IndIEDest() + " " + dest.Email();
       }, "99888777000166 RJ 1 compras@cliente.com.br"},
      {"retirada and entrega", [&](auto& p) { return inf(p).Retirada().Nro() + " " + inf(p).Entrega().IE(); },
       "KM 200 87654321"},
      {"autXML", [&](auto& p) {
         auto aut = inf(p).AutXML();
         return N(aut.GetCount()) + " " + aut.Get_Item(0).CNPJ() + " " + aut.Get_Item(1).CPF();
       }, "2 55666777000188 12345678909"},
      {"det", [&](auto& p) { return N(inf(p).Det().GetCount()) + " " + det(p, 4).NItem(); }, "5 5"},
      {"prod", [&](auto& p) {
         auto prod = det(p, 0).Prod();
         return prod.CProd() + " " + prod.NCM() + " " + prod.CEST() + " " + prod.CFOP() + " " + prod.QCom() +
                " " + prod.VProd() + " " + prod.NFCI();
       }, "MED001 30049099 1300100 6102 10.0000 100.00 12345678-1234-1234-1234-123456789012"},
      {"NVE", [&](auto& p) {
         auto nve = det(p, 0).Prod().NVE();
         return N(nve.GetCount()) + " " + nve.Get_Item(0) + " " + nve.Get_Item(1);
       }, "2 AA0001 AB0002"},
      {"DI and adi", [&](auto& p) {
         auto di = det(p, 0).Prod().DI().Get_Item(0);
         return di.NDI() + " " + di.UFDesemb() + " " + N(di.Adi().GetCount()) + " " + di.Adi().Get_Item(0).NDraw();
       }, "2612345678 SP 1 20269999999"},
      {"detExport and exportInd", [&](auto& p) {
         auto exp = det(p, 0).Prod().DetExport().Get_Item(0);
         return exp.NDraw() + " " + exp.ExportInd().NRE() + " " + exp.ExportInd().QExport();
       }, "20268888888 123456789012 10.0000"},
      {"rastro and med", [&](auto& p) {
         auto prod = det(p, 0).Prod();
         return prod.Rastro().Get_Item(0).NLote() + " " + prod.Rastro().Get_Item(0).DVal() + " " +
                prod.Med().CProdANVISA() + " " + prod.Med().VPMC();
       }, "L2026-11 2028-10-01 1234567890123 25.90"},
      {"ICMS00 and ICMSUFDest", [&](auto& p) {
         auto imp = det(p, 0).Imposto();
         // ICMS00 is the group that item 0 holds. The accessors do not look for whichever group is
         // present: reading another one here would give empty text and add that group.
         return imp.VTotTrib() + " " + imp.ICMS().ICMS00().CST() + " " + imp.ICMS().ICMS00().VICMS() + " " +
                imp.ICMSUFDest().VBCFCPUFDest() + " " + imp.ICMSUFDest().VICMSUFDest();
       }, "30.00 00 12.00 100.00 6.00"},
      {"IPI, II, PIS and COFINS by rate", [&](auto& p) {
         auto imp = det(p, 0).Imposto();
         return imp.IPI().CEnq() + " " + imp.IPI().IPITrib().VIPI() + " " + imp.II().VII() + " " +
                imp.PIS().PISAliq().VPIS() + " " + imp.COFINS().COFINSAliq().VCOFINS();
       }, "999 5.00 8.00 1.65 7.60"},
      {"impostoDevol and infAdProd", [&](auto& p) {
         auto d = det(p, 0);
         // This IPI sits under impostoDevol and has another type than the one under imposto: it
         // carries VIPIDevol.
         return d.ImpostoDevol().PDevol() + " " + d.ImpostoDevol().IPI().VIPIDevol() + " " + d.InfAdProd();
       }, "10.00 0.50 LOTE L2026-11"},
      {"comb, CIDE and encerrante", [&](auto& p) {
         auto comb = det(p, 1).Prod().Comb();
         return comb.CProdANP() + " " + comb.DescANP() + " " + comb.CIDE().VCIDE() + " " +
                comb.Encerrante().VEncFin();
       }, "320102001 GASOLINA C COMUM 1.00 1010.000"},
      {"ICMS51", [&](auto& p) {
         auto icms = det(p, 1).Imposto().ICMS().ICMS51();
         return icms.PRedBC() + " " + icms.VICMSOp() + " " + icms.PDif() + " " + icms.pFCPDif() + " " +
                icms.vFCPDif() + " " + icms.vFCPEfet();
       }, "10.0000 16.20 50.0000 50.0000 0.90 0.90"},
      {"PIS and COFINS by quantity, with substitution", [&](auto& p) {
         auto imp = det(p, 1).Imposto();
         return imp.PIS().PISQtde().QBCProd() + " " + imp.PISST().indSomaPISST() + " " +
                imp.COFINS().COFINSQtde().VAliqProd() + " " + imp.COFINSST().VCOFINS() + " " +
                imp.COFINSST().indSomaCOFINSST();
       }, "10.0000 0 0.5000 3.00 0"},
      {"arma", [&](auto& p) {
         auto armas = det(p, 2).Prod().Arma();
         return N(armas.GetCount()) + " " + armas.Get_Item(1).NSerie() + " " + armas.Get_Item(1).Descr();
       }, "2 SER-002 PISTOLA CALIBRE .380"},
      {"ICMS90, IPINT and the other PIS and COFINS situations", [&](auto& p) {
         auto imp = det(p, 2).Imposto();
         return imp.ICMS().ICMS90().VBC() + " " + imp.ICMS().ICMS90().PRedBC() + " " +
                imp.ICMS().ICMS90().MotDesICMS() + " " + imp.IPI().IPINT().CST() + " " + imp.PIS().PISOutr().PPIS() +
                " " + imp.COFINS().COFINSOutr().QBCProd();
       }, "100.00 10.0000 9 53 0.6500 10.0000"},
      {"veicProd", [&](auto& p) {
         auto v = det(p, 3).Prod().VeicProd();
         return v.Chassi() + " " + v.NSerie() + " " + v.AnoMod() + " " + v.CCorDENATRAN() + " " + v.TpRest();
       }, "9BWZZZ377VT004251 SERIE01 2027 16 0"},
      {"ICMSSN900 and PIS, COFINS not taxed", [&](auto& p) {
         auto imp = det(p, 3).Imposto();
         return imp.ICMS().ICMSSN900().CSOSN() + " " + imp.ICMS().ICMSSN900().VCredICMSSN() + " " +
                imp.PIS().PISNT().CST() + " " + imp.COFINS().COFINSNT().CST();
       }, "900 2.00 07 07"},
      {"ISSQN", [&](auto& p) {
         auto iss = det(p, 4).Imposto().ISSQN();
         return iss.VISSQN() + " " + iss.CListServ() + " " + iss.IndISS() + " " + iss.IndIncentivo();
       }, "5.00 14.01 1 2"},
      {"ICMSTot", [&](auto& p) {
         auto tot = inf(p).Total().ICMSTot();
         return tot.VBC() + " " + tot.VFCP() + " " + tot.VFCPSTRet() + " " + tot.VIPIDevol() + " " + tot.VNF();
       }, "390.00 3.80 0.00 0.50 418.00"},
      {"ISSQNtot and retTrib", [&](auto& p) {
         auto total = inf(p).Total();
         return total.ISSQNtot().DCompet() + " " + total.ISSQNtot().CRegTrib() + " " + total.RetTrib().VRetPrev();
       }, "2026-12-15 6 11.00"},
      {"transp", [&](auto& p) {
         auto t = inf(p).Transp();
         // Trailer and towing vehicle share a type, yet the count is 1, because the list takes
         // reboque elements and leaves veicTransp out.
         return t.ModFrete() + " " + t.Transporta().XNome() + " " + t.RetTransp().CFOP() + " " +
                t.VeicTransp().Placa() + " " + N(t.Reboque().GetCount()) + " " + t.Reboque().Get_Item(0).Placa();
       }, "0 TRANSPORTADORA RAPIDA LTDA 5353 ABC1D23 1 XYZ9K87"},
      {"vol and lacres", [&](auto& p) {
         auto vols = inf(p).Transp().Vol();
         return N(vols.GetCount()) + " " + vols.Get_Item(1).Marca() + " " + vols.Get_Item(1).PesoB() + " " +
                vols.Get_Item(1).Lacres().Get_Item(0).NLacre();
       }, "2 BRAVO 22.000 LACRE-BRAVO"},
      {"cobr", [&](auto& p) {
         auto cobr = inf(p).Cobr();
         return cobr.Fat().NFat() + " " + cobr.Fat().VLiq() + " " + N(cobr.Dup().GetCount()) + " " +
                cobr.Dup().Get_Item(1).DVenc();
       }, "12345 418.00 2 2027-02-15"},
      {"pag", [&](auto& p) {
         auto pag = inf(p).Pag();
         auto cartao = pag.DetPag().Get_Item(1);
         return N(pag.DetPag().GetCount()) + " " + pag.DetPag().Get_Item(0).TPag() + " " + cartao.IndPag() + " " +
                cartao.XPag() + " " + cartao.Card().TBand() + " " + cartao.Card().CAut() + " " + pag.VTroco();
       }, "2 01 1 CARTEIRA DIGITAL 01 AUT123 2.00"},
      {"infIntermed", [&](auto& p) { return inf(p).InfIntermed().CNPJ() + " " + inf(p).InfIntermed().IdCadIntTran(); },
       "22333444000155 LOJA-TEZMO"},
      {"infAdic", [&](auto& p) {
         auto adic = inf(p).InfAdic();
         return adic.InfCpl() + " | " + adic.ObsCont().Get_Item(0).XCampo() + "=" + adic.ObsCont().Get_Item(0).XTexto() +
                " " + adic.ObsFisco().Get_Item(0).XCampo() + " " + adic.ProcRef().Get_Item(0).NProc();
       }, "PEDIDO 778; ENTREGA EM HORÁRIO COMERCIAL & AGENDADA | PEDIDO=778 REGIME 123456"},
      {"exporta and compra", [&](auto& p) {
         return inf(p).Exporta().XLocExporta() + " " + inf(p).Compra().XCont();
       }, "PORTO DE SANTOS CONTRATO 9"},
      {"cana", [&](auto& p) {
         auto cana = inf(p).Cana();
         return cana.Safra() + " " + cana.ForDia().Get_Item(0).Dia() + " " + cana.ForDia().Get_Item(0).Qtde() + " " +
                cana.Deduc().Get_Item(0).XDed() + " " + cana.VLiqFor();
       }, "2026/2027 1 100.0000000000 TAXA 990.00"},
      {"infRespTec", [&](auto& p) { return inf(p).InfRespTec().XContato() + " " + inf(p).InfRespTec().Email(); },
       "SUPORTE TEZMO suporte@tezmo.com.br"},
      {"infNFeSupl", [](auto& p) {
         auto supl = p.NFe().InfNFeSupl();
         // The last 47 characters are seven for |2|2|1| and forty hexadecimal digits. The text
         // must be at least that long, since size() is unsigned and a shorter one would wrap round
         // to a huge offset.
         return supl.QrCode().substr(supl.QrCode().size() - 47) + " " + supl.UrlChave();
       }, "|2|2|1|3A5F0C2B9E8D7F6A1B2C3D4E5F60718293A4B5C6 https://www.homologacao.nfce.fazenda.sp.gov.br/consulta"},
      {"Signature", [&](auto& p) {
         auto sig = p.NFe().Signature();
         auto ref = sig.SignedInfo().Reference();
         // The reference URI is # followed by the infNFe Id, hence #NFe3 for its first five
         // characters. DigestValue is the same text that the protNFe row expects as DigVal. Long
         // base64 values are cut to eight characters.
         return ref.URI().substr(0, 5) + " " + N(ref.Transforms().GetCount()) + " " +
                ref.Transforms().Get_Transform(0).Algorithm() + " " + ref.DigestValue() + " " +
                sig.SignatureValue().GetText().substr(0, 8) + " " + sig.KeyInfo().X509Data().X509Certificate().substr(0, 8);
       }, "#NFe3 2 http://www.w3.org/2000/09/xmldsig#enveloped-signature qUH2nf0bxTf6tDVO0BJn1mEkfuE= YWJjZGVm MIIBszCC"},
      {"protNFe", [](auto& p) {
         auto prot = p.ProtNFe();
         auto info = prot.InfProt();
         return prot.Versao() + " " + info.Id() + " " + info.TpAmb() + " " + info.ChNFe() + " " + info.DhRecbto() + " " +
                info.NProt() + " " + info.DigVal() + " " + info.CStat() + " " + info.XMotivo();
       }, std::string("4.00 ID135260000123456 2 ") + chave +
              " 2026-12-15T10:31:02-03:00 135260000123456 qUH2nf0bxTf6tDVO0BJn1mEkfuE= 100 Autorizado o uso da NF-e"},
  };
  // The rows share proc, so whatever one of them adds stays in the document until the final
  // comparison. A mismatch or a model error is recorded under the row's label and the loop goes
  // on.
  for (const Leitura& l : leituras) {
    SCOPED_TRACE(l.what);
    try {
      EXPECT_EQ(l.expected, l.read(proc));
    } catch (const nfedom::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Every read found its element: nothing was appended.
  EXPECT_EQ(untouched, nfedom::DocumentXML(proc.GetOwnerDocument()));
}

TEST(NFe400Fixture, TheFixtureIsAValidAuthorisedNFe) {
  // Comparing the returned text itself, and not a yes or no, makes a failure print what the schema
  // check reported.
  EXPECT_EQ("", tezmo::test::ErrosDeSchema(Fixture(), tezmo::test::PastaSchemas() + "/procNFe_v4.00.xsd"));
}

TEST(NFe400Fixture, TheNFeTextTakenFromTheDocumentIsTheCompactNFe) {
  IXMLTNfeProc proc = GetnfeProc(Fixture());
  const std::string nfe = proc.NFe().GetXML();
  // Position 0 means that nothing comes before the tag, not even an XML declaration. Attribute
  // order is fixed too, versao before Id.
  EXPECT_EQ(0u, nfe.find("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe3526"));
  // The file is indented, so a line break here would mean that layout whitespace was kept in the
  // model.
  EXPECT_EQ(std::string::npos, nfe.find('\n'));
  EXPECT_NE(std::string::npos, nfe.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"));
  // protNFe is a sibling of NFe under the root, so it must not be carried along.
  EXPECT_EQ(std::string::npos, nfe.find("protNFe"));
}

}  // namespace
