#pragma once
// The base of the configuration program's editing screens over a list of
// rows: the navigator bar, a 10-pixel gap and the read-only grid on top, a
// splitter, and the detail area below where the derived screen puts its
// editors (bound through Mapeador()). Selecting a grid row makes it the
// current row of the editors; while a row is being edited the selection
// stays on it. With a filter row, a line edit above each shown column keeps
// the rows containing its text.

#include <QDataWidgetMapper>
#include <memory>
#include <vector>

#include "config/uTelaConfig.h"
#include "desktop/uCachedTableModel.h"

class QSplitter;
class QTableView;
class QLineEdit;
class BarraNavegacao;
class FiltroColunas;
class Prompter;

class TfrmTezmoNFePadrao : public TTelaConfig {
  Q_OBJECT

 public:
  // `colunasGrade`: the columns of `colunas` the grid shows (the others are
  // for the editors only).
  TfrmTezmoNFePadrao(TDataSet& dataSet, std::vector<CachedTableModel::Coluna> colunas,
                     std::vector<int> colunasGrade, bool linhaFiltro, Prompter& prompter, QWidget* pai = nullptr);
  ~TfrmTezmoNFePadrao() override;

  CachedTableModel& Modelo() { return modelo_; }
  QDataWidgetMapper& Mapeador() { return mapeador_; }
  BarraNavegacao& Navegador() { return *navegador_; }
  QTableView& grdCadastro() { return *grade_; }
  QWidget& Detalhe() { return *detalhe_; }
  QSplitter& Divisor() { return *divisor_; }
  // The filter of a grid column (null without a filter row).
  QLineEdit* Filtro(int colunaGrade) const;

  // Binds `editor` to the field `campo` and makes typing in it start the edit.
  void Liga(QWidget& editor, const std::string& campo, const QByteArray& propriedade = "valor");
  // Makes grid row `linha` (of the model, not of the filter) current.
  bool SelecionaLinha(int linha);

 signals:
  // The current row changed or was read again: the derived screen refreshes
  // what is not bound through the mapper.
  void RegistroAlterado();

 protected:
  Prompter& prompter_;

 private:
  void Sincroniza();

  CachedTableModel modelo_;
  QDataWidgetMapper mapeador_;
  std::unique_ptr<FiltroColunas> filtro_;
  BarraNavegacao* navegador_;
  QTableView* grade_;
  QSplitter* divisor_;
  QWidget* detalhe_;
  std::vector<QLineEdit*> filtros_;
};
