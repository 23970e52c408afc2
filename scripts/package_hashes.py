#!/usr/bin/env python3
"""Adds or refreshes the SHA-256 of every image a package's catalogue names.

    python3 scripts/package_hashes.py [package folder]

The package folder (default: the current one) holds nic_fw/NICFWData.xml and
the image folders. For each row of the catalogue and each component whose
file attribute names an image (not "n/a"), the attribute bcSha256,
pxeSha256, clpSha256, ipmiSha256, iscsiSha256, ncsiSha256 or umpSha256 is
set to the SHA-256 of the file Quorlin would pass to the flash tool: the
component's folder and the file name, the boot code of the management
firmware models from nic_fw/mfw/ (the model table in adapters/models.cpp).
A hash attribute that is there (in any letter case) gets its new value; a
missing one is put right after its file attribute. Every other byte of the
catalogue stays as it was. An image that cannot be read stops the script
with nothing changed. The file is replaced whole, never half written.

A signed package must be signed again afterwards (README.md).
"""

import hashlib
import os
import re
import sys
import tempfile
import xml.parsers.expat

CATALOGUE = os.path.join("nic_fw", "NICFWData.xml")
MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "helpers", "models.cpp")

# file attribute, hash attribute, image folder
COMPONENTS = [
    ("bcFile", "bcSha256", "nic_fw/bootcode/"),
    ("pxeFile", "pxeSha256", "nic_fw/pxe/"),
    ("clpFile", "clpSha256", "nic_fw/clp/"),
    ("ipmiFile", "ipmiSha256", "nic_fw/ipmi/"),
    ("iscsiFile", "iscsiSha256", "nic_fw/iscsi/"),
    ("ncsiFile", "ncsiSha256", "nic_fw/ncsi/"),
    ("umpFile", "umpSha256", "nic_fw/ump/"),
]
MFW_FOLDER = "nic_fw/mfw/"


def mfw_models():
    """The management firmware models' device id and subsystem device ids."""
    with open(MODELS, encoding="utf-8") as f:
        text = f.read()
    device = re.search(r"\.mfw_bootcode_device_id\s*=\s*0x([0-9A-Fa-f]+)", text)
    subsys = re.search(r"\.mfw_bootcode_subsys_devices\s*=\s*\{([^}]*)\}", text)
    if not device or not subsys:
        sys.exit(f"package_hashes: the model table in {MODELS} has no management firmware models")
    return int(device.group(1), 16), {int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)",
                                                                     subsys.group(1))}


def hex_id(text):
    """The number of an id as the program compares it; None if no adapter can match it."""
    return int(text, 16) if re.fullmatch(r"[0-9A-F]{1,4}", text or "") else None


def rows_of(data):
    """(byte offset of the start tag, [(name, value)]) of every row: a "nic" in a "nic" under the root."""
    rows, depth_names, roots = [], [], []
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True

    def start(name, attrs):
        depth_names.append(name)
        if len(depth_names) == 1:
            roots.append(name)
        if len(depth_names) == 3 and depth_names[1:] == ["nic", "nic"]:
            rows.append((parser.CurrentByteIndex, list(zip(attrs[0::2], attrs[1::2]))))

    parser.StartElementHandler = start
    parser.EndElementHandler = lambda name: depth_names.pop()
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as error:
        sys.exit(f"package_hashes: {CATALOGUE} is not well-formed: {error}")
    if roots != ["nic_fw_package"]:
        sys.exit(f"package_hashes: the root of {CATALOGUE} is not nic_fw_package")
    return rows


def attribute_spans(data, offset):
    """[(name, value start, value end)] of the start tag at `offset`, in byte positions."""
    spans, i = [], offset + 1
    while data[i:i + 1] not in b" \t\r\n/>":
        i += 1
    while True:
        while data[i:i + 1] in b" \t\r\n":
            i += 1
        if data[i:i + 1] in (b"/", b">"):
            return spans
        name_start = i
        while data[i:i + 1] not in b" \t\r\n=":
            i += 1
        name = data[name_start:i].decode("utf-8")
        while data[i:i + 1] in b" \t\r\n=":
            i += 1
        quote = data[i:i + 1]
        end = data.index(quote, i + 1)
        spans.append((name, i + 1, end))
        i = end + 1


def first(pairs, wanted):
    """The first (index, item) whose name is `wanted` in any letter case."""
    for index, item in enumerate(pairs):
        if item[0].lower() == wanted.lower():
            return index, item
    return None, None


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def main():
    package = sys.argv[1] if len(sys.argv) > 1 else "."
    if len(sys.argv) > 2 or package in ("-h", "--help"):
        sys.exit(__doc__)
    catalogue = os.path.join(package, CATALOGUE)
    with open(catalogue, "rb") as f:
        data = f.read()
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        sys.exit(f"package_hashes: {catalogue} is UTF-16; only UTF-8 catalogues are edited")
    mfw_device, mfw_subsys = mfw_models()

    edits, missing = [], []  # edits: (start, end, new bytes), applied from the back
    for offset, attributes in rows_of(data):
        spans = attribute_spans(data, offset)
        ids = {key.lower(): value for key, value in reversed(attributes)}
        mfw = (hex_id(ids.get("devid")) == mfw_device and hex_id(ids.get("subdevid")) in mfw_subsys)
        for file_attribute, hash_attribute, folder in COMPONENTS:
            index, file_item = first(attributes, file_attribute)
            if file_item is None or "n/a" in file_item[1]:
                continue
            if file_attribute == "bcFile" and mfw:
                folder = MFW_FOLDER
            image = os.path.join(package, folder + file_item[1])
            try:
                hash_text = sha256_of(image).encode("ascii")
            except OSError as error:
                missing.append(f"{folder + file_item[1]}: {error.strerror}")
                continue
            _, hash_span = first(spans, hash_attribute)
            if hash_span is not None:
                edits.append((hash_span[1], hash_span[2], hash_text))
            else:
                file_span = spans[index]
                at = file_span[2] + 1  # after the file attribute's closing quote
                edits.append((at, at, b" " + hash_attribute.encode("ascii") + b'="' + hash_text +
                              b'"'))
    if missing:
        sys.exit("package_hashes: nothing changed; these images cannot be read:\n  " +
                 "\n  ".join(missing))

    edited = bytearray(data)
    for start, end, text in sorted(edits, reverse=True):
        edited[start:end] = text
    if bytes(edited) == data:
        print(f"{catalogue}: hashes already up to date")
        return
    folder = os.path.dirname(catalogue)
    handle, temporary = tempfile.mkstemp(prefix=".NICFWData.", dir=folder)
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(edited)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temporary, os.stat(catalogue).st_mode & 0o7777)
        os.replace(temporary, catalogue)
    except BaseException:
        os.unlink(temporary)
        raise
    print(f"{catalogue}: {len(edits)} hashes written")
    if os.path.exists(catalogue + ".sig"):
        print(f"{catalogue}.sig no longer matches: sign the catalogue again")


if __name__ == "__main__":
    main()
