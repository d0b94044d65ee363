/*
 * Turns toolbar clicks into calls on the CachedTableModel and keeps the buttons in step with its
 * state. Each operation goes through Executa, which catches failures, brings the mapper back to
 * the current row and recomputes the enabled actions. Saving goes from the editors into the model,
 * through the optional check, and then to the database. The model's own signals also refresh the
 * actions, so changes made outside the toolbar are followed too.
 */
#include "desktop/uBarraNavegacao.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QLineEdit>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uCachedTableModel.h"
#include "desktop/uPrompter.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/log/uTezmoNFeLog.h"

BarraNavegacao::BarraNavegacao(CachedTableModel& modelo, QDataWidgetMapper& mapeador, Prompter& prompter,
                               QWidget* pai)
    : QToolBar(pai), modelo_(modelo), mapeador_(mapeador), prompter_(prompter) {
  mapeador_.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
  editar_ = addAction("Editar");
  gravar_ = addAction("Gravar");
  cancelar_ = addAction("Cancelar");
  atualizar_ = addAction("Atualizar");
  incluir_ = addAction("Incluir");
  excluir_ = addAction("Excluir");

  connect(editar_, &QAction::triggered, this, [this] { Executa("editar", [this] { modelo_.Edita(); }); });
  connect(gravar_, &QAction::triggered, this, [this] {
    Executa("gravar", [this] {
      // The editors must be written into the model first, since the check and the save both read
      // the row and not the widgets. A refusal leaves the data set in edit, so the operator can
      // correct it and save again.
      mapeador_.submit();
      const std::string recusa = validaGravacao_ ? validaGravacao_() : std::string();
      if (!recusa.empty()) {
        GravaLog("Registro não gravado: " + recusa);
        prompter_.Avisa("Registro não gravado: " + recusa);
      } else if (!Grava()) {
        // the database's own words are for the log
        GravaLog("Registro não gravado: " + modelo_.DataSet().UltimoErroAtualizacao());
        prompter_.Avisa(AvisoFalhaGravacao("Registro não gravado."));
      }
    });
  });
  connect(cancelar_, &QAction::triggered, this, [this] { Executa("cancelar", [this] { modelo_.Cancela(); }); });
  connect(atualizar_, &QAction::triggered, this, [this] { Executa("atualizar", [this] { modelo_.Atualiza(); }); });
  connect(incluir_, &QAction::triggered, this, [this] { Executa("incluir", [this] { modelo_.Insere(); }); });
  connect(excluir_, &QAction::triggered, this, [this] {
    // Asked outside Executa: declining leaves the row, the editors and the actions untouched.
    if (!prompter_.Confirma("Confirma a exclusão do registro?")) return;
    Executa("excluir", [this] { modelo_.Exclui(); });
  });
  connect(&modelo_, &CachedTableModel::EstadoAlterado, this, &BarraNavegacao::AtualizaAcoes);
  // A reset can empty or fill the list while the state stays in browse, and that alone decides
  // whether editing and deleting are possible.
  connect(&modelo_, &QAbstractItemModel::modelReset, this, &BarraNavegacao::AtualizaAcoes);
  AtualizaAcoes();
}

// Tells gravacaoRecusada_ of both ways a save can fail, a false result and an exception. The
// exception is rethrown so that Executa logs it and warns the operator.
bool BarraNavegacao::Grava() {
  bool gravou = false;
  try {
    gravou = modelo_.Grava();
  } catch (...) {
    // whatever refused the write: the screen learns it, the error goes on
    if (gravacaoRecusada_) gravacaoRecusada_();
    throw;
  }
  if (!gravou && gravacaoRecusada_) gravacaoRecusada_();
  return gravou;
}

// A failure raised on the way (a database error) is shown and logged too;
// the editors keep what was typed.
void BarraNavegacao::Executa(const char* operacao, const std::function<void()>& acao, bool reposiciona) {
  try {
    acao();
  } catch (const EErroBanco& erro) {
    // A database error reaches the operator in general words with its detail kept for the log;
    // other exceptions, caught below, show their own text.
    GravaLogSemFalha(std::string("Falha ao ") + operacao + " o registro: " + erro.what());
    prompter_.Avisa(AvisoFalhaGravacao(std::string("Falha ao ") + operacao + " o registro."));
  } catch (const std::exception& erro) {
    const std::string texto = std::string("Falha ao ") + operacao + " o registro: " + erro.what();
    GravaLogSemFalha(texto);  // the warning below tells the operator anyway
    prompter_.Avisa(texto);
  }
  // Setting the index makes the mapper refill the editors from the model. After a cancel this
  // brings back the stored values; after a refused save it shows the values already submitted,
  // because the model reads an edited row from the data set.
  if (reposiciona && modelo_.LinhaAtual() >= 0) mapeador_.setCurrentIndex(modelo_.LinhaAtual());
  AtualizaAcoes();
}

// In a state other than browse, edit or insert, such as a closed data set, all six actions are
// disabled.
void BarraNavegacao::AtualizaAcoes() {
  const bool navegando = modelo_.State() == dsBrowse;
  const bool editando = modelo_.State() == dsEdit || modelo_.State() == dsInsert;
  const bool temLinha = modelo_.LinhaAtual() >= 0;
  editar_->setEnabled(navegando && temLinha);
  excluir_->setEnabled(navegando && temLinha);
  atualizar_->setEnabled(navegando);
  incluir_->setEnabled(navegando);
  gravar_->setEnabled(editando);
  cancelar_->setEnabled(editando);
}

void BarraNavegacao::AcompanhaEditor(QWidget& editor) {
  const auto comeca = [this] {
    // Passing false keeps the mapper from refilling the editor and wiping the character that
    // started the edit. Once the state has left browse, further typing does nothing here.
    if (modelo_.State() == dsBrowse) Executa("editar", [this] { modelo_.Edita(); }, false);
  };
  // These signals come from the operator's input and not from setText, setChecked or
  // setCurrentIndex, so the mapper filling the editors does not start an edit.
  if (auto* linha = qobject_cast<QLineEdit*>(&editor)) connect(linha, &QLineEdit::textEdited, this, comeca);
  else if (auto* botao = qobject_cast<QAbstractButton*>(&editor)) connect(botao, &QAbstractButton::clicked, this, comeca);
  else if (auto* combo = qobject_cast<QComboBox*>(&editor)) connect(combo, &QComboBox::activated, this, comeca);
}
