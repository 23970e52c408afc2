#pragma once

#include <span>
#include <string>
#include <vector>

#include "output/output.h"

// The program's entry after console sizing: returns the exit code.
int QuorlinMain(const std::vector<std::string> &words);

// The same, with `listeners` receiving every message of the run beside the
// console and the log.
int QuorlinMain(const std::vector<std::string> &words, std::span<MessageListener *const> listeners);
