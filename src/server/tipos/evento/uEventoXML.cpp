#include "server/tipos/evento/uEventoXML.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/requisicao/uEventoSefaz.h"
#include "server/mensagens/uCamposExigidos.h"
#include "server/sefaz/uSefazSoap.h"

namespace {

using TValores = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kModeloEvento =
    "<evento versao=\"@VERSAO_EVENTO@\"><infEvento Id=\"@ID@\"><cOrgao>@ORGAO@</cOrgao><tpAmb>@AMBIENTE@</tpAmb>"
    "<CNPJ>@CNPJ@</CNPJ><chNFe>@CHAVE_NFE@</chNFe><dhEvento>@DATA_EVENTO@</dhEvento>"
    "<tpEvento>@TIPO_EVENTO@</tpEvento><nSeqEvento>@SEQUENCIA@</nSeqEvento><verEvento>@VERSAO_EVENTO@</verEvento>"
    "@DETALHE_EVENTO@</infEvento></evento>";

constexpr const char* kDetalheCartaCorrecao =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento><xCorrecao>@CORRECAO@</xCorrecao>"
    "<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro "
    "de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
    "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
    "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida."
    "</xCondUso></detEvento>";
constexpr const char* kDetalheCancelamento =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento><nProt>@PROTOCOLO@</nProt>"
    "<xJust>@JUSTIFICATIVA@</xJust></detEvento>";
constexpr const char* kDetalheDescricao =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento></detEvento>";
constexpr const char* kDetalheJustificativa =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento>"
    "<xJust>@JUSTIFICATIVA@</xJust></detEvento>";

// The lines an older cancellation request becomes.
const std::vector<std::string> kLinhasCancelamento = {
    "0000;@VERSAO@;EVENTO",
    "1000;000000000000001",
    "2000;@VERSAO@",
    "2100;ID110111@CHAVE_NFE@01;@ORGAO@;@AMBIENTE@;@CNPJ@;@CHAVE_NFE@;@DATA_EVENTO@;110111;1;@VERSAO@",
    "3100;@VERSAO@;Cancelamento;@PROTOCOLO@;@JUSTIFICATIVA@",
};

constexpr const char* kVersaoEvento = "1.00";

// The record each event type's detail is filled from, and its template
// (none: the type gets no detEvento).
struct TDetalheDoTipo {
  const char* registro = nullptr;
  const char* modelo = "";
};

TDetalheDoTipo DetalheDoTipo(const std::string& tipoEvento) {
  if (tipoEvento == "110110") return {"3000", kDetalheCartaCorrecao};
  if (tipoEvento == "110111") return {"3100", kDetalheCancelamento};
  if (tipoEvento == "210200") return {"3200", kDetalheDescricao};
  if (tipoEvento == "210210") return {"3300", kDetalheDescricao};
  if (tipoEvento == "210220") return {"3400", kDetalheJustificativa};
  if (tipoEvento == "210240") return {"3500", kDetalheJustificativa};
  return {};
}

// The fields of record 2100 every event fills its message with.
void ConfereEvento(const TRegistrosRequisicao& registros) {
  ConfereCampos(registros, {{"2100", "id", kFormaTexto},
                            {"2100", "tpAmb", kFormaAmbiente},
                            {"2100", "CNPJ_CPF", kFormaCnpjOuCpf},
                            {"2100", "chNFe", kFormaChaveAcesso},
                            {"2100", "dhtEvento", kFormaDataHora},
                            {"2100", "tpEvento", kFormaTipoEvento},
                            {"2100", "nSeqEvento", kFormaSequencia}});
}

// The fields each event type's detail needs (a denial's justification may
// be left empty).
void ConfereDetalhe(const TRegistrosRequisicao& registros, const std::string& tipoEvento) {
  if (tipoEvento == "110110")
    ConfereCampos(registros, {{"3000", "descEvento", kFormaTexto}, {"3000", "xCorrecao", kFormaTexto}});
  else if (tipoEvento == "110111")
    ConfereCampos(registros,
                  {{"3100", "descEvento", kFormaTexto}, {"3100", "nProt", kFormaProtocolo}, {"3100", "xJust", kFormaTexto}});
  else if (tipoEvento == "210200")
    ConfereCampos(registros, {{"3200", "descEvento", kFormaTexto}});
  else if (tipoEvento == "210210")
    ConfereCampos(registros, {{"3300", "descEvento", kFormaTexto}});
  else if (tipoEvento == "210220")
    ConfereCampos(registros, {{"3400", "descEvento", kFormaTexto}});
  else if (tipoEvento == "210240")
    ConfereCampos(registros, {{"3500", "descEvento", kFormaTexto}, {"3500", "xJust", kFormaTexto}});
}

// The lines after the first one of record `registro` (all of them when
// there is none).
std::vector<std::string> LinhasDepoisDe(const std::vector<std::string>& linhas, const std::string& registro) {
  const auto linha = std::find_if(linhas.begin(), linhas.end(),
                                  [&registro](const std::string& l) { return SeparaCampos(l, 1, ';') == registro; });
  return {linha == linhas.end() ? linhas.begin() : linha + 1, linhas.end()};
}

// The detEvento of the event's type, filled from its one detail record
// after the 2100: one before it has no effect, nor has a detail record of
// another type.
std::string DetalheEvento(const std::vector<std::string>& linhas, const std::string& tipoEvento) {
  const TDetalheDoTipo detalhe = DetalheDoTipo(tipoEvento);
  if (!detalhe.registro) return "";
  const TRegistrosRequisicao registros(LinhasDepoisDe(linhas, "2100"), QzevTxtEvento(), {{detalhe.registro}});
  ConfereDetalhe(registros, tipoEvento);
  const auto valor = [&](const char* campo) { return EscapaXml(registros.Valor(detalhe.registro, campo)); };
  std::string texto = PreencheMarcadores(detalhe.modelo, {{"@VERSAO_DETALHE@", kVersaoEvento},
                                                          {"@DESC_EVENTO@", valor("descEvento")},
                                                          {"@CORRECAO@", valor("xCorrecao")},
                                                          {"@PROTOCOLO@", valor("nProt")},
                                                          {"@JUSTIFICATIVA@", valor("xJust")}});
  // A denial of the operation without a reason carries no xJust.
  if (tipoEvento == "210220") texto = TrocaSemCaixa(texto, "<xJust></xJust>", "");
  return texto;
}

}  // namespace

void TEventoXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TEventoXML::MontaXml() {
  const bool cancelamento = !FMensagem.empty() && TipoServico(FMensagem.front()) == Numero(TTipoServico::Cancelamento);
  if (cancelamento) MontaXmlCancel();
  const TRegistrosRequisicao registros(FMensagem, QzevTxtEvento(), {{"2000"}, {"2100"}});
  ConfereEvento(registros);
  const auto campo = [&registros](const char* nome) { return registros.Valor("2100", nome); };
  const std::string tipoEvento = campo("tpEvento");
  const std::string detalhe = DetalheEvento(FMensagem, tipoEvento);
  if (!cancelamento) FVersao = registros.Valor("2000", "versao");

  SetChaveNfe(campo("chNFe"));
  // The author the company check compares is the one the message carries.
  SetEmitente(campo("CNPJ_CPF"));
  std::string modelo = kModeloEvento;
  // An author of 11 digits is a person: the element is CPF.
  if (Emitente().size() == 11 && SoDigitos(Emitente()))
    modelo = TrocaSemCaixa(modelo, "<CNPJ>@CNPJ@</CNPJ>", "<CPF>@CNPJ@</CPF>");
  const TAutorizadorDoEstado autorizador =
      LeWebService(EventoNaUF(tipoEvento) ? TConjuntoServicos::EventosUF : TConjuntoServicos::Eventos);
  const std::string orgao = autorizador.tipoAutorizador == 2 ? (tipoEvento == "110110" ? "90" : "91")
                                                             : std::to_string(autorizador.codigoUF);
  SetXml(PreencheMarcadores(modelo, {{"@ID@", EscapaXml(campo("id"))},
                                     {"@ORGAO@", orgao},
                                     {"@AMBIENTE@", EscapaXml(campo("tpAmb"))},
                                     {"@CNPJ@", EscapaXml(Emitente())},
                                     {"@CHAVE_NFE@", EscapaXml(ChaveNfe())},
                                     {"@DATA_EVENTO@", EscapaXml(campo("dhtEvento"))},
                                     {"@TIPO_EVENTO@", EscapaXml(tipoEvento)},
                                     {"@SEQUENCIA@", EscapaXml(campo("nSeqEvento"))},
                                     {"@VERSAO_EVENTO@", kVersaoEvento},
                                     {"@DETALHE_EVENTO@", detalhe}}));
}

