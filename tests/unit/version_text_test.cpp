#include "encoding/version_text.h"

#include <gtest/gtest.h>

#include <string>

#include "output/output.h"

namespace {

struct VersionCase {
  std::string text;
  uint32_t major, minor, build; // starting from 11.22.33
};

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, Parses) {
  const VersionCase &c = GetParam();
  uint32_t major = 11, minor = 22, build = 33;
  OutputTargets none;
  ParseVersionText(none, c.text.c_str(), major, minor, build);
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
                    VersionCase{"1v2.3.4", 2, 3, 4},
                    // beyond 32 bits: the limits of a 32-bit long, on both targets
                    VersionCase{"3000000000.1.1", 2147483647u, 1, 1},
                    VersionCase{"2147483647.2147483648.4294967296", 2147483647u, 2147483647u,
                                2147483647u},
                    VersionCase{"99999999999999999999999.-3000000000.-2147483648", 2147483647u,
                                2147483648u, 2147483648u},
                    VersionCase{"-1.-2147483647.0", 4294967295u, 2147483649u, 0}));

} // namespace
