/*
 * Builds the issued documents grids in two passes: a filtered, limited read of the light columns,
 * then a keyed read in batches for the values found only inside the stored XML. LeNotasEmitidas
 * shapes rows with LinhaNota and completes them in CompletaNotas; LeRequisicoesAutorizadas uses
 * LinhaEvento and, for lrEventos alone, CompletaEventos. The second pass finds its rows through
 * the key columns filled by the first, so that order is fixed. The other readers take one row's
 * key and fetch a document, its requests or its company's logo again. Nothing is kept between
 * calls.
 */
#include "monitor/uConsultaEmitidas.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "danfe/uKelvoDanfe.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uCodigoStatus.h"
#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uXmlFramework.h"
#include "monitor/interno/uLinhaConsulta.h"
#include "monitor/interno/uLinhasGrade.h"
#include "monitor/uConsultaAndamento.h"
#include "monitor/uConsultaMovimentacao.h"
#include "monitor/uFiltroMonitor.h"

namespace {

// Newest first (the index inotas_emissao serves the order), so a cut list
// keeps today's documents.
const TOrdemLista kNotasMaisRecentes{"order by DATA_EMISSAO desc, NRO_DOCUMENTO desc",
                                     kEmissaoMaisRecente};

// Documents read at once for the columns taken from their XML.
constexpr std::size_t kLoteXml = 100;

// "0" counts as not set, like an empty field. The test is on the text, so "00" does count as set.
bool Definido(const std::string& campo) { return !campo.empty() && campo != "0"; }

// The whole text as an integer, 0 when it is not one.
std::int64_t Inteiro(const std::string& texto) {
  // from_chars stops at the first character it can't use, so comparing `fim` with the end rejects
  // "12a". Empty text, a leading blank and a value beyond 64 bits also give 0.
  std::int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return erro == std::errc() && fim == texto.data() + texto.size() ? valor : 0;
}

// An XML decimal ("1234.56"), 0 when it is not one.
double Decimal(const std::string& texto) {
  // from_chars ignores the machine's locale, so the point is the decimal separator everywhere;
  // "1234,56" stops at the comma and gives 0.
  double valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return erro == std::errc() && fim == texto.data() + texto.size() ? valor : 0;
}

// substr throws when the start lies beyond the end, hence the test. A text that ends inside the
// cut gives what is left: 30 characters cut at 25 for 9 give 5.
std::string Trecho(const std::string& texto, std::size_t inicio, std::size_t tamanho) {
  return inicio < texto.size() ? texto.substr(inicio, tamanho) : std::string();
}

// A null stays null instead of becoming an empty text; any other value becomes text, whatever type
// the column was read as.
TValor TextoDe(const TLinhaConsulta& linha, const char* nome) {
  const TValor& valor = linha[nome];
  return valor.IsNull() ? TValor() : TValor::Texto(valor.AsString());
}

// The null rule of TextoDe, for dates: AsDateTime is asked only of a value that exists.
TValor DataHoraDe(const TLinhaConsulta& linha, const char* nome) {
  const TValor& valor = linha[nome];
  return valor.IsNull() ? TValor() : TValor::DataHora(valor.AsDateTime());
}

// Runs `select` + " where (c0 = :K0_0 and c1 = :K0_1) or (…)" over the keys,
// kLoteXml keys a statement, and hands each row read to `trata`.
void LeEmLotes(const std::shared_ptr<TConexao>& conexao, const std::string& select,
               const std::vector<std::string>& colunas, const std::vector<std::vector<TValor>>& chaves,
               const std::function<void(const TLinhaConsulta&)>& trata) {
  // 250 keys make three statements, of 100, 100 and 50 keys. Without keys the loop never runs, so
  // `select` is never sent without its where clause, which would read the whole table.
  for (std::size_t inicio = 0; inicio < chaves.size(); inicio += kLoteXml) {
    const std::size_t fim = std::min(chaves.size(), inicio + kLoteXml);
    std::string onde;
    for (std::size_t i = inicio; i < fim; ++i) {
      std::string termo;
      for (std::size_t c = 0; c < colunas.size(); ++c)
        termo += (c ? " and " : "") + colunas[c] + " = :K" + std::to_string(i - inicio) + "_" + std::to_string(c);
      onde += (onde.empty() ? " where (" : " or (") + termo + ")";
    }
    // These names must repeat the ones written into the text above. Numbering restarts in each
    // batch, so the highest key number is 99: the 101st key is K0 of the second statement.
    TParams params;
    for (std::size_t i = inicio; i < fim; ++i)
      for (std::size_t c = 0; c < colunas.size(); ++c)
        params.Add("K" + std::to_string(i - inicio) + "_" + std::to_string(c)).SetValue(chaves[i][c]);
    // The statement has no order by, and a key whose row is gone brings nothing back, so `trata`
    // must find its target by the key in the row and not by counting calls. Each batch's result is
    // released before the next is read, which bounds the XML held.
    const TResultado lote = conexao->Consulta(select + "\n" + onde, params);
    for (std::size_t i = 0; i < lote.linhas.size(); ++i) trata(TLinhaConsulta(lote, i));
  }
}

// Fills the columns of the NF-e list that come from the documents.
void CompletaNotas(const std::shared_ptr<TConexao>& conexao, std::vector<LinhaRowSet>& linhas) {
  // A document is its company's, its invoice id's and its key's: two NF-e
  // may share the id (the cNF).
  std::vector<std::vector<TValor>> chaves;
  // Maps each document's key to its index in `linhas`. The parts are brought to fixed types (text,
  // integer, text) so that those of the second read compare equal to those of the list.
  std::map<std::tuple<std::string, std::int64_t, std::string>, std::size_t> posicao;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const TValor chave = TValor::Texto(linhas[i][cnChave].AsString());
    chaves.push_back({linhas[i][cnIdEmpresa], linhas[i][cnIdCapa], chave});
    posicao[{linhas[i][cnIdEmpresa].AsString(), linhas[i][cnIdCapa].AsLargeInt(), chave.AsString()}] = i;
  }
  LeEmLotes(conexao, "select ID_EMPRESA, ID_NFCAPA, CHAVE_NFE, XML, XML_CANC from qzevnotas",
            {"ID_EMPRESA", "ID_NFCAPA", "CHAVE_NFE"}, chaves, [&](const TLinhaConsulta& documento) {
              // The database may compare text more loosely than the map does, depending on its
              // collation; a row that matches no listed key exactly is passed over.
              const auto achada = posicao.find({documento["ID_EMPRESA"].AsString(),
                                                documento["ID_NFCAPA"].AsLargeInt(),
                                                documento["CHAVE_NFE"].AsString()});
              if (achada == posicao.end()) return;
              LinhaRowSet& linha = linhas[achada->second];
              const std::string xml = documento["XML"].AsString();
              // The name is cut from inside dest because the issuer's block, which comes earlier
              // in an NF-e, has an xNome too.
              linha[cnCliente] = TValor::Texto(SeparaTagXml(SeparaTagXml(xml, "dest", true), "xNome", false));
              linha[cnValor] = TValor::Real(Decimal(SeparaTagXml(xml, "vNF", false)));
              linha[cnTipo] = TValor::Inteiro(Inteiro(SeparaTagXml(xml, "tpNF", false)));
              // StatusNota never returns an empty text, so a status still null after the batches
              // marks a row whose document was not found; the loop below relies on that.
              linha[cnStatus] = TValor::Texto(StatusNota(xml, documento["XML_CANC"].AsString()));
            });
  // A row whose document went away since the list was read.
  for (LinhaRowSet& linha : linhas)
    if (linha[cnStatus].IsNull()) linha[cnStatus] = TValor::Texto(StatusNota("", ""));
}

