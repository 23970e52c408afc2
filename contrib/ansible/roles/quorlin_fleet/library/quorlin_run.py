#!/usr/bin/python3
# Runs one step of the fleet's update on a Linux host and judges it by the
# outcome the program's events give.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_run
short_description: Run Quorlin's discovery, the fleet policy and the report update on a host, judged by their outcomes
description:
  - I(step=apply) runs C(quorlin /d), applies I(policy) to its report and, when
    the policy leaves anything to write, starts C(quorlin -s /u) on the edited
    report. Each run has its own events file, named by the playbook run's id,
    and is judged by the C(outcome) of its C(run.end) event, checked against
    the exit code. Discovery goes on with C(reported) and ends the step with
    C(no_adapters); the update succeeds with C(written) (changed) and
    C(nothing_selected). Every other end fails, with the outcome, the cause,
    the run's last events and the log's last lines. A policy that names an
    unknown component, action or key fails the step before anything runs.
  - The update runs in a process of its own, so that no connection's timeout
    and no end of Ansible's meets it. When it ends within I(wait) seconds the
    result is its end (C(finished)); else I(step=wait) later returns it once
    there is one.
  - The client key, when given, is written to a file that only the user
    running the program can read, passed as C(QUORLIN_CLIENT_KEY_FILE) and
    removed after the run; it is never on a command line.
  - With I(manifest), the files of I(dir) are compared with it first; when
    one differs or is missing, the module only returns C(needs_package).
    With I(bundle_sha256), the package archive I(bundle) is unpacked into
    I(dir) first and removed.
  - In check mode, discovery writes its report and events in a temporary
    folder that is removed, the policy is applied and nothing is written;
    C(writes) tells what would be.
  - The role's action plugin of the same name keeps the reports that come
    back (C(report_b64), C(update_b64)) in I(controller_folder) on the
    controller.
options:
  step:
    description:
      - C(apply) for discovery, the policy and the write's start; C(wait) for
        the end of a write that outlasted I(wait).
    type: str
    choices: [apply, wait]
    required: true
  program:
    description: The program's path on the host (apply).
    type: path
  dir:
    description: The program's folder; every run starts there (apply).
    type: path
  reports:
    description: The folder (made with mode 0700) for the reports, the events files and the key file.
    type: path
    required: true
  run_id:
    description: The id of the playbook run; the events file is C(<reports>/<run_id>-<step>.events.json).
    type: str
    required: true
  environment:
    description: Extra environment of the run.
    type: dict
    default: {}
  client_key:
    description: The management library's client key; empty for none.
    type: str
    default: ""
  log:
    description: The program's log, whose last lines a failure shows.
    type: path
    default: ""
  log_lines:
    description: How many of the log's last lines a failure shows.
    type: int
    default: 15
  event_lines:
    description: How many of the run's last events a failure shows.
    type: int
    default: 8
  bundle:
    description: The package archive on the host.
    type: path
    default: ""
  bundle_sha256:
    description: The archive's SHA-256; empty for no unpacking.
    type: str
    default: ""
  manifest:
    description: The SHA-256 of each file the program's folder must hold, by its path there.
    type: dict
    default: {}
  wait:
    description:
      - How many seconds to wait for the update's end once started; when it
        ends in that time the result is its end, as C(wait) would give it.
    type: float
    default: 0
  policy:
    description: The fleet policy (see the quorlin_policy module), applied to discovery's report on the host.
    type: dict
    default: {}
  controller_folder:
    description: Taken by the action plugin; the controller's folder for this host's reports.
    type: path
attributes:
  check_mode:
    support: full
    details: Discovery runs with its report in a temporary folder and the policy is applied; the update is not run.
author: Quorlin developers
"""

RETURN = r"""
exit_code:
  description: The program's exit code (absent when it could not be started).
  returned: when the program ran
  type: int
outcome:
  description: The run.end event's outcome.
  returned: always
  type: str
cause:
  description: The cause of a refused run.
  returned: always
  type: str
restart_required:
  description: Whether a flash tool run of the run succeeded, so that a restart is needed.
  returned: always
  type: bool
verdict:
  description: report, no_adapters, written or nothing_selected; null for a failure.
  returned: always
  type: str
