#include "catalogue/xml_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/files.h"

namespace {

struct StatusNumber {
  pugi::xml_parse_status status;
  int number;
};

constexpr StatusNumber kStatusNumbers[] = {
    {pugi::status_ok, 0},
    {pugi::status_file_not_found, kXmlFileNotFound},
    {pugi::status_no_document_element, kXmlNoRoot},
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

// Parses a buffer of the document's allocator, which the document then owns.
int ParseOwnedBuffer(void *buffer, std::size_t size, pugi::xml_document &document,
                     unsigned options) {
  if (std::memchr(buffer, '\0', size) != nullptr) {
    pugi::get_memory_deallocation_function()(buffer);
    return kXmlNulByte;
  }
  return XmlErrorNumber(document.load_buffer_inplace_own(buffer, size, options).status);
}

} // namespace

int XmlErrorNumber(pugi::xml_parse_status status) {
  for (const StatusNumber &row : kStatusNumbers) {
    if (row.status == status) {
      return row.number;
    }
  }
  return kXmlOtherStatus;
}

int LoadXmlFile(const std::string &path, pugi::xml_document &document, unsigned options,
                std::optional<platform::Sha256Digest> *digest) {
  unsigned long error = 0;
  // A deployment tool may still hold the report open for writing.
  platform::InputFile *file =
      platform::OpenForReading(path, error, platform::Sharing::readers_and_writers);
  if (file == nullptr) {
    return XmlErrorNumber(platform::IsMissingFileError(error) ? pugi::status_file_not_found
                                                              : pugi::status_io_error);
  }
  uint64_t size = 0;
  if (!platform::FileSize(file, size, error) || size > SIZE_MAX - 1) {
    platform::Close(file);
    return XmlErrorNumber(pugi::status_io_error);
  }
  // The document's own allocator, so that it can keep the buffer it parses.
  void *buffer = pugi::get_memory_allocation_function()(static_cast<std::size_t>(size) + 1);
  if (buffer == nullptr) {
    platform::Close(file);
    return XmlErrorNumber(pugi::status_out_of_memory);
  }
  const bool read = platform::ReadExactly(file, buffer, static_cast<std::size_t>(size), error);
  platform::Close(file);
  if (!read) {
    pugi::get_memory_deallocation_function()(buffer);
    return XmlErrorNumber(pugi::status_io_error);
  }
  // Parsing in place changes the bytes: the digest is taken first.
  if (digest != nullptr) {
    platform::Sha256Digest taken;
    if (platform::Sha256(buffer, static_cast<std::size_t>(size), taken)) {
      *digest = taken;
    }
  }
  return ParseOwnedBuffer(buffer, static_cast<std::size_t>(size), document, options);
}

int LoadXmlText(const std::string &text, pugi::xml_document &document, unsigned options) {
  void *buffer = pugi::get_memory_allocation_function()(text.size() + 1);
  if (buffer == nullptr) {
    return XmlErrorNumber(pugi::status_out_of_memory);
  }
  std::memcpy(buffer, text.data(), text.size());
  return ParseOwnedBuffer(buffer, text.size(), document, options);
}
