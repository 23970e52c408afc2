#!/usr/bin/env python3
"""Writes the Windows release (cmake/release.cmake): the executable's debug
information into a file of its own, and a zip of the executable without it,
the README's user part, the changelog and the licence texts, the same bytes
for the same commit wherever it is built. Prints the zip's SHA-256.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import time
import zipfile

# The README's user part ends just before this line.
USER_PART_END = "<!-- end of the user part -->"

# Zip times start in 1980 and count in two-second steps.
ZIP_EPOCH = 315532800


def fail(message):
    sys.exit(f"release: {message}")


def readme_user_part(path):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").splitlines(keepends=True)
    for index, line in enumerate(lines):
        if line.rstrip("\r\n") == USER_PART_END:
            part = lines[:index]
            break
    else:
        fail(f"{path} has no line '{USER_PART_END}' to end the user part the zip "
             "carries; put it after the last section for the people who run the program")
    while part and not part[-1].strip():
        part.pop()
    if not part:
        fail(f"{path}: nothing before '{USER_PART_END}'")
    text = "".join(part)
    return (text if text.endswith("\n") else text + "\n").encode("utf-8")


def source_date_epoch(source_dir):
    """SOURCE_DATE_EPOCH when set, else the time of the commit checked out."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value is None:
        try:
            value = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                                   check=True, capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            fail("no SOURCE_DATE_EPOCH and no git commit to take the entries' time from; "
                 "set SOURCE_DATE_EPOCH (seconds since 1970)")
    if not value.isdigit():
        fail(f"SOURCE_DATE_EPOCH '{value}' is not a number of seconds")
    return max(int(value), ZIP_EPOCH)


def read_file(path, what):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        fail(f"{what}: {error.strerror}: {path}")
    if not data:
        fail(f"{what}: {path} is empty")
    return data


def split_debug(objcopy, exe, out_dir, debug_name, epoch):
    """The debug information and the symbols into debug_name beside the zip;
    the executable without them, pointing at that file by name and checksum.
    objcopy stamps the files it writes with SOURCE_DATE_EPOCH, else the time
    of day."""
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    debug_tmp = os.path.join(out_dir, debug_name + ".tmp")
    stripped = os.path.join(out_dir, "Quorlin.exe.stripped")
    commands = (
        [objcopy, "--only-keep-debug", exe, debug_tmp],
        [objcopy, "--strip-all", exe, stripped],
    )
    for command in commands:
        result = subprocess.run(command, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"{' '.join(command)} failed: {result.stderr.strip()}")
    # The link names the file as given: run beside it so only its name is kept.
    debug = os.path.join(out_dir, debug_name)
    os.replace(debug_tmp, debug)
    command = [objcopy, f"--add-gnu-debuglink={debug_name}", os.path.basename(stripped)]
    result = subprocess.run(command, cwd=out_dir, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed: {result.stderr.strip()}")
    data = read_file(stripped, "the stripped executable")
    os.remove(stripped)
    return data


def write_zip(path, entries, epoch):
    stamp = time.gmtime(epoch)[:6]
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name in sorted(entries):
            data, mode = entries[name]
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            archive.writestr(info, data, compresslevel=9)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True, help="quorlin-<version>-win64")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--objcopy", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--license", action="append", default=[], metavar="ENTRY=FILE")
    args = parser.parse_args()

    entries = {
        "README.md": (readme_user_part(args.readme), 0o644),
        "CHANGELOG.md": (read_file(args.changelog, "the changelog"), 0o644),
    }
    for item in args.license:
        name, sep, path = item.partition("=")
        if not sep:
            fail(f"--license {item}: expected ENTRY=FILE")
        entries[name] = (read_file(path, f"the licence text for {name} (scripts/setup.sh "
                                          "installs the package it comes with)"), 0o644)
    epoch = source_date_epoch(args.source_dir)

    os.makedirs(args.out_dir, exist_ok=True)
    entries["Quorlin.exe"] = (split_debug(args.objcopy, args.exe, args.out_dir,
                                          args.name + ".debug", epoch), 0o755)
    zip_path = os.path.join(args.out_dir, args.name + ".zip")
    write_zip(zip_path, entries, epoch)

    with open(zip_path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    line = f"{digest}  {args.name}.zip\n"
    with open(zip_path + ".sha256.tmp", "w") as f:
        f.write(line)
    os.replace(zip_path + ".sha256.tmp", zip_path + ".sha256")
    print(f"{zip_path}\nSHA-256 {digest}")


if __name__ == "__main__":
    main()
