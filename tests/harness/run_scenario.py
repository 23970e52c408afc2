#!/usr/bin/env python3
"""Runs one scenario: the built program as a user would run it, in a fresh
temporary folder, compared byte for byte with the scenario's expected files.

A scenario is a folder holding `scenario.txt` and the expected files; see
tests/harness/README.md for the format.
"""
import argparse
import hashlib
import json
import os
import pwd
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Expected files that are not text the program writes: compared untransformed.
LISTINGS = ("journal", "backups", "events")


def escaped_bytes(text):
    return text.encode("utf-8").decode("unicode_escape").encode("latin-1")


# Exit code of a scenario that does not apply to the target (CTest: skipped).
SKIPPED = 77

# `stdin: closed`: the program starts without a standard input at all.
CLOSED = "closed"

# `stdout: head N`: standard output is a pipe whose reader takes N lines and
# goes away.
HEAD = re.compile(r"head (\d+)")


def parse_scenario(path):
    # stdin before the first 'args' is every run's; after one, that run's own
    plan = {"runs": [], "exit": [], "env": {}, "copy": [], "library": "yes",
            "stdin": b"", "setup": [], "files": [], "interface": None, "binary": [],
            "targets": [], "user": None, "head": None, "held": [], "events": True}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, sep, value = line.partition(":")
            if not sep:
                sys.exit(f"{path}:{number}: expected 'key: value'")
            key, value = key.strip(), value.strip()
            if key == "args":
                plan["runs"].append({"words": shlex.split(value), "stdin": None, "head": None,
                                     "env": {}, "before": []})
            elif key == "exit":
                plan["exit"].append(int(value))
            elif key == "env":
                # before the first 'args' every run's; after one, that run's own
                name, _, val = value.partition("=")
                (plan["runs"][-1]["env"] if plan["runs"] else plan["env"])[name] = val
            elif key == "before":
                if not plan["runs"]:
                    sys.exit(f"{path}:{number}: 'before' belongs to the 'args' line above it")
                plan["runs"][-1]["before"].append(value)
            elif key == "copy":
                plan["copy"].append(value)
            elif key == "library":
                plan["library"] = value
            elif key == "stdin":
                owner = plan["runs"][-1] if plan["runs"] else None
                if value == CLOSED:
                    if owner is None:
                        plan["stdin"] = CLOSED
                    else:
                        owner["stdin"] = CLOSED
                elif owner is None:
                    plan["stdin"] += escaped_bytes(value)
                else:
                    owner["stdin"] = (owner["stdin"] or b"") + escaped_bytes(value)
            elif key == "stdout":
                match = HEAD.fullmatch(value)
                if not match:
                    sys.exit(f"{path}:{number}: expected 'stdout: head N'")
                owner = plan["runs"][-1] if plan["runs"] else plan
                owner["head"] = int(match.group(1))
            elif key == "held":
                plan["held"].append(value)
            elif key == "setup":
                plan["setup"].append(value)
            elif key == "file":
                plan["files"].append(value)
            elif key == "binary":
                produced, sep, expected = (part.strip() for part in value.partition("="))
                if not sep or not produced or not expected:
                    sys.exit(f"{path}:{number}: expected 'binary: PATH = EXPECTED PATH'")
                plan["binary"].append((produced, expected))
            elif key == "targets":
                plan["targets"] = value.split()
            elif key == "events":
                if value not in ("on", "off"):
                    sys.exit(f"{path}:{number}: expected 'events: on' or 'off'")
                plan["events"] = value == "on"
            elif key == "user":
                plan["user"] = value
            elif key == "interface":
                words = value.split()
                if (len(words) != 2 or not re.fullmatch(r"[A-Za-z0-9_-]{1,15}", words[0])
                        or not re.fullmatch(r"[0-9A-F]{12}", words[1])):
                    sys.exit(f"{path}:{number}: expected 'interface: NAME MAC' (a name of up to "
                             "15 letters, digits, '-', '_'; 12 upper-case hexadecimal digits)")
                plan["interface"] = words
            else:
                sys.exit(f"{path}:{number}: unknown key '{key}'")
    if not plan["runs"]:
        plan["runs"].append({"words": [], "stdin": None, "head": None, "env": {}, "before": []})
    if len(plan["exit"]) == 1 and len(plan["runs"]) > 1:
        plan["exit"] *= len(plan["runs"])
    if len(plan["exit"]) != len(plan["runs"]):
        sys.exit(f"{path}: one 'exit' per 'args' line")
    return plan


