// Wall time and management library reads of `quorlin -c` on a simulated
// server full of legacy adapters. Each run builds a lab in a temporary folder
// (memory images described for qnvimg, a catalogue, the lab file), runs the
// built program on it a few times with ZORVI_SIM_STATS set, and prints the
// times and the per-adapter call and word counts the library recorded.
// A one-adapter server is measured too, so that the fixed cost of a run
// (process start, library load, catalogue) can be told from the cost of an
// adapter. Not a test: see bench/README.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "timed_build.h"

namespace {

using bench::Fail;
using bench::Hex;
using bench::Mac;
using bench::RunChild;
using bench::WriteFile;

namespace fs = std::filesystem;

// The kinds of legacy adapter on the generated server, in turn.
struct Kind {
  // Printed as the row label of this kind's counts and written as the catalogue row's name
  // attribute.
  const char *label;
  // The only id that differs between kinds. It goes into the catalogue's subdevid, the image's pci
  // line and the lab's subsys_device_id, so each adapter matches its own kind's catalogue row.
  unsigned subsys_device;
  const char *memory; // qnvimg description without mac and pci lines
  const char *lab;    // lab file lines of the adapter besides its identity
};

// MakeServer cycles through these four by adapter index, so adapter i is of kind i % 4, and
// PrintCounts groups by the same remainder; 64 adapters give 16 of each kind.
const Kind kKinds[] = {
    {"typed, 128 KB flash, PXE + IPMI + UMP", 0x0B21,
     "memory flash 128K\nbootcode 3.1\nbootcode-text \"BC 3.1.4\"\n"
     "entry 0 pxe 7.1.3 at 0x1000\nentry 1 ipmi \"ASFIPMI 6.12\" at 0x2000\n",
     "chip_rev_id = 0x5000\nasic_rev_id = 0x5000\nflash_cfg = 0x3000001\n"
     "asf_enabled = 1\nasf_version = \"A1.02\"\n"},
    {"signature, 2 KB EEPROM, option ROM + NCSI", 0x0B22,
     "memory eeprom 2K\nbootcode 2.5\nentry 0 oprom 4.2.7 at 0x400\n",
     "ncsi_kind = 0x20\nncsi_text = \"NCSI 1.0.8\"\n"},
    {"typed, 64 KB EEPROM, CLP", 0x0B23,
     "memory eeprom 64K\nbootcode 2.6\nentry 0 clp 5.0.7 at 0x8000\n", ""},
    {"typed, buffered flash, iSCSI boot", 0x0B24,
     "memory flash 128K\nbootcode 2.5\nbootcode-text \"BC 2.5.9\"\npage-address\n"
     "entry 0 iscsi 2.0.4 at 0x10000\n",
     "chip_rev_id = 0x8000\nasic_rev_id = 0x8000\nflash_cfg = 0x3\n"},
};
constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Adapter i gets handle kFirstHandle + i, which PrintCounts turns back into the index. main's
// limit of 0xE000 adapters keeps the last handle at 0xEFFF, within the four hex digits the lab
// file is given.
constexpr unsigned kFirstHandle = 0x1000;

// A server of `count` legacy adapters in `folder`, memory images built.
void MakeServer(const fs::path &folder, std::size_t count, const fs::path &bin) {
  // Under the folder the children run in, so the catalogue lies at the program's relative
  // ./nic_fw/NICFWData.xml.
  fs::create_directories(folder / "nic_fw");
  std::ostringstream catalogue;
  catalogue << "<?xml version=\"1.0\"?>\n<nic_fw_package version=\"1.0\">\n<nic>\n";
  // One catalogue row per kind, not per adapter. All rows carry the same versions and differ only
  // in subdevid, which is part of the lookup key.
  for (const Kind &kind : kKinds) {
    catalogue << " <nic name=\"" << kind.label
              << "\" venid=\"1F2B\" devid=\"7A02\" subvenid=\"1E5A\" subdevid=\""
              << Hex(kind.subsys_device, 4)
              << "\" bootcode=\"3.2\" bcFile=\"bc.bin\" pxe=\"7.1.4\" pxeFile=\"pxe.bin\""
                 " clp=\"5.1.0\" clpFile=\"clp.bin\" ipmi=\"6.13\" ipmiFile=\"ipmi.bin\""
                 " iscsi=\"2.1.0\" iscsiFile=\"is.bin\" ncsi=\"1.0.9\" ncsiFile=\"nc.bin\""
                 " ump=\"1.3\" umpFile=\"ump.bin\"/>\n";
  }
  catalogue << "</nic>\n</nic_fw_package>\n";
  WriteFile(folder / "nic_fw" / "NICFWData.xml", catalogue.str());

  std::ostringstream lab;
  lab << "[library]\nversion = 7.5.6\n";
  // Each adapter gets its own image, built by qnvimg from the kind's description plus a MAC and
  // pci line from its index; a failing qnvimg stops the whole benchmark.
  for (std::size_t i = 0; i < count; ++i) {
    const Kind &kind = kKinds[i % kKindCount];
    const std::string name = "adapter" + std::to_string(i);
    const std::string subsys = Hex(kind.subsys_device, 4);
    WriteFile(folder / (name + ".nvimg"),
              std::string(kind.memory) + "mac " + Mac(i) + "\npci 1F2B 7A02 1E5A " + subsys + "\n");
    if (RunChild({(bin / "qnvimg").string(), name + ".nvimg", name + ".bin"}, folder,
                 folder / "qnvimg.out")
            .exit_code != 0) {
      Fail("qnvimg failed on " + name + ".nvimg");
    }
    // Bus numbers start at 1, and memory names the image qnvimg has just written, relative to the
    // folder.
    lab << "\n[adapter " << name << "]\nhandle = 0x"
        << Hex(kFirstHandle + static_cast<unsigned>(i), 4)
        << "\nfamily = 2\nproduct = \"Legacy 1GbE\"\nmac = " << Mac(i) << "\nos_mac = " << Mac(i)
        << "\nvendor_id = 0x1F2B\ndevice_id = 0x7A02\nsubsys_vendor_id = 0x1E5A\n"
        << "subsys_device_id = 0x" << subsys << "\nbus = " << i + 1 << "\nmemory = " << name
        << ".bin\n"
        << kind.lab;
  }
  WriteFile(folder / "lab.ini", lab.str());
}

// One operation's totals on one adapter, as a stats line reports them.
struct Counts {
  unsigned long calls = 0, words = 0;
};

// Per-adapter counts: handle -> operation -> counts.
using Stats = std::map<unsigned, std::map<std::string, Counts>>;

// Fails if the file can't be opened. Only lines whose first word is "adapter" are read, as:
// adapter HANDLE word OP word CALLS word WORDS, with the handle in hex, so "1005" is handle
// 0x1005. A later line for the same handle and operation replaces the earlier one. std::stoul
// throws on a handle that is not hex.
Stats ReadStats(const fs::path &path) {
  std::ifstream in(path);
  if (!in) {
    Fail("no counts in " + path.string() + " (was ZORVI_SIM_STATS honoured?)");
  }
  Stats stats;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, handle, op_word, op, calls_word, words_word;
    Counts counts;
    words >> first;
    if (first != "adapter") {
      continue;
    }
    words >> handle >> op_word >> op >> calls_word >> counts.calls >> words_word >> counts.words;
    stats[static_cast<unsigned>(std::stoul(handle, nullptr, 16))][op] = counts;
  }
  return stats;
}

