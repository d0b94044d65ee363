// The binding frame on a small model of its own: lookup, creation order,
// text rule, attributes, lists, text lists, self-lists, namespaces,
// serialisation and parsing.

#include <gtest/gtest.h>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <functional>
#include <vector>

#include "ModelCaseTable.h"
#include "docmodel/nfedom.h"

namespace fixture {

// Each NFEDOM_TEXT or NFEDOM_ATTR line gives a reader and a setter: Code() and SetCode() for the
// tag "code". The tag belongs to the holder, so "code" is a single text here and a list of texts
// under the root type below.
NFEDOM_NODE(IXMLItem)
  NFEDOM_ATTR(Num, "num")
  NFEDOM_TEXT(Code, "code")
NFEDOM_END
using IXMLItemList = nfedom::NodeList<IXMLItem>;

NFEDOM_NODE(IXMLGroup)
  NFEDOM_TEXT(A, "a")
  NFEDOM_TEXT(B, "b")
NFEDOM_END

NFEDOM_NODE(IXMLSig)
  NFEDOM_TEXT(Value, "Value")
NFEDOM_END

NFEDOM_NODE(IXMLTransform)
  NFEDOM_ATTR(Algorithm, "Algorithm")
  NFEDOM_SELF_TEXT_LIST(Get_XPath, "XPath")
NFEDOM_END

NFEDOM_NODE(IXMLTransforms)
  NFEDOM_SELF_LIST(IXMLTransform, Get_Transform, "Transform")
NFEDOM_END

NFEDOM_NODE(IXMLRoot)
  NFEDOM_ATTR(Versao, "versao")
  NFEDOM_TEXT(First, "first")
  NFEDOM_TEXT(Second, "second")
  NFEDOM_CHILD(IXMLGroup, Group, "group")
  NFEDOM_LIST(IXMLItemList, Item, "item")
  NFEDOM_LIST(nfedom::TextList, Code, "code")
  NFEDOM_CHILD_NS(IXMLSig, Signature, "Signature", nfedom::kXmlDsigNamespace)
  NFEDOM_CHILD(IXMLTransforms, Transforms, "Transforms")
  NFEDOM_TEXT(Last, "last")
NFEDOM_END

IXMLRoot BindRoot(const nfedom::DocumentPtr& doc) {
  // On a document without a root this call makes one, which is how the tests on NewDocument()
  // start; on a document with another root it throws. As then gives the untyped node the model's
  // members.
  return nfedom::As<IXMLRoot>(nfedom::BindRoot(doc, "root", nfedom::kNFeNamespace));
}

}  // namespace fixture

