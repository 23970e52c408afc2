#!/usr/bin/python3
# Summarises a fleet's run on the controller from the hosts' events files.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_summary
short_description: Summarise a Quorlin fleet run as CSV and as a Markdown table
description:
  - Reads the events file that the role collected for each host
    (C(<folder>/<host>/events.json)) and writes one row per host, adapter
    and component that the host's last update run decided on, with the
    columns host, MAC, model, component, version before, version after,
    action and result.
  - Of the runs in a host's events file, the last C(quorlin -s /u) run counts,
    unless a discovery run came after it, as when the policy left nothing to
    write. A host without an events file or without such a run gets one row
    that says so.
  - With I(check), the rows are what would be written, taken from the
    policy's plan of this play (the C(quorlin_policy) result).
  - Both files are replaced whole, never half written.
options:
  hosts:
    description:
      - One entry per host, in the order of the rows. C(host) the inventory
        name, C(folder) the host's C(quorlin_controller_dir).
      - With I(check), C(discovery_rc) the exit code of the host's discovery
        in this play (null when it did not run) and C(plan) the result of the
        C(quorlin_policy) task.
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
    hosts:
      - {host: web01, folder: fleet-run}
      - {host: web02, folder: fleet-run}
    csv: fleet-run/fleet-summary.csv
    markdown: fleet-run/fleet-summary.md
  delegate_to: localhost
  run_once: true
"""

RETURN = r"""
rows:
  description: The rows, each with the keys host, mac, model, component, before, after, action, result.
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
left_out:
  description: Lines of the events files that were left out, and why (also shown as warnings).
  returned: always
  type: list
  elements: str
"""

import csv
import io
import json
import os
import re
import tempfile

KEYS = ("host", "mac", "model", "component", "before", "after", "action", "result")
HEADINGS = ("host", "MAC", "model", "component", "version before", "version after", "action", "result")
EVENTS_FILE = "events.json"
UPDATE_MODE = "report_update"
# Settings the tool writes after a boot code write, in their own runs.
SETTINGS = ("cfg_2p5g", "cfg_gen2")
DISCOVERY_MODE = "discovery"


class Run:
    """The lines of one run of the program, in the order they were written."""

    def __init__(self, run_id: str):
        self.id = run_id
        self.mode = None
        self.lines: list[dict] = []
        self.exit_code = None

    def of(self, kind: str) -> list[dict]:
        return [line for line in self.lines if line.get("event") == kind]


def read_runs(text: str, where: str = "") -> tuple[list[Run], list[str]]:
    """The runs of an events file in the order they began. Lines that are not
    events of this version are left out with a warning rather than losing the
    rest of the file."""
    runs: dict[str, Run] = {}
    warnings = []
    for number, raw in enumerate(text.splitlines(), 1):
        if not raw.strip():
            continue
        try:
            line = json.loads(raw)
        except ValueError:
            warnings.append("%sline %d is not JSON" % (where, number))
            continue
        if not isinstance(line, dict) or line.get("v") != 1 or not isinstance(line.get("run"), str) or not isinstance(line.get("event"), str):
            warnings.append("%sline %d is not an event of version 1" % (where, number))
            continue
        run = runs.setdefault(line["run"], Run(line["run"]))
        run.lines.append(line)
        if line["event"] == "run.start":
            run.mode = line.get("mode")
        elif line["event"] == "run.end":
            run.exit_code = line.get("exit_code")
    return list(runs.values()), warnings


def last_update_run(runs: list[Run]) -> tuple[Run | None, Run | None]:
    """The update run that counts and the last discovery run. An update run
    followed by a discovery run belongs to an earlier pass of the role."""
    update = discovery = None
    for run in runs:
        if run.mode == UPDATE_MODE:
            update = run
        elif run.mode == DISCOVERY_MODE:
            discovery = run
            update = None
    return update, discovery


def _text(value) -> str:
    return "" if value is None else str(value)


def _host_row(host: str, result: str) -> dict:
    row = dict.fromkeys(KEYS, "")
    row.update(host=host, result=result)
    return row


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
        ended = "exit code %s" % run.exit_code if run.exit_code is not None else "the run did not end"
        return [_host_row(host, "update run decided nothing (%s)" % ended)]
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


def rows_from_events(host: str, path: str) -> tuple[list[dict], list[str]]:
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return [_host_row(host, "no events file")], []
    except OSError as e:
        return [_host_row(host, "events file unreadable (%s)" % (e.strerror or e))], []
    runs, warnings = read_runs(text, "%s: " % path)
    update, discovery = last_update_run(runs)
    if update is not None:
        return rows_from_run(host, runs, update), warnings
    if discovery is not None and discovery.exit_code is not None:
        return [_host_row(host, "no update run (discovery exit code %s)" % discovery.exit_code)], warnings
    return [_host_row(host, "no update run")], warnings


def rows_from_plan(host: str, discovery_rc, plan) -> list[dict]:
    """What the update would write, from the policy's result of this play."""
    if discovery_rc is None:
        return [_host_row(host, "no discovery in this run")]
    items = plan.get("items") if isinstance(plan, dict) else None
    if discovery_rc != 1 or items is None:
        return [_host_row(host, "nothing to write (discovery exit code %s)" % discovery_rc)]
    rows = []
    for item in items:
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
    return rows or [_host_row(host, "no adapter in the report")]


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


def summarise(hosts: list[dict], check: bool = False) -> tuple[list[dict], list[str]]:
    rows, warnings = [], []
    for entry in hosts:
        host = _text(entry.get("host"))
        if check:
            rows += rows_from_plan(host, entry.get("discovery_rc"), entry.get("plan"))
        else:
            path = os.path.join(_text(entry.get("folder")), host, EVENTS_FILE)
            host_rows, host_warnings = rows_from_events(host, path)
            rows += host_rows
            warnings += host_warnings
    return rows, warnings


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
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".quorlin_summary.")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
    return True


def main():
    from ansible.module_utils.basic import AnsibleModule

    module = AnsibleModule(
        argument_spec=dict(
            # Mappings, checked below: ansible-lint would check the elements
            # of a templated list before the template is filled in.
            hosts=dict(type="list", required=True),
            csv=dict(type="path", required=True),
            markdown=dict(type="path", required=True),
            check=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    if not all(isinstance(entry, dict) and entry.get("host") for entry in module.params["hosts"]):
        module.fail_json(msg="hosts: every entry must be a mapping with host and folder")
    rows, warnings = summarise(module.params["hosts"], module.params["check"])
    files = {
        module.params["csv"]: csv_text(rows).encode("utf-8"),
        module.params["markdown"]: markdown_text(rows).encode("utf-8"),
    }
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
    module.exit_json(
        changed=changed,
        rows=rows,
        csv=module.params["csv"],
        markdown=module.params["markdown"],
        counts=counts(rows),
        left_out=warnings,
    )


if __name__ == "__main__":
    main()
