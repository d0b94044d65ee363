/*
 * Keeps the event types of the current program context in a table and derives from it the text
 * layout of the event request. The built-in rows seed the table, and its first layout is built
 * from them. Lookups take the table's lock, find the row and return a copy, so a caller never
 * works on the table itself. AdicionaTipoEvento is the only writer: it checks the new row against
 * the common records and the rows already there, then appends it and rebuilds the layout under the
 * same lock. The checks and messages for a field come from its TCampoDetalhe alone and need no
 * lock.
 */
#include "foundation/requisicao/uTiposEvento.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"

namespace {

using enum TExigenciaCampo;

// xCondUso is fixed wording with no placeholder: no field of the detail record feeds it, so the
// intake's field checks never see it and a change here goes straight into the event.
constexpr const char* kDetalheCartaCorrecao =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento><xCorrecao>@XCORRECAO@</xCorrecao>"
    "<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro "
    "de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
    "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
    "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida."
    "</xCondUso></detEvento>";
constexpr const char* kDetalheCancelamento =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento><nProt>@NPROT@</nProt>"
    "<xJust>@XJUST@</xJust></detEvento>";
constexpr const char* kDetalheDescricao =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento></detEvento>";
// Shared by 210220, where xJust may be empty, and 210240, where it is required.
constexpr const char* kDetalheJustificativa =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESCEVENTO@</descEvento>"
    "<xJust>@XJUST@</xJust></detEvento>";

// The rows' descriptions are the schemas' own values without accents: a
// field is read cleaned of them ("Correção" arrives as "Correcao").
std::vector<TTipoEvento> TiposDoSistema() {
  // A member a row leaves out keeps its default from TTipoEvento. The four manifestation rows so
  // go to the national service with orgao 91, are stored as RegistroRecebidos and return kind 9.
  // The correction letter and the cancellation set their own service, storage, kind and path,
  // though the cancellation keeps orgao 91. The order of campos is the order of the values in the
  // request's record.
  return {
      {.tpEvento = "110110",
       .registro = "3000",
       .campos = {{.nome = "descEvento", .valores = {"Carta de Correcao"}},
                  {.nome = "xCorrecao", .minimo = 15, .maximo = 1000}},
       .modelo = kDetalheCartaCorrecao,
       .schema = "e110110_v1.00.xsd",
       .servico = TServicoEvento::DoEstado,
       .orgaoNacional = "90",
       .armazenamento = TArmazenamentoEvento::CartaNaNota,
       .kindErp = 4,
       .rotulo = "Carta de Correção",
       .caminhoZandor = "NFe/CartaCorrecaoXML"},
      {.tpEvento = "110111",
       .registro = "3100",
       .campos = {{.nome = "descEvento", .valores = {"Cancelamento"}},
                  {.nome = "nProt", .exigencia = Protocolo},
                  CampoJustificativa()},
       .modelo = kDetalheCancelamento,
       .schema = "e110111_v1.00.xsd",
       .servico = TServicoEvento::DoEstado,
       .armazenamento = TArmazenamentoEvento::CancelamentoNaNota,
       .kindErp = 1,
       .rotulo = "Cancelamento",
       .caminhoZandor = "NFe/CancelaXML"},
      // The recipient's manifestation.
      {.tpEvento = "210200",
       .registro = "3200",
       .campos = {{.nome = "descEvento", .valores = {"Confirmacao da Operacao"}}},
       .modelo = kDetalheDescricao,
       .schema = "e210200_v1.00.xsd",
       .rotulo = "Confirmação da Operação"},
      {.tpEvento = "210210",
       .registro = "3300",
       .campos = {{.nome = "descEvento", .valores = {"Ciencia da Operacao"}}},
       .modelo = kDetalheDescricao,
       .schema = "e210210_v1.00.xsd",
       .rotulo = "Ciência da Operação"},
      // A denial of the operation may give no reason.
      {.tpEvento = "210220",
       .registro = "3400",
       .campos = {{.nome = "descEvento", .valores = {"Desconhecimento da Operacao"}},
                  {.nome = "xJust", .exigencia = Opcional, .minimo = 15, .maximo = 255}},
       .modelo = kDetalheJustificativa,
       .schema = "e210220_v1.00.xsd",
       .rotulo = "Desconhecimento da Operação"},
      {.tpEvento = "210240",
       .registro = "3500",
       .campos = {{.nome = "descEvento", .valores = {"Operacao nao Realizada"}}, CampoJustificativa()},
       .modelo = kDetalheJustificativa,
       .schema = "e210240_v1.00.xsd",
       .rotulo = "Operação não Realizada"},
  };
}

// Puts the detail records between the common ones and the closing record, which has to stay last:
// the built-in rows give Reg=3000 to Reg=3500 just before it. The common layout must have at least
// one entry, since its last one is set apart.
TLayoutTxt MontaLayout(const std::vector<TTipoEvento>& tipos) {
  const TLayoutTxt& comuns = QzevTxtEvento();
  std::vector<std::string> entradas(comuns.begin(), comuns.end() - 1);
  for (const TTipoEvento& tipo : tipos) entradas.push_back(tipo.EntradaLayout());
  entradas.push_back(comuns.back());
  return TLayoutTxt(std::move(entradas));
}

// The context's table.
struct TTabelaTiposEvento {
  // Not recursive: code that holds it must not call TipoEvento, TiposEvento or anything else that
  // locks the table.
  std::mutex trava;
  std::vector<TTipoEvento> tipos = TiposDoSistema();
  // Built from tipos, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  TLayoutTxt layout = MontaLayout(tipos);
};

TTabelaTiposEvento& Tabela() { return TContextoPrograma::Atual().Parte<TTabelaTiposEvento>(); }

}  // namespace

