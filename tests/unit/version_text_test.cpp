#include "inventory/version_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VersionCase {
  std::string text;
  uint32_t major, minor, build; // starting from 11.22.33
};

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, Parses) {
  const VersionCase &c = GetParam();
  uint32_t major = 11, minor = 22, build = 33;
  ParseVersionText(c.text.c_str(), major, minor, build);
  EXPECT_EQ(major, c.major);
  EXPECT_EQ(minor, c.minor);
  EXPECT_EQ(build, c.build);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VersionTextTest,
    testing::Values(VersionCase{"5.2.3", 5, 2, 3}, VersionCase{"v5.2.3", 5, 2, 3},
                    VersionCase{"FFV 5.2.3", 5, 2, 3}, VersionCase{"NCSI2.1.5", 2, 1, 5},
                    VersionCase{"NCSI v2.1.5", 2, 1, 5}, VersionCase{"7.10", 7, 10, 33},
                    VersionCase{"n/a", 0, 22, 33}, VersionCase{"", 11, 22, 33},
                    VersionCase{"12", 12, 22, 33},
                    // everything before the first space goes
                    VersionCase{"5.2.3 beta", 0, 22, 33},
                    // runs of dots are one separator; only three pieces count
                    VersionCase{"1..2...3.4", 1, 2, 3}, VersionCase{"...", 11, 22, 33},
                    // leading number as strtol reads it
                    VersionCase{"7a.08b.-1", 7, 8, 4294967295u}, VersionCase{"x.y.z", 0, 0, 0},
                    // every character goes while a lower-case v remains in the piece
                    VersionCase{"1v2.3.4", 2, 3, 4}));

} // namespace
