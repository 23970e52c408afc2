// Wall time of the modes that write, on generated labs, against what they
// cannot avoid:
//   upgrade: `quorlin -s` on a server of legacy adapters, four components
//            each, with the lab's flash tools and again with stand-in tools
//            that do nothing, so the program's own time (the latter) shows
//            apart from the tools' (the difference);
//   events:  the same silent upgrade with stand-in tools, without and with
//            the events file (QUORLIN_EVENTS), the runs of both side by
//            side, so the events' cost shows against the run's own time;
//   restore: `quorlin -p` (input closed) over a backup folder of files that
//            belong to another adapter, against `cat` reading the same files
//            in the same run, with the program's peak memory.
// Not a test: see bench/README.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "timed_build.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::Fail;
using bench::Hex;
using bench::Mac;
using bench::RunChild;
using bench::WriteFile;

// Takes a copy, so the caller's order is kept; for an even count it returns the upper middle. The
// vector must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both folders are fixed when the benchmark is compiled.
fs::path BuildFolder() { return fs::path(QUORLIN_BENCH_BIN_DIR); }
fs::path SourceFolder() { return fs::path(QUORLIN_BENCH_SOURCE_DIR); }

// Writes the description and runs qnvimg in the folder, which gives name.bin beside it; a failure
// stops the benchmark.
void BuildImage(const fs::path &folder, const std::string &name, const std::string &description) {
  WriteFile(folder / (name + ".nvimg"), description);
  if (RunChild({(BuildFolder() / "qnvimg").string(), name + ".nvimg", name + ".bin"}, folder,
               folder / "qnvimg.out")
          .exit_code != 0) {
    Fail("qnvimg failed on " + name + ".nvimg");
  }
}

// Shared by every upgrade adapter and by the restore lab's own adapter; each use adds its own mac
// and pci lines.
constexpr const char *kLegacyMemory = "memory flash 128K\nbootcode 3.1\n"
                                      "entry 0 pxe 7.1.3 at 0x1000 words 512\n"
                                      "entry 1 ipmi \"ASFIPMI 6.12\" at 0x4000 words 1024\n";

