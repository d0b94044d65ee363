/*
 * Turns one row of QZEV_REQANDAMENTO into a plain struct: a query by SEQUENCIA, then the columns
 * copied by position, with the company's environment looked up in between. A std::exception raised
 * on the way is not passed on but becomes text in `erro` and a log line, so a caller tells the
 * outcomes apart by `erro` and Lida().
 */
#include "server/operacoes/uRequisicaoAndamento.h"

#include <exception>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "server/mensagens/uMensagem.h"

std::string TRequisicaoAndamento::Empresa() const { return FormataEmissor(emitente, idServer, idInstancia); }

TRequisicaoAndamento LeRequisicaoAndamento(TConexao* banco, std::int64_t sequencia) {
  TRequisicaoAndamento lida;
  try {
    // Raised inside the try, so a missing connection takes the path of a failed query: logged with
    // the sequence and left in `erro`.
    if (!banco) throw EErroBanco("Operação sem conexão com o banco de configuração");
    TParams params;
    params.Add("SEQUENCIA").SetAsInteger(sequencia);
    const TResultado resultado = banco->Consulta(
        CompatibilizaBanco("select XML_ORIGINAL, CHAVE_NFE, RECIBO_ENVIO, EMITENTE, ID_SERVER, ID_INSTANCIA, VERSAO,"
                           " KIND, TIPO_KIND, XML_ENVIADO, XML_RETORNO, IMPRESSORA, COPIA, EMAIL_ENVIO,"
                           " CODIGO_STATUS, DESCR_STATUS, SITUACAO"
                           " from QZEV_REQANDAMENTO where SEQUENCIA = :SEQUENCIA FOR READ ONLY",
                           banco->Tipo()),
        params);
    if (!resultado.linhas.empty()) {
      // The indexes follow the order of the select list above: a column put in the middle shifts
      // those after it.
      const std::vector<TValor>& linha = resultado.linhas.front();
      lida.xmlOriginal = linha[0].AsString();
      lida.chaveNfe = linha[1].AsString();
      lida.recibo = linha[2].AsString();
      lida.emitente = linha[3].AsString();
      lida.idServer = linha[4].AsString();
      lida.idInstancia = linha[5].AsString();
      lida.ambiente = 2;  // stays when the company's row cannot be read
      // Needs the three company fields read just above. When it raises, the fields below keep
      // their defaults (`kind` -1, no `situacao`) while `xmlOriginal` is already set, so Lida()
      // can be true with `erro` filled.
      lida.ambiente = AmbienteEmpresa(*banco, lida.emitente, lida.idServer, lida.idInstancia);
      lida.versao = linha[6].AsString();
      lida.kind = linha[7].AsInteger();
      lida.tipoKind = linha[8].AsString();
      lida.xmlEnviado = linha[9].AsString();
      lida.xmlRetorno = linha[10].AsString();
      lida.impressora = linha[11].AsString();
      lida.copia = linha[12].AsInteger();
      lida.email = linha[13].AsString();
      lida.codigoStatus = CodigoStatusLido(linha[14]);
      lida.descrStatus = linha[15].AsString();
      lida.situacao = SituacaoDeNumero(linha[16].AsInteger());
    }
  } catch (const std::exception& e) {
    lida.erro = e.what();
    GravaLog("Erro ao ler requisição: [" + std::to_string(sequencia) + "] - [" + lida.erro + "]");
  }
  return lida;
}
