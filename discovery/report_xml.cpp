/*
 * Parses the discovery report and walks it element by element. ParseReport accepts only a root
 * named kReportRoot in any letter case. The lookups skip nodes that are not elements, such as text
 * and comments, and match names whatever their case.
 */
#include "discovery/report_xml.h"

#include "encoding/ascii_text.h"

int ParseReport(const std::string &path, pugi::xml_document &document) {
  int error = LoadXmlFile(path, document, pugi::parse_default);
  // A file that loads but has a root of another name yields kXmlNoRoot instead of 0.
  if (error == 0 && !SameIgnoringCase(document.document_element().name(), kReportRoot)) {
    error = kXmlNoRoot;
  }
  return error;
}

pugi::xml_node FirstChildElement(pugi::xml_node parent) {
  pugi::xml_node node = parent.first_child();
  // For an empty node, first_child is empty too, so the result is empty and a count comes to 0.
  while (node && node.type() != pugi::node_element) {
    node = node.next_sibling();
  }
  return node;
}

pugi::xml_node NextElement(pugi::xml_node node) {
  node = node.next_sibling();
  while (node && node.type() != pugi::node_element) {
    node = node.next_sibling();
  }
  return node;
}

pugi::xml_node ChildNamed(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node node = FirstChildElement(parent); node; node = NextElement(node)) {
    if (SameIgnoringCase(node.name(), name)) {
      return node;
    }
  }
  return pugi::xml_node();
}

std::size_t ChildElementCount(pugi::xml_node parent) {
  std::size_t count = 0;
  for (pugi::xml_node node = FirstChildElement(parent); node; node = NextElement(node)) {
    ++count;
  }
  return count;
}

std::string_view ChildValue(pugi::xml_node parent, std::string_view name) {
  // The returned view points into the document's memory and stays valid only while the document
  // lives.
  for (const pugi::xml_attribute &attribute : ChildNamed(parent, name).attributes()) {
    if (SameIgnoringCase(attribute.name(), "value")) {
      return attribute.value();
    }
  }
  return std::string_view();
}
