#pragma once
// The conditions of the monitor's list filters. Every value the operator
// typed or picked is bound as a parameter (":F0", ":F1", …), so a CNPJ keeps
// its leading zero and no filter text becomes SQL.
//
//   TFiltroSql filtro;
//   filtro.Empresas("EMITENTE", cbEmitente.Checked());
//   filtro.Periodo("DATA_HORA", edtInicio.Data(), edtFim.Data());
//   std::string sql = "select … from qzev_reqandamento";
//   TParams params;
//   filtro.Aplica(sql, params, " where ");
//   conexao.Consulta(sql, params);

#include <QDate>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dados/uDadosValor.h"

class CheckComboBox;
class QLineEdit;
class QPushButton;
class TParams;

// Enter in any of a filter's fields runs its "Consultar".
void ConsultaComEnter(QPushButton& consultar, const std::vector<QLineEdit*>& campos);

// Fills each company list of a filter with the companies, read now in the
// configuration's order: DES_EMPRESA shown, CNPJ as the key, nothing
// checked. Throws when the data module does not exist.
void CarregaEmpresas(const std::vector<CheckComboBox*>& listas);

class TFiltroSql {
 public:
  // `coluna` in the given CNPJs; nothing when the list is empty ("Todos").
  void Empresas(const std::string& coluna, const std::vector<std::string>& cnpjs) { Em(coluna, cnpjs); }
  // `coluna` in the given texts; nothing when the list is empty.
  void Em(const std::string& coluna, const std::vector<std::string>& valores);
  // `coluna` in, or not in, the given numbers (the codes of a meaning of
  // SEFAZ's answers, uSignificadoSefaz.h); nothing when the list is empty.
  void EmNumeros(const std::string& coluna, const std::vector<int>& numeros);
  void ForaDosNumeros(const std::string& coluna, const std::vector<int>& numeros);
  // The issue dates: both dates → from the start of the first day to the end
  // of the last one (an end before the start: no row); the start date alone
  // → that one day; no start date → no condition, whatever the end date
  // holds.
  void Periodo(const std::string& coluna, std::optional<QDate> inicio, std::optional<QDate> fim);
  void Igual(const std::string& coluna, const std::string& valor);
  // `coluna` like any of the patterns (bound; one pattern is a plain like).
  void Como(const std::string& coluna, const std::vector<std::string>& padroes);
  // `coluna` like none of the patterns (bound).
  void NaoComo(const std::string& coluna, const std::vector<std::string>& padroes);
  // A condition of the screen's own, without values.
  void Condicao(const std::string& texto);

  bool Vazio() const { return condicoes_.empty(); }
  // Adds one line to the statement: `ligacao` (" where " or " and ") and the
  // conditions joined by " and ", and adds their values to `params`. Nothing
  // when there is no condition.
  void Aplica(std::string& sql, TParams& params, const std::string& ligacao) const;

 private:
  std::string Parametro(TValor valor);
  // The values as a list of parameters ":F3, :F4, ...".
  std::string Parametros(std::vector<TValor> valores);

  std::vector<std::string> condicoes_;
  std::vector<TValor> valores_;
};
