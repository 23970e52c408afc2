#pragma once

#include <cstdint>
#include <string>

class OutputTargets; // output/output.h

// Fills up to three numbers from a version text such as "5.2.3", "v5.2.3",
// "word 5.2.3" or "NCSI2.1.5"; numbers it does not find keep their values.
void ParseVersionText(OutputTargets &output, const char *text, uint32_t &major, uint32_t &minor,
                      uint32_t &build);

// "major.minor" (two parts) or "major.minor.build", each number as a signed
// decimal, as descriptions and backup names print them.
std::string VersionNumbersText(const uint32_t *numbers, uint32_t parts);
