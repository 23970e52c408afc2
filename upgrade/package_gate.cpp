#include "upgrade/package_gate.h"

#include "catalogue/package_signature.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"

int CheckPackageSignature() {
  if (VerifyPackageSignature() != PackageSignature::refused) {
    return -1;
  }
  Output(CLR_ERROR, "ERROR: The package signature does not verify - nothing is written!\n");
  RunFlags |= RUN_ERRORS;
  Output(CLR_ERROR, "\nNIC firmware update completed with errors. \n");
  return 0;
}