class Target:
    def __init__(self, name, bin_dir, wineprefix):
        self.name = name
        self.bin_dir = bin_dir
        self.wineprefix = wineprefix
        windows = name == "windows"
        self.program = "Quorlin.exe" if windows else "quorlin"
        self.library = "ZORVIa.DLL" if windows else "libZORVIa.so"
        self.tools = ("torvel.exe", "marnel.exe") if windows else ("torvel", "marnel")

    @property
    def windows(self):
        return self.name == "windows"

    def wine_env(self):
        return dict(os.environ, WINEPREFIX=self.wineprefix, WINEDEBUG="-all")

    def host_path(self, path):
        """A path as the program sees it."""
        if not self.windows:
            return path
        return "Z:" + path.replace("/", "\\")

    def drive_folder(self, tmp):
        if self.windows:
            return os.path.join(self.wineprefix, "drive_c")
        return os.path.join(tmp, "drive")

    def placeholders(self, tmp):
        work = os.path.join(tmp, "work")
        if self.windows:
            drive, sep = "C:", "\\"
        else:
            drive, sep = self.drive_folder(tmp), "/"
        return {
            "@DRIVE@": drive,
            "@LOG@": f"{drive}{sep}mlwsystem{sep}log{sep}Quorlin.log",
            "@BACKUP@": f"{drive}{sep}mlwsystem{sep}nicfwbackup{sep}",
            # as marnel gets them: with forward slashes
            "@LOG/@": f"{drive}/mlwsystem/log/Quorlin.log",
            "@BACKUP/@": f"{drive}/mlwsystem/nicfwbackup/",
            "@WORK@": self.host_path(work),
            "@UNIXWORK@": work,
            "@LIB@": self.library,
            "@VERSION@": os.environ.get("QUORLIN_VERSION", ""),
        }


def expand(text, values):
    for key, value in values.items():
        text = text.replace(key, value)
    return text


def expected_bytes(scenario_dir, name, target, values, run=None):
    """The expected file `name`; for a run, its own `name.<run>` first."""
    names = (f"{name}.{run}", name) if run else (name,)
    for candidate in (c for n in names for c in (f"{n}.{target.name}", n)):
        path = os.path.join(scenario_dir, candidate)
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = expand(f.read().decode("latin-1"), values).encode("latin-1")
            # The Windows C runtime writes text mode: each "\n" as "\r\n".
            own_bytes = candidate.endswith(f".{target.name}")
            if target.windows and name not in LISTINGS and not own_bytes:
                data = data.replace(b"\n", b"\r\n")
            return data
    return b""


def check_run_files(scenario_dir, runs):
    """A per-run expected file for a run the scenario does not have would
    silently go unused."""
    for name in sorted(os.listdir(scenario_dir)):
        match = re.fullmatch(r"(stdout|stderr)\.(\d+)(\.\w+)?", name)
        if match and not 1 <= int(match.group(2)) <= runs:
            sys.exit(f"{scenario_dir}/{name}: the scenario has no run {match.group(2)}")


def show(data):
    return "".join(
        ch if ch.isprintable() and ch not in "\\" else repr(ch)[1:-1]
        for ch in data.decode("latin-1")
    ).replace("\\n", "\\n\n")


def compare(name, expected, actual, failures):
    if expected != actual:
        failures.append(f"--- {name}: expected ---\n{show(expected)}\n--- {name}: actual ---\n{show(actual)}\n")


