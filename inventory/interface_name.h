#pragma once

#include <string>

// The operating system's connection name of the interface whose hardware
// address is `mac` (12 upper-case hexadecimal digits), or an empty text.
std::string InterfaceNameForMac(const char *mac);
