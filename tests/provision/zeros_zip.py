#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a zip archive holding one large file of zero bytes, for the unpack tests.

zeros_zip.py OUT NAME MEGABYTES

Unpacking it takes long enough to be watched at any machine's speed, yet the archive is made
in a moment: after the first megabyte, every megabyte of zeros deflates to the same bytes
(they refer back only to zeros), so the stream is those bytes repeated rather than the
output of compressing the whole file.
"""
import struct
import sys
import zlib


def zero_stream(megabytes):
    block = bytes(1 << 20)
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = deflate.compress(block) + deflate.flush(zlib.Z_SYNC_FLUSH)
    repeated = deflate.compress(block) + deflate.flush(zlib.Z_SYNC_FLUSH)
    checksum = 0
    for _ in range(megabytes):
        checksum = zlib.crc32(block, checksum)
    return first + repeated * (megabytes - 1) + deflate.flush(), checksum


def write(out, name, megabytes):
    data, checksum = zero_stream(megabytes)
    size = megabytes << 20
    if size >= 1 << 32:
        raise SystemExit("at most 4095 megabytes")
    encoded = name.encode()
    dos_time, dos_date = 0, (1 << 5) | 1  # 1980-01-01
    fields = struct.pack("<HHHHHIII", 20, 0, 8, dos_time, dos_date, checksum, len(data), size)
    local = struct.pack("<I", 0x04034B50) + fields + struct.pack("<HH", len(encoded), 0) + encoded
    central = (struct.pack("<IH", 0x02014B50, (3 << 8) | 20) + fields +
               struct.pack("<HHHHHII", len(encoded), 0, 0, 0, 0, 0o100644 << 16, 0) + encoded)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                      len(local) + len(data), 0)
    with open(out, "wb") as archive:
        archive.write(local + data + central + end)


if __name__ == "__main__":
    write(sys.argv[1], sys.argv[2], int(sys.argv[3]))