def read_or_none(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def compare_binary(produced_name, produced_path, expected_name, expected_path, failures):
    """Byte for byte; a difference is reported at its first offset."""
    produced = read_or_none(produced_path)
    expected = read_or_none(expected_path)
    label = f"binary {produced_name} = {expected_name}"
    if expected is None:
        failures.append(f"{label}: {expected_name} is missing\n")
    elif produced is None:
        failures.append(f"{label}: {produced_name} is missing\n")
    elif produced != expected:
        offset = next((i for i, (a, b) in enumerate(zip(produced, expected)) if a != b),
                      min(len(produced), len(expected)))
        if offset < min(len(produced), len(expected)):
            what = f"0x{produced[offset]:02X}, expected 0x{expected[offset]:02X}"
        else:
            what = f"{len(produced)} bytes long, expected {len(expected)}"
        failures.append(f"{label}: first difference at offset {offset} (0x{offset:X}): {what}\n")


def backup_listing(folder):
    """The names in the backup folder, one a line in byte order; folders end in '/'."""
    if not os.path.isdir(folder):
        return b""
    names = [name + ("/" if os.path.isdir(os.path.join(folder, name)) else "")
             for name in os.listdir(folder)]
    return b"".join(os.fsencode(name) + b"\n" for name in sorted(names, key=os.fsencode))


def build_memory_images(target, work):
    """Every memory image description (*.nvimg) in the working folder is built
    into its image (*.bin) by the lab's image builder of this build.

    The builder reads nothing but the description, so each description is
    built once per build of the builder; the image is kept in the build
    folder (memory_images/) and copied for every later scenario that has the
    same description. Under Wine a build is a process start of its own, and
    the scenarios share most of their memories. (A bin folder outside a CMake
    build folder keeps none.)"""
    builder = os.path.join(target.bin_dir, "qnvimg.exe" if target.windows else "qnvimg")
    build_folder = os.path.dirname(target.bin_dir)
    keeps = os.path.exists(os.path.join(build_folder, "CMakeCache.txt"))
    for folder, _, names in os.walk(work):
        for name in sorted(names):
            if not name.endswith(".nvimg"):
                continue
            description = os.path.join(folder, name)
            image = description[:-len(".nvimg")] + ".bin"
            kept = kept_image(build_folder, builder, description) if keeps else None
            if kept and os.path.exists(kept):
                shutil.copyfile(kept, image)
                continue
            command = (["wine"] if target.windows else []) + [
                builder, name, os.path.basename(image)]
            env = dict(os.environ, WINEDEBUG="-all")
            built = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
            if built.returncode != 0:
                raise RuntimeError(f"{name}: the image builder ended with {built.returncode}: "
                                   + built.stderr.decode(errors="replace"))
            if kept:
                # Whole or not at all: tests beside this one may read it now.
                fd, partial = tempfile.mkstemp(dir=os.path.dirname(kept), suffix=".partial")
                os.close(fd)
                shutil.copyfile(image, partial)
                os.replace(partial, kept)


def kept_image(build_folder, builder, description):
    """Where the image of `description`, as this build of `builder` makes it,
    is kept: named by a hash of the two."""
    built_by = os.stat(builder)
    with open(description, "rb") as f:
        key = hashlib.sha256(b"%d %d\n" % (built_by.st_size, built_by.st_mtime_ns) + f.read())
    folder = os.path.join(build_folder, "memory_images")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, key.hexdigest() + ".bin")


# Wine 8 on this glibc now and then trips an assertion of the host's dynamic
# linker while a process ends, after the program's work is done. The line is
# the emulator's, never the program's, so it is not part of the comparison.
WINE_EXIT_NOISE = re.compile(
    rb"Inconsistency detected by ld\.so: dl-fini\.c: \d+: _dl_fini: Assertion `[^\n]*' failed!\n?")


WINE_CONNECTIONS = ("HKLM\\SYSTEM\\ControlSet001\\Control\\Network\\"
                    "{4D36E972-E325-11CE-BFC1-08002BE10318}")
NAMESPACE_PREFIX = "quorlin-"


def run_quietly(command, env=None):
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}): "
                 f"{result.stdout.decode(errors='replace').strip()}")
    return result.stdout.decode(errors="replace")


def remove_stale_namespaces():
    """Namespaces left by harness runs that were killed before cleaning up."""
    listing = subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode()
    for line in listing.splitlines():
        name = line.split(" ")[0]
        pid = name[len(NAMESPACE_PREFIX):]
        if name.startswith(NAMESPACE_PREFIX) and pid.isdigit() and not os.path.exists(f"/proc/{pid}"):
            subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)


