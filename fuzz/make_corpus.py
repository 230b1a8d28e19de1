#!/usr/bin/env python3
"""Writes the seed corpus of the package fuzz target into corpus/package/.

Seeds: the loading tests' fixture archives, the same behind a wrapped-package
header, kind 14, and small archives that reach the readers' edges (empty,
stored and deflated entries, a comment holding a false end record, a data
descriptor, an encrypted flag, an unknown method).
"""
import io
import os
import shutil
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "package")
FIXTURES = os.path.join(HERE, "..", "tests", "loading", "fixtures")


def wrapped(zip_bytes, filler=0):
    header = b"DKRL" + struct.pack("<IIII", 8, 20 + filler, 0, len(zip_bytes))
    return header + b"\xee" * filler + zip_bytes


def small_zip(entries, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.comment = comment
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


def patched_flag(zip_bytes, flag_or=0, method=None):
    b = bytearray(zip_bytes)
    central = b.find(b"PK\x01\x02")
    flags = struct.unpack_from("<H", b, central + 8)[0] | flag_or
    struct.pack_into("<H", b, central + 8, flags)
    if method is not None:
        struct.pack_into("<H", b, central + 10, method)
    return bytes(b)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    seeds = {}
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith(".zip"):
            with open(os.path.join(FIXTURES, name), "rb") as f:
                data = f.read()
            seeds[name] = data
            seeds["wrapped_" + name[:-4] + ".pkg"] = wrapped(data, filler=7)
    text = b"menu page layer item " * 40
    two = small_zip([("a.txt", text, zipfile.ZIP_DEFLATED), ("b.bin", bytes(range(256)), zipfile.ZIP_STORED)])
    seeds["two_entries.zip"] = two
    seeds["empty.zip"] = small_zip([])
    seeds["false_end_in_comment.zip"] = small_zip([("a", b"x", zipfile.ZIP_STORED)],
                                                   comment=b"PK\x05\x06" + b"\0" * 18 + b"tail")
    seeds["encrypted_flag.zip"] = patched_flag(two, flag_or=1)
    seeds["unknown_method.zip"] = patched_flag(two, method=12)
    seeds["kind14.pkg"] = b"\x84" + two[1:64]
    seeds["wrapped_short.pkg"] = b"DKRL" + struct.pack("<II", 8, 20)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
