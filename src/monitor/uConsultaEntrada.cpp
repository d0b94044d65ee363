/*
 * Lists the register of documents addressed to the companies and hands manifest texts over to the
 * system's entry. LeDocumentosDestinados turns the screen's filter into bound conditions and has
 * LinhaDocumento shape each row; GravaManifesto is independent of it and only inserts.
 */
#include "monitor/uConsultaEntrada.h"

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uEntradaDoSistema.h"
#include "foundation/texto/uApara.h"
#include "monitor/interno/uLinhaConsulta.h"
#include "monitor/uFiltroMonitor.h"

namespace {

// A register row as the grid shows it.
LinhaRowSet LinhaDocumento(const TLinhaConsulta& documento) {
  LinhaRowSet linha(kColunasEntrada);
  // Comes from no column: a fresh read puts every row back to "N".
  linha[kEntradaOpcao] = TValor::Texto("N");
  linha[kEntradaDestinatario] = documento["CNPJ"];
  linha[kEntradaEmitente] = documento["CNPJ_EMITENTE"];
  linha[kEntradaRazaoSocial] = documento["RAZAO_SOCIAL"];
  linha[kEntradaNumero] = documento["NRO_DOCUMENTO"];
  linha[kEntradaSerie] = documento["SERIE_DOCUMENTO"];
  linha[kEntradaChave] = documento["CHAVE_NFE"];
  linha[kEntradaValor] = documento["VAL_DOCUMENTO"];
  linha[kEntradaStatus] = documento["STATUS_DOCTO"];
  // A null issue date leaves the cell as the new row made it.
  if (!documento["DT_EMISSAO"].IsNull())
    linha[kEntradaDataEmissao] = TValor::DataHora(documento["DT_EMISSAO"].AsDateTime());
  linha[kEntradaEvento] = documento["ULTIMO_EVENTO"];
  linha[kEntradaDownload] = documento["NFE_DOWNLOAD"];
  linha[kEntradaAmbiente] = documento["AMBIENTE"];
  linha[kEntradaServer] = documento["ID_SERVER"];
  linha[kEntradaInstancia] = documento["ID_INSTANCIA"];
  return linha;
}

}  // namespace

TLeituraLista LeDocumentosDestinados(const std::shared_ptr<TConexao>& conexao, TTipoBanco tipo,
                                     const TFiltroEntrada& campos) {
  TFiltroSql filtro;
  filtro.Empresas("CNPJ", campos.destinatarios);
  if (!campos.emitente.empty()) filtro.Igual("CNPJ_EMITENTE", campos.emitente);
  // Apara only decides whether the name counts: blanks alone set no filter, but a name is searched
  // as typed, outer blanks included, anywhere in RAZAO_SOCIAL.
  if (!Apara(campos.razaoSocial).empty()) filtro.Como("RAZAO_SOCIAL", {"%" + campos.razaoSocial + "%"});
  filtro.Periodo("DT_EMISSAO", campos.inicio, campos.fim);
  // When the list is cut, the newest documents are the ones shown.
  static const TOrdemLista maisRecentes{"order by DT_EMISSAO desc, CHAVE_NFE",
                                        kEmissaoMaisRecente};
  // The select takes all columns and LinhaDocumento picks them by name, so their order in the
  // table doesn't matter, but a renamed column has to be changed there too.
  return LeListaFiltrada(*conexao, CompatibilizaBanco("select *   from QZEV_DESTDFE ", tipo), filtro, " where ",
                         maisRecentes, LinhaDocumento);
}

void GravaManifesto(const std::shared_ptr<TConexao>& conexao, const std::string& texto, const std::string& empresa) {
  static_cast<void>(InsereEntradaDoSistema(*conexao, texto, empresa));  // its number is the server's to log
}
