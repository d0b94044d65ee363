/*
 * Builds the "where" part of the monitor's queries and fills and wires the filter's widgets. Each
 * condition method of TFiltroSql appends text to condicoes_ and, through Parametro, its values to
 * valores_; Aplica then writes both out together. The two lists must stay in step, because the
 * text refers to a value by its position in valores_.
 */
#include "monitor/uFiltroMonitor.h"

#include <QLineEdit>
#include <QPushButton>

#include "desktop/uCheckComboBox.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/texto/uDataHora.h"
#include "monitor/uConexaoMonitor.h"
#include "monitor/uConsultaEmpresas.h"

namespace {

// Midnight at the start of the day, the bound both ends of Periodo are made from.
TDateTime InicioDoDia(const QDate& data) { return EncodeDate(data.year(), data.month(), data.day()); }

std::vector<TValor> Inteiros(const std::vector<int>& numeros) {
  std::vector<TValor> valores;
  for (const int numero : numeros) valores.push_back(TValor::Inteiro(numero));
  return valores;
}

}  // namespace

void ConsultaComEnter(QPushButton& consultar, const std::vector<QLineEdit*>& campos) {
  for (QLineEdit* campo : campos) QObject::connect(campo, &QLineEdit::returnPressed, &consultar, &QPushButton::click);
}

void CarregaEmpresas(const std::vector<CheckComboBox*>& listas) {
  // The lists are emptied before the companies are read, so a failed read leaves them empty. One
  // read serves all the lists.
  for (CheckComboBox* lista : listas) lista->LimpaItens();
  for (const TEmpresaMonitor& empresa : LeEmpresas(ConexaoMonitor()))
    for (CheckComboBox* lista : listas) lista->AdicionaItem(QString::fromStdString(empresa.nome), empresa.cnpj);
}

// The number in the name is the value's index: the first is ":F0", the next ":F1". Values must
// therefore never be removed or reordered. Two calls inside one expression may run in either
// order, yet each name still points to its own value.
std::string TFiltroSql::Parametro(TValor valor) {
  valores_.push_back(std::move(valor));
  return ":F" + std::to_string(valores_.size() - 1);
}

std::string TFiltroSql::Parametros(std::vector<TValor> valores) {
  std::string lista;
  for (TValor& valor : valores) lista += (lista.empty() ? "" : ", ") + Parametro(std::move(valor));
  return lista;
}

void TFiltroSql::Em(const std::string& coluna, const std::vector<std::string>& valores) {
  // An empty list must add nothing, since "in ()" is not valid SQL in most databases.
  if (valores.empty()) return;
  std::vector<TValor> textos;
  for (const std::string& valor : valores) textos.push_back(TValor::Texto(valor));
  condicoes_.push_back(coluna + " in (" + Parametros(std::move(textos)) + ")");
}

void TFiltroSql::EmNumeros(const std::string& coluna, const std::vector<int>& numeros) {
  if (!numeros.empty()) condicoes_.push_back(coluna + " in (" + Parametros(Inteiros(numeros)) + ")");
}

void TFiltroSql::ForaDosNumeros(const std::string& coluna, const std::vector<int>& numeros) {
  if (!numeros.empty()) condicoes_.push_back(coluna + " not in (" + Parametros(Inteiros(numeros)) + ")");
}

void TFiltroSql::Periodo(const std::string& coluna, std::optional<QDate> inicio, std::optional<QDate> fim) {
  // An end date alone adds no condition.
  if (!inicio) return;
  // A start of 1 March without an end gives >= 1 March 00:00 and < 2 March 00:00.
  const QDate ultimo = fim ? *fim : *inicio;
  // The end is the next midnight, exclusive, so a time with fractions of a
  // second on the last day is still inside; an end before the start leaves
  // no instant between them.
  condicoes_.push_back(coluna + " >= " + Parametro(TValor::DataHora(InicioDoDia(*inicio))) + " and " + coluna +
                       " < " + Parametro(TValor::DataHora(InicioDoDia(ultimo.addDays(1)))));
}

void TFiltroSql::Igual(const std::string& coluna, const std::string& valor) {
  condicoes_.push_back(coluna + " = " + Parametro(TValor::Texto(valor)));
}

void TFiltroSql::Como(const std::string& coluna, const std::vector<std::string>& padroes) {
  if (padroes.empty()) return;
  std::string alternativas;
  for (const std::string& padrao : padroes)
    alternativas += (alternativas.empty() ? "" : " or ") + coluna + " like " + Parametro(TValor::Texto(padrao));
  // "and" binds tighter than "or", so several alternatives need the parentheses once Aplica joins
  // them to other conditions.
  condicoes_.push_back(padroes.size() == 1 ? alternativas : "(" + alternativas + ")");
}

void TFiltroSql::NaoComo(const std::string& coluna, const std::vector<std::string>& padroes) {
  // One condition per pattern: Aplica joins them with "and", so a row has to miss every pattern.
  for (const std::string& padrao : padroes)
    condicoes_.push_back(coluna + " not like " + Parametro(TValor::Texto(padrao)));
}

// The text goes into the statement as given, so one that contains "or" must bring its own
// parentheses, and operator input belongs in the bound methods.
void TFiltroSql::Condicao(const std::string& texto) { condicoes_.push_back(texto); }

void TFiltroSql::Aplica(std::string& sql, TParams& params, const std::string& ligacao) const {
  if (condicoes_.empty()) return;
  sql += "\n" + ligacao;
  for (std::size_t i = 0; i < condicoes_.size(); ++i) sql += (i ? " and " : "") + condicoes_[i];
  // The names are rebuilt from the index and must match those made by Parametro, without the
  // colon. A statement with parameters of its own must not use F0, F1 and so on.
  for (std::size_t i = 0; i < valores_.size(); ++i) params.Add("F" + std::to_string(i)).SetValue(valores_[i]);
}
