// XML files read whole through the platform's file access, for the package
// catalogue and the discovery report: only a regular file is ever opened, so
// a FIFO or a device cannot block the run and a folder is not taken for a
// file of unknown size.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Error numbers of an XML file that cannot be used, the same for the
// catalogue and the report:
//   10  file not found
//   11  no root element (the catalogue and the report give it too for a
//       root they do not take)
//   20  file could not be read (anything but a regular file among them)
//   21  out of memory while parsing
//   22  internal error of the XML reader
//   30  unrecognised markup
//   31  bad declaration or processing instruction
//   32  bad comment
//   33  bad CDATA section
//   34  bad document type declaration
//   35  bad character data
//   36  bad start tag
//   37  bad attribute
//   38  bad end tag
//   39  start and end tags do not match (or a tag is not closed)
//   40  any other reader status
//   41  a NUL character in the file, which no XML text holds: a zero byte
//       in UTF-8 or Latin-1, a zero unit in UTF-16 or UTF-32
constexpr int kXmlFileNotFound = 10;
constexpr int kXmlNoRoot = 11;
constexpr int kXmlOtherStatus = 40;
constexpr int kXmlNulCharacter = 41;

// The number of a reader status; 0 for status_ok.
int XmlErrorNumber(pugi::xml_parse_status status);

// The encoding of an XML text by the reader's own rule: a byte order mark;
// else "<" or "<?" in UTF-16 or UTF-32 at the start; else a declaration
// naming Latin-1; else UTF-8 (whatever the declaration says). The file is
// parsed in the encoding found here, never guessed again.
pugi::xml_encoding XmlEncodingOf(const void *data, std::size_t size);

// Whether the text holds a NUL character in `encoding` (one of those
// XmlEncodingOf gives). A unit cut short at the end is no character: the
// reader drops it.
bool HoldsNulCharacter(const void *data, std::size_t size, pugi::xml_encoding encoding);

// Parses the file at `path` into `document` in place; 0, or the error number
// above. A path where nothing is gives 10; one that names anything but a
// regular file, or a file that cannot be read, 20. A file holding a NUL
// character anywhere is refused unparsed: the reader would take it for the
// end of the text and drop what follows it.
// With `bytes_read`, it is handed the bytes read before they are parsed; never
// when the file could not be read whole.
using BytesRead = std::function<void(std::string_view bytes)>;
int LoadXmlFile(const std::string &path, pugi::xml_document &document, unsigned options,
                const BytesRead &bytes_read = {});

// The same for bytes already read: a copy of them is parsed and kept by
// `document`; 0, 21 or 41, or the number of a syntax error.
int LoadXmlText(const std::string &text, pugi::xml_document &document, unsigned options);
