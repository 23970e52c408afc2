#include "catalogue/xml_file.h"

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace {

pugi::xml_parse_result Failed(pugi::xml_parse_status status) {
  pugi::xml_parse_result result;
  result.status = status;
  return result;
}

} // namespace

pugi::xml_parse_result LoadXmlFile(const std::string &path, pugi::xml_document &document,
                                   unsigned options) {
  unsigned long error = 0;
  // A deployment tool may still hold the report open for writing.
  platform::InputFile *file =
      platform::OpenForReading(path, error, platform::Sharing::readers_and_writers);
  if (file == nullptr) {
    return Failed(platform::IsMissingFileError(error) ? pugi::status_file_not_found
                                                      : pugi::status_io_error);
  }
  uint64_t size = 0;
  if (!platform::FileSize(file, size, error) || size > SIZE_MAX - 1) {
    platform::Close(file);
    return Failed(pugi::status_io_error);
  }
  // The document's own allocator, so that it can keep the buffer it parses.
  void *buffer = pugi::get_memory_allocation_function()(static_cast<std::size_t>(size) + 1);
  if (buffer == nullptr) {
    platform::Close(file);
    return Failed(pugi::status_out_of_memory);
  }
  const bool read = platform::ReadExactly(file, buffer, static_cast<std::size_t>(size), error);
  platform::Close(file);
  if (!read) {
    pugi::get_memory_deallocation_function()(buffer);
    return Failed(pugi::status_io_error);
  }
  return document.load_buffer_inplace_own(buffer, static_cast<std::size_t>(size), options);
}
