#!/usr/bin/python3
# Packs the program and the package folder into one archive on the controller.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: quorlin_bundle
short_description: Pack Quorlin's program, library, tools and package folder into one archive
description:
  - Runs on the controller. Packs I(files) and the folder I(package_folder)
    of I(source) into one archive (tar for Linux hosts, zip for Windows
    hosts) whose bytes depend only on the files' names, contents and
    whether they are programs, and returns its path and SHA-256. Hosts
    unpack it only when their copy differs.
  - The archive is named by its SHA-256 in I(dest); one already there is
    kept as it is.
options:
  source:
    description: The folder with the files and the package folder.
    type: path
    required: true
  files:
    description: The program, the library and the flash tools, by name.
    type: list
    elements: str
    required: true
  package_folder:
    description: The package folder's name.
    type: str
    default: nic_fw
  format:
    description: tar (Linux hosts) or zip (Windows hosts).
    type: str
    choices: [tar, zip]
    default: tar
  dest:
    description: The folder the archive is written to.
    type: path
    required: true
author: Quorlin developers
"""

RETURN = r"""
path:
  description: The archive.
  returned: always
  type: str
sha256:
  description: Its SHA-256, hexadecimal.
  returned: always
  type: str
manifest:
  description: The SHA-256 of each file in the archive, by its name there; a host whose folder holds these files needs no archive.
  returned: always
  type: dict
"""

import hashlib
import io
import os
import tarfile
import tempfile
import zipfile

# Fixed times and owners: the same files make the same archive.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def entries(source: str, files: list, package_folder: str) -> list[tuple[str, str, bool]]:
    """(name in the archive, path, is a program), in a fixed order."""
    found = [(name, os.path.join(source, name), True) for name in files]
    top = os.path.join(source, package_folder)
    if not os.path.isdir(top):
        raise OSError("%s is not a folder" % top)
    for folder, dirs, names in os.walk(top):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            found.append((os.path.relpath(path, source).replace(os.sep, "/"), path, False))
    return sorted(found)


def manifest(items) -> dict:
    found = {}
    for name, path, _program in items:
        with open(path, "rb") as f:
            found[name] = hashlib.sha256(f.read()).hexdigest()
    return found


def tar_bytes(items) -> bytes:
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, path, program in items:
            with open(path, "rb") as f:
                data = f.read()
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o755 if program else 0o644
            info.mtime = 0
            info.uname = info.gname = ""
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()


def zip_bytes(items) -> bytes:
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, path, _program in items:
            with open(path, "rb") as f:
                archive.writestr(zipfile.ZipInfo(name, ZIP_TIME), f.read(), zipfile.ZIP_DEFLATED)
    return out.getvalue()


def main():
    from ansible.module_utils.basic import AnsibleModule

    module = AnsibleModule(
        argument_spec=dict(
            source=dict(type="path", required=True),
            files=dict(type="list", elements="str", required=True),
            package_folder=dict(type="str", default="nic_fw"),
            format=dict(type="str", choices=["tar", "zip"], default="tar"),
            dest=dict(type="path", required=True),
        ),
        supports_check_mode=True,
    )
    p = module.params
    try:
        items = entries(p["source"], p["files"], p["package_folder"])
        data = tar_bytes(items) if p["format"] == "tar" else zip_bytes(items)
        files = manifest(items)
    except OSError as e:
        module.fail_json(msg="the package archive could not be made: %s" % e)
    sha256 = hashlib.sha256(data).hexdigest()
    path = os.path.join(p["dest"], "quorlin-%s.%s" % (sha256[:16], p["format"]))
    changed = not os.path.exists(path)
    if changed:
        try:
            os.makedirs(p["dest"], exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=p["dest"], prefix=".quorlin-bundle.")
            with os.fdopen(fd, "wb") as f:
                f.write(data)
            os.chmod(tmp, 0o644)
            os.replace(tmp, path)
        except OSError as e:
            module.fail_json(msg="the package archive could not be written: %s" % e)
    module.exit_json(changed=changed, path=path, sha256=sha256, manifest=files)


if __name__ == "__main__":
    main()
