#pragma once
// nfedom: the binding frame of the typed NF-e document models over libxml2.
//
// A model (procNFe_v400, procNFe_v310) is a set of handle classes, one per
// schema type. A handle is a view of one element: it holds the document
// (shared, so every handle keeps its document alive) and the element, and
// looks everything up in the DOM on every call. The document is the whole
// state; the only thing remembered beside it is where the last walks through
// its lists stood, so that reading item i + 1 after item i (or the last item
// again) does not count from the head of the list.
//
// HOW A MODEL DECLARES A TYPE: one line per member, in schema order, between
// NFEDOM_NODE and NFEDOM_END, inside the model's own namespace. A holder
// names its children's types, so a type must be declared after the types of
// its child and list members (leaf groups first). For example:
//
//   NFEDOM_NODE(IXMLExample)                 // class IXMLExample : public nfedom::Node
//     NFEDOM_ATTR(Versao, "versao")          // Versao() / SetVersao(v): attribute
//     NFEDOM_TEXT(Mod_, "mod")               // Mod_() / SetMod_(v): text element
//     NFEDOM_CHILD(IXMLRefNF, RefNF, "refNF")       // RefNF(): child element of a type
//     NFEDOM_CHILD_NS(IXMLSignatureType_ds, Signature, "Signature", nfedom::kXmlDsigNamespace)
//                                            // the same, bound in another namespace
//     NFEDOM_LIST(IXMLNFrefList, NFref, "NFref")    // NFref(): list of repeated children
//     NFEDOM_LIST(IXMLNVEList, NVE, "NVE")          // NVE(): list of text items
//   NFEDOM_END
//
//   using IXMLNFrefList = nfedom::NodeList<IXMLNFref>;  // after IXMLNFref
//   using IXMLNVEList = nfedom::TextList;               // Get_Item gives the text
//
// A type whose whole content is one repeated child is itself the list:
//   NFEDOM_SELF_LIST(IXMLTransformType_ds, Get_Transform, "Transform")
//     gives GetCount, Get_Transform(i), Add(), Insert(i), Delete(i), Remove(n), Clear();
//   NFEDOM_SELF_TEXT_LIST(Get_XPath, "XPath")
//     gives GetCount, Get_XPath(i) (an empty item reads ""), Add(v), Insert(i, v), ...
//
// The entry points of a model bind the root:
//   IXMLTNfeProc GetnfeProc(const nfedom::DocumentPtr& doc) {
//     return nfedom::As<IXMLTNfeProc>(nfedom::BindRoot(doc, "nfeProc", nfedom::kNFeNamespace));
//   }
//   IXMLTNfeProc NewnfeProc() { return GetnfeProc(nfedom::NewDocument()); }
// and the whole text of a document is nfedom::DocumentXML(root.GetOwnerDocument()).
//
// Binding rules (every member forwards to the primitives of Node):
// - Every value is a string, carried unchanged: no conversion, no check of
//   schema rules. Only a value that cannot be XML text at all (not UTF-8, or
//   a control character) fails, with "Value of "%s" is not valid XML text",
//   before the document is touched.
// - A child is the first child element whose local or qualified name equals
//   the member's XML name exactly and whose namespace equals the holder's
//   (compared without regard to case; any namespace when the holder has
//   none). A missing child is created, on reads as on writes, as the
//   holder's last child in the holder's namespace; so elements stand in the
//   order in which they were first touched.
// - An absent attribute reads as "" and is added, empty.
// - A text element holds no node or a single text/CDATA node; anything else
//   fails with "Element "%s" does not contain a single text node".
// - List items are the holder's children of the item's local name in the
//   holder's namespace, in document order. Add appends after every child;
//   Insert(i) places the item before child i of the holder (counting all its
//   children; i equal to that count or -1 appends; any other position fails
//   with "Argument out of range"); Get_Item counts items only and fails with
//   "List index out of bounds (%d)". An empty item of a TextList fails on
//   Get_Item with "Could not convert variant of type (Null) into type (String)".
// - Delete, Remove and Clear take items out of the document; a handle to a
//   removed item stays valid (it sees the detached element).
// Handles are const-callable like pointers: a const handle still writes
// its element, and every read may add to the document.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace nfedom {