// A server of `count` legacy adapters whose boot code, PXE, IPMI and UMP are
// older than the package's, with the package's image files.
void MakeUpgradeServer(const fs::path &folder, std::size_t count) {
  // One catalogue row, for subdevid 0B21, with boot code 3.2, PXE 7.1.4, IPMI 6.13 and UMP 1.3
  // against the image's 3.1, 7.1.3 and 6.12 and the lab's asf_version; CLP, iSCSI and NCSI are
  // n/a. That leaves four components an adapter, the count that BenchUpgrade expects.
  fs::create_directories(folder / "nic_fw");
  WriteFile(folder / "nic_fw" / "NICFWData.xml",
            "<?xml version=\"1.0\"?>\n<nic_fw_package version=\"1.0\">\n<nic>\n"
            " <nic name=\"Legacy 1GbE\" venid=\"1F2B\" devid=\"7A02\" subvenid=\"1E5A\""
            " subdevid=\"0B21\" bootcode=\"3.2\" bcFile=\"bc.bin\" pxe=\"7.1.4\""
            " pxeFile=\"pxe.rom\" clp=\"n/a\" clpFile=\"n/a\" ipmi=\"6.13\" ipmiFile=\"ipmi.bin\""
            " iscsi=\"n/a\" iscsiFile=\"n/a\" ncsi=\"n/a\" ncsiFile=\"n/a\" ump=\"1.3\""
            " umpFile=\"ump.bin\"/>\n</nic>\n</nic_fw_package>\n");
  // The package's image files, each with its kind and version, written before
  // make_package_images.py runs in the same folder.
  WriteFile(folder / "package_images.txt", "nic_fw/bootcode/bc.bin lab \"3.2\"\n"
                                           "nic_fw/pxe/pxe.rom pxe 7.1.4\n"
                                           "nic_fw/ipmi/ipmi.bin ipmi \"ASFIPMI 6.13\"\n"
                                           "nic_fw/ump/ump.bin ump \"UMP 1.3\"\n");
  fs::copy_file(SourceFolder() / "examples" / "demo" / "make_package_images.py",
                folder / "make_package_images.py");
  // The script is copied from the source tree's demo, run with python3 in the server folder, and
  // must end with 0.
  if (RunChild({"/usr/bin/python3", "make_package_images.py"}, folder, folder / "images.out")
          .exit_code != 0) {
    Fail("make_package_images.py failed");
  }
  std::ostringstream lab;
  lab << "[library]\nversion = 7.5.6\n";
  // Every adapter is the same kind; they differ only in name, MAC, handle, bus and image.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "adapter" + std::to_string(i);
    BuildImage(folder, name,
               std::string(kLegacyMemory) + "mac " + Mac(i) + "\npci 1F2B 7A02 1E5A 0B21\n");
    lab << "\n[adapter " << name << "]\nhandle = 0x" << Hex(0x1000 + static_cast<unsigned>(i), 4)
        << "\nfamily = 2\nproduct = \"Legacy 1GbE\"\nmac = " << Mac(i) << "\nos_mac = " << Mac(i)
        << "\nvendor_id = 0x1F2B\ndevice_id = 0x7A02\nsubsys_vendor_id = 0x1E5A\n"
        << "subsys_device_id = 0x0B21\nbus = " << i + 1 << "\nmemory = " << name << ".bin\n"
        << "chip_rev_id = 0x5000\nasic_rev_id = 0x5000\nflash_cfg = 0x3000001\n"
        << "asf_enabled = 1\nasf_version = \"UMP 1.02\"\n";
  }
  WriteFile(folder / "lab.ini", lab.str());
}

// Counts the lines that begin with "run " in the journal named by ZORVI_SIM_JOURNAL; a missing
// file gives 0.
std::size_t JournalRuns(const fs::path &journal) {
  std::ifstream in(journal);
  std::string line;
  std::size_t runs = 0;
  while (std::getline(in, line)) {
    runs += line.rfind("run ", 0) == 0 ? 1 : 0;
  }
  return runs;
}

// A missing file gives 0; a last line without a newline still counts.
std::size_t CountLines(const fs::path &file) {
  std::ifstream in(file);
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
  }
  return lines;
}

// One silent upgrade on a fresh copy of the server; with `events`, its
// events appended to scratch/events.jsonl.
ChildRun TimeUpgrade(const fs::path &server, const fs::path &scratch, bool stand_in_tools,
                     std::size_t expected_runs, bool events = false) {
  // Each run starts from a fresh copy of the prepared server, so no run sees what an earlier
  // upgrade wrote.
  fs::remove_all(scratch);
  fs::copy(server, scratch, fs::copy_options::recursive);
  // Both flash tools are put in the working folder, either the built ones or /bin/true, which
  // exits with 0 at once.
  for (const char *tool : {"torvel", "marnel"}) {
    fs::copy_file(stand_in_tools ? fs::path("/bin/true") : BuildFolder() / tool, scratch / tool,
                  fs::copy_options::overwrite_existing);
  }
  fs::create_directories(scratch / "drive");
  // Set in this process so that the child inherits them, all pointing into the scratch copy.
  setenv("ZORVI_SIM_LAB", (scratch / "lab.ini").c_str(), 1);
  setenv("ZORVI_SIM_JOURNAL", (scratch / "journal").c_str(), 1);
  setenv("QUORLIN_SYSTEM_DRIVE", (scratch / "drive").c_str(), 1);
  if (events) {
    setenv("QUORLIN_EVENTS", (scratch / "events.jsonl").c_str(), 1);
  } else {
    unsetenv("QUORLIN_EVENTS");
  }
  const ChildRun outcome =
      RunChild({(BuildFolder() / "quorlin").string(), "-s"}, scratch, scratch / "upgrade.out");
  // Removed again so that later runs without events inherit no events file.
  unsetenv("QUORLIN_EVENTS");
  // Exit code 2 is what this benchmark takes as a finished silent upgrade; any other code stops
  // it.
  if (outcome.exit_code != 2) {
    Fail("quorlin -s ended with " + std::to_string(outcome.exit_code) + ", see " +
         (scratch / "drive").string());
  }
  if (!stand_in_tools && JournalRuns(scratch / "journal") != expected_runs) {
    Fail("the tools ran " + std::to_string(JournalRuns(scratch / "journal")) + " times, not " +
         std::to_string(expected_runs));
  }
  return outcome;
}

