/*
 * Begins the library session, enumerates adapters and builds their table. The session ends the
 * library once, through End or the destructor.
 */
#include "inventory/adapter_session.h"

#include "inventory/enumeration.h"
#include "output/output.h"
#include "run/event_facts.h"
#include "zorvi/library_session.h"

AdapterSession::~AdapterSession() { End(); }

void AdapterSession::End() {
  // Clearing library_ before ending makes a later End or the destructor do nothing.
  if (library_ != nullptr) {
    const ZorviLibrary &library = *library_;
    library_ = nullptr;
    EndLibrarySession(library);
  }
}

int AdapterSession::Open(Run &run, uint16_t version_class, const char *no_adapters_line) {
  events::Cause cause;
  const int gate =
      BeginLibrarySession(run.output, run.library, run.settings.client_key, version_class, cause);
  if (gate != -1) {
    RunRefused(run, cause);
    return gate;
  }
  library_ = &*run.library;
  if (!EnumerateAdapters(run, adapters)) {
    run.outcome.Add(RUN_ERRORS);
  }
  // With no adapters, the library is ended here and exit code 3 is returned.
  if (adapters.empty()) {
    End();
    if (no_adapters_line != nullptr) {
      PrintSummary(run, MSG_ERROR, no_adapters_line);
    }
    RunEnds(run, events::Outcome::no_adapters);
    return 3;
  }
  if (!BuildAdapterTable(run, adapters)) {
    run.outcome.Add(RUN_ERRORS);
  }
  return -1;
}
