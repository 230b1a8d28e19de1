#!/usr/bin/env python3
"""Writes the seed corpus of the resource preparation fuzz target into
corpus/resource_prep/.

Each seed is one selector byte (bits 0-1: raw RGB565, raw mask, BMP,
string-pair table; bits 2-3: owned, lent, lent at an odd address) and the
resource's bytes: raw images and masks of each depth, BMP files of 1, 4 and
8 bits with small and full palettes, and headers at the edges of their
checks.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "resource_prep")

RGB565, MASK, BMP, PAIRS = 0, 1, 2, 3
OWNED, LENT, ODD = 0, 4, 8


def raw(width, height, pixels):
    return b"\0\0\0\0" + struct.pack("<HH", width, height) + pixels


def bmp(width, height, bits, colours, offset=None, colours_field=None):
    stride = ((width * bits + 31) // 32) * 4
    palette = b"".join(bytes((i * 3 & 255, i * 5 & 255, i * 7 & 255, 0)) for i in range(colours))
    offset = offset if offset is not None else 54 + len(palette)
    pad = b"\0" * max(0, offset - 54 - len(palette))
    rows = bytes((x * 37 + y) & 255 for y in range(height) for x in range(stride))
    used = colours if colours_field is None else colours_field
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 0, 0, used, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return head + info + palette + pad + rows


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    seeds = {
        "rgb565": bytes([RGB565 | OWNED]) + raw(3, 2, bytes(range(12))),
        "rgb565_odd": bytes([RGB565 | ODD]) + raw(3, 2, bytes(range(12))),
        "rgb565_short": bytes([RGB565 | LENT]) + raw(3, 2, bytes(range(11))),
        "rgb565_wrapping": bytes([RGB565 | OWNED]) + raw(65535, 32769, bytes(64)),
        "header_cut": bytes([RGB565 | OWNED]) + b"\0\0\0\0\1",
        "mask8": bytes([MASK | OWNED]) + raw(10, 3, bytes((i * 9) & 255 for i in range(30))),
        "mask4": bytes([MASK | LENT]) + raw(10, 3, bytes((i * 17) & 255 for i in range(15))),
        "mask1": bytes([MASK | ODD]) + raw(10, 3, b"\xA5\x5A\xFF\x00\x81\x7E"),
        "mask_bad": bytes([MASK | OWNED]) + raw(10, 3, b"\1\2\3\4\5"),
        "pairs": bytes([PAIRS | OWNED]) + raw(4, 1, b"abcd"),
        "bmp1": bytes([BMP | OWNED]) + bmp(33, 5, 1, 2),
        "bmp4": bytes([BMP | LENT]) + bmp(7, 3, 4, 16),
        "bmp8_in_place": bytes([BMP | OWNED]) + bmp(23, 12, 8, 256),
        "bmp8_palette_in_place": bytes([BMP | OWNED]) + bmp(5, 4, 8, 120),
        "bmp8_small": bytes([BMP | ODD]) + bmp(6, 3, 8, 4),
        "bmp8_room_short": bytes([BMP | OWNED]) + bmp(6, 3, 8, 4, colours_field=0),
        "bmp_wide": bytes([BMP | OWNED]) + bmp(6, 3, 8, 4)[:18] + struct.pack("<i", 0x20000000) + bmp(6, 3, 8, 4)[22:],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