namespace {

using fixture::IXMLRoot;

const std::string kNs = nfedom::kNFeNamespace;
const std::string kDsig = nfedom::kXmlDsigNamespace;

// The root element's text with the given content.
std::string Root(const std::string& inner) { return tezmo::test::RootText("root", kNs, inner); }

// The document pointer is a temporary here; the returned handle is what keeps the document alive.
IXMLRoot Parse(const std::string& inner) {
  return fixture::BindRoot(nfedom::ParseDocument(Root(inner)));
}

using FrameCase = tezmo::test::ModelCase<IXMLRoot>;

TEST(NfedomFrame, TableOfCases) {
  const std::string dsigSig = "<Signature xmlns=\"" + kDsig + "\"><Value>v</Value></Signature>";
  // A row gives the case's name, the content put inside root, the action, the expected result, the
  // root's content afterwards and, where needed, the root's extra attributes. Where the action is
  // to fail, the result field holds the message of the error. The content afterwards matters for
  // reads too, since reading an absent text or child adds it.
  const std::vector<FrameCase> cases = {
      {"reading an absent text appends it empty", "<last>z</last>",
       [](auto& r) { return r.First(); }, "", "<last>z</last><first/>"},
      {"reading an absent child appends it, then its text inside it", "",
       [](auto& r) { return r.Group().A(); }, "", "<group><a/></group>"},
      {"an untouched child serialises as an empty-element tag", "",
       [](auto& r) { r.Group(); return std::string(); }, "", "<group/>"},
      {"reading an absent attribute adds it empty", "",
       [](auto& r) { return r.Versao(); }, "", "", " versao=\"\""},
      {"an attribute is found by its local name in any namespace", "<item xmlns:x=\"urn:x\" x:num=\"7\"/>",
       [](auto& r) { return r.Item().Get_Item(0).Num(); }, "7", "<item xmlns:x=\"urn:x\" x:num=\"7\"/>"},
      {"setting an attribute after reading it replaces the value", "",
       [](auto& r) { r.Versao(); r.SetVersao("4.00"); return r.Versao(); }, "4.00", "", " versao=\"4.00\""},
      {"setting out of order writes in order of setting", "",
       [](auto& r) { r.SetSecond("2"); r.SetFirst("1"); return r.First(); }, "1",
       "<second>2</second><first>1</first>"},
      {"setting twice keeps the first position", "",
       [](auto& r) { r.SetFirst("1"); r.SetSecond("2"); r.SetFirst("3"); return r.First(); }, "3",
       "<first>3</first><second>2</second>"},
      {"setting empty keeps the element", "<first>x</first>",
       [](auto& r) { r.SetFirst(""); return r.First(); }, "", "<first></first>"},
      {"of two same-named children the first is read and written", "<first>1</first><first>2</first>",
       [](auto& r) { r.SetFirst("9"); return r.First(); }, "9", "<first>9</first><first>2</first>"},
      {"a prefixed child in the holder's namespace is found",
       "<n:first xmlns:n=\"" + kNs + "\">x</n:first>", [](auto& r) { return r.First(); }, "x",
       "<n:first xmlns:n=\"" + kNs + "\">x</n:first>"},
      {"a child of another namespace is not found", "<first xmlns=\"urn:other\">x</first>",
       [](auto& r) { return r.First(); }, "", "<first xmlns=\"urn:other\">x</first><first/>"},
      {"a child differing in letter case is not found", "<First>x</First>",
       [](auto& r) { return r.First(); }, "", "<First>x</First><first/>"},
      {"a CDATA section is text", "<first><![CDATA[a<b]]></first>",
       [](auto& r) { return r.First(); }, "a<b", "<first><![CDATA[a<b]]></first>"},
      {"a text element holding an element fails and changes nothing", "<first><b/></first>",
       [](auto& r) { return r.First(); }, "Element \"first\" does not contain a single text node",
       "<first><b/></first>"},
      {"writing such an element fails as well", "<first>a<!--c--></first>",
       [](auto& r) { r.SetFirst("x"); return std::string(); },
       "Element \"first\" does not contain a single text node", "<first>a<!--c--></first>"},
      {"reading a list adds nothing", "", [](auto& r) { return std::to_string(r.Item().GetCount()); },
       "0", ""},
      {"list items are counted and read in document order",
       "<item num=\"1\"/><first/><item num=\"2\"/>",
       [](auto& r) { return std::to_string(r.Item().GetCount()) + r.Item().Get_Item(1).Num(); }, "22",
       "<item num=\"1\"/><first/><item num=\"2\"/>"},
      {"Add lands after a later sibling", "<last>z</last>",
       [](auto& r) { r.Item().Add().SetCode("1"); return std::string(); }, "",
       "<last>z</last><item><code>1</code></item>"},
      {"Insert(0) makes the item the holder's first child", "<first>a</first><item/>",
       [](auto& r) {
         // Position 0 counts among all the root's children, so the new item goes ahead of first as
         // well. The result "20" is the count 2 followed by the num "0" of the new first item.
         r.Item().Insert(0).SetNum("0");
         return std::to_string(r.Item().GetCount()) + r.Item().Get_Item(0).Num();
       },
       "20", "<item num=\"0\"/><first>a</first><item/>"},
      {"Insert(-1) and Insert(child count) append", "<first>a</first>",
       [](auto& r) { r.Item().Insert(-1).SetNum("1"); r.Item().Insert(2).SetNum("2"); return std::string(); },
       "", "<first>a</first><item num=\"1\"/><item num=\"2\"/>"},
      {"Insert beyond the children fails before touching the document", "<first>a</first>",
       [](auto& r) { r.Item().Insert(2); return std::string(); }, "Argument out of range",
       "<first>a</first>"},
      {"Insert below -1 fails", "", [](auto& r) { r.Item().Insert(-2); return std::string(); },
       "Argument out of range", ""},
      {"Get_Item(count) fails", "<item/>", [](auto& r) { r.Item().Get_Item(1); return std::string(); },
       "List index out of bounds (1)", "<item/>"},
      {"Get_Item(-1) fails", "<item/>", [](auto& r) { r.Item().Get_Item(-1); return std::string(); },
       "List index out of bounds (-1)", "<item/>"},
      {"Delete takes the item out", "<item num=\"1\"/><first/><item num=\"2\"/>",
       [](auto& r) { r.Item().Delete(0); return r.Item().Get_Item(0).Num(); }, "2",
       "<first/><item num=\"2\"/>"},
      {"Remove gives the item's position", "<item num=\"1\"/><first/><item num=\"2\"/>",
       [](auto& r) { return std::to_string(r.Item().Remove(r.Item().Get_Item(1))); }, "1",
       "<item num=\"1\"/><first/>"},
      {"Clear takes every item out", "<item/><first/><item/>",
       [](auto& r) { r.Item().Clear(); return std::to_string(r.Item().GetCount()); }, "0", "<first/>"},
      {"a text list item is added after a later sibling and read as text", "<last/>",
       [](auto& r) { r.Code().Add("1234"); return r.Code().Get_Item(0); }, "1234",
       "<last/><code>1234</code>"},
      {"an empty text list item cannot be read", "<code/>",
       [](auto& r) { return r.Code().Get_Item(0); },
       "Could not convert variant of type (Null) into type (String)", "<code/>"},
      {"an empty text list item with an empty text node cannot be read", "<code>1</code>",
       [](auto& r) { r.Code().Add(""); return r.Code().Get_Item(1); },
       "Could not convert variant of type (Null) into type (String)", "<code>1</code><code></code>"},
      {"Get_Item(0) on an empty text list fails", "", [](auto& r) { return r.Code().Get_Item(0); },
       "List index out of bounds (0)", ""},
      {"a self-list holds its own items, an empty XPath reads empty",
       "<Transforms><Transform Algorithm=\"t\"><XPath/></Transform></Transforms>",
       [](auto& r) {
         // The result "t[]1" is the attribute, the XPath text in brackets and the number of
         // Transform elements. An empty item of a self text list reads as "", while an empty item
         // of a TextList throws, as the rows above show.
         auto t = r.Transforms().Get_Transform(0);
         return t.Algorithm() + "[" + t.Get_XPath(0) + "]" + std::to_string(r.Transforms().GetCount());
       },
       "t[]1", "<Transforms><Transform Algorithm=\"t\"><XPath/></Transform></Transforms>"},
      {"a self-list adds inside itself", "",
       [](auto& r) {
         // Transforms holds nodes, so Add() returns a Transform to fill in; Transform holds texts,
         // so its Add takes the text. Both append inside the element they are called on, without a
         // separate list object.
         auto t = r.Transforms().Add();
         t.SetAlgorithm("a");
         t.Add("x");
         return std::string();
       },
       "", "<Transforms><Transform Algorithm=\"a\"><XPath>x</XPath></Transform></Transforms>"},
      {"Signature is found in the XML-DSig namespace", dsigSig,
       [](auto& r) { return r.Signature().Value(); }, "v", dsigSig},
      {"Signature in the holder's namespace is not the signature", "<Signature><Value>v</Value></Signature>",
       [](auto& r) { return r.Signature().Value(); }, "",
       "<Signature><Value>v</Value></Signature><Signature xmlns=\"" + kDsig + "\"><Value/></Signature>"},
      {"a control character is refused before anything is written", "",
       [](auto& r) { r.SetFirst("A\x01"); return std::string(); }, "Value of \"first\" is not valid XML text", ""},
      {"text that is not UTF-8 is refused", "<first>x</first>",
       [](auto& r) { r.SetFirst("S\xC3O"); return std::string(); }, "Value of \"first\" is not valid XML text",
       "<first>x</first>"},
      {"an attribute value that is not XML text is refused", "",
       [](auto& r) { r.SetVersao("\xFF"); return std::string(); }, "Value of \"versao\" is not valid XML text", ""},
      {"a text list item that is not XML text is refused", "",
       [](auto& r) { r.Code().Add("\xC0\x80"); return std::string(); }, "Value of \"code\" is not valid XML text",
       ""},
      {"accents, tabs and line ends are text", "",
       [](auto& r) { r.SetFirst("SÃO\tJOSÉ\n€𝄞"); return r.First(); }, "SÃO\tJOSÉ\n€𝄞",
       "<first>SÃO\tJOSÉ\n€𝄞</first>"},
      {"\"A & B <C>\" is written escaped", "",
       [](auto& r) { r.SetFirst("A & B <C>"); return r.First(); }, "A & B <C>",
       "<first>A &amp; B &lt;C&gt;</first>"},
  };
  tezmo::test::RunModelCases<IXMLRoot>(cases, "root", fixture::BindRoot);
}

TEST(NfedomFrame, TextRoundTripsThroughTheXmlText) {
  auto doc = nfedom::NewDocument();
  IXMLRoot root = fixture::BindRoot(doc);
  root.SetFirst("A & B <C> \"d\" 'e' ção");
  root.SetVersao("a&\"b\"<");
  // The text is parsed into a second document, so the values read back come from the escaped text
  // and not from the nodes written above. A missing escape would break the parse or change a
  // value.
  IXMLRoot again = fixture::BindRoot(nfedom::ParseDocument(nfedom::DocumentXML(doc)));
  EXPECT_EQ("A & B <C> \"d\" 'e' ção", again.First());
  EXPECT_EQ("a&\"b\"<", again.Versao());
}

TEST(NfedomFrame, SubtreeTextParsesBackInTheNamespace) {
  IXMLRoot root = fixture::BindRoot(nfedom::NewDocument());
  root.Group().SetA("1");
  // In the document only the root declares the namespace. The text of the group has to declare it
  // again on its own top, or the parsed copy would be in no namespace and BindRoot below would
  // refuse it.
  const std::string xml = root.Group().GetXML();
  EXPECT_EQ("<group xmlns=\"" + kNs + "\"><a>1</a></group>", xml);
  nfedom::Node group = nfedom::BindRoot(nfedom::ParseDocument(xml), "group", nfedom::kNFeNamespace);
  EXPECT_EQ(kNs, group.GetNamespaceURI());
  EXPECT_EQ("1", nfedom::As<fixture::IXMLGroup>(group).A());
}

TEST(NfedomFrame, APrefixedDocumentKeepsItsPrefixInNewElementsAndSubtreeText) {
  auto doc = nfedom::ParseDocument("<n:root xmlns:n=\"" + kNs + "\"><n:group><n:a>1</n:a></n:group></n:root>");
  IXMLRoot root = fixture::BindRoot(doc);
  // The group is in the namespace through the prefix n, so the new b is written as n:b and no
  // second declaration appears inside the group.
  root.Group().SetB("2");
  EXPECT_EQ("<n:group xmlns:n=\"" + kNs + "\"><n:a>1</n:a><n:b>2</n:b></n:group>", root.Group().GetXML());
}

TEST(NfedomFrame, NewDocumentTextIsTheDeclarationAndTheRoot) {
  auto doc = nfedom::NewDocument();
  fixture::BindRoot(doc);
  EXPECT_EQ("<?xml version=\"1.0\"?>\n" + Root("") + "\n", nfedom::DocumentXML(doc));
}

TEST(NfedomFrame, RootOfAnotherNameOrNamespaceIsRefused) {
  // One text has the wrong name, one no namespace, one a foreign namespace. The std::string
  // wrappers give the braced list a single element type, without which the loop could not deduce
  // it.
  for (const std::string& text : {"<other xmlns=\"" + kNs + "\"/>", std::string("<root/>"),
                                 std::string("<root xmlns=\"urn:x\"/>")}) {
    SCOPED_TRACE(text);
    auto doc = nfedom::ParseDocument(text);
    try {
      fixture::BindRoot(doc);
      ADD_FAILURE() << "bound";
    } catch (const nfedom::Error& e) {
      EXPECT_STREQ("Interface not supported", e.what());
    }
    // The refusal has to leave the document alone: the root stays as it was parsed and no other is
    // put in its place.
    EXPECT_EQ("<?xml version=\"1.0\"?>\n" + text + "\n", nfedom::DocumentXML(doc));
  }
}

TEST(NfedomFrame, RootNamespaceIsComparedWithoutCase) {
  std::string upper = kNs;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  auto doc = nfedom::ParseDocument("<root xmlns=\"" + upper + "\"><first>x</first></root>");
  EXPECT_EQ("x", fixture::BindRoot(doc).First());
}

TEST(NfedomFrame, HandlesKeepTheDocumentAliveAndShareIdentity) {
  fixture::IXMLGroup group;
  {
    IXMLRoot root = Parse("<group><a>1</a></group>");
    group = root.Group();
    // Equality goes by the node, not by the handle object: two calls to Group() give equal
    // handles, and lists of the same holder and tag compare equal too.
    EXPECT_TRUE(group == root.Group());
    EXPECT_TRUE(root.Item() == root.Item());
  }
  EXPECT_EQ("1", group.A());
  // The parent is still there: one handle inside the document keeps the whole tree, not just its
  // own subtree.
  EXPECT_EQ("root", group.GetParentNode().GetLocalName());
}

TEST(NfedomFrame, AnUnassignedHandleFailsClearly) {
  fixture::IXMLGroup none;
  EXPECT_FALSE(none);
  EXPECT_THROW(none.A(), nfedom::Error);
  try {
    fixture::IXMLRoot().Item().GetCount();
    FAIL() << "counted";
  } catch (const nfedom::Error& e) {
    EXPECT_STREQ("Node is not assigned", e.what());
  }
  EXPECT_FALSE(IXMLRoot(Parse("")).GetParentNode());
}

TEST(NfedomFrame, ADeletedItemHandleStaysUsable) {
  const std::string start = Root("<item><code>1</code></item>");
  std::vector<std::string> texts;
  for (const auto& doc : {nfedom::ParseDocument(start), tezmo::test::FeitoPeloFrame(start, "root", kNs)}) {
    ASSERT_TRUE(doc);
    fixture::IXMLItem item;
    {
      IXMLRoot root = fixture::BindRoot(doc);
      item = root.Item().Get_Item(0);
      // Clear takes the item out of the tree while the handle from the line above still refers to
      // it, so the node must not be freed on removal.
      root.Item().Clear();
      EXPECT_EQ(Root(""), root.GetXML());
    }
    item.SetCode("2");  // the item outlives every other handle of its document
    EXPECT_EQ("2", item.Code());
    texts.push_back(item.GetXML());
  }
  EXPECT_EQ(texts[0], texts[1]) << "a parsed document and one the frame made write it alike";
}

TEST(NfedomFrame, ParsingDropsIndentationAndNeverExpandsEntities) {
  // Indentation between elements leaves no nodes behind, which matters to Insert, whose positions
  // count every child of the root.
  IXMLRoot root = Parse("\n  <item>\n    <code>1</code>\n  </item>\n  <first> </first>\n");
  EXPECT_EQ(1, root.Item().GetCount());
  EXPECT_EQ("1", root.Item().Get_Item(0).Code());
  EXPECT_EQ(" ", root.First());  // whitespace that is the whole text stays
  EXPECT_EQ(Root("<item><code>1</code></item><first> </first>"), root.GetXML());

}

// The child elements of a parsed group, those the model does not declare
// among them, in document order, its texts and comments left out; reading
// them adds nothing to the document.
TEST(NfedomFrame, ChildElementsAreEveryElementInOrderAndReadingThemAddsNothing) {
  IXMLRoot root = Parse("<group><later><x>1</x></later><!-- note --><a>2</a>tail<unknown/></group>");
  const std::string antes = root.GetXML();
  std::vector<std::string> nomes;
  for (const nfedom::Node& filho : root.Group().GetChildElements()) nomes.push_back(filho.GetLocalName());
  EXPECT_EQ(nomes, (std::vector<std::string>{"later", "a", "unknown"}));
  EXPECT_EQ(root.Group().GetChildElements()[1].GetText(), "2");
  // Each call lists one level only: x is reached through later and was not among the names above.
  EXPECT_EQ(root.Group().GetChildElements()[0].GetChildElements()[0].GetText(), "1");
  EXPECT_TRUE(fixture::BindRoot(nfedom::ParseDocument(Root(""))).GetChildElements().empty());
  EXPECT_EQ(antes, root.GetXML());
}

// A DOCTYPE is refused before any of its declarations is read: an entity
// never expands (nor vanishes from the text), an external one is never read.
TEST(NfedomFrame, ADocumentWithADoctypeIsRefused) {
  // The first text declares an external entity and the second an internal one with an empty value,
  // which would turn "A&inj;B" into "AB" unnoticed. The third declares nothing at all and is
  // refused for the DOCTYPE itself.
  const std::string textos[] = {
      "<!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><root xmlns=\"" + kNs +
          "\"><first>&x;</first></root>",
      "<!DOCTYPE root [<!ENTITY inj \"\">]><root xmlns=\"" + kNs + "\"><first>A&inj;B</first></root>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE root><root xmlns=\"" + kNs + "\"/>",
  };
  for (const std::string& texto : textos) {
    SCOPED_TRACE(texto);
    try {
      nfedom::ParseDocument(texto);
      FAIL() << "parsed";
    } catch (const nfedom::Error& e) {
      EXPECT_STREQ(e.what(), "XML com declaração DOCTYPE não é aceito");
    }
  }
}

TEST(NfedomFrame, InvalidTextFailsWithTheParserMessage) {
  try {
    nfedom::ParseDocument("<root><a></root>");
    FAIL() << "parsed";
  } catch (const nfedom::Error& e) {
    // Only the start is compared, since what follows comes from the XML parser and can differ
    // between its releases. A find result of 0 means the message begins with this text.
    EXPECT_EQ(0u, std::string(e.what()).find("Invalid XML document (line 1): "));
  }
}

}  // namespace