void BenchUpgrade(const fs::path &tmp, std::size_t adapters, int runs) {
  const fs::path server = tmp / "upgrade_server";
  MakeUpgradeServer(server, adapters);
  // Wall time, CPU time, and the CPU time of quorlin itself, for each of the two kinds of run.
  std::vector<double> full, own, full_cpu, own_cpu, full_process, own_process;
  for (int r = 0; r < runs; ++r) {
    const ChildRun with_tools = TimeUpgrade(server, tmp / "upgrade_run", false, adapters * 4);
    const ChildRun alone = TimeUpgrade(server, tmp / "upgrade_run", true, 0);
    full.push_back(with_tools.wall_ms);
    full_cpu.push_back(with_tools.cpu_ms);
    full_process.push_back(with_tools.own_cpu_ms);
    own.push_back(alone.wall_ms);
    own_cpu.push_back(alone.cpu_ms);
    own_process.push_back(alone.own_cpu_ms);
  }
  const double writes = static_cast<double>(adapters * 4);
  const double full_ms = Median(full), own_ms = Median(own);
  const double full_cpu_ms = Median(full_cpu), own_cpu_ms = Median(own_cpu);
  const double full_process_ms = Median(full_process), own_process_ms = Median(own_process);
  std::printf("silent upgrade, %zu legacy adapters x 4 components (%zu tool runs), median of %d\n",
              adapters, adapters * 4, runs);
  std::printf("  milliseconds                           wall       CPU  CPU of quorlin itself\n");
  std::printf("  whole run with the lab's tools    %9.1f %9.1f %9.1f\n", full_ms, full_cpu_ms,
              full_process_ms);
  std::printf("  tools that do nothing             %9.1f %9.1f %9.1f\n", own_ms, own_cpu_ms,
              own_process_ms);
  std::printf("    a write                         %9.2f %9.2f %9.2f\n", own_ms / writes,
              own_cpu_ms / writes, own_process_ms / writes);
  std::printf("  the lab's tools, a run            %9.2f %9.2f\n", (full_ms - own_ms) / writes,
              (full_cpu_ms - own_cpu_ms) / writes);
}

