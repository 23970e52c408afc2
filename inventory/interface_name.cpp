/*
 * Finds the interface whose hardware address is `mac` through the platform layer and returns its
 * connection name, or an empty text when none matches or memory runs out.
 */
#include "inventory/interface_name.h"

#include "output/output.h"
#include "platform/netif.h"
#include "run/run.h"

std::string InterfaceNameForMac(Run &run, const char *mac) {
  platform::InterfaceMatch match = platform::FindInterfaceByMac(mac);
  if (match.out_of_memory) {
    log_write(run.output, "Error allocating memory needed to call GetAdaptersinfo\n");
    return std::string();
  }
  if (!match.found) {
    return std::string();
  }
  log_write(run.output, "Identified Interface name for MAC %s as %s\n", match.address.c_str(),
            match.name.c_str());
  return match.name;
}
