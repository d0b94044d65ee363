#include "docmodel/nfedom.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "foundation/xml/uXmlExterno.h"

namespace nfedom {

namespace {

const char* Chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
const xmlChar* XmlChars(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

std::string QualifiedName(const xmlNode* element) {
  std::string name = Chars(element->name);
  if (element->ns != nullptr && element->ns->prefix != nullptr)
    name = std::string(Chars(element->ns->prefix)) + ":" + name;
  return name;
}

const char* NamespaceOf(const xmlNode* element) {
  return element->ns != nullptr && element->ns->href != nullptr ? Chars(element->ns->href) : nullptr;
}

// The element's name is `name` as local or as qualified name.
bool NameMatches(const xmlNode* element, const char* name) {
  if (std::strcmp(Chars(element->name), name) == 0) return true;
  return element->ns != nullptr && element->ns->prefix != nullptr &&
         QualifiedName(element) == name;
}

[[noreturn]] void FailSingleText(const xmlNode* element) {
  throw Error("Element \"" + QualifiedName(element) + "\" does not contain a single text node");
}

[[noreturn]] void FailIndex(int index) {
  throw Error("List index out of bounds (" + std::to_string(index) + ")");
}

// The single text or CDATA child of `element`, null when it has no child;
// fails by the single-text-node rule otherwise.
xmlNode* SingleTextChild(const xmlNode* element) {
  xmlNode* child = element->children;
  if (child == nullptr) return nullptr;
  if (child->next != nullptr || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE))
    FailSingleText(element);
  return child;
}

std::string TextOf(const xmlNode* element) {
  const xmlNode* text = SingleTextChild(element);
  return text != nullptr && text->content != nullptr ? Chars(text->content) : std::string();
}

// Whether `value` is UTF-8 made only of characters XML 1.0 allows; any
// other text would be written garbled or as a document that cannot be read.
bool IsXmlText(const std::string& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(value.data());
  const auto* end = p + value.size();
  while (p < end) {
    unsigned int c = *p;
    if (c >= 0x20 && c < 0x80) {  // printable ASCII, the most of any value
      ++p;
      continue;
    }
    int more = 0;
    if (c < 0x80) {
      more = 0;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F, more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F, more = 2;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07, more = 3;
    } else {
      return false;
    }
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    static const unsigned int kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[more]) return false;  // overlong form
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return false;
    p += more + 1;
  }
  return true;
}

// Fails, before anything is changed, when `value` cannot be XML text.
[[noreturn]] void FailNotXmlText(std::string_view name) {
  throw Error("Value of \"" + std::string(name) + "\" is not valid XML text");
}

// The name is only made a text when the check fails.
template <class Name>
void CheckXmlText(const std::string& value, const Name& name) {
  if (!IsXmlText(value)) FailNotXmlText(name);
}

// Writes a value already checked to be XML text. The content is that of
// the text node itself, which keeps it literal (xmlNodeSetContent on the
// element would parse "&" as an entity).
void WriteTextOf(Document& doc, xmlNode* element, const std::string& value) {
  xmlNode* text = SingleTextChild(element);
  if (text != nullptr) {
    doc.SetTextContent(text, value);
  } else {
    xmlAddChild(element, doc.NewText(value));
  }
}

void SetTextOf(Document& doc, xmlNode* element, const std::string& value) {
  if (!IsXmlText(value)) FailNotXmlText(QualifiedName(element));
  WriteTextOf(doc, element, value);
}

// A declaration of `ns` as the default namespace on `element`, which is
// bound to it.
void DeclareNamespace(Document& doc, xmlNode* element, const char* ns) {
  xmlNs* declared = xmlNewNs(element, XmlChars(ns), nullptr);
  if (declared == nullptr) throw std::bad_alloc();
  xmlSetNs(element, declared);
  doc.HoldsLibxmlParts(element);
}

// `name` is the dictionary's copy of the element's name, which the node
// takes as it is.
xmlNode* NewElementIn(Document& doc, xmlNode* holder, const Document::Name& name, const char* ns) {
  xmlNode* element = doc.NewElement(name.name);
  xmlAddChild(holder, element);
  if (ns != nullptr && *ns != '\0') {
    if (holder->ns != nullptr && InNamespace(holder, ns)) {
      xmlSetNs(element, holder->ns);  // the holder's own prefix and namespace
    } else {
      DeclareNamespace(doc, element, ns);
    }
  }
  doc.ChildAppended(holder, element);
  return element;
}

// Sets the attribute as xmlSetProp does (a prefix bound in scope puts it in
// that namespace; the value is stored as literal text).
void SetAttributeOf(Document& doc, xmlNode* element, const char* name, const char* value) {
  const bool first = element->properties == nullptr;
  xmlSetProp(element, XmlChars(name), XmlChars(value));
  if (first && element->properties != nullptr) doc.HoldsLibxmlParts(element);
  if (std::strchr(name, ':') != nullptr) doc.PrefixedAttributeSet();
}

// Writes the tree of `node` through a save context in UTF-8, without
// formatting and without declaration.
std::string Save(xmlNode* node) {
  xmlBuffer* buffer = xmlBufferCreate();
  if (buffer == nullptr) throw std::bad_alloc();
  xmlSaveCtxt* ctxt = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  if (ctxt == nullptr) {
    xmlBufferFree(buffer);
    throw std::bad_alloc();
  }
  xmlSaveTree(ctxt, node);
  xmlSaveClose(ctxt);
  std::string text(Chars(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return text;
}

// The element's own attribute of that local or qualified name, in any
// namespace (never a default from a DTD).
xmlAttr* FindAttribute(const xmlNode* element, const char* name) {
  for (xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
    if (std::strcmp(Chars(attr->name), name) == 0) return attr;
    if (attr->ns != nullptr && attr->ns->prefix != nullptr &&
        std::string(Chars(attr->ns->prefix)) + ":" + Chars(attr->name) == name)
      return attr;
  }
  return nullptr;
}

std::string AttributeText(xmlAttr* attr) {
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
  std::string result = value != nullptr ? Chars(value) : "";
  xmlFree(value);
  return result;
}

// `itemName` is the dictionary's copy of the item's name.
bool IsItem(const xmlNode* child, const xmlChar* itemName, const xmlNode* holder) {
  return child->name == itemName && child->type == XML_ELEMENT_NODE &&
         InNamespace(child, NamespaceOf(holder));
}

// The next (or previous) item after `from`, null past the end.
xmlNode* NextItem(xmlNode* from, const xmlChar* itemName, const xmlNode* holder) {
  xmlNode* c = from->next;
  while (c != nullptr && !IsItem(c, itemName, holder)) c = c->next;
  return c;
}

xmlNode* PreviousItem(xmlNode* from, const xmlChar* itemName, const xmlNode* holder) {
  xmlNode* c = from->prev;
  while (c != nullptr && !IsItem(c, itemName, holder)) c = c->prev;
  return c;
}

int ChildCount(const xmlNode* holder) {
  int count = 0;
  for (const xmlNode* c = holder->children; c != nullptr; c = c->next) ++count;
  return count;
}

// The namespace of `prefix` in scope at `node` by libxml2's own search:
// each element's declarations, then (above the first) the element's own
// namespace; `top` ends the search when not null.
const xmlNs* NamespaceInScope(const xmlNode* node, const xmlChar* prefix, const xmlNode* top) {
  const auto matches = [prefix](const xmlNs* ns) {
    return ns->href != nullptr && (prefix == nullptr ? ns->prefix == nullptr
                                                     : ns->prefix != nullptr && xmlStrEqual(ns->prefix, prefix));
  };
  for (const xmlNode* n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
    for (const xmlNs* ns = n->nsDef; ns != nullptr; ns = ns->next)
      if (matches(ns)) return ns;
    if (n != node && n->ns != nullptr && matches(n->ns)) return n->ns;
    if (n == top) break;
  }
  return nullptr;
}

// The declarations a copy of the subtree of `top` alone would add on its
// top element, in the order the copy adds them: for each element in
// document order, its namespace and then its attributes', each one used but
// not declared inside the subtree. False when the copy would have to make
// up a namespace of its own (a prefix unknown or bound elsewhere to another
// name, or the "xml" prefix), so that only a copy writes it. With
// `fromParents` (each element's namespace is its parent's or declared on
// itself, no attribute has one) every element below the top resolves
// inside the subtree, so only the top is looked at.
bool InheritedNamespaces(const xmlNode* top, std::vector<const xmlNs*>& inherited, bool fromParents) {
  const auto resolve = [&](const xmlNode* element, const xmlNs* used, bool attribute) {
    if (used->prefix != nullptr && xmlStrEqual(used->prefix, XmlChars("xml"))) return false;
    const xmlNs* inside = NamespaceInScope(element, used->prefix, top);
    if (inside == nullptr) {
      for (const xmlNs* ns : inherited)
        if (used->prefix == nullptr ? ns->prefix == nullptr
                                    : ns->prefix != nullptr && xmlStrEqual(ns->prefix, used->prefix)) {
          inside = ns;
          break;
        }
    }
    if (inside != nullptr) return !attribute || xmlStrEqual(inside->href, used->href);
    const xmlNs* outside = NamespaceInScope(element, used->prefix, nullptr);
    if (outside == nullptr) return false;
    inherited.push_back(outside);
    return true;
  };
  const xmlNode* node = top;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      if (node->ns != nullptr && !resolve(node, node->ns, false)) return false;
      for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next)
        if (attr->ns != nullptr && !resolve(node, attr->ns, true)) return false;
      if (fromParents) return true;
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    if (node == top) break;
    while (node->next == nullptr) {
      node = node->parent;
      if (node == top) return true;
    }
    node = node->next;
  }
  return true;
}

// Namespace declarations added after an element's own for the life of the
// object, then taken off and freed.
class AddedDeclarations {
 public:
  explicit AddedDeclarations(xmlNode* element) : first_(&element->nsDef) {
    while (*first_ != nullptr) first_ = &(*first_)->next;
    end_ = first_;
  }
  ~AddedDeclarations() {
    xmlNs* added = *first_;
    *first_ = nullptr;
    xmlFreeNsList(added);
  }
  AddedDeclarations(const AddedDeclarations&) = delete;
  AddedDeclarations& operator=(const AddedDeclarations&) = delete;