inline constexpr const char* kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kXmlDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// Every failure of the frame; the message is the text callers report.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The libxml2 document under a model. Elements taken out of the tree
// (list Delete, Remove, Clear) are kept until the document goes, so a handle
// to one of them never dangles. The document has a dictionary, and every
// element name in it is the dictionary's (as the parser and the frame make
// them), so names compare by pointer.
//
// A document the frame made itself (NewDocument) holds only what the frame
// put in it: its elements and texts come from blocks of memory of its own,
// given back all at once when it goes, instead of one by one through a walk
// of the whole tree, and the namespaces a subtree inherits are known from
// its top element alone. A parsed document's nodes are libxml2's as the
// parser made them, and so are those the frame adds to it. Either way the
// tree is changed only through the frame: a raw libxml2 call may read it,
// never change or free it.
class Document {
 public:
  // A parsed document, its nodes libxml2's.
  explicit Document(_xmlDoc* doc);
  // A document without elements that the frame alone fills.
  struct MadeByFrame {};
  Document(_xmlDoc* doc, MadeByFrame);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  _xmlDoc* Raw() const { return doc_; }
  // The dictionary's copy of `name` (added when new), and whether the name
  // is qualified (holds a colon).
  struct Name {
    const char* key = nullptr;
    const unsigned char* name = nullptr;
    bool qualified = false;
  };
  Name NameOf(const char* name);
  void KeepDetached(_xmlNode* node);

  // A new element of the dictionary's name `name`, and a new text node,
  // neither yet in the tree.
  _xmlNode* NewElement(const unsigned char* name);
  _xmlNode* NewText(const std::string& value);
  // Replaces the content of a text node of this document.
  void SetTextContent(_xmlNode* text, const std::string& value);
  // `element` holds attributes or namespace declarations for the first
  // time: those are libxml2's own, freed by the document as it goes.
  void HoldsLibxmlParts(_xmlNode* element);
  // An attribute of a prefixed name was set, which may have put it in a
  // namespace.
  void PrefixedAttributeSet() { prefixedAttribute_ = true; }
  // True when each element's namespace is its parent's or declared on the
  // element itself, and no attribute has one: the frame made every node
  // (a prefixed attribute name may have bound one, so it ends this).
  bool NamespacesFromParents() const { return ownNodes_ && !prefixedAttribute_; }

  // Where a walk through the list of `itemName` children of `holder` stands:
  // the item last reached and its index (-1 and null when none), and the
  // number of items (-1 when not counted since the last change). Only the
  // frame's own changes move the tree, and it reports them below, so a
  // position stays true until one of them says otherwise.
  struct ListPosition {
    const _xmlNode* holder = nullptr;
    const unsigned char* itemName = nullptr;  // the dictionary's copy
    int index = -1;
    _xmlNode* item = nullptr;
    int count = -1;
    unsigned long lastUse = 0;
  };
  // The position of that list, made empty on first use; the least recently
  // used of a few is given up for a new one.
  ListPosition& PositionOf(const _xmlNode* holder, const char* itemName);
  // `element` was appended as the last child of `holder`.
  void ChildAppended(const _xmlNode* holder, const _xmlNode* element);
  // Children of `holder` were inserted or taken out: its positions go.
  void ChildrenMoved(const _xmlNode* holder);

 private:
  static constexpr int kPositions = 8;
  static constexpr int kNames = 1024;

  Document(_xmlDoc* doc, bool ownNodes);
  // `size` bytes of the document's own blocks, aligned for any node.
  void* Allocate(std::size_t size);
  char* CopyOf(const std::string& value);

  _xmlDoc* doc_;
  const bool ownNodes_;
  bool prefixedAttribute_ = false;
  std::vector<_xmlNode*> detached_;
  // The document's blocks, the free part of the last, and the size of the next.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextBlock_;
  // Its own elements holding attributes or namespace declarations of libxml2.
  std::vector<_xmlNode*> withLibxmlParts_;
  ListPosition positions_[kPositions];
  Name names_[kNames];  // the names last looked up, by the address of their text
  unsigned long uses_ = 0;
};
using DocumentPtr = std::shared_ptr<Document>;

// Parses an XML text (UTF-8, or the encoding its declaration names).
// Never reaches the network and never expands external entities;
// whitespace-only text between elements is dropped.
DocumentPtr ParseDocument(const std::string& text);

