// Google Benchmark's usual main, which first makes sure the build is one worth timing.
#include <benchmark/benchmark.h>

#include "timed_build.h"

int main(int argc, char **argv) {
  if (!TimedBuild("quorlin_bench")) {
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
