#!/usr/bin/python3
# Summarises a fleet's run on the controller from the hosts' events files.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_summary
short_description: Summarise a Quorlin fleet run as CSV and as a Markdown table
description:
  - Writes, for one playbook run, one row per host, adapter and component
    that the host's update run of this playbook run decided on, with the
    columns host, MAC, model, component, version before, version after,
    action, result, outcome, cause, run and time; one row for a host with
    nothing of the kind to show (failed, unreachable, never reached, no
    supported adapter, nothing to write).
  - Every row comes from this playbook run's own results (the role's
    C(quorlin_result) of each host), never from an earlier run.
  - With I(check), the item rows are what would be written, from the
    policy's plan of this run.
  - Both files are replaced whole, never half written. A run in which no
    host took part (as with C(--tags summary) alone) writes nothing.
options:
  run:
    description: The playbook run, C(id) and C(time).
    type: dict
    required: true
  hosts:
    description:
      - One entry per host, in the order of the rows, C(host) the inventory
        name and C(result) the host's C(quorlin_result) of this run (null
        for a host the run never reached).
    type: list
    required: true
  csv:
    description: The CSV file to write.
    type: path
    required: true
  markdown:
    description: The Markdown file to write.
    type: path
    required: true
  folder:
    description: The run's folder on the controller; each host's events of this run are written to C(<folder>/<host>/events.json).
    type: path
  check:
    description: Summarise what would be written (the plan) instead of what was.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    details: In check mode the files are not written.
author: Quorlin developers
"""

EXAMPLES = r"""
- name: Write the fleet summary
  quorlin_summary:
    run: {id: 20261214T045005Z-042917, time: "2026-12-14T04:50:05Z"}
    hosts:
      - {host: web01, result: "{{ hostvars.web01.quorlin_result | default(none) }}"}
    csv: fleet-run/fleet-summary.csv
    markdown: fleet-run/fleet-summary.md
  delegate_to: localhost
"""

RETURN = r"""
rows:
  description: The rows, each with the keys host, mac, model, component, before, after, action, result, outcome, cause, run, time.
  returned: always
  type: list
  elements: dict
csv:
  description: The CSV file.
  returned: always
  type: str
markdown:
  description: The Markdown file.
  returned: always
  type: str
counts:
  description: How many rows have each result, as text ("3 written, 9 skipped").
  returned: always
  type: str
written:
  description: Whether the files were written (false when no host took part).
  returned: always
  type: bool
