#!/usr/bin/env python3
"""Writes the Windows release (cmake/release.cmake): the executable's debug
information into a file of its own, and a zip of the executable without it
(signed when a certificate is given), the README's user part, the change log,
the project's licence, the licence texts of what the executable contains and
a bill of materials, the same bytes for the same commit (and key) wherever it
is built. Prints the zip's SHA-256.
"""
import argparse
import fnmatch
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import uuid
import zipfile
from urllib.parse import quote

# The README's user part ends just before this line.
USER_PART_END = "<!-- end of the user part -->"

# Zip times start in 1980 and count in two-second steps.
ZIP_EPOCH = 315532800

SBOM_NAME = "sbom.spdx.json"

# What Quorlin.exe contains besides its own code. Each licence text is the
# Debian copyright file of `text`, whole. `package` names the Debian package
# a component is compiled from; `linked` instead matches the files the linker
# took in (its map) by Debian package and file name, the first component
# matching wins, and a component the link did not use is left out. The MinGW-w64
# runtime, its import libraries and winpthreads come from one source and share
# its copyright file; libstdc++ and libgcc come under the GCC runtime library
# exception, in the cross compiler's copyright file.
COMPONENTS = (
    {"name": "nlohmann-json", "title": "nlohmann/json", "licence": "MIT",
     "text": "nlohmann-json3-dev", "file": "licenses/nlohmann-json.txt",
     "package": "nlohmann-json3-dev", "how": "header-only, compiled in"},
    {"name": "pugixml", "title": "pugixml", "licence": "MIT",
     "text": "libpugixml-dev", "file": "licenses/pugixml.txt",
     "package": "libpugixml-dev", "from_source": True,
     "how": "compiled in from Debian's source package (scripts/pugixml.sha256 pins its files)"},
    {"name": "winpthreads", "title": "MinGW-w64 winpthreads", "licence": "MIT AND BSD-3-Clause",
     "text": "mingw-w64-x86-64-dev", "file": "licenses/mingw-w64.txt",
     "linked": ("mingw-w64-x86-64-dev", "libwinpthread*"), "how": "statically linked"},
    {"name": "mingw-w64-runtime", "title": "MinGW-w64 runtime",
     "licence": "ZPL-2.1 AND LicenseRef-MinGW-w64-file-notices",
     "text": "mingw-w64-x86-64-dev", "file": "licenses/mingw-w64.txt",
     "linked": ("mingw-w64-x86-64-dev", "*"),
     "how": "statically linked: start-up code, C runtime helpers, import libraries"},
    {"name": "gcc-runtime-libraries", "title": "GCC runtime libraries (libstdc++, libgcc)",
     "licence": "GPL-3.0-or-later WITH GCC-exception-3.1",
     "text": "gcc-mingw-w64-base", "file": "licenses/gcc-runtime-libraries.txt",
     "linked": ("g*-mingw-w64-x86-64*", "*"), "how": "statically linked"},
)

# The one licence reference of the expressions above that the SPDX list lacks.
EXTRACTED_LICENCES = {
    "LicenseRef-MinGW-w64-file-notices": (
        "MinGW-w64 runtime files under terms of their own",
        "Some files of the MinGW-w64 runtime come under other terms than ZPL-2.1: "
        "public domain, the gdtoa (Lucent, David M. Gay) and Sun notices, BSD, ISC and "
        "others. Each is named, with its text, in licenses/mingw-w64.txt, the Debian "
        "copyright file of mingw-w64-x86-64-dev."),
}


def fail(message):
    sys.exit(f"release: {message}")


def run(command, what, **kwargs):
    try:
        result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    except OSError as error:
        fail(f"{what}: {command[0]}: {error.strerror}")
    if result.returncode != 0:
        fail(f"{what}: {' '.join(command)} failed: "
             f"{(result.stderr or result.stdout).strip()}")
    return result.stdout


