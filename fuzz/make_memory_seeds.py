#!/usr/bin/env python3
"""Writes the legacy memory fuzzer's seeds: memories of the scenario labs,
built by the lab's qnvimg, behind the control block the fuzzer reads
(legacy_memory_fuzzer.cpp) with the chip, register and texts of their labs.

    python3 fuzz/make_memory_seeds.py build/linux-debug/bin/qnvimg
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "legacy_memory")

# (seed, description, flags, chip family, ASIC family, register, UMP text,
#  option ROM text, NCSI text). Flags: 0x40 ASF enabled, 0x80 NCSI text
# valid, 0x08 option ROM text model.
SEEDS = [
    ("eeprom_good", "tests/scenarios/legacy/labs/header_faults/good.nvimg", 0x40, 0, 0, 0, "", "", ""),
    ("eeprom_signature_layout", "tests/scenarios/legacy/labs/layouts/boot25.nvimg", 0x80, 0, 0, 0, "", "", "NCSI2.1.5"),
    ("eeprom_typed_4k", "tests/scenarios/legacy/labs/layouts/boot26.nvimg", 0x40, 7, 0, 0, "", "", ""),
    ("eeprom_oem_rom_text", "tests/scenarios/legacy/labs/layouts/oem.nvimg", 0x08, 0, 0, 0, "", "PXE v4.2.7 OEM", ""),
    ("eeprom_boot_text", "tests/scenarios/legacy/labs/layouts/boot25text.nvimg", 0x00, 0, 0, 0, "", "", ""),
    ("eeprom_pxe_ipmi_ump", "tests/scenarios/display/labs/mixed/legacy.nvimg", 0x40, 5, 5, 0x3000001, "UMP 1.1", "", ""),
    ("eeprom_management_4g", "tests/scenarios/legacy/labs/limits/management_4g.nvimg", 0x00, 0, 0, 0, "", "", ""),
    ("flash_64k_extended", "tests/scenarios/legacy/labs/sizes/flash64k.nvimg", 0x00, 4, 4, 0x3, "", "", ""),
    ("flash_buffered_boot_text", "tests/scenarios/legacy/labs/sizes/buffered.nvimg", 0x00, 8, 8, 0x3, "", "", ""),
]


def text(value, width):
    data = value.encode("ascii")
    return data + bytes(width - len(data))


def main():
    qnvimg = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        for name, path, flags, chip, asic, register, ump, rom, ncsi in SEEDS:
            description = os.path.join(work, "memory.nvimg")
            image = os.path.join(work, "memory.bin")
            with open(os.path.join(ROOT, path)) as source, open(description, "w") as out:
                # The fuzzer's fake repeats an EEPROM itself.
                out.write(source.read() + "\nwrap no\n")
            subprocess.run([qnvimg, description, image], check=True)
            control = bytes((flags, 0, 0, chip | asic << 4)) + struct.pack("<I", register)
            control += text(ump, 16) + text(rom, 60) + text(ncsi, 16)
            with open(image, "rb") as memory, open(os.path.join(OUT, name), "wb") as seed:
                seed.write(control + memory.read())


main()
