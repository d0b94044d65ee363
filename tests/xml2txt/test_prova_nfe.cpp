// The proof of a received NF-e from a file, in front of the mapping: the
// real documents of other issuers whose signature holds are proved and still
// converted; the same documents altered in one value each are refused with
// the check that catches the change.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "NfeAssinadaTeste.h"
#include "NfeTeste.h"
#include "TestSupport.h"
#include "docmodel/nfedom.h"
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

TEST(ProvaNfeRecebida, GenuineRealDocumentsAreProvedAndStillConverted) {
  for (const char* nome : kGenuinos) {
    SCOPED_TRACE(nome);
    const std::string xml = DocumentoReal(std::string("realdocs/") + nome);
    const xml2txt::TProvaNfe prova = ProvaNfeRecebida(xml);
    EXPECT_TRUE(prova.Aceita()) << prova.motivo;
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
        {"authorised late", Troca(xml, "<cStat>100</cStat>", "<cStat>150</cStat>"), TFalhaProva::Nenhuma, ""},
    };
    for (const Caso& caso : casos) {
      SCOPED_TRACE(caso.nome);
      const xml2txt::TProvaNfe prova = ProvaNfeRecebida(caso.alterado);
      EXPECT_EQ(prova.falha, caso.falha);
      EXPECT_EQ(prova.motivo, caso.motivo);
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
  const xml2txt::TProvaNfe prova = ProvaNfeRecebida(xml);
  EXPECT_TRUE(prova.Aceita()) << prova.motivo;
  EXPECT_EQ(ProvaNfeRecebida(Troca(xml, "<vNF>", "<vNF>1")).falha, TFalhaProva::Assinatura);
}

TEST(ProvaNfeRecebida, WhatIsNoAuthorisedNfeIsRefusedAndTextThatIsNoXmlRaises) {
  const std::string documento =
      "o documento não é uma NF-e autorizada (nfeProc com NFe/infNFe e protNFe/infProt no namespace da NF-e)";
  const std::string real = DocumentoReal("realdocs/nfe_layout4_com_prot.xml");
  for (const std::string& xml :
       {DocumentoReal("realdocs/nfce_com_qrcode.xml"),  // a signed NFe without its protocol
        real.substr(0, real.find("<protNFe")) + "</nfeProc>",
        Troca(real, "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "xmlns=\"urn:outra\"")}) {
    const xml2txt::TProvaNfe prova = ProvaNfeRecebida(xml);
    EXPECT_EQ(prova.falha, TFalhaProva::Documento);
    EXPECT_EQ(prova.motivo, documento);
  }
  EXPECT_THROW(ProvaNfeRecebida("<nfeProc><NFe>"), nfedom::Error);
  EXPECT_THROW(ProvaNfeRecebida("<!DOCTYPE nfeProc [<!ENTITY e \"x\">]><nfeProc/>"), nfedom::Error);
}

}  // namespace