// Reading lists by index goes on from where the last read stood; whatever
// changed the list in between, every read must see the document as it is.
class NfedomListWalk : public ::testing::Test {
 public:  // the steps of a table reach it from outside
  // The child position (among all the root's children) of item `k`, read
  // from the DOM itself.
  int ChildPositionOfItem(int k) {
    // Insert takes a child position while Get_Item takes an item index, and the two differ as soon
    // as other children stand in between. After the first twelve appends the children begin first,
    // a0, between, a1, a2, a3, a4, between, a5, so item 5 is at child position 8.
    const xmlNode* item = root_.Item().Get_Item(k).GetDOMNode();
    int position = 0;
    for (const xmlNode* c = item->prev; c != nullptr; c = c->prev) ++position;
    return position;
  }
  // Every item read by index in several orders, the count, and the first
  // index past the end, against `expected_`.
  void ExpectItems(const std::string& step) {
    const int n = static_cast<int>(expected_.size());
    ASSERT_EQ(n, root_.Item().GetCount()) << step;
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(i);                // forward
    for (int i = n - 1; i >= 0; --i) order.push_back(i);           // backward
    // With n = 7 this reads 6, 0, 3, 3, 0, 6: from both ends to the middle and out again, with the
    // same item twice in a row.
    for (int i = 0; i < n; i += 3) order.push_back(n - 1 - i), order.push_back(i);  // jumps
    for (int i : order) EXPECT_EQ(expected_[i], root_.Item().Get_Item(i).Code()) << step << ", item " << i;
    // EXPECT_THROW checks the type only, so the message is checked inside and the error thrown
    // again for the macro to see.
    EXPECT_THROW(
        {
          try {
            root_.Item().Get_Item(n);
          } catch (const nfedom::Error& e) {
            EXPECT_EQ("List index out of bounds (" + std::to_string(n) + ")", std::string(e.what())) << step;
            throw;
          }
        },
        nfedom::Error);
    EXPECT_EQ(n, root_.Item().GetCount()) << step;
  }
  void Add(const std::string& code) {
    // Add appends behind every child of the root, so the new item is also the last of the list and
    // expected_ can grow at its end.
    root_.Item().Add().SetCode(code);
    expected_.push_back(code);
  }

