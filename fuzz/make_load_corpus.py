#!/usr/bin/env python3
"""Writes the seed corpus of the engine load fuzz target into
corpus/engine_load/.

Each seed is an options byte (bits 0-2: load flags, bit 3: read as a file)
and a package: a two-page content of image elements whose images are
package entries (PNG and JPEG stand-ins and a raw RGB565 image), with data
items and the six tables the engine takes, packed by Python's zipfile
stored and deflated, wrapped behind a "DKRL" header, and loaded eagerly and
lazily from a stream and from a file; then a few damaged packages.
"""
import io
import os
import shutil
import struct
import zipfile

from make_content_corpus import Stream

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "engine_load")

UNVERIFIED, LOCK, RELEASE, FILE = 1, 2, 4, 8


def stand_in(magic, width, height, seed):
    pixels = b"".join(struct.pack("<H", (seed * 977 + i * 131) & 0xFFFF) for i in range(width * height))
    return magic + struct.pack("<HH", width, height) + pixels


def raw565(width, height, seed):
    return b"\0\0\0\0" + struct.pack("<HH", width, height) + stand_in(b"", width, height, seed)[4:]


IMAGES = [
    ("img/logo.png", 0x10A0, 1, stand_in(b"\x89PNG", 6, 4, 1)),
    ("img/photo.jpg", 0x10B0, 2, stand_in(b"\xFF\xD8\xFF\xE0", 5, 5, 2)),
    ("img/raw.565", 0x1001, 3, raw565(7, 3, 3)),
    ("img/other.png", 0x10A0, 4, stand_in(b"\x89PNG", 8, 6, 4)),
]
# page, image, x, y
PLACEMENTS = [(0, 0, 2, 3), (0, 1, 20, 4), (0, 2, 30, 20), (1, 0, 40, 1), (1, 3, 4, 10)]


def scene(version=0x107):
    s = Stream(version)
    images = []
    for name, kind, rid, _ in IMAGES:
        r = s.resource(0, name.encode())
        images.append(s.record(1, struct.pack("<HIB", kind, rid, 1) + s.idx(r)))
    data = [[s.record(1, struct.pack("<HIBI", 0x2100, 101 + p, 0, 4) + b"text")] for p in range(2)]
    elements, timelines = [[], []], [[], []]
    for page, image, x, y in PLACEMENTS:
        body = struct.pack("<HII", 1, 0, 1) + s.ref(images[image])
        body += struct.pack("<hhhhHHIIII", x, y, -16384, -16384, 32768, 32768, 5, 0xFF000000, 0x00FFFFFF, 0)
        e = s.record(4, body)
        elements[page].append(e)
        timelines[page].append(s.record(5, struct.pack("<IH", 0, 1) + s.ref(e) + struct.pack("<III", 0, 0, 0)))
    pages = []
    for page in range(2):
        cells = b"".join(struct.pack("<H", c) for c in range(len(timelines[page])))
        part = s.record(6, struct.pack("<I", len(timelines[page])) + b"".join(s.ref(t) for t in timelines[page])
                        + struct.pack("<IBBI", 1, 0, 0, len(timelines[page])) + cells)
        spec = struct.pack("<BhhhhHHI", 1, 0, 0, 0, 0, 48, 32, 0)
        item = s.record(7, struct.pack("<B", 1) + s.ref(part) + spec + struct.pack("<I", 0))
        layer = s.record(8, struct.pack("<I", 1) + s.ref(item) + struct.pack("<I", 0))
        pages.append(s.record(9, struct.pack("<I", 1) + s.ref(layer)))

    def group(key, members):
        return s.record(2, struct.pack("<II", key, len(members)) + b"".join(s.ref(m) for m in members))

    def table(groups):
        return s.record(3, struct.pack("<II", 0, len(groups)) + b"".join(s.ref(g) for g in groups))

    element_groups = [group(p + 1, elements[p]) for p in range(2)]
    data_groups = [group(p + 1, data[p]) for p in range(2)]
    image_group = group(1, images)
    table(element_groups)
    for _ in range(3):
        table([])
    table([image_group])
    table(data_groups)
    s.record(10, struct.pack("<I", 2) + b"".join(s.ref(p) for p in pages))
    return s.build()


def package(stream, method=zipfile.ZIP_DEFLATED, images=IMAGES):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        z.writestr("SERIDATA.KRL", stream)
        for name, _, _, data in images:
            z.writestr(name, data)
    return out.getvalue()


def wrapped(archive):
    return b"DKRL" + struct.pack("<IIII", 8, 20, 0, len(archive)) + archive


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    good = package(scene())
    seeds = {
        "eager_stream": bytes([0]) + good,
        "eager_file_stored": bytes([FILE]) + package(scene(), zipfile.ZIP_STORED),
        "eager_unverified": bytes([UNVERIFIED]) + good,
        "lazy_release_stream": bytes([RELEASE]) + good,
        "lazy_lock_file": bytes([LOCK | RELEASE | FILE]) + good,
        "wrapped_eager": bytes([0]) + wrapped(good),
        "wrapped_lazy": bytes([RELEASE]) + wrapped(good),
        "version_0x102": bytes([RELEASE]) + package(scene(0x102)),
        "missing_image": bytes([0]) + package(scene(), images=IMAGES[:-1]),
        "missing_image_lazy": bytes([RELEASE]) + package(scene(), images=IMAGES[:-1]),
        "cut_stream": bytes([RELEASE]) + package(scene()[:300]),
        "no_stream": bytes([0]) + package(b"")[:40],
        "not_a_package": bytes([FILE]) + b"hello",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
