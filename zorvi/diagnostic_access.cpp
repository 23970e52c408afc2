/*
 * Opens and closes diagnostic access at most once per adapter, with diag_open as a 0/1 flag; a
 * failed call leaves the flag as it was, so a later call tries again.
 */
#include "zorvi/diagnostic_access.h"

#include "encoding/byte_view.h"
#include "zorvi/zorvi.h"

namespace {

uint32_t Handle(const NicLibRecord &lib) { return FieldLe32<NIC_INFO_HANDLE>(lib.nic_info); }

} // namespace

uint32_t OpenDiagnosticAccess(const ZorviLibrary &library, NicLibRecord &lib) {
  if (lib.diag_open != 0) {
    return 0;
  }
  const uint32_t status = library.api.ZorviInitDiag(Handle(lib));
  if (status == 0) {
    lib.diag_open = 1;
  }
  return status;
}

uint32_t CloseDiagnosticAccess(const ZorviLibrary &library, NicLibRecord &lib) {
  if (lib.diag_open != 1) {
    return 0;
  }
  const uint32_t status = library.api.ZorviUnInitDiag(Handle(lib));
  if (status == 0) {
    lib.diag_open = 0;
  }
  return status;
}