// A new document holding only the declaration <?xml version="1.0"?>.
DocumentPtr NewDocument();

// The XML text of the whole document: the declaration, then the content,
// written without formatting.
std::string DocumentXML(const DocumentPtr& doc);

// Handle of one element of a document.
class Node {
 public:
  Node() = default;
  Node(DocumentPtr doc, _xmlNode* element) : doc_(std::move(doc)), node_(element) {}

  // True when the handle stands for an element.
  explicit operator bool() const { return node_ != nullptr; }
  // Same element of the same document.
  bool operator==(const Node& other) const { return node_ == other.node_; }

  const DocumentPtr& GetOwnerDocument() const { return doc_; }
  _xmlNode* GetDOMNode() const { return node_; }

  // Generic element operations.
  std::string GetNodeName() const;  // qualified name
  std::string GetLocalName() const;
  std::string GetPrefix() const;
  std::string GetNamespaceURI() const;
  bool GetHasChildNodes() const;
  // True when the element holds no node or a single text/CDATA node.
  bool GetIsTextElement() const;
  // Text of a text element (single-text-node rule as for text members).
  std::string GetText() const;
  void SetText(const std::string& value) const;
  // Attribute by name without side effect: "" when absent.
  std::string GetAttribute(const std::string& name) const;
  bool HasAttribute(const std::string& name) const;
  void SetAttribute(const std::string& name, const std::string& value) const;
  Node GetParentNode() const;
  // The child elements in document order, whatever their names (those of a
  // group the model does not declare included); reading them adds nothing.
  std::vector<Node> GetChildElements() const;
  // The element with its subtree as XML text. The namespaces it uses are
  // declared on the text itself, so it parses back into the same namespaces.
  // An element without children is written as an empty-element tag (<ICMS/>).
  std::string GetXML() const;

 protected:
  // The member primitives the declaration macros forward to.
  // Child element `name`, found or appended; `ns` null means the holder's
  // namespace.
  _xmlNode* FindOrAddChild(const char* name, const char* ns = nullptr) const;
  std::string ChildText(const char* name) const;
  void SetChildText(const char* name, const std::string& value) const;
  std::string AttrValue(const char* name) const;  // adds it empty when absent
  void SetAttrValue(const char* name, const std::string& value) const;
  template <class T>
  T ChildNode(const char* name, const char* ns = nullptr) const {
    return T(doc_, FindOrAddChild(name, ns));
  }

 private:
  // The element; an unassigned handle fails with "Node is not assigned".
  _xmlNode* Element() const;

  DocumentPtr doc_;
  _xmlNode* node_ = nullptr;
};

// Whether an element has a namespace equal to `ns` by the frame's rule
// (without regard to case; null `ns` matches any element).
bool InNamespace(const _xmlNode* element, const char* ns);

// What the lists share: the holding element and the item's element name.
// The list object holds no items of its own; it reads the holder's children.
class ListBase {
 public:
  ListBase(const Node& holder, const char* itemName) : holder_(holder), itemName_(itemName) {}

  int GetCount() const;
  // The item at `index` as a plain node.
  Node GetNode(int index) const;
  // Takes the item at `index` out of the document.
  void Delete(int index) const;
  // Takes `item` out of the document; its former position, or -1 when it is
  // not an item of this list.
  int Remove(const Node& item) const;
  // Takes every item out of the document.
  void Clear() const;

  const Node& Holder() const { return holder_; }
  const char* ItemName() const { return itemName_; }
  // Same holder, same item name: the same list.
  bool operator==(const ListBase& other) const {
    return holder_ == other.holder_ && std::string(itemName_) == other.itemName_;
  }

 protected:
  _xmlNode* ItemAt(int index) const;         // fails "List index out of bounds (%d)"
  _xmlNode* AppendItem() const;              // new empty item after every child
  _xmlNode* InsertItem(int position) const;  // new empty item before child `position`
  Node Wrap(_xmlNode* element) const { return Node(holder_.GetOwnerDocument(), element); }

 private:
  _xmlNode* HolderElement() const;  // fails "Node is not assigned" on an unassigned holder

  Node holder_;
  const char* itemName_;
};