  // The root starts with a child that is not an item, so child positions and item indexes differ
  // from the beginning.
  IXMLRoot root_ = Parse("<first>f</first>");
  std::vector<std::string> expected_;
};

TEST_F(NfedomListWalk, ReadsSeeEveryChangeMadeBetweenThem) {
  for (int i = 0; i < 12; ++i) {
    Add("a" + std::to_string(i));
    if (i % 4 == 0) root_.Code().Add("between");  // children of another list in between
    root_.Item().Get_Item(i);                      // the walk stands at the new last item
  }
  ExpectItems("appended");

  // The steps run in this order on one document, each starting from what the last one left. A step
  // first reads or counts, so that there is a remembered place to go stale, then changes the
  // document and makes the same change in expected_. The lambdas capture nothing and get the
  // fixture as an argument.
  const struct {
    const char* name;
    std::function<void(NfedomListWalk&)> change;
  } steps[] = {
      {"inserted before the item last read",
       [](NfedomListWalk& t) {
         // The walk stands at 7 and the new item goes in at 5, so what was item 7 becomes item 8;
         // going on from the old place without noticing would be one off.
         t.root_.Item().Get_Item(7);
         t.root_.Item().Insert(t.ChildPositionOfItem(5)).SetCode("i5");
         t.expected_.insert(t.expected_.begin() + 5, "i5");
       }},
      {"inserted at the head",
       [](NfedomListWalk& t) {
         t.root_.Item().Get_Item(3);
         t.root_.Item().Insert(0).SetCode("i0");
         t.expected_.insert(t.expected_.begin(), "i0");
       }},
      {"deleted the item last read",
       [](NfedomListWalk& t) {
         // The node the walk stands on is the one that leaves the tree, so the next read cannot go
         // on from its siblings.
         t.root_.Item().Get_Item(6);
         t.root_.Item().Delete(6);
         t.expected_.erase(t.expected_.begin() + 6);
       }},
      {"deleted before the item last read",
       [](NfedomListWalk& t) {
         t.root_.Item().Get_Item(9);
         t.root_.Item().Delete(2);
         t.expected_.erase(t.expected_.begin() + 2);
       }},
      {"removed by handle",
       [](NfedomListWalk& t) {
         // The handle is taken first and the walk then moved to 8, so Remove has to find the
         // position of the item itself instead of giving the index last read.
         const auto item = t.root_.Item().Get_Item(4);
         t.root_.Item().Get_Item(8);
         EXPECT_EQ(4, t.root_.Item().Remove(item));
         t.expected_.erase(t.expected_.begin() + 4);
       }},
      {"deleted the last item, then appended",
       [](NfedomListWalk& t) {
         const int last = static_cast<int>(t.expected_.size()) - 1;
         t.root_.Item().Get_Item(last);
         t.root_.Item().Delete(last);
         t.expected_.pop_back();
         t.Add("z");
       }},
      {"appended after counting",
       [](NfedomListWalk& t) {
         // The count is taken before the appends, so a remembered number would be two short
         // afterwards. The entry between y1 and y2 makes the way to y2 pass a child that is not an
         // item.
         t.root_.Item().GetCount();
         t.Add("y1");
         t.root_.Code().Add("between");
         t.Add("y2");
       }},
      {"cleared, then appended", [](NfedomListWalk& t) {
         t.root_.Item().Get_Item(3);
         // Clear takes out the items only: first and the entries of the other list stay. The check
         // inside this step covers the empty list, where index 0 is already out of range.
         t.root_.Item().Clear();
         t.expected_.clear();
         t.ExpectItems("cleared");
         t.Add("n0");
         t.Add("n1");
       }},
  };
  for (const auto& step : steps) {
    step.change(*this);
    ExpectItems(step.name);
  }
  // The other list of the same holder kept its own count.
  EXPECT_EQ(4, root_.Code().GetCount());
  // Four entries: three from the opening loop, at i = 0, 4 and 8, and one from the step that
  // appends after counting. Index 3 is the last.
  EXPECT_EQ("between", root_.Code().Get_Item(3));
}

