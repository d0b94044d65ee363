/*
 * Turns the text lines of an event request into the event's XML, refusing fields out of form on
 * the way. LerRequisicao has the base class read the text, then MontaXml works on FMensagem. An
 * older cancellation request is first rewritten by MontaXmlCancel into the lines of an ordinary
 * event, so both kinds share one path from there. The event type found in record 2100 picks the
 * table entry that rules the detail record, its checks and its XML model. The configuration
 * database decides which cOrgao the event carries.
 */
#include "server/tipos/evento/uEventoXML.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uTipoServico.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/mensagens/uCamposExigidos.h"
#include "server/sefaz/uSefazSoap.h"

namespace {

using TValores = std::vector<std::pair<std::string, std::string>>;

// MontaXml looks for the text "<CNPJ>@CNPJ@</CNPJ>" in this model to turn it into a CPF element,
// so a change to it here must be made there too.
constexpr const char* kModeloEvento =
    "<evento versao=\"@VERSAO_EVENTO@\"><infEvento Id=\"@ID@\"><cOrgao>@ORGAO@</cOrgao><tpAmb>@AMBIENTE@</tpAmb>"
    "<CNPJ>@CNPJ@</CNPJ><chNFe>@CHAVE_NFE@</chNFe><dhEvento>@DATA_EVENTO@</dhEvento>"
    "<tpEvento>@TIPO_EVENTO@</tpEvento><nSeqEvento>@SEQUENCIA@</nSeqEvento><verEvento>@VERSAO_EVENTO@</verEvento>"
    "@DETALHE_EVENTO@</infEvento></evento>";

// The lines an older cancellation request becomes.
const std::vector<std::string> kLinhasCancelamento = {
    "0000;@VERSAO@;EVENTO",
    "1000;000000000000001",
    "2000;@VERSAO@",
    "2100;ID110111@CHAVE_NFE@01;@ORGAO@;@AMBIENTE@;@CNPJ@;@CHAVE_NFE@;@DATA_EVENTO@;110111;1;@VERSAO@",
    "3100;@VERSAO@;Cancelamento;@PROTOCOLO@;@JUSTIFICATIVA@",
};

// Version of the event and of its detail, and the one written into the lines of a rewritten
// cancellation; FVersao is kept apart from it and may be 4.00.
constexpr const char* kVersaoEvento = "1.00";

// The fields of record 2100 every event fills its message with; its type
// must be one of the table's, and its id the one the schema and SEFAZ take
// of these fields: "ID" + type + key + sequence in 2 digits.
void ConfereEvento(const TRegistrosRequisicao& registros) {
  std::string tipos;
  for (const TTipoEvento& tipo : TiposEvento()) tipos += (tipos.empty() ? "" : ", ") + tipo.tpEvento;
  const TFormaCampo formaTipo{"um tipo de evento entre " + tipos,
                              [](const std::string& valor) { return TipoEvento(valor).has_value(); }};
  ConfereCampos(registros, {{"2100", "tpAmb", kFormaAmbiente},
                            {"2100", "CNPJ_CPF", kFormaCnpjOuCpf},
                            {"2100", "chNFe", kFormaChaveAcesso},
                            {"2100", "dhtEvento", kFormaDataHora},
                            {"2100", "tpEvento", formaTipo},
                            {"2100", "nSeqEvento", kFormaSequencia}});
  const auto campo = [&registros](const char* nome) { return registros.Valor("2100", nome); };
  const std::string sequencia = campo("nSeqEvento");
  // A sequence of one digit gets a leading zero: type 110111, a key of 44 digits and sequence 1
  // give "ID110111", the key and "01", 54 characters in all. The fields are checked above first,
  // so the id is built from values already in form.
  const std::string id =
      "ID" + campo("tpEvento") + campo("chNFe") + (sequencia.size() == 1 ? "0" : "") + sequencia;
  // The expected id is also the form's description, so a refusal can show the value that was due.
  const TFormaCampo formaId{id, [&id](const std::string& valor) { return valor == id; }};
  ConfereCampos(registros, {{"2100", "id", formaId}});
}

// The fields the type's detail needs, each in the form its schema takes.
void ConfereDetalhe(const TRegistrosRequisicao& registros, const TTipoEvento& tipo) {
  for (const TCampoDetalhe& campo : tipo.campos) {
    const TFormaCampo forma = FormaDoCampo(campo);
    ConfereCampos(registros, {{tipo.registro.c_str(), campo.nome.c_str(), forma}});
  }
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
// another type. An optional field left empty leaves its element out.
std::string DetalheEvento(const std::vector<std::string>& linhas, const TTipoEvento& tipo) {
  // The layout holds the entry of this type alone, which is why a detail record of another type is
  // not read.
  const TLayoutTxt layout{tipo.EntradaLayout()};
  const TRegistrosRequisicao registros(LinhasDepoisDe(linhas, "2100"), layout, {{tipo.registro.c_str()}});
  ConfereDetalhe(registros, tipo);
  TValores valores = {{"@VERSAO_DETALHE@", kVersaoEvento}};
  std::vector<std::string> vazios;
  for (const TCampoDetalhe& campo : tipo.campos) {
    const std::string valor = EscapaXml(registros.Valor(tipo.registro, campo.nome));
    valores.emplace_back("@" + campo.nome + "@", valor);
    // Once filled, an empty field x stands in the text as "<x></x>", and that exact text is
    // removed below. The model must therefore write an optional element without attributes or
    // spaces.
    if (campo.exigencia == TExigenciaCampo::Opcional && valor.empty())
      vazios.push_back("<" + campo.nome + "></" + campo.nome + ">");
  }
  std::string texto = PreencheMarcadores(tipo.modelo, valores);
  for (const std::string& vazio : vazios) texto = TrocaSemCaixa(texto, vazio, "");
  return texto;
}

}  // namespace

void TEventoXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TEventoXML::MontaXml() {
  // Kept in a variable because MontaXmlCancel replaces the lines it is judged from, and the choice
  // of FVersao below still needs the answer.
  const bool cancelamento = !FMensagem.empty() && TipoServico(FMensagem.front()) == Numero(TTipoServico::Cancelamento);
  if (cancelamento) MontaXmlCancel();
  const TRegistrosRequisicao registros(FMensagem, QzevTxtEvento(), {{"2000"}, {"2100"}});
  ConfereEvento(registros);
  const auto campo = [&registros](const char* nome) { return registros.Valor("2100", nome); };
  const std::string tipoEvento = campo("tpEvento");
  // The dereference relies on ConfereEvento having run: it tests the type against the same table.
  const TTipoEvento tipo = *TipoEvento(tipoEvento);
  const std::string detalhe = DetalheEvento(FMensagem, tipo);
  // A cancellation has its FVersao from its own record 0000; the rewritten 2000 says 1.00 and
  // would overwrite a 4.00.
  if (!cancelamento) FVersao = registros.Valor("2000", "versao");

  SetChaveNfe(campo("chNFe"));
  // The author the company check compares is the one the message carries.
  SetEmitente(campo("CNPJ_CPF"));
  std::string modelo = kModeloEvento;
  // An author of 11 digits is a person: the element is CPF.
  if (Emitente().size() == 11 && SoDigitos(Emitente()))
    modelo = TrocaSemCaixa(modelo, "<CNPJ>@CNPJ@</CNPJ>", "<CPF>@CNPJ@</CPF>");
  // The organ is worked out here for both kinds of request; the one standing in record 2100 is not
  // read.
  const TAutorizadorDoEstado autorizador = LeWebService(ConjuntoDoEvento(tipo));
  const std::string orgao =
      autorizador.tipoAutorizador == 2 ? tipo.orgaoNacional : std::to_string(autorizador.codigoUF);
  // The detail goes in as it is, since DetalheEvento has escaped its values; escaping it again
  // would turn its tags into text.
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
  // The protocol and reason become the cancellation's detail: they are
  // judged here by its fields, so a refusal names the record the ERP wrote.
  const TTipoEvento cancelamento = *TipoEvento(kTipoEventoCancelamento);
  const TFormaCampo protocolo = FormaDoCampo(cancelamento.Campo("nProt"));
  const TFormaCampo justificativa = FormaDoCampo(cancelamento.Campo("xJust"));
  ConfereCampos(registros, {{"1100", "tpAmb", kFormaAmbiente},
                            {"1100", "chNFe", kFormaChaveAcesso},
                            {"1100", "nProt", protocolo},
                            {"1100", "xJust", justificativa}});
  // A line starting "0000;4.00;" gives 4.00 and one starting "0000;3.10;" gives 1.00. With no
  // record 0000, FVersao keeps the value it had.
  if (registros.Tem("0000"))
    FVersao = registros.Linha("0000").find("0000;4.00;") != std::string::npos ? "4.00" : "1.00";
  const auto campo = [&registros](const char* nome) { return registros.Valor("1100", nome); };
  const std::string chave = campo("chNFe");
  SetChaveNfe(chave);
  // The issuer's 14 digits follow the state (2) and the year and month (4) in the key. The check
  // above comes first because substr throws on a key shorter than 6.
  SetEmitente(chave.substr(6, 14));
  // Read once, so date, time and zone belong to one instant; two readings around midnight could
  // join the old day to the new hour.
  const TDateTime agora = Agora();
  const std::string orgao =
      LeWebService(ConjuntoDoEvento(cancelamento)).tipoAutorizador == 2 ? cancelamento.orgaoNacional : chave.substr(0, 2);
  // The values stay unescaped: MontaXml reads them back from the lines and escapes them then, and
  // doing it twice would turn "&" into "&amp;amp;".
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

// The set chosen here decides which column of QZEV_ESTADOS LeWebService joins on, and so whose
// authoriser type is read.
TConjuntoServicos ConjuntoDoEvento(const TTipoEvento& tipo) {
  return tipo.servico == TServicoEvento::DoEstado ? TConjuntoServicos::EventosUF : TConjuntoServicos::Eventos;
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
  // The joins are inner ones, so an unknown company or a state with no service in that column ends
  // here, with a default result and no exception.
  if (r.linhas.empty()) return {};
  return {.tipoAutorizador = static_cast<int>(r.linhas.front().at(0).AsInteger()),
          .codigoUF = static_cast<int>(r.linhas.front().at(1).AsInteger())};
}
