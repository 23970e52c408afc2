"""The fleet playbook end to end on local hosts running the Linux build:
check mode, a first apply, a second one, a downgrade the policy forbids;
one play whose first wave holds a host per way of failing and whose second
wave is never reached; an unreachable host that stops the next wave; the
fleet summary after each, and the client key kept off every command line.

    python3 tests/fleet/test_fleet.py --bin build/linux-debug/bin [--keep]
"""

from __future__ import annotations

import argparse
import csv
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import fleet_lab as F  # noqa: E402

POLICY = Path(__file__).resolve().parent / "policy.yml"
# A well-formed client key, which must never show outside its file.
KEY = "{5EC4E7AA-3B8F-4C21-9D07-6A1E2F4B8C90}"

# What each host's flash tools write under policy.yml: (MAC, option, image).
WRITTEN = {
    "h1": [
        ("001F2B2D0E44", "-mba", "nic_fw/pxe/k1100i_pxe_7_0_9.rom"),
        ("001F2B2D0E44", "-mgmt", "nic_fw/ncsi/k1100i_ncsi_1_2_4.bin"),
        ("001F2B91D6C0", "-mba", "nic_fw/pxe/k5610_pxe_21_8_3.rom"),
        ("001F2B91D6C0", "-ncsi", "nic_fw/ncsi/k5610_ncsi_1_5_12.bin"),
    ],
    # The K1220T's ids allow PXE only, whatever its name's rule says.
    "h2": [("001F2B4C1A20", "-mba", "nic_fw/pxe/k1220t_pxe_7_4_2.rom")],
    # The K4520's UMP is held back by its name's rule.
    "h3": [
        ("001F2B7E3058", "-bc", "nic_fw/bootcode/k4520_bc_7_12_5.bin"),
        ("001F2B7E3058", "-ib", "nic_fw/iscsi/k4520_iscsi_3_4_1.rom"),
    ],
    # Its PXE is newer than the package's: a downgrade, which is not allowed.
    "h4": [("001F2B91D6C0", "-ncsi", "nic_fw/ncsi/k5610_ncsi_1_5_12.bin")],
}

failures: list[str] = []


def check(ok: bool, what: str, detail: str = "") -> None:
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
        if detail:
            print(detail, flush=True)


def journal_writes(path: Path) -> list[tuple[str, str, str]]:
    """The tool runs of a journal as (MAC, option, image), in order."""
    if not path.exists():
        return []
    runs, words = [], []
    for line in path.read_bytes().decode().splitlines():
        if line.startswith("run "):
            words = []
        elif line.startswith("word "):
            words.append(line[5:])
        elif line == "end" and len(words) >= 5:
            runs.append((words[0], words[3], words[4]))
    return runs


def summary(path: Path) -> list[dict[str, str]]:
    if not path.exists():
        return []
    with path.open(newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def summary_of(rows: list[dict[str, str]], result: str) -> list[tuple[str, str, str]]:
    """(host, MAC, version after) of the summary's rows with that result."""
    return sorted((r["host"], r["MAC"], r["version after"]) for r in rows if r["result"] == result)


def written_versions(hosts) -> list[tuple[str, str, str]]:
    """(host, MAC, version) of WRITTEN, the version read from the image's name."""
    return sorted((h, mac, re.search(r"_(\d+(?:_\d+)+)\.\w+$", image).group(1).replace("_", ".")) for h in hosts for mac, _, image in WRITTEN[h])


def snapshot(folder: Path) -> dict[str, str]:
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest() for p in sorted(folder.rglob("*")) if p.is_file()}


def make_fleet(top: Path, bin_dir: Path, lab_faults: dict | None = None) -> F.Fleet:
    fleet = F.Fleet(top, bin_dir)
    fleet.add_host("h1", [F.K1100I, F.K5610], (lab_faults or {}).get("h1"))
    fleet.add_host("h2", [F.K1220T])
    fleet.add_host("h3", [F.K4520])
    fleet.add_host("h4", [F.K5610], {F.K5610: 'fw_rom = "21.9.0"'})
    return fleet


def results(rows, host):
    return [r["result"] for r in rows if r["host"] == host]


