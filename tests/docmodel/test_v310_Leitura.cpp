// Reading authorised documents through the 3.10 model: a 3.10 nfeProc gives
// back every group, and a 4.00 nfeProc gives back what both layouts share.

#include <gtest/gtest.h>

#include <string>

#include "SchemaValidation.h"
#include "TestSupport.h"
#include "docmodel/v310/procNFe_v310.h"

using namespace procNFe_v310;

namespace {

// Takes only the file name and prepends the fixture folder under the source root, so the tests do
// not depend on the working directory.
std::string Fixture(const std::string& nome) {
  return tezmo::test::LeArquivo(tezmo::test::PastaFontes() + "/tests/fixtures/nfe310/" + nome);
}

// Parses the file again on every call. That matters because a getter can insert elements: what
// PagamentoDe400VistoPelo310 adds to its document is never seen by another test. GetnfeProc throws
// when the root is not an nfeProc of the NF-e namespace, so a wrong fixture stops the test here.
IXMLTNfeProc LeFixture(const std::string& nome) { return GetnfeProc(nfedom::ParseDocument(Fixture(nome))); }

// Serialises the whole owner document, not just the proc element. The tests take this text before
// and after their reads, and a difference means that some getter created a member it did not find.
std::string TextoDe(const IXMLTNfeProc& proc) { return nfedom::DocumentXML(proc.GetOwnerDocument()); }

// The fixtures are authorised documents as SEFAZ keeps them: valid each
// against the official schema of its own layout.
TEST(ProcNFeV310Leitura, FixturesValidamContraOSchemaDoSeuLeiaute) {
  // ErrosDeSchema returns the validator's messages and an empty text for a valid document, so
  // comparing with "" prints the reason when a fixture fails.
  const std::string schemas = tezmo::test::PastaSchemas() + "/";
  EXPECT_EQ(tezmo::test::ErrosDeSchema(Fixture("nfeProc310_autorizada.xml"), schemas + "procNFe_v3.10.xsd"), "");
  EXPECT_EQ(tezmo::test::ErrosDeSchema(Fixture("nfeProc400_autorizada.xml"), schemas + "procNFe_v4.00.xsd"), "");
}

// Reads one member or more from the groups of the fixture and then compares the document text with
// the text taken at the start. Adding a read of a member that the fixture lacks breaks that last
// comparison, even if the expected value is "".
TEST(ProcNFeV310Leitura, DocumentoAutorizadoDevolveCadaGrupo) {
  const IXMLTNfeProc proc = LeFixture("nfeProc310_autorizada.xml");
  // Must come before the first getter. The proxies are const, yet reading an absent member still
  // writes an empty element into the document.
  const std::string antes = TextoDe(proc);
  EXPECT_EQ(proc.Versao(), "3.10");
  const IXMLInfNFe inf = proc.NFe().InfNFe();
  EXPECT_EQ(inf.Versao(), "3.10");
  // The Id is "NFe" plus the 44-digit access key, which splits into 35, 1703, 11222333000181, 55,
  // 001, 000012345, 1, 48213657 and 7. The cUF, mod, nNF, tpEmis and cNF read below are the same
  // values, so a change to one of them in the fixture has to reach the key, the signature's URI
  // and chNFe too.
  EXPECT_EQ(inf.Id(), "NFe35170311222333000181550010000123451482136577");

  const IXMLIde ide = inf.Ide();
  EXPECT_EQ(ide.CUF(), "35");
  EXPECT_EQ(ide.CNF(), "48213657");
  EXPECT_EQ(ide.NatOp(), "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS");
  EXPECT_EQ(ide.IndPag(), "1");
  EXPECT_EQ(ide.Mod_(), "55");
  EXPECT_EQ(ide.NNF(), "12345");
  EXPECT_EQ(ide.DhEmi(), "2017-03-14T10:22:05-03:00");
  EXPECT_EQ(ide.TpEmis(), "1");
  EXPECT_EQ(ide.TpAmb(), "1");
  EXPECT_EQ(ide.VerProc(), "TezmoNFe 4.22");
  // ASSERT rather than EXPECT for counts that later lines rely on: with too few items the test
  // ends here instead of indexing past the list.
  ASSERT_EQ(ide.NFref().GetCount(), 2);
  // An NFref carries one kind of reference. Item 0 is therefore read through RefNFe and item 1
  // through RefNF; the opposite getters would ask for elements that are absent.
  EXPECT_EQ(ide.NFref().Get_Item(0).RefNFe(), "35170211222333000181550010000122981793504120");
  const IXMLRefNF refNF = ide.NFref().Get_Item(1).RefNF();
  EXPECT_EQ(refNF.AAMM(), "1612");
  EXPECT_EQ(refNF.Mod_(), "01");
  EXPECT_EQ(refNF.NNF(), "8841");

  const IXMLEmit emit = inf.Emit();
  EXPECT_EQ(emit.CNPJ(), "11222333000181");
  EXPECT_EQ(emit.XNome(), "DISTRIBUIDORA PAULISTA DE FERRAGENS LTDA");
  EXPECT_EQ(emit.EnderEmit().XLgr(), "RUA DOS ANDRADAS");
  EXPECT_EQ(emit.EnderEmit().CEP(), "01208001");
  EXPECT_EQ(emit.IE(), "110042490114");
  EXPECT_EQ(emit.CRT(), "3");

  const IXMLDest dest = inf.Dest();
  EXPECT_EQ(dest.CNPJ(), "44555666000120");
  EXPECT_EQ(dest.EnderDest().XMun(), "BELO HORIZONTE");
  EXPECT_EQ(dest.EnderDest().UF(), "MG");
  EXPECT_EQ(dest.IndIEDest(), "1");
  EXPECT_EQ(dest.Email(), "nfe@comercialmineira.com.br");
  EXPECT_EQ(inf.Entrega().CNPJ(), "44555666000201");
  EXPECT_EQ(inf.Entrega().XMun(), "CONTAGEM");
  ASSERT_EQ(inf.AutXML().GetCount(), 1);
  EXPECT_EQ(inf.AutXML().Get_Item(0).CNPJ(), "55666777000199");

  ASSERT_EQ(inf.Det().GetCount(), 2);
  const IXMLDet det1 = inf.Det().Get_Item(0);
  // nItem counts from 1 while Get_Item counts from 0, so index 0 holds item "1".
  EXPECT_EQ(det1.NItem(), "1");
  EXPECT_EQ(det1.Prod().CProd(), "PAR-0832");
  EXPECT_EQ(det1.Prod().VProd(), "4620.00");
  EXPECT_EQ(det1.Prod().XPed(), "PC-77120");
  EXPECT_EQ(det1.InfAdProd(), "LOTE 2017-0311");
  const IXMLImposto imp1 = det1.Imposto();
  EXPECT_EQ(imp1.VTotTrib(), "1201.50");
  EXPECT_EQ(imp1.ICMS().ICMS00().VICMS(), "572.40");
  EXPECT_EQ(imp1.IPI().ClEnq(), "999");
  // The three amounts of this item hang together with its vProd of 4620.00: 5% gives 231.00, 1.65%
  // gives 76.23 and 7.60% gives 351.12.
  EXPECT_EQ(imp1.IPI().IPITrib().VIPI(), "231.00");
  EXPECT_EQ(imp1.PIS().PISAliq().VPIS(), "76.23");
  EXPECT_EQ(imp1.COFINS().COFINSAliq().VCOFINS(), "351.12");

  const IXMLDet det2 = inf.Det().Get_Item(1);
  const IXMLProd prod2 = det2.Prod();
  // "" is also what an absent member returns. The text comparison at the end tells the two apart,
  // since an absent cEAN would have been added to the document.
  EXPECT_EQ(prod2.CEAN(), "");
  ASSERT_EQ(prod2.NVE().GetCount(), 2);
  // NVE has no members of its own, so the list hands back the text directly instead of a proxy.
  EXPECT_EQ(prod2.NVE().Get_Item(1), "AB0002");
  ASSERT_EQ(prod2.DI().GetCount(), 1);
  const IXMLDI di = prod2.DI().Get_Item(0);
  EXPECT_EQ(di.NDI(), "1700345678");
  EXPECT_EQ(di.XLocDesemb(), "PORTO DE SANTOS");
  ASSERT_EQ(di.Adi().GetCount(), 2);
  EXPECT_EQ(di.Adi().Get_Item(1).VDescDI(), "12.00");
  // Only the tax groups this item really has are read: ICMS20, IPINT, PISNT and COFINSNT, where
  // the first item has ICMS00, IPITrib, PISAliq and COFINSAliq.
  const IXMLICMS20 icms20 = det2.Imposto().ICMS().ICMS20();
  EXPECT_EQ(icms20.PRedBC(), "33.33");
  EXPECT_EQ(icms20.VBC(), "1866.67");
  EXPECT_EQ(det2.Imposto().IPI().IPINT().CST(), "53");
  EXPECT_EQ(det2.Imposto().PIS().PISNT().CST(), "06");
  EXPECT_EQ(det2.Imposto().COFINS().COFINSNT().CST(), "06");

  const IXMLICMSTot tot = inf.Total().ICMSTot();
  EXPECT_EQ(tot.VBC(), "6636.67");
  EXPECT_EQ(tot.VProd(), "7519.00");
  EXPECT_EQ(tot.VNF(), "7801.00");
  EXPECT_EQ(tot.VTotTrib(), "1981.60");

  const IXMLTransp transp = inf.Transp();
  EXPECT_EQ(transp.ModFrete(), "0");
  EXPECT_EQ(transp.Transporta().XNome(), "TRANSPORTES RAPIDO BANDEIRANTE LTDA");
  EXPECT_EQ(transp.VeicTransp().Placa(), "FGH4321");
  ASSERT_EQ(transp.Reboque().GetCount(), 1);
  EXPECT_EQ(transp.Reboque().Get_Item(0).Placa(), "BCD9876");
  ASSERT_EQ(transp.Vol().GetCount(), 2);
  EXPECT_EQ(transp.Vol().Get_Item(0).Lacres().GetCount(), 2);
  EXPECT_EQ(transp.Vol().Get_Item(0).Lacres().Get_Item(1).NLacre(), "L-55002");
  // Counting a list without items gives 0 and leaves the document as it was, unlike reading an
  // absent single member.
  EXPECT_EQ(transp.Vol().Get_Item(1).Lacres().GetCount(), 0);
  EXPECT_EQ(transp.Vol().Get_Item(1).Esp(), "PALETE");

  const IXMLCobr cobr = inf.Cobr();
  EXPECT_EQ(cobr.Fat().VLiq(), "7801.00");
  ASSERT_EQ(cobr.Dup().GetCount(), 2);
  EXPECT_EQ(cobr.Dup().Get_Item(1).DVenc(), "2017-05-13");

  // In layout 3.10 pag itself repeats under infNFe, one element for each means of payment. The
  // 4.00 layout moves the repetition inside pag, which PagamentoDe400VistoPelo310 covers.
  ASSERT_EQ(inf.Pag().GetCount(), 2);
  EXPECT_EQ(inf.Pag().Get_Item(0).TPag(), "03");
  EXPECT_EQ(inf.Pag().Get_Item(0).Card().TBand(), "01");
  EXPECT_EQ(inf.Pag().Get_Item(0).Card().CAut(), "A7F3C2");
  EXPECT_EQ(inf.Pag().Get_Item(1).VPag(), "6801.00");

  const IXMLInfAdic adic = inf.InfAdic();
  EXPECT_EQ(adic.InfCpl(), "PEDIDO PC-77120. ENTREGA NO CD DE CONTAGEM.");
  ASSERT_EQ(adic.ObsCont().GetCount(), 1);
  EXPECT_EQ(adic.ObsCont().Get_Item(0).XCampo(), "Vendedor");
  EXPECT_EQ(adic.ObsCont().Get_Item(0).XTexto(), "MARCOS ANTUNES");
  EXPECT_EQ(inf.Compra().XPed(), "PC-77120");

  // The signature is the XML-DSig element the signer wrote.
  const IXMLSignatureType_ds sig = proc.NFe().Signature();
  const IXMLReferenceType_ds ref = sig.SignedInfo().Reference();
  EXPECT_EQ(ref.URI(), "#NFe35170311222333000181550010000123451482136577");
  ASSERT_EQ(ref.Transforms().GetCount(), 2);
  EXPECT_EQ(ref.Transforms().Get_Transform(0).Algorithm(),
            "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  EXPECT_EQ(ref.DigestValue(), "q8Xk1u7Y3pJ0gN4mQm2Wc1rTtVA=");
  // A prefix is enough to show that the text comes from the right element; this test is about
  // binding and verifies no signature.
  EXPECT_EQ(sig.SignatureValue().GetText().substr(0, 12), "TWFuIGlzIGRp");
  EXPECT_EQ(sig.KeyInfo().X509Data().X509Certificate().substr(0, 10), "MIIC+zCCAe");

  const IXMLTProtNFe prot = proc.ProtNFe();
  EXPECT_EQ(prot.Versao(), "3.10");
  const IXMLInfProt infProt = prot.InfProt();
  EXPECT_EQ(infProt.Id(), "ID135170001234567");
  EXPECT_EQ(infProt.ChNFe(), "35170311222333000181550010000123451482136577");
  EXPECT_EQ(infProt.DhRecbto(), "2017-03-14T10:22:41-03:00");
  EXPECT_EQ(infProt.NProt(), "135170001234567");
  // The protocol repeats the digest of the signed infNFe, hence the same text as DigestValue
  // above.
  EXPECT_EQ(infProt.DigVal(), "q8Xk1u7Y3pJ0gN4mQm2Wc1rTtVA=");
  EXPECT_EQ(infProt.CStat(), "100");
  EXPECT_EQ(infProt.XMotivo(), "Autorizado o uso da NF-e");

  // Every read found its element: the document is what was parsed.
  EXPECT_EQ(TextoDe(proc), antes);
}

// The DF-e distribution binds every downloaded NF-e through this model.
TEST(ProcNFeV310Leitura, DocumentoDe400DevolveChaveEEmitente) {
  // Binding looks at the root's name and namespace and not at versao, which is why a 4.00 document
  // is accepted by the 3.10 model.
  const IXMLTNfeProc proc = LeFixture("nfeProc400_autorizada.xml");
  const std::string antes = TextoDe(proc);
  EXPECT_EQ(proc.Versao(), "4.00");
  const IXMLInfNFe inf = proc.NFe().InfNFe();
  EXPECT_EQ(inf.Versao(), "4.00");
  EXPECT_EQ(inf.Id(), "NFe35190611222333000181550010000456781739152843");
  EXPECT_EQ(inf.Emit().CNPJ(), "11222333000181");
  EXPECT_EQ(inf.Emit().XNome(), "DISTRIBUIDORA PAULISTA DE FERRAGENS LTDA");
  // The same key as in the Id, without its "NFe" prefix.
  EXPECT_EQ(proc.ProtNFe().InfProt().ChNFe(), "35190611222333000181550010000456781739152843");
  EXPECT_EQ(proc.ProtNFe().InfProt().NProt(), "135190004567890");
  // Shared groups read as in a 3.10 document; 4.00-only elements stay untouched.
  EXPECT_EQ(inf.Dest().CPF(), "12345678909");
  EXPECT_EQ(inf.Det().Get_Item(0).Prod().XProd(), "JOGO DE CHAVES COMBINADAS 12 PECAS");
  EXPECT_EQ(inf.Det().Get_Item(0).Imposto().ICMS().ICMS00().VICMS(), "53.96");
  EXPECT_EQ(inf.Total().ICMSTot().VNF(), "299.80");
  EXPECT_EQ(proc.NFe().Signature().SignedInfo().Reference().DigestValue(), "Wm9lN3lZb2dKcWxvQk9mR1JmUE0=");
  EXPECT_EQ(TextoDe(proc), antes);
}

// In 4.00 one pag holds detPag items: through 3.10 it is the single Pag item,
// and its tPag, read at the 3.10 place, is a new empty element after detPag.
TEST(ProcNFeV310Leitura, PagamentoDe400VistoPelo310) {
  // Needs its own parse, because the two reads of absent members below change the document.
  const IXMLTNfeProc proc = LeFixture("nfeProc400_autorizada.xml");
  const IXMLPagList pag = proc.NFe().InfNFe().Pag();
  ASSERT_EQ(pag.GetCount(), 1);
  EXPECT_EQ(pag.Get_Item(0).TPag(), "");
  EXPECT_EQ(pag.Get_Item(0).VPag(), "");
  // Taken after TPag and VPag were read, since those reads are what put the new elements into the
  // text.
  const std::string xml = pag.Get_Item(0).GetXML();
  // The search for the new tPag starts at the closing detPag tag. From the beginning of the text
  // it would stop at the tPag inside detPag and pass without proving anything. The pattern leaves
  // out the ">" so that an empty tag in short form matches as well.
  const std::size_t fimDetPag = xml.find("</detPag>");
  ASSERT_NE(fimDetPag, std::string::npos);
  EXPECT_NE(xml.find("<tPag", fimDetPag), std::string::npos) << xml;
  // The value inside detPag has to survive: the 3.10 read neither finds it nor overwrites it.
  EXPECT_NE(xml.find("<tPag>17</tPag>"), std::string::npos) << xml;
}

// Both the local name and the namespace of the root must match. The cases break one of them at a
// time, and the last shows that a prefix bound to the right namespace does not make up for a wrong
// name.
TEST(ProcNFeV310Leitura, RaizForaDeNfeProcNoNamespaceDaNFeERecusada) {
  const struct {
    const char* caso;
    const char* xml;
  } recusados[] = {
      {"root NFe", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe/></NFe>"},
      {"no namespace", "<nfeProc versao=\"3.10\"><NFe/></nfeProc>"},
      {"other namespace", "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/cte\"/>"},
      {"prefixed other name", "<n:procNFe xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"/>"},
  };
  for (const auto& r : recusados) {
    // Parsed outside the try block, so that a parser error is not mistaken for the refusal under
    // test.
    const nfedom::DocumentPtr doc = nfedom::ParseDocument(r.xml);
    try {
      GetnfeProc(doc);
      // ADD_FAILURE does not end the test, so the remaining cases still run after one was wrongly
      // bound.
      ADD_FAILURE() << r.caso << ": bound";
    } catch (const nfedom::Error& e) {
      EXPECT_STREQ(e.what(), "Interface not supported") << r.caso;
    }
  }
  // The namespace is compared without regard to case.
  const IXMLTNfeProc proc =
      GetnfeProc(nfedom::ParseDocument("<nfeProc xmlns=\"HTTP://www.PortalFiscal.inf.br/NFE\" versao=\"3.10\"/>"));
  EXPECT_EQ(proc.Versao(), "3.10");
}

}  // namespace
