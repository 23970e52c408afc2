#!/usr/bin/env python3
"""Writes the memory images of the family-4 adapters of these labs.

The program reads only the directory (sixteen 12-byte entries from byte 20:
a big-endian word at +4 whose top four bits are the image kind, 1 for an
option ROM, and a big-endian start offset at +8) and, for an option ROM, the
words at start + 32, + 36 and + 40, whose bytes carry its signature.
Run from this folder: python3 make_mf4_images.py
"""
import struct

SIZE = 4096
START = 0x400

SIGNATURES = {
    "pxe": b"IDNU" + b"\0" * 8,
    "iscsi": b"ISCI" + b" TBS" + b"\xff   ",
    "clp": b"CLOO" + b"H PL" + b"w RD",
    "none": b"DCBA" + b"\0" * 8,
}


def image(kind, slot):
    memory = bytearray(SIZE)
    for i in range(slot):  # images of other kinds before it
        struct.pack_into(">II", memory, 20 + 12 * i + 4, 0x20000040, 0x200)
    struct.pack_into(">II", memory, 20 + 12 * slot + 4, 0x10000100, START)
    memory[START:START + 2] = b"\x55\xaa"
    memory[START + 32:START + 44] = SIGNATURES[kind]
    return bytes(memory)


for name, kind, slot in (("mf4_pxe.bin", "pxe", 0), ("mf4_iscsi.bin", "iscsi", 2),
                         ("mf4_clp.bin", "clp", 5), ("mf4_none.bin", "none", 0)):
    with open(f"mixed/{name}", "wb") as f:
        f.write(image(kind, slot))
