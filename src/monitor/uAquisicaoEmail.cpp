#include "monitor/uAquisicaoEmail.h"

#include "foundation/config/uSequenciaRequisicao.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

std::string VersaoLayout(const std::string& xml) {
  return xml.find("versao=\"4.00\"") != std::string::npos ? "4.00" : "3.10";
}

std::int64_t GravaAquisicaoEmail(TConexao& banco, const TAquisicaoEmail& pedido, TDateTime agora) {
  std::int64_t sequencia = 0;
  EmTransacao(banco, [&] {
    sequencia = SequenciaRequisicao(banco);
    TParams params;
    params.Add("SEQUENCIA").SetAsInteger(sequencia);
    params.Add("KIND").SetAsInteger(9);
    params.Add("TIPO_KIND").SetAsString("AQUISICAO");
    params.Add("ID_ENVIO").SetAsInteger(pedido.idEnvio);
    params.Add("CHAVE_NFE").SetAsString(pedido.chave);
    params.Add("EMITENTE").SetAsString(pedido.chave.size() > 6 ? pedido.chave.substr(6, 14) : std::string());
    params.Add("DATA_HORA").SetAsDateTime(agora);
    params.Add("DESCR_STATUS").SetAsMemo("Envio de e-mail");
    params.Add("VERSAO").SetAsString(pedido.versao);
    params.Add("SITUACAO").SetAsInteger(9);
    params.Add("XML_ORIGINAL").SetAsMemo(pedido.xml);
    params.Add("EMAIL_ENVIO").SetAsString(pedido.email);
    params.Add("IMPRESSORA").SetAsString("");
    params.Add("COPIA").SetAsInteger(1);
    params.Add("ID_SERVER").SetAsString(pedido.server);
    params.Add("ID_INSTANCIA").SetAsString(pedido.instancia);
    banco.Executa(CompatibilizaBanco(
                      "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, ID_ENVIO, CHAVE_NFE, EMITENTE,"
                      " DATA_HORA, CODIGO_STATUS, DESCR_STATUS, VERSAO, SITUACAO, XML_ORIGINAL, EMAIL_ENVIO,"
                      " IMPRESSORA, COPIA, ID_SERVER, ID_INSTANCIA) values (:SEQUENCIA, :KIND, :TIPO_KIND,"
                      " :ID_ENVIO, :CHAVE_NFE, :EMITENTE, :DATA_HORA, 0, :DESCR_STATUS, :VERSAO, :SITUACAO,"
                      " :XML_ORIGINAL, :EMAIL_ENVIO, :IMPRESSORA, :COPIA, :ID_SERVER, :ID_INSTANCIA)",
                      banco.Tipo()),
                  params);
    // State 8 hands the row to the server's finalisation, which mails the
    // document and sets 9 with its result.
    TParams chave;
    chave.Add("SEQUENCIA").SetAsInteger(sequencia);
    banco.Executa("update QZEV_REQANDAMENTO set SITUACAO = 8 where SEQUENCIA = :SEQUENCIA", chave);
  });
  return sequencia;
}
