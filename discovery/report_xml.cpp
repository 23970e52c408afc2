#include "discovery/report_xml.h"

#include "catalogue/xml_file.h"

static_assert(kReportFileNotFound == kXmlFileNotFound && kReportOtherRoot == kXmlNoRoot,
              "the report's numbers are the XML file's");

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

int ParseReport(const std::string &path, pugi::xml_document &document) {
  int error = LoadXmlFile(path, document, pugi::parse_default);
  if (error == 0 && !SameNameIgnoringCase(document.document_element().name(), kReportRoot)) {
    error = kReportOtherRoot;
  }
  return error;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

pugi::xml_node FirstChildElement(pugi::xml_node parent) {
  pugi::xml_node node = parent.first_child();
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
    if (SameNameIgnoringCase(node.name(), name)) {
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
  for (const pugi::xml_attribute &attribute : ChildNamed(parent, name).attributes()) {
    if (SameNameIgnoringCase(attribute.name(), "value")) {
      return attribute.value();
    }
  }
  return std::string_view();
}
