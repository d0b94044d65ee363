// The proof of a received NF-e from a file, in front of the mapping: the
// real documents of other issuers whose signature holds are refused only for
// their signer's chain (this machine trusts no ICP-Brasil authority) and
// still converted by the mapping; the same documents altered in one value
// each are refused with the check that catches the change; a document
// altered and signed anew is refused unless an authority the installation
// trusts issued its certificate, valid at its date of issue, to its issuer.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "NfeAssinadaTeste.h"
#include "NfeTeste.h"
#include "TestSupport.h"
#include "docmodel/nfedom.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uXmlFramework.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uProvaNfeRecebida.h"

using namespace tezmo::test;
using xml2txt::ProvaNfeRecebida;
using xml2txt::TFalhaProva;

namespace {

std::string Entre(const std::string& texto, const std::string& inicio, const std::string& fim) {
  const std::size_t de = texto.find(inicio);
  if (de == std::string::npos) return "";
  return texto.substr(de + inicio.size(), texto.find(fim, de) - de - inicio.size());
}

std::string Troca(std::string texto, const std::string& de, const std::string& para) {
  const std::size_t onde = texto.find(de);
  EXPECT_NE(onde, std::string::npos) << de;
  if (onde != std::string::npos) texto.replace(onde, de.size(), para);
  return texto;
}

std::string TrocaTodos(std::string texto, const std::string& de, const std::string& para) {
  for (std::size_t onde = texto.find(de); onde != std::string::npos; onde = texto.find(de, onde + para.size()))
    texto.replace(onde, de.size(), para);
  return texto;
}

// A key of 44 digits whose last one is made right.
std::string ComDigito(const std::string& chave) { return chave.substr(0, 43) + Modulo11(chave.substr(0, 43), 9, false); }

// Another character of the Base64 alphabet or another digit in the place of
// the last one.
std::string OutroFinal(std::string valor, std::size_t antesDoFim = 1) {
  char& c = valor[valor.size() - antesDoFim];
  c = c == '1' ? '2' : c == 'A' ? 'B' : std::isdigit(static_cast<unsigned char>(c)) ? '1' : 'A';
  return valor;
}

// The real documents whose signature, digVal, key and protocol hold, of
// both layouts and of both models (NF-e and NFC-e).
const char* const kGenuinos[] = {"2017protocoled.xml", "NFCeHom2.xml", "NFCeProd2.xml", "cancelada_55_new.xml",
                                 "nfe_layout4_com_prot.xml"};

TEST(ProvaNfeRecebida, GenuineRealDocumentsAreRefusedOnlyForTheirChainAndStillConverted) {
  for (const char* nome : kGenuinos) {
    SCOPED_TRACE(nome);
    const std::string xml = DocumentoReal(std::string("realdocs/") + nome);
    const xml2txt::TProvaNfe prova = ProvaNfeRecebida(xml, "");
    EXPECT_EQ(prova.falha, TFalhaProva::Autoridade);
    EXPECT_EQ(prova.motivo.rfind("certificado da assinatura não emitido por autoridade confiável: unable to get "
                                 "local issuer certificate (emissor [CN=",
                                 0),
              0u)
        << prova.motivo;
    EXPECT_TRUE(xml2txt::ConverteNfeRecebida(xml, xml2txt::Variant::Folder).Sucesso);
  }
}

// A supplier's file changed after SEFAZ authorised it: each change is caught
// by its own check, on documents of both layouts.
TEST(ProvaNfeRecebida, ARealDocumentAlteredInOneValueIsRefusedByTheCheckThatCoversIt) {
  for (const char* nome : {"nfe_layout4_com_prot.xml", "2017protocoled.xml"}) {
    SCOPED_TRACE(nome);
    const std::string xml = DocumentoReal(std::string("realdocs/") + nome);
    const std::string digVal = Entre(xml, "<digVal>", "</digVal>");
    const std::string chave = Entre(xml, "<chNFe>", "</chNFe>");
    const std::string valor = Entre(xml, "<SignatureValue>", "</SignatureValue>");
    const std::string nfe = xml.substr(xml.find("<NFe"), xml.find("</NFe>") + 6 - xml.find("<NFe"));
    const std::string forjada = Troca(nfe.substr(0, nfe.find("<Signature")) + "</NFe>", "<vNF>", "<vNF>1");
    struct Caso {
      const char* nome;
      std::string alterado;
      TFalhaProva falha;
      std::string motivo;
    };
    const Caso casos[] = {
        {"a total", Troca(xml, "<vNF>", "<vNF>1"), TFalhaProva::Assinatura,
         "assinatura digital inválida - o resumo do infNFe não confere com o DigestValue da assinatura"},
        {"the signature value", Troca(xml, valor, OutroFinal(valor, 10)), TFalhaProva::Assinatura,
         "assinatura digital inválida - o valor da assinatura (SignatureValue) não confere com o certificado da "
         "assinatura"},
        {"the protocol's digVal", Troca(xml, "<digVal>" + digVal, "<digVal>" + OutroFinal(digVal, 3)),
         TFalhaProva::DigVal,
         "digVal do protocolo [" + OutroFinal(digVal, 3) + "] difere do DigestValue da assinatura [" + digVal + "]"},
        {"the protocol's key", Troca(xml, "<chNFe>" + chave, "<chNFe>" + OutroFinal(chave)), TFalhaProva::Chave,
         "chNFe do protocolo [" + OutroFinal(chave) + "] difere do Id do infNFe [NFe" + chave + "]"},
        {"the protocol's cStat", Troca(xml, "<cStat>100</cStat>", "<cStat>110</cStat>"), TFalhaProva::Situacao,
         "cStat do protocolo [110] não é de NF-e autorizada (100 ou 150)"},
        {"an unsigned forgery ahead of the signed NF-e", Troca(xml, "<NFe", forjada + "<NFe"),
         TFalhaProva::Assinatura, "assinatura digital inválida - assinatura ausente (NFe/Signature)"},
        {"authorised late: only its chain is refused", Troca(xml, "<cStat>100</cStat>", "<cStat>150</cStat>"),
         TFalhaProva::Autoridade, ""},
    };
    for (const Caso& caso : casos) {
      SCOPED_TRACE(caso.nome);
      const xml2txt::TProvaNfe prova = ProvaNfeRecebida(caso.alterado, "");
      EXPECT_EQ(prova.falha, caso.falha);
      if (!caso.motivo.empty()) {
        EXPECT_EQ(prova.motivo, caso.motivo);
      }
    }
  }
}

// An NF-e signed with the blanks of its indentation (as the signer kept
// them) is proved as it stands; the mapping's reading without those blanks
// changes nothing of it.
TEST(ProvaNfeRecebida, ADocumentSignedWithBlanksBetweenItsTagsIsProvedAsItStands) {
  const std::string xml = AssinaNfeProc(
      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">\n  " +
      SemDeclaracao(LeArquivo(PastaFontes() + "/tests/fixtures/nfe-4.00-sem-assinatura.xml")) +
      "\n  <protNFe versao=\"4.00\"><infProt><chNFe>35241212345678000195550010000012341102030408</chNFe>"
      "<digVal>-</digVal><cStat>100</cStat></infProt></protNFe>\n</nfeProc>");
  const std::string ca = AutoridadeNfe().ArquivoCertificado();
  const xml2txt::TProvaNfe prova = ProvaNfeRecebida(xml, ca);
  EXPECT_TRUE(prova.Aceita()) << prova.motivo;
  EXPECT_EQ(ProvaNfeRecebida(Troca(xml, "<vNF>", "<vNF>1"), ca).falha, TFalhaProva::Assinatura);
}

TEST(ProvaNfeRecebida, WhatIsNoAuthorisedNfeIsRefusedAndTextThatIsNoXmlRaises) {
  const std::string documento =
      "o documento não é uma NF-e autorizada (nfeProc com NFe/infNFe e protNFe/infProt no namespace da NF-e)";
  const std::string real = DocumentoReal("realdocs/nfe_layout4_com_prot.xml");
  for (const std::string& xml :
       {DocumentoReal("realdocs/nfce_com_qrcode.xml"),  // a signed NFe without its protocol
        real.substr(0, real.find("<protNFe")) + "</nfeProc>",
        Troca(real, "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "xmlns=\"urn:outra\"")}) {
    const xml2txt::TProvaNfe prova = ProvaNfeRecebida(xml, "");
    EXPECT_EQ(prova.falha, TFalhaProva::Documento);
    EXPECT_EQ(prova.motivo, documento);
  }
  EXPECT_THROW(ProvaNfeRecebida("<nfeProc><NFe>", ""), nfedom::Error);
  EXPECT_THROW(ProvaNfeRecebida("<!DOCTYPE nfeProc [<!ENTITY e \"x\">]><nfeProc/>", ""), nfedom::Error);
}

// A real NF-e (issued 2018-09-25T00:00:00-03:00 by 06929383000163) whose
// total was raised and that was signed anew, its protocol's digVal set to
// match: only a certificate an authority the installation trusts issued to
// the issuer, valid at the date of issue, lets it through.
TEST(ProvaNfeRecebida, ADocumentSignedAnewIsRefusedUnlessATrustedAuthorityIssuedItsCertificateToTheIssuer) {
  const std::string real = DocumentoReal("realdocs/nfe_layout4_com_prot.xml");
  const std::string forjada = Troca(real, "<vNF>500.00</vNF>", "<vNF>50000.00</vNF>");
  // Issued by a person: the key names "000" and the CPF in the CNPJ's place.
  const std::string chavePessoa = ComDigito("43180900012345678909550010000000261000010301");
  const std::string porPessoa = TrocaTodos(
      Troca(forjada, "<CNPJ>06929383000163</CNPJ>\n                <xNome>", "<CPF>12345678909</CPF><xNome>"),
      "43180906929383000163550010000000261000010301", chavePessoa);
  const std::string ca = AutoridadeNfe().ArquivoCertificado();
  const auto emitido = [](const std::string& nome, const std::string& inicio, const std::string& fim) {
    OpcoesCertificado opcoes;
    opcoes.nome = nome;
    opcoes.inicio = inicio;
    opcoes.fim = fim;
    return AutoridadeNfe().Emite(opcoes);
  };
  OpcoesCertificado autoassinado;
  autoassinado.nome = "DIGITINS SISTEMAS DE INFORMATICA LTDA:06929383000163";
  autoassinado.inicio = "20170101000000Z";
  struct Caso {
    const char* nome;
    std::string documento;
    CertificadoTeste certificado;
    std::string arquivoCa;
    TFalhaProva falha;
    std::string motivo;  // as it begins
  };
  const Caso casos[] = {
      {"the issuer's certificate", forjada, EmitenteNfe("DIGITINS", "06929383000163"), ca, TFalhaProva::Nenhuma, ""},
      {"a branch's certificate (same CNPJ root)", forjada, EmitenteNfe("DIGITINS FILIAL", "06929383000244"), ca,
       TFalhaProva::Nenhuma, ""},
      {"the issuer's certificate, its authority not trusted here", forjada,
       EmitenteNfe("DIGITINS", "06929383000163"), "", TFalhaProva::Autoridade,
       "certificado da assinatura não emitido por autoridade confiável: unable to get local issuer certificate "
       "(emissor [CN=AC TESTE TEZMO NF-E,O=ICP-Brasil,C=BR])"},
      {"self-signed, naming the issuer", forjada, AutoridadeNfe().Autoassinado(autoassinado), ca,
       TFalhaProva::Autoridade,
       "certificado da assinatura não emitido por autoridade confiável: self-signed certificate (emissor "
       "[CN=DIGITINS SISTEMAS DE INFORMATICA LTDA:06929383000163,OU=Certificado PJ A1,O=ICP-Brasil,C=BR])"},
      {"another company's", forjada, EmitenteNfe("OUTRA EMPRESA LTDA", "11222333000181"), ca, TFalhaProva::Emitente,
       "certificado da assinatura emitido para o CNPJ [11222333000181] e não para o emitente [06929383000163]"},
      // 02:00 UTC is 23:00 of the day before in the issuer's zone: expired
      // three hours before 00:00-03:00, which read as UTC would still be in it.
      {"expired at the date of issue", forjada,
       emitido("DIGITINS:06929383000163", "20170925000000Z", "20180925020000Z"), ca, TFalhaProva::Validade,
       "certificado da assinatura fora da validade em [2018-09-25T00:00:00-03:00] - o certificado válido de "
       "25/09/2017 00:00:00 a 25/09/2018 02:00:00 UTC"},
      {"not yet valid at the date of issue", forjada,
       emitido("DIGITINS:06929383000163", "20180925040000Z", "20190925000000Z"), ca, TFalhaProva::Validade,
       "certificado da assinatura fora da validade em [2018-09-25T00:00:00-03:00] - o certificado válido de "
       "25/09/2018 04:00:00 a 25/09/2019 00:00:00 UTC"},
      {"valid from an hour after midnight UTC", forjada,
       emitido("DIGITINS:06929383000163", "20180925010000Z", "20190925000000Z"), ca, TFalhaProva::Nenhuma, ""},
      {"a person's certificate, for the person who issued it", porPessoa,
       emitido("FULANO DE TAL:12345678909", "20170101000000Z", "20300101000000Z"), ca, TFalhaProva::Nenhuma, ""},
      {"another person's certificate", porPessoa,
       emitido("BELTRANO DE TAL:98765432100", "20170101000000Z", "20300101000000Z"), ca, TFalhaProva::Emitente,
       "certificado da assinatura emitido para o CPF [98765432100] e não para o emitente [12345678909]"},
      {"a certificate that names no holder", forjada, emitido("DIGITINS", "20170101000000Z", "20300101000000Z"),
       ca, TFalhaProva::Emitente,
       "certificado da assinatura não traz o CNPJ nem o CPF do titular: não mostra ser do emitente "
       "[06929383000163]"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const xml2txt::TProvaNfe prova = ProvaNfeRecebida(AssinaNfeProc(caso.documento, caso.certificado), caso.arquivoCa);
    EXPECT_EQ(prova.falha, caso.falha) << prova.motivo;
    EXPECT_EQ(prova.motivo, caso.motivo);
  }
}

// Certificates an authority the installation trusts issued to the issuer,
// valid at the date of issue, whose uses are not those of a signer: each is
// refused with the check of its use; the issuer's signing certificate passes.
TEST(ProvaNfeRecebida, ACertificateThatMayNotSignDocumentsIsRefusedForItsUse) {
  const std::string forjada = Troca(DocumentoReal("realdocs/nfe_layout4_com_prot.xml"), "<vNF>500.00</vNF>",
                                    "<vNF>50000.00</vNF>");
  for (const AssinanteNfe& assinante : AssinantesNfe("DIGITINS", "06929383000163")) {
    SCOPED_TRACE(assinante.nome);
    const xml2txt::TProvaNfe prova =
        ProvaNfeRecebida(AssinaNfeProc(forjada, assinante.certificado), AutoridadeNfe().ArquivoCertificado());
    EXPECT_EQ(prova.falha, assinante.recusa.empty() ? TFalhaProva::Nenhuma : TFalhaProva::Uso);
    EXPECT_EQ(prova.motivo, assinante.recusa);
  }
}

// A document signed by its own issuer, with a certificate the installation
// trusts, whose key is not its own: each part of the key that differs from
// the document is named, and a wrong check digit is said; the key is
// changed in the Id and the protocol alike, so only the tie to the
// document's fields can catch it.
TEST(ProvaNfeRecebida, AKeyThatIsNotTheDocumentsOwnIsRefusedNamingThePart) {
  const std::string real = DocumentoReal("realdocs/nfe_layout4_com_prot.xml");
  const std::string chave = "43180906929383000163550010000000261000010301";
  const struct {
    const char* nome;
    std::string outra;  // the key put in the document's place
    std::string motivo;
  } casos[] = {
      {"another company's CNPJ, wrong digit", "43180911222333000181550010000000261000010301",
       "CNPJ da chave de acesso [11222333000181] difere de emit/CNPJ [06929383000163] - chave "
       "[43180911222333000181550010000000261000010301]"},
      {"another company's CNPJ, right digit", ComDigito("43180911222333000181550010000000261000010300"),
       "CNPJ da chave de acesso [11222333000181] difere de emit/CNPJ [06929383000163] - chave [" +
           ComDigito("43180911222333000181550010000000261000010300") + "]"},
      {"another state", ComDigito("35180906929383000163550010000000261000010300"),
       "UF da chave de acesso [35] difere de ide/cUF [43] - chave [" +
           ComDigito("35180906929383000163550010000000261000010300") + "]"},
      {"another month", ComDigito("43181006929383000163550010000000261000010300"),
       "ano e mês da chave de acesso [1810] difere de ide/dhEmi [2018-09-25T00:00:00-03:00] - chave [" +
           ComDigito("43181006929383000163550010000000261000010300") + "]"},
      {"NFC-e", ComDigito("43180906929383000163650010000000261000010300"),
       "modelo da chave de acesso [65] difere de ide/mod [55] - chave [" +
           ComDigito("43180906929383000163650010000000261000010300") + "]"},
      {"another series", ComDigito("43180906929383000163550020000000261000010300"),
       "série da chave de acesso [002] difere de ide/serie [1] - chave [" +
           ComDigito("43180906929383000163550020000000261000010300") + "]"},
      {"another number", ComDigito("43180906929383000163550010000000271000010300"),
       "número da chave de acesso [000000027] difere de ide/nNF [26] - chave [" +
           ComDigito("43180906929383000163550010000000271000010300") + "]"},
      {"another emission type", ComDigito("43180906929383000163550010000000269000010300"),
       "tipo de emissão da chave de acesso [9] difere de ide/tpEmis [1] - chave [" +
           ComDigito("43180906929383000163550010000000269000010300") + "]"},
      {"another cNF", ComDigito("43180906929383000163550010000000261000010400"),
       "código numérico da chave de acesso [00001040] difere de ide/cNF [00001030] - chave [" +
           ComDigito("43180906929383000163550010000000261000010400") + "]"},
      {"the document's own key, wrong digit", "43180906929383000163550010000000261000010302",
       "dígito verificador da chave de acesso [2] errado, o certo é [1] - chave "
       "[43180906929383000163550010000000261000010302]"},
      {"the document's own key", chave, ""},
  };
  const CertificadoTeste doEmitente = EmitenteNfe("DIGITINS", "06929383000163");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string forjada = AssinaNfeProc(TrocaTodos(real, chave, caso.outra), doEmitente);
    const xml2txt::TProvaNfe prova = ProvaNfeRecebida(forjada, AutoridadeNfe().ArquivoCertificado());
    EXPECT_EQ(prova.falha, caso.motivo.empty() ? TFalhaProva::Nenhuma : TFalhaProva::Chave);
    EXPECT_EQ(prova.motivo, caso.motivo);
  }
}

// A certificate of an intermediate authority that PATH_CA does not hold
// chains to the trusted one through the intermediate's certificate when the
// signature carries it, and only then.
TEST(ProvaNfeRecebida, AnIntermediateAuthorityCarriedInTheSignatureCompletesTheChain) {
  PastaTemporaria pasta;
  AutoridadeTeste intermediaria(pasta.Caminho(), "AC INTERMEDIARIA TESTE", &AutoridadeNfe());
  OpcoesCertificado opcoes;
  opcoes.nome = "DIGITINS:06929383000163";
  opcoes.inicio = "20170101000000Z";
  const std::string assinada = AssinaNfeProc(DocumentoReal("realdocs/nfe_layout4_com_prot.xml"),
                                             intermediaria.Emite(opcoes));
  const std::string pem = LeArquivo(intermediaria.ArquivoCertificado());
  std::string der;
  for (std::size_t de = pem.find('\n') + 1, ate = pem.find("-----END"); de < ate; ++de)
    if (pem[de] != '\n') der += pem[de];
  const std::string comIntermediaria =
      Troca(assinada, "</X509Certificate>", "</X509Certificate><X509Certificate>" + der + "</X509Certificate>");
  const std::string ca = AutoridadeNfe().ArquivoCertificado();
  EXPECT_EQ(ProvaNfeRecebida(comIntermediaria, ca).motivo, "");
  const xml2txt::TProvaNfe semIntermediaria = ProvaNfeRecebida(assinada, ca);
  EXPECT_EQ(semIntermediaria.falha, TFalhaProva::Autoridade);
  EXPECT_EQ(semIntermediaria.motivo,
            "certificado da assinatura não emitido por autoridade confiável: unable to get local issuer certificate "
            "(emissor [CN=AC INTERMEDIARIA TESTE,O=ICP-Brasil,C=BR])");
}

TEST(ProvaNfeRecebida, ADateOfIssueWithoutItsOffsetIsRefusedAndAnUnreadableBundleRaises) {
  const std::string assinada = AssinaNfeProc(
      Troca(DocumentoReal("realdocs/nfe_layout4_com_prot.xml"), "2018-09-25T00:00:00-03:00", "2018-09-25T00:00:00"),
      EmitenteNfe("DIGITINS", "06929383000163"));
  const xml2txt::TProvaNfe prova = ProvaNfeRecebida(assinada, AutoridadeNfe().ArquivoCertificado());
  EXPECT_EQ(prova.falha, TFalhaProva::Validade);
  EXPECT_EQ(prova.motivo, "data de emissão (ide/dhEmi) [2018-09-25T00:00:00] não é data e hora com fuso horário: a "
                          "validade do certificado da assinatura não pode ser verificada");
  PastaTemporaria pasta;
  GravaArquivo(pasta / "vazio.pem", "sem certificados\n");
  for (const std::string& arquivoCa : {pasta / "nao-existe.pem", pasta / "vazio.pem"})
    EXPECT_THROW(ProvaNfeRecebida(assinada, arquivoCa), std::runtime_error) << arquivoCa;
}

}  // namespace
