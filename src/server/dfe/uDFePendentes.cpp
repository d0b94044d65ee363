/*
 * Holds received documents in a table from the moment an answer arrives until each one is handled.
 * Storing an answer writes its documents and the company's new ULTIMO_NSU in one transaction.
 * Reading takes two steps, first the list of NSUs and then one document at a time, and a handled
 * document is deleted by its own NSU. The where clauses and the parameter builders are shared by
 * these statements, so a column added to one has to be added to the other.
 */
#include "server/dfe/uDFePendentes.h"

#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uTezmoNFeBanco.h"

namespace {

// Appended straight to a statement's text, hence the leading space.
constexpr const char* kOndeEmpresa = " where ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA and CNPJ = :CNPJ";
constexpr const char* kOndeDocumento =
    " where ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA and CNPJ = :CNPJ and NSU = :NSU";

TParams ParametrosEmpresa(const TRequisicaoAndamento& empresa) {
  TParams params;
  params.Add("ID_SERVER").SetAsString(empresa.idServer);
  params.Add("ID_INSTANCIA").SetAsString(empresa.idInstancia);
  params.Add("CNPJ").SetAsString(empresa.emitente);
  return params;
}

// Extends the company's parameters with the NSU, the four names kOndeDocumento binds.
TParams ParametrosDocumento(const TRequisicaoAndamento& empresa, std::int64_t nsu) {
  TParams params = ParametrosEmpresa(empresa);
  params.Add("NSU").SetAsInteger(nsu);
  return params;
}

}  // namespace

void GuardaResposta(TConexao& banco, const TRequisicaoAndamento& empresa, std::int64_t ultimoNsu,
                    const std::vector<TDocumentoPendente>& documentos) {
  // With no documents the loop does nothing and only ULTIMO_NSU moves, which is how an answer
  // without news is stored.
  EmTransacao(banco, [&] {
    for (const TDocumentoPendente& documento : documentos) {
      TParams params = ParametrosDocumento(empresa, documento.nsu);
      // The same NSU is the same document: a service that gives it again
      // leaves one row.
      banco.Executa(CompatibilizaBanco("delete from QZEV_DFE_PENDENTES" + std::string(kOndeDocumento), banco.Tipo()),
                    params);
      // The delete ran with the four key parameters; the same set now grows by three to serve the
      // insert.
      params.Add("SCHEMA_DOCTO").SetAsString(documento.schema);
      // The length of the base64 text, not of the unpacked document. Pendencias sums this column
      // and so never has to read the DOCZIP memos.
      params.Add("TAMANHO").SetAsInteger(static_cast<std::int64_t>(documento.docZip.size()));
      params.Add("DOCZIP").SetAsMemo(documento.docZip);
      banco.Executa(CompatibilizaBanco("insert into QZEV_DFE_PENDENTES (ID_SERVER, ID_INSTANCIA, CNPJ, NSU,"
                                       " SCHEMA_DOCTO, TAMANHO, DOCZIP) values (:ID_SERVER, :ID_INSTANCIA, :CNPJ,"
                                       " :NSU, :SCHEMA_DOCTO, :TAMANHO, :DOCZIP)",
                                       banco.Tipo()),
                    params);
    }
    TParams params = ParametrosEmpresa(empresa);
    params.Add("ULTIMO_NSU").SetAsInteger(ultimoNsu);
    banco.Executa(
        CompatibilizaBanco("update QZEV_EMPRESAS set ULTIMO_NSU = :ULTIMO_NSU" + std::string(kOndeEmpresa), banco.Tipo()),
        params);
  });
}

// Gives only the numbers, so a caller walking a long backlog loads one docZip at a time through
// LePendente.
std::vector<std::int64_t> NsusPendentes(TConexao& banco, const TRequisicaoAndamento& empresa) {
  std::vector<std::int64_t> nsus;
  const TResultado linhas = banco.Consulta(
      CompatibilizaBanco("select NSU from QZEV_DFE_PENDENTES" + std::string(kOndeEmpresa) + " order by NSU",
                         banco.Tipo()),
      ParametrosEmpresa(empresa));
  for (const std::vector<TValor>& linha : linhas.linhas) nsus.push_back(linha[0].AsLargeInt());
  return nsus;
}

std::optional<TDocumentoPendente> LePendente(TConexao& banco, const TRequisicaoAndamento& empresa,
                                             std::int64_t nsu) {
  const TResultado linhas = banco.Consulta(
      CompatibilizaBanco("select SCHEMA_DOCTO, DOCZIP from QZEV_DFE_PENDENTES" + std::string(kOndeDocumento),
                         banco.Tipo()),
      ParametrosDocumento(empresa, nsu));
  if (linhas.linhas.empty()) return std::nullopt;
  return TDocumentoPendente{
      .nsu = nsu, .schema = linhas.linhas[0][0].AsString(), .docZip = linhas.linhas[0][1].AsString()};
}

void RemovePendente(TConexao& banco, const TRequisicaoAndamento& empresa, std::int64_t nsu) {
  banco.Executa(CompatibilizaBanco("delete from QZEV_DFE_PENDENTES" + std::string(kOndeDocumento), banco.Tipo()),
                ParametrosDocumento(empresa, nsu));
}

TPendenciasDFe Pendencias(TConexao& banco, const TRequisicaoAndamento& empresa) {
  const TResultado linhas = banco.Consulta(
      CompatibilizaBanco("select count(*), sum(TAMANHO) from QZEV_DFE_PENDENTES" + std::string(kOndeEmpresa),
                         banco.Tipo()),
      ParametrosEmpresa(empresa));
  if (linhas.linhas.empty()) return {};
  const std::vector<TValor>& linha = linhas.linhas[0];
  // SQL's sum over no rows is null while count is 0, so a company with nothing kept gives {0, 0}.
  return {.documentos = linha[0].AsLargeInt(), .bytes = linha[1].IsNull() ? 0 : linha[1].AsLargeInt()};
}
