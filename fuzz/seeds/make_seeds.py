#!/usr/bin/env python3
"""Writes the seed inputs of the flate2 and inflate fuzz harnesses.

flate2: five parameter bytes (predictor, colors, bits, columns high/low; see
fuzz/flate2_fuzzer.cpp) followed by zlib data. inflate: one filter-choice byte
(see fuzz/inflate_fuzzer.cpp) followed by the stream data.

Run from the repository root: python3 fuzz/seeds/make_seeds.py
"""
import base64
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TEXT = b"BT /F1 12 Tf 72 720 Td (Visit -8-abc-8- now) Tj ET\n" * 8
PAGE = b"0 0 m 10 0 l S\n" * 200


def compress(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
    return c.compress(data) + c.flush()


def png_rows(rows, width):
    """PNG-filtered rows with types 0-4 in turn (the raw rows are the input)."""
    out = b""
    above = bytes(width)
    for n, row in enumerate(rows):
        kind = n % 5
        out += bytes([kind])
        for i, v in enumerate(row):
            a = row[i - 1] if i else 0
            b = above[i]
            c = above[i - 1] if i else 0
            if kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            elif kind == 4:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                p = 0
            out += bytes([(v - p) & 0xFF])
        above = row
    return out


def params(predictor_index, colors_byte, bits_index, columns):
    # columns are stored plus 2 (the harness subtracts 2 to reach 0 and -1)
    c = columns + 2
    return bytes([predictor_index, colors_byte, bits_index, c >> 8, c & 0xFF])


def write(folder, name, data):
    path = os.path.join(HERE, folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    # flate2: predictor index 0 = none, 2-7 = PNG 10-15, 1 = TIFF; bits index 0 = 8.
    write("flate2", "dynamic-text", params(0, 0, 0, 1) + compress(TEXT))
    write("flate2", "fixed-text", params(0, 0, 0, 1) + compress(TEXT, 9, zlib.Z_FIXED))
    write("flate2", "stored", params(0, 0, 0, 1) + compress(bytes(range(256)), 0))
    write("flate2", "long-run", params(0, 0, 0, 1) + compress(PAGE))
    rows = [bytes((r * 7 + i * 13) & 0xFF for i in range(4)) for r in range(10)]
    write("flate2", "png-xref-rows", params(4, 0, 0, 4) + compress(png_rows(rows, 4)))
    tiff = bytes([0x12, 0x01, 0xFF, 0x10, 0x00, 0x22] * 6)
    write("flate2", "tiff-rgb", params(1, 2, 0, 2) + compress(tiff))
    write("flate2", "tiff-1bit", params(1, 0, 2, 13) + compress(bytes([0xA5, 0x38] * 8)))

    # inflate: choice 0 FlateDecode, 1 ASCII85Decode, 2 [A85 Fl], 3 F [Fl A85], 4 F Fl + FunctionType.
    write("inflate", "flate", bytes([0]) + compress(TEXT))
    write("inflate", "ascii85", bytes([1]) + base64.a85encode(TEXT) + b"~>")
    write("inflate", "ascii85-zeros", bytes([1]) + b"z z E+EP~>")
    write("inflate", "a85-then-flate", bytes([2]) + base64.a85encode(compress(PAGE)) + b"~>")
    write("inflate", "flate-then-a85", bytes([3]) + compress(base64.a85encode(TEXT) + b"~>"))
    write("inflate", "truncated-flate", bytes([4]) + compress(TEXT)[:40])


if __name__ == "__main__":
    main()