class Interface:
    """A network interface of the system with a given connection name.

    Linux: a network namespace of this harness run holding a veth interface
    of that name and address; the program runs inside it. Windows: Wine lists
    the host's adapters, whose addresses are the machine's own; the first one
    (preferring an address with a letter, so that letter case shows) gets the
    connection name in the registry, and its address becomes @MAC@."""

    def __init__(self, target, name, mac):
        self.target = target
        self.name = name
        self.mac = mac
        self.namespace = None
        self.registry_key = None

    def __enter__(self):
        try:
            if self.target.windows:
                self._enter_wine()
            else:
                self._enter_namespace()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.namespace:
            subprocess.run(["ip", "netns", "del", self.namespace], stderr=subprocess.DEVNULL)
        if self.registry_key:
            subprocess.run(["wine", "reg", "delete", self.registry_key, "/f"],
                           env=self.target.wine_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return False

    def _enter_namespace(self):
        remove_stale_namespaces()
        namespace = f"{NAMESPACE_PREFIX}{os.getpid()}"
        run_quietly(["ip", "netns", "add", namespace])
        self.namespace = namespace
        peer = "peer0" if self.name != "peer0" else "peer1"
        run_quietly(["ip", "-n", namespace, "link", "add", self.name, "type", "veth",
                     "peer", "name", peer])
        address = ":".join(self.mac[i:i + 2] for i in range(0, 12, 2)).lower()
        run_quietly(["ip", "-n", namespace, "link", "set", "dev", self.name, "address", address])

    def _enter_wine(self):
        lister = os.path.join(self.target.bin_dir, "qadapters.exe")
        adapters = []
        for line in run_quietly(["wine", lister], env=self.target.wine_env()).splitlines():
            words = line.split()
            if len(words) == 2 and re.fullmatch(r"[0-9A-F]{12}", words[1]):
                adapters.append(words)
        if not adapters:
            sys.exit("Wine lists no network adapter with an address on this machine: "
                     "no connection name can be given")
        adapters.sort(key=lambda a: not re.search(r"[A-F]", a[1]))
        adapter, self.mac = adapters[0]
        key = f"{WINE_CONNECTIONS}\\{adapter}"
        self.registry_key = key
        run_quietly(["wine", "reg", "add", f"{key}\\Connection", "/v", "Name", "/d", self.name,
                     "/f"], env=self.target.wine_env())

    def command_prefix(self):
        return ["ip", "netns", "exec", self.namespace] if self.namespace else []


RUN_LIMIT = 120  # seconds for one run of the program


def run_into_head(command, cwd, env, stdin, lines):
    """Runs the program with standard output on a pipe whose reader takes
    `lines` lines (none: it has gone before the program starts) and closes
    it, as `| head -n <lines>` does. Standard input is written only then, so
    all the program writes after reading it meets the closed pipe. Returns
    the exit code, the lines read and standard error."""
    reader, writer = os.pipe()
    if lines == 0:
        os.close(reader)
        reader = None
    try:
        process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                   stdout=writer, stderr=subprocess.PIPE)
    finally:
        os.close(writer)
    got = b""
    deadline = time.monotonic() + RUN_LIMIT
    while reader is not None and got.count(b"\n") < lines:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([reader], [], [], left)[0]:
            process.kill()
            raise subprocess.TimeoutExpired(command, RUN_LIMIT)
        chunk = os.read(reader, 4096)
        if not chunk:
            break
        got += chunk
    if reader is not None:
        os.close(reader)
    if got.count(b"\n") >= lines:
        got = b"".join(got.splitlines(keepends=True)[:lines])
    _, stderr = process.communicate(input=stdin, timeout=RUN_LIMIT)
    return process.returncode, got, stderr


class FileHolder:
    """`held: PATH`: another process (the lab's qhold) holds the file open for
    writing, sharing reads and writes, while the runs go on."""

    def __init__(self, target, work, env, tmp, path):
        self.release = os.path.join(tmp, f"held_release_{len(os.listdir(tmp))}")
        open(self.release, "w").close()
        holder = os.path.join(target.bin_dir, "qhold.exe" if target.windows else "qhold")
        command = (["wine"] if target.windows else []) + [holder, path,
                                                          target.host_path(self.release)]
        self.process = subprocess.Popen(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while not os.path.exists(self.release + ".held"):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                sys.exit(f"held: {path} could not be held open: "
                         f"{self.process.stderr.read().decode(errors='replace')}")
            time.sleep(0.02)

    def stop(self):
        if os.path.exists(self.release):
            os.remove(self.release)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


EVENTS_SETTING = "QUORLIN_EVENTS"
EVENTS_FILE = "events.jsonl"
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                      "events.schema.json")
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                      "README.md")
# Set by CTest: the file this scenario's lines go to for one schema check of
# every scenario's lines at the end (validate_events.py), instead of loading
# the schema validator in each of hundreds of harness runs.
SCHEMA_LATER = "QUORLIN_EVENTS_SCHEMA_LATER"


