// XML files read whole through the platform's file access, for the package
// catalogue and the discovery report: only a regular file is ever opened, so
// a FIFO or a device cannot block the run and a folder is not taken for a
// file of unknown size.
#pragma once

#include <pugixml.hpp>

#include <string>

// Parses the file at `path` into `document` in place. A path where nothing
// is gives status_file_not_found; one that names anything but a regular
// file, or a file that cannot be read, status_io_error.
pugi::xml_parse_result LoadXmlFile(const std::string &path, pugi::xml_document &document,
                                   unsigned options);
