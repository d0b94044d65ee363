#pragma once
// The navigator of an editing screen: a toolbar with "Editar", "Gravar",
// "Cancelar", "Atualizar", "Incluir" and "Excluir" over a CachedTableModel
// and the QDataWidgetMapper (ManualSubmit) that binds its editors. The
// actions follow the data set's state (browse: edit, refresh, insert,
// delete; edit or insert: save, cancel). Typing in a bound editor starts
// the edit. A save or delete the database refuses is shown as a warning and
// logged; the row stays in edit with what was typed.

#include <QToolBar>
#include <functional>
#include <string>

class QAction;
class QDataWidgetMapper;
class CachedTableModel;
class Prompter;

class BarraNavegacao : public QToolBar {
  Q_OBJECT

 public:
  BarraNavegacao(CachedTableModel& modelo, QDataWidgetMapper& mapeador, Prompter& prompter, QWidget* pai = nullptr);

  QAction& actEditar() { return *editar_; }
  QAction& actGravar() { return *gravar_; }
  QAction& actCancelar() { return *cancelar_; }
  QAction& actAtualizar() { return *atualizar_; }
  QAction& actIncluir() { return *incluir_; }
  QAction& actExcluir() { return *excluir_; }

  // Makes typing in `editor` (a line edit, check box, radio or combo box)
  // start the edit of the current row.
  void AcompanhaEditor(QWidget& editor);
  // A check of the row about to be saved, run after the editors wrote into
  // it: a text refuses the save as the database's refusals are (shown,
  // logged, the row kept in edit); "" lets it go on.
  void SetValidaGravacao(std::function<std::string()> valida) { validaGravacao_ = std::move(valida); }
  // Called when the database refused (or failed) a save the check let go
  // on, the row kept in edit: lets the check undo what it wrote into it.
  void SetGravacaoRecusada(std::function<void()> recusada) { gravacaoRecusada_ = std::move(recusada); }

 private:
  void AtualizaAcoes();
  // The model's save, with gravacaoRecusada_ told when it did not save.
  bool Grava();
  // Runs a toolbar operation; `reposiciona` brings the editors to the
  // current row afterwards (not while the operator is typing in them).
  void Executa(const char* operacao, const std::function<void()>& acao, bool reposiciona = true);

  CachedTableModel& modelo_;
  QDataWidgetMapper& mapeador_;
  Prompter& prompter_;
  std::function<std::string()> validaGravacao_;
  std::function<void()> gravacaoRecusada_;
  QAction* editar_;
  QAction* gravar_;
  QAction* cancelar_;
  QAction* atualizar_;
  QAction* incluir_;
  QAction* excluir_;
};