  void Add(const xmlNs* ns) {
    *end_ = xmlNewNs(nullptr, ns->href, ns->prefix);
    if (*end_ == nullptr) throw std::bad_alloc();
    end_ = &(*end_)->next;
  }

 private:
  xmlNs** first_;  // where the added ones start
  xmlNs** end_;    // where the next one goes
};

}  // namespace

// ---- Document ----

namespace {

// The first block of a document's own nodes holds a small document (an
// event, a consultation); each next one is twice as large, up to the last
// size, which glibc still serves from its heap.
constexpr std::size_t kFirstBlock = 4 * 1024;
constexpr std::size_t kLargestBlock = 64 * 1024;

}  // namespace

Document::Document(_xmlDoc* doc) : Document(doc, false) {}
Document::Document(_xmlDoc* doc, MadeByFrame) : Document(doc, true) {}

Document::Document(_xmlDoc* doc, bool ownNodes) : doc_(doc), ownNodes_(ownNodes), nextBlock_(kFirstBlock) {
  // A parsed document has the parser's dictionary; a new one gets its own
  // before it holds any element.
  if (doc_->dict == nullptr) {
    doc_->dict = xmlDictCreate();
    if (doc_->dict == nullptr) {
      xmlFreeDoc(doc_);
      throw std::bad_alloc();
    }
  }
}

