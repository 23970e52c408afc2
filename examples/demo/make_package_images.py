#!/usr/bin/env python3
"""Writes the demo package's image files from package_images.txt.

Run it in the folder that holds package_images.txt (a copy of the demo
machine): python3 make_package_images.py
"""
import os
import shlex
import sys

ROM_SIZE = 2048
FILE_SIZE = 256
ROM_POINTER = 0x30
IPMI_TEXT_AT = 0x20
# The boot agent's kind as a family-4 adapter's memory shows it, from +32.
OPROM_KINDS = {
    "oprom-pxe": bytes.fromhex("49444e55"),
    "oprom-iscsi": bytes.fromhex("495343492054425300202020"),
    "oprom-clp": bytes.fromhex("434c4f4f4820504c00205244"),
}


def version_bytes(text, line):
    parts = text.split(".")
    if len(parts) != 3 or not all(p.isdigit() and int(p) <= 255 for p in parts):
        sys.exit(f"package_images.txt:{line}: option ROM version '{text}' is not major.minor.build")
    major, minor, build = (int(p) for p in parts)
    return bytes((build, minor, major))


def text_image(magic, text):
    data = bytearray(FILE_SIZE)
    data[0:4] = magic
    data[12:12 + len(text)] = text.encode("ascii")
    return data


def option_rom():
    data = bytearray(ROM_SIZE)
    data[0:3] = bytes((0x55, 0xAA, ROM_SIZE // 512))
    return data


def image(kind, version, line):
    if kind == "lab":
        return text_image(b"LAB\x1a", version)
    if kind == "ump":
        return text_image(b"UMP\x1a", version)
    if kind == "ipmi":
        data = bytearray(FILE_SIZE)
        data[0:8] = bytes((0x0E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00))
        data[10:12] = IPMI_TEXT_AT.to_bytes(2, "big")
        data[IPMI_TEXT_AT:IPMI_TEXT_AT + len(version)] = version.encode("ascii")
        return data
    if kind == "pxe":
        data = option_rom()
        data[8:10] = ROM_POINTER.to_bytes(2, "little")
        data[32:36] = b"UNDI"
        data[ROM_POINTER + 28:ROM_POINTER + 31] = version_bytes(version, line)
        return data
    if kind == "oprom" or kind in OPROM_KINDS:
        data = option_rom()
        data[8:11] = version_bytes(version, line)
        signature = OPROM_KINDS.get(kind, b"")
        data[32:32 + len(signature)] = signature
        return data
    sys.exit(f"package_images.txt:{line}: unknown format '{kind}'")


def main():
    with open("package_images.txt", encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            words = shlex.split(line, comments=True)
            if not words:
                continue
            if len(words) != 3:
                sys.exit(f"package_images.txt:{number}: expected <path> <format> <version>")
            path, kind, version = words
            folder = os.path.dirname(path)
            if folder:
                os.makedirs(folder, exist_ok=True)
            with open(path, "wb") as out:
                out.write(image(kind, version, number))


if __name__ == "__main__":
    main()
