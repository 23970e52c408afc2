"""The fleet summary from the hosts' results of one run: what each row says
from the events of the host's update, the host's own row when it has none,
and the CSV and Markdown made of it."""

import csv
import importlib.util
import io
import json
import tempfile
import unittest
from pathlib import Path

import jsonschema

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
MODULE = ROOT / "contrib" / "ansible" / "roles" / "quorlin_fleet" / "library" / "quorlin_summary.py"
module_source = importlib.util.spec_from_file_location("quorlin_summary", MODULE)
qs = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(qs)

# Every line the tests write is one the program could have written.
VALIDATOR = jsonschema.Draft202012Validator(json.loads((ROOT / "docs" / "events.schema.json").read_text()))

MAC1, MAC2 = "001F2B2D0E44", "001F2B91D6C0"
MODEL1 = "Korvane KV5715 Gigabit Ethernet"


class Events:
    """An events file written line by line, each line checked against the
    events' schema."""

    def __init__(self):
        self.lines: list[str] = []
        self.count = 0

    def run(self, mode: str) -> str:
        self.count += 1
        run = "%032x" % self.count
        self.add(run, "run.start", version="1.0.0.1", mode=mode, options=["-s", "/u", "u.xml"], pid=100 + self.count, host="web01")
        return run

    def add(self, run: str, event: str, **fields) -> None:
        line = {"v": 2, "time": "2026-12-14T04:50:05.123Z", "run": run, "event": event, **fields}
        VALIDATOR.validate(line)
        self.lines.append(json.dumps(line))

    def adapter(self, run, mac, model, installed):
        ids = dict(vendor_id="1F2B", device_id="7A03", subsystem_vendor_id="1E5A", subsystem_device_id="0A31")
        self.add(run, "adapter", mac=mac, model=model, family=4, installed=installed, **ids)

    def decision(self, run, mac, component, installed, package, decided):
        self.add(run, "decision", mac=mac, component=component, installed=installed, package=package, decision=decided, reason="why")

    def tool(self, run, mac, component, tool_class=None, exit_code=0):
        fields = dict(mac=mac, component=component, words=["./marnel", "-m", mac], backup=None)
        self.add(run, "tool.start", **fields)
        if tool_class is not None:
            self.add(run, "tool.end", exit_code=exit_code, seconds=1.5, **fields, **{"class": tool_class})

    def verify(self, run, mac, component, expected, read_back):
        self.add(run, "verify", mac=mac, component=component, expected=expected, read_back=read_back, ok=expected == read_back)

    def end(self, run, exit_code, outcome="written"):
        self.add(run, "run.end", exit_code=exit_code, summary=None, seconds=3.0, outcome=outcome, cause=None, detail=None, restart_required=False)

    def discovery(self, exit_code=1):
        run = self.run("discovery")
        self.adapter(run, MAC1, MODEL1, {"pxe": "7.0.8", "ncsi": "1.2.3"})
        self.end(run, exit_code, "reported")

    def text(self) -> str:
        return "\n".join(self.lines) + "\n"

    def result(self, **fields) -> dict:
        """A host's result whose update wrote these events."""
        lines = [json.loads(line) for line in self.lines]
        discovery = {line["run"] for line in lines if line["event"] == "run.start" and line["mode"] == "discovery"}
        found = {"status": "done", "step": "update", "outcome": "written", "cause": None}
        found.update(
            discovery_events=[line for line in lines if line["run"] in discovery],
            update_events=[line for line in lines if line["run"] not in discovery],
            **fields,
        )
        return found


RUN = {"id": "20261214T045005Z-042917", "time": "2026-12-14T04:50:05Z"}


def summary(results: dict, check=False, full=False):
    """The rows for hosts h1, h2 ... with these results (an Events: its update),
    without the outcome, cause, run and time unless full."""
    hosts = [{"host": host, "result": r.result() if isinstance(r, Events) else r} for host, r in results.items()]
    rows, warnings = qs.summarise(RUN, hosts, check)
    keys = qs.KEYS if full else qs.KEYS[:8]
    return [tuple(row[k] for k in keys) for row in rows], warnings


def one_update(*decisions, model=MODEL1, discovery_first=True) -> Events:
    """An events file with a discovery run and one update run holding these
    (component, installed, package, decided, tool class or None, read-back or
    absent) items of MAC1."""
    ev = Events()
    if discovery_first:
        ev.discovery()
    run = ev.run("report_update")
    ev.adapter(run, MAC1, model, {})
    for item in decisions:
        component, installed, package, decided = item[:4]
        ev.decision(run, MAC1, component, installed, package, decided)
        if len(item) > 4:
            ev.tool(run, MAC1, component, item[4])
        if len(item) > 5:
            ev.verify(run, MAC1, component, package, item[5])
    ev.end(run, 2)
    return ev


