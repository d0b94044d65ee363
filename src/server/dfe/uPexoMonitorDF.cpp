/*
 * Polls the DF-e distribution for the configured companies and turns the answers into register
 * rows and files in the entry folder. For a company, a pass finishes interrupted deliveries, works
 * off documents kept earlier, then asks for answers in a loop; an answer is stored with its last
 * NSU before its documents are handled. Summaries create or refresh rows of QZEV_DESTDFE, a whole
 * NF-e is delivered only against a row still waiting for it, and cancellations change a row's
 * status. A quota passed down the calls counts acknowledgements and delivered bytes, and decides
 * whether another answer fits.
 */
#include "server/dfe/uPexoMonitorDF.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "docmodel/dfe/distDFeInt_v100.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uApara.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uElementoXml.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/requisicao/uErroPexo.h"
#include "foundation/requisicao/uEntradaDoSistema.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "server/dfe/uDFePendentes.h"
#include "server/dfe/uPexoEntrada.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uDestinoNfe.h"
#include "xml2txt/uNfeView.h"
#include "xml2txt/uProvaNfeRecebida.h"

namespace {

// The width FormataNsu pads to and the longest text LeNsu accepts; fifteen digits fit an int64
// with room to spare, so the conversion cannot overflow.
constexpr int kDigitosNsu = 15;

// An NSU as a number; false when it is not one of at most 15 digits.
bool LeNsu(const std::string& texto, std::int64_t& nsu) {
  // On a false return `nsu` keeps the value it had, so callers set it beforehand.
  const std::string limpo = Apara(texto);
  if (limpo.size() > kDigitosNsu || !SoDigitos(limpo)) return false;
  nsu = std::strtoll(limpo.c_str(), nullptr, 10);
  return true;
}

std::string FormataNsu(std::int64_t nsu) {
  std::string texto = std::to_string(nsu);
  // 1234 becomes 000000000001234: eleven zeros and four digits. The min keeps the unsigned
  // subtraction from wrapping when the number is already longer than the width.
  return std::string(kDigitosNsu - std::min<std::size_t>(texto.size(), kDigitosNsu), '0') + texto;
}

// ULTIMO_NSU as text, whatever type the column gives it.
std::string TextoNsu(const TValor& valor) {
  // A numeric column goes through an integer, so the text has no decimal point or exponent that
  // LeNsu would reject.
  if (valor.Tipo() == ftInteger || valor.Tipo() == ftFloat) return std::to_string(valor.AsLargeInt());
  return valor.AsString();
}

// Characters `inicio` (from 1) to `fim` of the key as a number; 0 when they
// are not one.
std::int64_t NumeroDaChave(const std::string& chave, std::size_t inicio, std::size_t fim) {
  // Positions count from 1 and include both ends: 26 to 34 is substr(25, 9), nine digits. With
  // "000001234" there the result is 1234.
  if (chave.size() < fim) return 0;
  const std::string parte = chave.substr(inicio - 1, fim - inicio + 1);
  return SoDigitos(parte) ? std::strtoll(parte.c_str(), nullptr, 10) : 0;
}

double ValorDocumento(const std::string& vNF) {
  char* fim = nullptr;
  // The number must take up the whole text: "12abc" stops at the "a" and counts as 0, as an empty
  // text does.
  const double valor = std::strtod(vNF.c_str(), &fim);
  return vNF.empty() || *fim != '\0' ? 0 : valor;
}

// Date and time of dhEmi as written (the UTC offset is left out); now when
// they cannot be read.
TDateTime DataEmissao(const std::string& dhEmi) {
  // Nineteen characters are exactly yyyy-mm-ddThh:nn:ss; a shorter text is not even tried.
  if (dhEmi.size() >= 19)
    if (const std::optional<TDateTime> data = IsoToDateTime(dhEmi.substr(0, 19))) return *data;
  return Now();
}

// Adds the four names kOndeRegistro binds. Statements on the register start from these and append
// their own columns.
void ParametrosEmpresaChave(TParams& params, const TRequisicaoAndamento& empresa, const std::string& chave) {
  params.Add("CNPJ").SetAsString(empresa.emitente);
  params.Add("ID_SERVER").SetAsString(empresa.idServer);
  params.Add("ID_INSTANCIA").SetAsString(empresa.idInstancia);
  params.Add("CHAVE_NFE").SetAsString(chave);
}

// STATUS_DOCTO of a received NF-e its issuer cancelled: cSitNFe 3, as a
// summary of a cancelled NF-e has it.
constexpr const char* kSituacaoCancelada = "3";

// NFE_DOWNLOAD of a register row whose whole NF-e came: delivered into the
// entry folder, or refused (not proved, or not addressed to the company).
// Either way it is handled: a later copy of the key is only logged.
constexpr const char* kNfeEntregue = "S";
constexpr const char* kNfeRecusada = "R";

// The first child element of `pai` named `nome`; null when none.
const xmlNode* Filho(const xmlNode* pai, const char* nome) {
  // Looks at direct children only, and skips the text nodes that white space between elements
  // produces. An element of the same name deeper in the tree is not found.
  for (const xmlNode* filho = pai->children; filho; filho = filho->next)
    if (filho->type == XML_ELEMENT_NODE && ElementoDeNome(filho, nome)) return filho;
  return nullptr;
}

constexpr const char* kOndeRegistro =
    " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA and CHAVE_NFE = :CHAVE_NFE";

}  // namespace

// Blank or malformed text starts from zero, written as fifteen zeros, rather than stopping the
// company.
std::string NsuInicial(const std::string& ultimoNsu) {
  std::int64_t nsu = 0;
  if (!LeNsu(ultimoNsu, nsu)) nsu = 0;
  return FormataNsu(nsu);
}

