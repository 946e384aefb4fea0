#!/usr/bin/env python3
"""Writes plain.pdf, the unencrypted source of the encrypted fixtures.

One page with a content stream, a font, an Info dictionary, an XMP metadata
stream and an object holding a literal and a hex string, so that decryption
of strings, streams and metadata can be compared against these bytes.
Run make_encrypted.sh afterwards to derive the encrypted files with qpdf.
"""
import os
import sys

XMP = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
       b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
       b'<dc:title>Fixture metadata</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>\n'
       b'<?xpacket end="w"?>')
CONTENT = b'BT /F1 12 Tf 72 700 Td (Hello fixture) Tj ET'


def stream(dictionary: bytes, data: bytes) -> bytes:
    return (b'<<' + dictionary + b' /Length ' + str(len(data)).encode() +
            b'>>\nstream\n' + data + b'\nendstream')


OBJECTS = {
    1: b'<</Type/Catalog/Pages 2 0 R/Metadata 6 0 R/Strings 8 0 R>>',
    2: b'<</Type/Pages/Kids[3 0 R]/Count 1>>',
    3: b'<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R'
       b'/Resources<</Font<</F1 5 0 R>>>>>>',
    4: stream(b'', CONTENT),
    5: b'<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>',
    6: stream(b'/Type/Metadata/Subtype/XML', XMP),
    7: b'<</Producer(Fixture maker)/Title(Plain fixture)>>',
    8: b'[(Secret string) <48656c6c6f20686578>]',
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
    out += (b'trailer\n<</Size ' + str(size).encode() + b'/Root 1 0 R/Info 7 0 R'
            b'/ID[<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]>>\n'
            b'startxref\n' + str(xref).encode() + b'\n%%EOF\n')
    return bytes(out)


if __name__ == '__main__':
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), 'plain.pdf')
    with open(target, 'wb') as f:
        f.write(build())
