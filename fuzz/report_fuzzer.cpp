// The report-driven update (/u) up to the writing: the input is the report.
// It is read into the adapter and selection tables as the mode reads it; for
// every write it asks for, the description, the backup name and the flash
// command line are made as the upgrade step makes them, and nothing is run.
// Each command line must split back into the words it was made of.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/xml_file.h"
#include "discovery/report.h"
#include "discovery/report_xml.h"
#include "fuzz_support.h"
#include "images/backup_names.h"
#include "platform/command_line.h"
#include "run/run_flags.h"
#include "upgrade/components.h"
#include "upgrade/descriptions.h"
#include "upgrade/flash_command.h"

namespace {

// The demo package's models, and rows whose file names must be quoted or do
// not fit the path field.
const std::string kCatalogue = R"xml(<?xml version="1.0" encoding="utf-8"?>
<nic_fw_package version="fuzz">
  <nic>
    <nic name="Valtro K1100i Embedded 1GbE Adapter" venid="1F2B" devid="7A03" subvenid="1E5A" subdevid="0A31" bootcode="2.5" bcFile="k1100i_bc_2_5.bin" pxe="7.0.9" pxeFile="k1100i_pxe_7_0_9.rom" clp="n/a" clpFile="n/a" ipmi="n/a" ipmiFile="n/a" iscsi="n/a" iscsiFile="n/a" ncsi="1.2.4" ncsiFile="k1100i_ncsi_1_2_4.bin" ump="n/a" umpFile="n/a"/>
    <nic name="Valtro K1220T Dual Port 1GbE Adapter" venid="1F2B" devid="7A01" subvenid="1E5A" subdevid="0A11" bootcode="3.4" bcFile="k1220t_bc_3_4.bin" pxe="7.4.2" pxeFile="k1220t_pxe_7_4_2.rom" clp="n/a" clpFile="n/a" ipmi="6.12" ipmiFile="k1220t_ipmi_6_12.bin" iscsi="n/a" iscsiFile="n/a" ncsi="n/a" ncsiFile="n/a" ump="1.03" umpFile="k1220t_ump_1_03.bin"/>
  </nic>
  <nic>
    <nic name="Valtro K4520 Dual Port 10GbE iSCSI Adapter" venid="1F2B" devid="7A51" subvenid="1E5A" subdevid="0B51" bootcode="7.12.5" bcFile="k4520_bc_7_12_5.bin" pxe="21.8.3" pxeFile="k4520_pxe_21_8_3.rom" clp="n/a" clpFile="n/a" ipmi="n/a" ipmiFile="n/a" iscsi="3.4.1" iscsiFile="k4520_iscsi_3_4_1.rom" ncsi="n/a" ncsiFile="n/a" ump="1.5.0" umpFile="k4520_ump_1_5_0.bin"/>
    <nic name="Valtro K4540 Quad Port 10GbE Adapter" venid="1F2B" devid="7A40" subvenid="1E5A" subdevid="0B41" bootcode="7.12.5" bcFile="k4540_bc_7_12_5.bin" pxe="n/a" pxeFile="n/a" clp="5.1.0" clpFile="k4540_clp_5_1_0.rom" ipmi="n/a" ipmiFile="n/a" iscsi="n/a" iscsiFile="n/a" ncsi="n/a" ncsiFile="n/a" ump="n/a" umpFile="n/a"/>
    <nic name="Valtro K5610 Dual Port 25GbE Adapter" venid="1F2B" devid="7A24" subvenid="1E5A" subdevid="0B21" bootcode="20.8.4" bcFile="k5610_mfw_20_8_4.bin" pxe="21.8.3" pxeFile="k5610_pxe_21_8_3.rom" clp="n/a" clpFile="n/a" ipmi="n/a" ipmiFile="n/a" iscsi="n/a" iscsiFile="n/a" ncsi="1.5.12" ncsiFile="k5610_ncsi_1_5_12.bin" ump="1.6.0" umpFile="k5610_ump_1_6_0.bin"/>
  </nic>
  <nic>
    <nic name="Odd names" venid="1F2B" devid="7A31" subvenid="1E5A" subdevid="0C31" bootcode="4.1" bcFile="boot code &quot;new&quot;.bin" pxe="7.4.2" pxeFile="..\..\pxe dir\" clp="1.0" clpFile="&#9;tab.rom" ipmi="6.12" ipmiFile="@LONG@.bin" iscsi="1.0.0" iscsiFile="" ncsi="1.2.4" ncsiFile="ncsi\&quot;.bin" ump="1.03" umpFile="ump.bin"/>
    <nic name="Gen2" venid="1F2B" devid="7A03" subvenid="1E5A" subdevid="0D41" bootcode="4.1" bcFile="gen2.bin" pxe="n/a" pxeFile="n/a" clp="n/a" clpFile="n/a" ipmi="n/a" ipmiFile="n/a" iscsi="n/a" iscsiFile="n/a" ncsi="n/a" ncsiFile="n/a" ump="n/a" umpFile="n/a"/>
  </nic>
</nic_fw_package>
)xml";

