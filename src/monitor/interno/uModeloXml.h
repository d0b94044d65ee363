#pragma once
// The rows of the monitor's XML view over one parsed document: an element
// with element, comment or instruction children is a row whose children are
// those nodes (text in between included) and, last, the row of its closing
// tag; an element holding text alone, an empty element, a comment and an
// instruction are a row each. Blank text between elements shows nothing.
// The document is read as outside XML (monitor/interno/uLeituraXml.h); a
// text that does not parse is one row with the parser's message.

#include <QAbstractItemModel>
#include <string>
#include <vector>

#include "monitor/interno/uLeituraXml.h"

// What a piece of a row is, for its colour.
enum class TClasseTrecho { Marcacao, Nome, NomeAtributo, ValorAtributo, Texto, Comentario, Instrucao, Aviso };

struct TTrecho {
  std::string texto;  // UTF-8, no control character left
  TClasseTrecho classe;
};

class TModeloXml : public QAbstractItemModel {
 public:
  explicit TModeloXml(const std::string& xml, QObject* pai = nullptr);

  // The pieces of the row, in order; `dobrado`: the row's children are
  // hidden, so an element's row ends with its closing tag.
  std::vector<TTrecho> Trechos(const QModelIndex& indice, bool dobrado) const;
  // Whether the row is the closing tag of the element above its siblings.
  bool Fechamento(const QModelIndex& indice) const;
  // The widest row (an element's row folded), in pixels: its characters
  // `larguraCaractere` wide each (a fixed-pitch font), after its depth
  // times `recuo`.
  int LarguraMaxima(int larguraCaractere, int recuo) const;

  QModelIndex index(int linha, int coluna, const QModelIndex& pai = {}) const override;
  QModelIndex parent(const QModelIndex& indice) const override;
  int rowCount(const QModelIndex& pai = {}) const override;
  int columnCount(const QModelIndex& pai = {}) const override;
  // DisplayRole: the row's text unfolded.
  QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;

 private:
  enum class TTipoLinha { Abertura, ComTexto, Vazio, Fechamento, Texto, Comentario, Instrucao, Aviso };
  struct TLinha {
    xmlNodePtr no;
    TTipoLinha tipo;
    int pai;  // -1 at the top
    int posicao;  // its row under the parent
    int profundidade;
    std::vector<int> filhos;
  };

  // Adds the rows of `no`'s children under row `pai` (-1: the top).
  void AdicionaFilhos(xmlNodePtr no, int pai, int profundidade);
  int Adiciona(xmlNodePtr no, TTipoLinha tipo, int pai, int profundidade);
  const TLinha* Linha(const QModelIndex& indice) const;
  const std::vector<int>& Filhos(const QModelIndex& pai) const;

  TDocumentoXml documento_;
  std::string aviso_;  // why the text did not parse
  std::vector<TLinha> linhas_;
  std::vector<int> topo_;
};
