"""The fleet playbook against a plain shell loop on a local fleet of N hosts
(ansible_connection=local): the same /d and -s /u commands, the same
reports, wall time side by side. Run by hand (bench/README.md):

    python3 bench/fleet_vs_loop.py --bin build/linux-release/bin --hosts 32 --forks 2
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

KINDS = [[F.K1100I, F.K5610], [F.K1220T], [F.K4520], [F.K5610]]


def build(top: Path, bin_dir: Path, hosts: int) -> F.Fleet:
    fleet = F.Fleet(top, bin_dir)
    for n in range(hosts):
        fleet.add_host("h%02d" % n, KINDS[n % len(KINDS)])
    return fleet


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--hosts", type=int, default=32)
    ap.add_argument("--forks", type=int, default=2)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    F.need_ansible()
    top = Path(tempfile.mkdtemp(prefix="quorlin-fleet-bench."))
    try:
        playbook_fleet = build(top / "playbook", args.bin.resolve(), args.hosts)
        start = time.monotonic()
        play = playbook_fleet.play("-e", "fleet_serial=%d" % args.hosts, forks=args.forks)
        playbook_time = time.monotonic() - start
        if play.rc != 0:
            print(play.output)
            return 1

        # The loop gets the reports the policy made for the playbook's hosts.
        loop_fleet = build(top / "loop", args.bin.resolve(), args.hosts)
        lines = ["set -e"]
        for name, host in loop_fleet.hosts.items():
            env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in host["quorlin_environment"].items())
            report = shlex.quote(str(playbook_fleet.runs / name / "update.xml"))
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
        print("%-28s %8.1f s" % ("ansible-playbook fleet.yml", playbook_time))
        print("%-28s %8.1f s" % ("shell loop, /d and -s /u", loop_time))
    finally:
        if args.keep:
            print("kept:", top)
        else:
            shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
