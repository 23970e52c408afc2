#!/usr/bin/python3
# Judges a Quorlin run by the events it wrote, on the controller: for hosts
# that cannot run the role's own module (Windows).

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_outcome
short_description: Judge a Quorlin run by the outcome of its events
description:
  - Runs on the controller. Reads the events file of one run (as fetched
    from the host, base64) and judges the run as M(quorlin_run) does, by
    the outcome of its C(run.end) checked against the exit code.
options:
  step:
    description: Which run.
    type: str
    choices: [discovery, update]
    required: true
  rc:
    description: The program's exit code; absent when it could not be started.
    type: int
  events_b64:
    description: The run's events file, base64; empty when there is none.
    type: str
    default: ""
  report_b64:
    description: Discovery's report, base64, passed on when the run wrote it.
    type: str
    default: ""
  start_error:
    description: Why the program could not be started, if it could not.
    type: str
    default: ""
  event_lines:
    description: How many of the run's last events a failure shows.
    type: int
    default: 8
author: Quorlin developers
"""

RETURN = r"""
verdict:
  description: report, no_adapters, written or nothing_selected; null for a failure.
  returned: always
  type: str
"""

import base64

from ansible.module_utils.basic import AnsibleModule

PROGRAM_NAME = {"discovery": "Quorlin.exe /d", "update": "Quorlin.exe -s /u"}


def main():
    module = AnsibleModule(
        argument_spec=dict(
            step=dict(type="str", required=True, choices=["discovery", "update"]),
            rc=dict(type="int"),
            events_b64=dict(type="str", default=""),
            report_b64=dict(type="str", default=""),
            start_error=dict(type="str", default=""),
            event_lines=dict(type="int", default=8),
        ),
        supports_check_mode=True,
    )
    # Here rather than at the top: a linter that checks the arguments loads
    # this file without the role's module_utils.
    from ansible.module_utils.quorlin_outcome import describe, failure, judge, last_events, read_events, result_fields

    p = module.params
    lines = read_events(base64.b64decode(p["events_b64"]).decode("utf-8", errors="replace"))
    found = judge(p["step"], lines, p["rc"])
    result = dict(changed=found["verdict"] == "written", step=p["step"], exit_code=p["rc"], **result_fields(found, lines))
    if found["verdict"] == "report":
        result["report_b64"] = p["report_b64"]
    if found["verdict"] is None:
        problem = failure(p["start_error"], found, p["rc"])
        result["events_tail"] = last_events(lines, p["event_lines"])
        module.fail_json(msg="%s failed: %s" % (PROGRAM_NAME[p["step"]], problem), **result)
    result["msg"] = "%s: %s" % (PROGRAM_NAME[p["step"]], describe(found))
    module.exit_json(**result)


if __name__ == "__main__":
    main()
