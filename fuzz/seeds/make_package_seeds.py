#!/usr/bin/env python3
"""Writes the seed inputs of the package fuzz harness: small 32-bit PE images
with payloads appended (see app/EmbeddedPackage.h for the layout).

Run from the repository root: python3 fuzz/seeds/make_package_seeds.py
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package")
PE_OFFSET = 0x80
IMAGE_SIZE = 0x400
MAGIC = 0x11EEDD11

PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
       b"2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
       b"trailer<</Size 3/Root 1 0 R>>\n%%EOF\n")


def pe32_image():
    """One .text section filling 0x200-0x400; headers as the reader and the
    packager look at them (Microsoft PE/COFF)."""
    b = bytearray(IMAGE_SIZE)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, PE_OFFSET)
    struct.pack_into("<IHHIIIHH", b, PE_OFFSET, 0x4550, 0x14C, 1, 0, 0, 0, 224, 0x0102)
    opt = PE_OFFSET + 24
    struct.pack_into("<H", b, opt, 0x10B)
    struct.pack_into("<I", b, opt + 16, 0x1000)
    struct.pack_into("<IIIII", b, opt + 28, 0x400000, 0x1000, 0x200, 0, 0)
    struct.pack_into("<II", b, opt + 56, 0x2000, 0x200)
    struct.pack_into("<I", b, opt + 92, 16)
    sec = opt + 224
    struct.pack_into("<8sIIII", b, sec, b".text", 0x10, 0x1000, 0x200, 0x200)
    struct.pack_into("<I", b, sec + 36, 0x60000020)
    b[0x200] = 0xC3
    return bytes(b)


def prefixed(data):
    return struct.pack("<I", len(data)) + data


def pad18(data):
    return data + bytes(-len(data) % 18)


def header(tag=b"RDNO", affiliate=b"40721"):
    return pad18(struct.pack("<I", MAGIC) + tag + prefixed(b"") + prefixed(affiliate)
                 + prefixed(b"") + struct.pack("<II", 0, 0))


def record(name="Brochure.pdf", encrypted=0, owner=b"", user=b"", document=PDF,
           settings=bytes(9)):
    return pad18(prefixed(name.encode("utf-16-le")) + bytes([encrypted]) + prefixed(owner)
                 + prefixed(user) + prefixed(document) + prefixed(settings))


def packaged(payload):
    b = bytearray(pe32_image())
    struct.pack_into("<II", b, PE_OFFSET + 12, IMAGE_SIZE, len(payload) // 18)
    return bytes(b) + payload


def settings(strings, bits, flag_bytes, sort_order):
    out = struct.pack("<I", len(strings))
    for s in strings:
        out += prefixed(s.encode("utf-16-le"))
    return out + struct.pack("<I", bits) + flag_bytes + bytes([sort_order])


SEEDS = {
    "one-record": packaged(header() + record()),
    "zero-records": packaged(header()),
    "two-records": packaged(header() + record() + record(name="B\u00e9.pdf", document=b"")),
    "encrypted-with-passwords": packaged(header() + record(encrypted=1, owner=b"own",
                                                           user=b"usr")),
    "flags-and-strings": packaged(header() + record(
        settings=settings(["one", "\U0001F600"], 10, b"\xa5\xfe", 4))),
    "sort-order-9": packaged(header() + record(settings=settings([], 0, b"", 9))),
    "other-tag": packaged(header(tag=b"XXXX") + record()),
    "document-too-long": packaged(header() + pad18(
        prefixed(b"a\0") + b"\0" + prefixed(b"") + prefixed(b"") + struct.pack("<I", 40)
        + bytes(20))),
    "no-payload": pe32_image(),
}


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
