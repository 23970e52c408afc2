// The library session a mode works in: the library begun, the adapters
// enumerated and their table built, the library ended when the mode leaves.
#pragma once

#include <cstdint>

#include "adapters/adapter_table.h"
#include "run/run.h"

class AdapterSession {
public:
  AdapterSession() = default;
  AdapterSession(const AdapterSession &) = delete;
  AdapterSession &operator=(const AdapterSession &) = delete;
  // Ends the library unless the mode ended it already or left it open.
  ~AdapterSession();

  // Begins the run's library (loaded first when the run holds none),
  // enumerates the adapters and builds their table; an incomplete enumeration
  // or table adds RUN_ERRORS. Returns -1 when the mode goes on with
  // `adapters`, otherwise the exit code it ends with: a refused library (the
  // too-old message in `version_class`), or no adapter (`no_adapters_line`
  // printed first when given).
  int Open(Run &run, uint16_t version_class, const char *no_adapters_line);

  // Ends the library now.
  void End();
  // The mode stops without ending the library.
  void LeaveOpen() { library_ = nullptr; }

  AdapterList adapters;

private:
  // The run's library while the session has it begun.
  const ZorviLibrary *library_ = nullptr;
};
