/*
 * Checks the ZorviOperations list against the global zorvi function table, then the client key
 * form. The first test walks each operation and requires a distinct ordinal, name and slot, with
 * each slot lying pointer-aligned inside zorvi and all the slots together covering the whole of
 * ZorviApi. The second test clears the table, fills in one entry by hand and expects
 * LoadManagementLibrary to return 0 and leave the other entries null. IsValidClientKey is run over
 * a set of keys.
 */
#include "zorvi/zorvi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace {

TEST(ZorviTable, EveryOperationOnceWithItsOwnOrdinalNameAndSlot) {
  std::set<int> ordinals;
  std::set<std::string> names;
  std::set<std::uintptr_t> slots;
  // Slots are compared as addresses inside the global zorvi, so an operation that points at a
  // field of any other object fails the range check below.
  const auto base = reinterpret_cast<std::uintptr_t>(&zorvi);
  for (const ZorviOperation &op : ZorviOperations()) {
    EXPECT_TRUE(ordinals.insert(op.ordinal).second) << op.name;
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
    const auto slot = reinterpret_cast<std::uintptr_t>(op.slot);
    ASSERT_GE(slot, base) << op.name;
    // ASSERT stops at the first slot outside the struct, because the alignment and uniqueness
    // checks after it mean nothing for such an address.
    ASSERT_LT(slot, base + sizeof(ZorviApi)) << op.name;
    // An offset that is not a multiple of the pointer size points into the middle of a field, for
    // example offset 4 on a 64-bit build.
    EXPECT_EQ((slot - base) % sizeof(void *), 0u) << op.name;
    EXPECT_TRUE(slots.insert(slot).second) << op.name;
  }
  // Every slot of the table is filled by exactly one operation.
  EXPECT_EQ(slots.size(), sizeof(ZorviApi) / sizeof(void *));
}

TEST(ZorviTable, TableFilledByATestIsKept) {
  ZorviApi saved = zorvi;
  zorvi = ZorviApi{};
  // Only ZorviUnInitialize is set, so a null ZorviGetVersion after the load shows the loader did
  // not refill a table that already held an entry.
  zorvi.ZorviUnInitialize = [] { return uint32_t{0}; };
  OutputTargets none;
  EXPECT_EQ(LoadManagementLibrary(none, ClientKeySettings{}), 0);
  EXPECT_EQ(zorvi.ZorviGetVersion, nullptr);
  zorvi = saved;
}

struct KeyCase {
  const char *key;
  bool valid;
};

class ClientKeyForm : public ::testing::TestWithParam<KeyCase> {};

// A case passes when the validator's verdict equals the expected flag, and the key is printed when
// it fails.
TEST_P(ClientKeyForm, BracedGuidOnly) {
  EXPECT_EQ(IsValidClientKey(GetParam().key), GetParam().valid) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(Keys, ClientKeyForm,
                         ::testing::Values(
                             // the form
                             KeyCase{"{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34}", true},
                             KeyCase{"{6f1c2b7e-3d45-4a9b-8e10-5c2d7a9f0b34}", true},
                             // wrong length
                             KeyCase{"", false},
                             KeyCase{"6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34", false},
                             KeyCase{"{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34}0", false},
                             // braces, hyphens and digits in their places
                             KeyCase{"(6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34)", false},
                             KeyCase{"{6F1C2B7E3-D45-4A9B-8E10-5C2D7A9F0B34}", false},
                             KeyCase{"{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B3G}", false},
                             KeyCase{"{6F1C2B7E-3D45-4A9B-8E10+5C2D7A9F0B34}", false}));

} // namespace