report_b64:
  description: Discovery's report, base64, when it was written.
  returned: when written
  type: str
events:
  description: The events of the last run (the update's once it ran).
  returned: always
  type: list
step:
  description: The last step reached, discovery, policy or update; a failure's is where it failed.
  returned: always
  type: str
discovery_events:
  description: Discovery's events (on success they are in I(record)).
  returned: when a failure follows discovery
  type: list
writes:
  description: The items of the plan that are written (in check mode, would be).
  returned: when the policy was applied
  type: list
update_b64:
  description: The report the policy made, base64, as the update reads it.
  returned: when the policy was applied
  type: str
finished:
  description: False while the write goes on; step=wait gives its end.
  returned: always
  type: bool
needs_package:
  description: The program's folder differs from I(manifest); nothing was run.
  returned: when it differs
  type: bool
record:
  description: What the fleet's summary keeps of the host's run (status, step, verdict, outcome, restart_required, discovery's and the update's events, the plan of every item with its action before and after the policy).
  returned: success
  type: dict
"""

import base64
import hashlib
import json
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import time

from ansible.module_utils.basic import AnsibleModule

PROGRAM_NAME = {"discovery": "quorlin /d", "update": "quorlin -s /u"}
RUN_ID = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$")


def file_sha256(path: str) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def differs(manifest: dict, folder: str) -> list[str]:
    """The files of the manifest that the folder does not hold as listed."""
    found = []
    for name, sha256 in sorted(manifest.items()):
        try:
            if file_sha256(os.path.join(folder, *name.split("/"))) != sha256:
                found.append(name)
        except OSError:
            found.append(name)
    return found


def unpack(bundle: str, sha256: str, folder: str) -> None:
    """Unpacks the archive, every file replaced whole, and removes it."""
    if file_sha256(bundle) != sha256:
        raise ValueError("%s is not the package archive the controller sent (SHA-256 differs)" % bundle)
    os.makedirs(folder, exist_ok=True)
    with tarfile.open(bundle, "r:") as archive:
        for member in archive.getmembers():
            parts = member.name.split("/")
            if member.name.startswith("/") or ".." in parts or not (member.isfile() or member.isdir()):
                raise ValueError("%s: unexpected entry %r" % (bundle, member.name))
            target = os.path.join(folder, *parts)
            if member.isdir():
                os.makedirs(target, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".quorlin-unpack.")
            try:
                with os.fdopen(fd, "wb") as out, archive.extractfile(member) as src:
                    shutil.copyfileobj(src, out)
                os.chmod(tmp, member.mode & 0o755)
                os.replace(tmp, target)
            except BaseException:
                os.unlink(tmp)
                raise
    os.unlink(bundle)


def log_tail(path: str, count: int) -> list[str]:
    if not path or count <= 0:
        return []
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 64 * 1024))
            text = f.read().decode("utf-8", errors="replace")
    except OSError:
        return []
    return text.splitlines()[-count:]


def run_program(p: dict, check_mode: bool, outcome) -> dict:
    """One run of the program, judged; "failed" and "msg" say the verdict.
    outcome is the role's module_utils.quorlin_outcome."""
    from ansible.module_utils.quorlin_files import write_whole

    step = p["step"]
    result = dict(changed=False, step=step, outcome=None, cause=None, detail=None, restart_required=False, verdict=None, events=[])
    # Check mode leaves nothing on the host but what the program writes of
    # its own accord (its log, its folders).
    scratch = tempfile.mkdtemp(prefix="quorlin-check.") if check_mode else None
    folder = scratch or p["reports"]
    key_file = os.path.join(folder, "client.key")
    rc, output, lines, problem = None, "", [], None
    try:
        if not scratch:
            os.makedirs(folder, mode=0o700, exist_ok=True)
        report = os.path.join(folder, "discovery.xml" if step == "discovery" else "update.xml")
        events = os.path.join(folder, "%s-%s.events.json" % (p["run_id"], step))
        result["events_file"] = None if scratch else events
        if step == "update":
            write_whole(report, base64.b64decode(p["report_b64"]))
        env = dict(os.environ)
        env.update({str(k): str(v) for k, v in p["environment"].items()})
        env["QUORLIN_EVENTS"] = events
        if p["client_key"]:
            write_whole(key_file, (p["client_key"] + "\n").encode("utf-8"))
            env.pop("QUORLIN_CLIENT_KEY", None)
            env["QUORLIN_CLIENT_KEY_FILE"] = key_file
        argv = [p["program"], "/d", report] if step == "discovery" else [p["program"], "-s", "/u", report]
        try:
            start = os.path.getsize(events)
        except OSError:
            start = 0
        try:
            done = subprocess.run(argv, cwd=p["dir"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            rc, output = done.returncode, done.stdout.decode("utf-8", errors="replace")
        except OSError as e:
            problem = "the program could not be started: %s" % e
        try:
            with open(events, "rb") as f:
                f.seek(start)
                lines = outcome.read_events(f.read().decode("utf-8", errors="replace"))
        except OSError:
            pass
        found = outcome.judge(step, lines, rc)
        result.update(exit_code=rc, **outcome.result_fields(found, lines))
        if found["verdict"] == "report":
            with open(report, "rb") as f:
                result["report_b64"] = base64.b64encode(f.read()).decode("ascii")
    except OSError as e:
        found = {"verdict": None, "problem": str(e)}
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
        elif os.path.lexists(key_file):
            os.unlink(key_file)

    if found["verdict"] is None:
        problem = outcome.failure(problem, found, rc)
        result["events_tail"] = outcome.last_events(lines, p["event_lines"])
        result["log_tail"] = log_tail(p["log"], p["log_lines"])
        if not lines and output:
            result["output_tail"] = output.splitlines()[-p["log_lines"] :]
        result.update(failed=True, msg="%s failed: %s" % (PROGRAM_NAME[step], problem))
    else:
        result["changed"] = found["verdict"] == "written"
        result["msg"] = "%s: %s" % (PROGRAM_NAME[step], outcome.describe(found))
    return result


def detach(job: str, work) -> None:
    """Runs work() in a process of its own, apart from the connection and
    from this module's end, and stores what it returns in the file job."""
    from ansible.module_utils.quorlin_files import write_whole

    first = os.fork()
    if first:
        os.waitpid(first, 0)
        return
    try:
        os.setsid()
        if os.fork():
            os._exit(0)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.closerange(3, 65536)
        try:
            data = work()
        except BaseException as e:  # its end must be told, whatever it is
            data = dict(failed=True, msg="the update's runner stopped: %r" % e)
        write_whole(job, json.dumps(data).encode("utf-8"))
    finally:
        os._exit(0)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            step=dict(type="str", required=True, choices=["apply", "wait"]),
            program=dict(type="path", default=""),
            dir=dict(type="path", default=""),
            reports=dict(type="path", required=True),
            run_id=dict(type="str", required=True),
            environment=dict(type="dict", default={}),
            client_key=dict(type="str", default="", no_log=True),
            log=dict(type="path", default=""),
            log_lines=dict(type="int", default=15),
            event_lines=dict(type="int", default=8),
            bundle=dict(type="path", default=""),
            bundle_sha256=dict(type="str", default=""),
            manifest=dict(type="dict", default={}),
            wait=dict(type="float", default=0),
            policy=dict(type="dict", default={}),
        ),
        required_if=[("step", "apply", ("program", "dir"))],
        supports_check_mode=True,
    )
    # Here rather than at the top: a linter that checks the arguments loads
    # this file without the role's module_utils.
    from ansible.module_utils import quorlin_outcome
    from ansible.module_utils.quorlin_policy import PolicyError, apply_policy, check_policy

    p = module.params
    step = p["step"]
    if not RUN_ID.match(p["run_id"]):
        module.fail_json(msg="run_id must be letters, digits, '-', '_' and '.' only")
    job = os.path.join(p["reports"], "%s-update.result.json" % p["run_id"])

    def ended():
        """The update's end when it has one, as a module's result."""
        try:
            with open(job, "rb") as f:
                data = json.loads(f.read().decode("utf-8"))
        except FileNotFoundError:
            return None
        except (OSError, ValueError) as e:
            return dict(failed=True, step="update", msg="%s: %s" % (job, e))
        data["finished"] = True
        return data

    def finish(data):
        if data.pop("failed", False):
            module.fail_json(**data)
        module.exit_json(**data)

    def record(status, found, **more):
        """What the fleet keeps of the host's run for its summary."""
        return dict(status=status, step=found["step"], verdict=found["verdict"], outcome=found["outcome"], restart_required=found["restart_required"], **more)

    if step == "wait":
        if module.check_mode:
            module.exit_json(changed=False, skipped=True, finished=True, msg="the update does not run in check mode")
        data = ended()
        if data is None:
            module.exit_json(changed=False, finished=False, msg="the update is still running")
        if not data.get("failed"):
            data["record"] = record("done", data, update_events=data["events"])
        finish(data)

    # A policy that cannot be applied stops the host before anything runs.
    try:
        check_policy(p["policy"])
    except PolicyError as e:
        module.fail_json(step="policy", msg="the policy: %s" % e)

    result = dict(changed=False)
    if p["bundle_sha256"] and not module.check_mode:
        try:
            unpack(p["bundle"], p["bundle_sha256"].lower(), p["dir"])
        except (OSError, ValueError, tarfile.TarError) as e:
            module.fail_json(msg="the package could not be unpacked: %s" % e, step="discovery")
        result["changed"] = True
    elif p["manifest"] and not module.check_mode:
        result["package_differs"] = differs(p["manifest"], p["dir"])
        if result["package_differs"]:
            # The archive is sent into the folder next: a fresh host has none.
            try:
                os.makedirs(p["dir"], mode=0o755, exist_ok=True)
            except OSError as e:
                module.fail_json(msg="%s: %s" % (p["dir"], e), step="discovery")
            module.exit_json(needs_package=True, finished=True, step="discovery", msg="the program's folder differs from the package: %s" % ", ".join(result["package_differs"][:5]), **result)

    found = run_program(dict(p, step="discovery"), module.check_mode, quorlin_outcome)
    found["changed"] = found["changed"] or result["changed"]
    found["discovery_events"] = found["events"]
    found["finished"] = True
    if not found.get("failed"):
        found["record"] = record("done", found, discovery_events=found.pop("discovery_events"), update_events=[], plan=None)
    if found.get("failed") or found["verdict"] != "report":
        finish(found)
    try:
        out, items = apply_policy(base64.b64decode(found["report_b64"]), p["policy"])
    except (ValueError, PolicyError) as e:
        module.fail_json(step="policy", msg="the policy: %s" % e, changed=found["changed"], discovery_events=found["events"], report_b64=found["report_b64"])
    found.update(writes=[i for i in items if i["write"]], update_b64=base64.b64encode(out).decode("ascii"))
    found["record"]["plan"] = items
    if not found["writes"] or module.check_mode:
        finish(found)

    # A write of many minutes must meet no connection's timeout and no end
    # of Ansible's: it runs on its own, and a later step reads its end.
    try:
        os.makedirs(p["reports"], mode=0o700, exist_ok=True)
        if os.path.lexists(job):
            os.unlink(job)
    except OSError as e:
        module.fail_json(msg="%s: %s" % (p["reports"], e), step="update", discovery_events=found["events"], update_b64=found["update_b64"])
    detach(job, lambda: run_program(dict(p, step="update", report_b64=found["update_b64"]), False, quorlin_outcome))
    # What the host did up to the write, kept beside the write's own end.
    kept = {k: found[k] for k in ("report_b64", "writes", "update_b64")}
    kept["discovery_events"] = found["record"]["discovery_events"]
    # A short write is done before the next host's turn: no later look.
    deadline = time.monotonic() + p["wait"]
    while True:
        data = ended()
        if data is not None:
            data["changed"] = data.get("changed", False) or found["changed"]
            if not data.get("failed"):
                data["record"] = record("done", data, discovery_events=kept.pop("discovery_events"), update_events=data["events"], plan=items)
            finish(dict(data, **kept))
        if time.monotonic() >= deadline:
            break
        time.sleep(0.05)
    # Until a later look finds its end, the host counts as started.
    found["record"].update(status="started", step="update")
    kept.pop("discovery_events")
    module.exit_json(changed=found["changed"], started=True, finished=False, job=job, step="update", record=found["record"], **kept)


if __name__ == "__main__":
    main()
