# How the fleet judges one run of the program: by the outcome its events
# file ends with, checked against the exit code the program gives for it.

from __future__ import annotations

import json

# The exit code of each outcome, as README.md's "Exit codes" gives them.
OUTCOME_EXIT_CODES = {
    "written": 2,
    "no_backups": 2,
    "errors": 0,
    "nothing_selected": 3,
    "quit": 3,
    "nothing_to_compare": 3,
    "recommended": 4,
    "up_to_date": 5,
    "installed_newer": 6,
    "shown": 1,
    "reported": 1,
    "report_not_written": 0,
    "report_without_devices": 3,
    "no_adapters": 3,
    "unexpected_error": 0,
}
# A refused run ends with the exit code of its cause.
CAUSE_EXIT_CODES = {
    "not_administrator": 3,
    "another_writer": 3,
    "lock_not_made": 3,
    "package_signature": 0,
    "client_key": 3,
    "library_missing": 3,
    "library_too_old": 3,
    "library_operation_missing": 3,
    "library_init": 0,
    "catalogue": 3,
    "report_unreadable": 0,
    "backup_folder": 0,
    "usage": 0,
}

# The outcomes a step goes on from, and what the fleet makes of each;
# every other outcome fails the host.
GOOD_OUTCOMES = {
    "discovery": {"reported": "report", "no_adapters": "no_adapters"},
    "update": {"written": "written", "nothing_selected": "nothing_selected"},
}


def read_events(text: str) -> list[dict]:
    """The events of a file (or of the part a run appended to it); lines that
    are not events are left out."""
    lines = []
    for raw in text.splitlines():
        try:
            line = json.loads(raw)
        except ValueError:
            continue
        if isinstance(line, dict) and isinstance(line.get("run"), str) and isinstance(line.get("event"), str):
            lines.append(line)
    return lines


def last_run(lines: list[dict]) -> list[dict]:
    """The lines of the last run that started in these lines."""
    starts = [line["run"] for line in lines if line["event"] == "run.start"]
    if not starts:
        return []
    return [line for line in lines if line["run"] == starts[-1]]


def expected_exit_code(outcome, cause):
    if outcome == "refused":
        return CAUSE_EXIT_CODES.get(cause)
    return OUTCOME_EXIT_CODES.get(outcome)


def judge(step: str, lines: list[dict], rc) -> dict:
    """The verdict on one run: verdict (a word of GOOD_OUTCOMES, or None when
    the host fails), outcome, cause, detail, restart_required and, for a
    failure, problem (in words)."""
    run = last_run(lines)
    end = next((line for line in reversed(run) if line["event"] == "run.end"), None)
    found = {"verdict": None, "outcome": None, "cause": None, "detail": None, "restart_required": False, "problem": None, "run": run[0]["run"] if run else None}
    if end is None:
        found["problem"] = "the run left no end in its events file" if run else "the run wrote no events"
        return found
    outcome = end.get("outcome")
    found.update(
        outcome=outcome if isinstance(outcome, str) else None,
        cause=end.get("cause") if isinstance(end.get("cause"), str) else None,
        detail=end.get("detail") if isinstance(end.get("detail"), str) else None,
        restart_required=end.get("restart_required") is True,
    )
    if found["outcome"] is None:
        found["problem"] = "the run's end gives no outcome (the program is older than the fleet role)"
        return found
    expected = expected_exit_code(found["outcome"], found["cause"])
    if expected is None:
        found["problem"] = "unknown outcome %s" % describe(found)
    elif rc != expected or end.get("exit_code") != rc:
        found["problem"] = "exit code %s does not go with the outcome %s (%s expected)" % (rc, describe(found), expected)
    else:
        found["verdict"] = GOOD_OUTCOMES.get(step, {}).get(found["outcome"])
        if found["verdict"] is None:
            found["problem"] = "outcome %s" % describe(found)
    return found


def result_fields(found: dict, lines: list[dict]) -> dict:
    """What a task's result tells of a judged run: its verdict and outcome,
    and the judged run's events."""
    return dict(
        outcome=found["outcome"],
        cause=found["cause"],
        detail=found["detail"],
        restart_required=found["restart_required"],
        verdict=found["verdict"],
        program_run=found["run"],
        events=[line for line in lines if line.get("run") == found["run"]],
    )


def failure(problem, found: dict, rc) -> str:
    """A failed run's problem in words: how it could not be started, else
    what the judgement found, with the exit code when there was one."""
    text = problem or found["problem"]
    if rc is not None:
        text += "; exit code %s" % rc
    return text


def describe(found: dict) -> str:
    text = str(found.get("outcome"))
    if found.get("cause"):
        text += " (cause %s%s)" % (found["cause"], ": " + found["detail"] if found.get("detail") else "")
    elif found.get("detail"):
        text += " (%s)" % found["detail"]
    return text


def last_events(lines: list[dict], count: int) -> list[str]:
    """The run's last events, one compact line each, for a failure's message."""
    run = last_run(lines) or lines
    return [json.dumps(line, sort_keys=True, separators=(",", ":")) for line in run[-count:]] if count > 0 else []
