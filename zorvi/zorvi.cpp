#include "zorvi/zorvi.h"

#include "encoding/ascii_text.h"
#include "output/output.h"
#include "platform/library.h"
#include "zorvi/client_key.h"

#include <cstring>
#include <optional>
#include <string>

ZorviApi zorvi{};

namespace {

static_assert(sizeof(zorvi.ZorviGetVersion) == sizeof(void *),
              "a resolved symbol is copied into its slot as a pointer");

const ZorviOperation kOperations[] = {
    {1, "ZorviGetVersion", &zorvi.ZorviGetVersion},
    {3, "ZorviUnInitialize", &zorvi.ZorviUnInitialize},
    {34, "ZorviInitializeEx", &zorvi.ZorviInitializeEx},
    {47, "ZorviInitDiag", &zorvi.ZorviInitDiag},
    {48, "ZorviUnInitDiag", &zorvi.ZorviUnInitDiag},
    {49, "ZorviGetNumPhyNicEx", &zorvi.ZorviGetNumPhyNicEx},
    {50, "ZorviGetAllPhyNicHandles", &zorvi.ZorviGetAllPhyNicHandles},
    {51, "ZorviGetNicInfo", &zorvi.ZorviGetNicInfo},
    {52, "ZorviGetASFTable", &zorvi.ZorviGetASFTable},
    {65, "ZorviGetLegacyFwInfo", &zorvi.ZorviGetLegacyFwInfo},
    {68, "ZorviReadFirmware", &zorvi.ZorviReadFirmware},
    {71, "ZorviReadNicMem", &zorvi.ZorviReadNicMem},
    {77, "ZorviGetPciInfo", &zorvi.ZorviGetPciInfo},
    {104, "ZorviGetFwInfoT4", &zorvi.ZorviGetFwInfoT4},
    {116, "ZorviGetFwInfoT5", &zorvi.ZorviGetFwInfoT5},
};

// The library, once loaded, stays until the process ends; the client key is
// resolved (its file read) at the first load, once.
struct LoadedLibrary {
  bool loaded = false;
  std::optional<ClientKey> key;
} loaded_library;

bool AnySlotFilled() {
  for (const ZorviOperation &op : kOperations) {
    void *value = nullptr;
    std::memcpy(&value, op.slot, sizeof value);
    if (value != nullptr) {
      return true;
    }
  }
  return false;
}

} // namespace

std::span<const ZorviOperation> ZorviOperations() { return kOperations; }

bool IsValidClientKey(const char *key) {
  // {8-4-4-4-12}: hyphens after the 9th, 14th, 19th and 24th character.
  if (key == nullptr || std::strlen(key) != 38 || key[0] != '{' || key[37] != '}') {
    return false;
  }
  for (int i = 1; i < 37; ++i) {
    bool hyphen_place = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen_place ? key[i] != '-' : !IsHexDigit(key[i])) {
      return false;
    }
  }
  return true;
}

namespace {

int Refused(events::Cause *cause, events::Cause why) {
  if (cause != nullptr) {
    *cause = why;
  }
  return 3;
}

} // namespace

const char *ZorviClientKey() {
  // A table a test filled was never loaded: the key of no settings.
  return loaded_library.key ? loaded_library.key->key.c_str() : kDefaultClientKey;
}

int LoadManagementLibrary(OutputTargets &output, const ClientKeySettings &settings,
                          events::Cause *cause) {
  if (loaded_library.loaded || AnySlotFilled()) {
    return 0;
  }
  if (!loaded_library.key) {
    loaded_library.key = ReadClientKey(settings.key, settings.file);
  }
  const ClientKey &key = *loaded_library.key;
  if (!key.usable) {
    if (key.both_set) {
      log_write(output, "%s and %s are both set: only one may be.\n", kClientKeySetting,
                kClientKeyFileSetting);
    }
    Output(output, MSG_ERROR, "Invalid QUORLIN_CLIENT_KEY setting.\r\n");
    return Refused(cause, events::Cause::client_key);
  }
  const char *file = platform::ManagementLibraryFile();
  void *library = platform::OpenLibrary(file);
  if (library == nullptr) {
    Output(output, MSG_ERROR, "Failed to load the management library %s.\r\n", file);
    return Refused(cause, events::Cause::library_missing);
  }
  for (const ZorviOperation &op : kOperations) {
    void *symbol = platform::LibrarySymbol(library, op.ordinal, op.name);
    if (symbol == nullptr) {
      zorvi = ZorviApi{};
      Output(output, MSG_ERROR, "The management library %s has no operation %s.\r\n", file,
             op.name);
      return Refused(cause, events::Cause::library_operation_missing);
    }
    std::memcpy(op.slot, &symbol, sizeof symbol);
  }
  // The library stays loaded until the process ends.
  loaded_library.loaded = true;
  return 0;
}