Document::Name Document::NameOf(const char* name) {
  // The names are the members' literals, so a name is mostly found again at
  // the same address; the text is compared all the same.
  Name& known = names_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % kNames];
  if (known.key != name || known.name == nullptr || std::strcmp(Chars(known.name), name) != 0) {
    const xmlChar* interned = xmlDictLookup(doc_->dict, XmlChars(name), -1);
    if (interned == nullptr) throw std::bad_alloc();
    known = Name{name, interned, std::strchr(name, ':') != nullptr};
  }
  return known;
}

Document::~Document() {
  if (ownNodes_) {
    // Only libxml2's own parts of the tree are freed one by one; the tree
    // itself goes with the blocks.
    for (xmlNode* element : withLibxmlParts_) {
      xmlFreePropList(element->properties);
      element->properties = nullptr;
      xmlFreeNsList(element->nsDef);
      element->nsDef = nullptr;
    }
    doc_->children = doc_->last = nullptr;
  } else {
    for (xmlNode* node : detached_) xmlFreeNode(node);
  }
  xmlFreeDoc(doc_);
}

void Document::KeepDetached(_xmlNode* node) {
  if (!ownNodes_) detached_.push_back(node);
}

void* Document::Allocate(std::size_t size) {
  size = (size + alignof(xmlNode) - 1) & ~(alignof(xmlNode) - 1);
  if (size > kLargestBlock / 2) {  // a long text: a block of its own
    blocks_.emplace_back(new char[size]);
    return blocks_.back().get();
  }
  if (static_cast<std::size_t>(end_ - free_) < size) {
    blocks_.emplace_back(new char[nextBlock_]);
    free_ = blocks_.back().get();
    end_ = free_ + nextBlock_;
    nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
  }
  void* block = free_;
  free_ += size;
  return block;
}

