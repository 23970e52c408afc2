// The library gate shared by the display, discovery and upgrade modes.
#pragma once

#include <cstdint>
#include <optional>

#include "output/events.h"
#include "output/output.h"
#include "zorvi/client_key.h"
#include "zorvi/zorvi.h"

// Loads the library into `library` unless it holds one already, checks its
// version (7.5.6 or later) and initialises it. Returns -1 when the mode may
// go on, otherwise the exit code the mode ends with, `cause` then telling
// why. `version_class` is the message class of the too-old message.
// `settings` give the client key.
int BeginLibrarySession(OutputTargets &output, std::optional<ZorviLibrary> &library,
                        const ClientKeySettings &settings, uint16_t version_class,
                        events::Cause &cause);

// Uninitialises the library; the result is ignored.
void EndLibrarySession(const ZorviLibrary &library);
