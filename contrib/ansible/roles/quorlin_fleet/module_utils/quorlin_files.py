# A file replaced whole: the new bytes go to a private file beside it, reach
# the disk, and are renamed over it, so a reader finds the old file or the
# new one, never a part. Used by the role's modules and, loaded from this
# file, by its action plugins and the tests.

from __future__ import annotations

import os
import tempfile


def write_whole(path: str, data: bytes) -> None:
    """Replaces the file at path (its folder must exist) with data, the new
    file readable by its owner alone from the start."""
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)), prefix=".quorlin.")
    try:
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