// One object for all contexts, built on the first call. The rows hold copies of it.
const TCampoDetalhe& CampoJustificativa() {
  static const TCampoDetalhe campo{.nome = "xJust", .minimo = 15, .maximo = 255};
  return campo;
}

// The order of the tests matters. An empty value is settled first, so an optional xJust passes
// empty in spite of its minimum of 15, while a Texto field refuses it even with a minimum of 0.
bool TCampoDetalhe::Aceita(const std::string& valor) const {
  if (valor.empty()) return exigencia == Opcional;
  // Bytes serve as the length here because the value must be all digits, one byte each.
  if (exigencia == Protocolo) return valor.size() == 15 && SoDigitos(valor);
  // A field with a list of values is judged by the list alone; its lengths are not looked at.
  if (!valores.empty()) return std::find(valores.begin(), valores.end(), valor) != valores.end();
  // Characters, not bytes: a UTF-8 continuation byte starts none.
  const auto caracteres = static_cast<std::size_t>(
      std::count_if(valor.begin(), valor.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  // Both bounds are included. "ação" has 6 bytes but counts as 4 characters.
  return caracteres >= minimo && (maximo == 0 || caracteres <= maximo);
}

// Follows the order of Aceita: protocol, list of values, then lengths. Several values are joined
// with " ou ", and the optional xJust of 210220 gives "nada ou um texto de 15 a 255 caracteres".
std::string TCampoDetalhe::Esperado() const {
  if (exigencia == Protocolo) return "15 dígitos";
  std::string esperado;
  for (const std::string& valor : valores) esperado += (esperado.empty() ? "" : " ou ") + valor;
  if (esperado.empty() && maximo > 0)
    esperado = "um texto de " + std::to_string(minimo) + " a " + std::to_string(maximo) + " caracteres";
  if (esperado.empty()) esperado = "um texto";
  return exigencia == Opcional ? "nada ou " + esperado : esperado;
}

// The version always comes before the fields: the cancellation gives
// "Reg=3100;versao;descEvento;nProt;xJust".
std::string TTipoEvento::EntradaLayout() const {
  std::string entrada = "Reg=" + registro + ";versao";
  for (const TCampoDetalhe& campo : campos) entrada += ";" + campo.nome;
  return entrada;
}

// The reference points into this row's campos. Keep the copy TipoEvento returned for as long as
// the field is used.
const TCampoDetalhe& TTipoEvento::Campo(const std::string& nome) const {
  const auto achado =
      std::find_if(campos.begin(), campos.end(), [&nome](const TCampoDetalhe& campo) { return campo.nome == nome; });
  if (achado == campos.end()) throw std::logic_error("campo " + nome + " fora do detalhe do evento " + tpEvento);
  return *achado;
}

// Every row needs a descEvento field, even one with no fixed values: without it Campo raises
// std::logic_error.
std::string TTipoEvento::Descricao() const {
  const std::vector<std::string>& valores = Campo("descEvento").valores;
  return valores.empty() ? std::string() : valores.front();
}

std::optional<TTipoEvento> TipoEvento(const std::string& tpEvento) {
  TTabelaTiposEvento& tabela = Tabela();
  std::lock_guard trava(tabela.trava);
  const auto achado = std::find_if(tabela.tipos.begin(), tabela.tipos.end(),
                                   [&tpEvento](const TTipoEvento& tipo) { return tipo.tpEvento == tpEvento; });
  if (achado == tabela.tipos.end()) return std::nullopt;
  return *achado;
}

std::vector<TTipoEvento> TiposEvento() {
  TTabelaTiposEvento& tabela = Tabela();
  std::lock_guard trava(tabela.trava);
  return tabela.tipos;
}

// Filters a copy, so the lock is already released while the rows are tested. The built-in rows
// give just 110111.
std::vector<std::string> TiposQueCancelam() {
  std::vector<std::string> tipos;
  for (const TTipoEvento& tipo : TiposEvento())
    if (tipo.CancelaNota()) tipos.push_back(tipo.tpEvento);
  return tipos;
}

bool TipoCancelaNota(const std::string& tpEvento) {
  const std::optional<TTipoEvento> tipo = TipoEvento(tpEvento);
  return tipo && tipo->CancelaNota();
}

void AdicionaTipoEvento(TTipoEvento tipo) {
  // A prefix test. The ";" closes the number, so a record "300" does not clash with a common
  // record "3000". Nothing has been changed yet when this raises.
  for (const std::string& comum : QzevTxtEvento())
    if (comum.rfind("Reg=" + tipo.registro + ";", 0) == 0)
      throw std::invalid_argument("registro de detalhe " + tipo.registro + " é um registro comum do pedido de evento");
  TTabelaTiposEvento& tabela = Tabela();
  // Held from the checks to the new layout, so two callers adding the same type cannot both pass
  // the checks.
  std::lock_guard trava(tabela.trava);
  for (const TTipoEvento& outro : tabela.tipos) {
    if (outro.tpEvento == tipo.tpEvento) throw std::invalid_argument("tipo de evento repetido: " + tipo.tpEvento);
    if (outro.registro == tipo.registro) throw std::invalid_argument("registro de detalhe repetido: " + tipo.registro);
  }
  tabela.tipos.push_back(std::move(tipo));
  // Rebuilt from all the rows, which keeps the closing record last; appending the new entry to the
  // old layout would put it after the closing one.
  tabela.layout = MontaLayout(tabela.tipos);
}

const TLayoutTxt& LayoutEvento() {
  TTabelaTiposEvento& tabela = Tabela();
  std::lock_guard trava(tabela.trava);
  return tabela.layout;
}
