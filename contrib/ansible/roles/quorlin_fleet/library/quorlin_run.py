#!/usr/bin/python3
# Runs one step of the fleet's update on a Linux host and judges it by the
# outcome the program's events give.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_run
short_description: Run Quorlin's discovery or report update on a host and judge its outcome
description:
  - Runs C(quorlin /d) (I(step=discovery)) or C(quorlin -s /u) (I(step=update))
    with its own events file, named by the playbook run's id, and judges the
    run by the C(outcome) of its C(run.end) event, checked against the exit
    code. Discovery goes on with C(reported) and C(no_adapters); the update
    succeeds with C(written) (changed) and C(nothing_selected). Every other
    end fails, with the outcome, the cause, the run's last events and the
    log's last lines.
  - The client key, when given, is written to a file that only the user
    running the program can read, passed as C(QUORLIN_CLIENT_KEY_FILE) and
    removed after the run; it is never on a command line.
  - With I(manifest), the files of I(dir) are compared with it first; when
    one differs or is missing, the module only returns C(needs_package).
    With I(bundle_sha256), the package archive I(bundle) is unpacked into
    I(dir) first and removed.
  - In check mode, discovery writes its report and events in a temporary
    folder that is removed; the report comes back in the result.
options:
  step:
    description: Which run.
    type: str
    choices: [discovery, update]
    required: true
  program:
    description: The program's path on the host.
    type: path
    required: true
  dir:
    description: The program's folder; every run starts there.
    type: path
    required: true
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
  report_b64:
    description: For the update, the report to write, base64.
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
attributes:
  check_mode:
    support: full
    details: Discovery runs with its report in a temporary folder; the update is not run.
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
  description: The events of the run.
  returned: always
  type: list
"""

import base64
import hashlib
import os
import shutil
import subprocess
import tarfile
import tempfile

from ansible.module_utils.basic import AnsibleModule

PROGRAM_NAME = {"discovery": "quorlin /d", "update": "quorlin -s /u"}


def file_sha256(path: str) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_text(path: str) -> str:
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return ""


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


def write_private(path: str, data: bytes, mode: int = 0o600) -> None:
    """A new file, made with its mode from the start (never readable by
    others on its way), that replaces the old one whole."""
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".quorlin.")
    try:
        os.fchmod(fd, mode)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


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


def main():
    module = AnsibleModule(
        argument_spec=dict(
            step=dict(type="str", required=True, choices=["discovery", "update"]),
            program=dict(type="path", required=True),
            dir=dict(type="path", required=True),
            reports=dict(type="path", required=True),
            run_id=dict(type="str", required=True),
            environment=dict(type="dict", default={}),
            client_key=dict(type="str", default="", no_log=True),
            report_b64=dict(type="str", default=""),
            log=dict(type="path", default=""),
            log_lines=dict(type="int", default=15),
            event_lines=dict(type="int", default=8),
            bundle=dict(type="path", default=""),
            bundle_sha256=dict(type="str", default=""),
            manifest=dict(type="dict", default={}),
        ),
        supports_check_mode=True,
    )
    # Here rather than at the top: a linter that checks the arguments loads
    # this file without the role's module_utils.
    from ansible.module_utils.quorlin_outcome import describe, judge, last_events, read_events

    p = module.params
    step = p["step"]
    if module.check_mode and step == "update":
        module.exit_json(changed=False, skipped=True, msg="the update does not run in check mode")
    run_id = "".join(c for c in p["run_id"] if c.isalnum() or c in "-_.")
    if not run_id or run_id != p["run_id"]:
        module.fail_json(msg="run_id must be letters, digits, '-', '_' and '.' only")
    result = dict(changed=False, step=step, outcome=None, cause=None, detail=None, restart_required=False, verdict=None, events=[])

    if p["bundle_sha256"] and not module.check_mode:
        try:
            unpack(p["bundle"], p["bundle_sha256"].lower(), p["dir"])
        except (OSError, ValueError, tarfile.TarError) as e:
            module.fail_json(msg="the package could not be unpacked: %s" % e, **result)
        result["changed"] = True
    elif p["manifest"] and not module.check_mode:
        result["package_differs"] = differs(p["manifest"], p["dir"])
        if result["package_differs"]:
            module.exit_json(needs_package=True, msg="the program's folder differs from the package: %s" % ", ".join(result["package_differs"][:5]), **result)

    # Check mode leaves nothing on the host but what the program writes of
    # its own accord (its log, its folders).
    scratch = tempfile.mkdtemp(prefix="quorlin-check.") if module.check_mode else None
    folder = scratch or p["reports"]
    key_file = os.path.join(folder, "client.key")
    try:
        if not scratch:
            os.makedirs(folder, mode=0o700, exist_ok=True)
        report = os.path.join(folder, "discovery.xml" if step == "discovery" else "update.xml")
        events = os.path.join(folder, "%s-%s.events.json" % (run_id, step))
        result["events_file"] = None if scratch else events
        if step == "update":
            write_private(report, base64.b64decode(p["report_b64"]))
        env = dict(os.environ)
        env.update({str(k): str(v) for k, v in p["environment"].items()})
        env["QUORLIN_EVENTS"] = events
        if p["client_key"]:
            write_private(key_file, (p["client_key"] + "\n").encode("utf-8"))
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
            rc, output = None, ""
            result["problem"] = "the program could not be started: %s" % e
        try:
            with open(events, "rb") as f:
                f.seek(start)
                lines = read_events(f.read().decode("utf-8", errors="replace"))
        except OSError:
            lines = []
        found = judge(step, lines, rc)
        result.update(
            exit_code=rc,
            outcome=found["outcome"],
            cause=found["cause"],
            detail=found["detail"],
            restart_required=found["restart_required"],
            verdict=found["verdict"],
            program_run=found["run"],
            events=[line for line in lines if line.get("run") == found["run"]],
        )
        if found["verdict"] == "report":
            with open(report, "rb") as f:
                result["report_b64"] = base64.b64encode(f.read()).decode("ascii")
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
        elif os.path.lexists(key_file):
            os.unlink(key_file)

    if found["verdict"] is None:
        problem = result.get("problem") or found["problem"]
        if rc is not None:
            problem += "; exit code %s" % rc
        result["events_tail"] = last_events(lines, p["event_lines"])
        result["log_tail"] = log_tail(p["log"], p["log_lines"])
        if not lines and output:
            result["output_tail"] = output.splitlines()[-p["log_lines"]:]
        module.fail_json(msg="%s failed: %s" % (PROGRAM_NAME[step], problem), **result)
    result["changed"] = result["changed"] or found["verdict"] == "written"
    result["msg"] = "%s: %s" % (PROGRAM_NAME[step], describe(found))
    module.exit_json(**result)


if __name__ == "__main__":
    main()
