#!/usr/bin/env python3
"""Checks the Windows release zip as an administrator, a security review and
a legal review would.

The zip must hold exactly the program, the README's user part, the change
log, the project's licence, the licence texts of what the program contains
(each the installed Debian package's copyright file, whole) and the bill of
materials, every text with Windows line ends. The README's pointers must hold
in the zip; the change log of a development build says so. The program
carries no debug information, only the link to its separate file, and its
manifest asks for no elevation. The bill of materials must be valid SPDX 2.3,
give the checksums of the zip's files and name the package of each licence
text. With --ca-file the program must carry an Authenticode signature that
certificate verifies, without it none. Unpacked into a fresh folder with the
demo machine's package, the simulated library and the flash tools beside it,
`Quorlin.exe -h` and `-c` run under Wine in a fresh prefix must give the
bytes the scenarios shell/help and demo/display expect (unless --no-run).
scripts/release_check.sh runs this.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_scenario  # noqa: E402  (the expected files' placeholders and "\r\n")

SCHEMA = os.path.join(HERE, "schemas", "spdx-2.3.schema.json")

# The runs: arguments, the scenario whose expected files they meet, exit code.
RUNS = (
    (["-h"], "shell/help", 0),
    (["-c"], "demo/display", 1),
)

# The manifest's supportedOS entries: Windows 7, 8, 8.1, and 10 (and 11).
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}

# A README pointer that is not in the zip must say where it is.
SOURCE_PLACES = ("source repository", "source tree")


def release_module(source):
    sys.path.insert(0, os.path.join(source, "cmake"))
    import release_zip  # noqa: E402
    return release_zip


def check_changelog_rule(release_zip, failures):
    """A release build takes only the version and the date built as the
    change log's top heading; a development build's is marked."""
    epoch = 1796256000  # 2026-12-03 00:00:00 UTC
    cases = (
        # text, release build, the zip's change log or None when refused
        ("# Changes\n\n## 1.2.3.4 - 2026-12-03\n\n- a\n", True,
         "# Changes\n\n## 1.2.3.4 - 2026-12-03\n\n- a\n"),
        ("# Changes\n\n## Unreleased\n\n- a\n", True, None),
        ("# Changes\n\n## 1.2.3.4 - 2026-12-02\n\n- a\n", True, None),
        ("# Changes\n\n## 1.2.3.5 - 2026-12-03\n\n- a\n", True, None),
        ("# Changes\n\n- a\n", True, None),
        ("# Changes\r\n\r\n## Unreleased\r\n\r\n- a\r\n", False,
         "# Changes\r\n\r\n## Unreleased (development build of 1.2.3.4, not a release)\r\n"
         "\r\n- a\r\n"),
        ("## 1.2.3.4 - 2026-12-03\n## 1.2.3.3 - 2026-11-01\n", False,
         "## 1.2.3.4 - 2026-12-03 (development build of 1.2.3.4, not a release)\n"
         "## 1.2.3.3 - 2026-11-01\n"),
    )
    for text, release, wanted in cases:
        try:
            got = release_zip.changelog_for_zip(text, "1.2.3.4", epoch, release)
        except SystemExit:
            got = None
        if got != wanted:
            failures.append(f"change log {text!r} (release build: {release}): "
                            f"gave {got!r}, expected {wanted!r}")


def expected_texts(release_zip, args, sbom):
    """The bytes each text entry must have."""
    epoch = release_zip.source_date_epoch(args.source)
    changelog = open(os.path.join(args.source, "CHANGELOG.md"), "rb").read().decode("utf-8")
    wanted = {
        "README.md": release_zip.readme_user_part(os.path.join(args.source, "README.md")),
        "CHANGELOG.md": release_zip.changelog_for_zip(changelog, args.version, epoch,
                                                      args.release).encode("utf-8"),
        "LICENSE.txt": open(os.path.join(args.source, "LICENSE"), "rb").read(),
    }
    named = {package.get("name") for package in sbom.get("packages", [])}
    for component in release_zip.COMPONENTS:
        if component["title"] in named:
            wanted[component["file"]] = open(
                f"/usr/share/doc/{component['text']}/copyright", "rb").read()
    return {name: release_zip.crlf(data) for name, data in wanted.items()}


def check_contents(archive, release_zip, args, sbom, failures):
    wanted = expected_texts(release_zip, args, sbom)
    expected = {"Quorlin.exe", release_zip.SBOM_NAME, *wanted}
    names = set(archive.namelist())
    if names != expected:
        failures.append(f"zip entries: missing {sorted(expected - names)}, "
                        f"not expected {sorted(names - expected)}")
    for name, data in wanted.items():
        if name in names and archive.read(name) != data:
            failures.append(f"zip entry {name}: not the bytes of its source")
    for name in names - {"Quorlin.exe"}:
        data = archive.read(name)
        if data.count(b"\n") != data.count(b"\r\n"):
            failures.append(f"zip entry {name}: a line not ended with CR LF")


def check_readme_pointers(readme, names, source, failures):
    """Every file or folder of the source tree the README names is in the zip,
    or its paragraph says it is in the source repository."""
    folders = {name.rsplit("/", 1)[0] for name in names if "/" in name}
    paragraphs = []
    for block in re.split(r"\n\s*\n", readme):
        # An indented example belongs to the paragraph that leads to it.
        if paragraphs and all(line.startswith("    ") for line in block.splitlines()):
            paragraphs[-1] += "\n" + block
        else:
            paragraphs.append(block)
    for paragraph in paragraphs:
        spans = re.findall(r"`([^`]+)`", paragraph)
        spans += [line for line in paragraph.splitlines() if line.startswith("    ")]
        flat = " ".join(paragraph.split())
        for token in (token for span in spans for token in span.split()):
            path = token.strip("(),.").rstrip("/")
            where = os.path.join(source, path)
            if not path or path.startswith((".", "-", "/")) or not os.path.exists(where) or \
                    ("/" not in path and not os.path.isfile(where)):
                continue
            if path in names or path in folders or any(place in flat for place in SOURCE_PLACES):
                continue
            failures.append(f"README.md names `{token}`, which is not in the zip, and does "
                            f"not say it is in the source repository: {flat[:100]}...")


def pe_layout(data):
    """The data directories and the sections of a PE image; struct.error when
    a field lies outside the file."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise struct.error("no PE signature")
    sections, optional_size = struct.unpack_from("<2xH12xH", data, header + 4)
    optional = header + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    first = optional + (112 if magic == 0x20B else 96)
    count = min(struct.unpack_from("<I", data, first - 4)[0], 16)
    directories = [struct.unpack_from("<II", data, first + 8 * i) for i in range(count)]
    table = optional + optional_size
    layout = []
    for index in range(sections):
        virtual_size, address, raw_size, raw = struct.unpack_from(
            "<IIII", data, table + 40 * index + 8)
        layout.append((address, max(virtual_size, raw_size), raw))
    return directories, layout


