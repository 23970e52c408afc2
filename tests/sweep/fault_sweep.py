#!/usr/bin/env python3
"""Fault sweeps over the whole program, on the sanitizer build.

  library: every mode, on one machine with an adapter of each family and
      kind, with the N-th call of each management library operation failing,
      once and from N on, for every N the run reaches.
  tools: every exit code class of the flash tools at every step position.

Each run must end by itself (a time limit per run) with an exit code and a
closing message of its mode's row of the exit code table, leave no sanitizer
report, write nothing the unfaulted run does not write, and leave a log that
ends with the run's last message. See tests/sweep/README.md.

    fault_sweep.py --sweep library|tools --bin BUILD/bin --tools BUILD/lab/plain_tools
                   [--jobs N] [--table FILE] [--mode NAME ...]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import run_scenario  # noqa: E402  (the harness's target and memory image building)

DEMO = os.path.join(ROOT, "examples", "demo")
AGENTS = os.path.join(ROOT, "tests", "scenarios", "upgrade", "labs", "agents")
ADD_ON = os.path.join(HERE, "lab")

RUN_LIMIT = 60  # seconds: a run that takes longer hangs
STATUS = 0xBAD0  # what a faulted operation answers
ANSWERS_YES = b"y\n" * 200
ANSWERS_NO = b"n\n" * 200
REPORT = "report.xml"
KEEP_FAILED = 20  # failing runs whose folders are kept

SANITIZER_OPTIONS = {
    "ASAN_OPTIONS": "halt_on_error=1:exitcode=86",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=86",
}
SANITIZER_REPORT = re.compile(rb"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:")

# --- The exit code table ----------------------------------------------------
# Each mode's rows: exit code and the message that closes the run, a pattern
# the end of the log must match (None: the mode's own last line, or none).

LIBRARY_ROWS = [
    (3, r"Unsupported ZORVI version \d+\.\d+\.\d+\.\r?\nExpect ZORVI version 7\.5\.6 or later\."),
    (0, r"ZorviInitializeEx\(\) failed \d+"),
]
NO_ADAPTER = r"No supported network adapters for firmware upgrade\."
COMPLETE = r"NIC firmware update complete\."
NOTHING_SELECTED = r"No firmware is selected for update\."
UPGRADE_ROWS = LIBRARY_ROWS + [
    (3, NO_ADAPTER),
    (0, r"NIC firmware update completed with errors\. "),
    (2, COMPLETE),
    (3, NOTHING_SELECTED),
]
CHECK_ONLY_ROWS = UPGRADE_ROWS + [
    (4, r"NIC firmware update is recommended\.\r?"),
    (6, r"NIC firmware update is not recommended\.\r?"),
    (5, r"NIC firmware update is not recommended\.\r?"),
]
RESTORE_ROWS = UPGRADE_ROWS + [
    (2, r"No images have been saved for firmware restore "),
]
DISPLAY_ROWS = LIBRARY_ROWS + [
    (3, NO_ADAPTER),
    (0, r"NIC firmware discovery completed with errors\. "),
    (1, None),  # the screen's last line
]
DISCOVERY_ROWS = LIBRARY_ROWS + [
    (3, None),
    (1, r"Successfully generated NIC discovery report to \S+\n\."),
    (0, r"Failed to generate NIC discovery report to \S+\n\."),
]
REPORT_UPDATE_ROWS = [
    (0, r"NIC firmware update completed with errors\. "),
    (2, COMPLETE),
    (3, None),
]


class Mode:
    def __init__(self, name, args, rows, stdin=b"", writes=True, base="machine"):
        self.name = name
        self.args = args
        self.rows = rows
        self.stdin = stdin
        self.writes = writes  # False: no tool may run at all
        self.base = base  # the state the run starts from (Machine.bases)

    @property
    def silent(self):
        return "-s" in self.args


MODES = [
    Mode("-c", ["-c"], DISPLAY_ROWS, writes=False),
    Mode("interactive, y", [], UPGRADE_ROWS, stdin=ANSWERS_YES),
    Mode("interactive, n", [], UPGRADE_ROWS, stdin=ANSWERS_NO, writes=False),
    Mode("-s", ["-s"], UPGRADE_ROWS),
    Mode("-s -f", ["-s", "-f"], UPGRADE_ROWS),
    Mode("/n", ["/n"], CHECK_ONLY_ROWS, writes=False),
    Mode("-p", ["-p"], RESTORE_ROWS, stdin=ANSWERS_YES, base="upgraded"),
    Mode("/d", ["/d", REPORT], DISCOVERY_ROWS, writes=False),
    Mode("/u", ["/u", REPORT], REPORT_UPDATE_ROWS, base="reported"),
]


# --- The machine --------------------------------------------------------------

def tool_wrapper(real, rule):
    """The tool, after `rule` (shell: a fault of the tool sweep)."""
    return f'#!/bin/sh\n{rule}exec "{real}" "$@"\n'


class Machine:
    """The demo machine with the adapters of tests/sweep/lab added, and the
    states runs start from: as built ("machine"), after an unfaulted `-s -f`
    with its backups ("upgraded"), with the unfaulted /d report ("reported")."""

    def __init__(self, target, tools_dir, tmp):
        self.target = target
        self.tools_dir = tools_dir
        self.tmp = tmp
        self.bases = {}
        base = os.path.join(tmp, "base-machine")
        work = os.path.join(base, "work")
        shutil.copytree(DEMO, work)
        for name in ("mf4_clp.nvimg", "mf4_iscsi.nvimg"):
            shutil.copy2(os.path.join(AGENTS, name), work)
        for name, added in (("lab.ini", "adapters.ini"),
                            ("package_images.txt", "package_images.txt")):
            with open(os.path.join(ADD_ON, added)) as f:
                text = f.read()
            with open(os.path.join(work, name), "a") as f:
                f.write(text)
        catalogue = os.path.join(work, "nic_fw", "NICFWData.xml")
        with open(catalogue) as f:
            text = f.read()
        with open(os.path.join(ADD_ON, "catalogue.xml")) as f:
            rows = f.read()
        end = text.rindex("</nic_fw_package>")
        with open(catalogue, "w") as f:
            f.write(text[:end] + rows + text[end:])
        run_scenario.build_memory_images(target, work)
        subprocess.run([sys.executable, "make_package_images.py"], cwd=work, check=True)
        os.makedirs(os.path.join(base, "drive"))
        self.bases["machine"] = base

    def add_base(self, name, mode):
        """A state left by an unfaulted run of `mode` (the log cleared)."""
        run = self.run(mode)
        if run.code not in {row[0] for row in mode.rows} or run.code == 0:
            sys.exit(f"the unfaulted {mode.name} run for the {name} state failed "
                     f"(exit {run.code}, kept in {run.folder}):\n{run.stdout.decode(errors='replace')}")
        log = os.path.join(run.folder, "drive", "mlwsystem", "log", "Quorlin.log")
        os.remove(log)
        for name_ in ("journal", "stats"):
            path = os.path.join(run.folder, name_)
            if os.path.exists(path):
                os.remove(path)
        self.bases[name] = run.folder

    def run(self, mode, fault="", adapter_lines=(), tool_rules=None, missing=()):
        """One run of the program in a fresh copy of its mode's base state;
        its folder stays until the caller calls `forget`. `adapter_lines`:
        (MAC, lab line) to add to that adapter's section."""
        folder = tempfile.mkdtemp(prefix="run-", dir=self.tmp)
        shutil.rmtree(folder)
        shutil.copytree(self.bases[mode.base], folder, symlinks=True)
        work = os.path.join(folder, "work")
        lab_path = os.path.join(work, "lab.ini")
        with open(lab_path) as f:
            lab = f.read()
        for mac, line in adapter_lines:
            anchor = f"\nmac = {mac}\n"
            if lab.count(anchor) != 1:
                sys.exit(f"no single adapter with mac {mac} in the sweep's lab")
            lab = lab.replace(anchor, anchor + line + "\n")
        if fault:
            lab += "\n[faults]\n" + fault + "\n"
        with open(lab_path, "w") as f:
            f.write(lab)
        for tool in self.target.tools:
            real = os.path.join(self.tools_dir, tool)
            path = os.path.join(work, tool)
            if os.path.exists(path):
                os.remove(path)  # a base state's
            if tool in missing:
                continue
            if tool in (tool_rules or {}):
                with open(path, "w") as f:
                    f.write(tool_wrapper(real, tool_rules[tool]))
                os.chmod(path, 0o755)
            else:
                shutil.copy2(real, path)
        env = dict(os.environ, ZORVI_SIM_LAB=os.path.join(work, "lab.ini"),
                   ZORVI_SIM_JOURNAL=os.path.join(folder, "journal"),
                   ZORVI_SIM_STATS=os.path.join(folder, "stats"),
                   QUORLIN_SYSTEM_DRIVE=os.path.join(folder, "drive"))
        for name, value in SANITIZER_OPTIONS.items():
            env.setdefault(name, value)
        for name in ("ZORVI_SIM_HOLD", "QUORLIN_CLIENT_KEY", "QUORLIN_CLIENT_KEY_FILE"):
            env.pop(name, None)
        run = Run(mode, fault, folder)
        started = time.monotonic()
        process = subprocess.Popen([os.path.join(self.target.bin_dir, self.target.program)]
                                   + mode.args, cwd=work, env=env, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            run.stdout, run.stderr = process.communicate(mode.stdin, timeout=RUN_LIMIT)
            run.code = process.returncode
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            run.stdout, run.stderr = process.communicate()
            run.code = None
        run.seconds = time.monotonic() - started
        run.collect()
        return run


class Run:
    def __init__(self, mode, fault, folder):
        self.mode = mode
        self.fault = fault
        self.folder = folder
        self.code = None
        self.stdout = self.stderr = b""
        self.log = b""
        self.journal = []
        self.calls = {}

    def collect(self):
        log = os.path.join(self.folder, "drive", "mlwsystem", "log", "Quorlin.log")
        if os.path.exists(log):
            with open(log, "rb") as f:
                self.log = f.read()
        self.journal = read_journal(os.path.join(self.folder, "journal"))
        stats = os.path.join(self.folder, "stats")
        if os.path.exists(stats):
            with open(stats) as f:
                for line in f:
                    words = line.split()
                    if words[0] == "op":
                        self.calls[words[1]] = int(words[3])

    def forget(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def describe(self):
        return f"{self.mode.name}" + (f" with '{self.fault}'" if self.fault else "")


def read_journal(path):
    """The tool runs, each a list of its words and its exit code."""
    runs = []
    if not os.path.exists(path):
        return runs
    words, tool, code = [], None, None
    with open(path, "rb") as f:
        for line in f.read().decode("latin-1").split("\n"):
            key, _, value = line.partition(" ")
            if key == "run":
                words, tool, code = [], value, None
            elif key == "word":
                words.append(value)
            elif key == "exit":
                code = int(value)
            elif key == "end":
                runs.append((tool, words, code))
    return runs


def write_of(record):
    """What a tool run writes: the tool and its words without the backup path
    (named after the installed versions, in the run's own folder) and the log
    redirection; for a restore, the backup's name."""
    tool, words, _ = record
    if len(words) > 1 and words[1] == "upgrade":
        image = next((i for i, w in enumerate(words) if i > 1 and not w.startswith("-")),
                     len(words))
        return (tool,) + tuple(words[:image + 1])
    if len(words) > 1 and words[1] == "restorenvram":
        return (tool,) + tuple(words[:2]) + (os.path.basename(words[2]),)
    return (tool,) + tuple(w for w in words if w not in (">>", "2>&1"))


# --- Checks -----------------------------------------------------------------

def last_line(text):
    lines = [line for line in text.replace(b"\r", b"").split(b"\n") if line.strip()]
    return lines[-1].decode("latin-1") if lines else ""


def closing_row(run):
    """The row of the mode's table that the run's exit code and log end
    match, or None."""
    log = run.log.decode("latin-1")
    for code, pattern in run.mode.rows:
        if code == run.code and (pattern is None or re.search(pattern + r"\s*$", log)):
            return (code, pattern)
    return None


def last_shown_in_log(run):
    """The log's last line that the console shows too: after the run's last
    message the log may hold only lines of its own (the log-only messages)."""
    shown = {line.strip() for line in run.stdout.decode("latin-1").replace("\r", "").split("\n")}
    shown.discard("")
    for line in reversed(run.log.decode("latin-1").replace("\r", "").split("\n")):
        if line.strip() in shown:
            return line.strip()
    return ""


def check(run, allowed_writes):
    """What is wrong with a run, as a list of texts (empty: nothing)."""
    problems = []
    if run.code is None:
        problems.append(f"no end within {RUN_LIMIT} s (killed)")
        return problems
    if SANITIZER_REPORT.search(run.stderr):
        problems.append("a sanitizer report:\n" + run.stderr.decode(errors="replace")[-3000:])
    row = closing_row(run)
    if row is None:
        problems.append(f"exit {run.code} with the log ending '{last_line(run.log)}' is no row "
                        f"of the table of {run.mode.name}")
    if run.mode.silent:
        if run.stdout:
            problems.append("console output in a silent run")
    elif last_shown_in_log(run) != last_line(run.stdout).strip():
        problems.append(f"the console ends '{last_line(run.stdout)}', the log's last line of "
                        f"the console is '{last_shown_in_log(run)}'")
    for record in run.journal:
        if not run.mode.writes or write_of(record) not in allowed_writes:
            problems.append("a write the unfaulted run does not make: " + " ".join(record[1]))
    # "Complete" only after tool runs that all succeeded; nothing selected,
    # nothing run.
    if row is not None and row[1] == COMPLETE:
        failed = [r for r in run.journal
                  if r[2] not in ((0,) if r[1][1:2] == ["restorenvram"] else (0, 35, 95))]
        if not run.journal or failed:
            problems.append("complete, after " + (f"a failed tool run: {' '.join(failed[0][1])}"
                                                  if failed else "no tool run"))
    if row is not None and row[1] in (NOTHING_SELECTED, None) and run.code == 3 and run.journal:
        problems.append("nothing selected, after a tool run")
    return problems


# --- The library sweep --------------------------------------------------------

def fault_line(operation, condition, n):
    return f"fail = {operation} {STATUS:#x} {condition}={n}"


def report_failure(run, problems, failures):
    """Records a failing run; its folder is kept for the first few."""
    failures.append(f"{run.describe()}: exit {run.code} (folder {run.folder})\n  "
                    + "\n  ".join(problems) + "\n--- console, the end ---\n"
                    + run.stdout.decode(errors="replace")[-1500:]
                    + "--- log, the end ---\n" + run.log.decode(errors="replace")[-1500:])
    if len(failures) > KEEP_FAILED:
        run.forget()


def sweep_mode(machine, mode, jobs, failures):
    """The faulted runs of one mode: runs made and distinct failure paths."""
    plain = machine.run(mode)
    allowed = {write_of(record) for record in plain.journal}
    problems = check(plain, allowed)
    if problems or (mode.writes and not plain.journal) or plain.code == 0:
        report_failure(plain, problems or ["the unfaulted run writes nothing or fails"], failures)
        return 0, {}
    plain.forget()
    paths = {}
    runs = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        pending = {}
        for operation, count in sorted(plain.calls.items()):
            for n in range(1, count + 1):
                future = pool.submit(machine.run, mode, fault_line(operation, "call", n))
                pending[future] = (operation, n, "call")
        while pending:
            done, _ = concurrent.futures.wait(pending,
                                              return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                operation, n, condition = pending.pop(future)
                run = future.result()
                runs += 1
                # From N on is the same run as at N alone when no later call
                # followed the fault.
                if condition == "call" and run.calls.get(operation, 0) > n:
                    future = pool.submit(machine.run, mode, fault_line(operation, "from", n))
                    pending[future] = (operation, n, "from")
                problems = check(run, allowed)
                if run.code is not None and run.calls.get(operation, 0) < n:
                    problems.append(f"call {n} of {operation} not reached, though the "
                                    f"unfaulted run makes {plain.calls[operation]}")
                path = (run.code, last_line(run.log))
                paths.setdefault(path, []).append(run.fault)
                if problems:
                    report_failure(run, problems, failures)
                else:
                    run.forget()
    return runs, paths


def library_sweep(machine, jobs, out, only):
    machine.add_base("upgraded", Mode("-s -f", ["-s", "-f"], UPGRADE_ROWS))
    machine.add_base("reported", Mode("/d", ["/d", REPORT], DISCOVERY_ROWS, writes=False))
    failures = []
    table = []
    for mode in MODES:
        if only and mode.name not in only:
            continue
        started = time.monotonic()
        runs, paths = sweep_mode(machine, mode, jobs, failures)
        seconds = time.monotonic() - started
        table.append((mode, runs, paths, seconds))
        out.write(f"{mode.name}: {runs} runs, {len(paths)} paths, {seconds:.0f} s\n")
        out.flush()
    return table, failures


def print_library_table(table, out):
    out.write("\nLibrary fault sweep: runs per mode and distinct failure paths "
              "(exit code, last log line)\n\n")
    out.write("| mode | runs | paths | seconds |\n|---|---|---|---|\n")
    for mode, runs, paths, seconds in table:
        out.write(f"| {mode.name} | {runs} | {len(paths)} | {seconds:.0f} |\n")
    out.write(f"| all | {sum(t[1] for t in table)} | "
              f"{sum(len(t[2]) for t in table)} | {sum(t[3] for t in table):.0f} |\n\n")
    for mode, _, paths, _ in table:
        out.write(f"{mode.name}:\n")
        for (code, line), faults in sorted(paths.items(), key=lambda p: (str(p[0][0]), p[0][1])):
            out.write(f"  exit {code}: {line!r}: {len(faults)} runs, e.g. {min(faults)}\n")


# --- The tool sweep -------------------------------------------------------------

JUMPER_MAC = "001F2B4C1A20"  # the demo's K1220T, a write-protect-jumper model
BC_HINT = "Verify adapter jumper (J1) is in the write enable position"
ROM_HINT = "Verify adapter jumper (J1) is in the Write Enable position"


class Position:
    """A step of the upgrade (or the restore) on one adapter of the machine."""

    def __init__(self, name, mac, tool, word, jumper_hint=None):
        self.name = name
        self.mac = mac
        self.tool = tool
        self.word = word  # the option word the tool gets, and the lab's exit.<word>
        # On the jumper model: the hint of the check when this write changed
        # nothing ("" when the check does not compare this component).
        self.jumper_hint = jumper_hint

    @property
    def jumper(self):
        return self.jumper_hint is not None

    @property
    def restore(self):
        return self.word == "restorenvram"


POSITIONS = [
    Position("boot code, legacy jumper model", JUMPER_MAC, "torvel", "-bc", BC_HINT),
    Position("boot code, family 4", "001F2B7E3058", "marnel", "-bc"),
    Position("boot code, management firmware", "001F2B91D6C0", "marnel", "-mfw1"),
    Position("PXE, legacy", "001F2B2D0E44", "torvel", "-mba"),
    Position("PXE, legacy jumper model", JUMPER_MAC, "torvel", "-mba", ROM_HINT),
    Position("PXE, family 5", "001F2B91D6C0", "marnel", "-mba"),
    Position("IPMI", JUMPER_MAC, "torvel", "-ipmi", ""),
    Position("UMP, legacy jumper model", JUMPER_MAC, "torvel", "-ump", ""),
    Position("UMP, family 4", "001F2B7E3058", "marnel", "-ump"),
    Position("CLP", "00105A00E001", "marnel", "-mba"),
    Position("iSCSI boot agent", "00105A00E002", "marnel", "-mba"),
    Position("separate iSCSI", "001F2B7E3058", "marnel", "-ib"),
    Position("NCSI, legacy", "001F2B2D0E44", "torvel", "-mgmt"),
    Position("NCSI, family 5", "001F2B91D6C0", "marnel", "-ncsi"),
    Position("2.5G setting", "00105A00E003", "marnel", "-2p5g"),
    Position("gen2 setting", "00105A00E004", "marnel", "-gen2"),
    Position("restorenvram, legacy", "001F2B2D0E44", "torvel", "restorenvram"),
    Position("restorenvram, legacy jumper model", JUMPER_MAC, "torvel", "restorenvram",
             ROM_HINT),
]

SIGNAL = 9


class ToolClass:
    """An exit code class: the code the program sees and how the lab or the
    working folder makes it."""

    def __init__(self, name, seen, exit_code=None, killed=False, missing=False,
                 write_none=False):
        self.name = name
        self.seen = seen
        self.exit_code = exit_code  # the lab's exit.<word>
        self.killed = killed  # the tool ends by a signal before it starts its work
        self.missing = missing  # the tool is not in the working folder
        self.write_none = write_none  # the lab's write.<word> = none

    def applies(self, position):
        return not self.write_none or position.jumper

    def succeeds(self, position):
        return self.seen == 0 or (not position.restore and self.seen in (35, 95))


TOOL_CLASSES = [
    ToolClass("0", 0, 0),
    ToolClass("95", 95, 95),
    ToolClass("35", 35, 35),
    ToolClass("13", 13, 13),
    ToolClass("7", 7, 7),
    ToolClass("missing", 1, missing=True),
    ToolClass(f"signal {SIGNAL}", 128 + SIGNAL, killed=True),
    ToolClass("writes nothing", 0, 0, write_none=True),
]

# The modes whose writes the table faults; `every_position`: the unfaulted
# run reaches every position (of its kind) of the table.
TOOL_MODES = [
    (Mode("interactive, y", [], UPGRADE_ROWS, stdin=ANSWERS_YES), True),
    (Mode("-s -f", ["-s", "-f"], UPGRADE_ROWS), True),
    (Mode("/u", ["/u", REPORT], REPORT_UPDATE_ROWS, base="reported"), False),
    (Mode("-p", ["-p"], RESTORE_ROWS, stdin=ANSWERS_YES, base="upgraded"), True),
]
JUMPER_REMINDER = "*** WARNING *** Replace the adapter jumper (J1) to the Write Protect position"
WARNING_35 = "Warning: Supplied firmware has the same or older version. '-F' option is recommended."


def text_lines(data):
    return data.decode("latin-1").replace("\r", "").split("\n")


def position_record(position, record):
    tool, words, _ = record
    return tool == position.tool and words[:1] == [position.mac.ljust(12)] and position.word in words


def step_of(record):
    """The position of a tool run of an unfaulted run: one of the table, or
    another step of the same adapter."""
    for position in POSITIONS:
        if position_record(position, record):
            return position
    tool, words, _ = record
    return Position(" ".join(words[1:3]), words[0].strip(), tool, words[1])


class Baseline:
    """The unfaulted run of a mode: its tool runs, and the adapters' names as
    its messages give them (the catalogue's, or /u the report's)."""

    def __init__(self, run):
        self.journal = run.journal
        self.names = dict((mac, name) for name, mac in re.findall(
            r"Selecting (.*) MAC: (\w+)", run.log.decode("latin-1")))


def expected_tool_run(position, cls, baseline):
    """The exit code, the lines the console and the log must hold (each as
    often as listed; the console's only when it shows them), and the tool runs
    the journal must hold."""
    failed = [] if cls.succeeds(position) else [position]
    records = [r for r in baseline.journal if not (cls.killed and position_record(position, r))]
    if cls.missing:
        failed = [step_of(r) for r in records if r[0] == position.tool]
        records = [r for r in records if r[0] != position.tool]
    console, log = [], []
    for step in failed:
        verb, code = ("Restore", f"{cls.seen:x}") if step.restore else ("Upgrade", cls.seen)
        name = baseline.names[step.mac]
        log.append(f"ERROR: {verb} of {name} MAC: {step.mac} failed with internal error {code}")
        console.append(f"ERROR: {verb} of {name} MAC: {step.mac} failed.")
        if cls.seen == 13 and not step.restore:
            log.append("Failed to read the firmware image file into memory!")
    if cls.seen == 35 and not position.restore:
        console.append(WARNING_35)
        log.append(WARNING_35)
    # The check after writing to the jumper model: a write that changed
    # nothing shows in the boot code or the option ROM read back; a restore
    # that failed is not checked.
    unchanged = [step for step in failed if step.mac == JUMPER_MAC]
    if cls.write_none:
        unchanged.append(position)
    hints = [p.jumper_hint for p in POSITIONS
             if p.jumper_hint and any(p is step or (p.mac, p.word) == (step.mac, step.word)
                                      for step in unchanged)]
    checked = any(r[1][0].strip() == JUMPER_MAC for r in baseline.journal) and not (
        position.restore and unchanged and not cls.write_none)
    if checked and hints:
        for line in ("*** ERROR *** Firmware upgrade failed!", hints[0]):
            console.append(line)
            log.append(line)
    elif checked:
        console.append(JUMPER_REMINDER)
    errors = bool(failed) or (checked and bool(hints))
    return (0 if errors else 2), console, log, records


def check_tool_run(run, position, cls, baseline):
    problems = check(run, {write_of(r) for r in baseline.journal})
    code, console, log, records = expected_tool_run(position, cls, baseline)
    if run.code != code:
        problems.append(f"exit {run.code}, expected {code}")
    shown, logged = text_lines(run.stdout), text_lines(run.log)
    for line in set(console if not run.mode.silent else ()):
        if shown.count(line) != console.count(line):
            problems.append(f"the console has '{line}' {shown.count(line)} times, "
                            f"expected {console.count(line)}")
    for line in set(log):
        if logged.count(line) != log.count(line):
            problems.append(f"the log has '{line}' {logged.count(line)} times, "
                            f"expected {log.count(line)}")
    # Failure and check lines that no step of the case explains.
    for prefix in ("ERROR: ", "*** ERROR ***", "Warning: Supplied"):
        extra = [line for line in logged if line.startswith(prefix) and line not in log]
        if extra:
            problems.append(f"unexpected in the log: {extra[0]}")
    if [write_of(r) for r in run.journal] != [write_of(r) for r in records]:
        problems.append("the tool runs are not those of the unfaulted run"
                        + (" less the faulted ones" if cls.killed or cls.missing else ""))
    faulted = [r[2] for r in run.journal if position_record(position, r)]
    if cls.exit_code is not None and faulted != [cls.exit_code]:
        problems.append(f"the lab did not give the step exit code {cls.exit_code}: {faulted}")
    return problems


def tool_case(machine, mode, position, cls):
    lines = []
    if cls.exit_code:
        lines.append((position.mac, f"exit.{position.word} = {cls.exit_code}"))
    if cls.write_none:
        lines.append((position.mac, f"write.{position.word} = none"))
    rules = {}
    if cls.killed:
        rules[position.tool] = (f'case " $* " in *" {position.mac} "*) case " $* " in '
                                f'*" {position.word} "*) kill -{SIGNAL} $$;; esac;; esac\n')
    missing = (position.tool,) if cls.missing else ()
    return machine.run(mode, adapter_lines=lines, tool_rules=rules, missing=missing)


def tool_sweep(machine, jobs, out, only):
    machine.add_base("upgraded", Mode("-s -f", ["-s", "-f"], UPGRADE_ROWS))
    machine.add_base("reported", Mode("/d", ["/d", REPORT], DISCOVERY_ROWS, writes=False))
    failures = []
    cases = {}  # (mode, a position, class) -> the positions whose cell it fills
    results = {}
    baselines = {}
    for mode, every_position in TOOL_MODES:
        if only and mode.name not in only:
            continue
        plain = machine.run(mode)
        problems = check(plain, {write_of(r) for r in plain.journal})
        if problems:
            report_failure(plain, problems, failures)
            continue
        baseline = Baseline(plain)
        plain.forget()
        for position in POSITIONS:
            if position.restore != (mode.base == "upgraded"):
                continue
            if not any(position_record(position, r) for r in plain.journal):
                if every_position:
                    failures.append(f"{mode.name}: the unfaulted run makes no step "
                                    f"'{position.name}'")
                continue
            for cls in TOOL_CLASSES:
                if cls.exit_code == 0 and not cls.write_none:
                    # The lab's default: the unfaulted run itself.
                    results[(mode.name, position.name, cls.name)] = (plain.code, True)
                elif cls.missing:
                    # One run per tool: every step of it fails alike.
                    key = next((k for k in cases if k[0] is mode and k[2] is cls
                                and k[1].tool == position.tool), (mode, position, cls))
                    cases.setdefault(key, []).append(position)
                elif cls.applies(position):
                    cases[(mode, position, cls)] = [position]
        baselines[mode.name] = baseline
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(tool_case, machine, *case): case for case in cases}
        for future in concurrent.futures.as_completed(futures):
            mode, position, cls = futures[future]
            run = future.result()
            run.fault = f"{position.name}: {cls.name}"
            problems = check_tool_run(run, position, cls, baselines[mode.name])
            for filled in cases[(mode, position, cls)]:
                results[(mode.name, filled.name, cls.name)] = (run.code, not problems)
            if problems:
                report_failure(run, problems, failures)
            else:
                run.forget()
    table = []
    for mode, _ in TOOL_MODES:
        for position in POSITIONS:
            row = [results.get((mode.name, position.name, cls.name)) for cls in TOOL_CLASSES]
            if any(row):
                table.append((mode.name, position.name, row))
    return (table, len(cases)), failures


def print_tool_table(result, out):
    table, runs = result
    out.write(f"\nFlash tool sweep, {runs} runs: the exit code by step position and exit code "
              "class (! where a check failed; class 0 is the unfaulted run, a missing tool one "
              "run per tool)\n\n")
    out.write("| mode | position | " + " | ".join(c.name for c in TOOL_CLASSES) + " |\n")
    out.write("|---|---|" + "---|" * len(TOOL_CLASSES) + "\n")
    for mode, position, row in table:
        cells = ["" if r is None else f"{r[0]}" + ("" if r[1] else " !") for r in row]
        out.write(f"| {mode} | {position} | " + " | ".join(cells) + " |\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sweep", choices=("library", "tools"), required=True)
    parser.add_argument("--bin", required=True, help="the program and its library")
    parser.add_argument("--tools", required=True, help="the flash tools to run")
    # More runs than processors: a run spends much of its time in the
    # program's pauses.
    parser.add_argument("--jobs", type=int, default=(os.cpu_count() or 1) + 2)
    parser.add_argument("--table", help="also write the table to this file")
    parser.add_argument("--mode", action="append", help="only this mode (its name in the table)")
    args = parser.parse_args()
    target = run_scenario.Target("linux", os.path.abspath(args.bin), "")
    tmp = tempfile.mkdtemp(prefix=f"quorlin-sweep-{args.sweep}-")
    started = time.monotonic()
    machine = Machine(target, os.path.abspath(args.tools), tmp)
    if args.sweep == "library":
        table, failures = library_sweep(machine, args.jobs, sys.stdout, args.mode)
        printer = print_library_table
    else:
        table, failures = tool_sweep(machine, args.jobs, sys.stdout, args.mode)
        printer = print_tool_table
    elapsed = time.monotonic() - started
    printer(table, sys.stdout)
    sys.stdout.write(f"\n{args.sweep} sweep: {elapsed:.0f} s\n")
    if args.table:
        with open(args.table, "w") as f:
            printer(table, f)
            f.write(f"\n{args.sweep} sweep: {elapsed:.0f} s\n")
    if failures:
        sys.stdout.write(f"\n{len(failures)} failing runs (the first {KEEP_FAILED}):\n\n"
                         + "\n".join(failures[:KEEP_FAILED]))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
