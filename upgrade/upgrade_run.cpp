/*
 * Do_Upgrade runs the upgrade mode in a fixed order: administrator check, writer lock (skipped in
 * check-only), package signature check (skipped in restore), opening the adapter session, a
 * selection pass over every adapter, then the writes and the summary. Selection and writing share
 * one UpgradeContext, whose state carries over from one adapter to the next. They also share the
 * run's outcome bits, which selection, writing and verification add to and which Summarise reads
 * to pick the summary line and exit code. A quit or an empty backup folder leaves the session open
 * and returns before anything is written.
 */
#include "upgrade/upgrade_run.h"

#include <string>

#include "adapters/adapter_table.h"
#include "encoding/shown_text.h"
#include "inventory/adapter_session.h"
#include "output/output.h"
#include "platform/system.h"
#include "platform/writer_lock.h"
#include "run/event_facts.h"
#include "run/run.h"
#include "upgrade/components.h"
#include "upgrade/package_gate.h"
#include "upgrade/restore.h"
#include "upgrade/selection.h"
#include "upgrade/upgrade_steps.h"

namespace {

// The quit bit is checked after the restore choice and after every component, so a quit ends the
// run at once with the quit event.
bool UserQuit(Run &run) {
  if (!run.outcome.Has(RUN_USER_QUIT)) {
    return false;
  }
  PrintSummary(run, MSG_ERROR, "\nFirmware upgrade cancelled by User \n");
  RunEnds(run, events::Outcome::quit);
  return true;
}

enum class Selected { go_on, quit, no_backups };

// Selection pass over one adapter.
Selected SelectAdapter(UpgradeContext &upgrade, Adapter &adapter) {
  Run &run = upgrade.run;
  // In restore mode no component is examined; the restore choice alone decides. Only no_backups
  // ends the run early, while not_restorable and no_listing let the pass go on to the next
  // adapter.
  if (run.options.Has(RUN_RESTORE)) {
    if (SelectRestore(run, adapter) == RestoreChoice::no_backups) {
      return Selected::no_backups;
    }
    return UserQuit(run) ? Selected::quit : Selected::go_on;
  }
  const UpgradeSelection &selection = adapter.selection;
  for (const Component &component : Components()) {
    if (!upgrade.selection_done) {
      SelectComponent(upgrade, component, adapter);
    } else {
      TellNotAsked(upgrade, component, adapter);
    }
    // This check only logs; it adds no outcome bit and does not stop the pass.
    if (component.code == FW_BOOTCODE && !platform::PathExists(selection.image_file[FW_BOOTCODE])) {
      log_write(run.output, "Error : File not found - %s!\n",
                ShownText(selection.image_file[FW_BOOTCODE]).c_str());
    }
    if (UserQuit(run)) {
      return Selected::quit;
    }
  }
  return Selected::go_on;
}

// A row matches when all of its all_of bits are set in the run's combined bits; it supplies the
// line, the message class, the exit code and the ending event.
struct Summary {
  uint32_t all_of;
  uint16_t message_class;
  const char *line;
  int exit_code;
  events::Outcome outcome;
};

// The first row whose bits are all set ends the run.
constexpr Summary kSummaries[] = {
    {RUN_ERRORS, MSG_ERROR, kCompletedWithErrors, 0, events::Outcome::errors},
    {RUN_UPDATED, MSG_SUCCESS, "\nNIC firmware update complete.\n", 2, events::Outcome::written},
    {RUN_CHECK_ONLY | RUN_CHECK_NEWER_AVAILABLE, MSG_NOTICE,
     "\nNIC firmware update is recommended.\r\n", 4, events::Outcome::recommended},
    {RUN_CHECK_ONLY | RUN_CHECK_INSTALLED_NEWER, MSG_NOTICE,
     "\nNIC firmware update is not recommended.\r\n", 6, events::Outcome::installed_newer},
    {RUN_CHECK_ONLY | RUN_CHECK_SAME, MSG_NOTICE, "\nNIC firmware update is not recommended.\r\n",
     5, events::Outcome::up_to_date},
    {RUN_CHECK_ONLY, MSG_NOTICE, "\nNo firmware is selected for update.\n", 3,
     events::Outcome::nothing_to_compare},
    {0, MSG_NOTICE, "\nNo firmware is selected for update.\n", 3,
     events::Outcome::nothing_selected},
};

} // namespace