// The event type of the events list: tpEvento-descEvento of XML_RETORNO.
void CompletaEventos(const std::shared_ptr<TConexao>& conexao, std::vector<LinhaRowSet>& linhas) {
  std::vector<std::vector<TValor>> chaves;
  // The indexes hold only while `linhas` keeps its size, so rows are removed after the last batch
  // and not inside the callback.
  std::map<std::int64_t, std::size_t> posicao;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    chaves.push_back({linhas[i][ceSequencia]});
    posicao[linhas[i][ceSequencia].AsLargeInt()] = i;
  }
  LeEmLotes(conexao, "select SEQUENCIA, XML_RETORNO from QZEV_REQANDAMENTO", {"SEQUENCIA"}, chaves,
            [&](const TLinhaConsulta& requisicao) {
              const auto achada = posicao.find(requisicao["SEQUENCIA"].AsLargeInt());
              if (achada == posicao.end()) return;
              const std::string xml = requisicao["XML_RETORNO"].AsString();
              const std::string tipo = SeparaTagXml(xml, "tpEvento", false);
              // A type is written only for an event that stays in the list, for example
              // "110110-Carta de Correcao". Leaving the cell null is the signal for the removal
              // below.
              if (!tipo.empty() && !TipoCancelaNota(tipo))
                linhas[achada->second][ceTipoEvento] =
                    TValor::Texto(tipo + "-" + SeparaTagXml(xml, "descEvento", false));
            });
  // The statement only looked for the element's text; a result whose first
  // tpEvento is empty (or a cancellation after all) is no event of the list.
  std::erase_if(linhas, [](const LinhaRowSet& linha) { return linha[ceTipoEvento].IsNull(); });
}

