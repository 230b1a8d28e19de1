#!/usr/bin/env python3
"""Writes the seed corpus of the text fuzz target into corpus/text/.

Seeds: each HTTP date form, short and cut ones, entity texts at their edges,
twelve-byte date arithmetic inputs (date, time, seconds, little-endian)
near the ends of the calendar and of the 32-bit range, and texts for the
decimal output (the number in the first four bytes, the width from the
last), the digit characters and the path join (the text before the first
zero byte joined to the rest, into a capacity the last byte chooses).
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "text")


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    seeds = {
        "rfc1123": b"Sun, 06 Nov 1994 08:49:37 GMT",
        "rfc850": b"Sunday, 06-Nov-94 08:49:37 GMT",
        "asctime": b"Sun Nov  6 08:49:37 1994",
        "rfc1123_cut": b"Sun, 06 Nov 1994 08:49:37 GM",
        "rfc850_no_comma": b"Sunday 06-Nov-94 08:49:37 GMT",
        "rfc850_late_comma": b"Sunday-06-Nov-94 08:49:37,GMT",
        "short": b"Sun",
        "entities": b"a&lt;b&gt;c&amp;amp;d&apos;e&quot;f",
        "entity_at_end": b"xyz&lt;",
        "entity_cut": b"xyz&quot",
        "ampersands": b"&&&&amp;&",
        "add_leap_day": struct.pack("<IIi", 20240228, 235959, 1),
        "add_int32_min": struct.pack("<IIi", 19700101, 0, -2**31),
        "add_garbage": struct.pack("<IIi", 0xFFFFFFFF, 0xFFFFFFFF, 2**31 - 1),
        "add_month_zero": struct.pack("<IIi", 20240015, 995999, -86400),
        "decimal_int32_min": struct.pack("<i", -2**31) + b"\x0b",
        "decimal_negative_one_digit": struct.pack("<i", -5) + b"\x01",
        "decimal_cut": struct.pack("<i", 1234567) + b"\x03",
        "digits": bytes(range(0, 256, 7)),
        "join": b"img\0logo.png\x02",
        "join_empty_prefix": b"\0name\x04",
        "join_too_long": b"folder\0file.bin\x05",
        "join_exactly": b"ab\0c\x05",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
