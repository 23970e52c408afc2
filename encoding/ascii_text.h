// Letter case and hexadecimal digits of ASCII text: option words, names in
// XML files, MAC addresses and keys. No locale is involved, so the answer is
// the same on every machine.
#pragma once

#include <string_view>

// Whether `a` and `b` hold the same characters, taking 'A' to 'Z' for 'a' to
// 'z'.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit ('0' to '9', 'a' to 'f', 'A' to 'F'), or
// -1 for any other character.
int HexDigitValue(char c);

inline bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
