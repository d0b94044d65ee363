// The SEFAZ stand-in's answers, reached through the SOAP caller with
// documents signed by the system's own signer: the flows the operations
// branch on (authorisation, receipt polling, consultation, events,
// distribution) and the checks a real SEFAZ makes on signatures.

#include <gtest/gtest.h>

#include <memory>

#include "CertificadosTeste.h"
#include "FakeSefaz.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/sefaz/uHttpPost.h"
#include "server/sefaz/uSefazSoap.h"

using namespace tezmo;
using namespace tezmo::fakes;

namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
// The key of the NF-e fixture.
const std::string kChave = "35241212345678000195550010000012341102030408";

std::string Fixture(const std::string& nome) { return test::LeArquivo(test::PastaFontes() + "/tests/fixtures/" + nome); }

// Reads the text inside an element, where the same cutter called with true keeps the element
// itself. An answer can hold several cStat, and the tests rely on the outer one being found first,
// so they cut out protNFe or retEvento before reading the inner values. An element that is not
// there gives an empty string.
std::string Tag(const std::string& xml, const std::string& nome) { return SeparaTagXml(xml, nome, false); }

class SefazRespostas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order matters: the authority works in the temporary folder, and the three certificates
    // are issued by the authority.
    pasta_ = new test::PastaTemporaria;
    autoridade_ = new test::AutoridadeTeste(pasta_->Caminho());
    test::OpcoesCertificado opcoes;
    opcoes.nome = "127.0.0.1";
    opcoes.servidor = true;
    servidor_ = new test::CertificadoTeste(autoridade_->Emite(opcoes));
    empresa_ = new test::CertificadoTeste(autoridade_->EmiteEmpresa("EMPRESA TESTE LTDA", "12345678000195"));
    outra_ = new test::CertificadoTeste(autoridade_->EmiteEmpresa("OUTRA EMPRESA LTDA", "99999999000191"));
  }
  static void TearDownTestSuite() {
    // Reverse order of creation, so the folder goes last, after everything that was built on it.
    delete outra_;
    delete empresa_;
    delete servidor_;
    delete autoridade_;
    delete pasta_;
  }

  void SetUp() override {
    // The fields are filled by position: server certificate, server key and authority certificate
    // as file contents, then the schema folder as a path.
    sefaz_ = std::make_unique<FakeSefaz>(TConfiguracaoFakeSefaz{
        test::LeArquivo(servidor_->arquivoCertificado), test::LeArquivo(servidor_->arquivoChave),
        test::LeArquivo(autoridade_->ArquivoCertificado()), test::PastaSchemas()});
  }
  // The kept connections first, or the stand-in's stop waits out their idle time.
  void TearDown() override { FechaConexoesDosClientes(); }

  static std::shared_ptr<TCertificado> Carrega(const test::CertificadoTeste& c) {
    auto certificado = test::ValorDoSucesso(Certificado(c.pfx, c.senha));
    return certificado;
  }

  // The default certificate is evaluated at each call, not when the class is defined, so it is the
  // one SetUpTestSuite issued.
  static std::string Assina(const std::string& xml, const std::string& elemento,
                            const test::CertificadoTeste& com = *empresa_) {
    std::string assinado = test::ValorDoSucesso(AssinaXmlNfe(Carrega(com), xml, elemento));
    // The signed document is placed inside enviNFe, and XML allows a declaration only at the very
    // start of a document. For a declaration of 21 characters, "?>" is found at 19 and 21
    // characters are erased.
    if (assinado.rfind("<?xml", 0) == 0) assinado.erase(0, assinado.find("?>") + 2);
    return assinado;
  }

  // Calls the service with the company's certificate.
  std::string Chama(TServicoSoap servico, const std::string& sufixo, const std::string& mensagem) {
    TSefazSoap soap(servico);
    // The client certificate and key are handed over as file contents, while the authority's
    // certificate below is handed over as a path.
    soap.SetCertificadoCliente({test::LeArquivo(empresa_->arquivoCertificado), test::LeArquivo(empresa_->arquivoChave)});
    soap.SetArquivoCa(autoridade_->ArquivoCertificado());
    return soap.Executa(sefaz_->Url("hom", "aut", sufixo), mensagem);
  }

  // With indSinc "1" the answer already carries the protNFe; with "0" it carries only a receipt
  // number, to be polled through ConsultaRecibo. The signed NF-e is joined in as text, so its
  // signed content is not rewritten on the way.
  std::string Autoriza(const std::string& nfeAssinada, const std::string& indSinc) {
    return Chama(TServicoSoap::NfeAutorizacao4, "NFeAutorizacao4",
                 "<enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>" + indSinc +
                     "</indSinc>" + nfeAssinada + "</enviNFe>");
  }

  std::string Consulta(const std::string& chave = kChave) {
    return Chama(TServicoSoap::NfeConsulta4, "NFeConsultaProtocolo4",
                 "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                     chave + "</chNFe></consSitNFe>");
  }

  std::string ConsultaRecibo(const std::string& nRec) {
    return Chama(TServicoSoap::NfeRetAutorizacao4, "NFeRetAutorizacao4",
                 "<consReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" + nRec +
                     "</nRec></consReciNFe>");
  }

  // The cancellation fixture, for the NF-e fixture's key.
  std::string Cancelamento() {
    std::string evento = Fixture("evento-cancelamento-sem-assinatura.xml");
    const std::string outraChave = Tag(evento, "chNFe");
    // Replaces every occurrence of the key, and does so before signing, because a later change
    // would break the digest. Each pass searches again from the start and the loop ends once the
    // old key is gone, so the fixture must carry a key other than kChave.
    for (size_t p; (p = evento.find(outraChave)) != std::string::npos;) evento.replace(p, outraChave.size(), kChave);
    return Assina(evento, "infEvento");
  }

  static test::PastaTemporaria* pasta_;
  static test::AutoridadeTeste* autoridade_;
  static test::CertificadoTeste* servidor_;
  static test::CertificadoTeste* empresa_;
  static test::CertificadoTeste* outra_;
  // Released when the test object is destroyed, after TearDown has closed the clients'
  // connections.
  std::unique_ptr<FakeSefaz> sefaz_;
};

