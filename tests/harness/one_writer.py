#!/usr/bin/env python3
"""One writer at a time: while a silent upgrade's flash tool is held, a second
silent upgrade, a restore and a report-driven update refuse with exit code 3
and write nothing, -c, check-only and discovery run as usual, and after the release the first run completes
with its tool runs in one piece. Run by CTest for each target, like the
scenarios:

    one_writer.py --target linux|windows --bin BUILD/bin --lab LAB_FOLDER

With `--case killed`: the first writer is killed (SIGKILL; under Wine the
process ends as from the Task Manager) while its tool is held; the tool
keeps the lock, so a second writer refuses until the tool has ended, and
then writes.

With `--case other_user` (Linux): the lock file is root's alone. A writer
makes it with mode 0600 whatever the umask, and brings one left with mode
0644 back to 0600; then a process of another user (nobody, dropped to as
runuser does) cannot open it, and a writer started while that process
waits, holding whatever it could take, runs normally.
"""
import argparse
import errno
import itertools
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_scenario  # noqa: E402  (the harness's targets and lab building)

REFUSAL = b"Another copy of Quorlin is writing firmware. Try again when it has finished."
WAIT_LIMIT = 60  # seconds for the held tool to show up


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=("linux", "windows"), required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--lab", required=True, help="a lab of one legacy adapter")
    parser.add_argument("--package-script", required=True)
    parser.add_argument("--wineprefix", default=os.environ.get("WINEPREFIX", ""))
    parser.add_argument("--case", choices=("together", "killed", "other_user"),
                        default="together")
    args = parser.parse_args()
    target = run_scenario.Target(args.target, os.path.abspath(args.bin), args.wineprefix)

    tmp = tempfile.mkdtemp(prefix="quorlin-one-writer-")
    work = os.path.join(tmp, "work")
    shutil.copytree(args.lab, work)
    shutil.copy2(args.package_script, work)
    for tool in target.tools:
        shutil.copy2(os.path.join(target.bin_dir, tool), work)
    run_scenario.build_memory_images(target, work)
    subprocess.run([sys.executable, os.path.basename(args.package_script)], cwd=work, check=True)
    drive = target.drive_folder(tmp)
    if target.windows:
        shutil.rmtree(os.path.join(drive, "mlwsystem"), ignore_errors=True)
    else:
        os.makedirs(drive)
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    shutil.copy2(os.path.join(target.bin_dir, target.program), bin_dir)
    shutil.copy2(os.path.join(target.bin_dir, target.library), bin_dir)

    release = os.path.join(work, "release")
    open(release, "w").close()
    journal = os.path.join(tmp, "journal")
    env = dict(os.environ, ZORVI_SIM_LAB=target.host_path(os.path.join(work, "lab.ini")),
               ZORVI_SIM_JOURNAL=target.host_path(journal),
               ZORVI_SIM_HOLD=target.host_path(release), ZORVI_SIM_HOLD_LIMIT="120")
    if target.windows:
        env.update(WINEPREFIX=target.wineprefix, WINEDEBUG="-all")
    else:
        env["QUORLIN_SYSTEM_DRIVE"] = drive
    program = os.path.join(bin_dir, target.program)
    prefix = ["wine", program] if target.windows else [program]

    runs = itertools.count(1)

    def run(*words):
        # Nothing held in the second runs: they must not reach a tool. How
        # each ended is read from its own events: `end`, its run.end.
        quiet = dict(env)
        quiet.pop("ZORVI_SIM_HOLD")
        events = os.path.join(work, f"events_{next(runs)}.jsonl")
        quiet["QUORLIN_EVENTS"] = target.host_path(events)
        result = subprocess.run(prefix + list(words), cwd=work, env=quiet,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        result.end = run_end(events)
        return result

    if args.case == "killed":
        return killed_writer(target, tmp, work, drive, prefix, env, release, journal, run)
    if args.case == "other_user":
        return other_user(tmp, drive, run)

    failures = []
    # A report to update from, made before anyone writes.
    if run("/d", "report.xml").returncode != 1:
        sys.exit("/d could not make the report for /u")
    first = subprocess.Popen(prefix + ["-s"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        wait_for_hold(first, release)
        journal_before = open(journal, "rb").read() if os.path.exists(journal) else b""

        log = os.path.join(drive, "mlwsystem", "log", "Quorlin.log")
        # the run's last event names the refusal's cause (or the outcome)
        for words, code, ending in (
                (["-s"], 3, "another_writer"), (["-s", "-f"], 3, "another_writer"),
                (["-p"], 3, "another_writer"), (["/u", "report.xml"], 3, "another_writer"),
                (["-c"], 1, "shown"), (["/n"], 4, "recommended"),
                (["/d", "during.xml"], 1, "reported")):
            refusals = open(log, "rb").read().count(REFUSAL)
            result = run(*words)
            refused = refused_by_writer(result)
            if (result.end.get("cause") or result.end.get("outcome")) != ending:
                failures.append(f"{' '.join(words)} while another writes: run.end {result.end}, "
                                f"expected {ending}\n")
            # The refusal's line: on the console, and in the log (silent runs
            # say it there only).
            logged = open(log, "rb").read().count(REFUSAL) > refusals
            if logged != refused or (refused != (REFUSAL in result.stdout) and "-s" not in words):
                failures.append(f"{' '.join(words)}: the refusal's line is not where it belongs\n")
            if result.returncode != code or refused != (code == 3):
                failures.append(f"{' '.join(words)} while another writes: exit "
                                f"{result.returncode}, expected {code}; refused: {refused}\n"
                                f"{result.stdout.decode(errors='replace')}")
        journal_during = open(journal, "rb").read() if os.path.exists(journal) else b""
        if journal_during != journal_before:
            failures.append("a tool ran while the first writer was held:\n"
                            + journal_during[len(journal_before):].decode(errors="replace"))
    finally:
        os.remove(release)
        out, err = first.communicate(timeout=180)
    if first.returncode != 2:
        failures.append(f"the first run ended with {first.returncode}, expected 2\n"
                        f"{out.decode(errors='replace')}{err.decode(errors='replace')}")
    records = open(journal, "rb").read().decode(errors="replace").split("end\n")
    runs = [r for r in records if r.strip()]
    if len(runs) != 3:
        failures.append(f"expected the first run's 3 tool runs in the journal, found {len(runs)}")

    if failures:
        sys.stdout.write(f"one writer on {target.name} (kept in {tmp}):\n" + "".join(failures))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


# Run as another user: tries to open the lock file for reading (flock needs
# no more) and to lock it; says what came of it on one line, then keeps what
# it took until its input ends.
HOLDER = """
import fcntl, os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    print("held", flush=True)
except OSError as error:
    print("refused", os.strerror(error.errno), flush=True)
sys.stdin.read()
"""


def other_user(tmp, drive, run):
    failures = []
    lock_file = os.path.join(drive, "mlwsystem", "quorlin.lock")

    def mode():
        info = os.lstat(lock_file)
        return f"{info.st_mode & 0o7777:04o} uid {info.st_uid}"

    def writer(label, umask):
        # Writes every component, the same versions again after the first
        # (run() drops the hold), and ends with 2.
        old = os.umask(umask)
        try:
            result = run("-s", "-f")
        finally:
            os.umask(old)
        if result.returncode != 2 or result.end.get("outcome") != "written":
            failures.append(f"{label}: the writer ended with {result.returncode}, expected 2; "
                            f"run.end {result.end}\n")
        if mode() != "0600 uid 0":
            failures.append(f"{label}: the lock file is {mode()}, expected 0600 uid 0\n")

    # Made by the first writer, even where the umask would leave less or more.
    writer("made with umask 0277", 0o277)
    # A lock file an earlier version left, readable by all.
    os.chmod(lock_file, 0o644)
    writer("left with mode 0644", 0o022)

    # nobody must reach the file but for its own mode.
    for folder in (tmp, drive):
        os.chmod(folder, 0o755)
    account = pwd.getpwnam("nobody")
    holder = subprocess.Popen(
        ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--clear-groups",
         "--", sys.executable, "-c", HOLDER, lock_file],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        said = holder.stdout.readline().decode(errors="replace").strip()
        expected = "refused " + os.strerror(errno.EACCES)
        if said != expected:
            failures.append(f"nobody's try on the lock file: {said!r}, expected {expected!r}\n")
        writer("while nobody tried", 0o022)
    finally:
        _, complaint = holder.communicate(timeout=60)
    if complaint:
        failures.append("nobody's try: " + complaint.decode(errors="replace"))

    if failures:
        sys.stdout.write(f"lock file of another user (kept in {tmp}):\n" + "".join(failures))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


def read_journal(journal):
    return open(journal, "rb").read() if os.path.exists(journal) else b""


def held_tools(release):
    """The flash tool processes held by this test's release file: those whose
    environment names it (under Wine too, where each Windows process is a
    host process with the Windows environment)."""
    marker = os.fsencode("ZORVI_SIM_HOLD=" + release)
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if marker in environ and (b"torvel" in cmdline or b"marnel" in cmdline):
            pids.append(int(entry))
    return pids


def wait_for_hold(first, release):
    """Waits until the first run's flash tool has reached its hold."""
    deadline = time.monotonic() + WAIT_LIMIT
    while not os.path.exists(release + ".held"):
        if first.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"the first run's tool never reached its hold (exit {first.poll()})")
        time.sleep(0.02)


def run_end(events):
    """A run's run.end, its last event; {} when it left none."""
    try:
        with open(events, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return {}
    return json.loads(lines[-1]) if lines else {}


def refused_by_writer(result):
    return result.end.get("outcome") == "refused" and result.end.get("cause") == "another_writer"


def killed_writer(target, tmp, work, drive, prefix, env, release, journal, run):
    failures = []
    # No pipes to the first run: under Wine a tool it starts could keep one
    # open, and nothing of it is read.
    first = subprocess.Popen(prefix + ["-s"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    hold = target.host_path(release)
    try:
        wait_for_hold(first, release)
        tools = held_tools(hold)
        if not tools:
            sys.exit("the held tool's process cannot be found")
        if not target.windows:
            # The tool gets the lock and nothing else of the program's.
            lock_file = os.path.join(drive, "mlwsystem", "quorlin.lock")
            for pid in tools:
                fds = {int(fd): os.readlink(f"/proc/{pid}/fd/{fd}")
                       for fd in os.listdir(f"/proc/{pid}/fd")}
                # The tool's own hold marker, seen before the tool has closed
                # it, is none of the program's.
                fds = {fd: path for fd, path in fds.items() if path != release + ".held"}
                wanted = {0: "/dev/null", 1: "/dev/null", 2: "/dev/null", 3: lock_file}
                if fds != wanted:
                    failures.append(f"the tool's descriptors are {fds}, expected {wanted}\n")
        first.kill()
        first.wait(timeout=60)
        journal_before = read_journal(journal)
        for words in (["-s"], ["-p"]):
            result = run(*words)
            refused = refused_by_writer(result)
            if result.returncode != 3 or not refused:
                failures.append(f"{' '.join(words)} while the killed writer's tool runs: exit "
                                f"{result.returncode}, expected 3; refused: {refused}\n"
                                f"{result.stdout.decode(errors='replace')}")
        if not held_tools(hold):
            failures.append("the held tool ended before its release\n")
        if read_journal(journal) != journal_before:
            failures.append("a tool ran while the killed writer's tool held the lock:\n"
                            + read_journal(journal)[len(journal_before):].decode(errors="replace"))
    finally:
        if os.path.exists(release):
            os.remove(release)
        if first.poll() is None:
            first.kill()
            first.wait()
    # The tool was never killed: it ends of itself, having written.
    deadline = time.monotonic() + WAIT_LIMIT
    while held_tools(hold):
        if time.monotonic() > deadline:
            sys.exit("the released tool did not end")
        time.sleep(0.05)
    held_record = read_journal(journal)[len(journal_before):]
    if held_record.count(b"end\n") != 1 or b"exit 0\n" not in held_record:
        failures.append("the held tool did not finish its write:\n"
                        + held_record.decode(errors="replace"))
    result = run("-s")
    after = read_journal(journal)[len(journal_before) + len(held_record):]
    if result.returncode != 2 or after.count(b"end\n") < 1:
        failures.append(f"-s after the tool ended: exit {result.returncode}, expected 2, "
                        f"with tool runs:\n{after.decode(errors='replace')}")

    if failures:
        sys.stdout.write(f"killed writer on {target.name} (kept in {tmp}):\n" + "".join(failures))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
