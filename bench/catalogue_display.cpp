// `quorlin -c` against the size of the package catalogue, beside two
// yardsticks that read the same file: a bare pugixml parse
// (catalogue_bare_parse) and `xmllint --noout`. The server has a few
// multi-function adapters, which need no memory images, so that what grows is
// the catalogue's share. Every tool runs as a child process: its time is from
// fork to exit, its memory the peak resident set that wait4 reports. After
// Google Benchmark's table a summary sets the tools side by side. Not a
// test: see bench/README.md.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "timed_build.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::Fail;
using bench::RunChild;

constexpr int kRowCounts[] = {2000, 20000, 200000};
constexpr unsigned kAdapters = 4;

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

std::string AdapterModel(unsigned i) { return "Korvane KV57414 25GbE server " + std::to_string(i); }

// One row in the shape of a vendor catalogue's, about 380 bytes.
void WriteRow(std::ostream &out, const std::string &name, const std::string &devid,
              const std::string &subdevid) {
  out << " <nic name=\"" << name << "\" venid=\"1F2B\" devid=\"" << devid
      << "\" subvenid=\"1E5A\" subdevid=\"" << subdevid
      << "\" bootcode=\"20.8.5\" bcFile=\"kv57414_bc_20_8_5.bin\" pxe=\"21.6.2\""
         " pxeFile=\"kv57414_pxe_21_6_2.bin\" clp=\"n/a\" clpFile=\"n/a\" ipmi=\"n/a\""
         " ipmiFile=\"n/a\" iscsi=\"n/a\" iscsiFile=\"n/a\" ncsi=\"1.5.9\""
         " ncsiFile=\"kv57414_ncsi.bin\" ump=\"1.6.3\" umpFile=\"kv57414_ump.bin\"/>\n";
}

// The server's adapters and a catalogue of `rows` rows: theirs first, then
// models the server lacks, 100 to a group. Written as a stream, so that this
// process stays small: a child's peak resident set starts from what it
// inherits at fork.
void WriteServer(const fs::path &folder, int rows) {
  fs::create_directories(folder / "nic_fw");
  fs::create_directories(folder / "drive");
  std::ofstream lab(folder / "lab.ini", std::ios::binary);
  lab << "[library]\nversion = 7.5.6\n";
  for (unsigned i = 0; i < kAdapters; ++i) {
    lab << "\n[adapter " << i << "]\nhandle = 0x" << Hex4(0x301 + i)
        << "\nfamily = 5\nproduct = \"Korvane KV57414 25 Gigabit Ethernet\"\nmac = 001F2B91D6"
        << Hex4(0xC0 + i).substr(2) << "\nos_mac = 001F2B91D6" << Hex4(0xC0 + i).substr(2)
        << "\nvendor_id = 0x1F2B\ndevice_id = 0x7A24\nsubsys_vendor_id = 0x1E5A\n"
        << "subsys_device_id = 0x" << Hex4(0x0B21 + i) << "\nbus = " << 94 + i
        << "\nfw_bootcode = \"20.8.4\"\nfw_rom = \"21.6.1\"\nfw_ump = \"1.6.2\"\n"
        << "fw_ncsi = \"NCSI 1.5.9\"\n";
  }
  std::ofstream catalogue(folder / "nic_fw" / "NICFWData.xml", std::ios::binary);
  catalogue << "<?xml version=\"1.0\"?>\n<nic_fw_package version=\"1.0\">\n<nic>\n";
  for (unsigned i = 0; i < kAdapters; ++i) {
    WriteRow(catalogue, AdapterModel(i), "7A24", Hex4(0x0B21 + i));
  }
  for (int i = 0; i + static_cast<int>(kAdapters) < rows; ++i) {
    if (i % 100 == 0) {
      catalogue << "</nic>\n<nic>\n";
    }
    const unsigned u = static_cast<unsigned>(i);
    WriteRow(catalogue, "Korvane KV57414 25 Gigabit Ethernet OEM variant " + std::to_string(i),
             Hex4(0x8000 + (u >> 16)), Hex4(u));
  }
  catalogue << "</nic>\n</nic_fw_package>\n";
  if (!lab || !catalogue) {
    Fail("cannot write the server in " + folder.string());
  }
}

fs::path Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "quorlin-catalogue-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      Fail("cannot make a temporary folder");
    }
    return fs::path(pattern);
  }();
  return root;
}

// Made on first use, so that a filter that leaves a size out skips its file.
const fs::path &Server(int rows) {
  static std::map<int, fs::path> servers;
  if (auto found = servers.find(rows); found != servers.end()) {
    return found->second;
  }
  const fs::path folder = Root() / ("rows" + std::to_string(rows));
  WriteServer(folder, rows);
  return servers.emplace(rows, folder).first->second;
}

