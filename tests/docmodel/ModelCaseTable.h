#pragma once
// A table of model cases: each case parses a start document, runs one action
// on its root handle and checks what the action gave (or the message of the
// error it raised) and the root's XML text afterwards. A start the frame can
// write itself is also made by the frame, and the case run again on that
// document (whose nodes the frame keeps its own way).

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <functional>
#include <string>
#include <vector>

#include "docmodel/nfedom.h"

namespace tezmo::test {

template <class Root>
struct ModelCase {
  const char* what;
  std::string start;  // content of the root element before the action
  std::function<std::string(const Root&)> action;
  std::string result;  // what the action returns, or the error's message
  std::string after;   // content of the root element afterwards
  std::string afterAttrs = "";  // attributes of the root afterwards, each with a leading space
};

// The text of a root element `name` in namespace `ns` with the given content.
inline std::string RootText(const std::string& name, const std::string& ns, const std::string& inner,
                            const std::string& attrs = "") {
  std::string open = "<" + name + " xmlns=\"" + ns + "\"" + attrs;
  return inner.empty() ? open + "/>" : open + ">" + inner + "</" + name + ">";
}

namespace interno {

// Reaches the frame's own making of a child in a namespace.
class Fazedor : public nfedom::Node {
 public:
  using nfedom::Node::Node;
  nfedom::Node Filho(const char* name, const char* ns) const { return ChildNode<nfedom::Node>(name, ns); }
};

// Writes the children and attributes of `from` (a parsed element) into
// `to` through the frame alone; fails where the frame cannot write them.
inline void CopiaPeloFrame(const xmlNode* from, const nfedom::Node& to) {
  for (const xmlAttr* attr = from->properties; attr != nullptr; attr = attr->next) {
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
    to.SetAttribute(reinterpret_cast<const char*>(attr->name), reinterpret_cast<const char*>(value));
    xmlFree(value);
  }
  for (const xmlNode* c = from->children; c != nullptr; c = c->next) {
    if (c->type == XML_TEXT_NODE) {
      to.SetText(reinterpret_cast<const char*>(c->content));
      continue;
    }
    if (c->type != XML_ELEMENT_NODE) throw nfedom::Error("not made by the frame");
    const std::string name = reinterpret_cast<const char*>(c->name);
    if (c->ns != nullptr && to.GetNamespaceURI() != reinterpret_cast<const char*>(c->ns->href)) {
      CopiaPeloFrame(c, Fazedor(to.GetOwnerDocument(), to.GetDOMNode())
                            .Filho(name.c_str(), reinterpret_cast<const char*>(c->ns->href)));
    } else {
      CopiaPeloFrame(c, nfedom::NodeList<nfedom::Node>(to, name.c_str()).Add());
    }
  }
}

}  // namespace interno

// The document of `text` made by the frame alone (NewDocument, then its
// members), or null when what the frame writes is not that text.
inline nfedom::DocumentPtr FeitoPeloFrame(const std::string& text, const std::string& rootName,
                                          const std::string& ns) {
  const nfedom::DocumentPtr parsed = nfedom::ParseDocument(text);
  nfedom::DocumentPtr made = nfedom::NewDocument();
  try {
    interno::CopiaPeloFrame(xmlDocGetRootElement(parsed->Raw()),
                            nfedom::BindRoot(made, rootName.c_str(), ns.c_str()));
  } catch (const nfedom::Error&) {
    return nullptr;
  }
  return nfedom::DocumentXML(made) == nfedom::DocumentXML(parsed) ? made : nullptr;
}

// Runs the cases on roots named `rootName` in the NF-e namespace, bound by
// `bind`: on the parsed start and on the same start made by the frame.
template <class Root>
void RunModelCases(const std::vector<ModelCase<Root>>& cases, const std::string& rootName,
                   const std::function<Root(const nfedom::DocumentPtr&)>& bind) {
  const std::string ns = nfedom::kNFeNamespace;
  int madeByFrame = 0;
  for (const ModelCase<Root>& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string start = RootText(rootName, ns, c.start);
    const nfedom::DocumentPtr docs[] = {nfedom::ParseDocument(start), FeitoPeloFrame(start, rootName, ns)};
    madeByFrame += docs[1] != nullptr;
    for (const nfedom::DocumentPtr& doc : docs) {
      if (!doc) continue;
      SCOPED_TRACE(doc == docs[0] ? "parsed" : "made by the frame");
      Root root = bind(doc);
      std::string result;
      try {
        result = c.action(root);
      } catch (const nfedom::Error& e) {
        result = e.what();
      }
      EXPECT_EQ(c.result, result);
      EXPECT_EQ(RootText(rootName, ns, c.after, c.afterAttrs), root.GetXML());
    }
  }
  EXPECT_GE(2 * madeByFrame, static_cast<int>(cases.size())) << "most starts are made by the frame as well";
}

}  // namespace tezmo::test