bool TakeFirmwareWriterLock(Run &run) {
  unsigned long error = 0;
  const platform::WriterLock lock = platform::TakeWriterLock(run.paths.lock_file, error);
  // Any result other than taken refuses the run with its own cause and message.
  if (lock == platform::WriterLock::taken) {
    return true;
  }
  if (lock == platform::WriterLock::failed) {
    Output(run.output, MSG_ERROR,
           "The firmware writer lock could not be made (error %lu). Run Quorlin as an "
           "administrator.\r\n",
           error);
    RunRefused(run, events::Cause::lock_not_made);
    return false;
  }
  Output(run.output, MSG_ERROR,
         "Another copy of Quorlin is writing firmware. Try again when it has finished.\r\n");
  RunRefused(run, events::Cause::another_writer);
  return false;
}

// Writes (or restores) what the selection confirmed, adapter by adapter, each
// checked after writing where its model calls for it.
void WriteAdapters(UpgradeContext &upgrade, AdapterList &adapters) {
  // Each adapter gets its own verify_due. For a restore only that flag is used, not Do_Restore's
  // return value.
  for (Adapter &adapter : adapters) {
    bool verify_due = false;
    if (upgrade.run.options.Has(RUN_RESTORE)) {
      Do_Restore(upgrade, adapter, verify_due);
    } else {
      verify_due = UpgradeAdapter(upgrade, adapter);
    }
    if (verify_due) {
      VerifyUpgrade(upgrade.run, adapter);
    }
  }
}

int Summarise(Run &run, bool tell_nothing_selected) {
  // The check-only bit is the option's; the others are the outcome's.
  const uint32_t bits = run.outcome.bits | (run.options.bits & RUN_CHECK_ONLY);
  for (const Summary &row : kSummaries) {
    if ((bits & row.all_of) == row.all_of) {
      // Without tell_nothing_selected only the nothing_selected line is left out; the run's events
      // are still ended.
      if (tell_nothing_selected || row.outcome != events::Outcome::nothing_selected) {
        PrintSummary(run, row.message_class, row.line);
      }
      RunEnds(run, row.outcome);
      return row.exit_code;
    }
  }
  return 3;
}

int Do_Upgrade(Run &run) {
  if (!IsAdministrator()) {
    PrintSummary(run, MSG_ERROR,
                 "Administrator privileges are requried to run this application.\r\n");
    RunRefused(run, events::Cause::not_administrator);
    return 3;
  }
  // Check-only writes nothing and never waits on a writer.
  if (!run.options.Has(RUN_CHECK_ONLY) && !TakeFirmwareWriterLock(run)) {
    return 3;
  }
  // Restore writes the tool's own backups, not the package.
  if (!run.options.Has(RUN_RESTORE)) {
    // -1 means the package check passed; any other value is the exit code to return.
    if (const int signature = CheckPackageSignature(run); signature != -1) {
      return signature;
    }
  }
  AdapterSession session;
  // As with the signature check, -1 means go on and any other value is the exit code.
  if (const int early =
          session.Open(run, MSG_ERROR, "No supported network adapters for firmware upgrade.\n");
      early != -1) {
    return early;
  }
  AdapterList &adapters = session.adapters;

  UpgradeContext upgrade(run);
  for (Adapter &adapter : adapters) {
    switch (SelectAdapter(upgrade, adapter)) {
    case Selected::go_on:
      break;
    case Selected::quit:
      session.LeaveOpen();
      return 3;
    case Selected::no_backups:
      session.LeaveOpen();
      return 2;
    }
  }
  WriteAdapters(upgrade, adapters);
  session.End();
  platform::Pause(100);
  return Summarise(run);
}