// An NF-e row as the grid shows it, without the columns of its document.
LinhaRowSet LinhaNota(const TLinhaConsulta& nota) {
  // The cells not set here (status, value, in/out and addressee) wait for CompletaNotas, which
  // recognises an unfinished row by its null status.
  LinhaRowSet linha(kColunasNota);
  const std::string empresa = nota["ID_EMPRESA"].AsString();
  // ID_EMPRESA packs several values separated by "@". The two taken here also serve
  // MontaPreviaDanfe, which looks up the logo by them.
  linha[cnServer] = TValor::Texto(SeparaCampos(empresa, 2, '@'));
  linha[cnInstancia] = TValor::Texto(SeparaCampos(empresa, 3, '@'));
  linha[cnDocumento] = nota["NRO_DOCUMENTO"];
  linha[cnSerie] = nota["SERIE_DOCUMENTO"];
  linha[cnEmissao] = DataHoraDe(nota, "DATA_EMISSAO");
  linha[cnChave] = TextoDe(nota, "CHAVE_NFE");
  // Invoice id, company and access key together identify the document; CompletaNotas and
  // LeDocumentoNota search by these three cells, so they must stay filled even though two are
  // hidden.
  linha[cnIdCapa] = TValor::Inteiro(nota["ID_NFCAPA"].AsLargeInt());
  linha[cnIdEmpresa] = TValor::Texto(empresa);
  linha[cnCnpj] = TextoDe(nota, "CNPJ");
  return linha;
}

// A row of the events, cancellations or voidings list as the grid shows it.
LinhaRowSet LinhaEvento(TListaRequisicao lista, const TLinhaConsulta& requisicao) {
  const std::string chave = requisicao["CHAVE_NFE"].AsString();
  // A voiding identifier (41 characters) holds the series and the first
  // number two places earlier than an access key.
  const bool identificador = lista == lrInutilizacoes && chave.size() <= 41;
  LinhaRowSet linha(kColunasEvento);
  linha[ceServer] = TextoDe(requisicao, "ID_SERVER");
  linha[ceInstancia] = TextoDe(requisicao, "ID_INSTANCIA");
  // Positions count from 0. In an access key, "001" at 22 and "000001234" at 25 give series 1 and
  // number 1234; in a voiding identifier the same cuts start at 20 and 23. A key too short for a
  // cut gives 0.
  linha[ceDocumento] = TValor::Inteiro(Inteiro(Trecho(chave, identificador ? 23 : 25, 9)));
  linha[ceSerie] = TValor::Inteiro(Inteiro(Trecho(chave, identificador ? 20 : 22, 3)));
  linha[ceData] = DataHoraDe(requisicao, "DATA_HORA");
  linha[ceStatus] =
      TValor::Texto(requisicao["CODIGO_STATUS"].AsString() + "-" + requisicao["DESCR_STATUS"].AsString());
  linha[ceChave] = TValor::Texto(chave);
  // The request's own key: CompletaEventos matches the stored results to the rows by it.
  linha[ceSequencia] = TValor::Inteiro(requisicao["SEQUENCIA"].AsLargeInt());
  linha[ceCnpj] = TextoDe(requisicao, "EMITENTE");
  return linha;
}