def outcome_tables(readme=README):
    """The README's tables of run.end's outcome and cause words ("Exit
    codes"), as {word: (exit code or None for "by cause", modes)} for each:
    the table a machine reading the events relies on."""
    tables = {}
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Exit codes\n", 1)[1].split("\n## ", 1)[0]
    current = None
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3:
            current = None if not line.startswith("|") else current
            continue
        if cells[0] in ("outcome", "cause") and cells[1] == "exit code":
            current = tables.setdefault(cells[0], {})
        elif current is not None and re.fullmatch(r"`[a-z_0-9]+`", cells[0]):
            code = int(cells[1]) if cells[1].isdigit() else None
            modes = [mode.strip() for mode in cells[2].split(",") if mode.strip()]
            current[cells[0].strip("`")] = (code, modes)
    if not tables.get("outcome") or not tables.get("cause"):
        sys.exit(f"{readme}: no outcome and cause tables under 'Exit codes'")
    return tables


def outcome_problem(tables, mode, end, returncode):
    """What is wrong with run.end's outcome by the README's tables, or None:
    its exit code is the table's for the word (a refusal: for its cause), and
    the run's mode is one the word names."""
    outcome = end.get("outcome")
    row = tables["outcome"].get(outcome)
    if row is None:
        return f"run.end's outcome {outcome!r} is not in the README's table"
    word = outcome
    if outcome == "refused":
        word = end.get("cause")
        row = tables["cause"].get(word)
        if row is None:
            return f"run.end's cause {word!r} is not in the README's table"
    code, modes = row
    if code != returncode:
        return (f"run.end's outcome {word} goes with exit code {code}, "
                f"the process ended with {returncode}")
    if modes and mode not in modes:
        return f"run.end's outcome {word} is not one of the mode {mode}'s ({', '.join(modes)})"
    return None


class Events:
    """The events file every run appends to (docs/events.schema.json): each
    run's lines are read after it, each validated against the schema, and a
    run that wrote any must have begun with run.start and ended with run.end
    carrying its exit code, all under one run id of its own."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.validator = None
        self.runs = set()
        self.lines = []
        self.journal_start = 0
        self.later = os.environ.get(SCHEMA_LATER)
        self.for_later = []
        self.tables = outcome_tables()

    def schema_validator(self):
        # Loaded once, and only when there is a line to validate.
        if self.validator is None:
            import jsonschema
            with open(SCHEMA, encoding="utf-8") as f:
                self.validator = jsonschema.Draft202012Validator(json.load(f))
        return self.validator

    def check_run(self, label, returncode, failures):
        data = b""
        if os.path.exists(self.path):
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
            self.offset += len(data)
        if not data:
            return
        problems = []
        if not data.endswith(b"\n"):
            problems.append("the last line has no line feed")
        lines = []
        for number, raw in enumerate(data.split(b"\n")[:-1] if data.endswith(b"\n")
                                     else data.split(b"\n"), 1):
            try:
                line = json.loads(raw.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as error:
                problems.append(f"line {number} is not JSON ({error}): {raw[:200]!r}")
                continue
            if self.later:
                self.for_later.append({"where": f"{label} line {number}", "event": line})
                if not isinstance(line, dict) or not isinstance(line.get("event"), str):
                    problems.append(f"line {number} is not an event object")
                    continue
            else:
                for error in self.schema_validator().iter_errors(line):
                    where = "/".join(str(part) for part in error.absolute_path)
                    problems.append(f"line {number} ("
                                    f"{line.get('event') if isinstance(line, dict) else '?'}"
                                    f"{', ' + where if where else ''}): {error.message}")
            lines.append(line)
        if lines and not problems:
            kinds = [line["event"] for line in lines]
            ids = {line.get("run") for line in lines if isinstance(line.get("run"), str)}
            if kinds[0] != "run.start":
                problems.append(f"the first line is {kinds[0]}, not run.start")
            if kinds[-1] != "run.end":
                problems.append(f"the last line is {kinds[-1]}, not run.end")
            elif lines[-1].get("exit_code") != returncode:
                problems.append(f"run.end has exit_code {lines[-1].get('exit_code')}, "
                                f"the process ended with {returncode}")
            else:
                problem = outcome_problem(self.tables, lines[0].get("mode"), lines[-1], returncode)
                if problem:
                    problems.append(problem)
            if kinds.count("run.start") != 1 or kinds.count("run.end") > 1:
                problems.append(f"not one run: {kinds}")
            if len(ids) != 1:
                problems.append(f"several run ids: {sorted(ids)}")
            elif ids & self.runs:
                problems.append("the run id of an earlier run again")
            self.runs |= ids
        self.lines += lines
        for problem in problems:
            failures.append(f"{label} events: {problem}\n")

    def write_for_later(self):
        """This scenario's lines, for the schema check at the end (written
        whole, so a second attempt of the test replaces the first's)."""
        if not self.later:
            return
        os.makedirs(os.path.dirname(self.later), exist_ok=True)
        with open(self.later, "w", encoding="utf-8") as f:
            for record in self.for_later:
                f.write(json.dumps(record) + "\n")

    def check_journal(self, journal, failures):
        """The tools that ran, as the events tell, against the lab's journal
        of the runs (what setup lines journaled is left before): one record
        per tool that ended by itself, with the same words and exit code, in
        the same order, and no record the events do not tell. A tool that was
        not started, or that a signal ended, leaves no record."""
        ends = [line for line in self.lines
                if line["event"] == "tool.end" and line.get("class") not in ("not_started", "killed")]
        records = []
        for line in journal.decode("utf-8", "replace").splitlines():
            key, _, value = line.partition(" ")
            if key == "run":
                records.append({"words": [], "exit": None})
            elif key == "word" and records:
                records[-1]["words"].append(value)
            elif key == "exit" and records:
                records[-1]["exit"] = int(value)
        told = [(line.get("words", [])[1:], line.get("exit_code")) for line in ends]
        found = [(record["words"], record["exit"]) for record in records]
        if told != found:
            failures.append(f"events: the tools' runs {told} are not the journal's {found}\n")

    def check_expected(self, expected, failures):
        """The scenario's `events` file: for each kind of event it names, the
        runs' lines of that kind, in order, as many as it has, each holding
        the fields it gives with those values (others are not compared)."""
        missing = object()
        kinds = list(dict.fromkeys(want.get("event") for want in expected))
        for kind in kinds:
            wants = [want for want in expected if want.get("event") == kind]
            haves = [line for line in self.lines if line.get("event") == kind]
            if len(wants) != len(haves):
                failures.append(f"events: {len(haves)} {kind} lines, expected {len(wants)}: "
                                f"{haves}\n")
                continue
            for number, (want, have) in enumerate(zip(wants, haves), 1):
                for key, value in want.items():
                    found = have.get(key, missing)
                    if found != value:
                        shown = "missing" if found is missing else json.dumps(found)
                        failures.append(f"events: {kind} {number}: {key} is {shown}, "
                                        f"expected {json.dumps(value)}\n")


