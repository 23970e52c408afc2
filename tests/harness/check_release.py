#!/usr/bin/env python3
"""Checks the Windows release zip as an administrator would use it.

The zip must hold exactly the program, the README's user part, the changelog
and the licence texts (each the installed Debian package's copyright file,
whole), and the program no debug information, only the link to its separate
file. Unpacked into a fresh folder with the demo machine's package, the
simulated library and the flash tools beside it, `Quorlin.exe -h` and `-c`
run under Wine in a fresh prefix must give the bytes the scenarios
shell/help and demo/display expect (scripts/release_check.sh runs this).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_scenario  # noqa: E402  (the expected files' placeholders and "\r\n")

USER_PART_END = "<!-- end of the user part -->"

# Every licence text the zip carries, from the Debian package it comes with.
LICENSES = {
    "licenses/nlohmann-json.txt": "nlohmann-json3-dev",
    "licenses/pugixml.txt": "libpugixml-dev",
    "licenses/mingw-w64-runtime-and-winpthreads.txt": "mingw-w64-x86-64-dev",
    "licenses/gcc-runtime-libraries.txt": "gcc-mingw-w64-base",
}

# The runs: arguments, the scenario whose expected files they meet, exit code.
RUNS = (
    (["-h"], "shell/help", 0),
    (["-c"], "demo/display", 1),
)


def user_part(readme):
    lines = open(readme, "rb").read().decode("utf-8").splitlines(keepends=True)
    end = [line.rstrip("\r\n") for line in lines].index(USER_PART_END)
    part = lines[:end]
    while part and not part[-1].strip():
        part.pop()
    return "".join(part).encode("utf-8")


def check_contents(archive, args, failures):
    expected = {"Quorlin.exe", "README.md", "CHANGELOG.md", *LICENSES}
    names = set(archive.namelist())
    if names != expected:
        failures.append(f"zip entries: missing {sorted(expected - names)}, "
                        f"not expected {sorted(names - expected)}")
    wanted = {
        "README.md": user_part(os.path.join(args.source, "README.md")),
        "CHANGELOG.md": open(os.path.join(args.source, "CHANGELOG.md"), "rb").read(),
    }
    for name, package in LICENSES.items():
        wanted[name] = open(f"/usr/share/doc/{package}/copyright", "rb").read()
    for name, data in wanted.items():
        if name in names and archive.read(name) != data:
            failures.append(f"zip entry {name}: not the bytes of its source")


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--debug-name", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--bin", required=True, help="the Windows build's bin folder (the lab)")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--objcopy", default="x86_64-w64-mingw32-objcopy")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.source = os.path.abspath(args.source)
    os.environ["QUORLIN_VERSION"] = args.version

    failures = []
    tmp = tempfile.mkdtemp(prefix="quorlin-release-")
    folder = os.path.join(tmp, "server")
    prefix = os.path.join(tmp, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    for name in ("QUORLIN_CLIENT_KEY", "QUORLIN_CLIENT_KEY_FILE", "ZORVI_SIM_JOURNAL",
                 "ZORVI_SIM_STATS"):
        env.pop(name, None)
    try:
        with zipfile.ZipFile(args.zip) as archive:
            check_contents(archive, args, failures)
            archive.extractall(folder)
        check_program(args.objdump, args.objcopy, os.path.join(folder, "Quorlin.exe"), args.debug_name,
                      failures)

        # Beside the program, as on the server: the package, the maker's
        # library and flash tools (the lab's stand-ins).
        shutil.copytree(os.path.join(args.source, "examples", "demo"), folder,
                        dirs_exist_ok=True)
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
    finally:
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
