#pragma once
// An nfeProc as an issuer of the tests sends it: its NFe signed with a
// company certificate of a scratch authority and its protocol's digVal set
// to that signature's DigestValue, as SEFAZ writes it. For the test programs
// that link the XML floor.
#include <gtest/gtest.h>

#include <string>

#include "CertificadosTeste.h"
#include "TestSupport.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"

namespace tezmo::test {

// `nfeProc` holds one NFe (signed or not) and a protNFe whose digVal holds
// some text (an empty one would be written back as <digVal/>).
inline std::string AssinaNfeProc(const std::string& nfeProc) {
  PastaTemporaria pasta;
  AutoridadeTeste ac(pasta.Caminho());
  const CertificadoTeste emitido = ac.EmiteEmpresa("FORNECEDOR DE TESTE LTDA", "07670813000825");
  std::string erro;
  const auto certificado = Certificado(emitido.pfx, emitido.senha, erro);
  EXPECT_TRUE(certificado) << erro;
  std::string xml = AssinaXmlNfe(certificado, nfeProc, "infNFe", erro);
  EXPECT_EQ(erro, "");
  const auto conteudo = [&](const std::string& elemento) {
    const std::size_t de = xml.find("<" + elemento + ">") + elemento.size() + 2;
    return std::make_pair(de, xml.find("</" + elemento + ">", de) - de);
  };
  const auto [inicioResumo, tamanhoResumo] = conteudo("DigestValue");
  const std::string resumo = xml.substr(inicioResumo, tamanhoResumo);
  const auto [inicioDigVal, tamanhoDigVal] = conteudo("digVal");
  return xml.replace(inicioDigVal, tamanhoDigVal, resumo);
}

}  // namespace tezmo::test