def resource(data, type_id, name_id):
    """The bytes of the first language of resource type_id/name_id, or None."""
    directories, sections = pe_layout(data)
    if len(directories) < 3 or not directories[2][0]:
        return None

    def offset(rva):
        for address, size, raw in sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise struct.error(f"address {rva:#x} in no section")

    base = offset(directories[2][0])

    def entry(directory, wanted):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * index)
            if wanted is None or ident == wanted:
                return target
        return None

    # Type and name lead to directories, the language to the data.
    level = 0
    for wanted in (type_id, name_id):
        target = entry(level, wanted)
        if target is None or not target & 0x80000000:
            return None
        level = target & 0x7FFFFFFF
    target = entry(level, None)
    if target is None or target & 0x80000000:
        return None
    rva, size = struct.unpack_from("<II", data, base + target)
    start = offset(rva)
    if start + size > len(data):
        raise struct.error("resource past the end of the file")
    return data[start:start + size]


def check_manifest(program, failures):
    data = open(program, "rb").read()
    try:
        manifest = resource(data, 24, 1)
    except struct.error as error:
        failures.append(f"Quorlin.exe: its resources cannot be read: {error}")
        return
    if manifest is None:
        failures.append("Quorlin.exe carries no application manifest (resource 24, id 1)")
        return
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        failures.append(f"Quorlin.exe's manifest is not XML: {error}")
        return
    levels = [node.get("level") for node in root.iter()
              if node.tag.endswith("}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        failures.append(f"Quorlin.exe's manifest asks for the execution level {levels}, "
                        "not asInvoker")
    systems = {node.get("Id") for node in root.iter() if node.tag.endswith("}supportedOS")}
    if systems != SUPPORTED_OS:
        failures.append(f"Quorlin.exe's manifest names the systems {sorted(systems)}")
    if any(node.tag.endswith("}longPathAware") for node in root.iter()):
        failures.append("Quorlin.exe's manifest declares longPathAware")


def check_signature(program, ca_file, failures):
    data = open(program, "rb").read()
    try:
        directories, _ = pe_layout(data)
    except struct.error as error:
        failures.append(f"Quorlin.exe: not a PE image: {error}")
        return
    signed = len(directories) > 4 and directories[4][1] != 0
    if ca_file is None:
        if signed:
            failures.append("Quorlin.exe carries a signature; none was asked for")
        return
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", ca_file, "-in", program],
                            capture_output=True, text=True)
    if result.returncode != 0 or "Signature verification: ok" not in result.stdout:
        failures.append(f"osslsigncode verify -CAfile {ca_file}: exit code {result.returncode}\n"
                        f"{result.stdout}{result.stderr}")