struct Timing {
  double min_ms, median_ms;
};

// The environment is set in this process so that every child inherits it: the lab, the stats file
// and the system drive all lie in this folder, and any journal setting is removed. Returns the
// shortest and the median wall time of runs runs of quorlin -c.
Timing TimeDisplay(const fs::path &folder, const fs::path &bin, int runs) {
  setenv("ZORVI_SIM_LAB", (folder / "lab.ini").c_str(), 1);
  setenv("ZORVI_SIM_STATS", (folder / "stats.txt").c_str(), 1);
  setenv("QUORLIN_SYSTEM_DRIVE", (folder / "drive").c_str(), 1);
  unsetenv("ZORVI_SIM_JOURNAL");
  fs::create_directories(folder / "drive");
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const bench::ChildRun run =
        RunChild({(bin / "quorlin").string(), "-c"}, folder, folder / "display.out");
    // An exit code of 1 is what this benchmark takes as a finished display; any other code stops
    // it.
    if (run.exit_code != 1) {
      Fail("quorlin -c ended with " + std::to_string(run.exit_code) + ", see " +
           (folder / "display.out").string());
    }
    times.push_back(run.wall_ms);
  }
  std::sort(times.begin(), times.end());
  // runs is at least 1, so both elements exist. For an even count the median is the upper middle:
  // with 4 runs it is times[2] after sorting.
  return Timing{times.front(), times[times.size() / 2]};
}

// Every adapter must have been listed in full.
void CheckListed(const fs::path &folder, std::size_t count) {
  // Counts the lines of display.out that begin with five spaces and "(Installed)", one for each
  // adapter shown in full; any other count stops the benchmark.
  std::ifstream in(folder / "display.out");
  std::string line;
  std::size_t full = 0;
  while (std::getline(in, line)) {
    full += line.rfind("     (Installed)", 0) == 0 ? 1 : 0;
  }
  if (full != count) {
    Fail("only " + std::to_string(full) + " of " + std::to_string(count) +
         " adapters listed in full, see " + (folder / "display.out").string());
  }
}

// One printed row, for one kind or for all: the number of adapters and their summed counts. Only
// calls are kept for ZorviReadNicMem.
struct Row {
  std::size_t adapters = 0;
  Counts all, firmware, register_reads;
};

