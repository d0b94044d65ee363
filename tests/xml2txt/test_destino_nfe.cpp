// Whom a received NF-e is addressed to: its dest, its autXML and its
// carrier, the very party or, for the carrier by the CNPJ root, another
// establishment of it.
#include <gtest/gtest.h>

#include <string>

#include "NfeTeste.h"
#include "docmodel/nfedom.h"
#include "xml2txt/uDestinoNfe.h"

using namespace tezmo::test;

namespace {

// kEmpresa and kFilial share the root 11222333, the first eight digits of a CNPJ, and differ in
// the establishment, 0001 against 0002. The cases need such a pair to tell an exact match from one
// by root.
constexpr const char* kEmpresa = "11222333000181";
constexpr const char* kFilial = "11222333000262";
constexpr const char* kPessoa = "12345678909";

// The length alone picks the tag: 11 characters give a CPF, any other length a CNPJ. So
// "12345678000" below becomes a CPF that shares its first digits with kPessoa.
std::string Dest(const std::string& documento) {
  const char* tag = documento.size() == 11 ? "CPF" : "CNPJ";
  return std::string("<dest><") + tag + ">" + documento + "</" + tag + "><xNome>Destinatario</xNome>"
         "<indIEDest>9</indIEDest></dest>";
}

TEST(DestinoNfe, TheCompanyMustBeItsDestAnAutXmlOrItsCarrier) {
  const struct {
    const char* caso;
    std::string dest, locais, transp;
    const char* documento;
    bool destinada, pelaRaiz;
  } casos[] = {
      {"its dest by CNPJ", Dest(kEmpresa), "", "", kEmpresa, true, true},
      {"its dest by CPF", Dest(kPessoa), "", "", kPessoa, true, true},
      {"another's", Dest("99888777000166"), "", "", kEmpresa, false, false},
      {"another establishment's", Dest(kFilial), "", "", kEmpresa, false, false},
      {"another's, another establishment authorised to obtain its XML", Dest("99888777000166"),
       "<autXML><CNPJ>11222333000262</CNPJ></autXML>", "", kEmpresa, false, false},
      {"its carrier another establishment", Dest("99888777000166"), "",
       "<transp><modFrete>1</modFrete><transporta><CNPJ>11222333000262</CNPJ></transporta></transp>", kEmpresa,
       false, true},
      {"the second of its autXML", Dest("99888777000166"),
       "<autXML><CPF>98765432100</CPF></autXML><autXML><CNPJ>11222333000181</CNPJ></autXML>", "", kEmpresa, true,
       true},
      {"an autXML of a person of the same first digits", Dest("99888777000166"),
       "<autXML><CPF>11222333000</CPF></autXML>", "", kEmpresa, false, false},
      {"its carrier", Dest("99888777000166"), "",
       "<transp><modFrete>1</modFrete><transporta><CNPJ>11222333000181</CNPJ></transporta></transp>", kEmpresa, true,
       true},
      {"a CPF is never matched by root", Dest("12345678000"), "", "", kPessoa, false, false},
      {"without dest", "", "", "", kEmpresa, false, false},
  };
  // Each case is asked twice on the same document, so a row reads as exact answer, then answer by
  // root. The two differ only where the carrier is another establishment.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    PartesNfe partes;
    partes.dest = caso.dest;
    partes.locais = caso.locais;
    // A case with no carrier leaves the transp that PartesNfe starts with instead of emptying it.
    if (!caso.transp.empty()) partes.transp = caso.transp;
    const xml2txt::NfeView nfe(nfedom::ParseDocument(MontaNfe(xml2txt::Layout::V400, partes)));
    EXPECT_EQ(xml2txt::NfeDestinadaA(nfe, caso.documento, false), caso.destinada);
    // The root widens the carrier alone. kFilial as dest or autXML stays false for kEmpresa even
    // here, while kFilial as transporta turns true.
    EXPECT_EQ(xml2txt::NfeDestinadaA(nfe, caso.documento, true), caso.pelaRaiz);
  }
  PartesNfe partes;
  partes.dest = Dest(kPessoa);
  const xml2txt::NfeView nfe(nfedom::ParseDocument(MontaNfe(xml2txt::Layout::V400, partes)));
  EXPECT_EQ(xml2txt::DestinatarioDaNfe(nfe), kPessoa);
  // An empty number must match nobody, even by root, where a bare prefix comparison would accept
  // every party.
  EXPECT_FALSE(xml2txt::NfeDestinadaA(nfe, "", true));
}

}  // namespace
