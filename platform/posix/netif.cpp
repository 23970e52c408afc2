/*
 * Finds the network interface whose link-layer address matches a twelve-digit upper-case hex text
 * by walking the getifaddrs list. On a match the result carries the interface name and the address
 * text. If getifaddrs fails, the default result comes back.
 */
#include "platform/netif.h"

#include <cstdio>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace platform {

InterfaceMatch FindInterfaceByMac(const std::string &mac) {
  InterfaceMatch match;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) {
    return match;
  }
  for (ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
        entry->ifa_name == nullptr) {
      continue;
    }
    const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
    // Only six-byte addresses are compared: twelve hex digits plus a terminator fill the 13-byte
    // buffer.
    if (link->sll_halen != 6) {
      continue;
    }
    char address[13];
    std::snprintf(address, sizeof address, "%02X%02X%02X%02X%02X%02X", link->sll_addr[0],
                  link->sll_addr[1], link->sll_addr[2], link->sll_addr[3], link->sll_addr[4],
                  link->sll_addr[5]);
    if (mac == address) {
      match.found = true;
      match.name = entry->ifa_name;
      match.address = address;
      break;
    }
  }
  freeifaddrs(list);
  return match;
}

} // namespace platform
