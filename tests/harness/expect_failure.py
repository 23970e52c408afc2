#!/usr/bin/env python3
"""Runs a scenario whose expectations are deliberately wrong, with the
arguments of run_scenario.py, and succeeds only if the harness reports it
failing as the scenario's `report` file says: each of its lines must be in
the harness's report, and none of those that start with "!"."""
import os
import subprocess
import sys
import tempfile


def scenario_folder(arguments):
    return os.path.abspath(arguments[arguments.index("--scenario") + 1])


def main():
    arguments = sys.argv[1:]
    with open(os.path.join(scenario_folder(arguments), "report"), encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    harness = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_scenario.py")
    # The harness keeps a failed scenario's folder: this one is expected to fail.
    # It checks the events against their schema itself: wrong ones must show.
    with tempfile.TemporaryDirectory(prefix="quorlin-must-fail-") as scratch:
        result = subprocess.run([sys.executable, harness] + arguments,
                                env={**{k: v for k, v in os.environ.items()
                                        if k != "QUORLIN_EVENTS_SCHEMA_LATER"},
                                     "TMPDIR": scratch},
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    report = result.stdout.decode("latin-1")
    problems = []
    if result.returncode != 1:
        problems.append(f"the harness ended with {result.returncode}, not 1 (a failed comparison)")
    for line in lines:
        if line.startswith("!") and line[1:] in report:
            problems.append(f"reported, though it should not be: {line[1:]}")
        elif not line.startswith("!") and line not in report:
            problems.append(f"not reported: {line}")
    if problems:
        sys.stdout.write("".join(p + "\n" for p in problems) + "--- the harness's report ---\n"
                         + report)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
