#pragma once
// Helpers of the builder tests of both layouts: requests from fixtures or
// inline text, running the conversion, looking into the XML, signing and
// validating it.

#include <string>
#include <vector>

#include "txt2xml/v310/uPexoProcessaTXT310.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

namespace tezmo::test {

// The lines of a TXT text (LF or CR LF between them; no empty last line).
std::vector<std::string> Linhas(const std::string& texto);
// A request of tests/fixtures/txt400/ or tests/fixtures/txt310/.
std::string FixtureTxt400(const std::string& nome);
std::string FixtureTxt310(const std::string& nome);

// A request's conversion and its outcome.
template <class Processo>
struct TConversao {
  bool resultado = false;
  std::string xml, cstat, xmotivo, email, impressora, copia;
  Processo processo;
};
using TConversao400 = TConversao<TProcessaTXT400>;
using TConversao310 = TConversao<TProcessaTXT310>;
// Runs MontaXml400 or MontaXml310 over `texto` (the 4.00 log goes to the
// current program folder).
void Converte(const std::string& texto, TConversao400& conversao);
void Converte(const std::string& texto, TConversao310& conversao);
// The same, for a request that must convert: the NF-e text.
std::string NFe400(const std::string& texto);
std::string NFe310(const std::string& texto);

// The texts of the nodes `xpath` selects in `xml`; the NF-e namespace has
// the prefix "n" ("/n:NFe/n:infNFe/n:ide/n:cUF"), attributes give their value.
std::vector<std::string> Consulta(const std::string& xml, const std::string& xpath);
// The names of the child elements of the first node `xpath` selects.
std::vector<std::string> Filhos(const std::string& xml, const std::string& xpath);

// `xml` (an NFe) signed over infNFe with a fresh test certificate.
std::string AssinaComCertificadoTeste(const std::string& xml);
// Validates `xml` against nfe_v4.00.xsd or nfe_v3.10.xsd with xmllint;
// empty when valid, else what xmllint said.
std::string ErrosSchemaNFe400(const std::string& xml);
std::string ErrosSchemaNFe310(const std::string& xml);

// A request with the header and `corpo` (records separated by "\n").
std::string Requisicao(const std::string& corpo);
std::string Requisicao310(const std::string& corpo);

}  // namespace tezmo::test