char* Document::CopyOf(const std::string& value) {
  char* copy = static_cast<char*>(Allocate(value.size() + 1));
  std::memcpy(copy, value.c_str(), value.size() + 1);
  return copy;
}

_xmlNode* Document::NewElement(const unsigned char* name) {
  if (!ownNodes_) {
    xmlNode* element = xmlNewDocNodeEatName(doc_, nullptr, const_cast<xmlChar*>(name), nullptr);
    if (element == nullptr) throw std::bad_alloc();
    return element;
  }
  // What xmlNewDocNodeEatName makes, in the document's blocks.
  auto* element = new (Allocate(sizeof(xmlNode))) xmlNode{};
  element->type = XML_ELEMENT_NODE;
  element->name = name;
  element->doc = doc_;
  return element;
}

_xmlNode* Document::NewText(const std::string& value) {
  if (!ownNodes_) {
    xmlNode* text = xmlNewDocText(doc_, XmlChars(value.c_str()));
    if (text == nullptr) throw std::bad_alloc();
    return text;
  }
  auto* text = new (Allocate(sizeof(xmlNode))) xmlNode{};
  text->type = XML_TEXT_NODE;
  text->name = xmlStringText;  // the name every text node shares
  text->doc = doc_;
  text->content = reinterpret_cast<xmlChar*>(CopyOf(value));
  return text;
}

void Document::SetTextContent(_xmlNode* text, const std::string& value) {
  if (!ownNodes_) {
    xmlNodeSetContent(text, XmlChars(value.c_str()));
    return;
  }
  // A value that fits where the former one was takes its place.
  auto* content = reinterpret_cast<char*>(text->content);
  if (content != nullptr && std::strlen(content) >= value.size()) {
    std::memcpy(content, value.c_str(), value.size() + 1);
  } else {
    text->content = reinterpret_cast<xmlChar*>(CopyOf(value));
  }
}

void Document::HoldsLibxmlParts(_xmlNode* element) {
  if (ownNodes_) withLibxmlParts_.push_back(element);
}

Document::ListPosition& Document::PositionOf(const _xmlNode* holder, const char* itemName) {
  const xmlChar* name = NameOf(itemName).name;
  ListPosition* oldest = &positions_[0];
  for (ListPosition& p : positions_) {
    if (p.holder == holder && p.itemName == name) {
      p.lastUse = ++uses_;
      return p;
    }
    if (p.lastUse < oldest->lastUse) oldest = &p;
  }
  *oldest = ListPosition{holder, name, -1, nullptr, -1, ++uses_};
  return *oldest;
}

