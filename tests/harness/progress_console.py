#!/usr/bin/env python3
"""The progress line on an interactive console (Linux, a pseudo-terminal).

An upgrade (`/y`) of a lab of one legacy adapter runs with its first flash
tool held for 2.5 seconds, three times in the same folder, made afresh
each time:

1. standard output on a pipe: no progress text;
2. `-s` (no questions) on a pseudo-terminal: nothing on the console at all;
3. on a pseudo-terminal: the line appears (component, MAC, elapsed time,
   rewritten in place) and is erased; the bytes without it are the piped
   run's (with the terminal's "\\r\\n"), so the screen afterwards is the
   same, and the log, the journal and the events hold nothing of it.

    progress_console.py --bin BUILD/bin --lab LAB_FOLDER --package-script SCRIPT
"""
import argparse
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_scenario  # noqa: E402  (the harness's targets and lab building)

HOLD = 2.5  # seconds the first tool is held
RUN_LIMIT = 120
MAC = b"001F2B4C1A30"
# One drawing of the line: from the start of the line, up to the next "\r".
LINE = re.compile(rb"\r([^\r\n]*), MAC ([0-9A-F]{12}): (\d+):(\d\d) elapsed *(?=\r)")
ERASE = re.compile(rb"\r +\r")


def prepare(tmp, args, target):
    """The folder of a run, made afresh at the same place, so that every run
    sees the same paths."""
    shutil.rmtree(tmp, ignore_errors=True)
    work = os.path.join(tmp, "work")
    shutil.copytree(args.lab, work)
    shutil.copy2(args.package_script, work)
    for tool in target.tools:
        shutil.copy2(os.path.join(target.bin_dir, tool), work)
    run_scenario.build_memory_images(target, work)
    subprocess.run([sys.executable, os.path.basename(args.package_script)], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    drive = os.path.join(tmp, "drive")
    os.makedirs(drive)
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    for name in (target.program, target.library):
        shutil.copy2(os.path.join(target.bin_dir, name), bin_dir)
    release = os.path.join(tmp, "release")
    open(release, "w").close()
    env = dict(os.environ, ZORVI_SIM_LAB=os.path.join(work, "lab.ini"),
               ZORVI_SIM_JOURNAL=os.path.join(tmp, "journal"), ZORVI_SIM_HOLD=release,
               ZORVI_SIM_HOLD_LIMIT="120", QUORLIN_SYSTEM_DRIVE=drive,
               QUORLIN_EVENTS=os.path.join(tmp, "events.jsonl"))
    return work, env, release, [os.path.join(bin_dir, target.program)]


def release_after_hold(release, process):
    """Lets the held tool go HOLD seconds after it reached its hold."""
    deadline = time.monotonic() + RUN_LIMIT
    while not os.path.exists(release + ".held"):
        if process.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"the tool never reached its hold (exit {process.poll()})")
        time.sleep(0.02)
    time.sleep(HOLD)
    os.remove(release)


def run_piped(work, env, release, command):
    process = subprocess.Popen(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    release_after_hold(release, process)
    out, err = process.communicate(timeout=RUN_LIMIT)
    return process.returncode, out, err


def run_on_terminal(work, env, release, command):
    """Standard output and error on a pseudo-terminal; all it shows, as bytes."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                               stdout=terminal, stderr=terminal)
    os.close(terminal)
    shown = b""
    released = False
    held_file = release + ".held"
    deadline = time.monotonic() + RUN_LIMIT
    held_at = None
    while time.monotonic() < deadline:
        if not released:
            if held_at is None and os.path.exists(held_file):
                held_at = time.monotonic()
            if held_at is not None and time.monotonic() - held_at >= HOLD:
                os.remove(release)
                released = True
        if select.select([controller], [], [], 0.05)[0]:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal's last writer has gone
                break
            if not chunk:
                break
            shown += chunk
    os.close(controller)
    process.wait(timeout=RUN_LIMIT)
    if not released:
        sys.exit("the tool never reached its hold on the terminal")
    return process.returncode, shown


def leftovers(tmp):
    log = os.path.join(tmp, "drive", "mlwsystem", "log", "Quorlin.log")
    result = {}
    for name, path in (("log", log), ("journal", os.path.join(tmp, "journal"))):
        result[name] = open(path, "rb").read() if os.path.exists(path) else b""
    events = os.path.join(tmp, "events.jsonl")
    lines = open(events, "rb").read().splitlines() if os.path.exists(events) else []
    # the same run but for its id, times and process id
    result["events"] = [{k: v for k, v in json.loads(line).items()
                         if k not in ("run", "time", "pid", "seconds")} for line in lines]
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--lab", required=True, help="a lab of one legacy adapter")
    parser.add_argument("--package-script", required=True)
    args = parser.parse_args()
    target = run_scenario.Target("linux", os.path.abspath(args.bin), "")
    tmp = tempfile.mkdtemp(prefix="quorlin-progress-")
    failures = []

    work, env, release, command = prepare(tmp, args, target)
    code, piped, piped_err = run_piped(work, env, release, command + ["/y"])
    today = leftovers(tmp)
    if b"elapsed" in piped or b"elapsed" in piped_err:
        failures.append("progress text on a pipe\n")
    if not today["journal"]:
        failures.append("no tool ran: the lab is not what this test needs\n")

    work, env, release, command = prepare(tmp, args, target)
    silent_code, silent = run_on_terminal(work, env, release, command + ["-s"])
    if silent:
        failures.append(f"-s on a terminal shows {silent!r}\n")

    work, env, release, command = prepare(tmp, args, target)
    terminal_code, shown = run_on_terminal(work, env, release, command + ["/y"])
    drawn = LINE.findall(shown)
    # One group of drawings per tool that ran long enough, each counting
    # from 1 and erased once; a slow machine may draw for unheld tools too.
    groups = []
    for component, mac, minutes, seconds in drawn:
        elapsed = int(minutes) * 60 + int(seconds)
        if elapsed == 1:
            groups.append((component, []))
        if not groups or mac != MAC or elapsed != len(groups[-1][1]) + 1:
            failures.append(f"drawn out of turn: {component} {mac} {elapsed}\n")
            break
        groups[-1][1].append(elapsed)
    held = [ticks for component, ticks in groups if component == b"Boot Code"]
    if not held or len(held[0]) < 2:
        failures.append(f"the held tool's line was not drawn each second: {groups}\n")
    if len(ERASE.findall(shown)) != len(groups):
        failures.append(f"the line is erased {len(ERASE.findall(shown))} times, "
                        f"for {len(groups)} tools\n")
    # The line drawn and erased, and the terminal's own "\r\n": the rest is
    # what a pipe gets, so the screen afterwards is the same.
    without = ERASE.sub(b"", LINE.sub(b"", shown)).replace(b"\r\n", b"\n")
    if without != piped + piped_err:
        failures.append(f"the terminal without the line:\n{without!r}\nthe pipe:\n{piped!r}\n")
    if terminal_code != code:
        failures.append(f"exit code {terminal_code} on the terminal, {code} on a pipe\n")
    after = leftovers(tmp)
    for name in ("log", "journal", "events"):
        if after[name] != today[name]:
            failures.append(f"the {name} differs from the piped run's\n")

    if failures:
        sys.stdout.write(f"progress on the console (kept in {tmp}):\n" + "".join(failures))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
