// The operating system's name of a network interface, found by its hardware
// address.
#pragma once

#include <string>

namespace platform {

struct InterfaceMatch {
  bool found = false;
  std::string name;           // the connection name, when found
  std::string address;        // the matching address as "%02X" x 6, when found
  bool out_of_memory = false; // the adapter list could not be allocated
};

// The first interface, in the system's list order, whose six-byte hardware
// address written as "%02X" x 6 equals `mac` exactly (letter case included).
InterfaceMatch FindInterfaceByMac(const std::string &mac);

} // namespace platform
