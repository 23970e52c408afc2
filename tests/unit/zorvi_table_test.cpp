#include "zorvi/zorvi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "unserved_library.h"

namespace {

TEST(ZorviTable, EveryOperationOnceWithItsOwnOrdinalNameAndSlot) {
  std::set<int> ordinals;
  std::set<std::string> names;
  std::set<std::size_t> slots;
  for (const ZorviOperation &op : ZorviOperations()) {
    EXPECT_TRUE(ordinals.insert(op.ordinal).second) << op.name;
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
    ASSERT_LT(op.offset, sizeof(ZorviApi)) << op.name;
    EXPECT_EQ(op.offset % sizeof(void *), 0u) << op.name;
    EXPECT_TRUE(slots.insert(op.offset).second) << op.name;
  }
  // Every slot of the table is filled by exactly one operation.
  EXPECT_EQ(slots.size(), sizeof(ZorviApi) / sizeof(void *));
}

std::vector<std::string> unserved_calls;

void NoteUnserved(const char *operation) { unserved_calls.emplace_back(operation); }

// What every fake is built on is whole: no slot a test leaves empty, and a
// call a fake does not serve is told and fails.
TEST(ZorviTable, UnservedLibraryFillsEverySlot) {
  ZorviLibrary library = unserved::Library<NoteUnserved>();
  for (const ZorviOperation &op : ZorviOperations()) {
    void *slot = nullptr;
    std::memcpy(&slot, ZorviSlot(library.api, op), sizeof slot);
    EXPECT_NE(slot, nullptr) << op.name;
  }
  EXPECT_TRUE(IsValidClientKey(library.client_key.c_str()));
  unserved_calls.clear();
  uint32_t value = 0;
  EXPECT_EQ(library.api.ZorviReadNicMem(1, 0, 0x7014, &value, library.client_key.c_str()),
            unserved::kUnservedStatus);
  EXPECT_EQ(unserved_calls, std::vector<std::string>{"ZorviReadNicMem"});
}

struct KeyCase {
  const char *key;
  bool valid;
};

class ClientKeyForm : public ::testing::TestWithParam<KeyCase> {};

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
