#!/usr/bin/env python3
"""Writes the seed inputs of the text fuzz harness.

One selector byte (bits 0-1: page rotation 0/90/180/270; bits 2-3: which font
is also named F0), then a page's content. See fuzz/text_fuzzer.cpp.

Run from the repository root: python3 fuzz/seeds/make_text_seeds.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SEEDS = {
    "marked-across-strings": (0, b"BT /F1 12 Tf 72 700 Td (Visit -8-) Tj [(ab) -250 (c-8-)] TJ"
                                 b" 0 -14 Td (8-AFF001-8) Tj ET\n"),
    "cid-literal-and-hex": (0, b"BT /F2 10 Tf 10 500 Td (\\000-\\001\\000-\\000a\\000b\\000-\\0008\\000-) Tj"
                               b" <002D0038002D00630064002D0038002D> Tj <0041004> Tj ET\n"),
    "no-font-and-quote": (0, b"BT (x) Tj /Nope 9 Tf (y) Tj /F1 10 Tf 1 2 (q) \" (a) (b) Tj"
                             b" [(c)] [(d)] TJ (-8-z-8-) ' ET\n"),
    "zero-width-overprint": (0, b"BT /F3 10 Tf 10 10 Td (-8-ab-8-) Tj ET BT /F1 10 Tf 10 10 Td"
                                b" (-8-ab-8-) Tj 0 50 Td (k) Tj 0 -50 Td (-8-ab-8-) Tj ET\n"),
    "look-alikes": (4 * 3, b"BT /F0 10 Tf 5 5 Td (-8-{x}-8-) Tj /F4 8 Tf 2 Tc 3 Tw (a b -8- c) Tj ET\n"),
    "rotated-90": (1, b"q 0 1 -1 0 300 0 cm BT /F1 10 Tf 100 300 Td (-8-b-8-) Tj 0 -100 Td"
                      b" (-8-a-8-) Tj ET Q\n"),
    "rotated-270-nul": (3, b"BT /F1 10 Tf 2 0 0 2 50 60 Tm (A\\000B-8-\\000-8-) Tj T* (z) Tj ET\n"),
}


def main():
    folder = os.path.join(HERE, "text")
    os.makedirs(folder, exist_ok=True)
    for name, (selector, content) in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([selector]) + content)


if __name__ == "__main__":
    main()