// A list of repeated children bound to the item type `Item`.
template <class Item>
class NodeList : public ListBase {
 public:
  using ListBase::ListBase;
  Item Get_Item(int index) const { return Item(Holder().GetOwnerDocument(), ItemAt(index)); }
  Item Add() const { return Item(Holder().GetOwnerDocument(), AppendItem()); }
  Item Insert(int position) const { return Item(Holder().GetOwnerDocument(), InsertItem(position)); }
};

// A list of repeated text elements (the NVE codes of a product, the XPath of
// a transform). An item with empty content fails on Get_Item with the
// conversion error, unless the list was made with emptyReadsEmpty.
class TextList : public ListBase {
 public:
  TextList(const Node& holder, const char* itemName, bool emptyReadsEmpty = false)
      : ListBase(holder, itemName), emptyReadsEmpty_(emptyReadsEmpty) {}
  std::string Get_Item(int index) const;
  Node Add(const std::string& value) const;
  Node Insert(int position, const std::string& value) const;

 private:
  bool emptyReadsEmpty_;
};

// The root element of `doc` when its name is `rootName` in namespace `ns`;
// when the document has no root, a new root of that name is made, declaring
// `ns` as the default namespace. Any other root fails with "Interface not
// supported" and leaves the document unchanged.
Node BindRoot(const DocumentPtr& doc, const char* rootName, const char* ns);

// The same element seen through a model type (the entry points use it on
// the root they bound).
template <class T>
T As(const Node& node) {
  return T(node.GetOwnerDocument(), node.GetDOMNode());
}

}  // namespace nfedom

// ---- Declaration macros (see the top of this file) ----

#define NFEDOM_NODE(Type)            \
  class Type : public ::nfedom::Node { \
   public:                           \
    using ::nfedom::Node::Node;

#define NFEDOM_END \
  }                \
  ;

#define NFEDOM_TEXT(Prop, xmlName)                                                   \
  std::string Prop() const { return ChildText(xmlName); }                            \
  void Set##Prop(const std::string& value) const { SetChildText(xmlName, value); }

#define NFEDOM_ATTR(Prop, xmlName)                                                   \
  std::string Prop() const { return AttrValue(xmlName); }                            \
  void Set##Prop(const std::string& value) const { SetAttrValue(xmlName, value); }

#define NFEDOM_CHILD(Type, Prop, xmlName) \
  Type Prop() const { return ChildNode<Type>(xmlName); }

#define NFEDOM_CHILD_NS(Type, Prop, xmlName, ns) \
  Type Prop() const { return ChildNode<Type>(xmlName, ns); }

#define NFEDOM_LIST(ListType, Prop, xmlName) \
  ListType Prop() const { return ListType(*this, xmlName); }

#define NFEDOM_SELF_LIST(Item, Getter, xmlName)                                               \
  ::nfedom::NodeList<Item> ItemsOf_() const { return ::nfedom::NodeList<Item>(*this, xmlName); } \
  int GetCount() const { return ItemsOf_().GetCount(); }                                      \
  Item Getter(int index) const { return ItemsOf_().Get_Item(index); }                         \
  Item Add() const { return ItemsOf_().Add(); }                                               \
  Item Insert(int position) const { return ItemsOf_().Insert(position); }                     \
  void Delete(int index) const { ItemsOf_().Delete(index); }                                  \
  int Remove(const ::nfedom::Node& item) const { return ItemsOf_().Remove(item); }            \
  void Clear() const { ItemsOf_().Clear(); }

#define NFEDOM_SELF_TEXT_LIST(Getter, xmlName)                                                  \
  ::nfedom::TextList TextsOf_() const { return ::nfedom::TextList(*this, xmlName, true); }      \
  int GetCount() const { return TextsOf_().GetCount(); }                                        \
  std::string Getter(int index) const { return TextsOf_().Get_Item(index); }                    \
  ::nfedom::Node Add(const std::string& value) const { return TextsOf_().Add(value); }          \
  ::nfedom::Node Insert(int position, const std::string& value) const {                         \
    return TextsOf_().Insert(position, value);                                                  \
  }                                                                                             \
  void Delete(int index) const { TextsOf_().Delete(index); }                                    \
  int Remove(const ::nfedom::Node& item) const { return TextsOf_().Remove(item); }              \
  void Clear() const { TextsOf_().Clear(); }
