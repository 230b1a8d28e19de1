#!/usr/bin/env python3
"""Writes the seed corpora of the content-stream and name-table fuzz targets
into corpus/content_stream/ and corpus/name_tables/.

Content-stream seeds are an options byte and a stream: records of every kind
with every field at versions 0x102 and 0x107, resources inline and by name
(the target's package holds "a.bin", "img/a.png" and "e"), string-pair
tables, filters, eager and lazy parses, and a few small malformed streams. Name-table seeds are an
options byte, the blocks and the names to ask for.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Stream:
    def __init__(self, version):
        self.version = version
        self.w = 4 if version >= 0x103 else 2
        self.resources = []
        self.records = []

    def idx(self, v):
        return struct.pack("<I" if self.w == 4 else "<H", v)

    def resource(self, kind, data):
        self.resources.append(bytes([kind]) + struct.pack("<H", len(data)) + data)
        return len(self.resources)

    def record(self, kind, body):
        self.records.append((kind, body))
        return len(self.records) - 1  # slot

    def ref(self, slot):
        return self.idx(len(self.resources) + slot + 1)

    def build(self):
        out = b"KQ" + struct.pack("<HII", self.version, len(self.resources),
                                  len(self.resources) + len(self.records))
        out += b"".join(self.resources)
        for kind, body in self.records:
            out += bytes([kind]) + self.idx(len(body)) + body
        return out


def pairs(table_id, items):
    out = struct.pack("<IHHHHII", table_id, 1, 2, 3, 4, 5, len(items))
    for k, v in items:
        out += struct.pack("<H", len(k)) + k + struct.pack("<H", len(v)) + v
    return out


def every_kind(version):
    s = Stream(version)
    png = s.resource(0, b"img/a.png")
    s.resource(0, b"a.bin")
    s.resource(3, b"inline")
    raw = s.record(1, struct.pack("<HIBI", 0x1001, 11, 0, 4) + b"\x01\x02\x03\x04")
    f = s.record(1, struct.pack("<HIB", 0x10A0, 12, 1) + s.idx(png))
    table = pairs(0x77, [(b"k", b"v"), (b"key", b"")])
    s.record(1, struct.pack("<HIBI", 0x1080, 13, 0, len(table)) + table)
    attrs = struct.pack("<hhhhHHIIII", -5, 6, -7, 8, 90, 100, 0x102, 0xFF112233, 0x80445566, 3)
    attrs += struct.pack("<IIIIII", 1, 2, 5, 4096, 2048, 1024)
    el = s.record(4, struct.pack("<HII", 0x80, 21, 2) + s.ref(raw) + s.ref(f) + attrs)
    tl = s.record(5, struct.pack("<IH", 31, 2) + s.ref(el) + s.ref(el) + struct.pack("<8I", 0, 10, 0x100, 0, 1, 4, 0, 0))
    st = s.record(6, struct.pack("<I", 1) + s.ref(tl) + struct.pack("<I", 3)
                  + struct.pack("<BBIH", 0, 0, 1, 0xE000) + struct.pack("<BBII", 1, 1, 1, 31)
                  + struct.pack("<BBI", 2, 2, 4) + struct.pack("<II", 41, 0x12345))
    spec1 = bytes([1]) + struct.pack("<hhhhHHI", -1, 2, 3, -4, 50, 60, 7)
    spec3 = bytes([3]) + struct.pack("<hhhhHHIhhHH", -1, 2, 3, -4, 50, 60, 7, -9, 10, 11, 12)
    spec2 = bytes([2]) + pairs(5, [(b"a", b"b")])
    it = s.record(7, bytes([4]) + s.ref(st) * 4 + spec1 + spec3 + spec2 + bytes([0])
                  + struct.pack("<III", 1, 0x01000001, 0x00020003) + struct.pack("<I", 51))
    ly = s.record(8, struct.pack("<I", 1) + s.ref(it) + struct.pack("<IIIII", 1, 1, 2, 3, 61))
    pg = s.record(9, struct.pack("<I", 1) + s.ref(ly) + struct.pack("<I", 71))
    gr = s.record(2, struct.pack("<II", 81, 2) + s.ref(raw) + s.ref(pg))
    s.record(3, struct.pack("<II", 91, 1) + s.ref(gr))
    s.record(10, struct.pack("<I", 1) + s.ref(pg) + struct.pack("<II", 101, 1))
    return s.build()


def content_seeds():
    seeds = {}
    for version in (0x102, 0x107):
        stream = every_kind(version)
        for options in (0x00, 0x01, 0x02, 0x08, 0x11, 0x06, 0x20, 0x31, 0x22):
            seeds["every_kind_%x_opt%02x" % (version, options)] = bytes([options]) + stream
    seeds["header_only"] = b"\x00KQ" + struct.pack("<HII", 0x107, 0, 1)
    seeds["bad_version"] = b"\x00KQ" + struct.pack("<HII", 0x200, 0, 1) + b"\x02\x08\x00\x00\x00" + bytes(8)
    s = Stream(0x103)
    r = s.resource(0, b"e")
    s.record(1, struct.pack("<HIB", 0x1004, 1, 1) + s.idx(r))
    s.record(1, struct.pack("<HIB", 0x1004, 2, 1) + s.idx(r))
    s.record(11, b"\xff" * 9)
    seeds["empty_entry_and_unknown_kind"] = b"\x00" + s.build()
    seeds["empty_entry_and_unknown_kind_lazy"] = b"\x20" + s.build()
    # Lazily, any data mode but 0 names a resource: by name, missing, inline
    # (refused), and mode 2 without a resource number.
    s = Stream(0x107)
    png = s.resource(0, b"img/a.png")
    gone = s.resource(0, b"gone.bin")
    inline = s.resource(3, b"inline")
    s.record(1, struct.pack("<HIB", 0x10A0, 1, 2) + s.idx(png))
    s.record(1, struct.pack("<HIB", 0x1001, 2, 7) + s.idx(gone))
    seeds["lazy_references"] = b"\x20" + s.build()
    s.record(1, struct.pack("<HIB", 0x1001, 3, 1) + s.idx(inline))
    seeds["lazy_inline_reference"] = b"\x20" + s.build()
    s = Stream(0x107)
    s.record(1, struct.pack("<HIB", 0x1002, 4, 2))
    seeds["lazy_mode_2_cut"] = b"\x20" + s.build()
    return seeds


def le(fmt, *v):
    return struct.pack("<" + fmt, *v)


def block(data):
    return le("H", len(data)) + data


def name_seeds():
    strings = [b"main", b"OK", b"", b"settings", b"Back"]
    pool = b"SR" + le("HI", 256, 0)
    offsets = []
    for s in strings:
        offsets.append(len(pool) - 8)
        pool += le("H", len(s)) + s
    pool += b"\x00"
    pi = b"PI" + le("HI", 256, 2) + le("II", offsets[0], offsets[3])

    def pd(entries, keys):
        out = b"PD" + le("HII", 256, len(entries), len(keys))
        for e in entries:
            out += le("IIII", *e)
        for k in keys:
            out += le("HHII", k[0], 0, k[1], k[2])
        return out + bytes(4 * len(entries))

    page0 = pd([(5, offsets[1], 1, 0), (9, offsets[1], 2, 5), (3, 0xFFFFFFFF, 3, 5), (4, offsets[2], 4, 0)],
               [(0x12, 1, 2)])
    page1 = pd([(1, offsets[4], 0, 0), (2, offsets[1], 0, 1)], [])
    pq = b"PQ" + le("HIIIII", 256, 3, 0, 11, 22, 33)
    forged = b"lt\x00\x00" + le("iI", -1, 2) + b"\x41" * 64
    names = b"OK\x00\x00Back\x00main"
    seeds = {}
    for options, slot in ((0x02, b""), (0x12, b""), (0x22, b""), (0x32, b""), (0x1A, b""), (0x42, forged),
                          (0x52, forged)):
        seeds["table_opt%02x" % options] = (bytes([options]) + block(pool) + block(pi) + block(slot) + block(pq)
                                            + block(page0) + block(page1) + names)
    seeds["short"] = b"\x13" + block(pool[:9])
    return seeds


def write(folder, seeds):
    out = os.path.join(HERE, "corpus", folder)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def main():
    write("content_stream", content_seeds())
    write("name_tables", name_seeds())


if __name__ == "__main__":
    main()