TEST_F(NfedomListWalk, WalksOfManyListsAtOnceEachReadTheirOwnItems) {
  // More lists than the document remembers positions for, read in turns.
  const auto transforms = root_.Transforms();
  // Each text names its list and its place, such as "3.4" for the fifth XPath of the fourth
  // Transform, so an item read from another list would show.
  const int lists = 20, items = 6;
  for (int t = 0; t < lists; ++t) {
    const auto transform = transforms.Add();
    for (int i = 0; i < items; ++i) transform.Add(std::to_string(t) + "." + std::to_string(i));
  }
  // The item index is the outer loop, so a list is read again only after all the others had their
  // turn. For i = 1 each list is read at 1 and then at 4, one place from either end.
  for (int i = 0; i < items; ++i) {
    for (int t = 0; t < lists; ++t) {
      const auto transform = transforms.Get_Transform(t);
      ASSERT_EQ(items, transform.GetCount());
      EXPECT_EQ(std::to_string(t) + "." + std::to_string(i), transform.Get_XPath(i));
      EXPECT_EQ(std::to_string(t) + "." + std::to_string(items - 1 - i), transform.Get_XPath(items - 1 - i));
    }
  }
  EXPECT_EQ(lists, transforms.GetCount());
}

namespace {

// What libxml2 writes for a copy of `element` alone in a document of its own.
std::string CopyText(const xmlNode* element) {
  xmlDoc* scratch = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  // The copy goes into a scratch document, so nothing changes in the one under test; the
  // const_cast is there because libxml2 takes a non-const node. The last argument, 1, makes the
  // copy recursive.
  xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(element), scratch, 1);
  xmlDocSetRootElement(scratch, copy);
  xmlBuffer* buffer = xmlBufferCreate();
  xmlSaveCtxt* ctxt = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  xmlSaveTree(ctxt, copy);
  // Closing the context flushes what is still pending, so the buffer may be read only after it.
  xmlSaveClose(ctxt);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  xmlFreeDoc(scratch);
  return text;
}