// qzevnotas has columns of its own for number and series, so equality is enough here; the request
// lists have to look for both inside CHAVE_NFE, through PadroesChave.
void FiltroNumeroSerie(TFiltroSql& filtro, const TFiltroEmitidas& campos) {
  if (Definido(campos.numero)) filtro.Igual("NRO_DOCUMENTO", campos.numero);
  if (Definido(campos.serie)) filtro.Igual("SERIE_DOCUMENTO", campos.serie);
}

}  // namespace

// Denial is tested first, so a denied NF-e shows as denied even when a cancellation is stored. The
// code is read inside protNFe, the protocol that carries the authorisation result.
std::string StatusNota(const std::string& xml, const std::string& xmlCancelamento) {
  if (UsoDenegado(LeCodigoStatus(SeparaTagXml(SeparaTagXml(xml, "protNFe", true), "cStat", false))))
    return "NF-e Denegada";
  return DanfeCancelado(xmlCancelamento) ? "NF-e Cancelada" : "NF-e Autorizada";
}

std::vector<std::string> PadroesChave(TListaRequisicao lista, const std::string& numero, const std::string& serie) {
  // No pattern at all, rather than one made only of "_": that would still demand a key of the
  // exact length and drop rows whose key is null or of another size.
  if (!Definido(numero) && !Definido(serie)) return {};
  const std::string nnf = Definido(numero) ? FormataCampo(numero, 9, "D", u'0') : std::string(9, '_');
  const std::string ser = Definido(serie) ? FormataCampo(serie, 3, "D", u'0') : std::string(3, '_');
  // Number "1234" and series "1" give 22 "_", "001", "000001234" and 10 "_": the 44 characters of
  // an access key. With the number not set, nine "_" hold its place so that the series stays in
  // position.
  const std::string chave = std::string(22, '_') + ser + nnf + std::string(10, '_');
  if (lista != lrInutilizacoes) return {chave};
  // The first pattern has 20 + 3 + 9 + 9 = 41 characters, and its number is the first of the
  // voided range: a range from 100 to 200 is found by 100. LinhaEvento reads the same two layouts,
  // so a change to either belongs in both.
  return {std::string(20, '_') + ser + nnf + std::string(9, '_'), chave};
}

TLeituraLista LeNotasEmitidas(const std::shared_ptr<TConexao>& conexao, const TFiltroEmitidas& campos) {
  TFiltroSql filtro;
  filtro.Empresas("CNPJ", campos.empresas);
  FiltroNumeroSerie(filtro, campos);
  filtro.Periodo("DATA_EMISSAO", campos.inicio, campos.fim);
  TLeituraLista leitura = LeListaFiltrada(
      *conexao,
      "select ID_EMPRESA, ID_NFCAPA, DATA_EMISSAO, CNPJ, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO\n"
      "  from qzevnotas",
      filtro, " where ", kNotasMaisRecentes, LinhaNota);
  // Runs on the list already cut to its limit, so the number of XML reads depends on the rows
  // shown and not on the size of the table.
  CompletaNotas(conexao, leitura.linhas);
  return leitura;
}

