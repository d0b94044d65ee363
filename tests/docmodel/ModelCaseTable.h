#pragma once
// A table of model cases: each case parses a start document, runs one action
// on its root handle and checks what the action gave (or the message of the
// error it raised) and the root's XML text afterwards.

#include <gtest/gtest.h>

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

// Runs the cases on roots named `rootName` in the NF-e namespace, bound by `bind`.
template <class Root>
void RunModelCases(const std::vector<ModelCase<Root>>& cases, const std::string& rootName,
                   const std::function<Root(const nfedom::DocumentPtr&)>& bind) {
  const std::string ns = nfedom::kNFeNamespace;
  for (const ModelCase<Root>& c : cases) {
    SCOPED_TRACE(c.what);
    Root root = bind(nfedom::ParseDocument(RootText(rootName, ns, c.start)));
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

}  // namespace tezmo::test