def expected_events(scenario_dir, target, values):
    """The scenario's `events` file (`events.<target>` first): one JSON object
    a line, `#` lines and blank lines left out; placeholders stand in its
    texts. None when there is none."""
    for name in (f"events.{target.name}", "events"):
        path = os.path.join(scenario_dir, name)
        if os.path.exists(path):
            break
    else:
        return None

    def expanded(value):
        if isinstance(value, str):
            return expand(value, values)
        if isinstance(value, list):
            return [expanded(item) for item in value]
        if isinstance(value, dict):
            return {key: expanded(item) for key, item in value.items()}
        return value

    lines = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            try:
                lines.append(expanded(json.loads(line)))
            except ValueError as error:
                sys.exit(f"{path}:{number}: not a JSON object: {error}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=("linux", "windows"), required=True)
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--wineprefix", default=os.environ.get("WINEPREFIX", ""))
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()

    scenario_dir = os.path.abspath(args.scenario)
    plan = parse_scenario(os.path.join(scenario_dir, "scenario.txt"))
    check_run_files(scenario_dir, len(plan["runs"]))
    target = Target(args.target, os.path.abspath(args.bin), args.wineprefix)
    if plan["targets"] and target.name not in plan["targets"]:
        print(f"scenario {scenario_dir}: not for {target.name}")
        return SKIPPED

    # Being stopped still removes what the scenario made outside its folder.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda signum, frame: sys.exit(128 + signum))
    if plan["interface"]:
        with Interface(target, *plan["interface"]) as interface:
            return run_scenario(args, scenario_dir, plan, target, interface)
    return run_scenario(args, scenario_dir, plan, target, None)


def run_scenario(args, scenario_dir, plan, target, interface):
    tmp = tempfile.mkdtemp(prefix="quorlin-scenario-")
    work = os.path.join(tmp, "work")
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(work)
    os.makedirs(bin_dir)
    drive = target.drive_folder(tmp)
    if target.windows:
        stale = os.path.join(drive, "mlwsystem")
        if os.path.isdir(stale) and not os.path.islink(stale):
            shutil.rmtree(stale)
        elif os.path.lexists(stale):
            os.remove(stale)
    else:
        os.makedirs(drive)
    values = target.placeholders(tmp)
    if interface:
        values["@MAC@"] = interface.mac

    shutil.copy2(os.path.join(target.bin_dir, target.program), bin_dir)
    if plan["library"] == "yes":
        if os.path.exists(os.path.join(target.bin_dir, target.library)):
            shutil.copy2(os.path.join(target.bin_dir, target.library), bin_dir)
    elif plan["library"] != "none":
        # another build of the library, by its path from the bin folder
        shutil.copy2(os.path.join(target.bin_dir, expand(plan["library"], values)),
                     os.path.join(bin_dir, target.library))
    for item in plan["copy"]:
        source = os.path.normpath(os.path.join(scenario_dir, item))
        if os.path.isdir(source):
            shutil.copytree(source, work, dirs_exist_ok=True)
        else:
            shutil.copy2(source, work)
    if plan["copy"]:
        # the flash tools stand beside the package, in the working folder
        for tool in target.tools:
            tool_path = os.path.join(target.bin_dir, tool)
            if os.path.exists(tool_path):
                shutil.copy2(tool_path, work)
    build_memory_images(target, work)
    for line in plan["files"]:
        # file: relative/path = text with escapes (folders created as needed)
        rel, _, text = line.partition("=")
        dest = os.path.join(tmp, expand(rel.strip(), {"@DRIVE@": drive}))
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        with open(dest, "wb") as f:
            f.write(escaped_bytes(text.strip()))
    env = dict(os.environ)
    for name in ("QUORLIN_CLIENT_KEY", "QUORLIN_CLIENT_KEY_FILE", "ZORVI_SIM_LAB",
                 "ZORVI_SIM_JOURNAL", "ZORVI_SIM_STATS", EVENTS_SETTING):
        env.pop(name, None)
    env["ZORVI_SIM_JOURNAL"] = os.path.join(tmp, "journal")
    for name, value in plan["env"].items():
        env[name] = expand(value, values)
    events = None
    if plan["events"] and EVENTS_SETTING not in plan["env"]:
        events_path = os.path.join(work, EVENTS_FILE)
        env[EVENTS_SETTING] = target.host_path(events_path)
        events = Events(events_path)
        if plan["user"] and not target.windows:
            # the program's user appends to a file the harness owns
            open(events_path, "wb").close()
            os.chmod(events_path, 0o666)
    elif not plan["events"]:
        env.pop(EVENTS_SETTING, None)
    if target.windows:
        env["WINEPREFIX"] = target.wineprefix
        env["WINEDEBUG"] = "-all"
        env["ZORVI_SIM_JOURNAL"] = target.host_path(os.path.join(tmp, "journal"))
    else:
        env["QUORLIN_SYSTEM_DRIVE"] = drive

    # Setup commands see what the program will: a flash tool run there
    # finds the lab and is journaled.
    tools = {f"@{name.split('.')[0].upper()}@": ("wine " if target.windows else "./") + name
             for name in target.tools}
    shell_values = {**values, **tools, "@DRIVE@": drive, "@TMP@": tmp, "@BIN@": target.bin_dir}

    def run_commands(commands, what):
        for command in commands:
            command = expand(command, shell_values)
            result = subprocess.run(command, shell=True, cwd=work, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            if result.returncode != 0:
                sys.exit(f"scenario {scenario_dir} (kept in {tmp}): {what} failed "
                         f"({result.returncode}): {command}\n"
                         f"{result.stdout.decode(errors='replace')}")

    run_commands(plan["setup"], "setup")

    program = os.path.join(bin_dir, target.program)
    command_prefix = ["wine", program] if target.windows else [program]
    if plan["user"] and not target.windows:
        # Another user than root runs the program: it must reach its folders.
        account = pwd.getpwnam(plan["user"])
        for folder, mode in ((tmp, 0o755), (work, 0o755), (bin_dir, 0o755), (drive, 0o777)):
            os.chmod(folder, mode)
        command_prefix = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}",
                          "--clear-groups", "--"] + command_prefix
    if interface:
        command_prefix = interface.command_prefix() + command_prefix

    if events:
        # The journal's records so far are the setup's, not the program's.
        journal_path = os.path.join(tmp, "journal")
        events.journal_start = (os.path.getsize(journal_path) if os.path.exists(journal_path)
                                else 0)
    holders = [FileHolder(target, work, env, tmp, expand(path, values)) for path in plan["held"]]
    try:
        failures = run_all(plan, values, target, command_prefix, work, env, scenario_dir, events,
                           run_commands)
    finally:
        for holder in holders:
            holder.stop()
    return check_results(args, scenario_dir, plan, target, tmp, drive, values, failures, events)