class RowsTest(unittest.TestCase):
    def test_items(self):
        # (what the case shows, decision item, version after, action, result)
        cases = [
            ("a write", ("pxe", "7.0.8", "7.0.9", "selected", "ok"), "7.0.9", "selected", "written"),
            ("a write read back", ("pxe", "7.0.8", "7.0.9", "selected", "ok", "7.0.9"), "7.0.9", "selected", "written"),
            ("a read-back that differs", ("bootcode", "2.4", "2.5", "selected", "ok", "2.4"), "2.4", "selected", "not verified"),
            ("no read-back to be had", ("pxe", "7.0.8", "7.0.9", "selected", "ok", None), "", "selected", "not verified"),
            ("the tool's warning", ("pxe", "7.0.9", "7.0.9", "selected", "warning"), "7.0.9", "selected", "written (warning)"),
            ("a failed tool", ("ncsi", "1.2.3", "1.2.4", "selected", "failed"), "1.2.3", "selected", "failed (failed)"),
            ("a tool a signal ended", ("ncsi", "1.2.3", "1.2.4", "selected", "killed"), "1.2.3", "selected", "failed (killed)"),
            ("a tool that could not start", ("ncsi", "1.2.3", "1.2.4", "selected", "not_started"), "1.2.3", "selected", "failed (not_started)"),
            ("a tool without its end", ("ncsi", "1.2.3", "1.2.4", "selected", None), "1.2.3", "selected", "interrupted"),
            ("selected, no tool ran", ("ncsi", "1.2.3", "1.2.4", "selected"), "1.2.3", "selected", "not written"),
            ("the same version", ("pxe", "7.0.9", "7.0.9", "same"), "7.0.9", "same", "skipped"),
            ("declined by the report", ("pxe", "7.0.8", "7.0.9", "declined"), "7.0.8", "declined", "skipped"),
            ("nothing in the package", ("clp", "1.1", None, "not_in_package"), "1.1", "not_in_package", "skipped"),
        ]
        for what, item, after, action, result in cases:
            with self.subTest(what):
                rows, warnings = summary({"h1": one_update(item)})
                self.assertEqual(rows, [("h1", MAC1, MODEL1, item[0], item[1] or "", after, action, result)])
                self.assertEqual(warnings, [])

    def test_rows_in_the_order_decided(self):
        rows, _ = summary(
            {
                "h1": one_update(
                    ("pxe", "7.0.8", "7.0.9", "selected", "ok"), ("ncsi", "1.2.3", "1.2.4", "selected", "failed"), ("pxe", "7.0.8", "7.0.9", "selected", "ok")
                )
            }
        )
        self.assertEqual([(r[3], r[7]) for r in rows], [("pxe", "written"), ("ncsi", "failed (failed)")])

    def test_a_setting_after_the_boot_code(self):
        # The settings written after a boot code write show on its row when they fail.
        for tool_class, result in [("ok", "written"), ("failed", "written; cfg_gen2 failed (failed)")]:
            with self.subTest(tool_class):
                ev = Events()
                run = ev.run("report_update")
                ev.adapter(run, MAC1, MODEL1, {"bootcode": "2.4"})
                ev.decision(run, MAC1, "bootcode", "2.4", "2.5", "selected")
                ev.tool(run, MAC1, "bootcode", "ok")
                ev.tool(run, MAC1, "cfg_gen2", tool_class, 0 if tool_class == "ok" else 3)
                ev.end(run, 2 if tool_class == "ok" else 0, "written" if tool_class == "ok" else "errors")
                rows, _ = summary({"h1": ev})
                self.assertEqual(rows, [("h1", MAC1, MODEL1, "bootcode", "2.4", "2.5", "selected", result)])

    def test_mac_in_either_letter_case(self):
        # The report's MAC as written in the decision, the adapter's in the tool's lines.
        ev = Events()
        ev.discovery()
        run = ev.run("report_update")
        ev.decision(run, MAC1.lower(), "pxe", "7.0.8", "7.0.9", "selected")
        ev.tool(run, MAC1, "pxe", "ok")
        ev.end(run, 2)
        rows, _ = summary({"h1": ev})
        self.assertEqual(rows, [("h1", MAC1.lower(), MODEL1, "pxe", "7.0.8", "7.0.9", "selected", "written")])

    def test_version_before_from_the_adapter(self):
        # A decision without the installed version takes the adapter's, of the
        # update run or else of an earlier run (the model likewise).
        ev = Events()
        ev.discovery()
        run = ev.run("report_update")
        ev.decision(run, MAC1, "ncsi", None, "1.2.4", "selected")
        ev.tool(run, MAC1, "ncsi", "ok")
        ev.end(run, 2)
        rows, _ = summary({"h1": ev})
        self.assertEqual(rows, [("h1", MAC1, MODEL1, "ncsi", "1.2.3", "1.2.4", "selected", "written")])

    def test_hosts_without_rows_of_their_own(self):
        ev = Events()
        ev.discovery()
        run = ev.run("report_update")
        ev.add(run, "report", mode="report_update", path="u.xml", devices=0, items=0)
        ev.end(run, 3, "report_without_devices")
        # (what the case shows, the host's result, its row's result, outcome and cause)
        cases = [
            ("never reached", None, "never reached: the run stopped before its wave", "", ""),
            ("unreachable", {"status": "unreachable", "msg": "ssh: connect to host\nrefused"}, "unreachable: ssh: connect to host refused", "", ""),
            ("lost on the way", {"status": "started"}, "lost during the run", "", ""),
            (
                "refused",
                {"status": "failed", "step": "discovery", "outcome": "refused", "cause": "client_key", "msg": "quorlin /d failed"},
                "failed at discovery",
                "refused",
                "client_key",
            ),
            (
                "refused, with a detail",
                {"status": "failed", "step": "discovery", "outcome": "refused", "cause": "catalogue", "detail": "2"},
                "failed at discovery",
                "refused",
                "catalogue: 2",
            ),
            (
                "refused, no item decided",
                ev.result(status="failed", outcome="refused", cause="another_writer"),
                "failed at the update",
                "refused",
                "another_writer",
            ),
            ("a report without devices", ev.result(status="failed", outcome="report_without_devices"), "failed at the update", "report_without_devices", ""),
            (
                "no outcome",
                {"status": "failed", "step": "Apply the policy", "msg": "policy: unknown component Firmware"},
                "failed at Apply the policy: policy: unknown component Firmware",
                "",
                "",
            ),
            ("no supported adapter", {"status": "done", "step": "discovery", "verdict": "no_adapters", "outcome": "no_adapters"}, "no supported adapter", "no_adapters", ""),
            ("nothing to write", {"status": "done", "step": "discovery", "verdict": "report", "outcome": "reported"}, "nothing to write", "reported", ""),
            ("nothing selected", {"status": "done", "step": "update", "verdict": "nothing_selected", "outcome": "nothing_selected"}, "nothing selected", "nothing_selected", ""),
        ]
        for what, result, text, outcome, cause in cases:
            with self.subTest(what):
                rows, _ = summary({"h1": result}, full=True)
                self.assertEqual(rows, [("h1",) + ("",) * 6 + (text, outcome, cause, RUN["id"], RUN["time"])])

    def test_a_failed_update_shows_its_items(self):
        ev = one_update(("pxe", "7.0.8", "7.0.9", "selected", "failed"))
        rows, _ = summary({"h1": ev.result(status="failed", outcome="errors")}, full=True)
        self.assertEqual(rows, [("h1", MAC1, MODEL1, "pxe", "7.0.8", "7.0.8", "selected", "failed (failed)", "errors", "", RUN["id"], RUN["time"])])

    def test_lines_that_are_not_events(self):
        ev = one_update(("pxe", "7.0.8", "7.0.9", "selected", "ok"))
        result = ev.result()
        result["update_events"] = ["not an event", {"v": 3, "run": "x", "event": "run.start"}] + result["update_events"] + [{"run": "y"}]
        rows, warnings = summary({"h1": result})
        self.assertEqual([r[7] for r in rows], ["written"])
        self.assertEqual(
            [w.split(": ", 1)[1] for w in warnings],
            ["event 4 is not an event of the program's", "event 5 is not an event of the program's", "event 12 is not an event of the program's"],
        )

    def test_plan_in_check_mode(self):
        items = [
            {
                "mac": MAC1,
                "model": MODEL1,
                "component": "PXE",
                "installed": "7.0.8",
                "package": "7.0.9",
                "action_before": "upgrade",
                "action": "upgrade",
                "write": True,
            },
            {
                "mac": MAC1,
                "model": MODEL1,
                "component": "Bootcode",
                "installed": "2.5",
                "package": "2.5",
                "action_before": "rewrite",
                "action": "skip",
                "write": False,
            },
            {
                "mac": MAC1,
                "model": MODEL1,
                "component": "NCSI",
                "installed": "1.2.4",
                "package": "n/a",
                "action_before": "skip",
                "action": "skip",
                "write": False,
            },
        ]
        results = {
            "h1": {"status": "done", "step": "discovery", "verdict": "report", "outcome": "reported", "plan": items},
            "h2": {"status": "done", "step": "discovery", "verdict": "no_adapters", "outcome": "no_adapters", "plan": None},
            "h3": None,
        }
        rows, _ = summary(results, check=True)
        self.assertEqual(
            rows,
            [
                ("h1", MAC1, MODEL1, "PXE", "7.0.8", "7.0.9", "upgrade", "would write"),
                ("h1", MAC1, MODEL1, "Bootcode", "2.5", "2.5", "skip", "skipped by the policy"),
                ("h1", MAC1, MODEL1, "NCSI", "1.2.4", "1.2.4", "skip", "skipped"),
                ("h2", "", "", "", "", "", "", "no supported adapter"),
                ("h3", "", "", "", "", "", "", "never reached: the run stopped before its wave"),
            ],
        )


