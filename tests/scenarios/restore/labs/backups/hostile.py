"""Puts files that anyone could drop into the backup folder beside the
adapter's real newer backup: argv[1] is the backup folder."""
import os
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
newer = open("newer.bin", "rb").read()


def put(name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


put("001F2B4C1A30.a_empty.bin", b"")
put("001F2B4C1A30.b_truncated.bin", newer[:140])
# the directory's first entry points near 4 GB
near_end = bytearray(newer)
near_end[20 + 8:20 + 12] = (0xFFFFFFF0).to_bytes(4, "big")
put("001F2B4C1A30.c_near_4gb.bin", bytes(near_end))
os.makedirs(os.path.join(folder, "001F2B4C1A30.d_folder.bin"), exist_ok=True)
# exactly the limit is read; one byte more is refused
put("001F2B4C1A30.e_limit.bin", newer + bytes(0x100000 - len(newer)))
put("001F2B4C1A30.f_over_limit.bin", newer + bytes(0x100001 - len(newer)))
put("001F2B4C1A30.g_newer.bin", newer)
