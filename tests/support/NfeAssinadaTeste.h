#pragma once
// An nfeProc as an issuer of the tests sends it: its NFe signed with a
// company certificate and its protocol's digVal set to that signature's
// DigestValue, as SEFAZ writes it. The certificates come from the tests'
// authority of NF-e signers, made once per test program in a scratch
// folder; a proof trusts it when PATH_CA names ArquivoCertificado(). For the
// test programs that link the XML floor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CertificadosTeste.h"
#include "ResultadoTeste.h"
#include "TestSupport.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"

namespace tezmo::test {

inline AutoridadeTeste& AutoridadeNfe() {
  static PastaTemporaria pasta;
  static AutoridadeTeste autoridade(pasta.Caminho(), "AC TESTE TEZMO NF-E");
  return autoridade;
}

// A company certificate of the tests' authority for `cnpj`, valid from 2017
// (the real documents' dates of issue) to a year from now.
inline CertificadoTeste EmitenteNfe(const std::string& razaoSocial, const std::string& cnpj) {
  OpcoesCertificado opcoes;
  opcoes.nome = razaoSocial + ":" + cnpj;
  opcoes.inicio = "20170101000000Z";
  return AutoridadeNfe().Emite(opcoes);
}

// Four certificates of the tests' authority for "<razaoSocial>:<cnpj>",
// valid from 2017: three whose uses are not a signer's (a TLS server's, an
// authority's, a time-stamping service's), each with the refusal the proof
// of a received NF-e gives for it, and the issuer's own signing certificate
// (no refusal) beside them.
struct AssinanteNfe {
  std::string nome;
  CertificadoTeste certificado;
  std::string recusa;  // "" for the one that may sign
};
inline std::vector<AssinanteNfe> AssinantesNfe(const std::string& razaoSocial, const std::string& cnpj) {
  const auto emitido = [&](const std::string& extensoes) {
    OpcoesCertificado opcoes;
    opcoes.nome = razaoSocial + ":" + cnpj;
    opcoes.inicio = "20170101000000Z";
    opcoes.extensoes = extensoes;
    return AutoridadeNfe().Emite(opcoes);
  };
  return {
      {"servidor TLS",
       emitido("basicConstraints = critical, CA:FALSE\nkeyUsage = critical, keyEncipherment\n"
               "extendedKeyUsage = serverAuth\n"),
       "uso da chave do certificado da assinatura (keyUsage) [keyEncipherment] não permite assinar documentos "
       "(exige digitalSignature ou nonRepudiation)"},
      {"autoridade certificadora",
       emitido("basicConstraints = critical, CA:TRUE\nkeyUsage = critical, digitalSignature, keyCertSign, cRLSign\n"),
       "certificado da assinatura é de autoridade certificadora (basicConstraints CA:TRUE), não de quem assina "
       "documentos"},
      {"carimbo do tempo",
       emitido("basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
               "extendedKeyUsage = critical, timeStamping\n"),
       "uso estendido do certificado da assinatura (extendedKeyUsage) [timeStamping] não permite assinar "
       "documentos (exige clientAuth ou emailProtection)"},
      {"assinante do emitente", EmitenteNfe(razaoSocial, cnpj), ""},
  };
}

// `nfeProc` holds one NFe (signed or not) and a protNFe whose digVal holds
// some text (an empty one would be written back as <digVal/>).
inline std::string AssinaNfeProc(const std::string& nfeProc, const CertificadoTeste& emitido) {
  const auto certificado = ValorDoSucesso(Certificado(emitido.pfx, emitido.senha));
  std::string xml = ValorDoSucesso(AssinaXmlNfe(certificado, nfeProc, "infNFe"));
  const auto conteudo = [&](const std::string& elemento) {
    const std::size_t de = xml.find("<" + elemento + ">") + elemento.size() + 2;
    return std::make_pair(de, xml.find("</" + elemento + ">", de) - de);
  };
  const auto [inicioResumo, tamanhoResumo] = conteudo("DigestValue");
  const std::string resumo = xml.substr(inicioResumo, tamanhoResumo);
  const auto [inicioDigVal, tamanhoDigVal] = conteudo("digVal");
  return xml.replace(inicioDigVal, tamanhoDigVal, resumo);
}

// Signed with a certificate of the tests' authority for the document's own
// emit/CNPJ.
inline std::string AssinaNfeProc(const std::string& nfeProc) {
  const std::size_t cnpj = nfeProc.find("<CNPJ>", nfeProc.find("<emit>")) + 6;
  return AssinaNfeProc(nfeProc, EmitenteNfe("FORNECEDOR DE TESTE LTDA", nfeProc.substr(cnpj, 14)));
}

}  // namespace tezmo::test
