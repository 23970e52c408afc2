#pragma once

#include <string>
#include <vector>

// The program's entry after console sizing: returns the exit code.
int QuorlinMain(const std::vector<std::string> &words);
