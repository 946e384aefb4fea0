#!/usr/bin/env python3
"""Writes the seed inputs of the cmap and fontfile fuzz harnesses.

cmap:     first byte selects the code size (odd: 16 bits, even: 8), then a
          ToUnicode CMap.
fontfile: a font program: a Type 1 clear-text header or a compact font
          (Adobe Technical Note #5176) built here.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CMAP_16 = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
3 beginbfchar
<0003> <0020>
<0024> <0041>
<0049> <00660069>
endbfchar
2 beginbfrange
<0044> <0046> <0061>
<0050> <0052> [<0078> <0079> <D83DDE00>]
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""

CMAP_8 = b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
1 begincodespacerange <00> <FF> endcodespacerange
2 beginbfchar <41> <0061> <42> <0062> endbfchar
1 beginbfrange <20> <7E> <0020> endbfrange
/Adobe-Identity-UCS usecmap
endcmap end end
"""

TYPE1 = b"""%!PS-AdobeFont-1.0: SeedFont 001.000
%%CreationDate: seed
10 dict begin
/FontInfo 2 dict dup begin
/FullName (Seed Font) readonly def
end readonly def
/FontName /ABCDEF+SeedFont def
/PaintType 0 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/Encoding 256 array
0 1 255 {1 index exch /.notdef put} for
dup 32 /space put
dup 65 /A put dup 66 /B put
dup 97 /a put
dup 200 /Aring put
readonly def
currentdict end
currentfile eexec
"""


def index(items):
    if not items:
        return b"\x00\x00"
    out = struct.pack(">HB", len(items), 4)
    offset = 1
    out += struct.pack(">I", offset)
    for item in items:
        offset += len(item)
        out += struct.pack(">I", offset)
    return out + b"".join(items)


def dict_int(value):
    return b"\x1d" + struct.pack(">i", value)


def cff(name, strings, glyphs, charset, encoding):
    """charset/encoding: bytes of a custom table, or an int for a predefined one."""
    header = b"\x01\x00\x04\x04"
    names = index([name])
    top_size = 3 * 6
    strings_index = index(strings)
    base = len(header) + len(names) + len(index([b"\x00" * top_size])) + len(strings_index) + 2
    charset_bytes = charset if isinstance(charset, bytes) else b""
    encoding_bytes = encoding if isinstance(encoding, bytes) else b""
    charset_offset = base
    encoding_offset = base + len(charset_bytes)
    charstrings_offset = encoding_offset + len(encoding_bytes)
    top = (dict_int(charset_offset if charset_bytes else charset) + b"\x0f" +
           dict_int(encoding_offset if encoding_bytes else encoding) + b"\x10" +
           dict_int(charstrings_offset) + b"\x11")
    return (header + names + index([top]) + strings_index + b"\x00\x00" + charset_bytes +
            encoding_bytes + index([b"\x0e"] * glyphs))


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    write("cmap", "identity-ucs-16", b"\x01" + CMAP_16)
    write("cmap", "simple-8", b"\x00" + CMAP_8)
    write("cmap", "truncated-range", b"\x01beginbfrange <0000> <0002> [<0041> <00")
    write("fontfile", "type1-header", TYPE1)
    # Custom charset (format 0, one name from the String INDEX) and a custom
    # encoding (format 1 with a supplement).
    charset = b"\x00" + struct.pack(">HHH", 34, 35, 391)
    encoding = b"\x81\x01\x41\x02" + b"\x01\x30" + struct.pack(">H", 36)
    write("fontfile", "cff-custom-encoding", cff(b"ABCDEF+SeedCff", [b"A.alt"], 4, charset, encoding))
    write("fontfile", "cff-standard-encoding", cff(b"SeedStd", [], 3, 0, 0))
    write("fontfile", "cff-expert-charset", cff(b"SeedExp", [], 5, 1, b"\x00\x03\x21\x22\x23"))


if __name__ == "__main__":
    main()