// Reuses the upgrade server if BenchUpgrade has built it in this folder, which it does with the
// same adapter count.
void BenchEvents(const fs::path &tmp, std::size_t adapters, int runs) {
  const fs::path server = tmp / "upgrade_server";
  if (!fs::exists(server)) {
    MakeUpgradeServer(server, adapters);
  }
  // run.start, an adapter and four decisions an adapter, a start and an end
  // a write, run.end.
  const std::size_t lines = 2 + adapters * (1 + 4 + 2 * 4);
  std::vector<double> off_wall, on_wall, off_cpu, on_cpu, off_own, on_own;
  for (int r = 0; r < runs; ++r) {
    // Side by side, in turn first, so that a spell of load elsewhere falls
    // on both.
    for (int pass = 0; pass < 2; ++pass) {
      // The order alternates: round 0 runs off then on, round 1 on then off, and so on.
      const bool events = (r + pass) % 2 == 1;
      const ChildRun run = TimeUpgrade(server, tmp / "events_run", true, 0, events);
      // The count always comes from a new file, because TimeUpgrade deletes the scratch folder
      // first.
      if (events && CountLines(tmp / "events_run" / "events.jsonl") != lines) {
        Fail("the events file has " +
             std::to_string(CountLines(tmp / "events_run" / "events.jsonl")) + " lines, not " +
             std::to_string(lines));
      }
      (events ? on_wall : off_wall).push_back(run.wall_ms);
      (events ? on_cpu : off_cpu).push_back(run.cpu_ms);
      (events ? on_own : off_own).push_back(run.own_cpu_ms);
    }
  }
  // Guards against a zero baseline, which prints 0 %.
  const auto percent = [](double on, double off) { return off > 0 ? (on - off) / off * 100 : 0; };
  std::printf("silent upgrade, %zu legacy adapters x 4 components, tools that do nothing, "
              "events off and on side by side, median of %d each\n",
              adapters, runs);
  std::printf("  milliseconds            wall       CPU  CPU of quorlin itself\n");
  std::printf("  events off         %9.1f %9.1f %9.1f\n", Median(off_wall), Median(off_cpu),
              Median(off_own));
  std::printf("  events on          %9.1f %9.1f %9.1f\n", Median(on_wall), Median(on_cpu),
              Median(on_own));
  std::printf("  cost of the events %8.1f%% %8.1f%% %8.1f%%   (%zu lines a run)\n",
              percent(Median(on_wall), Median(off_wall)), percent(Median(on_cpu), Median(off_cpu)),
              percent(Median(on_own), Median(off_own)), lines);
}