// Every element under `top`, `top` first, in document order.
std::vector<const xmlNode*> ElementsOf(const xmlNode* top) {
  // The vector is result and queue in one: each element visited appends its child elements at the
  // end, so the order goes level by level. The loop uses an index because push_back may move the
  // storage, which would invalidate an iterator.
  std::vector<const xmlNode*> elements{top};
  for (size_t i = 0; i < elements.size(); ++i)
    for (const xmlNode* c = elements[i]->children; c != nullptr; c = c->next)
      if (c->type == XML_ELEMENT_NODE) elements.push_back(c);
  return elements;
}

}  // namespace

// The text of a subtree is what libxml2 writes for a copy of it alone, for
// every element of documents that declare their namespaces in every way.
TEST(NfedomFrame, SubtreeTextIsTheTextOfItsCopyAlone) {
  // The texts vary where a subtree's prefixes come from: a default namespace, prefixes declared on
  // the root, a prefix bound anew further down or on a sibling, the built-in xml prefix, xmlns=""
  // and a Signature with its own default namespace.
  const std::string documents[] = {
      Root("<group><a>1</a><b/></group><item num=\"1\"><code>x</code></item>"),
      "<n:root xmlns:n=\"" + kNs + "\" xmlns:x=\"urn:x\"><n:group x:at=\"1\"><n:a>1</n:a></n:group></n:root>",
      "<root xmlns=\"" + kNs + "\" xmlns:p=\"urn:1\"><group xmlns:p=\"urn:2\"><a p:v=\"2\"><p:b/></a></group>"
      "<p:c p:v=\"1\"/></root>",
      "<root xmlns=\"" + kNs + "\"><group xml:lang=\"pt\"><a xml:space=\"preserve\"> </a></group></root>",
      "<root xmlns=\"" + kNs + "\"><group><plain xmlns=\"\"><in/></plain></group></root>",
      "<root xmlns=\"" + kNs + "\" xmlns:q=\"urn:q\"><group xmlns:r=\"urn:r\"><a q:x=\"1\" r:y=\"2\"><b xmlns:q=\"urn:q\""
      " q:z=\"3\"/></a></group></root>",
      "<root xmlns=\"" + kNs + "\" xmlns:p=\"urn:1\"><group><a xmlns:p=\"urn:2\"/><b p:v=\"1\"/></group></root>",
      "<root xmlns=\"" + kNs + "\"><NFe><infNFe Id=\"NFe1\"><det nItem=\"1\"/></infNFe>"
      "<Signature xmlns=\"" + kDsig + "\"><SignedInfo/></Signature></NFe></root>",
  };
  for (const std::string& document : documents) {
    const auto doc = nfedom::ParseDocument(document);
    for (const xmlNode* element : ElementsOf(xmlDocGetRootElement(doc->Raw()))) {
      const nfedom::Node node(doc, const_cast<xmlNode*>(element));
      EXPECT_EQ(CopyText(element), node.GetXML()) << document << " / " << node.GetNodeName();
    }
    // A fresh parse of the same text is the measure: asking for the text of subtrees must leave no
    // declaration behind in the document.
    EXPECT_EQ(nfedom::DocumentXML(nfedom::ParseDocument(document)), nfedom::DocumentXML(doc))
        << "the document is left as it was";
  }
}

