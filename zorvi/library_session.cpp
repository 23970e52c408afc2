/*
 * Brings the management library into use for a mode: it loads the library only if none is held,
 * refuses a version older than kOldest, then initialises it; a mode that went on ends with
 * EndLibrarySession.
 */
#include "zorvi/library_session.h"

#include "output/output.h"
#include "zorvi/zorvi.h"

namespace {

constexpr uint32_t kOldest[3] = {7, 5, 6};

// Compares major, minor and build in turn, and the first part that differs decides: 7.6.0 passes,
// 7.5.5 fails, and 7.5.6 itself passes.
bool OlderThanOldest(const uint32_t (&found)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (found[i] != kOldest[i]) {
      return found[i] < kOldest[i];
    }
  }
  return false;
}

} // namespace

int BeginLibrarySession(OutputTargets &output, std::optional<ZorviLibrary> &library,
                        const ClientKeySettings &settings, uint16_t version_class,
                        events::Cause &cause) {
  if (!library) {
    library = LoadManagementLibrary(output, settings, &cause);
    if (!library) {
      return 3;
    }
  }
  const ZorviApi &api = library->api;
  uint32_t found[3] = {0, 0, 0};
  api.ZorviGetVersion(&found[0], &found[1], &found[2]);
  if (OlderThanOldest(found)) {
    Output(
        output, version_class,
        "Unsupported ZORVI version %lu.%lu.%lu.\r\nExpect ZORVI version %lu.%lu.%lu or later.\r\n",
        static_cast<unsigned long>(found[0]), static_cast<unsigned long>(found[1]),
        static_cast<unsigned long>(found[2]), static_cast<unsigned long>(kOldest[0]),
        static_cast<unsigned long>(kOldest[1]), static_cast<unsigned long>(kOldest[2]));
    cause = events::Cause::library_too_old;
    return 3;
  }
  uint32_t status = api.ZorviInitializeEx(0);
  if (status != 0) {
    log_write(output, "ZorviInitializeEx() failed %lu\n", static_cast<unsigned long>(status));
    cause = events::Cause::library_init;
    // A failed initialisation ends the mode with code 0, unlike the code 3 of load and version
    // failures.
    return 0;
  }
  return -1;
}

void EndLibrarySession(const ZorviLibrary &library) { library.api.ZorviUnInitialize(); }