"""

import csv
import io
import json
import os
import re

try:
    from ansible.module_utils.quorlin_files import write_whole as replace_whole
except ImportError:
    # Loaded from its file (the tests, the linter): the role's module_utils.
    import importlib.util

    _source = importlib.util.spec_from_file_location("quorlin_files", os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "module_utils", "quorlin_files.py"))
    _files = importlib.util.module_from_spec(_source)
    _source.loader.exec_module(_files)
    replace_whole = _files.write_whole

KEYS = ("host", "mac", "model", "component", "before", "after", "action", "result", "outcome", "cause", "run", "time")
HEADINGS = ("host", "MAC", "model", "component", "version before", "version after", "action", "result", "outcome", "cause", "run", "time")
EVENTS_FILE = "events.json"
UPDATE_MODE = "report_update"
# What the steps are called in a failed host's row.
STEPS = {"discovery": "discovery", "policy": "Apply the policy", "update": "the update"}
# Settings the tool writes after a boot code write, in their own runs.
SETTINGS = ("cfg_2p5g", "cfg_gen2")


class Run:
    """The lines of one run of the program, in the order they were written."""

    def __init__(self, run_id: str):
        self.id = run_id
        self.mode = None
        self.lines: list[dict] = []
        self.exit_code = None

    def of(self, kind: str) -> list[dict]:
        return [line for line in self.lines if line.get("event") == kind]


def read_runs(lines: list, where: str = "") -> tuple[list[Run], list[str]]:
    """The runs of these events in the order they began. Lines that are not
    events are left out with a warning rather than losing the rest."""
    runs: dict[str, Run] = {}
    warnings = []
    for number, line in enumerate(lines, 1):
        if not isinstance(line, dict) or line.get("v") not in (1, 2) or not isinstance(line.get("run"), str) or not isinstance(line.get("event"), str):
            warnings.append("%sevent %d is not an event of the program's" % (where, number))
            continue
        run = runs.setdefault(line["run"], Run(line["run"]))
        run.lines.append(line)
        if line["event"] == "run.start":
            run.mode = line.get("mode")
        elif line["event"] == "run.end":
            run.exit_code = line.get("exit_code")
    return list(runs.values()), warnings


def _text(value) -> str:
    return "" if value is None else str(value)


def _host_row(host: str, result: str) -> dict:
    row = dict.fromkeys(KEYS, "")
    row.update(host=host, result=result)
    return row


def _one_line(text) -> str:
    return " ".join(_text(text).split())


def _adapters(runs: list[Run], chosen: Run) -> dict[str, dict]:
    """The adapter line for each MAC, the chosen run's before any earlier run's."""
    found: dict[str, dict] = {}
    for run in [chosen] + [r for r in reversed(runs) if r is not chosen]:
        for line in run.of("adapter"):
            found.setdefault(_mac_key(line), line)
    return found


def _mac_key(line: dict) -> str:
    # A report's MAC may be in either letter case; the program matches it so.
    return _text(line.get("mac")).upper()


def _by_item(lines: list[dict]) -> dict[tuple[str, str], dict]:
    # The last line of each adapter and component counts.
    return {(_mac_key(line), _text(line.get("component"))): line for line in lines}


def rows_from_run(host: str, runs: list[Run], run: Run) -> list[dict]:
    """One row per adapter and component the update run decided on."""
    # In the order first decided; a later decision on the same item counts.
    decisions = _by_item(run.of("decision"))
    if not decisions:
        return []
    adapters = _adapters(runs, run)
    starts = _by_item(run.of("tool.start"))
    ends = _by_item(run.of("tool.end"))
    verified = _by_item(run.of("verify"))
    rows = []
    for key, decision in decisions.items():
        mac, component = _text(decision.get("mac")), key[1]
        adapter = adapters.get(key[0], {})
        installed = adapter.get("installed") if isinstance(adapter.get("installed"), dict) else {}
        before = decision.get("installed")
        if before is None:
            before = installed.get(component)
        action = _text(decision.get("decision"))
        after = before
        if action != "selected":
            result = "skipped"
        elif key in ends:
            tool_class = _text(ends[key].get("class"))
            if tool_class in ("ok", "warning"):
                # Without a read-back the tool's word is all there is.
                after = decision.get("package")
                result = "written" if tool_class == "ok" else "written (warning)"
            else:
                result = "failed (%s)" % (tool_class or "exit code %s" % _text(ends[key].get("exit_code")))
        elif key in starts:
            result = "interrupted"
        else:
            result = "not written"
        if key in verified and action == "selected":
            after = verified[key].get("read_back")
            if verified[key].get("ok") is not True and result.startswith("written"):
                result = "not verified"
        if action == "selected" and component == "bootcode":
            for setting in SETTINGS:
                end = ends.get((key[0], setting))
                if end is not None and _text(end.get("class")) not in ("ok", "warning"):
                    result += "; %s failed (%s)" % (setting, _text(end.get("class")))
        rows.append(
            {
                "host": host,
                "mac": mac,
                "model": _text(adapter.get("model")),
                "component": component,
                "before": _text(before),
                "after": _text(after),
                "action": action,
                "result": result,
            }
        )
    return rows


def host_rows(host: str, result, check: bool = False) -> tuple[list[dict], list[str]]:
    """The rows of one host from its result of this playbook run."""
    if not isinstance(result, dict):
        return [_host_row(host, "never reached: the run stopped before its wave")], []
    status = _text(result.get("status"))
    outcome = {"outcome": _text(result.get("outcome")), "cause": _text(result.get("cause"))}
    if result.get("detail"):
        outcome["cause"] += ": %s" % _text(result.get("detail")) if outcome["cause"] else _text(result.get("detail"))
    warnings: list[str] = []
    rows: list[dict] = []
    if status in ("done", "failed"):
        if check and result.get("plan") is not None:
            rows = rows_from_plan(host, result.get("plan"))
        else:
            # Discovery's adapters name the models an update's report may not.
            runs, warnings = read_runs(list(result.get("discovery_events") or []) + list(result.get("update_events") or []), "%s: " % host)
            update = next((r for r in reversed(runs) if r.mode == UPDATE_MODE), None)
            if update is not None:
                rows = rows_from_run(host, runs, update)
    if not rows:
        step = STEPS.get(_text(result.get("step")), _text(result.get("step")))
        if status == "failed":
            text = "failed at %s" % step
            if not outcome["outcome"]:
                text += ": %s" % _one_line(result.get("msg"))
        elif status == "unreachable":
            text = "unreachable: %s" % _one_line(result.get("msg"))
        elif status == "started":
            text = "lost during the run"
        elif result.get("verdict") == "no_adapters":
            text = "no supported adapter"
        elif result.get("verdict") == "nothing_selected":
            text = "nothing selected"
        else:
            text = "nothing to write"
        rows = [_host_row(host, text)]
    for row in rows:
        row.update(outcome)
    return rows, warnings


def rows_from_plan(host: str, items) -> list[dict]:
    """What the update would write, from the policy's items of this run."""
    rows = []
    for item in items if isinstance(items, list) else []:
        write = bool(item.get("write"))
        if write:
            result = "would write"
        elif item.get("action") != item.get("action_before"):
            result = "skipped by the policy"
        else:
            result = "skipped"
        rows.append(
            {
                "host": host,
                "mac": _text(item.get("mac")),
                "model": _text(item.get("model")),
                "component": _text(item.get("component")),
                "before": _text(item.get("installed")),
                "after": _text(item.get("package") if write else item.get("installed")),
                "action": _text(item.get("action")),
                "result": result,
            }
        )
    return rows