def crlf(data):
    """Windows line ends, whatever the source had: Notepad of older Windows
    shows a file with bare line feeds as one line."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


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


def release_heading(version, epoch):
    return f"## {version} - {time.strftime('%Y-%m-%d', time.gmtime(epoch))}"


def changelog_for_zip(text, version, epoch, release):
    """The change log as the zip carries it. A release build's top heading
    must be the version and the date built; a development build's is marked
    as such, so its zip cannot pass for the release of that version."""
    lines = text.splitlines(keepends=True)
    top = next((i for i, line in enumerate(lines) if line.startswith("## ")), None)
    if top is None:
        fail("the change log has no '## ' heading above the changes of this version")
    heading = lines[top].rstrip("\r\n").rstrip()
    wanted = release_heading(version, epoch)
    if release:
        if heading != wanted:
            fail(f"a release build needs the change log's top heading to be '{wanted}' "
                 f"(the version and the date built, UTC), not '{heading}'")
        return text
    ending = lines[top][len(lines[top].rstrip("\r\n")):]
    lines[top] = f"{heading} (development build of {version}, not a release){ending}"
    return "".join(lines)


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
    run([objcopy, "--only-keep-debug", exe, debug_tmp], "the debug information", env=env)
    run([objcopy, "--strip-all", exe, stripped], "the stripped executable", env=env)
    # The link names the file as given: run beside it so only its name is kept.
    os.replace(debug_tmp, os.path.join(out_dir, debug_name))
    run([objcopy, f"--add-gnu-debuglink={debug_name}", os.path.basename(stripped)],
        "the debug link", cwd=out_dir, env=env)
    data = read_file(stripped, "the stripped executable")
    os.remove(stripped)
    return data


def signing_settings():
    """The signing tool, certificate and password file when
    QUORLIN_SIGN_PKCS12 names the publisher's certificate and key, else None."""
    pkcs12 = os.environ.get("QUORLIN_SIGN_PKCS12", "")
    if not pkcs12:
        return None
    password = os.environ.get("QUORLIN_SIGN_PASSWORD_FILE", "")
    if not password:
        fail("QUORLIN_SIGN_PKCS12 is set but QUORLIN_SIGN_PASSWORD_FILE names no file "
             "holding its password")
    for path, what in ((pkcs12, "QUORLIN_SIGN_PKCS12"), (password, "QUORLIN_SIGN_PASSWORD_FILE")):
        if not os.path.isfile(path):
            fail(f"{what}: no such file: {path}")
    tool = shutil.which("osslsigncode")
    if not tool:
        fail("signing needs osslsigncode (scripts/setup.sh installs it)")
    stamp = os.environ.get("QUORLIN_SIGN_TIMESTAMP_URL", "")
    if stamp and not re.fullmatch(r"https?://[^\s]+", stamp):
        fail(f"QUORLIN_SIGN_TIMESTAMP_URL '{stamp}' is not an http:// or https:// address")
    return tool, pkcs12, password, stamp


def sign(data, settings, out_dir, epoch):
    """Quorlin.exe with an Authenticode signature, or as it is without
    settings. The password is read from a file, never given on a command
    line; the signing time is the commit's and there is no time-stamp server,
    so one key and one tree give one signature. Signed twice and compared: a
    key whose signatures differ (ECDSA) would make a release no one can build
    again. A time-stamp (QUORLIN_SIGN_TIMESTAMP_URL, on a connected machine)
    differs at each signing: signed once then."""
    if settings is None:
        print("release: Quorlin.exe is not signed (QUORLIN_SIGN_PKCS12 names no certificate)")
        return data, False
    tool, pkcs12, password, stamp = settings
    unsigned = os.path.join(out_dir, "Quorlin.exe.unsigned")
    outputs = [os.path.join(out_dir, f"Quorlin.exe.signed{n}") for n in ((1,) if stamp else (1, 2))]
    try:
        with open(unsigned, "wb") as f:
            f.write(data)
        for output in outputs:
            if os.path.exists(output):
                os.remove(output)
            run([tool, "sign", "-pkcs12", pkcs12, "-readpass", password, "-h", "sha256",
                 "-n", "Quorlin", "-time", str(epoch)] + (["-ts", stamp] if stamp else [])
                + ["-in", unsigned, "-out", output], "signing Quorlin.exe")
        signed = [read_file(output, "the signed executable") for output in outputs]
    finally:
        for path in [unsigned] + outputs:
            if os.path.exists(path):
                os.remove(path)
    if len(signed) == 2 and signed[0] != signed[1]:
        fail("two signatures of Quorlin.exe with this key differ, so the release could not "
             "be built again byte for byte: sign with an RSA key")
    if stamp:
        print(f"release: Quorlin.exe signed with {pkcs12} and time-stamped by {stamp} "
              "(a rebuild gives other bytes)")
    else:
        print(f"release: Quorlin.exe signed with {pkcs12}")
    return signed[0], True


def linked_files(link_map, build_dir):
    """The files from outside the build that the linker put into the program:
    the archive members it took and the objects it loaded."""
    text = read_file(link_map, "the link map").decode("utf-8", errors="replace")
    found = set()
    members, _, rest = text.partition("\nMemory Configuration")
    for line in members.splitlines():
        match = re.match(r"(\S+)\([^()\s]+\)(\s|$)", line)
        if match:
            found.add(match.group(1))
    for line in rest.splitlines():
        match = re.match(r"LOAD (\S+\.o(bj)?)$", line)
        if match:
            found.add(match.group(1))
    outside = set()
    for path in found:
        real = os.path.realpath(os.path.join(build_dir, path))
        if os.path.commonpath([real, build_dir]) != build_dir:
            outside.add(real)
    return sorted(outside)


