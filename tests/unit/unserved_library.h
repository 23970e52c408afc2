// A whole library binding to build a fake on: every operation reports itself
// through `Complain` (a test failure, a fuzz finding) and fails with
// kUnservedStatus. A fake sets the operations it serves on top, so a call it
// does not serve is never a null pointer nor a silent success.
#pragma once

#include <cstdint>

#include "zorvi/client_key.h"
#include "zorvi/zorvi.h"

namespace unserved {

constexpr uint32_t kUnservedStatus = 0xFFFF;

template <void (*Complain)(const char *operation)> ZorviLibrary Library() {
  const ZorviApi api{
      [](uint32_t *, uint32_t *, uint32_t *) {
        Complain("ZorviGetVersion");
        return kUnservedStatus;
      },
      [] {
        Complain("ZorviUnInitialize");
        return kUnservedStatus;
      },
      [](uint32_t) {
        Complain("ZorviInitializeEx");
        return kUnservedStatus;
      },
      [](uint32_t) {
        Complain("ZorviInitDiag");
        return kUnservedStatus;
      },
      [](uint32_t) {
        Complain("ZorviUnInitDiag");
        return kUnservedStatus;
      },
      [](uint32_t *) {
        Complain("ZorviGetNumPhyNicEx");
        return kUnservedStatus;
      },
      [](uint32_t *, uint32_t *) {
        Complain("ZorviGetAllPhyNicHandles");
        return kUnservedStatus;
      },
      [](uint32_t, void *) {
        Complain("ZorviGetNicInfo");
        return kUnservedStatus;
      },
      [](uint32_t, void *) {
        Complain("ZorviGetASFTable");
        return kUnservedStatus;
      },
      [](uint32_t, void *) {
        Complain("ZorviGetLegacyFwInfo");
        return kUnservedStatus;
      },
      [](uint32_t, uint32_t, void *, uint32_t, const char *) {
        Complain("ZorviReadFirmware");
        return kUnservedStatus;
      },
      [](uint32_t, uint32_t, uint32_t, uint32_t *, const char *) {
        Complain("ZorviReadNicMem");
        return kUnservedStatus;
      },
      [](uint32_t, void *) {
        Complain("ZorviGetPciInfo");
        return kUnservedStatus;
      },
      [](uint32_t, void *) {
        Complain("ZorviGetFwInfoT4");
        return kUnservedStatus;
      },
      [](uint32_t, void *) {
        Complain("ZorviGetFwInfoT5");
        return kUnservedStatus;
      },
  };
  return ZorviLibrary{api, kDefaultClientKey};
}

} // namespace unserved