# A spreadsheet takes a cell that begins with one of these for a formula;
# texts from the hosts must not become one.
FORMULA_START = ("=", "+", "-", "@", "\t", "\r")


def csv_text(rows: list[dict]) -> str:
    out = io.StringIO()
    writer = csv.writer(out)
    writer.writerow(HEADINGS)
    for row in rows:
        writer.writerow(["'" + row[k] if row[k].startswith(FORMULA_START) else row[k] for k in KEYS])
    return out.getvalue()


# Backslash escapes for what Markdown would read as markup; an underscore
# inside a word is plain text already.
MARKUP = re.compile(r"[\\`*\[\]<>|&~]|(?<![0-9A-Za-z])_|_(?![0-9A-Za-z])")


def markdown_cell(text: str) -> str:
    text = " ".join(text.splitlines())
    return MARKUP.sub(lambda m: "\\" + m.group(0), text)


def markdown_text(rows: list[dict]) -> str:
    lines = ["| " + " | ".join(HEADINGS) + " |", "|" + "---|" * len(HEADINGS)]
    for row in rows:
        lines.append("| " + " | ".join(markdown_cell(row[k]) for k in KEYS) + " |")
    return "\n".join(lines) + "\n"


def summarise(run: dict, hosts: list[dict], check: bool = False) -> tuple[list[dict], list[str]]:
    rows, warnings = [], []
    for entry in hosts:
        host_rows_, host_warnings = host_rows(_text(entry.get("host")), entry.get("result"), check)
        for row in host_rows_:
            row.update(run=_text(run.get("id")), time=_text(run.get("time")))
        rows += host_rows_
        warnings += host_warnings
    return rows, warnings


def events_text(result) -> bytes:
    """A host's events of this run, one JSON object a line, as the program
    wrote them."""
    if not isinstance(result, dict):
        return b""
    lines = list(result.get("discovery_events") or []) + list(result.get("update_events") or [])
    return "".join(json.dumps(line, ensure_ascii=False) + "\n" for line in lines).encode("utf-8")


def counts(rows: list[dict]) -> str:
    found: dict[str, int] = {}
    for row in rows:
        found[row["result"]] = found.get(row["result"], 0) + 1
    return ", ".join("%d %s" % (n, result) for result, n in found.items())


def write_whole(path: str, data: bytes) -> bool:
    """Replaces the file whole; False when it already held these bytes."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except OSError:
        pass
    replace_whole(path, data)
    return True


def main():
    from ansible.module_utils.basic import AnsibleModule

    module = AnsibleModule(
        argument_spec=dict(
            run=dict(type="dict", required=True),
            # Mappings, checked below: ansible-lint would check the elements
            # of a templated list before the template is filled in.
            hosts=dict(type="list", required=True),
            csv=dict(type="path", required=True),
            markdown=dict(type="path", required=True),
            folder=dict(type="path"),
            check=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    p = module.params
    if not all(isinstance(entry, dict) and entry.get("host") for entry in p["hosts"]):
        module.fail_json(msg="hosts: every entry must be a mapping with host and result")
    if not any(isinstance(entry.get("result"), dict) for entry in p["hosts"]):
        # Nothing of this run to tell: the last summary stays as it is.
        module.exit_json(changed=False, written=False, rows=[], csv=p["csv"], markdown=p["markdown"], counts="", msg="no host took part in this run; the summary files are left as they are")
    rows, warnings = summarise(p["run"], p["hosts"], p["check"])
    files = {
        p["csv"]: csv_text(rows).encode("utf-8"),
        p["markdown"]: markdown_text(rows).encode("utf-8"),
    }
    if p["folder"]:
        # The run's own copy, beside its hosts' folders.
        for path in (p["csv"], p["markdown"]):
            files[os.path.join(p["folder"], os.path.basename(path))] = files[path]
        for entry in p["hosts"]:
            data = events_text(entry.get("result"))
            if data:
                files[os.path.join(p["folder"], _text(entry["host"]), EVENTS_FILE)] = data
    changed = False
    try:
        for path, data in files.items():
            if module.check_mode:
                try:
                    with open(path, "rb") as f:
                        changed |= f.read() != data
                except OSError:
                    changed = True
            else:
                os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
                changed |= write_whole(path, data)
    except OSError as e:
        module.fail_json(msg="%s: %s" % (e.filename or "", e.strerror or e))
    for warning in warnings:
        module.warn(warning)
    module.exit_json(changed=changed, written=True, rows=rows, csv=p["csv"], markdown=p["markdown"], counts=counts(rows), left_out=warnings)


if __name__ == "__main__":
    main()
