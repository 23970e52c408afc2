"""The fleet playbook against a plain shell loop on a local fleet of N hosts
(ansible_connection=local): the same /d and -s /u commands, the same
reports, wall time side by side. With --before, an older tree's
contrib/ansible runs first on a fleet of its own, in the same run, so that
the two playbooks meet the same load. Run by hand (bench/README.md):

    git archive <commit> contrib/ansible | tar -x -C /tmp/before
    python3 bench/fleet_vs_loop.py --bin build/linux-release/bin --hosts 32 --forks 2 \
        --before /tmp/before/contrib/ansible
"""

import argparse
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "fleet"))
import fleet_lab as F  # noqa: E402

PLAYBOOK = F.PLAYBOOK

KINDS = [[F.K1100I, F.K5610], [F.K1220T], [F.K4520], [F.K5610]]


def build(top: Path, bin_dir: Path, hosts: int, events: bool = False) -> F.Fleet:
    fleet = F.Fleet(top, bin_dir)
    for n in range(hosts):
        home = fleet.add_host("h%02d" % n, KINDS[n % len(KINDS)])
        if events:
            # What the older role needed for its summary.
            fleet.hosts["h%02d" % n]["quorlin_events_path"] = str(home / "events.json")
    return fleet


def timed_play(fleet: F.Fleet, hosts: int, forks: int, playbook: Path | None = None):
    """Wall time and tasks per host of one apply in one wave: the recap's ok,
    failed and skipped of the last host (the first also runs the run's
    once-only tasks)."""
    if playbook is not None:
        F.PLAYBOOK = playbook
    try:
        start = time.monotonic()
        play = fleet.play("-e", "fleet_serial=%d" % hosts, forks=forks)
        seconds = time.monotonic() - start
    finally:
        F.PLAYBOOK = PLAYBOOK
    if play.rc != 0:
        print(play.output)
        raise SystemExit(1)
    last = play.recap[max(h for h in play.recap if h != "localhost")]
    tasks = last.get("ok", 0) + last.get("failed", 0) + last.get("skipped", 0)
    return seconds, tasks


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--hosts", type=int, default=32)
    ap.add_argument("--forks", type=int, default=2)
    ap.add_argument("--before", type=Path, help="an older tree's contrib/ansible, timed first")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    F.need_ansible()
    top = Path(tempfile.mkdtemp(prefix="quorlin-fleet-bench."))
    try:
        timings = []
        if args.before is not None:
            before = build(top / "before", args.bin.resolve(), args.hosts, events=True)
            timings.append(("ansible-playbook, before", *timed_play(before, args.hosts, args.forks, args.before.resolve() / "fleet.yml")))
        playbook_fleet = build(top / "playbook", args.bin.resolve(), args.hosts)
        timings.append(("ansible-playbook fleet.yml", *timed_play(playbook_fleet, args.hosts, args.forks)))

        # The loop gets the reports the policy made for the playbook's hosts.
        loop_fleet = build(top / "loop", args.bin.resolve(), args.hosts)
        lines = ["set -e"]
        for name, host in loop_fleet.hosts.items():
            env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in host["quorlin_environment"].items())
            report = shlex.quote(str(next(playbook_fleet.runs.glob("*/%s/update.xml" % name))))
            lines.append(
                "cd %s && mkdir -p fleet && { %s ./quorlin /d fleet/discovery.xml >/dev/null || test $? -eq 1; }"
                " && { %s ./quorlin -s /u %s || test $? -eq 2 -o $? -eq 3; }"
                % (shlex.quote(host["quorlin_dir"]), env, env, report)
            )
        script = top / "loop.sh"
        script.write_text("\n".join(lines) + "\n")
        start = time.monotonic()
        subprocess.run(["bash", str(script)], check=True)
        loop_time = time.monotonic() - start

        print("hosts %d, forks %d" % (args.hosts, args.forks))
        for what, seconds, tasks in timings:
            print("%-28s %8.1f s  %5.1fx the loop  %d tasks per host" % (what, seconds, seconds / loop_time, tasks))
        print("%-28s %8.1f s" % ("shell loop, /d and -s /u", loop_time))
    finally:
        if args.keep:
            print("kept:", top)
        else:
            shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
