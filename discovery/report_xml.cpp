#include "discovery/report_xml.h"

#include "catalogue/xml_file.h"

namespace {

struct ParseError {
  pugi::xml_parse_status status;
  int number;
};

constexpr ParseError kParseErrors[] = {
    {pugi::status_ok, 0},
    {pugi::status_file_not_found, kReportFileNotFound},
    {pugi::status_no_document_element, kReportOtherRoot},
    {pugi::status_io_error, 20},
    {pugi::status_out_of_memory, 21},
    {pugi::status_internal_error, 22},
    {pugi::status_unrecognized_tag, 30},
    {pugi::status_bad_pi, 31},
    {pugi::status_bad_comment, 32},
    {pugi::status_bad_cdata, 33},
    {pugi::status_bad_doctype, 34},
    {pugi::status_bad_pcdata, 35},
    {pugi::status_bad_start_element, 36},
    {pugi::status_bad_attribute, 37},
    {pugi::status_bad_end_element, 38},
    {pugi::status_end_element_mismatch, 39},
};
constexpr int kOtherParseError = 40;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

int ParseReport(const std::string &path, pugi::xml_document &document) {
  const pugi::xml_parse_result result = LoadXmlFile(path, document, pugi::parse_default);
  int error = kOtherParseError;
  for (const ParseError &row : kParseErrors) {
    if (row.status == result.status) {
      error = row.number;
    }
  }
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