TLeituraLista LeRequisicoesAutorizadas(const std::shared_ptr<TConexao>& conexao, TListaRequisicao lista,
                                       const TFiltroEmitidas& campos) {
  // The kind of event is told by the tpEvento of the stored result (its
  // text, with or without a namespace prefix on the element): the types
  // that cancel the NF-e (the table of event types) are the cancellations.
  std::vector<std::string> cancelamentos;
  // The "<" after the type closes the match, so a longer number that merely starts with the same
  // digits is not taken for it.
  for (const std::string& tipo : TiposQueCancelam()) cancelamentos.push_back("%tpEvento>" + tipo + "<%");
  const std::vector<int> registrados = CodigosSefaz({TSignificadoSefaz::EventoRegistrado});
  TFiltroSql filtro;
  switch (lista) {
    // Keeps results that contain an event element and none of the cancelling types. This is a test
    // on raw text; CompletaEventos repeats it on the parsed first tpEvento.
    case lrEventos:
      filtro.Em("TIPO_KIND", {kTipoKindEvento});
      filtro.EmNumeros("CODIGO_STATUS", registrados);
      filtro.Condicao("XML_RETORNO like '%tpEvento>%'");
      filtro.NaoComo("XML_RETORNO", cancelamentos);
      break;
    // Rows of kTipoKindCanInut can belong here or to the voidings; the result code decides which,
    // together with the event type on this list.
    case lrCancelamentos:
      filtro.Em("TIPO_KIND", {kTipoKindEvento, kTipoKindCancelamento, kTipoKindCanInut});
      filtro.EmNumeros("CODIGO_STATUS", registrados);
      filtro.Como("XML_RETORNO", cancelamentos);
      break;
    case lrInutilizacoes:
      filtro.Em("TIPO_KIND", {kTipoKindInutilizacao, kTipoKindCanInut});
      filtro.EmNumeros("CODIGO_STATUS", CodigosSefaz({TSignificadoSefaz::Inutilizada}));
      break;
  }
  filtro.Empresas("EMITENTE", campos.empresas);
  filtro.Como("CHAVE_NFE", PadroesChave(lista, campos.numero, campos.serie));
  filtro.Periodo("DATA_HORA", campos.inicio, campos.fim);
  const std::string select =
      "select SEQUENCIA, CHAVE_NFE, ID_SERVER, ID_INSTANCIA, EMITENTE, DATA_HORA, CODIGO_STATUS,\n"
      "       DESCR_STATUS\n"
      "  from QZEV_REQANDAMENTO";
  // `lista` goes along with each row because the position of number and series in the key depends
  // on it.
  TLeituraLista leitura =
      LeListaFiltrada(*conexao, select, filtro, " where ", kRequisicoesMaisRecentes,
                      [lista](const TLinhaConsulta& requisicao) { return LinhaEvento(lista, requisicao); });
  // Must stay limited to the events: CompletaEventos gives cancelling types no ceTipoEvento and
  // erases the rows without one, so it would empty the cancellations list.
  if (lista == lrEventos) CompletaEventos(conexao, leitura.linhas);
  return leitura;
}

std::vector<LinhaRowSet> LeOperacoesNota(const std::shared_ptr<TConexao>& conexao, const std::string& cnpj,
                                         const std::string& server, const std::string& instancia,
                                         const std::string& chave) {
  TParams params;
  params.Add("EMITENTE").SetAsString(cnpj);
  params.Add("ID_SERVER").SetAsString(server);
  params.Add("ID_INSTANCIA").SetAsString(instancia);
  params.Add("CHAVE_NFE").SetAsString(chave);
  params.Add("TIPO_CANCINUT").SetAsString(kTipoKindCanInut);
  // A cancel-or-void row with status 0 is left out, and so is one with a null status, since a
  // comparison with null is not true in SQL. Rows of other kinds appear whatever their status. No
  // row limit is passed, as the key restricts the read to one document.
  const TResultado resultado = conexao->Consulta(
      "select SEQUENCIA, TIPO_KIND, DATA_HORA, DESCR_STATUS, EMAIL_ENVIO\n"
      "  from QZEV_REQANDAMENTO\n"
      " where EMITENTE = :EMITENTE and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA\n"
      "   and CHAVE_NFE = :CHAVE_NFE\n"
      "   and (TIPO_KIND <> :TIPO_CANCINUT or CODIGO_STATUS <> 0)\n"
      " order by SEQUENCIA",
      params);
  return LinhasGrade(resultado, [](const TLinhaConsulta& requisicao) {
    LinhaRowSet linha(kColunasOperacao);
    linha[coOperacao] = TValor::Texto(RotuloTipoKind(requisicao["TIPO_KIND"].AsString(), ""));
    linha[coData] = DataHoraDe(requisicao, "DATA_HORA");
    linha[coStatus] = TextoDe(requisicao, "DESCR_STATUS");
    linha[coSequencia] = TValor::Inteiro(requisicao["SEQUENCIA"].AsLargeInt());
    linha[coTipoKind] = TextoDe(requisicao, "TIPO_KIND");
    linha[coEmail] = TextoDe(requisicao, "EMAIL_ENVIO");
    return linha;
  });
}

