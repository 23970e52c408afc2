#pragma once

#include <string>

struct Run; // run/run.h

// The operating system's connection name of the interface whose hardware
// address is `mac` (12 upper-case hexadecimal digits), or an empty text.
std::string InterfaceNameForMac(Run &run, const char *mac);
