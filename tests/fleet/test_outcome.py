"""How the fleet judges a run by its events: the outcome table the role
holds against the README's, and the verdict on each kind of end."""

import importlib.util
import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MODULE = ROOT / "contrib" / "ansible" / "roles" / "quorlin_fleet" / "module_utils" / "quorlin_outcome.py"
definition = importlib.util.spec_from_file_location("quorlin_outcome", MODULE)
qo = importlib.util.module_from_spec(definition)
definition.loader.exec_module(qo)


def readme_tables() -> tuple[dict, dict]:
    """The outcome and cause tables of README.md's "Exit codes": word -> exit code."""
    text = (ROOT / "README.md").read_text()
    section = text[text.index("## Exit codes") :]
    section = section[: section.index("\n## ", 1)]
    outcomes, causes = {}, {}
    table = None
    for line in section.splitlines():
        if line.startswith("| outcome |"):
            table = outcomes
        elif line.startswith("| cause |"):
            table = causes
        elif not line.startswith("|"):
            table = None
        m = re.match(r"^\| `([a-z_]+)` \| (\d) \|", line)
        if table is not None and m:
            table[m.group(1)] = int(m.group(2))
    return outcomes, causes


def events(outcome, exit_code, cause=None, end=True, run="r1"):
    lines = [{"v": 2, "run": run, "event": "run.start", "mode": "report_update"}]
    if end:
        lines.append({"v": 2, "run": run, "event": "run.end", "exit_code": exit_code, "outcome": outcome, "cause": cause, "detail": None, "restart_required": outcome == "written"})
    return lines


class OutcomeTest(unittest.TestCase):
    def test_tables_are_the_readmes(self):
        outcomes, causes = readme_tables()
        self.assertEqual(qo.OUTCOME_EXIT_CODES, outcomes)
        self.assertEqual(qo.CAUSE_EXIT_CODES, causes)

    def test_verdicts(self):
        # (what the case shows, step, events, exit code, verdict, problem begins with)
        cases = [
            ("a report", "discovery", events("reported", 1), 1, "report", None),
            ("no adapter", "discovery", events("no_adapters", 3), 3, "no_adapters", None),
            ("a refused key", "discovery", events("refused", 3, "client_key"), 3, None, "outcome refused (cause client_key)"),
            ("an unreadable catalogue", "discovery", events("refused", 3, "catalogue"), 3, None, "outcome refused (cause catalogue)"),
            ("written", "update", events("written", 2), 2, "written", None),
            ("nothing selected", "update", events("nothing_selected", 3), 3, "nothing_selected", None),
            ("a lock not made", "update", events("refused", 3, "lock_not_made"), 3, None, "outcome refused (cause lock_not_made)"),
            ("errors", "update", events("errors", 0), 0, None, "outcome errors"),
            ("an exit code that disagrees", "update", events("written", 3), 3, None, "exit code 3 does not go with the outcome written"),
            ("an end that disagrees with the process", "update", events("written", 2), 0, None, "exit code 0 does not go"),
            ("an unknown outcome", "update", events("splendid", 2), 2, None, "unknown outcome splendid"),
            ("a refusal without its cause", "update", events("refused", 3), 3, None, "unknown outcome refused"),
            ("no end", "update", events("written", 2, end=False), None, None, "the run left no end"),
            ("no events", "update", [], None, None, "the run wrote no events"),
            ("an older program", "update", events(None, 2), 2, None, "the run's end gives no outcome"),
        ]
        for what, step, lines, rc, verdict, problem in cases:
            with self.subTest(what):
                found = qo.judge(step, lines, rc)
                self.assertEqual(found["verdict"], verdict)
                if problem is None:
                    self.assertIsNone(found["problem"])
                else:
                    self.assertTrue((found["problem"] or "").startswith(problem), found["problem"])

    def test_the_last_run_counts(self):
        lines = events("errors", 0, run="r1") + events("written", 2, run="r2")
        self.assertEqual(qo.judge("update", lines, 2)["verdict"], "written")
        self.assertEqual(qo.judge("update", lines, 2)["run"], "r2")


if __name__ == "__main__":
    unittest.main()
