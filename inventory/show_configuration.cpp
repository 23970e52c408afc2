// The -c mode: every supported adapter with its installed firmware versions
// beside the versions the package offers.
#include "inventory/show_configuration.h"

#include <string>

#include "catalogue/package_catalogue.h"
#include "inventory/enumeration.h"
#include "runstate/library_session.h"
#include "runstate/output.h"
#include "runstate/run.h"

namespace {

bool NotInPackage(const std::string &text) { return text.find("n/a") != std::string::npos; }

int I(uint32_t value) { return static_cast<int>(value); }

void PrintRule(std::size_t width) { Output(MSG_PLAIN, "%s\n", std::string(width, '-').c_str()); }

void PrintHeading(const NicEntry &entry, const char *name) {
  Output(MSG_PLAIN, "MAC          PCI-ID              NIC\n");
  Output(MSG_PLAIN, "%-12s %04X-%04X-%04X-%04X %s \n\n", entry.mac_address, entry.vendor_id,
         entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id, name);
}

// Installed versions beside the package's.
void PrintLongForm(const NicEntry &entry, const FwPackageRecord &row) {
  PrintHeading(entry, row.name.c_str());
  Output(MSG_PLAIN, "     (Installed)                (Available)              Interface\n");
  Output(MSG_PLAIN, "     Image      Version         Image      Version       %s\n",
         entry.interface_name);
  PrintRule(81);

  if (entry.nic_type == NIC_TYPE_LEGACY) {
    Output(MSG_PLAIN, "      BootCode    %d.%d           BootCode    %s\n", I(entry.bootcode_major),
           I(entry.bootcode_minor), row.bootcode.c_str());
  } else if (entry.nic_type == NIC_TYPE_MF4 || entry.nic_type == NIC_TYPE_MF5) {
    Output(MSG_PLAIN, "      BootCode   %d.%d.%d         BootCode    %s\n", I(entry.bootcode_major),
           I(entry.bootcode_minor), I(entry.bootcode_build), row.bootcode.c_str());
  }

  const uint32_t flags = entry.flags;
  if (flags & NIC_HAS_PXE) {
    Output(MSG_PLAIN, "      PXE       %d.%d.%d          PXE        %s\n", I(entry.rom_major),
           I(entry.rom_minor), I(entry.rom_build), row.pxe.c_str());
    if (!NotInPackage(row.clp)) {
      Output(MSG_PLAIN, "                                  CLP        %s\n", row.clp.c_str());
    }
    if ((flags & NIC_HAS_ISCSI_BOOT) && !NotInPackage(row.iscsi)) {
      Output(MSG_PLAIN, "                                  iSCSI      %s\n", row.iscsi.c_str());
    }
  }
  if (flags & NIC_HAS_CLP) {
    Output(MSG_PLAIN, "      CLP       %d.%d.%d           CLP        %s\n", I(entry.rom_major),
           I(entry.rom_minor), I(entry.rom_build), row.clp.c_str());
    if (!NotInPackage(row.pxe)) {
      Output(MSG_PLAIN, "\t\t\t\t\t\t\t\t  PXE        %s\n", row.pxe.c_str());
    }
    if (!NotInPackage(row.iscsi)) {
      Output(MSG_PLAIN, "                                  iSCSI      %s\n", row.iscsi.c_str());
    }
  }
  if (flags & NIC_HAS_ISCSI_BOOT) {
    Output(MSG_PLAIN, "      iSCSI     %d.%d.%d           iSCSI      %s\n", I(entry.rom_major),
           I(entry.rom_minor), I(entry.rom_build), row.iscsi.c_str());
    if (!NotInPackage(row.pxe)) {
      Output(MSG_PLAIN, "                                PXE        %s\n", row.pxe.c_str());
    }
    if (!NotInPackage(row.clp)) {
      Output(MSG_PLAIN, "                                CLP        %s\n", row.clp.c_str());
    }
  }
  if (flags & NIC_HAS_ISCSI) {
    Output(MSG_PLAIN, "      iSCSI     %d.%d.%d           iSCSI      %s\n", I(entry.iscsi_major),
           I(entry.iscsi_minor), I(entry.iscsi_build), row.iscsi.c_str());
  }
  if (flags & NIC_HAS_IPMI) {
    Output(MSG_PLAIN, "      IPMI      %d.%d %-10s IPMI       %s\n", I(entry.ipmi_major),
           I(entry.ipmi_minor), entry.ipmi_state, row.ipmi.c_str());
  }
  const bool multi_function = entry.nic_type == NIC_TYPE_MF4 || entry.nic_type == NIC_TYPE_MF5;
  if ((flags & NIC_HAS_UMP) && multi_function) {
    Output(MSG_PLAIN, "      UMP       %d.%d.%d           UMP        %s\n", I(entry.ump_major),
           I(entry.ump_minor), I(entry.ump_build), row.ump.c_str());
  }
  if (flags & NIC_HAS_NCSI) {
    Output(MSG_PLAIN, "      NCSI      %d.%d.%d           NCSI       %s\n", I(entry.ncsi_major),
           I(entry.ncsi_minor), I(entry.ncsi_build), row.ncsi.c_str());
  }
  if ((flags & NIC_HAS_UMP) && entry.nic_type == NIC_TYPE_LEGACY) {
    Output(MSG_PLAIN, "      UMP       %d.%d              UMP        %s\n", I(entry.ump_major),
           I(entry.ump_minor), row.ump.c_str());
  }
  Output(MSG_PLAIN, "\n");
}

// Installed versions only, for an identity the package does not list.
void PrintShortForm(const NicEntry &entry) {
  PrintHeading(entry, entry.product_name);
  Output(MSG_PLAIN, "     Image      Version\n");
  PrintRule(70);
  Output(MSG_PLAIN, "        Bootcode   %d.%d\n", I(entry.bootcode_major), I(entry.bootcode_minor));
  const uint32_t flags = entry.flags;
  if (flags & NIC_HAS_PXE) {
    Output(MSG_PLAIN, "       PXE      %d.%d.%d\n", I(entry.rom_major), I(entry.rom_minor),
           I(entry.rom_build));
  }
  if (flags & NIC_HAS_CLP) {
    Output(MSG_PLAIN, "       CLP      %d.%d.%d\n", I(entry.rom_major), I(entry.rom_minor),
           I(entry.rom_build));
  }
  if (flags & NIC_HAS_ISCSI_BOOT) {
    Output(MSG_PLAIN, "     iSCSI      %d.%d.%d\n", I(entry.rom_major), I(entry.rom_minor),
           I(entry.rom_build));
  }
  if (flags & NIC_HAS_ISCSI) {
    Output(MSG_PLAIN, "      iSCSI     %d.%d.%d\n", I(entry.iscsi_major), I(entry.iscsi_minor),
           I(entry.iscsi_build));
  }
  if (flags & NIC_HAS_IPMI) {
    Output(MSG_PLAIN, "      IPMI      %d.%d\n", I(entry.ipmi_major), I(entry.ipmi_minor));
  }
  if (flags & NIC_HAS_UMP) {
    Output(MSG_PLAIN, "       UMP      %d.%d\n", I(entry.ump_major), I(entry.ump_minor));
  }
  if (flags & NIC_HAS_NCSI) {
    Output(MSG_PLAIN, "      NCSI      %d.%d\n", I(entry.ncsi_major), I(entry.ncsi_minor));
  }
  Output(MSG_PLAIN, "\n");
}

} // namespace

