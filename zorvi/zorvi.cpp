#include "zorvi/zorvi.h"

#include "helpers/ascii_text.h"
#include "platform/library.h"
#include "runstate/output.h"

#include <cstdlib>
#include <cstring>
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

constexpr const char *kDefaultClientKey = "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34}";

bool loaded = false;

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

const char *ZorviClientKey() {
  // Read once, so every call of the run passes the same key.
  static const std::string key = [] {
    const char *setting = std::getenv("QUORLIN_CLIENT_KEY");
    return std::string(setting != nullptr ? setting : kDefaultClientKey);
  }();
  return key.c_str();
}

int LoadManagementLibrary() {
  if (loaded || AnySlotFilled()) {
    return 0;
  }
  if (!IsValidClientKey(ZorviClientKey())) {
    Output(MSG_ERROR, "Invalid QUORLIN_CLIENT_KEY setting.\r\n");
    return 3;
  }
  const char *file = platform::ManagementLibraryFile();
  void *library = platform::OpenLibrary(file);
  if (library == nullptr) {
    Output(MSG_ERROR, "Failed to load the management library %s.\r\n", file);
    return 3;
  }
  for (const ZorviOperation &op : kOperations) {
    void *symbol = platform::LibrarySymbol(library, op.ordinal, op.name);
    if (symbol == nullptr) {
      zorvi = ZorviApi{};
      Output(MSG_ERROR, "The management library %s has no operation %s.\r\n", file, op.name);
      return 3;
    }
    std::memcpy(op.slot, &symbol, sizeof symbol);
  }
  // The library stays loaded until the process ends.
  loaded = true;
  return 0;
}
