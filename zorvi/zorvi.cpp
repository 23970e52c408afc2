/*
 * Binds the management library. kOperations gives each operation's ordinal, name and the offset of
 * its ZorviApi slot. LoadManagementLibrary first checks the client key, then opens the library and
 * resolves each listed operation into its slot. If any one is absent, the whole load is refused,
 * so a ZorviLibrary it returns has every listed slot filled. IsValidClientKey is the form test the
 * key reader also uses.
 */
#include "zorvi/zorvi.h"

#include "encoding/ascii_text.h"
#include "output/output.h"
#include "platform/library.h"
#include "zorvi/client_key.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The resolved address arrives as void *, and memcpy copies that many bytes into each slot, so a
// function pointer must have the same size.
static_assert(sizeof(ZorviApi::ZorviGetVersion) == sizeof(void *),
              "a resolved symbol is copied into its slot as a pointer");

const ZorviOperation kOperations[] = {
    {1, "ZorviGetVersion", offsetof(ZorviApi, ZorviGetVersion)},
    {3, "ZorviUnInitialize", offsetof(ZorviApi, ZorviUnInitialize)},
    {34, "ZorviInitializeEx", offsetof(ZorviApi, ZorviInitializeEx)},
    {47, "ZorviInitDiag", offsetof(ZorviApi, ZorviInitDiag)},
    {48, "ZorviUnInitDiag", offsetof(ZorviApi, ZorviUnInitDiag)},
    {49, "ZorviGetNumPhyNicEx", offsetof(ZorviApi, ZorviGetNumPhyNicEx)},
    {50, "ZorviGetAllPhyNicHandles", offsetof(ZorviApi, ZorviGetAllPhyNicHandles)},
    {51, "ZorviGetNicInfo", offsetof(ZorviApi, ZorviGetNicInfo)},
    {52, "ZorviGetASFTable", offsetof(ZorviApi, ZorviGetASFTable)},
    {65, "ZorviGetLegacyFwInfo", offsetof(ZorviApi, ZorviGetLegacyFwInfo)},
    {68, "ZorviReadFirmware", offsetof(ZorviApi, ZorviReadFirmware)},
    {71, "ZorviReadNicMem", offsetof(ZorviApi, ZorviReadNicMem)},
    {77, "ZorviGetPciInfo", offsetof(ZorviApi, ZorviGetPciInfo)},
    {104, "ZorviGetFwInfoT4", offsetof(ZorviApi, ZorviGetFwInfoT4)},
    {116, "ZorviGetFwInfoT5", offsetof(ZorviApi, ZorviGetFwInfoT5)},
};

} // namespace

std::span<const ZorviOperation> ZorviOperations() { return kOperations; }

void *ZorviSlot(ZorviApi &api, const ZorviOperation &op) {
  return reinterpret_cast<unsigned char *>(&api) + op.offset;
}

bool IsValidClientKey(const char *key) {
  // {8-4-4-4-12}: hyphens after the 9th, 14th, 19th and 24th character.
  if (key == nullptr || std::strlen(key) != 38 || key[0] != '{' || key[37] != '}') {
    return false;
  }
  // Positions 1 to 36 lie between the braces; each is a hyphen or a hex digit, 32 hex digits in
  // all.
  for (int i = 1; i < 37; ++i) {
    bool hyphen_place = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen_place ? key[i] != '-' : !IsHexDigit(key[i])) {
      return false;
    }
  }
  return true;
}

namespace {

// Sets the cause only when the caller asked for one, and yields the empty optional the loader
// returns.
std::nullopt_t Refused(events::Cause *cause, events::Cause why) {
  if (cause != nullptr) {
    *cause = why;
  }
  return std::nullopt;
}

} // namespace

std::optional<ZorviLibrary> LoadManagementLibrary(OutputTargets &output,
                                                  const ClientKeySettings &settings,
                                                  events::Cause *cause) {
  const ClientKey key = ReadClientKey(settings.key, settings.file);
  if (!key.usable) {
    // The conflict is logged, then the same invalid-key error is printed as for a malformed key.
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
  ZorviLibrary loaded{ZorviApi{}, key.key};
  for (const ZorviOperation &op : kOperations) {
    void *symbol = platform::LibrarySymbol(library, op.ordinal, op.name);
    if (symbol == nullptr) {
      Output(output, MSG_ERROR, "The management library %s has no operation %s.\r\n", file,
             op.name);
      return Refused(cause, events::Cause::library_operation_missing);
    }
    // The slots differ in type, so the address is copied byte-wise through the operation's offset
    // rather than assigned member by member.
    std::memcpy(ZorviSlot(loaded.api, op), &symbol, sizeof symbol);
  }
  // The library stays loaded until the process ends.
  return loaded;
}
