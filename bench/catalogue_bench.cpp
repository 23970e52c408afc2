// Catalogue load and lookup against the size of the package: both should
// grow no faster than n log n.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalogue/package_catalogue.h"

namespace {

namespace fs = std::filesystem;

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// A working folder per catalogue size, with rows of distinct identities.
// Removed when the program ends.
struct Folders {
  std::map<int, fs::path> by_rows;
  ~Folders() {
    for (const auto &[rows, folder] : by_rows) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  }
};

const fs::path &PackageFolder(int rows) {
  static Folders folders;
  auto found = folders.by_rows.find(rows);
  if (found != folders.by_rows.end()) {
    return found->second;
  }
  std::string pattern = (fs::temp_directory_path() / "quorlin-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  fs::path folder = pattern;
  fs::create_directories(folder / "nic_fw");
  std::ofstream out(folder / "nic_fw" / "NICFWData.xml", std::ios::binary);
  out << "<?xml version=\"1.0\"?>\n<nic_fw_package version=\"1\">\n";
  for (int i = 0; i < rows; ++i) {
    if (i % 100 == 0) {
      out << (i == 0 ? "" : "</nic>\n") << "<nic>\n";
    }
    unsigned u = static_cast<unsigned>(i);
    out << " <nic name=\"Model " << i << "\" venid=\"1F2B\" devid=\"" << Hex4(0x7A00 + (u >> 16))
        << "\" subvenid=\"1E5A\" subdevid=\"" << Hex4(u)
        << "\" bootcode=\"1.2.3\" bcFile=\"bc.bin\" pxe=\"21.6.1\" pxeFile=\"pxe.bin\""
           " clp=\"n/a\" clpFile=\"n/a\" ipmi=\"1.4\" ipmiFile=\"ipmi.bin\" iscsi=\"4.1.2\""
           " iscsiFile=\"is.bin\" ncsi=\"2.1.5\" ncsiFile=\"nc.bin\" ump=\"1.4.7\""
           " umpFile=\"ump.bin\"/>\n";
  }
  out << "</nic>\n</nic_fw_package>\n";
  return folders.by_rows.emplace(rows, folder).first->second;
}

std::string Key(int i) {
  unsigned u = static_cast<unsigned>(i);
  return "1F2B-" + Hex4(0x7A00 + (u >> 16)) + "-1E5A-" + Hex4(u);
}

// The benchmark's own table, as a run holds it.
CatalogueTable table;

void Unload() { table.clear(); }

// The first lookup of a run: the whole file is parsed into the table.
void BM_CatalogueLoad(benchmark::State &state) {
  const int rows = static_cast<int>(state.range(0));
  fs::path old = fs::current_path();
  fs::current_path(PackageFolder(rows));
  FwPackageRecord record;
  OutputTargets output;
  for (auto _ : state) {
    state.PauseTiming();
    Unload();
    state.ResumeTiming();
    if (ReadNICFwXmlFile(output, table, Key(rows - 1), record) != 0) {
      state.SkipWithError("row not found");
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
  fs::current_path(old);
  Unload();
}

// Lookups in a loaded table, every row once per iteration.
void BM_CatalogueLookup(benchmark::State &state) {
  const int rows = static_cast<int>(state.range(0));
  fs::path old = fs::current_path();
  fs::current_path(PackageFolder(rows));
  Unload();
  FwPackageRecord record;
  OutputTargets output;
  std::vector<std::string> keys;
  for (int i = 0; i < rows; ++i) {
    keys.push_back(Key(i));
  }
  ReadNICFwXmlFile(output, table, keys[0], record);
  for (auto _ : state) {
    for (const std::string &key : keys) {
      benchmark::DoNotOptimize(ReadNICFwXmlFile(output, table, key, record));
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
  fs::current_path(old);
  Unload();
}

BENCHMARK(BM_CatalogueLoad)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueLookup)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