// Every adapter of the server shown with its catalogue row.
bool ListedInFull(const fs::path &out_file) {
  std::ifstream in(out_file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (unsigned i = 0; i < kAdapters; ++i) {
    if (text.find(AdapterModel(i) + " ") == std::string::npos) {
      return false;
    }
  }
  return true;
}

fs::path FindInPath(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    end = end == std::string::npos ? list.size() : end;
    const fs::path candidate = fs::path(list.substr(start, end - start)) / program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

struct Tool {
  const char *label;
  std::vector<std::string> argv; // the catalogue's path is added
  int exit_code;                 // of a run that did its work
  bool display;                  // quorlin: check the listing, set the lab
};

void Measure(benchmark::State &state, const Tool &tool, int rows) {
  const fs::path &folder = Server(rows);
  std::vector<std::string> argv = tool.argv;
  if (tool.display) {
    setenv("ZORVI_SIM_LAB", (folder / "lab.ini").c_str(), 1);
    setenv("QUORLIN_SYSTEM_DRIVE", (folder / "drive").c_str(), 1);
    unsetenv("ZORVI_SIM_STATS");
    unsetenv("ZORVI_SIM_JOURNAL");
  } else {
    argv.push_back("nic_fw/NICFWData.xml");
  }
  const fs::path out_file = folder / "out.txt";
  long peak_kib = 0;
  double cpu_ms = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild(argv, folder, out_file);
    if (run.exit_code != tool.exit_code || (tool.display && !ListedInFull(out_file))) {
      state.SkipWithError(("unexpected result, exit code " + std::to_string(run.exit_code) +
                           ", see " + out_file.string())
                              .c_str());
      break;
    }
    state.SetIterationTime(run.wall_ms / 1000.0);
    peak_kib = std::max(peak_kib, run.peak_kib);
    cpu_ms += run.cpu_ms;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  state.counters["cpu_ms"] =
      cpu_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

struct Result {
  double least_ms = 0, median_ms = 0, peak_mib = 0;
};

// Google Benchmark's own table, and per benchmark the least and the median
// time and the median peak kept for the summary (without repetitions, the
// one run's).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, Result> results;

  // Google Benchmark applies its colour flag only to a reporter of its own.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) {
        continue;
      }
      Result &result = results[run.run_name.function_name];
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (single || (aggregate && run.aggregate_name == "least")) {
        result.least_ms = run.GetAdjustedRealTime();
      }
      if (single || (aggregate && run.aggregate_name == "median")) {
        result.median_ms = run.GetAdjustedRealTime();
        const auto peak = run.counters.find("peak_MiB");
        result.peak_mib = peak != run.counters.end() ? peak->second.value : 0;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Name(const Tool &tool, int rows) {
  return std::string(tool.label) + "/rows:" + std::to_string(rows);
}

void PrintSummary(const std::vector<Tool> &tools, const std::map<std::string, Result> &results) {
  auto find = [&results](const Tool &tool, int rows) -> const Result * {
    const auto found = results.find(Name(tool, rows));
    return found != results.end() ? &found->second : nullptr;
  };
  std::printf("\nWall time, least and median of the runs, and median peak resident set\n%8s",
              "rows");
  for (const Tool &tool : tools) {
    std::printf("  %-29s", tool.label);
  }
  std::printf("\n");
  for (int rows : kRowCounts) {
    if (std::none_of(tools.begin(), tools.end(),
                     [&](const Tool &tool) { return find(tool, rows) != nullptr; })) {
      continue;
    }
    std::printf("%8d", rows);
    for (const Tool &tool : tools) {
      if (const Result *result = find(tool, rows)) {
        std::printf("  %7.1f %7.1f ms %7.1f MiB", result->least_ms, result->median_ms,
                    result->peak_mib);
      } else {
        std::printf("  %-29s", "-");
      }
    }
    std::printf("\n");
  }
  std::printf("\n%s over %s\n%8s  %-13s  %-13s  %s\n", tools[0].label, tools[1].label, "rows",
              "time (least)", "time (median)", "memory");
  for (int rows : kRowCounts) {
    const Result *display = find(tools[0], rows);
    const Result *parse = find(tools[1], rows);
    if (display != nullptr && parse != nullptr) {
      std::printf("%8d  %12.2fx  %12.2fx  %5.2fx\n", rows, display->least_ms / parse->least_ms,
                  display->median_ms / parse->median_ms, display->peak_mib / parse->peak_mib);
    }
  }
  const Result *small = find(tools[0], 20000);
  const Result *large = find(tools[0], 200000);
  if (small != nullptr && large != nullptr) {
    std::printf("\n%s from 20,000 to 200,000 rows: time %.2fx (least), %.2fx (median);"
                " memory %.2fx\n",
                tools[0].label, large->least_ms / small->least_ms,
                large->median_ms / small->median_ms, large->peak_mib / small->peak_mib);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (!TimedBuild("catalogue_display_bench")) {
    return 2;
  }
  const fs::path bin = QUORLIN_BENCH_BIN_DIR;
  std::vector<Tool> tools = {
      {"quorlin -c", {(bin / "quorlin").string(), "-c"}, 1, true},
      {"pugixml parse", {(bin / "catalogue_bare_parse").string()}, 0, false},
  };
  if (const fs::path xmllint = FindInPath("xmllint"); !xmllint.empty()) {
    tools.push_back({"xmllint --noout", {xmllint.string(), "--noout"}, 0, false});
  } else {
    std::printf("xmllint not found (Debian package libxml2-utils): left out\n");
  }
  for (int rows : kRowCounts) {
    for (const Tool &tool : tools) {
      benchmark::RegisterBenchmark(
          Name(tool, rows).c_str(),
          [&tool, rows](benchmark::State &state) { Measure(state, tool, rows); })
          ->Iterations(1)
          ->ComputeStatistics("least",
                              [](const std::vector<double> &values) {
                                return *std::min_element(values.begin(), values.end());
                              })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }

  // Unless the command line says otherwise: five runs of each, in random
  // order so that a spell of load elsewhere does not fall on one tool only,
  // and only the aggregates shown.
  std::vector<char *> args = {argv[0], const_cast<char *>("--benchmark_repetitions=5"),
                              const_cast<char *>("--benchmark_enable_random_interleaving=true"),
                              const_cast<char *>("--benchmark_report_aggregates_only=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(tools, reporter.results);

  if (std::getenv("QUORLIN_BENCH_KEEP") == nullptr) {
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
  } else {
    std::printf("servers kept in %s\n", Root().c_str());
  }
  return 0;
}
