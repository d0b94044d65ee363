#pragma once
// A combo box of checkable items (the companies of a filter): the line shows
// "Todos" when every item or none is checked, otherwise the checked keys
// joined by ";". Checked() gives the keys, which the screens bind as SQL
// parameters.

#include <QComboBox>
#include <QStandardItemModel>
#include <string>
#include <vector>

class CheckComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CheckComboBox(QWidget* pai = nullptr);

  // Adds an item shown as `texto` whose key is `chave` (a CNPJ), unchecked.
  void AdicionaItem(const QString& texto, const std::string& chave);
  void LimpaItens();
  void SetMarcado(int item, bool marcado);
  bool Marcado(int item) const;
  // Keys of the checked items, in item order.
  std::vector<std::string> Checked() const;
  // True when no item or every item is checked ("Todos").
  bool Todos() const;
  // The text the line shows.
  QString TextoMostrado() const;

 signals:
  void MarcacaoAlterada();

 protected:
  // A click on an item of the open list toggles it and keeps the list open.
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void AtualizaTexto();

  QStandardItemModel itens_;
};