def run_all(plan, values, target, command_prefix, work, env, scenario_dir, events, run_commands):
    failures = []
    base_env = env
    for index, (run, exit_expected) in enumerate(zip(plan["runs"], plan["exit"])):
        number = index + 1
        # 'before' lines run no flash tool the journal would count
        run_commands(run["before"], f"before run {number}")
        env = dict(base_env, **{name: expand(value, values) for name, value in run["env"].items()})
        words = [expand(w, values) for w in run["words"]]
        stdin = plan["stdin"] if run["stdin"] is None else run["stdin"]
        if stdin == CLOSED:
            # descriptor 0 closed in the child just before the program starts
            streams = {"stdin": subprocess.DEVNULL, "preexec_fn": lambda: os.close(0)}
        else:
            if target.windows:
                # as a console gives it: Enter is "\r\n"
                stdin = stdin.replace(b"\n", b"\r\n")
            streams = {"input": stdin}
        head = plan["head"] if run["head"] is None else run["head"]
        if head is not None:
            if stdin == CLOSED:
                sys.exit(f"{scenario_dir}: 'stdout: head' needs an input, not 'stdin: closed'")
            returncode, stdout, stderr = run_into_head(command_prefix + words, work, env,
                                                       streams["input"], head)
        else:
            result = subprocess.run(command_prefix + words, cwd=work, env=env, **streams,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=RUN_LIMIT)
            returncode, stdout, stderr = result.returncode, result.stdout, result.stderr
        label = f"run {number}" if len(plan["runs"]) > 1 else "run"
        if returncode != exit_expected:
            failures.append(f"{label}: exit code {returncode}, expected {exit_expected}\n")
        if target.windows and WINE_EXIT_NOISE.search(stderr):
            sys.stderr.write(f"{label}: Wine's loader assertion at exit left out of stderr\n")
            stderr = WINE_EXIT_NOISE.sub(b"", stderr)
        for stream, actual in (("stdout", stdout), ("stderr", stderr)):
            expected = expected_bytes(scenario_dir, stream, target, values, run=number)
            compare(f"{label} {stream}", expected, actual, failures)
        if events:
            events.check_run(label, returncode, failures)
    return failures


