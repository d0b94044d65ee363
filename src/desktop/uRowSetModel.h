#pragma once
// A read-only grid over rows read from the database: a QAbstractTableModel
// over std::vector<LinhaRowSet>, each row a vector of the data layer's
// values (one per column), with the formatting of each column done in
// data(). An empty model shows a blank grid.
//
//   RowSetModel modelo({{"Chave", FormataChave}, {"Data", FormataData, Qt::AlignCenter}});
//   modelo.SetLinhas(std::move(linhas));
//   ConfiguraGradeSomenteLeitura(grade);  grade.setModel(&modelo);

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "foundation/dados/uDadosValor.h"

class QTableView;

using LinhaRowSet = std::vector<TValor>;
using FormatoColuna = std::function<QString(const TValor&)>;

struct ColunaRowSet {
  QString titulo;
  FormatoColuna formata;
  Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::Alignment alinhamentoTitulo = Qt::AlignLeft | Qt::AlignVCenter;
};

class RowSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RowSetModel(std::vector<ColunaRowSet> colunas, QObject* pai = nullptr);

  // Replaces every row (the views go back to the first row).
  void SetLinhas(std::vector<LinhaRowSet> linhas);
  void Limpa() { SetLinhas({}); }
  const LinhaRowSet& Linha(int linha) const { return linhas_.at(linha); }
  const std::vector<LinhaRowSet>& Linhas() const { return linhas_; }

  int rowCount(const QModelIndex& pai = {}) const override;
  int columnCount(const QModelIndex& pai = {}) const override;
  QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
  QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& indice) const override;

 private:
  std::vector<ColunaRowSet> colunas_;
  std::vector<LinhaRowSet> linhas_;
};

// Whole rows selected one at a time, nothing editable, no grouping; a cell's
// text cut by its column shows whole in its tool tip.
void ConfiguraGradeSomenteLeitura(QTableView& grade);

// Column formats. A null value shows as blank in each of them.
QString FormataTexto(const TValor& valor);
QString FormataDataHora(const TValor& valor);  // dd/MM/yyyy hh:mm:ss
QString FormataData(const TValor& valor);      // dd/MM/yyyy
QString FormataValor(const TValor& valor);     // ###,###,##0.00 (pt_BR)
QString FormataCnpj(const TValor& valor);      // 99.999.999/9999-99; 11 digits as a CPF
// The access key's 44 digits in its groups, with a dot between them (state,
// year and month, CNPJ, model, series, number, emission type, numeric code,
// check digit); any other text as stored. Every screen that shows a key
// shows it so.
inline constexpr const char* kMascaraChave = "99.9999.99999999999999.99.999.999999999.9.99999999.9";
QString FormataChave(const TValor& valor);
// A label per stored code; an unknown code shows as it is stored.
FormatoColuna FormataRotulo(std::map<QString, QString> rotulos);

// Only the digits of a masked text ("12.345.678/0001-95" -> "12345678000195").
std::string SomenteDigitos(const QString& texto);