test::PastaTemporaria* SefazRespostas::pasta_ = nullptr;
test::AutoridadeTeste* SefazRespostas::autoridade_ = nullptr;
test::CertificadoTeste* SefazRespostas::servidor_ = nullptr;
test::CertificadoTeste* SefazRespostas::empresa_ = nullptr;
test::CertificadoTeste* SefazRespostas::outra_ = nullptr;

}  // namespace

TEST_F(SefazRespostas, SynchronousAuthorisationThenConsultationThenCancellation) {
  const std::string nfe = Assina(Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe");
  const std::string retEnviNFe = Autoriza(nfe, "1");
  // The message after << is evaluated only when the check fails, so the first violation is read
  // only when there is one.
  ASSERT_TRUE(sefaz_->Violacoes().empty()) << sefaz_->Violacoes()[0];
  // 104 says the lot was processed; whether the NF-e itself was authorised is the 100 inside
  // protNFe.
  EXPECT_EQ(Tag(retEnviNFe, "cStat"), "104");
  const std::string protNFe = SeparaTagXml(retEnviNFe, "protNFe", true);
  EXPECT_EQ(Tag(protNFe, "cStat"), "100");
  EXPECT_EQ(Tag(protNFe, "chNFe"), kChave);
  // The protocol repeats the digest of the signature, which ties it to this exact signed document.
  EXPECT_EQ(Tag(protNFe, "digVal"), Tag(nfe, "DigestValue"));
  EXPECT_FALSE(Tag(protNFe, "nProt").empty());
  // The lot's and the protocol's values differ, so a line cut from the
  // wrong one shows.
  EXPECT_NE(Tag(retEnviNFe, "verAplic"), Tag(protNFe, "verAplic"));
  EXPECT_NE(Tag(retEnviNFe, "dhRecbto"), Tag(protNFe, "dhRecbto"));

  const std::string consulta = Consulta();
  EXPECT_EQ(Tag(consulta, "cStat"), "100");
  // Compared as text: the consultation must give back the same protocol element the authorisation
  // returned.
  EXPECT_EQ(SeparaTagXml(consulta, "protNFe", true), protNFe);
  EXPECT_EQ(Tag(Consulta("35241212345678000195550010000099991102030401"), "cStat"), "217");

  const std::string retEnvEvento = Chama(TServicoSoap::RecepcaoEvento4, "NFeRecepcaoEvento4", Cancelamento());
  ASSERT_TRUE(sefaz_->Violacoes().empty()) << sefaz_->Violacoes()[0];
  // Events have the same two levels: 128 for the lot, 135 for the event registered in it.
  EXPECT_EQ(Tag(retEnvEvento, "cStat"), "128");
  const std::string retEvento = SeparaTagXml(retEnvEvento, "retEvento", true);
  EXPECT_EQ(Tag(retEvento, "cStat"), "135");
  EXPECT_EQ(Tag(retEvento, "chNFe"), kChave);
  EXPECT_NE(Tag(retEnvEvento, "verAplic"), Tag(retEvento, "verAplic"));
  // The same key that answered 100 before the event now answers 101, cancelled.
  EXPECT_EQ(Tag(Consulta(), "cStat"), "101");
}

TEST_F(SefazRespostas, AsynchronousLotIsInProcessingThenAuthorised) {
  // The first two polls of the receipt answer 105, in processing, and the third gives the result.
  sefaz_->DefineConsultasEmProcessamento(2);
  const std::string retEnviNFe = Autoriza(Assina(Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe"), "0");
  EXPECT_EQ(Tag(retEnviNFe, "cStat"), "103");
  const std::string nRec = Tag(retEnviNFe, "nRec");
  ASSERT_EQ(nRec.size(), 15u) << retEnviNFe;
  EXPECT_EQ(Tag(ConsultaRecibo(nRec), "cStat"), "105");
  EXPECT_EQ(Tag(ConsultaRecibo(nRec), "cStat"), "105");
  const std::string retConsReciNFe = ConsultaRecibo(nRec);
  EXPECT_EQ(Tag(retConsReciNFe, "cStat"), "104");
  EXPECT_EQ(Tag(retConsReciNFe, "nRec"), nRec);
  EXPECT_EQ(Tag(SeparaTagXml(retConsReciNFe, "protNFe", true), "cStat"), "100");
  EXPECT_TRUE(sefaz_->Violacoes().empty()) << sefaz_->Violacoes()[0];
}

TEST_F(SefazRespostas, ScriptedAnswersComeFirstInOrder) {
  TRoteiroSefaz sincrona;
  // CStat sets the status of the outer answer, which then comes without a protNFe. CStatInterno,
  // used below, leaves the outer 104 and sets the status inside the protNFe.
  sincrona.CStat = "776";
  sefaz_->Roteiriza(TGrupoSefaz::Autorizacao, sincrona);
  TRoteiroSefaz recusada;
  recusada.CStatInterno = "302";
  recusada.XMotivoInterno = "Uso Denegado: Irregularidade fiscal do destinatário";
  sefaz_->Roteiriza(TGrupoSefaz::Autorizacao, recusada);
  const std::string nfe = Assina(Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe");
  const std::string primeira = Autoriza(nfe, "1");
  EXPECT_EQ(Tag(primeira, "cStat"), "776");
  EXPECT_EQ(SeparaTagXml(primeira, "protNFe", true), "");
  const std::string segunda = Autoriza(nfe, "1");
  EXPECT_EQ(Tag(segunda, "cStat"), "104");
  EXPECT_EQ(Tag(SeparaTagXml(segunda, "protNFe", true), "cStat"), "302");
  // The script is used up: the NF-e sent again is the one SEFAZ denied
  // (205), and the key stays denied.
  const std::string terceira = Autoriza(nfe, "1");
  EXPECT_EQ(Tag(terceira, "cStat"), "104");
  EXPECT_EQ(Tag(SeparaTagXml(terceira, "protNFe", true), "cStat"), "205");
  EXPECT_EQ(Tag(Consulta(), "cStat"), "302");
}

// An NF-e SEFAZ authorised, sent again (its first answer lost on the way),
// is refused as a duplicate naming the protocol it was given; the key stays
// authorised with that protocol.
TEST_F(SefazRespostas, AnNfeSentAgainIsRefusedAsADuplicateNamingItsProtocol) {
  const std::string nfe = Assina(Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe");
  const std::string nProt = Tag(SeparaTagXml(Autoriza(nfe, "1"), "protNFe", true), "nProt");
  ASSERT_FALSE(nProt.empty());
  const std::string protNFe = SeparaTagXml(Autoriza(nfe, "1"), "protNFe", true);
  EXPECT_EQ(Tag(protNFe, "cStat"), "204");
  EXPECT_NE(Tag(protNFe, "xMotivo").find("Duplicidade de NF-e [nProt:" + nProt + "]"), std::string::npos) << protNFe;
  // The refusal has no nProt element of its own; the number appears only in the text of xMotivo,
  // and the consultation below gives it as a field.
  EXPECT_EQ(Tag(protNFe, "nProt"), "");
  const std::string consulta = Consulta();
  EXPECT_EQ(Tag(consulta, "cStat"), "100");
  EXPECT_EQ(Tag(consulta, "nProt"), nProt);
  EXPECT_TRUE(sefaz_->Violacoes().empty()) << sefaz_->Violacoes()[0];
}

TEST_F(SefazRespostas, DistributionHandsOutTheDocumentsAfterTheLastNsu) {
  const std::string resumo = Fixture("resNFe-docZip.xml");
  // Documents are numbered in the order they are added: this one gets NSU 1 and the next one NSU
  // 2.
  sefaz_->AdicionaDocumentoDistribuicao("resNFe_v1.01", resumo);
  // Added already encoded, so the test only checks that this text comes back as it was given and
  // never decompresses it.
  sefaz_->AdicionaDocZip("procNFe_v4.00", "bmFvIGUgZ3ppcA==");
  auto pede = [&](const std::string& ultNSU) {
    return Chama(TServicoSoap::NFeDistribuicaoDFe, "NFeDistribuicaoDFe",
                 "<distDFeInt xmlns=\"" + kNs +
                     "\" versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor><CNPJ>12345678000195</CNPJ>"
                     "<distNSU><ultNSU>" + ultNSU + "</ultNSU></distNSU></distDFeInt>");
  };
  const std::string lote = pede("000000000000000");
  EXPECT_EQ(Tag(lote, "cStat"), "138");
  EXPECT_EQ(Tag(lote, "ultNSU"), "000000000000002");
  EXPECT_EQ(Tag(lote, "maxNSU"), "000000000000002");
  const std::string primeiro = SeparaTagXml(lote, "docZip", true);
  EXPECT_NE(primeiro.find("NSU=\"000000000000001\" schema=\"resNFe_v1.01\""), std::string::npos) << primeiro;
  EXPECT_EQ(DecompressNfe(Tag(lote, "docZip")), resumo);
  EXPECT_NE(lote.find("bmFvIGUgZ3ppcA=="), std::string::npos);

  // Asking from the last NSU handed out leaves nothing newer: 137, the same ultNSU back and no lot
  // element.
  const std::string nada = pede("000000000000002");
  EXPECT_EQ(Tag(nada, "cStat"), "137");
  EXPECT_EQ(Tag(nada, "ultNSU"), "000000000000002");
  EXPECT_EQ(SeparaTagXml(nada, "loteDistDFeInt", true), "");
  EXPECT_TRUE(sefaz_->Violacoes().empty()) << sefaz_->Violacoes()[0];
}

TEST_F(SefazRespostas, SignaturesAreCheckedAsSefazChecksThem) {
  const std::string nfe = Assina(Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe");
  // Content changed after signing: the digest no longer matches.
  std::string alterada = nfe;
  // 15 is the length of the searched text. The new number has as many digits, so only the signed
  // content changes and the document still fits its schema.
  alterada.replace(alterada.find("<nNF>1234</nNF>"), 15, "<nNF>1235</nNF>");
  EXPECT_EQ(Tag(Autoriza(alterada, "1"), "cStat"), "297");
  // Signed with another company's certificate than the connection's.
  EXPECT_EQ(Tag(Autoriza(Assina(Fixture("nfe-4.00-sem-assinatura.xml"), "infNFe", *outra_), "1"), "cStat"), "298");
  // Not a valid document of its schema.
  std::string invalida = nfe;
  // This edit also comes after signing, yet the answer is 225 and not 297: the schema is checked
  // before the digest.
  invalida.replace(invalida.find("<mod>55</mod>"), 13, "<mod>99</mod>");
  EXPECT_EQ(Tag(Autoriza(invalida, "1"), "cStat"), "225");
  // Each of the three refusals recorded one violation, which is why the tests of accepted flows
  // expect the list to be empty.
  EXPECT_EQ(sefaz_->Violacoes().size(), 3u);
  EXPECT_EQ(Tag(Consulta(), "cStat"), "217");  // none of them was authorised
}

// Answers whose elements carry the prefix "ns2:" reach the caller unchanged;
// the element cutter finds their values all the same.
TEST_F(SefazRespostas, PrefixedAnswersComeBackAsSent) {
  TConfiguracaoFakeSefaz configuracao{test::LeArquivo(servidor_->arquivoCertificado),
                                      test::LeArquivo(servidor_->arquivoChave),
                                      test::LeArquivo(autoridade_->ArquivoCertificado()), test::PastaSchemas()};
  configuracao.PrefixoNs2 = true;
  sefaz_ = std::make_unique<FakeSefaz>(configuracao);
  const std::string resposta = Consulta();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // answer begins with the prefixed root.
  EXPECT_EQ(resposta.rfind("<ns2:retConsSitNFe xmlns:ns2=\"" + kNs + "\"", 0), 0u) << resposta;
  EXPECT_EQ(resposta, sefaz_->Requisicoes().back().Resposta);
  EXPECT_EQ(Tag(resposta, "cStat"), "217");
}
