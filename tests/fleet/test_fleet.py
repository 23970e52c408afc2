"""The fleet playbook end to end on four local hosts running the Linux build:
check mode, a first apply, a second one, a downgrade the policy forbids, and
a failing host that stops the next wave; the fleet summary after each.

    python3 tests/fleet/test_fleet.py --bin build/linux-debug/bin [--keep]
"""

from __future__ import annotations

import argparse
import csv
import hashlib
import re
import shutil
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import fleet_lab as F  # noqa: E402

POLICY = Path(__file__).resolve().parent / "policy.yml"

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


def main_fleet(top: Path, bin_dir: Path) -> None:
    fleet = make_fleet(top, bin_dir)
    hosts = fleet.top / "hosts"
    policy = ("-e", "fleet_policy=%s" % POLICY, "-e", "fleet_serial=4")
    labs = {h: snapshot(hosts / h / "lab") for h in WRITTEN}

    play = fleet.play("--check", *policy)
    check(play.rc == 0 and all(r["failed"] == 0 for r in play.recap.values()) and len(play.recap) == 4, "check mode: every host ok", play.output)
    check(all(not (hosts / h / "journal").exists() for h in WRITTEN), "check mode: no flash tool ran")
    check(all(snapshot(hosts / h / "lab") == labs[h] for h in WRITTEN), "check mode: every lab as it was")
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
    check(play.rc == 0 and all(r["failed"] == 0 for r in play.recap.values()) and len(play.recap) == 4, "first apply: every host ok", play.output)
    check(all(play.recap[h]["changed"] > 0 for h in WRITTEN), "first apply: every host changed", play.output)
    for host, expected in WRITTEN.items():
        got = journal_writes(hosts / host / "journal")
        check(got == expected, "first apply: %s wrote what the policy allows" % host, "%s\n!=\n%s" % (got, expected))
    update = (fleet.runs / "h4" / "update.xml").read_bytes()
    check(b'<active_version value="21.9.0" />\n\t\t\t\t<version value="21.8.3" />\n\t\t\t\t<action value="skip" />' in update, "downgrade forbidden: the report says skip")
    for host in WRITTEN:
        check((fleet.runs / host / "Quorlin.log").exists(), "first apply: %s's log collected" % host)
    journals = {h: (hosts / h / "journal").read_bytes() for h in WRITTEN}
    # The summary's rows come from the hosts' events of each adapter and component.
    done = summary(fleet.runs / "fleet-summary.csv")
    check(summary_of(done, "written") == written_versions(WRITTEN), "first apply: the summary lists what was written, with the new versions", str(done))
    markdown = (fleet.runs / "fleet-summary.md").read_text() if (fleet.runs / "fleet-summary.md").exists() else ""
    check(len(markdown.splitlines()) == len(done) + 2 > 2, "first apply: the summary as a Markdown table", markdown)

    play = fleet.play(*policy)
    check(play.rc == 0 and len(play.recap) == 4, "second apply: every host ok", play.output)
    check(all(r["changed"] == 0 and r["failed"] == 0 for r in play.recap.values()), "second apply: changed=0 on every host", play.output)
    check(all((hosts / h / "journal").read_bytes() == journals[h] for h in WRITTEN), "second apply: no flash tool ran")
    again = summary(fleet.runs / "fleet-summary.csv")
    check(
        [(r["host"], r["result"]) for r in again] == [(h, "no update run (discovery exit code 1)") for h in WRITTEN],
        "second apply: the summary says nothing was written",
        str(again),
    )
    check(summary(fleet.runs / "fleet-summary-check.csv") == planned, "second apply: the check's summary kept")


def failing_fleet(top: Path, bin_dir: Path) -> None:
    # h1's K1100i flash tool fails its PXE write.
    fleet = make_fleet(top, bin_dir, {"h1": {F.K1100I: "exit.-mba = 1"}})
    hosts = fleet.top / "hosts"
    play = fleet.play("-e", "fleet_policy=%s" % POLICY, "-e", "fleet_serial=2", forks=2)
    check(play.rc != 0 and play.recap.get("h1", {}).get("failed") == 1, "failing host: reported failed", play.output)
    check("completed with errors" in play.output, "failing host: the message shows the log's last lines", play.output)
    check(play.recap.get("h2", {}).get("failed") == 0 and journal_writes(hosts / "h2" / "journal") == WRITTEN["h2"], "failing host: the other host of its wave completes", play.output)
    check(
        "h3" not in play.recap and "h4" not in play.recap and not (hosts / "h3" / "drive" / "mlwsystem").exists() and not (hosts / "h4" / "drive" / "mlwsystem").exists(),
        "failing host: the next wave does not start",
        play.output,
    )
    # The stopped run ends before the summary's play; it is made on its own.
    check(not (fleet.runs / "fleet-summary.csv").exists(), "failing host: no summary yet")
    before = {h: snapshot(hosts / h) for h in ("h1", "h2")}
    play = fleet.play("-e", "fleet_policy=%s" % POLICY, "--tags", "summary")
    rows = summary(fleet.runs / "fleet-summary.csv")
    check(play.rc == 0 and all(snapshot(hosts / h) == before[h] for h in before), "failing host: the summary made alone runs nothing on the hosts", play.output)
    check([r["result"] for r in rows if r["host"] in ("h3", "h4")] == ["no events file"] * 2, "failing host: the hosts not reached have no events", str(rows))
    check([w for w in summary_of(rows, "written") if w[0] == "h2"] == written_versions(["h2"]), "failing host: the summary lists the other host's writes", str(rows))
    check(
        [(r["MAC"], r["result"]) for r in rows if r["host"] == "h1" and r["result"].startswith("failed")] == [("001F2B2D0E44", "failed (failed)")],
        "failing host: the summary shows the failed write",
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

        threads = [threading.Thread(target=run, args=a) for a in ((main_fleet, "main"), (failing_fleet, "failing"))]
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
