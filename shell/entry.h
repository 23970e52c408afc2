#pragma once

#include <span>
#include <string>
#include <vector>

#include "output/output.h"

// The program's entry after console sizing: returns the exit code.
int QuorlinMain(const std::vector<std::string> &words);

// The same, with `targets` attached after the console, the log, the events
// file and the progress line: they receive every happening of the run.
int QuorlinMain(const std::vector<std::string> &words, std::span<OutputTarget *const> targets);
