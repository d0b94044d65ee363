#pragma once
// An editable model over a data set of the data layer (a query with cached
// updates, a client data set), for a grid or for editors bound through a
// QDataWidgetMapper: one column per named field, the data set's cursor as
// the current row. Writing a cell puts the data set into edit on that row;
// Grava, Cancela, Insere, Exclui and Atualiza act on the data set (whose own
// handlers save the change) and the model follows it.

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "foundation/dados/uDadosDataSet.h"

class CachedTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Coluna {
    std::string campo;
    QString titulo;
    bool somenteLeitura = false;
  };

  // The data set is opened by the caller; call Recarrega after opening it.
  CachedTableModel(TDataSet& dataSet, std::vector<Coluna> colunas, QObject* pai = nullptr);

  TDataSet& DataSet() { return dataSet_; }
  TDataSetState State() const { return dataSet_.State(); }
  // The data set's current row (-1 when empty or closed).
  int LinhaAtual() const;
  // Moves the cursor; refused (false) while a row is being edited.
  bool SetLinhaAtual(int linha);
  int ColunaDoCampo(const std::string& campo) const;

  // Reads every row again from the data set (the views reset).
  void Recarrega();
  // Edit of the current row; nothing when already editing.
  void Edita();
  // A new row at the end, made current.
  void Insere();
  // Posts the row; false when the data set kept it in edit (its save was
  // refused: the message is in the data set's UltimoErroAtualizacao).
  bool Grava();
  // Cancels the edit and drops changes still pending (refused saves).
  void Cancela();
  void Exclui();
  void Atualiza();

  int rowCount(const QModelIndex& pai = {}) const override;
  int columnCount(const QModelIndex& pai = {}) const override;
  QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& indice, const QVariant& valor, int papel = Qt::EditRole) override;
  QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& indice) const override;

 signals:
  void EstadoAlterado();

 private:
  QString Texto(const TValor& valor) const;

  TDataSet& dataSet_;
  std::vector<Coluna> colunas_;
  std::vector<std::vector<TValor>> linhas_;  // as last read, for rows other than the current one
  TDataSetState ultimoEstado_ = dsInactive;
};
