#include "upgrade/package_gate.h"

#include "catalogue/package_catalogue.h"
#include "catalogue/package_signature.h"
#include "runstate/event_facts.h"
#include "runstate/output.h"
#include "runstate/run.h"

int CheckPackageSignature(Run &run) {
  if (VerifyPackageSignature(run.catalogue) != PackageSignature::refused) {
    return -1;
  }
  Output(MSG_ERROR, "ERROR: The package signature does not verify - nothing is written!\n");
  run.outcome.Add(RUN_ERRORS);
  PrintSummary(run, MSG_ERROR, "\nNIC firmware update completed with errors. \n");
  return 0;
}
