#pragma once

#include <cstdint>

// Fills up to three numbers from a version text such as "5.2.3", "v5.2.3",
// "word 5.2.3" or "NCSI2.1.5"; numbers it does not find keep their values.
void ParseVersionText(const char *text, uint32_t &major, uint32_t &minor, uint32_t &build);
