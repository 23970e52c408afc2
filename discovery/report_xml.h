// The discovery report as an XML document: its parse and the lookups the
// reader makes, all by name without regard to letter case.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/xml_file.h"

constexpr const char *kReportRoot = "valtro_rom_discovery";

// Error numbers of a report that cannot be used: those of the XML file
// (catalogue/xml_file.h: kXmlFileNotFound, the one the messages single out;
// kXmlNoRoot, which stands for a root of another name too; 20 to 22 reading;
// 30 to 40 malformed markup; 41 a NUL byte), and the report's own:
//   12  more devices than kMaxReportDevices
constexpr int kReportTooManyDevices = 12;

// A machine holds a few dozen adapters at most; the bound keeps a report of
// many small elements from allocating the tables out of all proportion.
constexpr std::size_t kMaxReportDevices = 1024;

// Parses the file; 0 when it is a report, else its error number.
int ParseReport(const std::string &path, pugi::xml_document &document);

// The first child element of that name (an empty node when there is none).
pugi::xml_node ChildNamed(pugi::xml_node parent, std::string_view name);

// The first child element of any name, and the element after `node`.
pugi::xml_node FirstChildElement(pugi::xml_node parent);
pugi::xml_node NextElement(pugi::xml_node node);

// Child elements of any name (0 for an empty node).
std::size_t ChildElementCount(pugi::xml_node parent);

// The "value" attribute of the first child `name`; an empty text when the
// child or its value is missing.
std::string_view ChildValue(pugi::xml_node parent, std::string_view name);