void ShowAdapterBlock(CatalogueTable &catalogue, const NicEntry &entry) {
  std::string key =
      PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id);
  FwPackageRecord row;
  if (ReadNICFwXmlFile(catalogue, key, row) == 0) {
    PrintLongForm(entry, row);
  } else {
    PrintShortForm(entry);
  }
}

int ShowConfiguration(Run &run) {
  int gate = BeginLibrarySession(MSG_PLAIN);
  if (gate != -1) {
    return gate;
  }
  AdapterList adapters;
  if (!EnumerateAdapters(run.options.Has(RUN_DISCOVER), run.catalogue, adapters)) {
    run.outcome.Add(RUN_ERRORS);
  }
  if (adapters.empty()) {
    Output(MSG_ERROR, "No supported network adapters for firmware upgrade.\n");
    EndLibrarySession();
    return 3;
  }
  if (!BuildAdapterTable(adapters)) {
    run.outcome.Add(RUN_ERRORS);
  }
  if (run.outcome.Has(RUN_ERRORS)) {
    Output(MSG_ERROR, "\nNIC firmware discovery completed with errors. \n");
    return 0;
  }
  for (const Adapter &adapter : adapters) {
    ShowAdapterBlock(run.catalogue, adapter.entry);
  }
  EndLibrarySession();
  return 1;
}
