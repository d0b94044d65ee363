/*
 * Ages an installation's configuration database by running the real schema steps up to an older
 * version, then remaking the invoice table in its old shape and filling it with one recursive
 * insert.
 */
#include "BancoAntigoTeste.h"

#include <vector>

#include "foundation/config/uTezmoNFeAtualizaBanco.h"

namespace tezmo::test {

void FazBancoVersao320(TInstalacaoTeste& instalacao, int notas, int bytesXml, int bytesDanfe) {
  const std::vector<TPassoVersao> passos = PassosVersaoBanco(tbSQLite);
  for (const TPassoVersao& passo : passos) {
    // The steps must come in ascending order, since the first one above 3.20 ends the loop; 1e-9
    // absorbs rounding so 3.20 itself runs, and an unreadable version counts as 99.
    if (LeNumeroVersao(passo.versao).value_or(99.0) > 3.20 + 1e-9) break;
    instalacao.Executa(passo.comando);
  }
  instalacao.Executa("drop table qzevnotas");
  instalacao.Executa(
      "CREATE TABLE qzevnotas (ID_EMPRESA VARCHAR(120) NOT NULL, ID_NFCAPA INTEGER NOT NULL, XML TEXT,"
      " DATA_EMISSAO DATETIME, qtd_impressa INTEGER, CNPJ VARCHAR(14), CHAVE_NFE VARCHAR(44),"
      " NRO_DOCUMENTO INTEGER, SERIE_DOCUMENTO INTEGER, XML_CANC TEXT, XML_EVENTO TEXT, danfe_nfe BYTE,"
      " PRIMARY KEY (ID_EMPRESA, ID_NFCAPA))");
  // Each key is 25 fixed digits plus the id padded to 19, 44 in all. An XML of 5 characters takes
  // 5 / 2 + 1 = 3 random bytes, 6 hex digits, cut to 5.
  instalacao.Executa(
      "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, qtd_impressa, CNPJ, CHAVE_NFE,"
      " NRO_DOCUMENTO, SERIE_DOCUMENTO, danfe_nfe) with recursive n(i) as (select 1 union all select i + 1"
      " from n where i < :NOTAS) select '11222333000181@1@1', i, substr(hex(randomblob(:XML / 2 + 1)), 1, :XML),"
      " '2025-06-01 10:00:00', 1, '11222333000181', '3525061122233300018155001' || printf('%019d', i), i, 1,"
      " randomblob(:DANFE) from n",
      {{"NOTAS", TValor::Inteiro(notas)}, {"XML", TValor::Inteiro(bytesXml)}, {"DANFE", TValor::Inteiro(bytesDanfe)}});
}

}  // namespace tezmo::test
