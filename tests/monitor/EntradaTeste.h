#pragma once
// What the tests of the received documents and folder conversion screens
// share: the monitor's program folder with its configuration database open
// as the running monitor has it, its connection file's PATH_CA naming the
// tests' authority of NF-e signers, and the real NF-e documents they
// convert, as their issuer sent them or signed anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorTeste.h"
#include "NfeAssinadaTeste.h"
#include "PrompterRoteiro.h"

namespace tezmo::test {

// A real NF-e document of another issuer.
inline std::string DocumentoReal(const std::string& nome) {
  return LeArquivo(TEZMO_SOURCE_DIR "/../shared/realdocs/" + nome);
}

// A real authorised NF-e (nfe_layout4_com_prot.xml) altered, the file it is
// written to, and the check that refuses it, as the refusal begins.
struct NfeAlterada {
  std::string arquivo;
  std::string xml;
  std::string recusa;
  std::string chave = "43180906929383000163550010000000261000010301";  // protNFe's, as the screens show it
};

// Altered in one value each.
inline std::vector<NfeAlterada> NfesAlteradas() {
  const std::string real = DocumentoReal("nfe_layout4_com_prot.xml");
  const auto troca = [&](const std::string& de, const std::string& para) {
    std::string alterado = real;
    const std::size_t onde = alterado.find(de);
    EXPECT_NE(onde, std::string::npos) << de;
    if (onde != std::string::npos) alterado.replace(onde, de.size(), para);
    return alterado;
  };
  return {
      {"e1-total.xml", troca("<vNF>500.00</vNF>", "<vNF>50.00</vNF>"),
       "assinatura digital inválida - o resumo do infNFe não confere com o DigestValue da assinatura"},
      {"e2-digval.xml", troca("<digVal>Hwr3X8T6PR7EUzdSHZYeHpn14e4=", "<digVal>Hwr3X8T6PR7EUzdSHZYeHpn14eA="),
       "digVal do protocolo [Hwr3X8T6PR7EUzdSHZYeHpn14eA=] difere do DigestValue da assinatura"},
      {"e3-chave.xml",
       troca("<chNFe>43180906929383000163550010000000261000010301",
             "<chNFe>43180906929383000163550010000000261000010302"),
       "chNFe do protocolo [43180906929383000163550010000000261000010302] difere do Id do infNFe"},
      {"e4-cstat.xml", troca("<cStat>100</cStat>", "<cStat>302</cStat>"),
       "cStat do protocolo [302] não é de NF-e autorizada (100 ou 150)"},
      {"e5-assinatura.xml", troca("<SignatureValue>", "<SignatureValue>AAAA"),
       "assinatura digital inválida - o valor da assinatura (SignatureValue) não confere"},
  };
}

// The real NF-e nfe_layout4_com_prot.xml (issued 2018-09-25T00:00:00-03:00
// by 06929383000163), signed anew with a certificate of the tests'
// authority for its issuer: the document an issuer the installation trusts
// sends, which both screens convert.
inline const std::string& NfeDoEmitente() {
  static const std::string assinada = AssinaNfeProc(DocumentoReal("nfe_layout4_com_prot.xml"));
  return assinada;
}

// The same real NF-e with its total raised from 500.00 to 50000.00 and its
// protocol's digVal set to the new digest, signed anew by each signer, and
// the check that refuses it as the refusal begins ("" for the one that is
// converted): among the signers, certificates made for the issuer whose
// uses are a TLS server's, an authority's and a time-stamping service's;
// the real document as its issuer signed it, whose authority this machine
// does not trust; and the document signed by its issuer under a key that
// names another company's CNPJ, with a wrong check digit.
inline std::vector<NfeAlterada> NfesReassinadas() {
  const std::string real = DocumentoReal("nfe_layout4_com_prot.xml");
  std::string forjada = real;
  forjada.replace(forjada.find("<vNF>500.00</vNF>"), 17, "<vNF>50000.00</vNF>");
  OpcoesCertificado autoassinado;
  autoassinado.nome = "DIGITINS SISTEMAS DE INFORMATICA LTDA:06929383000163";
  autoassinado.inicio = "20170101000000Z";
  OpcoesCertificado vencido;
  vencido.nome = autoassinado.nome;
  vencido.inicio = "20170901000000Z";
  vencido.fim = "20180901000000Z";
  const std::string chaveForjada = "43180911222333000181550010000000261000010301";
  std::string comChaveForjada = forjada;
  for (std::size_t onde = comChaveForjada.find("43180906929383000163550010000000261000010301");
       onde != std::string::npos; onde = comChaveForjada.find("43180906929383000163550010000000261000010301", onde))
    comChaveForjada.replace(onde, 44, chaveForjada);
  const std::vector<AssinanteNfe> assinantes = AssinantesNfe("DIGITINS", "06929383000163");
  return {
      {"g1-autoassinada.xml", AssinaNfeProc(forjada, AutoridadeNfe().Autoassinado(autoassinado)),
       "certificado da assinatura não emitido por autoridade confiável: self-signed certificate (emissor [CN=DIGITINS"},
      {"g2-outra-empresa.xml", AssinaNfeProc(forjada, EmitenteNfe("OUTRA EMPRESA LTDA", "11222333000181")),
       "certificado da assinatura emitido para o CNPJ [11222333000181] e não para o emitente [06929383000163]"},
      {"g3-vencida.xml", AssinaNfeProc(forjada, AutoridadeNfe().Emite(vencido)),
       "certificado da assinatura fora da validade em [2018-09-25T00:00:00-03:00] - o certificado válido de "
       "01/09/2017 00:00:00 a 01/09/2018 00:00:00 UTC"},
      {"g4-real.xml", real,
       "certificado da assinatura não emitido por autoridade confiável: unable to get local issuer certificate "
       "(emissor [CN=AC CNDL RFB"},
      {"g5-emitente.xml", AssinaNfeProc(forjada, EmitenteNfe("DIGITINS", "06929383000163")), ""},
      {"g6-servidor-tls.xml", AssinaNfeProc(forjada, assinantes[0].certificado), assinantes[0].recusa},
      {"g7-autoridade.xml", AssinaNfeProc(forjada, assinantes[1].certificado), assinantes[1].recusa},
      {"g8-carimbo-do-tempo.xml", AssinaNfeProc(forjada, assinantes[2].certificado), assinantes[2].recusa},
      {"g9-chave-forjada.xml", AssinaNfeProc(comChaveForjada, assinantes[3].certificado),
       "CNPJ da chave de acesso [11222333000181] difere de emit/CNPJ [06929383000163] - chave [" + chaveForjada + "]",
       chaveForjada},
  };
}

class TelaEntradaTeste : public ::testing::Test {
 protected:
  InstalacaoMonitor instalacao;
  PrompterRoteiro prompter;
  ClockFixo relogio;

  void SetUp() override {
    instalacao.GravaConexao(instalacao.banco, "", AutoridadeNfe().ArquivoCertificado());
    ASSERT_NO_FATAL_FAILURE(instalacao.AbreConfiguracao());
  }

  void InsereEmpresa(const std::string& server, const std::string& instancia, const std::string& cnpj,
                     const std::string& nome, int codUf, const std::string& pastaEntrada) {
    instalacao.Executa("insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, PATH_ENTRADA)"
                       " values ('" + server + "', '" + instancia + "', '" + cnpj + "', '" + nome + "', " +
                       std::to_string(codUf) + ", '" + pastaEntrada + "')");
  }
};

}  // namespace tezmo::test
