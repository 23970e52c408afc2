#include "platform/console.h"
#include "platform/console_stdio.h"

namespace platform {

const char *const kLogAppendMode = "ab";

void SizeConsole() {}

} // namespace platform
