/*
 * Checks an XML text against a schema file with libxml2 and returns the complaints as one string.
 * ErrosDeSchema loads the schema, parses the text and validates it, stopping early if either
 * cannot be read. Collect receives the errors of both schema stages through the context pointer,
 * which is the address of that string.
 */
#include "SchemaValidation.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace tezmo::test {

namespace {

void Collect(void* context, xmlErrorPtr error) {
  auto* messages = static_cast<std::string*>(context);
  if (error == nullptr || error->message == nullptr) return;
  *messages += "line " + std::to_string(error->line) + ": " + error->message;
  // Adds a line end only where libxml2's message lacks one.
  if (messages->empty() || messages->back() != '\n') *messages += "\n";
}

}  // namespace

std::string ErrosDeSchema(const std::string& xml, const std::string& xsdPath) {
  std::string messages;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsdPath.c_str());
  xmlSchemaSetParserStructuredErrors(parser, Collect, &messages);
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  if (schema == nullptr) return "schema " + xsdPath + " not loaded\n" + messages;

  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    xmlSchemaFree(schema);
    return "not well-formed XML\n";
  }
  xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(validator, Collect, &messages);
  const int result = xmlSchemaValidateDoc(validator, doc);
  xmlSchemaFreeValidCtxt(validator);
  xmlFreeDoc(doc);
  xmlSchemaFree(schema);
  // A failure that reported nothing still needs a text, because an empty result means valid.
  if (result != 0 && messages.empty()) messages = "invalid (" + std::to_string(result) + ")\n";
  return messages;
}

}  // namespace tezmo::test