void TEventoXML::MontaXmlCancel() {
  const TRegistrosRequisicao registros(FMensagem, QzevTxtCancelamento(), {{"0000"}, {"1100"}});
  ConfereCampos(registros, {{"1100", "tpAmb", kFormaAmbiente},
                            {"1100", "chNFe", kFormaChaveAcesso},
                            {"1100", "nProt", kFormaProtocolo},
                            {"1100", "xJust", kFormaTexto}});
  if (registros.Tem("0000"))
    FVersao = registros.Linha("0000").find("0000;4.00;") != std::string::npos ? "4.00" : "1.00";
  const auto campo = [&registros](const char* nome) { return registros.Valor("1100", nome); };
  const std::string chave = campo("chNFe");
  SetChaveNfe(chave);
  SetEmitente(chave.substr(6, 14));
  const TDateTime agora = Agora();
  const std::string orgao = LeWebService(TConjuntoServicos::EventosUF).tipoAutorizador == 2 ? "91" : chave.substr(0, 2);
  const TValores valores = {
      {"@VERSAO@", kVersaoEvento},
      {"@AMBIENTE@", campo("tpAmb")},
      {"@CNPJ@", Emitente()},
      {"@CHAVE_NFE@", chave},
      {"@DATA_EVENTO@",
       FormatDateTime("yyyy-mm-dd", agora) + "T" + FormatDateTime("hh:nn:ss", agora) + TimeZone(agora)},
      {"@JUSTIFICATIVA@", campo("xJust")},
      {"@PROTOCOLO@", campo("nProt")},
      {"@ORGAO@", orgao}};
  std::vector<std::string> linhas;
  for (const std::string& modelo : kLinhasCancelamento) linhas.push_back(PreencheMarcadores(modelo, valores));
  FMensagem = std::move(linhas);
}

TEventoXML::TAutorizadorDoEstado TEventoXML::LeWebService(TConjuntoServicos conjunto) const {
  if (!BaseConfiguracao()) throw EErroBanco("Requisição sem conexão com o banco de configuração");
  TConexao& banco = *BaseConfiguracao();
  TParams params;
  // The request's company: the author the text names may be another one
  // (refused, 9016), whose state is not this request's.
  params.Add("CNPJ").SetAsString(CnpjEmpresa());
  params.Add("ID_SERVER").SetAsString(IdServer());
  params.Add("ID_INSTANCIA").SetAsString(IdInstancia());
  const TResultado r = banco.Consulta(
      CompatibilizaBanco("select W.TIPO_AUTORIZADOR, P.COD_UF from QZEV_EMPRESAS P"
                         " inner join QZEV_ESTADOS E on (E.COD_UF = P.COD_UF)"
                         " inner join QZEV_WEBSERVICE W on (W.COD_WEBSERVICE = E." +
                             std::string(ColunaEstadoWeb(conjunto)) +
                             ") where P.CNPJ = :CNPJ and P.ID_SERVER = :ID_SERVER"
                             " and P.ID_INSTANCIA = :ID_INSTANCIA FOR READ ONLY",
                         banco.Tipo()),
      params);
  if (r.linhas.empty()) return {};
  return {.tipoAutorizador = static_cast<int>(r.linhas.front().at(0).AsInteger()),
          .codigoUF = static_cast<int>(r.linhas.front().at(1).AsInteger())};
}