def debian_packages(paths):
    """The Debian package of each path."""
    if not paths:
        return {}
    result = subprocess.run(["dpkg", "-S"] + paths, capture_output=True, text=True)
    owners = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, sep, path = line.rpartition(": ")
        if sep and path in paths:
            owners[path] = packages.split(",")[0].strip().split(":")[0]
    missing = [path for path in paths if path not in owners]
    if missing:
        fail(f"the program links {', '.join(missing)}, which no Debian package installed "
             "here holds: the bill of materials cannot name it")
    return owners


def package_versions(packages):
    """Each package's version and architecture, and those of its source."""
    fields = "${Package}\t${Version}\t${Architecture}\t${source:Package}\t${source:Version}\n"
    output = run(["dpkg-query", "-W", "-f", fields] + sorted(packages),
                 "the Debian packages' versions")
    versions = {}
    for line in output.splitlines():
        name, version, arch, source, source_version = line.split("\t")
        versions[name] = (version, arch, source, source_version)
    return versions


def used_components(link_map, build_dir):
    """The components the program contains, each with the Debian packages
    that supplied it."""
    owners = debian_packages(linked_files(link_map, build_dir))
    used = {}
    for path, package in owners.items():
        for component in COMPONENTS:
            rule = component.get("linked")
            if rule and fnmatch.fnmatch(package, rule[0]) and \
                    fnmatch.fnmatch(os.path.basename(path), rule[1]):
                used.setdefault(component["name"], set()).add(package)
                break
        else:
            fail(f"the program links {path} (Debian package {package}), which the release's "
                 "table of components (cmake/release_zip.py) does not describe: add it "
                 "with its licence")
    for component in COMPONENTS:
        if "package" in component:
            used[component["name"]] = {component["package"]}
    return [(component, sorted(used[component["name"]])) for component in COMPONENTS
            if component["name"] in used]


def spdx_id(kind, name):
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9.-]", "-", name)


def purl(package, version, arch):
    epoch, sep, rest = version.partition(":")
    qualifiers = f"?arch={arch}" + (f"&epoch={epoch}" if sep else "")
    return f"pkg:deb/debian/{package}@{quote(rest if sep else version, safe='.-_~')}{qualifiers}"


