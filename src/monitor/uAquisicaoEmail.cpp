/*
 * Fills the work row of an e-mail request and leaves writing it to InsereParaFinalizacao.
 * VersaoLayout searches the raw text without parsing it, so only that exact spelling counts as
 * 4.00.
 */
#include "monitor/uAquisicaoEmail.h"

#include "foundation/requisicao/uAndamentoRequisicao.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"

std::string VersaoLayout(const std::string& xml) {
  return xml.find("versao=\"4.00\"") != std::string::npos ? "4.00" : "3.10";
}

// The issuer is cut from the key at offset 6; the length test keeps substr from throwing on a
// shorter key.
std::int64_t GravaAquisicaoEmail(TConexao& banco, const TAquisicaoEmail& pedido, TDateTime agora) {
  // Handed to the server's finalisation, which mails the document and sets
  // 9 with its result.
  return InsereParaFinalizacao(
      banco, {.Kind = 9,
              .TipoKind = kTipoKindAquisicao,
              .IdEnvio = pedido.idEnvio,
              .Chave = pedido.chave,
              .Emitente = pedido.chave.size() > 6 ? pedido.chave.substr(6, 14) : std::string(),
              .DataHora = agora,
              .Descricao = "Envio de e-mail",
              .Versao = pedido.versao,
              .XmlOriginal = pedido.xml,
              .Email = pedido.email,
              .IdServer = pedido.server,
              .IdInstancia = pedido.instancia});
}
