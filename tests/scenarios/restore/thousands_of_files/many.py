"""Fills the backup folder (argv[1]) with 3000 files that sort before the
adapter's real newer backup: the head of another adapter's memory, each
under its own name, as years of runs on many machines might leave."""
import os
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
other = open("other_mac.bin", "rb").read()[:512]
for n in range(3000):
    with open(os.path.join(folder, f"000{n:04d}.bin"), "wb") as f:
        f.write(other)
with open(os.path.join(folder, "001F2B4C1A30.bc3.2.p7.1.3.bin"), "wb") as f:
    f.write(open("newer.bin", "rb").read())