// Serves one company, or with an empty `pEmpresa` all that the query returns, in CNPJ order. A
// failed result of one company does not keep the next from being served; only the first failure is
// handed back.
TResultadoOperacao TPexoMonitorDF::ExecutaDFe(const std::string& pEmpresa) {
  if (!BaseConfiguracao())
    throw EErroPexo(TCodigoPexo::cpDocumentosRecebidos, "Monitor de DF-e sem conexão com o banco de configuração");
  TConexao& banco = *BaseConfiguracao();
  // LeEmpresa and the loop below read these columns by position, so a column added or moved here
  // changes the indexes there. The inner join leaves out a company whose AUT_DFE names no row of
  // QZEV_WEBSERVICE.
  std::string sql =
      "select E.COD_UF, E.CNPJ, E.PATH_ENTRADA, E.ULTIMO_NSU, E.AMBIENTE_DFE, E.ID_SERVER, E.ID_INSTANCIA,"
      " E.DFE_AUTOMATICO, E.DFE_RAIZ_CNPJ, W.PRO_NFEDISTRIBUICAODFE, W.PRO_NFEDISTRIBUICAODFE_VER,"
      " W.HOM_NFEDISTRIBUICAODFE, W.HOM_NFEDISTRIBUICAODFE_VER"
      " from QZEV_EMPRESAS E inner join QZEV_WEBSERVICE W on W.COD_WEBSERVICE = E.AUT_DFE";
  TParams params;
  if (!pEmpresa.empty()) {
    // The CNPJ is bound, not written into the text, and the parameter exists only when the clause
    // does.
    sql += " where E.CNPJ = :CNPJ";
    params.Add("CNPJ").SetAsString(pEmpresa);
  }
  sql += " order by E.CNPJ";
  const TResultado empresas = banco.Consulta(CompatibilizaBanco(sql, banco.Tipo()), params);

  TResultadoOperacao resultado{.sucesso = true};
  for (const std::vector<TValor>& linha : empresas.linhas) {
    TResultadoOperacao daEmpresa = ServeEmpresa(LeEmpresa(linha), linha[3]);
    // The first failure stands; until one, the last company's answer.
    if (resultado.sucesso) resultado = std::move(daEmpresa);
  }
  return resultado;
}

// Builds the company's working data from one row of the ExecutaDFe query. ULTIMO_NSU, column 3, is
// not taken here; ServeEmpresa receives it separately.
TPexoMonitorDF::TEmpresaDFe TPexoMonitorDF::LeEmpresa(const std::vector<TValor>& linha) const {
  TEmpresaDFe empresa{.contexto = Contexto()};
  empresa.ambienteDFe = linha[4].AsInteger();
  // Environment 1 takes the production address and version, columns 9 and 10; any other value
  // takes 11 and 12.
  const bool producao = empresa.ambienteDFe == 1;
  empresa.versaoDFe = linha[producao ? 10 : 12].AsString();
  empresa.url = linha[producao ? 9 : 11].AsString();
  empresa.codigoUf = linha[0].AsInteger();
  empresa.dfeAutomatico = linha[7].AsString() == "S";
  empresa.dfeRaiz = linha[8].AsString() == "S";
  empresa.pastaEntrada = linha[2].AsString();
  // Never the certificate of the company before: none when none is loaded.
  TRequisicaoAndamento& registro = empresa.contexto.requisicao;
  // Emptied first, so nothing of the request already in the caller's context passes into this
  // company's.
  registro = {};
  registro.emitente = linha[1].AsString();
  registro.idServer = linha[5].AsString();
  registro.idInstancia = linha[6].AsString();
  // Looked up through the record just filled, so it has to come after the company's fields are
  // set.
  empresa.contexto.certificado = BuscaCertificado(registro.Empresa());
  return empresa;
}

// Runs one company's pass in a fixed order: interrupted deliveries, the folder check, documents
// kept earlier, then new answers. A failure in one of the first two steps means no request is made
// at all.
TResultadoOperacao TPexoMonitorDF::ServeEmpresa(const TEmpresaDFe& empresa, const TValor& ultimoNsu) {
  std::string nsu = NsuInicial(TextoNsu(ultimoNsu));
  GravaLog("Inicio de processamento de DF-e para a empresa: [" + empresa.Cnpj() + "]");
  GravaLog("   Último NSU consultado: [" + nsu + "]");
  TResultadoOperacao resultado{.sucesso = true};
  if (TResultadoOperacao entregas = ConcluiEntregasInterrompidas(empresa); !entregas.sucesso) {
    resultado = std::move(entregas);
  } else if (const std::optional<std::string> falta = FaltaPastaEntrada(empresa)) {
    // An answer taken is never asked for again, so none is asked for
    // while its NF-e could not be delivered.
    const std::string texto = kTextoDocumentosRecebidos + *falta;
    GravaLog(CodigoTexto(TCodigoPexo::cpDocumentosRecebidos) + " - " + texto);
    resultado = Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  } else {
    TCotaPassagem cota;
    // What earlier passes kept and could not handle (a failure, a stop)
    // comes before anything new.
    resultado = TrataPendentesAnteriores(empresa, cota);
    // The cap ends the pass even if the service keeps announcing more. What remains is picked up
    // next time from the stored ULTIMO_NSU.
    for (int vez = 1; vez <= kMaximoRespostasPorPassagem; ++vez) {
      // Checked again before each request, since documents of the answer just handled may have
      // failed and stayed in the table.
      if (TResultadoOperacao cabe = CabemPendentes(empresa); !cabe.sucesso) {
        if (resultado.sucesso) resultado = std::move(cabe);
        break;
      }
      TRespostaDFe resposta = BuscaDFe(empresa, nsu);
      TResultadoOperacao daResposta = std::move(resposta.resultado);
      // An empty NSU means there is nothing to store: the request failed, or the service gave a
      // code that moves no NSU. In the second case the result may be a success carrying that code.
      if (resposta.ultimoNsu.empty()) {
        if (resultado.sucesso) resultado = std::move(daResposta);
        break;
      }
      // Stored before any document is touched. If storing fails, none is handled, and ULTIMO_NSU
      // still points before this answer.
      if (TResultadoOperacao guardada = GuardaResposta(empresa, resposta); !guardada.sucesso) {
        if (resultado.sucesso) resultado = std::move(guardada);
        break;
      }
      // The answer is handled whole: what fails of a document stays kept
      // and the others go on, for the answer is never asked again.
      for (const TDocumentoPendente& documento : resposta.documentos)
        if (TResultadoOperacao tratado = TrataPendente(empresa, documento, cota); !tratado.sucesso && daResposta.sucesso)
          daResposta = std::move(tratado);
      // Read before daResposta may be moved away below. One failed document is enough to stop
      // further requests in this pass, although the rest of its answer was handled.
      const bool continua = daResposta.sucesso && resposta.haMais;
      // The first failure stands; until one, the last answer.
      if (resultado.sucesso) resultado = std::move(daResposta);
      if (!continua) break;
      if (!CabeOutraResposta(cota)) {
        GravaLog("Limite da passagem atingido (" + std::to_string(cota.ciencias) + " ciências da operação, " +
                 std::to_string(cota.bytes) + " bytes na pasta de entrada): os documentos após o NSU [" +
                 resposta.ultimoNsu + "] ficam para a próxima passagem");
        break;
      }
      // The rest is asked for at once, from where this answer ended.
      nsu = resposta.ultimoNsu;
    }
  }
  GravaLog("Fim de processamento de DF-e para a empresa: [" + empresa.Cnpj() + "]");
  return resultado;
}

