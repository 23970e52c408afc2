// The signed-package check at the start of the modes that use the package
// to write (or to recommend writing).
#pragma once

struct Run;

// -1 when the run goes on: no key is set, or the catalogue's signature
// verifies (the run's catalogue is then read from the bytes verified).
// Otherwise the error line, RUN_ERRORS and the run's closing line,
// and the exit code 0 to end the mode with.
int CheckPackageSignature(Run &run);