def check_sbom(archive, release_zip, signed, failures):
    """The bill of materials, as a security review reads it."""
    import jsonschema
    try:
        sbom = json.loads(archive.read(release_zip.SBOM_NAME))
    except (KeyError, ValueError) as error:
        failures.append(f"{release_zip.SBOM_NAME}: cannot be read: {error}")
        return {}
    schema = json.load(open(SCHEMA, encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    for error in validator.iter_errors(sbom):
        failures.append(f"{release_zip.SBOM_NAME}: at {'/'.join(map(str, error.path))}: "
                        f"{error.message}")
    files = {entry["fileName"]: entry for entry in sbom.get("files", [])}
    packages = {entry["SPDXID"]: entry for entry in sbom.get("packages", [])}
    for name in archive.namelist():
        if name == release_zip.SBOM_NAME:
            continue
        entry = files.get("./" + name)
        if entry is None:
            failures.append(f"{release_zip.SBOM_NAME}: no entry for {name}")
            continue
        data = archive.read(name)
        sums = {item["algorithm"]: item["checksumValue"] for item in entry["checksums"]}
        if sums != {"SHA1": hashlib.sha1(data).hexdigest(),
                    "SHA256": hashlib.sha256(data).hexdigest()}:
            failures.append(f"{release_zip.SBOM_NAME}: the checksums of {name} are not "
                            "those of the zip's file")
    exe = files.get("./Quorlin.exe", {})
    if exe.get("comment") != ("Authenticode-signed" if signed else "not signed"):
        failures.append(f"{release_zip.SBOM_NAME}: Quorlin.exe is said to be "
                        f"{exe.get('comment')!r}")
    # Each licence text names the package it is the licence of, and each
    # package has its licence text.
    documented = {}
    for relation in sbom.get("relationships", []):
        if relation["relationshipType"] == "DOCUMENTATION_OF":
            documented.setdefault(relation["spdxElementId"], set()).add(
                relation["relatedSpdxElement"])
    by_id = {entry["SPDXID"]: name for name, entry in files.items()}
    for name in archive.namelist():
        if name == "LICENSE.txt" or name.startswith("licenses/"):
            entry = files.get("./" + name)
            targets = documented.get(entry["SPDXID"], set()) if entry else set()
            if not targets or not targets <= set(packages):
                failures.append(f"{release_zip.SBOM_NAME}: the licence text {name} names no "
                                "package of the document")
    with_text = {target for source, targets in documented.items() if source in by_id
                 for target in targets}
    for package_id, package in packages.items():
        if package_id not in with_text:
            failures.append(f"{release_zip.SBOM_NAME}: {package['name']} has no licence text "
                            "in the zip")
    return sbom


def check_program(objdump, objcopy, program, debug_name, failures):
    headers = subprocess.run([objdump, "-h", program], capture_output=True, text=True,
                             check=True).stdout
    sections = [line.split()[1] for line in headers.splitlines()
                if line.strip()[:1].isdigit() and len(line.split()) > 1]
    debug = [name for name in sections if name.startswith((".debug", ".zdebug"))]
    if debug:
        failures.append(f"Quorlin.exe still carries debug sections: {' '.join(debug)}")
    if ".gnu_debuglink" not in sections:
        failures.append("Quorlin.exe has no .gnu_debuglink to its debug file")
    else:
        dumped = program + ".debuglink"
        subprocess.run([objcopy, "--dump-section", f".gnu_debuglink={dumped}", program,
                        program + ".scratch"], capture_output=True, check=True)
        data = open(dumped, "rb").read()
        for leftover in (dumped, program + ".scratch"):
            os.remove(leftover)
        name = data.split(b"\0")[0].decode(errors="replace")
        if name != debug_name:
            failures.append(f"Quorlin.exe's debug link names {name!r}, not {debug_name}")


def wine(command, folder, env):
    return subprocess.run(["wine"] + command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def run_and_compare(folder, prefix, env, words, scenario, code):
    """One run in a clean system drive; the differences found, if any."""
    shutil.rmtree(os.path.join(prefix, "drive_c", "mlwsystem"), ignore_errors=True)
    result = wine(["Quorlin.exe"] + words, folder, env)
    target = run_scenario.Target("windows", folder, prefix)
    values = target.placeholders(folder)
    found = []
    if result.returncode != code:
        found.append(f"exit code {result.returncode}, expected {code}\n")
    stderr = run_scenario.WINE_EXIT_NOISE.sub(b"", result.stderr)
    log_path = os.path.join(prefix, "drive_c", "mlwsystem", "log", "Quorlin.log")
    log = open(log_path, "rb").read() if os.path.exists(log_path) else b""
    for name, actual in (("stdout", result.stdout), ("stderr", stderr), ("log", log)):
        expected = run_scenario.expected_bytes(scenario, name, target, values)
        run_scenario.compare(name, expected, actual, found)
    return found


def run_beside_lab(args, folder, prefix, env, failures):
    """The program beside the demo machine's package, the maker's library and
    flash tools (the lab's stand-ins), as on a server."""
    shutil.copytree(os.path.join(args.source, "examples", "demo"), folder, dirs_exist_ok=True)
    for name in ("ZORVIa.DLL", "torvel.exe", "marnel.exe"):
        shutil.copy2(os.path.join(args.bin, name), folder)
    subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    for name in sorted(os.listdir(folder)):
        if name.endswith(".nvimg"):
            built = wine([os.path.join(args.bin, "qnvimg.exe"), name,
                          name[:-len(".nvimg")] + ".bin"], folder, env)
            if built.returncode != 0:
                sys.exit(f"qnvimg {name}: {built.stderr.decode(errors='replace')}")
    subprocess.run([sys.executable, "make_package_images.py"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    env["ZORVI_SIM_LAB"] = "Z:" + os.path.join(folder, "lab.ini").replace("/", "\\")

    for words, scenario, code in RUNS:
        scenario_dir = os.path.join(args.source, "tests", "scenarios", scenario)
        label = f"Quorlin.exe {' '.join(words)}"
        found = run_and_compare(folder, prefix, env, words, scenario_dir, code)
        if found:
            # As the windows test preset does: Wine on a busy machine now
            # and then fails to start a process or leaks console text.
            print(f"{label}: differs, run once more:\n{''.join(found)}")
            found = run_and_compare(folder, prefix, env, words, scenario_dir, code)
        if found:
            failures.append(f"{label} (as {scenario}):\n" + "".join(found))
        else:
            print(f"{label}: as {scenario} expects")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--debug-name", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--bin", required=True, help="the Windows build's bin folder (the lab)")
    parser.add_argument("--ca-file", help="the certificate the signature must verify with; "
                        "without it the program must be unsigned")
    parser.add_argument("--release", action="store_true", help="a release build's zip")
    parser.add_argument("--no-run", action="store_true", help="check the zip, run nothing")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--objcopy", default="x86_64-w64-mingw32-objcopy")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.source = os.path.abspath(args.source)
    os.environ["QUORLIN_VERSION"] = args.version
    release_zip = release_module(args.source)

    failures = []
    check_changelog_rule(release_zip, failures)
    tmp = tempfile.mkdtemp(prefix="quorlin-release-")
    folder = os.path.join(tmp, "server")
    prefix = os.path.join(tmp, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    for name in ("QUORLIN_CLIENT_KEY", "QUORLIN_CLIENT_KEY_FILE", "ZORVI_SIM_JOURNAL",
                 "ZORVI_SIM_STATS"):
        env.pop(name, None)
    try:
        with zipfile.ZipFile(args.zip) as archive:
            sbom = check_sbom(archive, release_zip, args.ca_file is not None, failures)
            check_contents(archive, release_zip, args, sbom, failures)
            check_readme_pointers(archive.read("README.md").decode("utf-8"),
                                  set(archive.namelist()), args.source, failures)
            archive.extractall(folder)
        program = os.path.join(folder, "Quorlin.exe")
        check_program(args.objdump, args.objcopy, program, args.debug_name, failures)
        check_manifest(program, failures)
        check_signature(program, args.ca_file, failures)
        if not args.no_run:
            run_beside_lab(args, folder, prefix, env, failures)
    finally:
        if not args.no_run:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)

    if failures:
        print(f"release zip {args.zip} (unpacked in {folder}):")
        print("\n".join(failures))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
