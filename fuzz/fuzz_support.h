// What the fuzz targets share: a private working folder for the code that
// reads its files from the working folder, and the check that turns a broken
// property into a finding.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "catalogue/package_catalogue.h"
#include "output/output.h"
#include "run/run.h"

namespace fuzz {

// A broken property is a finding like a crash: the fuzzer keeps the input.
inline void Check(bool holds, const char *what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// A fresh folder under the system's temporary folder, removed when the
// process ends. The code under test runs in it (InFolder); the fuzzer itself
// keeps the working folder it was started in, so that the paths it was given
// stay valid.
class PrivateFolder {
public:
  explicit PrivateFolder(const char *prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "a private working folder can be made");
    path_ = pattern;
    folder_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    home_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(folder_ >= 0 && home_ >= 0, "the working folders can be opened");
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  // Runs `action` with the private folder as the working folder.
  template <typename Action> void InFolder(Action action) {
    Check(::fchdir(folder_) == 0, "the private folder can be entered");
    action();
    Check(::fchdir(home_) == 0, "the fuzzer's working folder can be entered again");
  }

private:
  std::filesystem::path path_;
  int folder_ = -1;
  int home_ = -1;
};

// A silent run of its own for the code under test, with an empty catalogue
// and no target attached: nothing is shown or logged.
class QuietRun {
public:
  explicit QuietRun(uint32_t option_bits = 0, const std::string &report_path = std::string(),
                    const RunPaths &paths = RunPaths{})
      : run(Options(option_bits | RUN_SILENT, report_path), paths, catalogue) {}

  CatalogueTable catalogue;
  ::Run run;

private:
  static RunOptions Options(uint32_t bits, const std::string &report_path) {
    RunOptions options;
    options.bits = bits;
    options.report_path = report_path;
    return options;
  }
};

// The oracle's own reading of a NUL character: a unit of the encoding the
// XML reader guessed (1, 2 or 4 bytes) that is all zero; a unit cut short at
// the end is none.
inline bool HoldsNulCharacter(const uint8_t *data, std::size_t size, pugi::xml_encoding encoding) {
  std::size_t unit = 1;
  if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be) {
    unit = 2;
  } else if (encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be) {
    unit = 4;
  }
  for (std::size_t at = 0; at + unit <= size; at += unit) {
    bool zero = true;
    for (std::size_t i = 0; i < unit; ++i) {
      zero = zero && data[at + i] == 0;
    }
    if (zero) {
      return true;
    }
  }
  return false;
}

inline void WriteFile(const std::string &path, const uint8_t *data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  out.close();
  Check(out.good(), "the input file can be written");
}

} // namespace fuzz