class OutputTest(unittest.TestCase):
    RUN_COLUMNS = ("", "", "r1", "2026-12-14T04:50:05Z")
    ROWS = [
        dict(zip(qs.KEYS, ("web01", MAC1, 'Korvane "KV5715", rev | 2', "PXE", "7.0.8", "7.0.9", "selected", "written") + RUN_COLUMNS)),
        dict(zip(qs.KEYS, ("web02", MAC2, '=HYPERLINK("x")', "NCSI", "", "", "not_in_package", "skipped") + RUN_COLUMNS)),
        dict(zip(qs.KEYS, ("web03", "", "a*b*_c_ <br> [x](y) \\", "", "", "", "", "never reached") + RUN_COLUMNS)),
        dict(zip(qs.KEYS, ("web04", "", "two\nlines", "", "", "", "", "nothing to write") + RUN_COLUMNS)),
    ]

    def test_csv(self):
        text = qs.csv_text(self.ROWS)
        self.assertTrue(text.startswith("host,MAC,model,component,version before,version after,action,result,outcome,cause,run,time\r\n"))
        self.assertIn('"Korvane ""KV5715"", rev | 2"', text)
        back = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(back[0], list(qs.HEADINGS))
        # A cell a spreadsheet would take for a formula starts with a quote mark.
        expected = [[row[k] for k in qs.KEYS] for row in self.ROWS]
        expected[1][2] = "'" + expected[1][2]
        self.assertEqual(back[1:], expected)

    def test_markdown(self):
        lines = qs.markdown_text(self.ROWS).splitlines()
        run = " |  |  | r1 | 2026-12-14T04:50:05Z |"
        self.assertEqual(lines[0], "| host | MAC | model | component | version before | version after | action | result | outcome | cause | run | time |")
        self.assertEqual(lines[1], "|---|---|---|---|---|---|---|---|---|---|---|---|")
        self.assertEqual(lines[2], '| web01 | %s | Korvane "KV5715", rev \\| 2 | PXE | 7.0.8 | 7.0.9 | selected | written' % MAC1 + run)
        self.assertEqual(lines[3], '| web02 | %s | =HYPERLINK("x") | NCSI |  |  | not_in_package | skipped' % MAC2 + run)
        self.assertEqual(lines[4], "| web03 |  | a\\*b\\*\\_c\\_ \\<br\\> \\[x\\](y) \\\\ |  |  |  |  | never reached" + run)
        self.assertEqual(lines[5], "| web04 |  | two lines |  |  |  |  | nothing to write" + run)
        self.assertEqual(len(lines), 6)

    def test_files_written_whole(self):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "fleet-summary.csv"
            self.assertTrue(qs.write_whole(str(path), b"a\r\n"))
            self.assertFalse(qs.write_whole(str(path), b"a\r\n"))
            self.assertTrue(qs.write_whole(str(path), b"b\r\n"))
            self.assertEqual(path.read_bytes(), b"b\r\n")
            self.assertEqual([p.name for p in Path(d).iterdir()], ["fleet-summary.csv"])

    def test_counts(self):
        self.assertEqual(qs.counts(self.ROWS + self.ROWS[:1]), "2 written, 1 skipped, 1 never reached, 1 nothing to write")


if __name__ == "__main__":
    unittest.main()
