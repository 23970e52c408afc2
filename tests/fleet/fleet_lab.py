"""A fleet of simulated hosts on this machine, each reached with Ansible's
local connection and each with its own lab, system drive, journal and events
file, so that their writer locks never meet."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PLAYBOOK = ROOT / "contrib" / "ansible" / "fleet.yml"
DEMO = ROOT / "examples" / "demo"

# The demo machine's adapters, by how the labels of their lab sections begin.
K1100I = "adapter slot 0:"
K1220T = "adapter slot 1 "
K4520 = "adapter slot 2 "
K5610 = "adapter slot 3 "


def need_ansible() -> None:
    if shutil.which("ansible-playbook") is None:
        sys.exit(
            "ansible-playbook is not installed: the fleet tests need Debian's "
            "ansible package (scripts/setup.sh installs it)"
        )


def lab_sections(text: str) -> list[tuple[str, str]]:
    """The lab file as (header line, whole section text) pairs; the comment
    block before the first section comes first with an empty header."""
    parts: list[tuple[str, str]] = []
    header, lines = "", []
    for line in text.splitlines(keepends=True):
        if line.startswith("["):
            parts.append((header, "".join(lines)))
            header, lines = line.strip(), []
        lines.append(line)
    parts.append((header, "".join(lines)))
    return parts


class Fleet:
    def __init__(self, top: Path, bin_dir: Path):
        self.top = top
        self.bin = bin_dir
        self.source = top / "controller" / "quorlin"
        self.runs = top / "controller" / "runs"
        self.hosts: dict[str, dict] = {}
        self._make_source()

    def _make_source(self) -> None:
        """The package and the program as the controller ships them, and the
        demo's memory images built once for every host's lab."""
        base = self.top / "demo"
        shutil.copytree(DEMO, base)
        for desc in base.glob("*.nvimg"):
            subprocess.run(
                [str(self.bin / "qnvimg"), str(desc), str(desc.with_suffix(".bin"))],
                check=True,
                stdout=subprocess.DEVNULL,
            )
        subprocess.run([sys.executable, "make_package_images.py"], cwd=base, check=True)
        self.source.mkdir(parents=True)
        shutil.copytree(base / "nic_fw", self.source / "nic_fw")
        for name in ("quorlin", "libZORVIa.so", "torvel", "marnel"):
            shutil.copy2(self.bin / name, self.source / name)
        self.demo_lab = (base / "lab.ini").read_text()
        self.images = sorted(base.glob("*.bin"))

    def add_host(self, name: str, adapters, lab_lines: dict | None = None) -> Path:
        """A host with those of the demo's adapters whose lab section labels
        begin with one of `adapters`; lab_lines adds lines to the first port's
        section of an adapter."""
        home = self.top / "hosts" / name
        lab = home / "lab"
        lab.mkdir(parents=True)
        (home / "drive").mkdir()
        for image in self.images:
            shutil.copy2(image, lab / image.name)
        text = []
        for header, body in lab_sections(self.demo_lab):
            label = header[1:-1]
            if header and label != "library" and not label.startswith(tuple(adapters)):
                continue
            for key, extra in (lab_lines or {}).items():
                if label.startswith(key) and "port 2" not in label:
                    body = body.rstrip("\n") + "\n" + extra + "\n\n"
            text.append(body)
        (lab / "lab.ini").write_text("".join(text))
        self.hosts[name] = {
            "ansible_connection": "local",
            "ansible_python_interpreter": sys.executable,
            "quorlin_dir": str(home / "opt"),
            "quorlin_copy": True,
            "quorlin_source_dir": str(self.source),
            "quorlin_become": False,
            "quorlin_poll": 1,
            "quorlin_controller_dir": str(self.runs),
            "quorlin_environment": {
                "QUORLIN_SYSTEM_DRIVE": str(home / "drive"),
                "ZORVI_SIM_LAB": str(lab / "lab.ini"),
                "ZORVI_SIM_JOURNAL": str(home / "journal"),
            },
        }
        # Installed as on a host the fleet already knows; the role's copy
        # then finds everything in place.
        shutil.copytree(self.source, home / "opt")
        return home

    def inventory(self) -> Path:
        import json

        path = self.top / "inventory.json"
        # JSON is YAML: Ansible's YAML inventory reads it as it stands.
        path.write_text(json.dumps({"quorlin": {"hosts": self.hosts}}, indent=1))
        return path

    def env(self) -> dict:
        env = dict(os.environ)
        tmp = self.top / "ansible"
        env.update(
            {
                "ANSIBLE_LOCAL_TEMP": str(tmp / "local"),
                "ANSIBLE_REMOTE_TEMP": str(tmp / "remote"),
                "ANSIBLE_ASYNC_DIR": str(tmp / "async"),
                "ANSIBLE_NOCOLOR": "1",
                "ANSIBLE_FORCE_COLOR": "0",
                "ANSIBLE_RETRY_FILES_ENABLED": "0",
                "ANSIBLE_HOST_KEY_CHECKING": "0",
                "ANSIBLE_DEPRECATION_WARNINGS": "0",
                "ANSIBLE_LOCALHOST_WARNING": "0",
                "ANSIBLE_INVENTORY_UNPARSED_WARNING": "0",
                "ANSIBLE_COLLECTIONS_PATH": str(tmp / "collections"),
                "ANSIBLE_CONFIG": str(self.top / "ansible.cfg"),
                # Where the role's modules make their temporary folders.
                "TMPDIR": str(tmp / "tmp"),
            }
        )
        (tmp / "tmp").mkdir(parents=True, exist_ok=True)
        return env

    def unreachable_host(self, name: str) -> None:
        """A Linux host whose connection is refused at once."""
        self.hosts[name] = {
            "ansible_connection": "ssh",
            "ansible_host": "127.0.0.1",
            "ansible_port": 1,
            "ansible_user": "nobody",
            "quorlin_controller_dir": str(self.runs),
        }

    def play(self, *args: str, forks: int = 4) -> "Play":
        # No settings of the machine's or the user's reach the tests.
        (self.top / "ansible.cfg").write_text("[defaults]\n")
        cmd = [
            "ansible-playbook",
            "-i",
            str(self.inventory()),
            "--forks",
            str(forks),
            str(PLAYBOOK),
            *args,
        ]
        p = subprocess.run(cmd, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return Play(p.returncode, p.stdout)


class Play:
    def __init__(self, rc: int, output: str):
        self.rc = rc
        self.output = output
        self.recap: dict[str, dict[str, int]] = {}
        for m in re.finditer(r"^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$", output, re.M):
            self.recap[m.group(1)] = {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", m.group(2))}