def main_fleet(top: Path, bin_dir: Path) -> None:
    fleet = make_fleet(top, bin_dir)
    for host in fleet.hosts.values():
        host["quorlin_client_key"] = KEY
    # h2's write is looked at later, not as it starts.
    fleet.hosts["h2"]["quorlin_write_wait"] = 0
    hosts = fleet.top / "hosts"
    policy = ("-e", "fleet_policy=%s" % POLICY, "-e", "fleet_serial=4")
    before = {h: snapshot(hosts / h) for h in WRITTEN}

    play = fleet.play("--check", *policy)
    check(play.rc == 0 and all(r["failed"] == 0 for r in play.recap.values()) and len(play.recap) == 5, "check mode: every host ok", play.output)
    check(all(play.recap[h]["changed"] == 1 for h in WRITTEN), "check mode: changed only for the planned writes", play.output)
    check(all(not (hosts / h / "journal").exists() for h in WRITTEN), "check mode: no flash tool ran")
    # The program's own files (its log, under the system drive) are all it leaves.
    after = {h: {k: v for k, v in snapshot(hosts / h).items() if not k.startswith("drive/mlwsystem/log/")} for h in WRITTEN}
    check(after == before, "check mode: every host as it was but the program's log", str(after))
    check(not any((fleet.top / "ansible" / "tmp").iterdir()), "check mode: the temporary report removed")
    shown = [
        "001F2B4C1A20 Korvane KV5720 Gigabit Ethernet PXE: 7.1.3 -> 7.4.2 (upgrade)",
        "001F2B91D6C0 Korvane KV57414 25 Gigabit Ethernet NCSI: 1.5.9 -> 1.5.12 (upgrade)",
    ]
    check(all(line in play.output for line in shown), "check mode: shows what would be written", play.output)
    check("Bootcode: 3.1 -> 3.4" not in play.output, "check mode: shows nothing the policy forbids", play.output)
    planned = summary(fleet.runs / "fleet-summary-check.csv")
    check(summary_of(planned, "would write") == written_versions(WRITTEN), "check mode: the summary lists what would be written", str(planned))
    check(not (fleet.runs / "fleet-summary.csv").exists(), "check mode: no summary of writes")

    play = fleet.play(*policy)
    check(play.rc == 0 and all(r["failed"] == 0 for r in play.recap.values()) and len(play.recap) == 5, "first apply: every host ok", play.output)
    check(all(play.recap[h]["changed"] > 0 for h in WRITTEN), "first apply: every host changed", play.output)
    check("ASYNC FAILED" not in play.output, "first apply: no async noise for a write that succeeded", play.output)
    for host, expected in WRITTEN.items():
        got = journal_writes(hosts / host / "journal")
        check(got == expected, "first apply: %s wrote what the policy allows" % host, "%s\n!=\n%s" % (got, expected))
    done = summary(fleet.runs / "fleet-summary.csv")
    run_id = done[0]["run"] if done else ""
    update = (fleet.runs / run_id / "h4" / "update.xml").read_bytes() if run_id else b""
    check(b'<active_version value="21.9.0" />\n\t\t\t\t<version value="21.8.3" />\n\t\t\t\t<action value="skip" />' in update, "downgrade forbidden: the report says skip")
    check(all((fleet.runs / run_id / h / "events.json").exists() for h in WRITTEN), "first apply: each host's events of the run kept on the controller")
    check(not any((hosts / h / "opt" / "fleet" / "client.key").exists() for h in WRITTEN), "first apply: no key file left on the hosts")
    journals = {h: (hosts / h / "journal").read_bytes() for h in WRITTEN}
    # The summary's rows come from the hosts' events of each adapter and component.
    check(summary_of(done, "written") == written_versions(WRITTEN), "first apply: the summary lists what was written, with the new versions", str(done))
    check(all(r["run"] == run_id and r["time"] and r["outcome"] == "written" for r in done), "first apply: every row carries the run and its outcome", str(done))
    markdown = (fleet.runs / "fleet-summary.md").read_text() if (fleet.runs / "fleet-summary.md").exists() else ""
    check(len(markdown.splitlines()) == len(done) + 2 > 2, "first apply: the summary as a Markdown table", markdown)

    play = fleet.play(*policy)
    check(play.rc == 0 and len(play.recap) == 5, "second apply: every host ok", play.output)
    check(all(r["changed"] == 0 and r["failed"] == 0 for r in play.recap.values()), "second apply: changed=0 on every host", play.output)
    check(all((hosts / h / "journal").read_bytes() == journals[h] for h in WRITTEN), "second apply: no flash tool ran")
    again = summary(fleet.runs / "fleet-summary.csv")
    check(
        [(r["host"], r["result"]) for r in again] == [(h, "nothing to write") for h in WRITTEN] and again[0]["run"] != run_id,
        "second apply: the summary tells this run: nothing was written",
        str(again),
    )
    check(summary(fleet.runs / "fleet-summary-check.csv") == planned, "second apply: the check's summary kept")