void Document::ChildAppended(const _xmlNode* holder, const _xmlNode* element) {
  // The items before the new last child keep their indexes.
  for (ListPosition& p : positions_)
    if (p.holder == holder && p.count >= 0 && IsItem(element, p.itemName, holder)) ++p.count;
}

void Document::ChildrenMoved(const _xmlNode* holder) {
  for (ListPosition& p : positions_)
    if (p.holder == holder) p = ListPosition{};
}

DocumentPtr ParseDocument(const std::string& text) {
  // Outside XML: no network, no DOCTYPE (so no entity and no external DTD).
  TXmlExterno read = LeXmlExterno(text, TRigorXml::Leitura, /*semBrancos=*/true);
  if (read.falha == TFalhaXml::Doctype) throw Error(read.mensagem);
  if (!read.documento) {
    std::string message = "Invalid XML document";
    if (!read.mensagem.empty()) message += " (line " + std::to_string(read.linha) + "): " + read.mensagem;
    throw Error(message);
  }
  return std::make_shared<Document>(read.documento.release());
}

DocumentPtr NewDocument() {
  xmlDoc* doc = xmlNewDoc(XmlChars("1.0"));
  if (doc == nullptr) throw std::bad_alloc();
  return std::make_shared<Document>(doc, Document::MadeByFrame{});
}

std::string DocumentXML(const DocumentPtr& doc) {
  xmlDoc* raw = doc->Raw();
  std::string text = "<?xml version=\"";
  text += raw->version != nullptr ? Chars(raw->version) : "1.0";
  text += "\"";
  // The text is UTF-8 whatever the parsed document declared.
  if (raw->encoding != nullptr) text += " encoding=\"UTF-8\"";
  text += "?>\n";
  for (xmlNode* child = raw->children; child != nullptr; child = child->next) {
    text += Save(child);
    text += "\n";
  }
  return text;
}

// ---- Node ----

_xmlNode* Node::Element() const {
  if (node_ == nullptr) throw Error("Node is not assigned");
  return node_;
}

std::string Node::GetNodeName() const { return QualifiedName(Element()); }
std::string Node::GetLocalName() const { return Chars(Element()->name); }

std::string Node::GetPrefix() const {
  const xmlNode* element = Element();
  return element->ns != nullptr && element->ns->prefix != nullptr ? Chars(element->ns->prefix) : "";
}

std::string Node::GetNamespaceURI() const {
  const char* ns = NamespaceOf(Element());
  return ns != nullptr ? ns : "";
}

bool Node::GetHasChildNodes() const { return Element()->children != nullptr; }

bool Node::GetIsTextElement() const {
  const xmlNode* child = Element()->children;
  return child == nullptr ||
         (child->next == nullptr && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE));
}

std::string Node::GetText() const { return TextOf(Element()); }
void Node::SetText(const std::string& value) const { SetTextOf(*doc_, Element(), value); }

std::string Node::GetAttribute(const std::string& name) const {
  xmlAttr* attr = FindAttribute(Element(), name.c_str());
  return attr != nullptr ? AttributeText(attr) : "";
}

bool Node::HasAttribute(const std::string& name) const {
  return FindAttribute(Element(), name.c_str()) != nullptr;
}

void Node::SetAttribute(const std::string& name, const std::string& value) const {
  CheckXmlText(value, name);
  SetAttributeOf(*doc_, Element(), name.c_str(), value.c_str());
}

Node Node::GetParentNode() const {
  xmlNode* parent = Element()->parent;
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE) return Node();
  return Node(doc_, parent);
}

std::vector<Node> Node::GetChildElements() const {
  std::vector<Node> children;
  for (xmlNode* child = Element()->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) children.emplace_back(doc_, child);
  }
  return children;
}

std::string Node::GetXML() const {
  xmlNode* element = Element();
  std::vector<const xmlNs*> inherited;
  if (InheritedNamespaces(element, inherited, doc_->NamespacesFromParents())) {
    // Written in place with those declarations added to its own for the
    // time of the writing: what a copy of it alone would write.
    AddedDeclarations added(element);
    for (const xmlNs* ns : inherited) added.Add(ns);
    return Save(element);
  }
  // A node copied alone into a scratch document carries the declarations of
  // the namespaces it inherits, which xmlNodeDump in place would leave out.
  const TDocumentoXml scratch(xmlNewDoc(XmlChars("1.0")));
  if (scratch == nullptr) throw std::bad_alloc();
  xmlNode* copy = xmlDocCopyNode(element, scratch.get(), 1);
  if (copy == nullptr) throw std::bad_alloc();
  xmlDocSetRootElement(scratch.get(), copy);
  return Save(copy);
}

