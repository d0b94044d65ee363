#pragma once
// The monitor's XML view: a stored document as an indented, colour-coded
// tree (markup, names, attribute values, text, comments), every element
// unfolded at first; a click on an element's mark folds it to one row
// ("<name>…</name>") and unfolds it again. The whole document is shown. It
// is read as outside XML (no network, a DOCTYPE refused, nothing expanded
// or read), and every value is painted as plain text, so nothing a document
// holds acts as markup. A text that does not parse shows the parser's
// message. Ctrl+C copies the selected rows as text.

#include <QTreeView>
#include <string>

class TModeloXml;

class TVisualizadorXml : public QTreeView {
  Q_OBJECT

 public:
  explicit TVisualizadorXml(QWidget* pai = nullptr);
  void SetXml(const std::string& xml);

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void CopiaSelecao();

  TModeloXml* modelo_ = nullptr;  // a child of the view; none before the first document
};