def bill_of_materials(name, version, development, epoch, files, signed, components,
                      copyright_text):
    """An SPDX 2.3 document: Quorlin and the files of the zip, and each
    component the program contains with the Debian packages it came from."""
    versions = package_versions({p for _, packages in components for p in packages})
    document_name = name + ("-development" if development else "")
    quorlin = "SPDXRef-Package-Quorlin"
    exe = spdx_id("File", "Quorlin.exe")
    file_entries = []
    for file_name in sorted(files):
        data = files[file_name]
        entry = {
            "SPDXID": spdx_id("File", file_name),
            "fileName": "./" + file_name,
            "checksums": [
                {"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
                {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()},
            ],
            "licenseConcluded": "NOASSERTION",
            "copyrightText": "NOASSERTION",
        }
        if file_name == "Quorlin.exe":
            entry["fileTypes"] = ["BINARY", "APPLICATION"]
            entry["comment"] = ("Authenticode-signed" if signed else "not signed")
        else:
            entry["fileTypes"] = ["TEXT"]
        file_entries.append(entry)
    # Over the SHA-1 of every file of the package, sorted: SPDX's own check.
    verification = hashlib.sha1("".join(sorted(
        entry["checksums"][0]["checksumValue"] for entry in file_entries)).encode()).hexdigest()
    packages = [{
        "SPDXID": quorlin,
        "name": "Quorlin",
        "versionInfo": version,
        "supplier": "Organization: Valtro",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": True,
        "packageVerificationCode": {"packageVerificationCodeValue": verification,
                                    "packageVerificationCodeExcludedFiles": ["./" + SBOM_NAME]},
        "hasFiles": [entry["SPDXID"] for entry in file_entries],
        "licenseConcluded": "MIT",
        "licenseDeclared": "MIT",
        "licenseInfoFromFiles": ["NOASSERTION"],
        "copyrightText": copyright_text,
        "primaryPackagePurpose": "APPLICATION",
        "comment": (f"development build of {version}, not a release" if development
                    else f"release {version}"),
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": quorlin},
                     {"spdxElementId": spdx_id("File", "LICENSE.txt"),
                      "relationshipType": "DOCUMENTATION_OF", "relatedSpdxElement": quorlin,
                      "comment": "the licence text"}]
    for component, debian in components:
        package_id = spdx_id("Package", component["name"])
        if component.get("from_source"):
            refs = {(versions[p][2], versions[p][3], "source") for p in debian}
        else:
            refs = {(p, versions[p][0], versions[p][1]) for p in debian}
        found = sorted({version for _, version, _ in refs})
        packages.append({
            "SPDXID": package_id,
            "name": component["title"],
            "versionInfo": ", ".join(found),
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "sourceInfo": f"{component['how']}; Debian package "
                          + ", ".join(f"{name} {version}" for name, version, _ in sorted(refs)),
            "licenseConcluded": component["licence"],
            "licenseDeclared": component["licence"],
            "licenseComments": f"The licence text is {component['file']} in the zip, the "
                               f"Debian copyright file of {component['text']}.",
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": purl(*ref)} for ref in sorted(refs)],
        })
        relationships.append({"spdxElementId": exe, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": package_id})
        relationships.append({"spdxElementId": spdx_id("File", component["file"]),
                              "relationshipType": "DOCUMENTATION_OF",
                              "relatedSpdxElement": package_id,
                              "comment": "the licence text"})
    used_refs = sorted({ref for component, _ in components
                        for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", component["licence"])})
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": document_name,
        # One per version and kind of build, so the document is as
        # reproducible as the zip.
        "documentNamespace": "https://spdx.org/spdxdocs/" + document_name + "-"
                             + str(uuid.uuid5(uuid.NAMESPACE_URL, "quorlin:" + document_name)),
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "creators": ["Organization: Valtro", "Tool: quorlin-release_zip.py"],
        },
        "packages": packages,
        "files": file_entries,
        "relationships": relationships,
    }
    if used_refs:
        document["hasExtractedLicensingInfos"] = [
            {"licenseId": ref, "name": EXTRACTED_LICENCES[ref][0],
             "extractedText": EXTRACTED_LICENCES[ref][1]} for ref in used_refs]
    return json.dumps(document, indent=2, ensure_ascii=False).encode("utf-8") + b"\n"


def copyright_line(licence):
    for line in licence.decode("utf-8").splitlines():
        if line.startswith("Copyright "):
            return line.strip()
    fail("the licence has no 'Copyright ' line to name the holder")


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
    parser.add_argument("--version", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--link-map", required=True, help="the linker's map of the executable")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--objcopy", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--licence", required=True, help="the project's licence")
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()

    # QUORLIN_RELEASE=1 builds a release; anything else a development build.
    release = os.environ.get("QUORLIN_RELEASE", "") == "1"
    epoch = source_date_epoch(args.source_dir)
    changelog = changelog_for_zip(read_file(args.changelog, "the change log").decode("utf-8"),
                                  args.version, epoch, release)
    licence = read_file(args.licence, "the project's licence")
    components = used_components(args.link_map, os.path.realpath(args.build_dir))
    signing = signing_settings()
    texts = {
        "README.md": readme_user_part(args.readme),
        "CHANGELOG.md": changelog.encode("utf-8"),
        "LICENSE.txt": licence,
    }
    for component, _ in components:
        texts[component["file"]] = read_file(
            f"/usr/share/doc/{component['text']}/copyright",
            f"the licence text of {component['title']} (scripts/setup.sh installs "
            f"{component['text']})")
    files = {name: crlf(data) for name, data in texts.items()}

    os.makedirs(args.out_dir, exist_ok=True)
    zip_path = os.path.join(args.out_dir, args.name + ".zip")
    # A zip left from before must not sit beside a debug file of another build.
    for stale in (zip_path, zip_path + ".sha256"):
        if os.path.exists(stale):
            os.remove(stale)
    exe = split_debug(args.objcopy, args.exe, args.out_dir, args.name + ".debug", epoch)
    files["Quorlin.exe"], signed = sign(exe, signing, args.out_dir, epoch)
    sbom = bill_of_materials(args.name, args.version, not release, epoch, files, signed,
                             components, copyright_line(licence))
    entries = {name: (data, 0o755 if name.endswith(".exe") else 0o644)
               for name, data in files.items()}
    entries[SBOM_NAME] = (crlf(sbom), 0o644)
    write_zip(zip_path, entries, epoch)

    with open(zip_path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    line = f"{digest}  {args.name}.zip\n"
    with open(zip_path + ".sha256.tmp", "w") as f:
        f.write(line)
    os.replace(zip_path + ".sha256.tmp", zip_path + ".sha256")
    kind = "release" if release else "development build"
    print(f"{zip_path} ({kind}{', signed' if signed else ''})\nSHA-256 {digest}")


if __name__ == "__main__":
    main()
