// Benchmarks time only an optimised build without sanitizers (the
// linux-release preset): figures from any other build say nothing about the
// program that ships. In other builds they are compiled, so that they keep
// building, but refuse to run.
#pragma once

#include <cstdio>

inline bool TimedBuild([[maybe_unused]] const char *program) {
#if QUORLIN_BENCH_TIMED
  return true;
#else
  std::fprintf(stderr,
               "%s: this build is not optimised or has sanitizers; build and run the benchmark "
               "with the linux-release preset (bench/README.md)\n",
               program);
  return false;
#endif
}
