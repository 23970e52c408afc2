// The maker's management library, reached only through this table of
// function pointers. It is filled when a mode first needs the library; tests
// fill it with their own doubles.
#pragma once

#include <cstdint>
#include <span>

#include "output/events.h"
#include "output/output.h"
#include "zorvi/client_key.h"

struct ZorviApi {
  uint32_t (*ZorviGetVersion)(uint32_t *major, uint32_t *minor, uint32_t *build);
  uint32_t (*ZorviUnInitialize)();
  uint32_t (*ZorviInitializeEx)(uint32_t flags);
  uint32_t (*ZorviInitDiag)(uint32_t handle);
  uint32_t (*ZorviUnInitDiag)(uint32_t handle);
  uint32_t (*ZorviGetNumPhyNicEx)(uint32_t *count);
  uint32_t (*ZorviGetAllPhyNicHandles)(uint32_t *handles, uint32_t *count);
  uint32_t (*ZorviGetNicInfo)(uint32_t handle, void *record);
  uint32_t (*ZorviGetASFTable)(uint32_t handle, void *record);
  uint32_t (*ZorviGetLegacyFwInfo)(uint32_t handle, void *record);
  uint32_t (*ZorviReadFirmware)(uint32_t handle, uint32_t offset, void *buffer, uint32_t words,
                                const char *client_key);
  uint32_t (*ZorviReadNicMem)(uint32_t handle, uint32_t space, uint32_t address, uint32_t *value,
                              const char *client_key);
  uint32_t (*ZorviGetPciInfo)(uint32_t handle, void *record);
  uint32_t (*ZorviGetFwInfoT4)(uint32_t handle, void *record);
  uint32_t (*ZorviGetFwInfoT5)(uint32_t handle, void *record);
};

// The process-wide table.
extern ZorviApi zorvi;

// One operation of the library: how it is found and the slot of `zorvi` it
// fills. The slot holds a function pointer of the operation's own type.
struct ZorviOperation {
  int ordinal;
  const char *name;
  void *slot;
};

// Every operation of `zorvi`, each once.
std::span<const ZorviOperation> ZorviOperations();

// True for a key of 38 characters in braced GUID form.
bool IsValidClientKey(const char *key);

// The client key passed with every firmware and memory access call: the one
// resolved at the load (the default key for a table a test filled).
const char *ZorviClientKey();

// Checks the client key the settings give (resolved, its file read, at the
// first load only), loads the library and resolves every operation into
// `zorvi`, once per process. A table in which any slot is set
// already (by a test) is kept as it is. On failure prints the error, leaves
// the table empty, tells why in `cause` (when given) and returns 3; 0 on
// success.
int LoadManagementLibrary(OutputTargets &output, const ClientKeySettings &settings,
                          events::Cause *cause = nullptr);