// Handles outside this server's range are skipped. handle - kFirstHandle is the adapter index, and
// its remainder gives the kind: for example, handle 0x1005 is index 5, which is kind 1.
void PrintCounts(const Stats &stats, std::size_t count) {
  // One row per kind, plus a last row for the total.
  std::vector<Row> rows(kKindCount + 1);
  for (const auto &[handle, ops] : stats) {
    if (handle < kFirstHandle || handle >= kFirstHandle + count) {
      continue;
    }
    Row &row = rows[(handle - kFirstHandle) % kKindCount];
    ++row.adapters;
    for (const auto &[op, counts] : ops) {
      row.all.calls += counts.calls;
      row.all.words += counts.words;
      if (op == "ZorviReadFirmware") {
        row.firmware = Counts{row.firmware.calls + counts.calls, row.firmware.words + counts.words};
      } else if (op == "ZorviReadNicMem") {
        row.register_reads.calls += counts.calls;
      }
    }
  }
  // The total is summed from the kind rows, so it also covers only handles within range.
  Row &total = rows[kKindCount];
  for (std::size_t k = 0; k < kKindCount; ++k) {
    total.adapters += rows[k].adapters;
    total.all.calls += rows[k].all.calls;
    total.all.words += rows[k].all.words;
    total.firmware.calls += rows[k].firmware.calls;
    total.firmware.words += rows[k].firmware.words;
    total.register_reads.calls += rows[k].register_reads.calls;
  }
  std::printf("  library use per adapter (mean): all calls; ZorviReadFirmware calls and words;"
              " ZorviReadNicMem calls\n");
  std::printf("    %-42s %8s %9s %9s %9s %9s\n", "adapter kind", "adapters", "calls", "reads",
              "words", "registers");
  // Rows without adapters are skipped, so a one-adapter server prints only kind 0 and "all".
  for (std::size_t k = 0; k <= kKindCount; ++k) {
    const Row &row = rows[k];
    if (row.adapters == 0) {
      continue;
    }
    // Each column is a mean per adapter of its row.
    const double n = static_cast<double>(row.adapters);
    std::printf("    %-42s %8zu %9.1f %9.1f %9.1f %9.1f\n",
                k < kKindCount ? kKinds[k].label : "all", row.adapters,
                static_cast<double>(row.all.calls) / n, static_cast<double>(row.firmware.calls) / n,
                static_cast<double>(row.firmware.words) / n,
                static_cast<double>(row.register_reads.calls) / n);
  }
}

} // namespace

// Builds a one-adapter server and an N-adapter server in a new temporary folder, times quorlin -c
// on each, checks the listing, prints the library counts, then prints the cost of each adapter
// beyond the first.
int main(int argc, char **argv) {
  if (!TimedBuild("legacy_display_bench")) {
    return 2;
  }
  fs::path bin = QUORLIN_BENCH_BIN_DIR;
  std::size_t adapters = 64;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option without its value, or any unknown word, prints the usage and ends with 2.
    if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (arg == "--adapters" && i + 1 < argc) {
      // Text that is not a number gives 0, which the range check below rejects.
      adapters = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && i + 1 < argc) {
      // At least one run, so that TimeDisplay always has a time to return; text that is not a
      // number counts as 1.
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: legacy_display_bench [--bin DIR] [--adapters N] [--runs N]\n");
      return 2;
    }
  }
  // At least 2, so that adapters - 1 below is never zero and the two servers differ; at most
  // 0xE000, so that handles stay at four hex digits.
  if (adapters < 2 || adapters > 0xE000) {
    Fail("--adapters must be 2 to 57344");
  }
  // Made absolute because the children run with the lab folder as their working folder.
  bin = fs::absolute(bin);
  // mkdtemp replaces the XXXXXX in place, so the string's own buffer, writable since C++17,
  // receives the folder's name.
  std::string pattern = (fs::temp_directory_path() / "quorlin-legacy-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    Fail("cannot make a temporary folder");
  }
  const fs::path root = pattern;

  std::printf("quorlin -c on legacy adapters, %d runs each (program: %s)\n", runs,
              (bin / "quorlin").c_str());
  Timing one{}, many{};
  // Each server lies in a subfolder named by its adapter count.
  for (std::size_t count : {std::size_t{1}, adapters}) {
    const fs::path folder = root / std::to_string(count);
    MakeServer(folder, count, bin);
    const Timing timing = TimeDisplay(folder, bin, runs);
    CheckListed(folder, count);
    (count == 1 ? one : many) = timing;
    std::printf("\n%zu adapter%s: wall time min %.1f ms, median %.1f ms\n", count,
                count == 1 ? "" : "s", timing.min_ms, timing.median_ms);
    // Read after CheckListed, from the stats file that TimeDisplay named.
    PrintCounts(ReadStats(folder / "stats.txt"), count);
  }
  // For example, medians of 40 ms for 1 adapter and 103 ms for 64 adapters give 63 / 63 = 1.00 ms.
  const double per_adapter = (many.median_ms - one.median_ms) / static_cast<double>(adapters - 1);
  std::printf("\nper adapter beyond the first (medians): %.2f ms\n", per_adapter);

  std::error_code ignored;
  // The folder is kept when QUORLIN_BENCH_KEEP is set; errors while removing it are ignored.
  if (std::getenv("QUORLIN_BENCH_KEEP") == nullptr) {
    fs::remove_all(root, ignored);
  }
  return 0;
}
