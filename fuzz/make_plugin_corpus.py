#!/usr/bin/env python3
"""Writes the seed corpora of the host plug-in fuzz targets.

corpus/image_decoder/: the tools tests' image fixtures, each behind the
selector byte of the operation that decodes it (0 PNG, 1 JPEG, 2 PNG with
alpha, plus 4 for 32-bit pixels), and a few cut copies.
corpus/script_handler/: small handlers in and just outside the language.
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "tools", "fixtures")

HANDLERS = {
    "assign": b"menu.pdta_PD_X_0 = 5",
    "arith": b"n += 1; n -= @key + @a - 0x10\nm = n + n",
    "comments": b"# start\na = 1 # tail\n\n\tb = a;;",
    "bad_op": b"a == 5",
    "bad_number": b"a = 4294967296",
    "bad_argument": b"a = @zz",
}


def reset(name):
    out = os.path.join(HERE, "corpus", name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return out


def main():
    out = reset("image_decoder")
    for file in sorted(os.listdir(FIXTURES)):
        stem, ext = os.path.splitext(file)
        selectors = {".png": (0, 2, 4), ".jpg": (1, 5)}.get(ext)
        if not selectors:
            continue
        with open(os.path.join(FIXTURES, file), "rb") as f:
            data = f.read()
        for s in selectors:
            with open(os.path.join(out, "%s_%d%s" % (stem, s, ext)), "wb") as f:
                f.write(bytes([s]) + data)
        with open(os.path.join(out, "%s_cut%s" % (stem, ext)), "wb") as f:
            f.write(bytes([selectors[0]]) + data[: len(data) // 2])

    out = reset("script_handler")
    for name, code in HANDLERS.items():
        with open(os.path.join(out, name + ".txt"), "wb") as f:
            f.write(code)


if __name__ == "__main__":
    main()