bool InNamespace(const _xmlNode* element, const char* ns) {
  if (ns == nullptr) return true;
  const char* own = NamespaceOf(element);
  return own == ns || (own != nullptr && strcasecmp(own, ns) == 0);
}

_xmlNode* Node::FindOrAddChild(const char* name, const char* ns) const {
  xmlNode* holder = Element();
  const char* wanted = ns != nullptr ? ns : NamespaceOf(holder);
  const Document::Name interned = doc_->NameOf(name);
  if (interned.qualified) {
    // A qualified name may be an element's prefix and local name.
    for (xmlNode* child = holder->children; child != nullptr; child = child->next) {
      if (child->type == XML_ELEMENT_NODE && NameMatches(child, name) && InNamespace(child, wanted))
        return child;
    }
  } else {
    // Without a colon only the local name can match, and the same name is
    // the same pointer of the dictionary.
    for (xmlNode* child = holder->children; child != nullptr; child = child->next) {
      if (child->name == interned.name && child->type == XML_ELEMENT_NODE && InNamespace(child, wanted))
        return child;
    }
  }
  return NewElementIn(*doc_, holder, interned, wanted);
}

std::string Node::ChildText(const char* name) const { return TextOf(FindOrAddChild(name)); }

void Node::SetChildText(const char* name, const std::string& value) const {
  CheckXmlText(value, name);
  WriteTextOf(*doc_, FindOrAddChild(name), value);
}

std::string Node::AttrValue(const char* name) const {
  xmlAttr* attr = FindAttribute(Element(), name);
  if (attr == nullptr) {
    SetAttributeOf(*doc_, node_, name, "");
    return "";
  }
  return AttributeText(attr);
}

void Node::SetAttrValue(const char* name, const std::string& value) const {
  CheckXmlText(value, name);
  SetAttributeOf(*doc_, Element(), name, value.c_str());
}

// ---- Lists ----

_xmlNode* ListBase::HolderElement() const {
  if (!holder_) throw Error("Node is not assigned");
  return holder_.GetDOMNode();
}

int ListBase::GetCount() const {
  const xmlNode* holder = HolderElement();
  Document::ListPosition& position = holder_.GetOwnerDocument()->PositionOf(holder, itemName_);
  if (position.count < 0) {
    int count = 0;
    for (const xmlNode* c = holder->children; c != nullptr; c = c->next)
      if (IsItem(c, position.itemName, holder)) ++count;
    position.count = count;
  }
  return position.count;
}

// The walk starts from whichever known point is nearest: the head, the item
// last reached, or the tail when the count is known.
_xmlNode* ListBase::ItemAt(int index) const {
  xmlNode* holder = HolderElement();
  if (index < 0) FailIndex(index);
  Document::ListPosition& position = holder_.GetOwnerDocument()->PositionOf(holder, itemName_);
  if (position.count >= 0 && index >= position.count) FailIndex(index);

  const xmlChar* name = position.itemName;
  xmlNode* c = nullptr;
  int at = 0;
  const int fromHead = index;
  const int fromLast = position.item != nullptr ? std::abs(index - position.index) : fromHead + 1;
  const int fromTail = position.count >= 0 ? position.count - 1 - index : fromHead + 1;
  if (fromLast <= fromHead && fromLast <= fromTail) {
    c = position.item;
    at = position.index;
  } else if (fromTail < fromHead) {
    c = holder->last;
    if (c != nullptr && !IsItem(c, name, holder)) c = PreviousItem(c, name, holder);
    at = position.count - 1;
  } else {
    c = holder->children;
    if (c != nullptr && !IsItem(c, name, holder)) c = NextItem(c, name, holder);
  }
  while (c != nullptr && at < index) c = NextItem(c, name, holder), ++at;
  while (c != nullptr && at > index) c = PreviousItem(c, name, holder), --at;
  if (c == nullptr) FailIndex(index);
  position.item = c;
  position.index = index;
  return c;
}

