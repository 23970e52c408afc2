/*
 * Gates the writing modes on the package signature. Any finding other than a refusal returns -1
 * and the run goes on. A refusal is logged with its case word and file, reported as an error,
 * summarised, and recorded as a refused run, and 0 is returned for the mode to exit with.
 */
#include "upgrade/package_gate.h"

#include "catalogue/package_catalogue.h"
#include "catalogue/package_signature.h"
#include "output/output.h"
#include "run/event_facts.h"
#include "run/run.h"
#include "upgrade/upgrade_run.h"

int CheckPackageSignature(Run &run) {
  const SignatureFinding finding = VerifyPackageSignature(run.catalogue, run.settings.package_key);
  if (finding.result != PackageSignature::refused) {
    return -1;
  }
  const SignatureCaseText &refusal = SignatureCaseOf(finding.refusal);
  // A nonzero error from the verifier is added to the log line; zero means the refusal carries no
  // error number.
  if (finding.error != 0) {
    log_write(run.output, "Package signature refused: %s (%s) - %s, error %lu\n", refusal.word,
              refusal.what, finding.file.c_str(), finding.error);
  } else {
    log_write(run.output, "Package signature refused: %s (%s) - %s\n", refusal.word, refusal.what,
              finding.file.c_str());
  }
  Output(run.output, MSG_ERROR,
         "ERROR: The package signature does not verify - nothing is written!\n");
  run.outcome.Add(RUN_ERRORS);
  PrintSummary(run, MSG_ERROR, kCompletedWithErrors);
  RunRefused(run, events::Cause::package_signature, std::string(refusal.word));
  return 0;
}
