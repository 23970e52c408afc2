// ParseVersionText: the input is the text (up to its first zero byte).
// Parsed twice over different starting numbers, a number is either found,
// the same both times, or not found, when it keeps its starting value both
// times; numbers are found from the first on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "encoding/version_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  fuzz::QuietRun quiet;
  uint32_t first[3] = {0xA1A1A1A1, 0xA2A2A2A2, 0xA3A3A3A3};
  uint32_t second[3] = {0xB1B1B1B1, 0xB2B2B2B2, 0xB3B3B3B3};
  const uint32_t first_start[3] = {first[0], first[1], first[2]};
  const uint32_t second_start[3] = {second[0], second[1], second[2]};
  ParseVersionText(quiet.run.output, text.c_str(), first[0], first[1], first[2]);
  ParseVersionText(quiet.run.output, text.c_str(), second[0], second[1], second[2]);
  bool found_before = true;
  for (int i = 0; i < 3; ++i) {
    const bool kept = first[i] == first_start[i] && second[i] == second_start[i];
    fuzz::Check(kept || first[i] == second[i], "a number found does not depend on the start");
    // Numbers are found in order: none after one that was not.
    fuzz::Check(found_before || kept, "numbers are found from the first on");
    found_before = !kept;
  }
  return 0;
}