// A lab of one adapter whose backup folder holds files copies of a 256 KiB image whose MAC is
// another adapter's. quorlin -p, expected to end with 3, is timed against cat over the same files,
// one after the other in each round, with the highest peak memory of the restores.
void BenchRestore(const fs::path &tmp, std::size_t files, int runs) {
  const fs::path lab = tmp / "restore_lab";
  fs::create_directories(lab / "nic_fw");
  BuildImage(lab, "adapter",
             std::string(kLegacyMemory) + "mac 00105AE00001\n"
                                          "pci 1F2B 7A02 1E5A 0B21\n");
  // 256 KiB images of another adapter: each is read whole and passed over.
  BuildImage(lab, "other",
             "memory flash 256K\nbootcode 3.1\n"
             "entry 0 pxe 7.1.3 at 0x1000 words 512\n"
             "mac 00105AF00001\npci 1F2B 7A02 1E5A 0B21\n");
  WriteFile(lab / "nic_fw" / "NICFWData.xml",
            "<?xml version=\"1.0\"?>\n<nic_fw_package version=\"1.0\">\n<nic>\n"
            " <nic name=\"Legacy 1GbE\" venid=\"1F2B\" devid=\"7A02\" subvenid=\"1E5A\""
            " subdevid=\"0B21\" bootcode=\"3.2\" bcFile=\"bc.bin\" pxe=\"n/a\" pxeFile=\"n/a\""
            " clp=\"n/a\" clpFile=\"n/a\" ipmi=\"n/a\" ipmiFile=\"n/a\" iscsi=\"n/a\""
            " iscsiFile=\"n/a\" ncsi=\"n/a\" ncsiFile=\"n/a\" ump=\"n/a\" umpFile=\"n/a\"/>\n"
            "</nic>\n</nic_fw_package>\n");
  WriteFile(lab / "lab.ini", "[library]\nversion = 7.5.6\n\n[adapter legacy]\nhandle = 0x1000\n"
                             "family = 2\nmac = 00105AE00001\nos_mac = 00105AE00001\n"
                             "vendor_id = 0x1F2B\ndevice_id = 0x7A02\nsubsys_vendor_id = 0x1E5A\n"
                             "subsys_device_id = 0x0B21\nmemory = adapter.bin\n"
                             "chip_rev_id = 0x5000\nasic_rev_id = 0x5000\nflash_cfg = 0x3000001\n");
  // Lies under the system drive that QUORLIN_SYSTEM_DRIVE names.
  const fs::path backups = lab / "drive" / "mlwsystem" / "nicfwbackup";
  fs::create_directories(backups);
  std::vector<std::string> cat = {"/bin/cat"};
  for (std::size_t i = 0; i < files; ++i) {
    // The other adapter's MAC, then an index to keep names apart: 00105AF00001.bc3.1.p0.bin, .p1
    // and so on.
    const fs::path file = backups / ("00105AF00001.bc3.1.p" + std::to_string(i) + ".bin");
    fs::copy_file(lab / "other.bin", file);
    cat.push_back(file.string());
  }
  setenv("ZORVI_SIM_LAB", (lab / "lab.ini").c_str(), 1);
  unsetenv("ZORVI_SIM_JOURNAL");
  setenv("QUORLIN_SYSTEM_DRIVE", (lab / "drive").c_str(), 1);
  // Its time is not kept.
  RunChild(cat, lab, "/dev/null"); // both read from the page cache
  std::vector<double> restore_ms, cat_ms;
  // Peak memory in KiB, the largest over all runs, printed in MiB.
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    const ChildRun restore =
        RunChild({(BuildFolder() / "quorlin").string(), "-p"}, lab, lab / "restore.out");
    if (restore.exit_code != 3) {
      Fail("quorlin -p ended with " + std::to_string(restore.exit_code) + ", see " +
           (lab / "restore.out").string());
    }
    restore_ms.push_back(restore.wall_ms);
    peak = std::max(peak, restore.peak_kib);
    cat_ms.push_back(RunChild(cat, lab, "/dev/null").wall_ms);
  }
  const double p = Median(restore_ms), c = Median(cat_ms);
  std::printf("restore (-p, input closed), %zu backups of 256 KiB of another adapter, median of "
              "%d\n",
              files, runs);
  std::printf("  quorlin -p        %9.1f ms, peak memory %.1f MiB\n", p,
              static_cast<double>(peak) / 1024.0);
  std::printf("  cat of the files  %9.1f ms\n", c);
  // Above 1 when the restore takes longer than cat.
  std::printf("  ratio             %9.2f\n", p / c);
}

} // namespace

// By default all three benchmarks run in turn, upgrade, events and restore, so events reuses the
// upgrade server. Option values go through std::stoul and std::stoi, which throw on text that is
// not a number.
int main(int argc, char **argv) {
  if (!TimedBuild("write_modes_bench")) {
    return 2;
  }
  std::size_t adapters = 64, files = 1000;
  int runs = 3;
  std::string which = "both";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--adapters" && i + 1 < argc) {
      adapters = std::stoul(argv[++i]);
    } else if (arg == "--files" && i + 1 < argc) {
      files = std::stoul(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else if (arg == "upgrade" || arg == "restore" || arg == "events") {
      which = arg;
    } else {
      Fail("usage: write_modes_bench [upgrade|events|restore] [--adapters N] [--files N] "
           "[--runs N]");
    }
  }
  // Named by this process's id and created if missing.
  const fs::path tmp =
      fs::temp_directory_path() / ("quorlin-write-bench-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  if (which == "both" || which == "upgrade") {
    BenchUpgrade(tmp, adapters, runs);
  }
  if (which == "both" || which == "events") {
    BenchEvents(tmp, adapters, runs);
  }
  if (which == "both" || which == "restore") {
    BenchRestore(tmp, files, runs);
  }
  // Left in place when QUORLIN_BENCH_KEEP is set, and its path is printed.
  if (std::getenv("QUORLIN_BENCH_KEEP") == nullptr) {
    fs::remove_all(tmp);
  } else {
    std::printf("kept %s\n", tmp.c_str());
  }
  return 0;
}