// The same of a document the frame made, whose subtrees' namespaces it knows
// from their top alone: elements in its namespace, in another declared on
// them and in none, items inserted and items taken out (and what they hold,
// no longer in the tree); then once more after an attribute name with a
// prefix, which may bind a namespace of its own.
TEST(NfedomFrame, SubtreeTextOfADocumentTheFrameMadeIsTheTextOfItsCopyAlone) {
  IXMLRoot root = fixture::BindRoot(nfedom::NewDocument());
  root.SetVersao("4.00");
  root.Group().SetA("a");
  for (const char* code : {"1", "2", "3"}) root.Item().Add().SetCode(code);
  root.Item().Insert(0).SetNum("0");
  // After the insert the items are the one with num 0, then codes 1, 2 and 3, so index 2 is the
  // item with code 2. The handle keeps it reachable after the Delete.
  const fixture::IXMLItem removed = root.Item().Get_Item(2);
  root.Item().Delete(2);
  root.Signature().SetValue("v");
  root.Transforms().Add().Add("x");
  const nfedom::Node plain =
      tezmo::test::interno::Fazedor(root.GetOwnerDocument(), root.GetDOMNode()).Filho("plain", "");
  nfedom::NodeList<nfedom::Node>(plain, "in").Add().SetText("p");
  const auto expectCopies = [&](const std::string& step) {
    std::vector<const xmlNode*> elements = ElementsOf(root.GetDOMNode());
    // A walk from the root no longer reaches the removed item, so its elements are added to the
    // list here.
    for (const xmlNode* e : ElementsOf(removed.GetDOMNode())) elements.push_back(e);
    for (const xmlNode* element : elements) {
      const nfedom::Node node(root.GetOwnerDocument(), const_cast<xmlNode*>(element));
      EXPECT_EQ(CopyText(element), node.GetXML()) << step << " / " << node.GetNodeName();
    }
  };
  expectCopies("made by the frame");
  // The prefix xml needs no declaration, while p is one that nothing in this document has bound.
  // All the subtrees are compared again after both.
  root.Group().SetAttribute("xml:lang", "pt");
  root.Transforms().Get_Transform(0).SetAttribute("p:at", "1");
  expectCopies("after prefixed attributes");
  // The literal text checks the result without CopyText: the namespace declaration comes before
  // the attribute, and no declaration for xml is written.
  EXPECT_EQ("<group xmlns=\"" + kNs + "\" xml:lang=\"pt\"><a>a</a></group>", root.Group().GetXML());
}
