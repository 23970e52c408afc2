#include "upgrade/upgrade_run.h"

#include <string>

#include "inventory/enumeration.h"
#include "platform/system.h"
#include "platform/writer_lock.h"
#include "runstate/adapter_table.h"
#include "runstate/library_session.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"
#include "runstate/upgrade_selection.h"
#include "upgrade/components.h"
#include "upgrade/package_gate.h"
#include "upgrade/restore.h"
#include "upgrade/selection.h"
#include "upgrade/upgrade_steps.h"

namespace {

bool UserQuit() {
  if ((RunFlags & RUN_USER_QUIT) == 0) {
    return false;
  }
  Output(CLR_ERROR, "\nFirmware upgrade cancelled by User \n");
  return true;
}

// Selection pass over one adapter; false when the user quit.
bool SelectAdapter() {
  if ((RunFlags & RUN_RESTORE) != 0) {
    SelectRestore();
    return !UserQuit();
  }
  const UpgradeSelection &selection = upgrade_selection[current_adapter];
  for (const Component &component : Components()) {
    if ((RunFlags & RUN_SELECTION_DONE) == 0) {
      SelectComponent(component);
    }
    if (component.code == FW_BOOTCODE && !platform::PathExists(selection.bootcode_file)) {
      log_write("Error : File not found - %s!\n", selection.bootcode_file);
    }
    if (UserQuit()) {
      return false;
    }
  }
  return true;
}

struct Summary {
  uint32_t all_of;
  uint16_t colour;
  const char *line;
  int exit_code;
};

// The first row whose bits are all set ends the run.
constexpr Summary kSummaries[] = {
    {RUN_ERRORS, CLR_ERROR, "\nNIC firmware update completed with errors. \n", 0},
    {RUN_UPDATED, CLR_SUCCESS, "\nNIC firmware update complete.\n", 2},
    {RUN_CHECK_ONLY | RUN_CHECK_NEWER_AVAILABLE, CLR_NOTICE,
     "\nNIC firmware update is recommended.\r\n", 4},
    {RUN_CHECK_ONLY | RUN_CHECK_INSTALLED_NEWER, CLR_NOTICE,
     "\nNIC firmware update is not recommended.\r\n", 6},
    {RUN_CHECK_ONLY | RUN_CHECK_SAME, CLR_NOTICE, "\nNIC firmware update is not recommended.\r\n",
     5},
    {0, CLR_NOTICE, "\nNo firmware is selected for update.\n", 3},
};

int Summarise() {
  for (const Summary &row : kSummaries) {
    if ((RunFlags & row.all_of) == row.all_of) {
      Output(row.colour, "%s", row.line);
      return row.exit_code;
    }
  }
  return 3;
}

} // namespace

bool TakeFirmwareWriterLock() {
  const std::string sep(1, platform::PathSeparator());
  const std::string lock_file = platform::SystemDrive() + sep + "mlwsystem" + sep + "quorlin.lock";
  unsigned long error = 0;
  const platform::WriterLock lock = platform::TakeWriterLock(lock_file, error);
  if (lock == platform::WriterLock::taken) {
    return true;
  }
  if (lock == platform::WriterLock::failed) {
    Output(CLR_ERROR,
           "The firmware writer lock could not be made (error %lu). Run Quorlin as an "
           "administrator.\r\n",
           error);
    return false;
  }
  Output(CLR_ERROR,
         "Another copy of Quorlin is writing firmware. Try again when it has finished.\r\n");
  return false;
}

int Do_Upgrade() {
  if (!IsAdministrator()) {
    Output(CLR_ERROR, "Administrator privileges are requried to run this application.\r\n");
    return 3;
  }
  // Check-only writes nothing and never waits on a writer.
  if ((RunFlags & RUN_CHECK_ONLY) == 0 && !TakeFirmwareWriterLock()) {
    return 3;
  }
  // Restore writes the tool's own backups, not the package.
  if ((RunFlags & RUN_RESTORE) == 0) {
    if (const int signature = CheckPackageSignature(); signature != -1) {
      return signature;
    }
  }
  log_enable();
  const int gate = BeginLibrarySession(CLR_ERROR);
  if (gate != -1) {
    return gate;
  }
  EnumerateAdapters();
  if (adapter_count == 0) {
    EndLibrarySession();
    Output(CLR_ERROR, "No supported network adapters for firmware upgrade.\n");
    return 3;
  }
  BuildAdapterTable();
  upgrade_selection.assign(adapter_count, UpgradeSelection{});

  for (current_adapter = 0; current_adapter < adapter_count; ++current_adapter) {
    if (!SelectAdapter()) {
      return 3;
    }
  }
  for (current_adapter = 0; current_adapter < adapter_count; ++current_adapter) {
    if ((RunFlags & RUN_RESTORE) != 0) {
      Do_Restore();
    } else {
      UpgradeAdapter();
    }
    if ((RunFlags & RUN_VERIFY_PENDING) != 0) {
      RunFlags &= ~static_cast<uint32_t>(RUN_VERIFY_PENDING);
      VerifyUpgrade();
    }
  }
  EndLibrarySession();
  platform::Pause(100);
  return Summarise();
}
