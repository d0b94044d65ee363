#pragma once
// Validation of an XML text against an official schema with libxml2.

#include <string>

namespace tezmo::test {

// The validator's messages, one a line; empty when `xml` is valid against
// the schema file `xsdPath`.
std::string ErrosDeSchema(const std::string& xml, const std::string& xsdPath);

}  // namespace tezmo::test
