#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/xml/NFeUtil.h"

namespace {

// All eleven properties in declaration order, as one text for comparing.
std::string Valores(const TValorRetorno& r) {
  return r.ID() + "|" + r.chNFe() + "|" + r.dhRetorno() + "|" + r.nProt() + "|" + r.cStat() + "|" +
         r.xMotivo() + "|" + r.xUrlDanfe() + "|" + r.nCFe() + "|" + r.nSerieSAT() + "|" + r.Danfe() +
         "|" + r.XmlCompactado();
}

TEST(JSonToObj, TableOfReplies) {
  struct Caso {
    const char* resposta;
    const char* valores;  // the eleven properties after filling an empty record
  };
  const Caso casos[] = {
      {R"({"cStat":"100","xMotivo":"Autorizado o uso da NF-e"})",
       "||||100|Autorizado o uso da NF-e|||||"},
      {R"({"ID":"ID35241234567800019555001000001300000001310","dhRetorno":"2024-12-10T11:20:00-03:00",)"
       R"("nProt":"135240000054321","cStat":"102","xMotivo":"Inutilizacao de numero homologado",)"
       R"("XmlCompactado":"H4sIAAAA"})",
       "ID35241234567800019555001000001300000001310||2024-12-10T11:20:00-03:00|135240000054321|102|"
       "Inutilizacao de numero homologado|||||H4sIAAAA"},
      // Names match exactly: "CStat" is not "cStat"; unknown names are ignored.
      {R"({"CStat":"100","status":"ok","cstat":"1"})", "||||||||||"},
      // Numbers give their digits, booleans their names.
      {R"({"cStat":100,"nProt":135240000012345,"nCFe":-7,"xMotivo":true,"Danfe":false})",
       "|||135240000012345|100|true||-7||false|"},
      {R"({"nSerieSAT":12.50,"nCFe":1e3})", "|||||||1e3|12.50||"},
      // Null and the string "null" leave the property as it was.
      {R"({"cStat":null,"xMotivo":"null","chNFe":"Null"})", "|Null|||||||||"},
      // Nested values give the empty text; their members are not looked at.
      {R"({"xMotivo":{"cStat":"1"},"Danfe":[1,2],"cStat":"135"})", "||||135||||||"},
      // The later of two members wins, but null does not clear an earlier value.
      {R"({"cStat":"1","cStat":"2","xMotivo":"a","xMotivo":null})", "||||2|a|||||"},
      // Accents written directly lose them; "\u" escapes keep them.
      {"{\"xMotivo\":\"Rejeição: Duplicidade\"}", "|||||Rejeicao: Duplicidade|||||"},
      {R"({"xMotivo":"Rejei\u00e7\u00e3o: \u20ac \"x\"\n"})",
       "|||||Rejeição: € \"x\"\n|||||"},
      {"{\"xMotivo\":\"50€ ✓\"}", "|||||50? ?|||||"},
      {" \r\n{ }\n", "||||||||||"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.resposta);
    TValorRetorno retorno;
    ASSERT_NO_THROW(JSonToObj(caso.resposta, retorno));
    EXPECT_EQ(Valores(retorno), caso.valores);
  }
}

TEST(JSonToObj, PropertiesWithoutAMemberKeepTheirValues) {
  TValorRetorno retorno;
  retorno.SetchNFe("35241212345678000195550010000012341102030408");
  retorno.SetcStat("999");
  JSonToObj(R"({"cStat":"135","chNFe":null})", retorno);
  EXPECT_EQ(retorno.cStat(), "135");
  EXPECT_EQ(retorno.chNFe(), "35241212345678000195550010000012341102030408");
}

TEST(JSonToObj, TextThatIsNotAnObjectFailsAndChangesNothing) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"[1,2]", "Invalid class typecast"},
      {"\"cStat\"", "Invalid class typecast"},
      {"100", "Invalid class typecast"},
      {"null", "Invalid class typecast"},
      {"", ""},
      {"<html><body>502 Bad Gateway</body></html>", ""},
      {R"({"cStat":"100")", ""},
      {R"({"cStat":"100"} x)", ""},
      {R"({"cStat":"100"}{"cStat":"1"})", ""},
  };
  for (const auto& [resposta, mensagem] : casos) {
    SCOPED_TRACE(resposta);
    TValorRetorno retorno;
    retorno.SetcStat("antes");
    try {
      JSonToObj(resposta, retorno);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& erro) {
      if (!mensagem.empty()) EXPECT_EQ(std::string(erro.what()), mensagem);
      else EXPECT_NE(std::string(erro.what()), "Invalid class typecast");
    }
    EXPECT_EQ(retorno.cStat(), "antes");
  }
}

TEST(JSonToObj, ReplyWithACompressedDocument) {
  // The Zandor reply to an authorisation, with its document as the service
  // sends it: gzip, then Base64.
  const std::string resposta =
      R"({"ID":"","chNFe":"35241298765432000198550010000456781987654321","cStat":"100",)"
      R"("xMotivo":"Autorizado o uso da NF-e","XmlCompactado":"H4sIAAAAAAACA2VRXW+CMBT9K4R36QctILk2WZwmWzajc3HPBepoBtTQiv78FXFZlj3de889p6c5F3plN2sVXNums4uwdu6UI3S5XKKT6Z1sjtqWsol0d4yKHnVHFQaD6q00i5BEmIQCytrrRcwpI3SepQlnMcUYk3nGuS++xYwnaUZ+lgTQpIHlZvss/moA3UC4bkyrxKO2rtfFWVeml8FWnhsPyKBSwUOjW9U5Y4MXV0lAEx+eVoIyxjlPkiRNU0AegKpetVpQTNmM0Bmev5MkZzQneIbjHGNAEwHcabMW/ne3CsM48AxHzDPGASr9eZCNaNfDDnf0nA2vxO6LuFlmH7uvQ42tWfi3JpI3fVNl4cx/X85/fe8c6La9cYKMKY450HiMDNAEQ7nXbgxsTO7eApoOJ74BtzRUtsEBAAA="})";
  TValorRetorno retorno;
  JSonToObj(resposta, retorno);
  EXPECT_EQ(retorno.cStat(), "100");
  const std::string documento = DecompressNfe(retorno.XmlCompactado());
  EXPECT_EQ(documento.rfind("<resNFe ", 0), 0u);
  EXPECT_NE(documento.find("<nProt>135240001234567</nProt>"), std::string::npos);
}

}  // namespace
