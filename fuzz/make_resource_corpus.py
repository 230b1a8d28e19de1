#!/usr/bin/env python3
"""Writes the seed corpus of the resource preparation fuzz target into
corpus/resource_prep/.

Each seed is one selector byte (bits 0-1: the kind in its group; bits 2-3:
owned, lent, lent at an odd address, fetched through the resolver; bits
4-5: the group, the runtime's own kinds (raw RGB565, raw mask, BMP,
string-pair table), the decoder's, the kind handlers', the rest; bits 6-7:
plain, masked, transformed, transformed and masked), three parameter bytes
when the selector asks for them (resolver answer and quirks, scales, angle)
and the resource's bytes: raw images and masks of each depth, BMP files of
1, 4 and 8 bits with small and full palettes, headers at the edges of their
checks, decoder stand-in files, kind-handler data, each drawn plainly,
masked and turned, and fetched in each of the resolver's modes.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "resource_prep")

RGB565, MASK, BMP, PAIRS = 0, 1, 2, 3
PNG, JPEG, PNG_ALPHA, PNG2 = 0x10, 0x11, 0x12, 0x13
K0801, K4401, KC101, KC004 = 0x20, 0x21, 0x22, 0x23
K4480, KC180, K0808, TEXT = 0x30, 0x31, 0x32, 0x33
OWNED, LENT, ODD, FETCHED = 0, 4, 8, 12
PLAIN, MASKED, TURNED, TURNED_MASKED = 0, 0x40, 0x80, 0xC0
# Parameter byte 0: resolver mode (lent, copied, handed over), by name, not found; decoder and kind quirks.
R_LENT, R_COPY, R_HANDED, BY_NAME, NOT_FOUND, WIDE, KIND_FAILS = 0, 1, 2, 4, 8, 0x10, 0x20


def params(resolver=R_COPY, sx=4, sy=4, angle=0):
    """sx, sy: -8 .. 7 quarters; angle: 0 .. 255, times 16."""
    return bytes([resolver, (sx + 8) | (sy + 8) << 4, angle])


def stand_in(magic, width, height, seed):
    pixels = b"".join(struct.pack("<H", (seed * 977 + i * 131) & 0xFFFF) for i in range(width * height))
    return magic + struct.pack("<HH", width, height) + pixels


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
    png = stand_in(b"\x89PNG", 6, 5, 1)
    jpeg = stand_in(b"\xFF\xD8\xFF\xE0", 7, 3, 2)
    image = raw(5, 4, bytes((i * 7) & 255 for i in range(40)))
    seeds.update({
        "png": bytes([PNG]) + params() + png,
        "png_masked": bytes([PNG | MASKED]) + params(angle=1) + png,
        "png_turned": bytes([PNG | TURNED]) + params(sx=6, sy=-5, angle=40) + png,
        "png_resized": bytes([PNG | TURNED]) + params(sx=-3, sy=7, angle=0) + png,
        "png_wide": bytes([PNG]) + params(WIDE) + png,
        "png_cut": bytes([PNG]) + params() + png[:20],
        "jpeg_fetched": bytes([JPEG | FETCHED]) + params(R_HANDED) + jpeg,
        "png_alpha_turned_masked": bytes([PNG_ALPHA | TURNED_MASKED]) + params(angle=9) + png,
        "png_alpha_no_alpha": bytes([PNG_ALPHA | MASKED]) + params() + png[:8] + b"\x01" + png[9:],
        "png2_lent": bytes([PNG2 | LENT]) + params() + png,
        "rgb565_turned": bytes([RGB565 | TURNED]) + params(sx=3, sy=3, angle=100) + image,
        "rgb565_turned_masked": bytes([RGB565 | TURNED_MASKED]) + params(sx=-4, sy=5, angle=31) + image,
        "rgb565_fetched_lent": bytes([RGB565 | FETCHED]) + params(R_LENT) + image,
        "rgb565_fetched_copied": bytes([RGB565 | FETCHED]) + params(R_COPY | BY_NAME) + image,
        "rgb565_fetched_handed": bytes([RGB565 | FETCHED | MASKED]) + params(R_HANDED, angle=2) + image,
        "rgb565_not_found": bytes([RGB565 | FETCHED]) + params(NOT_FOUND) + image,
        "rgb565_fetched_empty": bytes([RGB565 | FETCHED]) + params(R_HANDED),
        "bmp8_turned": bytes([BMP | TURNED]) + params(sx=5, sy=6, angle=64) + bmp(6, 5, 8, 16),
        "bmp4_masked": bytes([BMP | MASKED]) + params(angle=7) + bmp(7, 3, 4, 16),
        "mask_turned": bytes([MASK | TURNED]) + params(sx=4, sy=4, angle=20) + raw(10, 3, bytes(range(30))),
        "kind_0801": bytes([K0801]) + params() + b"\x01\x02\x03",
        "kind_4401_fails": bytes([K4401]) + params(KIND_FAILS) + b"\x01\x02",
        "kind_c101_fetched": bytes([KC101 | FETCHED]) + params(R_COPY) + b"\x05\x06",
        "kind_c004_marked": bytes([KC004]) + params() + b"\xEE\x01",
        "kind_c004_empty": bytes([KC004]) + params(),
        "kind_4480": bytes([K4480]) + params() + b"\x09",
        "kind_c180": bytes([KC180 | LENT]) + params() + b"\xEE\x00\x00",
        "kind_0808_odd": bytes([K0808 | ODD]) + params() + b"\x01\x02\x03\x04",
        "text": bytes([TEXT | FETCHED]) + params() + b"words",
    })
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