def held_tool(release: Path) -> int | None:
    """The pid of the flash tool waiting on this release file."""
    wanted = b"ZORVI_SIM_HOLD=" + str(release).encode() + b"\0"
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if wanted in (entry / "environ").read_bytes() + b"\0":
                    cmd = (entry / "cmdline").read_bytes().split(b"\0")[0]
                    if cmd.endswith((b"torvel", b"marnel")):
                        return int(entry.name)
            except OSError:
                pass
    return None


def ancestry(pid: int) -> list[tuple[bytes, bytes]]:
    """(command line, environment) of the process and each of its parents."""
    found = []
    while pid > 1:
        try:
            found.append(((Path("/proc") / str(pid) / "cmdline").read_bytes(), (Path("/proc") / str(pid) / "environ").read_bytes()))
            pid = int((Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    return found


def wait_for(path: Path, seconds: float) -> bool:
    end = time.monotonic() + seconds
    while not path.exists():
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


def failing_fleet(top: Path, bin_dir: Path) -> None:
    """One play: a host per way of failing in the first wave, a healthy host
    in the second, which must never be reached."""
    fleet = F.Fleet(top, bin_dir)
    hosts = fleet.top / "hosts"
    run_id = "failing-1"
    home = {}
    # A fresh host too: the package goes to it whole.
    home["lock"] = fleet.add_host("lock", [F.K1220T])
    shutil.rmtree(home["lock"] / "opt")
    (home["lock"] / "drive" / "mlwsystem" / "quorlin.lock").mkdir(parents=True)
    home["other"] = fleet.add_host("other", [F.K1220T])
    home["key"] = fleet.add_host("key", [F.K1220T])
    fleet.hosts["key"]["quorlin_environment"]["QUORLIN_CLIENT_KEY"] = "5EC4E7AA-not-a-key"
    home["missing"] = fleet.add_host("missing", [F.K1220T])
    (home["missing"] / "opt" / "quorlin").unlink()
    fleet.hosts["missing"]["quorlin_copy"] = False
    # The K1100i's flash tool fails its PXE write; its tools are held once,
    # so that the test sees their parents' command lines.
    home["tool"] = fleet.add_host("tool", [F.K1100I, F.K5610], {F.K1100I: "exit.-mba = 1"})
    fleet.hosts["tool"]["quorlin_client_key"] = KEY
    tool_hold = fleet.top / "tool-hold"
    fleet.hosts["tool"]["quorlin_environment"].update(ZORVI_SIM_HOLD=str(tool_hold), ZORVI_SIM_HOLD_LIMIT="120")
    # Its write is looked at later, not as it starts.
    fleet.hosts["tool"]["quorlin_write_wait"] = 0
    home["policy"] = fleet.add_host("policy", [F.K1220T])
    fleet.hosts["policy"]["quorlin_policy"] = {"default": {"Firmware": ["upgrade"]}}
    home["healthy"] = fleet.add_host("healthy", [F.K1220T])
    first_wave = ["lock", "other", "key", "missing", "tool", "policy"]
    # Every command line Ansible runs on the hosts, short-lived ones included.
    commands = fleet.top / "commands.log"
    shell = fleet.top / "logging-sh"
    shell.write_text('#!/bin/sh\nprintf "%%s\\0" "$*" >>%s\nexec /bin/sh "$@"\n' % commands)
    shell.chmod(0o755)
    for host in fleet.hosts.values():
        host["ansible_shell_executable"] = str(shell)

    # Another copy writing on "other": it holds the writer lock while its
    # tool is held, and logs its own end only after the role's refusal.
    other_hold = fleet.top / "other-hold"
    other_hold.touch()
    env = dict(os.environ, **fleet.hosts["other"]["quorlin_environment"], ZORVI_SIM_HOLD=str(other_hold), ZORVI_SIM_HOLD_LIMIT="120")
    other = subprocess.Popen([str(home["other"] / "opt" / "quorlin"), "-s"], cwd=home["other"] / "opt", env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    check(wait_for(Path(str(other_hold) + ".held"), 60), "failing fleet: the other copy is writing")
    refused = home["other"] / "opt" / "fleet" / ("%s-update.events.json" % run_id)

    def release_other() -> None:
        end = time.monotonic() + 300
        while time.monotonic() < end and '"run.end"' not in (refused.read_text() if refused.exists() else ""):
            time.sleep(0.05)
        other_hold.unlink()

    seen = {}

    def watch_tool() -> None:
        if wait_for(Path(str(tool_hold) + ".held"), 300):
            pid = held_tool(tool_hold)
            seen["lines"] = ancestry(pid) if pid else []
        tool_hold.unlink()

    tool_hold.touch()
    watchers = [threading.Thread(target=release_other), threading.Thread(target=watch_tool)]
    for t in watchers:
        t.start()
    play = fleet.play("-vvv", "-e", "fleet_policy=%s" % POLICY, "-e", '{"fleet_serial": [6, 1]}', "-e", "fleet_run_id=" + run_id, forks=2)
    for path in (other_hold, tool_hold):
        if path.exists():
            path.unlink()
    for t in watchers:
        t.join()
    other_rc = other.wait(timeout=120)

    check(play.rc != 0 and all(play.recap.get(h, {}).get("failed") == 1 for h in first_wave), "failing fleet: every host of the first wave failed", play.output)
    check(
        not (hosts / "healthy" / "journal").exists() and not (hosts / "healthy" / "drive" / "mlwsystem").exists(),
        "failing fleet: the next wave never started",
        play.output,
    )
    check(other_rc == 2 and (home["other"] / "drive" / "mlwsystem" / "log" / "Quorlin.log").read_text().rstrip().endswith("NIC firmware update complete."), "failing fleet: the other copy wrote and logged after the refusal")
    check(
        [w[1] for w in journal_writes(hosts / "tool" / "journal")] == ["-mba", "-mgmt", "-mba", "-ncsi"],
        "failing fleet: the failing tool's host finished its writes",
        str(journal_writes(hosts / "tool" / "journal")),
    )
    rows = summary(fleet.runs / "fleet-summary.csv")
    outcomes = {r["host"]: (r["outcome"], r["cause"]) for r in rows}
    expected = {
        "lock": ("refused", "lock_not_made"),
        "other": ("refused", "another_writer"),
        "key": ("refused", "client_key"),
        "tool": ("errors", ""),
        "missing": ("", ""),
        "policy": ("", ""),
        "healthy": ("", ""),
    }
    check(outcomes == expected and all(r["run"] == run_id for r in rows), "failing fleet: the summary gives each host's outcome and cause", str(rows))
    check(
        snapshot(home["lock"] / "opt") == {k: v for k, v in snapshot(fleet.source).items()} | {k: v for k, v in snapshot(home["lock"] / "opt").items() if k.startswith("fleet/")},
        "failing fleet: the package unpacked whole on a fresh host, the archive removed",
        str(sorted(snapshot(home["lock"] / "opt"))),
    )
    check(results(rows, "lock") == ["failed at the update"] and results(rows, "key") == ["failed at discovery"], "failing fleet: the summary says where each host failed", str(rows))
    check(results(rows, "missing")[0].startswith("failed at discovery: quorlin /d failed: the program could not be started"), "failing fleet: a missing program fails discovery", str(rows))
    check(results(rows, "policy")[0].startswith("failed at Apply the policy: ") and "Firmware" in results(rows, "policy")[0], "failing fleet: a bad policy fails its host", str(rows))
    check(("001F2B2D0E44", "failed (failed)") in [(r["MAC"], r["result"]) for r in rows if r["host"] == "tool"], "failing fleet: the summary shows the failed write", str(rows))
    check(re.search(r"^fatal: \[tool\]: FAILED! .*Wait for the write to end|TASK \[quorlin_fleet : Wait for the write to end\]", play.output, re.M) is not None and "quorlin -s /u failed: outcome errors" in play.output, "failing fleet: a write looked at later is judged by its outcome", play.output)
    check(results(rows, "healthy") == ["never reached: the run stopped before its wave"], "failing fleet: the summary names the host never reached", str(rows))
    check(
        "outcome refused (cause lock_not_made)" in play.output and '"events_tail"' in play.output and '\\"event\\":\\"run.end\\"' in play.output,
        "failing fleet: a failure's message gives the outcome, the cause and the last events",
        play.output,
    )

    check(KEY not in play.output and "5EC4E7AA-not-a-key" not in play.output, "client key: not in -vvv output")
    lines = seen.get("lines", [])
    # The tool, the program and the role's runner of the write (which has
    # left Ansible's connection behind it).
    cmds = [cmd.split(b"\0")[0] for cmd, _ in lines]
    check(len(cmds) >= 3 and cmds[1].endswith(b"/quorlin") and b"python" in cmds[2], "client key: the held tool's parents found", str(cmds))
    check(not any(KEY.encode() in cmd for cmd, _ in lines), "client key: on no command line of the tool's parents", str(lines))
    check(not any(b"QUORLIN_CLIENT_KEY=" in env for _, env in lines), "client key: in no environment of the tool's parents, only its file")
    # At least one per host of the first wave: a module's command line is
    # the interpreter's alone, its parameters come on its input.
    ran = [c for c in commands.read_bytes().split(b"\0") if c] if commands.exists() else []
    check(len(ran) >= len(first_wave) and not any(KEY.encode() in c or b"not-a-key" in c for c in ran), "client key: on no command line Ansible ran on the hosts", str(len(ran)))
    leftovers = [p for p in hosts.rglob("*") if p.is_file() and KEY.encode() in p.read_bytes()]
    check(leftovers == [], "client key: in no file left on the hosts", str(leftovers))

    # A summary made alone tells no other run than the last one.
    before = (fleet.runs / "fleet-summary.csv").read_bytes()
    play = fleet.play("--tags", "summary")
    check(play.rc == 0 and (fleet.runs / "fleet-summary.csv").read_bytes() == before, "failing fleet: --tags summary alone keeps the run's summary", play.output)


def unreachable_fleet(top: Path, bin_dir: Path) -> None:
    fleet = F.Fleet(top, bin_dir)
    fleet.unreachable_host("gone")
    fleet.add_host("healthy", [F.K1220T])
    play = fleet.play("-e", "fleet_policy=%s" % POLICY, "-e", "fleet_serial=1", forks=2)
    check(play.rc != 0 and play.recap.get("gone", {}).get("failed") == 1, "unreachable host: reported", play.output)
    check(not (fleet.top / "hosts" / "healthy" / "drive" / "mlwsystem").exists(), "unreachable host: the next wave never started", play.output)
    rows = summary(fleet.runs / "fleet-summary.csv")
    check(
        [(r["host"], r["result"].split(":")[0]) for r in rows] == [("gone", "unreachable"), ("healthy", "never reached")],
        "unreachable host: the summary says so",
        str(rows),
    )


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    F.need_ansible()
    top = Path(tempfile.mkdtemp(prefix="quorlin-fleet."))
    try:
        # The two fleets share nothing: they run side by side.
        errors = []

        def run(fn, where):
            try:
                fn(top / where, args.bin.resolve())
            except Exception as e:  # a broken fleet fails the test, not the other fleet
                errors.append("%s: %r" % (where, e))

        threads = [threading.Thread(target=run, args=a) for a in ((main_fleet, "main"), (failing_fleet, "failing"), (unreachable_fleet, "unreachable"))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for e in errors:
            check(False, e)
    finally:
        if args.keep:
            print("kept:", top)
        else:
            shutil.rmtree(top, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
