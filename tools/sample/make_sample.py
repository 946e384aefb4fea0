#!/usr/bin/env python3
"""Writes the sample document the main job packs and rebrands.

Two pages in Helvetica. Page 1 shows an affiliate id marked with "-8-" tags,
underlined, and carries a link annotation whose URI holds the same marked id;
page 2 has a second marked text and a link with two marked parts. The
content streams are Flate-compressed, as most producers write them.
Usage: make_sample.py OUT.pdf
"""
import sys
import zlib


def stream(dictionary: bytes, data: bytes) -> bytes:
    packed = zlib.compress(data, 9)
    return (b'<<' + dictionary + b'/Filter/FlateDecode/Length ' +
            str(len(packed)).encode() + b'>>\nstream\n' + packed + b'\nendstream')


PAGE1 = (b'BT /F1 24 Tf 72 720 Td (Kestrova sample) Tj ET\n'
         b'BT /F1 12 Tf 72 680 Td (Order through our partner page, id ) Tj '
         b'(-8-PARTNER123-8-) Tj ET\n'
         b'0 0 1 RG 0.75 w 72 677 m 300 677 l S\n')
PAGE2 = (b'BT /F1 12 Tf 72 720 Td (Coupon code: -8-SAVE10-8-) Tj ET\n'
         b'BT /F1 12 Tf 72 700 Td [(Visit the ) -20 (shop) 0 ( today.)] TJ ET\n')

OBJECTS = {
    1: b'<</Type/Catalog/Pages 2 0 R>>',
    2: b'<</Type/Pages/Kids[3 0 R 7 0 R]/Count 2/MediaBox[0 0 612 792]'
       b'/Resources<</Font<</F1 5 0 R>>>>>>',
    3: b'<</Type/Page/Parent 2 0 R/Contents 4 0 R/Annots[6 0 R]>>',
    4: stream(b'', PAGE1),
    5: b'<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>',
    6: b'<</Type/Annot/Subtype/Link/Rect[72 676 300 694]/Border[0 0 0]'
       b'/A<</S/URI/URI(https://shop.example.com/order?partner=-8-PARTNER123-8-)>>>>',
    7: b'<</Type/Page/Parent 2 0 R/Contents 8 0 R/Annots[9 0 R]>>',
    8: stream(b'', PAGE2),
    9: b'<</Type/Annot/Subtype/Link/Rect[72 696 200 712]/Border[0 0 0]'
       b'/A<</S/URI/URI(https://shop.example.com/?a=-8-AFF1-8-&c=-8-SAVE10-8-)>>>>',
    10: b'<</Producer(Kestrova sample generator)/Title(Kestrova sample)>>',
}


def build() -> bytes:
    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = {}
    for num in sorted(OBJECTS):
        offsets[num] = len(out)
        out += str(num).encode() + b' 0 obj\n' + OBJECTS[num] + b'\nendobj\n'
    xref = len(out)
    size = max(OBJECTS) + 1
    out += b'xref\n0 ' + str(size).encode() + b'\n0000000000 65535 f\r\n'
    for num in range(1, size):
        out += b'%010d 00000 n\r\n' % offsets[num]
    out += (b'trailer\n<</Size ' + str(size).encode() + b'/Root 1 0 R/Info 10 0 R>>\n'
            b'startxref\n' + str(xref).encode() + b'\n%%EOF\n')
    return bytes(out)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_sample.py OUT.pdf')
    with open(sys.argv[1], 'wb') as f:
        f.write(build())