def check_results(args, scenario_dir, plan, target, tmp, drive, values, failures, events):
    log_file = os.path.join(drive, "mlwsystem", "log", "Quorlin.log")
    log_actual = open(log_file, "rb").read() if os.path.exists(log_file) else b""
    compare("log", expected_bytes(scenario_dir, "log", target, values), log_actual, failures)
    journal_file = os.path.join(tmp, "journal")
    journal_actual = open(journal_file, "rb").read() if os.path.exists(journal_file) else b""
    compare("journal", expected_bytes(scenario_dir, "journal", target, values), journal_actual,
            failures)
    if events:
        events.write_for_later()
        events.check_journal(journal_actual[events.journal_start:], failures)
    wanted_events = expected_events(scenario_dir, target, values)
    if wanted_events is not None:
        if events:
            events.check_expected(wanted_events, failures)
        else:
            failures.append("events: the scenario expects events, but its runs have none\n")
    backups = os.path.join(drive, "mlwsystem", "nicfwbackup")
    compare("backups", expected_bytes(scenario_dir, "backups", target, values),
            backup_listing(backups), failures)
    real_paths = {"@DRIVE@": drive, "@BACKUP@": backups + os.sep}
    for produced, expected in plan["binary"]:
        compare_binary(produced, os.path.join(tmp, expand(produced, real_paths)),
                       expected, os.path.join(tmp, expand(expected, real_paths)), failures)
    extra = os.path.join(scenario_dir, "check")
    if os.path.exists(extra):
        # check: one "path = expected text" per line: files the run must leave
        for line in open(extra, encoding="utf-8"):
            if not line.strip() or line.startswith("#"):
                continue
            rel, _, text = line.partition("=")
            path = os.path.join(tmp, expand(rel.strip(), {"@DRIVE@": drive}))
            want = escaped_bytes(text.strip())
            have = open(path, "rb").read() if os.path.exists(path) else None
            if have != want:
                failures.append(f"file {rel.strip()}: expected {want!r}, found {have!r}\n")

    if failures:
        sys.stdout.write(f"scenario {scenario_dir} on {target.name} (kept in {tmp}):\n")
        sys.stdout.write("".join(failures))
        return 1
    if not args.keep:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