constexpr const char *kReportPath = "report.xml";

// Made on the first input.
struct Setup {
  fuzz::PrivateFolder folder{"quorlin-fuzz-report-"};
  Setup() {
    std::string catalogue = kCatalogue;
    catalogue.replace(catalogue.find("@LONG@"), 6, std::string(300, 'x'));
    folder.InFolder([&] {
      std::filesystem::create_directory("nic_fw");
      fuzz::WriteFile("nic_fw/NICFWData.xml", reinterpret_cast<const uint8_t *>(catalogue.data()),
                      catalogue.size());
    });
    paths.backup_folder = "backup/";
    paths.log_path = "log/Quorlin.log";
  }
  RunPaths paths;
};

// What the upgrade step makes of each confirmed component, short of running
// the tool.
void PrepareWrites(UpgradeContext &upgrade, const NicEntry &entry,
                   const UpgradeSelection &selection) {
  for (FwComponent code : kUpgradeOrder) {
    const Component *component = ComponentFor(code);
    if (component == nullptr || (selection.sel_flags & component->upg_bit) == 0) {
      continue;
    }
    char description[kDescriptionSize] = {};
    DescribeChange(upgrade, *component, entry, selection, description);
    fuzz::Check(description[kDescriptionSize - 1] == '\0', "a description ends in its field");
    const std::string backup =
        BackupFileName(upgrade.run.paths.backup_folder, entry, selection, code);
    const std::vector<std::string> words =
        FlashCommandWords(upgrade.run, entry, selection, backup, code);
    fuzz::Check(platform::SplitCommandLine(JoinCommandLine(words, false)) == words,
                "a flash command line splits into the words it was made of");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  static Setup setup;
  setup.folder.InFolder([&] {
    fuzz::WriteFile(kReportPath, data, size);
    // -s and -f change the words; the input's length picks them.
    fuzz::QuietRun quiet(RUN_REPORT_UPDATE | ((size & 1) != 0 ? RUN_FORCE : 0), kReportPath,
                         setup.paths);
    AdapterList adapters;
    std::vector<ReportMac> macs;
    const int outcome = ReadReportTables(quiet.run, adapters, macs);
    // Without a zero byte no encoding holds a NUL character; with one, the
    // reader's own guess of the encoding says whether it is one.
    if (size != 0 && std::memchr(data, 0, size) != nullptr) {
      pugi::xml_document guess;
      const pugi::xml_encoding encoding = guess.load_buffer(data, size).encoding;
      pugi::xml_document document;
      const int error = ParseReport(kReportPath, document);
      if (fuzz::HoldsNulCharacter(data, size, encoding)) {
        fuzz::Check(error == kXmlNulCharacter && outcome == 0,
                    "a report holding a NUL character is refused, with its own number");
      } else {
        fuzz::Check(error != kXmlNulCharacter, "zero bytes of other characters are no NUL");
      }
    }
    if (outcome != -1) {
      return;
    }
    fuzz::Check(macs.size() == adapters.size(), "one adapter record and MAC per device");
    UpgradeContext upgrade(quiet.run);
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      if (macs[i].valid) {
        PrepareWrites(upgrade, adapters[i].entry, adapters[i].selection);
      }
    }
  });
  return 0;
}
