// The maker's management library, reached only through a binding: its table
// of function pointers and the client key, loaded when a mode first needs the
// library and held by the run; tests give a whole binding of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// The library as loaded: every operation resolved, and the client key passed
// with every firmware and memory access call.
struct ZorviLibrary {
  ZorviApi api;
  std::string client_key;
};

// One operation of the library: how it is found and where in a ZorviApi its
// slot lies. The slot holds a function pointer of the operation's own type.
struct ZorviOperation {
  int ordinal;
  const char *name;
  std::size_t offset;
};

// Every operation of a ZorviApi, each once.
std::span<const ZorviOperation> ZorviOperations();

// The operation's slot in `api`.
void *ZorviSlot(ZorviApi &api, const ZorviOperation &op);

// True for a key of 38 characters in braced GUID form.
bool IsValidClientKey(const char *key);

// Checks the client key the settings give (its file read now), loads the
// library and resolves every operation. On failure prints the error, tells
// why in `cause` (when given) and returns nullopt.
std::optional<ZorviLibrary> LoadManagementLibrary(OutputTargets &output,
                                                  const ClientKeySettings &settings,
                                                  events::Cause *cause = nullptr);
