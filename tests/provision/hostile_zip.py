#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a zip archive that an unpack must refuse, for the unpack tests.

hostile_zip.py OUT KIND NAME OUTSIDE

NAME is the file the archive pretends to hold (e.g. cspect-next-2gb.img); OUTSIDE is an
absolute path outside the destination that the archive tries to reach. KIND is one of:
  link-file    NAME is a symbolic link to OUTSIDE
  link-folder  a folder entry that is a link to OUTSIDE's folder, then a file through it
  absolute     an entry named OUTSIDE
  climb        an entry that climbs out with "../" to OUTSIDE's name, then NAME
  device       NAME is a character device
  bad-crc      NAME whose stored bytes do not match their checksum
  cut          a good archive holding NAME, cut short in its data
"""
import os
import stat
import sys
import zipfile

PAYLOAD = b"written by a hostile archive\n" * 64


def entry(name, mode):
    info = zipfile.ZipInfo(name)
    info.create_system = 3  # Unix, so the mode in the external attributes counts
    info.external_attr = mode << 16
    return info


def write(out, kind, name, outside):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        if kind == "link-file":
            z.writestr(entry(name, stat.S_IFLNK | 0o777), outside)
        elif kind == "link-folder":
            z.writestr(entry("sub", stat.S_IFLNK | 0o777), os.path.dirname(outside))
            z.writestr(entry("sub/" + os.path.basename(outside), stat.S_IFREG | 0o644), PAYLOAD)
        elif kind == "absolute":
            z.writestr(entry(outside, stat.S_IFREG | 0o644), PAYLOAD)
        elif kind == "climb":
            z.writestr(entry(name, stat.S_IFREG | 0o644), PAYLOAD)
            z.writestr(entry("../../../../../../.." + outside, stat.S_IFREG | 0o644), PAYLOAD)
        elif kind == "device":
            z.writestr(entry(name, stat.S_IFCHR | 0o644), b"")
        elif kind in ("bad-crc", "cut"):
            z.writestr(entry(name, stat.S_IFREG | 0o644), PAYLOAD)
        else:
            raise SystemExit("unknown kind " + kind)
    data = bytearray(open(out, "rb").read())
    if kind == "bad-crc":
        at = data.find(PAYLOAD[:16])
        data[at + 5] ^= 0xFF
    elif kind == "cut":
        data = data[: data.find(PAYLOAD[:16]) + len(PAYLOAD) // 2]
    open(out, "wb").write(bytes(data))


if __name__ == "__main__":
    write(*sys.argv[1:5])
