// Diagnostic access to an adapter, opened on demand by whoever needs it and
// tracked in NicLibRecord.diag_open. Each returns the library's status (0
// when nothing had to be done); the callers report a failure in their own
// words and channel.
#pragma once

#include <cstdint>

#include "zorvi/library_records.h"
#include "zorvi/zorvi.h"

uint32_t OpenDiagnosticAccess(const ZorviLibrary &library, NicLibRecord &lib);
uint32_t CloseDiagnosticAccess(const ZorviLibrary &library, NicLibRecord &lib);