Node ListBase::GetNode(int index) const { return Wrap(ItemAt(index)); }

_xmlNode* ListBase::AppendItem() const {
  xmlNode* holder = HolderElement();
  Document& doc = *holder_.GetOwnerDocument();
  return NewElementIn(doc, holder, doc.NameOf(itemName_), NamespaceOf(holder));
}

_xmlNode* ListBase::InsertItem(int position) const {
  xmlNode* holder = HolderElement();
  const int children = ChildCount(holder);
  if (position < -1 || position > children) throw Error("Argument out of range");
  if (position == -1 || position == children) return AppendItem();
  xmlNode* before = holder->children;
  for (int i = 0; i < position; ++i) before = before->next;
  Document& doc = *holder_.GetOwnerDocument();
  xmlNode* item = NewElementIn(doc, holder, doc.NameOf(itemName_), NamespaceOf(holder));
  xmlUnlinkNode(item);
  xmlAddPrevSibling(before, item);
  doc.ChildrenMoved(holder);
  return item;
}

void ListBase::Delete(int index) const {
  xmlNode* item = ItemAt(index);
  xmlUnlinkNode(item);
  holder_.GetOwnerDocument()->KeepDetached(item);
  holder_.GetOwnerDocument()->ChildrenMoved(holder_.GetDOMNode());
}

int ListBase::Remove(const Node& item) const {
  xmlNode* holder = HolderElement();
  const xmlChar* name = holder_.GetOwnerDocument()->NameOf(itemName_).name;
  int i = 0;
  for (xmlNode* c = holder->children; c != nullptr; c = c->next) {
    if (!IsItem(c, name, holder)) continue;
    if (c == item.GetDOMNode()) {
      xmlUnlinkNode(c);
      holder_.GetOwnerDocument()->KeepDetached(c);
      holder_.GetOwnerDocument()->ChildrenMoved(holder);
      return i;
    }
    ++i;
  }
  return -1;
}

void ListBase::Clear() const {
  while (GetCount() > 0) Delete(0);
}

std::string TextList::Get_Item(int index) const {
  const xmlNode* item = ItemAt(index);
  if (emptyReadsEmpty_) return TextOf(item);
  // The item is read as a node value: only a text element with content has one.
  const xmlNode* text = item->children;
  if (text == nullptr || text->next != nullptr ||
      (text->type != XML_TEXT_NODE && text->type != XML_CDATA_SECTION_NODE) ||
      text->content == nullptr || *text->content == '\0')
    throw Error("Could not convert variant of type (Null) into type (String)");
  return Chars(text->content);
}

Node TextList::Add(const std::string& value) const {
  CheckXmlText(value, ItemName());
  xmlNode* item = AppendItem();
  WriteTextOf(*Holder().GetOwnerDocument(), item, value);
  return Wrap(item);
}

Node TextList::Insert(int position, const std::string& value) const {
  CheckXmlText(value, ItemName());
  xmlNode* item = InsertItem(position);
  WriteTextOf(*Holder().GetOwnerDocument(), item, value);
  return Wrap(item);
}

// ---- Root ----

Node BindRoot(const DocumentPtr& doc, const char* rootName, const char* ns) {
  xmlDoc* raw = doc->Raw();
  xmlNode* root = xmlDocGetRootElement(raw);
  if (root == nullptr) {
    root = doc->NewElement(doc->NameOf(rootName).name);
    xmlDocSetRootElement(raw, root);
    DeclareNamespace(*doc, root, ns);
    return Node(doc, root);
  }
  const char* own = NamespaceOf(root);
  if (!NameMatches(root, rootName) || own == nullptr || strcasecmp(own, ns) != 0)
    throw Error("Interface not supported");
  return Node(doc, root);
}

}  // namespace nfedom
