// The image check's cost: the SHA-256 of a 64 MiB image file taken in
// process (as the upgrade does before a write) against `sha256sum` of the
// same file, in the same run, rounds alternating. Goal: in process at most
// 1.2 times sha256sum's wall time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "platform/sha256.h"
#include "timed_build.h"

namespace {

// 64 << 20 is 67,108,864 bytes.
constexpr std::size_t kImageSize = 64u << 20;
// An odd count gives Median a single middle element: with 9 values it returns the fifth smallest.
constexpr int kRounds = 9;

// Two lowercase digits per byte, high nibble first, the form sha256sum prints, so the two digests
// compare as strings.
std::string Hex(const platform::Sha256Digest &digest) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Takes a copy so the caller's order is kept; needs at least one value, and for an even count it
// would return the upper middle.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Looks only in these two folders, not PATH; bench::Fail does not return, so no return follows the
// loop.
std::string FindOnPath(const std::string &name) {
  for (const char *folder : {"/usr/bin/", "/bin/"}) {
    if (std::filesystem::exists(std::string(folder) + name)) {
      return std::string(folder) + name;
    }
  }
  bench::Fail(name + " is not in /usr/bin or /bin");
}

} // namespace

int main() {
  if (!TimedBuild("image_hash_bench")) {
    return 2;
  }
  // The process id in the name keeps concurrent runs out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quorlin-hash-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path image = folder / "image.bin";
  {
    // 67,108,864 / 8 gives 8,388,608 words; the fixed seed makes the same image on every run.
    std::vector<uint64_t> words(kImageSize / sizeof(uint64_t));
    std::mt19937_64 random(20260314);
    for (uint64_t &word : words) {
      word = random();
    }
    std::ofstream out(image, std::ios::binary);
    out.write(reinterpret_cast<const char *>(words.data()),
              static_cast<std::streamsize>(kImageSize));
    if (!out) {
      bench::Fail("cannot write " + image.string());
    }
  }
  const std::string sha256sum = FindOnPath("sha256sum");
  const std::filesystem::path out_file = folder / "sha256sum.out";

  std::vector<double> in_process, tool;
  std::string in_process_digest;
  // Each round times the in-process hash first and then sha256sum, so both see the same conditions
  // in turn.
  for (int round = 0; round < kRounds; ++round) {
    // The file is in the page cache for both: the first, untimed read put it there.
    const auto start = std::chrono::steady_clock::now();
    platform::Sha256Digest digest{};
    if (!platform::Sha256File(image.string(), digest)) {
      bench::Fail("cannot hash " + image.string());
    }
    in_process.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    // Only the last round's digest is kept; it meets the last sha256sum output, since RunChild
    // truncates out_file each time.
    in_process_digest = Hex(digest);

    // This time runs from spawn to exit, so it includes starting the process.
    const bench::ChildRun run = bench::RunChild({sha256sum, image.string()}, folder, out_file);
    if (run.exit_code != 0) {
      bench::Fail("sha256sum failed");
    }
    tool.push_back(run.wall_ms);
  }
  std::ifstream printed(out_file);
  std::string tool_digest;
  // The first whitespace-separated word is the hex digest; the file name follows it.
  printed >> tool_digest;
  if (tool_digest != in_process_digest) {
    bench::Fail("the digests differ: " + in_process_digest + " and sha256sum's " + tool_digest);
  }
  std::filesystem::remove_all(folder);

  const double ours = Median(in_process), theirs = Median(tool);
  std::printf("SHA-256 of a 64 MiB file, %d rounds each, alternating (median wall time)\n",
              kRounds);
  std::printf("  in process (platform::Sha256File)  %8.1f ms   least %8.1f ms\n", ours,
              *std::min_element(in_process.begin(), in_process.end()));
  std::printf("  %-34s %8.1f ms   least %8.1f ms\n", sha256sum.c_str(), theirs,
              *std::min_element(tool.begin(), tool.end()));
  // Met when the ratio is at most 1.2: 120 ms against 100 ms gives 1.20, met.
  std::printf("  ratio in process / sha256sum        %8.2f   (goal: at most 1.20) %s\n",
              ours / theirs, ours / theirs <= 1.2 ? "met" : "NOT MET");
  return 0;
}
