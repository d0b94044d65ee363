/*
 * Flattens a parsed XML document into linhas_, a vector of rows that name their parent and
 * children by position in that vector. The constructor parses the text and fills the vector
 * through AdicionaFilhos. After that nothing changes it, and a QModelIndex carries a row's
 * position as its internal id. The rows keep pointers into documento_, which must live as long as
 * they do. A row's text is built from its node when asked for, by Trechos, which serves both the
 * painted pieces and the plain text of data().
 */
#include "monitor/interno/uModeloXml.h"

#include <libxml/tree.h>

#include <algorithm>

namespace {

// Filhos returns a reference, so the empty answer needs an object that outlives the call.
const std::vector<int> kSemFilhos;

// A value as one line: each control character (a line break, a tab)
// becomes a blank.
std::string UmaLinha(const xmlChar* valor) {
  // The comparison is made unsigned: where char is signed, the bytes of an accented letter are
  // negative and would be turned into blanks. A null value gives an empty text.
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  for (char& c : texto)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return texto;
}

// xmlNodeGetContent returns an allocated copy that the caller must release with xmlFree; it may be
// null, which UmaLinha accepts.
std::string Conteudo(xmlNodePtr no) {
  xmlChar* valor = xmlNodeGetContent(no);
  std::string texto = UmaLinha(valor);
  xmlFree(valor);
  return texto;
}

// Prefix "ds" and name "Signature" give "ds:Signature"; a default namespace has no prefix and
// leaves the bare name.
std::string NomeQualificado(const xmlChar* nome, xmlNsPtr ns) {
  std::string texto = ns && ns->prefix ? reinterpret_cast<const char*>(ns->prefix) + std::string(":") : "";
  return texto + reinterpret_cast<const char*>(nome);
}

bool Branco(const xmlChar* texto) {
  for (const xmlChar* c = texto; c && *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

bool Textual(xmlNodePtr no) { return no->type == XML_TEXT_NODE || no->type == XML_CDATA_SECTION_NODE; }
// The node kinds whose presence among an element's children gives it child rows and a closing row.
bool Marcacao(xmlNodePtr no) {
  return no->type == XML_ELEMENT_NODE || no->type == XML_COMMENT_NODE || no->type == XML_PI_NODE;
}

void Atributo(std::vector<TTrecho>& trechos, std::string nome, std::string valor) {
  trechos.push_back({" ", TClasseTrecho::Marcacao});
  trechos.push_back({std::move(nome), TClasseTrecho::NomeAtributo});
  trechos.push_back({"=\"", TClasseTrecho::Marcacao});
  trechos.push_back({std::move(valor), TClasseTrecho::ValorAtributo});
  trechos.push_back({"\"", TClasseTrecho::Marcacao});
}

// "<name" with the namespace declarations and the attributes.
void Abre(std::vector<TTrecho>& trechos, xmlNodePtr no) {
  // The tag is left open here; Trechos adds ">" or "/>" according to the row's kind.
  trechos.push_back({"<", TClasseTrecho::Marcacao});
  trechos.push_back({NomeQualificado(no->name, no->ns), TClasseTrecho::Nome});
  // libxml2 keeps namespace declarations in nsDef, apart from the attributes, so both lists have
  // to be walked.
  for (xmlNsPtr ns = no->nsDef; ns; ns = ns->next)
    Atributo(trechos, ns->prefix ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix)) : "xmlns",
             UmaLinha(ns->href));
  for (xmlAttrPtr atributo = no->properties; atributo; atributo = atributo->next)
    Atributo(trechos, NomeQualificado(atributo->name, atributo->ns),
             Conteudo(reinterpret_cast<xmlNodePtr>(atributo)));
}

void Fecha(std::vector<TTrecho>& trechos, xmlNodePtr no) {
  trechos.push_back({"</", TClasseTrecho::Marcacao});
  trechos.push_back({NomeQualificado(no->name, no->ns), TClasseTrecho::Nome});
  trechos.push_back({">", TClasseTrecho::Marcacao});
}

// Characters of a UTF-8 text.
int Caracteres(const std::string& texto) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: "ção" has 5 bytes and
  // counts 3.
  return static_cast<int>(std::count_if(texto.begin(), texto.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

}  // namespace

TModeloXml::TModeloXml(const std::string& xml, QObject* pai) : QAbstractItemModel(pai) {
  TPrimeiroErro erro;
  documento_ = LeDocumentoXml(xml, erro, true);
  if (!documento_) {
    // libxml2 messages usually end in a line break, which UmaLinha turns into a blank; the loop
    // below trims it.
    aviso_ = "XML inválido: " + UmaLinha(reinterpret_cast<const xmlChar*>(erro.mensagem.c_str()));
    while (!aviso_.empty() && aviso_.back() == ' ') aviso_.pop_back();
    // The warning row has no node, so code that handles rows must look at the kind before using
    // `no`.
    topo_.push_back(Adiciona(nullptr, TTipoLinha::Aviso, -1, 0));
    return;
  }
  // About one row for every 24 bytes of a pretty-printed NF-e.
  linhas_.reserve(xml.size() / 24);
  // libxml2 lays out a document's first fields like a node's, `children` included, so the cast
  // lets the top level take the same path as an element.
  AdicionaFilhos(reinterpret_cast<xmlNodePtr>(documento_.get()), -1, 0);
}

// Stores the row and returns its position, but does not list it under its parent. The caller must
// do that before adding the next sibling, because `posicao` is the parent's child count at this
// moment.
int TModeloXml::Adiciona(xmlNodePtr no, TTipoLinha tipo, int pai, int profundidade) {
  const int posicao = static_cast<int>(pai < 0 ? topo_.size() : linhas_[pai].filhos.size());
  linhas_.push_back({no, tipo, pai, posicao, profundidade, {}});
  return static_cast<int>(linhas_.size()) - 1;
}

// For <a><b>1</b><c/></a> the rows are 0 <a>, 1 <b>, 2 <c/> and 3 </a>; topo_ holds 0 and the
// children of row 0 are 1, 2 and 3. Recursion goes as deep as the elements nest.
void TModeloXml::AdicionaFilhos(xmlNodePtr no, int pai, int profundidade) {
  // The child list is looked up anew at each call, since Adiciona can reallocate linhas_ and a
  // kept reference would dangle.
  const auto anexa = [&](int linha) { (pai < 0 ? topo_ : linhas_[pai].filhos).push_back(linha); };
  for (xmlNodePtr filho = no->children; filho; filho = filho->next) {
    if (Textual(filho)) {
      // Blank text that the parser kept between elements makes no row.
      if (!Branco(filho->content)) anexa(Adiciona(filho, TTipoLinha::Texto, pai, profundidade));
    } else if (filho->type == XML_COMMENT_NODE) {
      anexa(Adiciona(filho, TTipoLinha::Comentario, pai, profundidade));
    } else if (filho->type == XML_PI_NODE) {
      anexa(Adiciona(filho, TTipoLinha::Instrucao, pai, profundidade));
    } else if (filho->type == XML_ELEMENT_NODE) {
      bool temMarcacao = false, temTexto = false;
      for (xmlNodePtr neto = filho->children; neto; neto = neto->next) {
        temMarcacao = temMarcacao || Marcacao(neto);
        temTexto = temTexto || Textual(neto);
      }
      // One markup child is enough for an opening row, even with text beside it; that text then
      // gets rows of its own.
      const TTipoLinha tipo = temMarcacao ? TTipoLinha::Abertura : temTexto ? TTipoLinha::ComTexto : TTipoLinha::Vazio;
      const int linha = Adiciona(filho, tipo, pai, profundidade);
      anexa(linha);
      if (tipo == TTipoLinha::Abertura) {
        AdicionaFilhos(filho, linha, profundidade + 1);
        // The closing row uses the element's own node and is added after the recursion, so it is
        // the last child.
        const int fechamento = Adiciona(filho, TTipoLinha::Fechamento, linha, profundidade + 1);
        linhas_[linha].filhos.push_back(fechamento);
      }
    }
  }
}

// The pointer goes straight into linhas_, which holds still once the constructor is done. An
// invalid index, Qt's root, gives null.
const TModeloXml::TLinha* TModeloXml::Linha(const QModelIndex& indice) const {
  return indice.isValid() ? &linhas_[indice.internalId()] : nullptr;
}

// An invalid index stands for the root and gives the top rows; by Qt's convention only column 0
// has children.
const std::vector<int>& TModeloXml::Filhos(const QModelIndex& pai) const {
  if (!pai.isValid()) return topo_;
  return pai.column() == 0 ? linhas_[pai.internalId()].filhos : kSemFilhos;
}

std::vector<TTrecho> TModeloXml::Trechos(const QModelIndex& indice, bool dobrado) const {
  std::vector<TTrecho> trechos;
  const TLinha* linha = Linha(indice);
  if (!linha) return trechos;
  xmlNodePtr no = linha->no;
  switch (linha->tipo) {
    case TTipoLinha::Abertura:
      Abre(trechos, no);
      trechos.push_back({">", TClasseTrecho::Marcacao});
      // Folded, the child rows and the closing row are hidden, so the row itself shows
      // <ide>…</ide>.
      if (dobrado) {
        trechos.push_back({"…", TClasseTrecho::Marcacao});
        Fecha(trechos, no);
      }
      break;
    case TTipoLinha::ComTexto:
      Abre(trechos, no);
      trechos.push_back({">", TClasseTrecho::Marcacao});
      trechos.push_back({Conteudo(no), TClasseTrecho::Texto});
      Fecha(trechos, no);
      break;
    case TTipoLinha::Vazio:
      Abre(trechos, no);
      trechos.push_back({"/>", TClasseTrecho::Marcacao});
      break;
    case TTipoLinha::Fechamento:
      Fecha(trechos, no);
      break;
    case TTipoLinha::Texto:
      trechos.push_back({UmaLinha(no->content), TClasseTrecho::Texto});
      break;
    case TTipoLinha::Comentario:
      trechos.push_back({"<!--" + UmaLinha(no->content) + "-->", TClasseTrecho::Comentario});
      break;
    case TTipoLinha::Instrucao: {
      const std::string conteudo = UmaLinha(no->content);
      trechos.push_back({"<?" + UmaLinha(no->name) + (conteudo.empty() ? "" : " " + conteudo) + "?>",
                         TClasseTrecho::Instrucao});
      break;
    }
    case TTipoLinha::Aviso:
      trechos.push_back({aviso_, TClasseTrecho::Aviso});
      break;
  }
  return trechos;
}

bool TModeloXml::Fechamento(const QModelIndex& indice) const {
  const TLinha* linha = Linha(indice);
  return linha && linha->tipo == TTipoLinha::Fechamento;
}

// Goes through linhas_ directly, whatever is folded in the view. A row of 40 characters at depth
// 3, with 8 pixels a character and 16 a level, needs 40 * 8 + 3 * 16 = 368.
int TModeloXml::LarguraMaxima(int larguraCaractere, int recuo) const {
  int maxima = 0;
  for (std::size_t i = 0; i < linhas_.size(); ++i) {
    const TLinha& linha = linhas_[i];
    const QModelIndex indice = createIndex(linha.posicao, 0, static_cast<quintptr>(i));
    int caracteres = 0;
    // Opening rows are measured folded because that form is the longer one.
    for (const TTrecho& trecho : Trechos(indice, linha.tipo == TTipoLinha::Abertura))
      caracteres += Caracteres(trecho.texto);
    maxima = std::max(maxima, caracteres * larguraCaractere + linha.profundidade * recuo);
  }
  return maxima;
}

// A position out of range gives an invalid index instead of reaching past the child list.
QModelIndex TModeloXml::index(int linha, int coluna, const QModelIndex& pai) const {
  const std::vector<int>& filhos = Filhos(pai);
  if (coluna != 0 || linha < 0 || linha >= static_cast<int>(filhos.size())) return {};
  return createIndex(linha, 0, static_cast<quintptr>(filhos[linha]));
}

QModelIndex TModeloXml::parent(const QModelIndex& indice) const {
  const TLinha* linha = Linha(indice);
  if (!linha || linha->pai < 0) return {};
  // This must equal the index that index() makes for the same row, since Qt compares row, column
  // and id; the stored `posicao` spares a search among the siblings.
  return createIndex(linhas_[linha->pai].posicao, 0, static_cast<quintptr>(linha->pai));
}

int TModeloXml::rowCount(const QModelIndex& pai) const { return static_cast<int>(Filhos(pai).size()); }

int TModeloXml::columnCount(const QModelIndex&) const { return 1; }

// Roles other than DisplayRole get an empty value.
QVariant TModeloXml::data(const QModelIndex& indice, int papel) const {
  if (papel != Qt::DisplayRole || !Linha(indice)) return {};
  std::string texto;
  for (const TTrecho& trecho : Trechos(indice, false)) texto += trecho.texto;
  return QString::fromStdString(texto);
}