// Wraps the table's function of the same name, reached with the leading `::`, and turns its
// exceptions into a failed result so that ServeEmpresa can end the pass in order.
TResultadoOperacao TPexoMonitorDF::GuardaResposta(const TEmpresaDFe& empresa, const TRespostaDFe& resposta) {
  try {
    std::int64_t ultimo = 0;
    // The text was written by FormataNsu, so it reads back as the same number.
    LeNsu(resposta.ultimoNsu, ultimo);
    ::GuardaResposta(*BaseConfiguracao(), empresa.Registro(), ultimo, resposta.documentos);
    return {.sucesso = true};
  } catch (const std::exception& e) {
    const std::string texto = std::string("Erro ao atualizar cadastro da empresa com último NSU -> ") + e.what();
    GravaLog(texto);
    return Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
}

// Handles one kept document and then deletes its row. The two steps have separate catches: when
// handling throws, the row stays for the next pass, and when only the delete fails, the work
// itself is already done.
TResultadoOperacao TPexoMonitorDF::TrataPendente(const TEmpresaDFe& empresa, const TDocumentoPendente& documento,
                                                  TCotaPassagem& cota) {
  // TrataDocumento uses the NSU only as text for the log, so it gets the padded form.
  const std::string nsu = FormataNsu(documento.nsu);
  try {
    TrataDocumento(empresa, documento.schema, nsu, documento.docZip, cota);
  } catch (const std::exception& e) {
    const std::string texto = kTextoDocumentosRecebidos + std::string(e.what());
    GravaLog(CodigoTexto(TCodigoPexo::cpDocumentosRecebidos) + " - " + texto + " - NSU: [" + nsu + "] - Schema: [" +
             ValorParaLog(documento.schema) + "] não tratado (pendente para a próxima passagem)");
    return Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
  // Handling a document again changes nothing (the register knows it):
  // one handled whose row could not go is handled again, never lost.
  try {
    RemovePendente(*BaseConfiguracao(), empresa.Registro(), documento.nsu);
    return {.sucesso = true};
  } catch (const std::exception& e) {
    const std::string texto = "Erro ao remover documento pendente tratado - NSU: [" + nsu + "] -> " + e.what();
    GravaLog(texto);
    return Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
}

// Goes through the company's backlog in NSU order, on the same quota as the new answers, so what
// is delivered here leaves less room for further requests. A failed document does not stop the
// ones after it.
TResultadoOperacao TPexoMonitorDF::TrataPendentesAnteriores(const TEmpresaDFe& empresa, TCotaPassagem& cota) {
  TConexao& banco = *BaseConfiguracao();
  TResultadoOperacao resultado{.sucesso = true};
  try {
    const std::vector<std::int64_t> nsus = NsusPendentes(banco, empresa.Registro());
    // Returns before the log line, so a pass without a backlog writes nothing about one.
    if (nsus.empty()) return resultado;
    GravaLog("   Documentos pendentes de passagens anteriores: [" + std::to_string(nsus.size()) + "]");
    for (const std::int64_t nsu : nsus) {
      const std::optional<TDocumentoPendente> documento = LePendente(banco, empresa.Registro(), nsu);
      // The list was read earlier; a row gone since then is simply passed over.
      if (!documento) continue;
      if (TResultadoOperacao tratado = TrataPendente(empresa, *documento, cota); !tratado.sucesso && resultado.sucesso)
        resultado = std::move(tratado);
    }
  } catch (const std::exception& e) {
    // Reached when the list or a document cannot be read, as TrataPendente reports its own
    // failures as results. The rest of the backlog waits, and an earlier failure keeps its place
    // as the result.
    const std::string texto = std::string(kTextoDocumentosRecebidos) + "documentos pendentes não lidos -> " + e.what();
    GravaLog(CodigoTexto(TCodigoPexo::cpDocumentosRecebidos) + " - " + texto);
    if (resultado.sucesso) resultado = Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
  return resultado;
}

// Tells whether one more request may be made. Both a refusal and a read error come back as
// failures, and ServeEmpresa ends its loop on either.
TResultadoOperacao TPexoMonitorDF::CabemPendentes(const TEmpresaDFe& empresa) {
  // A request is made only while its answer's documents can be kept: what
  // the company keeps stays within one answer's documents and the bytes of
  // one pass, the new answer's aside.
  try {
    const TPendenciasDFe pendencias = Pendencias(*BaseConfiguracao(), empresa.Registro());
    // Both limits are strict: a backlog that reaches either one stops the requests until documents
    // are handled and their rows removed.
    if (pendencias.documentos < kMaximoDocumentosPendentes &&
        static_cast<std::uintmax_t>(pendencias.bytes) < kMaximoBytesPendentes)
      return {.sucesso = true};
    const std::string texto = std::string(kTextoDocumentosRecebidos) + "[" + std::to_string(pendencias.documentos) +
                              "] documentos pendentes (" + std::to_string(pendencias.bytes) +
                              " bytes), nenhuma consulta até que sejam tratados";
    GravaLog(CodigoTexto(TCodigoPexo::cpDocumentosRecebidos) + " - " + texto);
    return Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  } catch (const std::exception& e) {
    // Without the table no answer could be kept: nothing is asked.
    const std::string texto = std::string(kTextoDocumentosRecebidos) + "documentos pendentes não lidos -> " + e.what();
    GravaLog(CodigoTexto(TCodigoPexo::cpDocumentosRecebidos) + " - " + texto);
    return Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
}

// Acknowledgements are reserved ahead, as each document of the next answer could be a summary that
// adds one. Were the limits 50 documents and 200 acknowledgements, a count of 150 would pass and
// 151 would not. Bytes are known only after delivery, so the last answer may carry them beyond
// their limit.
bool TPexoMonitorDF::CabeOutraResposta(const TCotaPassagem& cota) {
  return cota.ciencias + kMaximoDocumentosPorResposta <= kMaximoCienciasPorPassagem &&
         cota.bytes < kMaximoBytesPorPassagem;
}

// Makes one request and reads the answer without storing anything. `ultimoNsu` is filled only when
// the answer may be stored, and that is what ServeEmpresa goes by. Errors while connecting or
// reading become a failed result.
TPexoMonitorDF::TRespostaDFe TPexoMonitorDF::BuscaDFe(const TEmpresaDFe& empresa, const std::string& nsuInicial) {
  TRespostaDFe resposta;
  const distDFeInt_v100::IXMLDistDFeInt pedido = distDFeInt_v100::NewdistDFeInt();
  pedido.SetVersao(empresa.versaoDFe);
  pedido.SetTpAmb(std::to_string(empresa.ambienteDFe));
  pedido.SetCUFAutor(std::to_string(empresa.codigoUf));
  pedido.SetCNPJ(empresa.Cnpj());
  pedido.DistNSU().SetUltNSU(nsuInicial);
  const std::string xml = pedido.GetXML();
  try {
    GravaLog("Conectando ao WS de DF-e.");
    TWebService webService;
    webService.SetEndereco(TColunaWeb::NfeDistribuicaoDFe, empresa.url);
    const TConversaSefaz sefaz(webService, ::CanalSefaz(empresa.contexto));
    const TRespostaSefaz sefazDisse = sefaz.DistribuicaoDFe(xml);
    GravaLog("Conexão estabelecida.");
    // Read in the tree the conversation read it in, never parsed again.
    const TXmlLido& lido = *sefazDisse.Arvore;
    // The node belongs to the tree in sefazDisse, as do the docZip nodes collected below, so
    // sefazDisse must outlive their use.
    const xmlNode* retorno = sefazDisse.Raiz;
    // Both the name and the NF-e namespace must match; an element of the same name from elsewhere
    // is refused like any other answer.
    if (!ElementoDeNome(retorno, "retDistDFeInt") || !retorno->ns ||
        xmlStrcmp(retorno->ns->href, reinterpret_cast<const xmlChar*>(nfedom::kNFeNamespace)) != 0)
      throw std::runtime_error("a resposta não é um retDistDFeInt");
    const std::string ultNsu = lido.TextoDe(Filho(retorno, "ultNSU"));
    const std::string maxNsu = lido.TextoDe(Filho(retorno, "maxNSU"));
    GravaLog("   Último NSU respondido: [" + ValorParaLog(ultNsu) + "]");
    GravaLog("   Maior NSU cadastrado:  [" + maxNsu + "]");
    GravaLog("Retorno: [" + sefazDisse.CStat.Texto() + " - " + sefazDisse.XMotivo + "]");
    // A success here means the service answered, not that it found anything; its code and text
    // travel with the result.
    resposta.resultado = {.sucesso = true, .cStat = sefazDisse.CStat, .xMotivo = sefazDisse.XMotivo};
    // Inside this block `pedido` is the NSU asked for, as a number, and hides the request object
    // declared above.
    std::int64_t ultimo = 0, pedido = 0;
    const bool temUltimo = LeNsu(ultNsu, ultimo);
    // Never below the NSU asked: an answer that names a lower one (a 656
    // may say 0) leaves it, or the next request would be refused as well.
    if (temUltimo && LeNsu(nsuInicial, pedido) && ultimo < pedido) {
      GravaLog("   Último NSU respondido abaixo do consultado: mantido [" + nsuInicial + "]");
      ultimo = pedido;
    }
    // The service wants the next request to start at the ultNSU it gave:
    // with nothing new (137), and when it refused one that did not (656).
    if (sefazDisse.CStat == TCodigoSefaz::csNenhumDocumento || sefazDisse.CStat == TCodigoSefaz::csConsumoIndevido) {
      // Returned without documents, so GuardaResposta then moves only ULTIMO_NSU. If ultNSU could
      // not be read, the field stays empty and nothing is stored.
      if (temUltimo) resposta.ultimoNsu = FormataNsu(ultimo);
      return resposta;
    }
    // For any other code the NSU stays empty: ServeEmpresa stores nothing and ends the pass with
    // the service's code as the answer.
    if (sefazDisse.CStat != TCodigoSefaz::csDocumentosLocalizados) return resposta;

    std::vector<const xmlNode*> lote;
    if (const xmlNode* docZips = Filho(retorno, "loteDistDFeInt"))
      for (const xmlNode* docZip = docZips->children; docZip; docZip = docZip->next)
        if (docZip->type == XML_ELEMENT_NODE && ElementoDeNome(docZip, "docZip")) lote.push_back(docZip);
    // More than the schema allows is no answer of the service: none of it
    // is acted on.
    if (lote.size() > static_cast<std::size_t>(kMaximoDocumentosPorResposta))
      throw EErroPexo(TCodigoPexo::cpDocumentosRecebidos,
                      "resposta recusada: [" + std::to_string(lote.size()) +
                          "] documentos (docZip), acima dos " + std::to_string(kMaximoDocumentosPorResposta) +
                          " que uma resposta pode trazer - o último NSU não foi alterado");
    // Each document is kept under its NSU until handled; one without an
    // NSU is no document of the distribution.
    for (const xmlNode* docZip : lote) {
      const std::string nsuDoDocumento = AtributoXml(docZip, "NSU"), schema = AtributoXml(docZip, "schema");
      std::int64_t numero = 0;
      // The NSU is part of the row's key in the table, so a document without a readable one could
      // not be kept or found again.
      if (!LeNsu(nsuDoDocumento, numero)) {
        GravaLog("Documento recebido ignorado - NSU: [" + ValorParaLog(nsuDoDocumento) + "] - Schema: [" +
                 ValorParaLog(schema) + "] -> NSU inválido");
        continue;
      }
      resposta.documentos.push_back({.nsu = numero, .schema = schema, .docZip = lido.TextoDe(docZip)});
    }
    // The NSU is set only after the whole batch was collected. An exception anywhere above leaves
    // it empty, and the caller then ignores the documents gathered so far.
    std::int64_t maximo = 0;
    // With no readable ultNSU the last accepted document's NSU stands in for it, and with no
    // document either the answer is not stored.
    if (temUltimo)
      resposta.ultimoNsu = FormataNsu(ultimo);
    else if (!resposta.documentos.empty())
      resposta.ultimoNsu = FormataNsu(resposta.documentos.back().nsu);
    // With ultNSU 150 and maxNSU 200 there is more to ask for; with both at 200 there is not. An
    // unreadable value on either side counts as no more.
    resposta.haMais = temUltimo && LeNsu(maxNsu, maximo) && ultimo < maximo;
  } catch (const std::exception& e) {
    const std::string texto = kTextoDocumentosRecebidos + std::string(e.what());
    GravaLog(CodigoTexto(TCodigoPexo::cpDocumentosRecebidos) + " - " + texto);
    resposta.resultado = Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
  return resposta;
}

// Sorts a document by its schema name and passes it on as a whole NF-e, an event or a summary. A
// normal return lets TrataPendente delete the kept row, even when the document was only logged or
// is of another kind; an exception leaves the row in place.
void TPexoMonitorDF::TrataDocumento(const TEmpresaDFe& empresa, const std::string& schema, const std::string& nsu,
                                    const std::string& docZip, TCotaPassagem& cota) {
  // The schema name is searched for these parts, not compared whole, so the version that follows
  // the underscore does not matter.
  const bool completo = Contem(schema, "procNFe_");
  const bool evento = Contem(schema, "resEvento_") || Contem(schema, "procEventoNFe_");
  if (!completo && !evento && !Contem(schema, "resNFe_")) return;  // other kinds are not ours
  // What can never be read is logged and passed over: asking again would
  // give the same bytes.
  const auto ignorado = [&](const std::string& motivo) {
    GravaLog("Documento recebido ignorado - NSU: [" + ValorParaLog(nsu) + "] - Schema: [" + ValorParaLog(schema) +
             "] -> " + ValorParaLog(motivo));
  };
  std::string xml;
  nfedom::DocumentPtr documento;
  try {
    xml = DescomprimeDocumento(docZip);
    if (evento) {
      const TXmlLido lido(xml);
      if (!lido.Lido()) return ignorado(lido.Falha());
      return TrataEvento(empresa, lido, schema, nsu);
    }
    // The tree is parsed once, and the same one serves the trial read here and the handler below.
    documento = nfedom::ParseDocument(xml);
    if (completo)
      procNFe_v310::GetnfeProc(documento);
    else
      resNFe_v100::GetresNFe(documento);
  } catch (const std::exception& e) {
    return ignorado(e.what());
  }
  // Called outside the try above, so what a delivery or a register update throws is not taken for
  // an unreadable document but reaches TrataPendente.
  if (completo) return EntregaNfe(empresa, xml, documento, nsu, cota);
  AtualizaDFe(empresa, resNFe_v100::GetresNFe(documento), nsu, cota);
}

// Marks a registered NF-e as cancelled by its issuer. It only updates: a cancellation for a key
// the company has no row for creates none and is logged.
void TPexoMonitorDF::TrataEvento(const TEmpresaDFe& empresa, const TXmlLido& evento, const std::string& schema,
                                 const std::string& nsu) {
  if (evento.Valor("tpEvento") != kTipoEventoCancelamento) return;  // the other events change nothing of the register
  // A whole event carries SEFAZ's answer to it (its code and protocol); a
  // summary is of a registered one, with its protocol.
  const xmlNode* retorno = evento.Elemento("retEvento");
  // The key of the cancelled NF-e, which together with the company picks the register row.
  const std::string chave = evento.Valor("chNFe");
  const std::string rotulo = "NF-e: [" + ValorParaLog(chave) + "] - NSU: [" + ValorParaLog(nsu) + "] - Protocolo: [" +
                             ValorParaLog(evento.Valor(retorno ? retorno : evento.Raiz(), "nProt")) + "]";
  if (!ChaveAcessoValida(chave)) {
    GravaLog("Cancelamento ignorado: chave de acesso inválida (deve ter 44 dígitos) - " + rotulo);
    return;
  }
  // The code of a registered event is the default, used for a summary and for a retEvento whose
  // cStat is not a number.
  int codigo = TCodigoStatus(TCodigoSefaz::csEventoVinculado).Numero();
  if (retorno) codigo = NumeroDosDigitos(evento.Valor(retorno, "cStat")).value_or(codigo);
  TConexao& banco = *BaseConfiguracao();
  TParams params;
  ParametrosEmpresaChave(params, empresa.Registro(), chave);
  params.Add("STATUS_DOCTO").SetAsString(kSituacaoCancelada);
  params.Add("STATUS_EVENTO").SetAsInteger(codigo);
  params.Add("ULTIMO_EVENTO").SetAsString(kTipoEventoCancelamento);
  std::int64_t linhas = 0;
  try {
    linhas = banco.Executa(CompatibilizaBanco("update QZEV_DESTDFE set STATUS_DOCTO = :STATUS_DOCTO,"
                                              " STATUS_EVENTO = :STATUS_EVENTO, ULTIMO_EVENTO = :ULTIMO_EVENTO" +
                                                  std::string(kOndeRegistro),
                                              banco.Tipo()),
                           params);
  } catch (const std::exception& e) {
    GravaLog("Erro ao registrar cancelamento de docto destinado para " + rotulo + " -> " + e.what());
    throw;
  }
  // The row count is the only sign that the key was unknown, since an update that matches nothing
  // is not an error.
  if (linhas == 0) {
    GravaLog("Cancelamento de NF-e não registrada ignorado - Schema: [" + ValorParaLog(schema) + "] - " + rotulo);
    return;
  }
  GravaLog("NF-e recebida cancelada pelo emitente - Schema: [" + ValorParaLog(schema) + "] - " + rotulo);
}

// Registers a summary. A new key gets a row waiting for its NF-e and, when the company has this
// turned on, an acknowledgement request; a known key only has its data refreshed. A summary with a
// bad key or an issuer not accepted is passed over without an error.
void TPexoMonitorDF::AtualizaDFe(const TEmpresaDFe& empresa, const resNFe_v100::IXMLResNFe& resumo,
                                 const std::string& pNSU, TCotaPassagem& cota) {
  const std::string chNFe = resumo.ChNFe();
  const std::string xNome = resumo.XNome();
  const std::string rotulo = "NF-e: [" + ValorParaLog(chNFe) + "] - NSU: [" + ValorParaLog(pNSU) +
                             "]  - Fornecedor: [" + ValorParaLog(xNome) + "]";
  GravaLog("Schema: [resNFe] - " + rotulo);
  // The key is a column the monitor's manifestation requests are made of:
  // anything but 44 digits never reaches the register.
  if (!ChaveAcessoValida(chNFe)) {
    GravaLog("Resumo ignorado: chave de acesso inválida (deve ter 44 dígitos) - " + rotulo);
    return;
  }
  // The layout gives the issuer either a CNPJ or a CPF, so joining the two yields the one that is
  // present.
  const std::string emitente = resumo.CNPJ() + resumo.CPF();
  if (!EmitenteAceito(empresa, emitente)) return;

  TConexao& banco = *BaseConfiguracao();
  // Shared by the update and the insert, so both write the same values for the same columns.
  const auto preenche = [&](TParams& params) {
    ParametrosEmpresaChave(params, empresa.Registro(), chNFe);
    // In the access key, characters 23 to 25 are the series and 26 to 34 the number, so neither
    // has to come from the summary's own fields.
    params.Add("NRO_DOCUMENTO").SetAsInteger(NumeroDaChave(chNFe, 26, 34));
    params.Add("SERIE_DOCUMENTO").SetAsInteger(NumeroDaChave(chNFe, 23, 25));
    params.Add("VAL_DOCUMENTO").SetAsFloat(ValorDocumento(resumo.VNF()));
    params.Add("DT_EMISSAO").SetAsDateTime(DataEmissao(resumo.DhEmi()));
    params.Add("STATUS_DOCTO").SetAsString(resumo.CSitNFe());
    params.Add("CNPJ_EMITENTE").SetAsString(emitente);
    params.Add("IE_EMITENTE").SetAsString(resumo.IE());
    params.Add("RAZAO_SOCIAL").SetAsString(LimpaCaracterInvalido(xNome, "", false));
    params.Add("AMBIENTE").SetAsInteger(empresa.ambienteDFe);
  };
  bool reconhecido = false;
  try {
    // The row and its acknowledgement together: a failure leaves neither,
    // and the summary is registered (and acknowledged) when asked again.
    EmTransacao(banco, [&] {
      // `novo` is decided inside the transaction, together with the write that depends on it.
      reconhecido = false;
      TParams chave;
      ParametrosEmpresaChave(chave, empresa.Registro(), chNFe);
      const bool novo =
          banco.Consulta(CompatibilizaBanco("select CHAVE_NFE from QZEV_DESTDFE" + std::string(kOndeRegistro),
                                            banco.Tipo()),
                         chave)
              .linhas.empty();
      TParams params;
      preenche(params);
      if (!novo) {
        // NFE_DOWNLOAD is left out on purpose of the key's state: a summary that comes again must
        // not reopen an NF-e already delivered or refused.
        banco.Executa(CompatibilizaBanco(
                          "update QZEV_DESTDFE set NRO_DOCUMENTO = :NRO_DOCUMENTO,"
                          " SERIE_DOCUMENTO = :SERIE_DOCUMENTO, VAL_DOCUMENTO = :VAL_DOCUMENTO,"
                          " DT_EMISSAO = :DT_EMISSAO, STATUS_DOCTO = :STATUS_DOCTO,"
                          " CNPJ_EMITENTE = :CNPJ_EMITENTE, IE_EMITENTE = :IE_EMITENTE,"
                          " RAZAO_SOCIAL = :RAZAO_SOCIAL, AMBIENTE = :AMBIENTE" +
                              std::string(kOndeRegistro),
                          banco.Tipo()),
                      params);
        // Leaves the transaction body only. A known key is never acknowledged a second time, and
        // the quota stays as it was.
        return;
      }
      // "N" is the state AguardandoDownload looks for; without it the whole NF-e would never be
      // delivered.
      params.Add("NFE_DOWNLOAD").SetAsString("N");
      banco.Executa(CompatibilizaBanco(
                        "insert into QZEV_DESTDFE (CNPJ, ID_SERVER, ID_INSTANCIA, CHAVE_NFE, NRO_DOCUMENTO,"
                        " SERIE_DOCUMENTO, VAL_DOCUMENTO, DT_EMISSAO, STATUS_DOCTO, CNPJ_EMITENTE, IE_EMITENTE,"
                        " RAZAO_SOCIAL, AMBIENTE, NFE_DOWNLOAD) values (:CNPJ, :ID_SERVER, :ID_INSTANCIA,"
                        " :CHAVE_NFE, :NRO_DOCUMENTO, :SERIE_DOCUMENTO, :VAL_DOCUMENTO, :DT_EMISSAO,"
                        " :STATUS_DOCTO, :CNPJ_EMITENTE, :IE_EMITENTE, :RAZAO_SOCIAL, :AMBIENTE, :NFE_DOWNLOAD)",
                        banco.Tipo()),
                    params);
      if (!empresa.dfeAutomatico) return;
      // Queued through the same connection, inside the transaction that inserts the row.
      static_cast<void>(
          InsereEntradaDoSistema(banco, TextoCiencia(empresa, chNFe), empresa.Registro().Empresa()));
      reconhecido = true;
    });
  } catch (const std::exception& e) {
    GravaLog("Erro ao atualizar docto destinado para " + rotulo + " -> " + e.what());
    throw;
  }
  // Counted only once the transaction has ended without an error, so a failed registration uses up
  // no quota.
  if (reconhecido) ++cota.ciencias;
}

// Passes a whole NF-e through its checks from cheapest to dearest: issuer, key, register state,
// folder, proof, addressee. A document turned down before the register lookup is only logged; one
// that fails the proof or the addressee check also has its row marked as refused, and is not tried
// again.
void TPexoMonitorDF::EntregaNfe(const TEmpresaDFe& empresa, const std::string& pXml,
                                const nfedom::DocumentPtr& documento, const std::string& pNSU, TCotaPassagem& cota) {
  const procNFe_v310::IXMLTNfeProc nfe = procNFe_v310::GetnfeProc(documento);
  const std::string chave = nfe.ProtNFe().InfProt().ChNFe();
  const std::string fornecedor = nfe.NFe().InfNFe().Emit().XNome();
  const std::string rotulo = "NF-e: [" + ValorParaLog(chave) + "] - NSU: [" + ValorParaLog(pNSU) +
                             "] - Fornecedor: [" + ValorParaLog(fornecedor) + "]";
  // A key that is not the document's own never names a file or a register
  // row: what it names is not what was received.
  bool aceita = EmitenteAceito(empresa, nfe.NFe().InfNFe().Emit().CNPJ()) && ChaveAcessoValida(chave);
  if (aceita) {
    if (const std::optional<std::string> recusa = xml2txt::RecusaChaveDaNfe(xml2txt::NfeView(documento))) {
      GravaLog("NF-e recebida recusada: " + *recusa + " - " + rotulo);
      aceita = false;
    }
  }
  // Without a row at "N" the steps below are skipped, and only the closing log line is written.
  if (aceita && AguardandoDownload(empresa, chave)) {
    // Thrown rather than logged, so the document stays kept until the folder is back. The folder
    // was there when the pass began but may have gone since.
    if (const std::optional<std::string> falta = FaltaPastaEntrada(empresa))
      throw EErroPexo(TCodigoPexo::cpDocumentosRecebidos, *falta);
    // Proved as a file of the operator's is: SEFAZ's TLS says who answered,
    // never that the document is the one its issuer signed.
    const xml2txt::TProvaNfe prova =
        xml2txt::ProvaNfeRecebida(pXml, empresa.contexto.configuracao.arquivoAutoridadesTls);
    if (!prova.Aceita()) {
      GravaLog("NF-e recebida recusada: " + prova.motivo + " - " + rotulo);
      // Marked before returning, so later copies of this key skip the proof.
      AtualizaDownload(empresa, chave, kNfeRecusada);
    } else if (!xml2txt::NfeDestinadaA(*prova.nfe, empresa.Cnpj(), empresa.dfeRaiz)) {
      GravaLog("NF-e recebida não destinada à empresa [" + empresa.Cnpj() + "] (destinatário [" +
               ValorParaLog(xml2txt::DestinatarioDaNfe(*prova.nfe)) +
               "], sem autXML nem transportador da empresa): não entregue - " + rotulo);
      AtualizaDownload(empresa, chave, kNfeRecusada);
    } else {
      Entrega(empresa, pXml, *prova.nfe, chave, cota);
    }
  }
  GravaLog("Schema: [procNFe] - " + rotulo);
}

// Writes the XML and, if the conversion worked, the TXT into the entry folder in three steps:
// prepare the files, mark the row, publish. The mark sits in the middle because it is what
// ConcluiEntregasInterrompidas consults when a pass stopped before publishing.
void TPexoMonitorDF::Entrega(const TEmpresaDFe& empresa, const std::string& pXml, const xml2txt::NfeView& nfe,
                             const std::string& chave, TCotaPassagem& cota) {
  const TPexoEntrada conversor(empresa.contexto);
  std::vector<std::string> texto;
  TResultadoOperacao conversao;
  try {
    // The layout is read from the text, while the content comes from the view that was proved. An
    // exception here becomes a failed conversion, so the XML is still delivered without its TXT.
    conversao = conversor.Executa(nfe, xml2txt::LayoutDoTexto(pXml), texto);
  } catch (const std::exception& e) {
    conversao = Resultado(false, TCodigoPexo::cpMontagemXml, e.what());
  }
  const std::string copia = pXml + "\r\n";
  const std::string importado = conversao.sucesso ? xml2txt::ConteudoArquivoEntrada(texto) : std::string();
  // Counts both files: an XML of 10,000 bytes with a TXT of 4,000 gives 14,002, the two extra
  // bytes being the line end added to the copy.
  const std::uintmax_t tamanho = copia.size() + importado.size();
  xml2txt::TEntregaEntrada entrega(empresa.pastaEntrada, chave, Now(), FObservadorEntrega);
  try {
    // The copy first and the TXT, which the ERP imports, last.
    entrega.Prepara("_env.xml", copia);
    if (conversao.sucesso) entrega.Prepara("_env.txt", importado);
  } catch (const std::exception&) {
    // Drops whatever was already prepared before passing the error on. The row is still at "N", so
    // the kept document can be delivered in a later pass.
    entrega.Descarta();
    throw;
  }
  if (!conversao.sucesso)
    GravaLog("NF-e recebida sem TXT: [" + ValorParaLog(chave) + "] - " + conversao.cStat.Texto() + " - " +
             conversao.xMotivo);
  // If this throws, nothing is published.
  AtualizaDownload(empresa, chave, kNfeEntregue);
  // The observer is optional, and is told at the point where the row says delivered but the files
  // are not yet published.
  if (FObservadorEntrega) FObservadorEntrega(xml2txt::TPassoEntrega::Registrado, chave);
  entrega.Publica();
  // Added last, so a delivery that threw does not count against the quota.
  cota.bytes += tamanho;
}

// Returns the reason when the folder cannot be used, and nothing when it can. ServeEmpresa asks
// before any request, EntregaNfe again before each delivery.
std::optional<std::string> TPexoMonitorDF::FaltaPastaEntrada(const TEmpresaDFe& empresa) {
  // An empty setting is a missing folder, never the current or root one.
  std::error_code erro;
  // With the error code passed in, a path that cannot be examined counts as missing instead of
  // throwing.
  if (empresa.pastaEntrada.empty() || !std::filesystem::is_directory(empresa.pastaEntrada, erro))
    return "Pasta de entrada não encontrada: [" + empresa.pastaEntrada + "]";
  return std::nullopt;
}

// True only for a row at "N". A key the company never registered gives false, as does one already
// delivered or refused.
bool TPexoMonitorDF::AguardandoDownload(const TEmpresaDFe& empresa, const std::string& pChaveNfe) {
  TConexao& banco = *BaseConfiguracao();
  TParams params;
  ParametrosEmpresaChave(params, empresa.Registro(), pChaveNfe);
  params.Add("NFE_DOWNLOAD").SetAsString("N");
  return !banco
              .Consulta(CompatibilizaBanco("select CHAVE_NFE from QZEV_DESTDFE" + std::string(kOndeRegistro) +
                                               " and NFE_DOWNLOAD = :NFE_DOWNLOAD",
                                           banco.Tipo()),
                        params)
              .linhas.empty();
}

// Moves a row out of "N". The error is logged here with its key and thrown again, so the caller
// stops and the document stays kept.
void TPexoMonitorDF::AtualizaDownload(const TEmpresaDFe& empresa, const std::string& pChaveNfe,
                                      const char* situacao) {
  TConexao& banco = *BaseConfiguracao();
  TParams params;
  ParametrosEmpresaChave(params, empresa.Registro(), pChaveNfe);
  params.Add("NFE_DOWNLOAD").SetAsString(situacao);
  try {
    banco.Executa(CompatibilizaBanco("update QZEV_DESTDFE set NFE_DOWNLOAD = :NFE_DOWNLOAD" +
                                         std::string(kOndeRegistro),
                                     banco.Tipo()),
                  params);
  } catch (const std::exception& e) {
    GravaLog("Erro ao atualizar download para NF-e: [" + ValorParaLog(pChaveNfe) + "] -> " + e.what());
    throw;
  }
}

// Settles deliveries that an earlier pass prepared but did not get to publish. It runs before
// anything else for the company, and its failure ends the pass, so new files never mix with
// unsettled ones.
TResultadoOperacao TPexoMonitorDF::ConcluiEntregasInterrompidas(const TEmpresaDFe& empresa) {
  TConexao& banco = *BaseConfiguracao();
  // Answers in three ways for a key: nothing when the company has no such row, true when the row
  // says delivered, false for any other state.
  const auto entregue = [&](const std::string& chave) -> std::optional<bool> {
    TParams params;
    ParametrosEmpresaChave(params, empresa.Registro(), chave);
    const TResultado registro = banco.Consulta(
        CompatibilizaBanco("select NFE_DOWNLOAD from QZEV_DESTDFE" + std::string(kOndeRegistro), banco.Tipo()),
        params);
    if (registro.linhas.empty()) return std::nullopt;
    return registro.linhas[0][0].AsString() == "S";
  };
  try {
    // The shared function works through the folder and asks the lambda about the keys; the count
    // it returns is only used for the log.
    const int publicados = xml2txt::ConcluiEntregasInterrompidas(empresa.pastaEntrada, entregue);
    if (publicados > 0)
      GravaLog("Entregas interrompidas concluídas na pasta de entrada: [" + std::to_string(publicados) + "]");
    return {.sucesso = true};
  } catch (const std::exception& e) {
    const std::string texto =
        "Erro ao concluir entregas interrompidas na pasta de entrada [" + empresa.pastaEntrada + "] -> " + e.what();
    GravaLog(texto);
    return Resultado(false, TCodigoPexo::cpDocumentosRecebidos, texto);
  }
}

// Writes the text of an acknowledgement event for one key, in the semicolon-separated form the
// server takes as input. AtualizaDFe queues it for processing; nothing is sent from here.
std::string TPexoMonitorDF::TextoCiencia(const TEmpresaDFe& empresa, const std::string& chNFe) {
  // Dereferenced without a test: the event table must contain 210210, the code of "Ciência da
  // Operação".
  const TTipoEvento ciencia = *TipoEvento("210210");
  const TDateTime agora = Now();
  // In this format "nn" stands for the minutes, as "mm" is the month. The offset is taken from the
  // same instant as the time.
  const std::string dhEvento = FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", agora) + TimeZone(agora);
  // The event's Id is "ID", the six-digit type, the 44-digit key and the sequence "01": 54
  // characters. The type and the sequence appear again as fields of their own on that line and
  // have to agree with it.
  const std::string linhas[] = {
      "0000;1.00;EVENTO",
      "1000;000000000000001",
      "2000;1.00",
      "2100;ID210210" + chNFe + "01;" + std::to_string(empresa.codigoUf) + ";" +
          std::to_string(empresa.ambienteDFe) + ";" + Apara(empresa.Cnpj()) + ";" + Apara(chNFe) + ";" + dhEvento + ";210210;1;1.00",
      ciencia.registro + ";1.00;" + ciencia.Descricao(),
  };
  std::string texto;
  // The last line gets its line end too.
  for (const std::string& linha : linhas) texto += linha + "\r\n";
  return texto;
}

// Compares the first eight digits, the CNPJ root shared by a company's branches. 12345678000100
// and 12345678000200 have the same root, so a document from one to the other is accepted only when
// DFE_RAIZ_CNPJ is "S". An empty issuer does not throw, as substr from 0 is valid on an empty
// text.
bool TPexoMonitorDF::EmitenteAceito(const TEmpresaDFe& empresa, const std::string& documentoEmitente) {
  return empresa.dfeRaiz || documentoEmitente.substr(0, 8) != empresa.Cnpj().substr(0, 8);
}