// `nota` must be a row built by LinhaNota, since the key comes from its hidden cells.
TDocumentoNota LeDocumentoNota(const std::shared_ptr<TConexao>& conexao, const LinhaRowSet& nota) {
  TParams params;
  params.Add("ID_EMPRESA").SetAsString(nota[cnIdEmpresa].AsString());
  params.Add("ID_NFCAPA").SetAsInteger(nota[cnIdCapa].AsLargeInt());
  params.Add("CHAVE_NFE").SetAsString(nota[cnChave].AsString());
  const TResultado resultado = conexao->Consulta(
      "select XML, XML_CANC from qzevnotas"
      " where ID_EMPRESA = :ID_EMPRESA and ID_NFCAPA = :ID_NFCAPA and CHAVE_NFE = :CHAVE_NFE",
      params, 1);
  TDocumentoNota documento;
  if (!resultado.linhas.empty()) {
    // Inside this block `nota` is the database row and hides the grid row of the same name.
    const TLinhaConsulta nota(resultado, 0);
    documento.xml = nota["XML"].AsString();
    documento.xmlCancelamento = nota["XML_CANC"].AsString();
  }
  return documento;
}

std::string LeXmlRequisicao(const std::shared_ptr<TConexao>& conexao, const std::string& coluna,
                            std::int64_t sequencia) {
  // `coluna` is a column name and not a bound value, so it must be one of the caller's own
  // constants. One column asked means one text returned, which makes front() valid whenever the
  // row exists.
  const std::optional<std::vector<std::string>> textos = LeTextosRequisicao(conexao, sequencia, {coluna});
  return textos ? textos->front() : std::string();
}

std::string LogoEmpresa(const std::shared_ptr<TConexao>& conexao, const std::string& cnpj,
                        const std::string& server, const std::string& instancia) {
  TParams params;
  params.Add("CNPJ").SetAsString(cnpj);
  params.Add("ID_SERVER").SetAsString(server);
  params.Add("ID_INSTANCIA").SetAsString(instancia);
  // All three values are needed: the same CNPJ may be registered under several servers and
  // instances.
  const TResultado resultado = conexao->Consulta(
      "select LOGO from QZEV_EMPRESAS\n"
      " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA",
      params, 1);
  return resultado.linhas.empty() ? std::string() : resultado.linhas[0].at(0).AsString();
}

TPreviaDanfe MontaPreviaDanfe(const std::shared_ptr<TConexao>& conexao, const LinhaRowSet& nota) {
  const TDocumentoNota documento = LeDocumentoNota(conexao, nota);
  TPreviaDanfe previa;
  previa.xml = documento.xml;
  // The exact text decides, double quotes included; without it, as in an empty document, the 3.10
  // form is chosen. A document that is gone raises no error here: the preview comes back with an
  // empty xml.
  previa.versao400 = documento.xml.find("versao=\"4.00\"") != std::string::npos;
  previa.marcaAguaCancel = DanfeCancelado(documento.xmlCancelamento);
  previa.logotipo = LogoEmpresa(conexao, nota[cnCnpj].AsString(), nota[cnServer].AsString(),
                                nota[cnInstancia].AsString());
  return previa;
}

std::string NomeArquivoChave(const std::string& chave, const std::string& sufixo,
                             const std::vector<std::size_t>& tamanhos) {
  // Length and digits must both pass: 44 digits with suffix ".xml" give a name of 48 characters,
  // while 43 digits, or 44 characters with a letter among them, give "". `sufixo` is appended
  // unchecked, so it has to be the caller's own text.
  const bool aceita = std::find(tamanhos.begin(), tamanhos.end(), chave.size()) != tamanhos.end();
  return aceita && SoDigitos(chave) ? chave + sufixo : std::string();
}
