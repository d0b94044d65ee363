#pragma once
// What the tests of the received documents and folder conversion screens
// share: the monitor's program folder with its configuration database open
// as the running monitor has it, and the real NF-e documents they convert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorTeste.h"
#include "PrompterRoteiro.h"

namespace tezmo::test {

// A real NF-e document of another issuer.
inline std::string DocumentoReal(const std::string& nome) {
  return LeArquivo(TEZMO_SOURCE_DIR "/../shared/realdocs/" + nome);
}

// A real authorised NF-e (nfe_layout4_com_prot.xml) altered in one value,
// and the check that refuses it, as the refusal begins.
struct NfeAlterada {
  std::string arquivo;
  std::string xml;
  std::string recusa;
};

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

class TelaEntradaTeste : public ::testing::Test {
 protected:
  InstalacaoMonitor instalacao;
  PrompterRoteiro prompter;
  ClockFixo relogio;

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(instalacao.AbreConfiguracao()); }

  void InsereEmpresa(const std::string& server, const std::string& instancia, const std::string& cnpj,
                     const std::string& nome, int codUf, const std::string& pastaEntrada) {
    instalacao.Executa("insert into QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, PATH_ENTRADA)"
                       " values ('" + server + "', '" + instancia + "', '" + cnpj + "', '" + nome + "', " +
                       std::to_string(codUf) + ", '" + pastaEntrada + "')");
  }
};

}  // namespace tezmo::test
