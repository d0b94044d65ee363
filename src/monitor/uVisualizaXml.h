#pragma once
// The monitor's XML view: a stored document rendered by the style sheet
// DefaultXsl (XSLT 1.0, our own, no script) into static HTML, an indented,
// colour-coded tree of elements, attributes and text, shown in a
// QTextBrowser.

#include <QTextBrowser>
#include <string>

// The style sheet, lines joined by CR LF.
const std::string& DefaultXsl();

// `xml` as the HTML of DefaultXsl. The document is parsed without network,
// DTD or entity expansion, and the transformation may read or write no file.
// A document that does not parse gives a page holding the parser's message.
std::string XmlParaHtml(const std::string& xml);

class TVisualizadorXml : public QTextBrowser {
  Q_OBJECT

 public:
  explicit TVisualizadorXml(QWidget* pai = nullptr);
  void SetXml(const std::string& xml);
};
