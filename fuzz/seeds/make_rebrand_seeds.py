#!/usr/bin/env python3
"""Writes the seed inputs of the rebrand fuzz harness into fuzz/seeds/rebrand/.

Each seed is a small PDF (classic cross-reference table, content streams not
compressed so that mutations reach the page content) holding marked page text
"-8-...-8-" and link annotations whose URIs hold marked parts: Helvetica with
WinAnsiEncoding, a Type 0 font (Identity-H with a ToUnicode map), a /Contents
array and a stream two pages share, an underline just below the marked text,
a rotated page, a signed Producer (link requests then rewrite the rectangle
text too), and RC4 and AES encrypted copies (user password "view", made by
qpdf when it is installed). See fuzz/rebrand_fuzzer.cpp.

Run from the repository root: python3 fuzz/seeds/make_rebrand_seeds.py
"""
import os
import shutil
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'rebrand')

HELVETICA = b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'


def stream(data, extra=b''):
    return b'<< /Length %d%s >>\nstream\n%s\nendstream' % (len(data), extra, data)


def link(uri, rect=b'[70 696 200 712]'):
    return (b'<< /Type /Annot /Subtype /Link /Rect %s /Border [0 0 0] /A << /S /URI /URI (%s) >> >>'
            % (rect, uri))


def document(pages, extra_objects=None, producer=b'kestrova seeds', font=HELVETICA):
    """pages: list of dicts with 'content' (bytes, or None with 'contents'
    given verbatim), optional 'links' (list of object bodies), 'rotate'."""
    objects = {1: b'<< /Type /Catalog /Pages 2 0 R >>', 3: font,
               4: b'<< /Producer (%s) >>' % producer}
    objects.update(extra_objects or {})
    next_num = max(objects) + 1
    kids = []
    for page in pages:
        page_num = next_num
        next_num += 1
        if page.get('content') is not None:
            objects[next_num] = stream(page['content'])
            contents = b'%d 0 R' % next_num
            next_num += 1
        else:
            contents = page['contents']
        annots = []
        for body in page.get('links', []):
            objects[next_num] = body
            annots.append(b'%d 0 R' % next_num)
            next_num += 1
        entries = b'/Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] '
        entries += b'/Resources << /Font << /F1 3 0 R >> >> /Contents ' + contents
        if annots:
            entries += b' /Annots [' + b' '.join(annots) + b']'
        if page.get('rotate'):
            entries += b' /Rotate %d' % page['rotate']
        objects[page_num] = b'<< ' + entries + b' >>'
        kids.append(b'%d 0 R' % page_num)
    objects[2] = b'<< /Type /Pages /Count %d /Kids [%s] >>' % (len(kids), b' '.join(kids))

    count = max(objects) + 1
    out = bytearray(b'%PDF-1.4\n')
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b'%d 0 obj\n%s\nendobj\n' % (num, objects[num])
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % count
    for num in range(1, count):
        if num in offsets:
            out += b'%010d 00000 n \n' % offsets[num]
        else:
            out += b'0000000000 65535 f \n'
    out += (b'trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R '
            b'/ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\n'
            b'startxref\n%d\n%%%%EOF\n' % (count, xref))
    return bytes(out)


def seeds():
    text = b'BT /F1 12 Tf 72 700 Td (Your code: ) Tj (-8-AFF001-8-) Tj ET\n'
    underline = b'0 0 1 RG 0.5 w 136 698 m 200 698 l S\n'
    two_links = link(b'http://example.com/?a=-8-AFF001-8-&b=-8-XY-8-')
    out = {
        'text-and-link': document([{'content': text + underline,
                                    'links': [link(b'http://example.com/buy?aff=-8-AFF001-8-')]}]),
        'two-marks-one-page': document([{
            'content': b'BT /F1 12 Tf 72 700 Td (x-8-ab-8-y) Tj 0 -20 Td [(-8-c) -120 (d-8-)] TJ '
                       b'0 -20 Td (8-ef-8 and $) Tj ET\n0 0 m 10 0 l S\n',
            'links': [two_links, link(b'http://example.com/whole', b'[70 650 300 670]')]}]),
        'contents-array-and-shared': document(
            [{'content': None, 'contents': b'[10 0 R 11 0 R]'},
             {'content': None, 'contents': b'[10 0 R 12 0 R]', 'links': [two_links]}],
            {10: stream(b'q 1 0 0 1 0 0 cm'),
             11: stream(b'Q BT /F1 12 Tf 72 700 Td (-8-AFF001-8-) Tj ET'),
             12: stream(b'Q BT /F1 12 Tf 72 700 Td (page two -8-AFF001-8-) Tj ET')}),
        'rotated-90': document([{'content': b'q 0 1 -1 0 300 0 cm BT /F1 10 Tf 100 300 Td '
                                            b'(-8-AFF001-8-) Tj ET Q\n10 2 100 0.5 re f\n',
                                 'rotate': 90,
                                 'links': [link(b'http://x/-8-r-8-', b'[90 290 110 400]')]}]),
        'signed-producer': document(
            [{'content': b'BT /F1 12 Tf 72 700 Td [(im) -250 (age)] TJ (-8-id-8-) Tj ET\n',
              'links': [link(b'http://x/?id=-8-id-8-')]}],
            producer=b'Kestrova:1234;1'),
        'type0-identity': document(
            [{'content': b'BT /F1 12 Tf 72 700 Td <002D0038002D0041004200430031002D0038002D> Tj '
                         b'(\\000-\\0008\\000-\\000z\\000-\\0008\\000-) Tj ET\n',
              'links': [link(b'http://x/?q=8-AB-8')]}],
            {5: b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Uni /CIDSystemInfo '
                b'<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [32 [250 300] 45 90 600] >>',
             6: stream(b'1 begincodespacerange <0000> <FFFF> endcodespacerange\n'
                       b'1 beginbfrange <0020> <007E> <0020> endbfrange\n')},
            font=b'<< /Type /Font /Subtype /Type0 /BaseFont /Uni /Encoding /Identity-H '
                 b'/DescendantFonts [5 0 R] /ToUnicode 6 0 R >>'),
    }
    # One page with its content compressed, as most files hold it.
    compressed = zlib.compress(text * 3, 9)
    out['flate-content'] = document(
        [{'content': None, 'contents': b'10 0 R', 'links': [link(b'http://e/-8-AFF001-8-')]}],
        {10: stream(compressed, b' /Filter /FlateDecode')})
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    made = seeds()
    for name, data in made.items():
        with open(os.path.join(OUT, name + '.pdf'), 'wb') as f:
            f.write(data)
    qpdf = shutil.which('qpdf')
    if qpdf is None:
        print('qpdf is not installed: the encrypted seeds were not made')
        return
    plain = os.path.join(OUT, 'text-and-link.pdf')
    for name, args in (('rc4-128-user-view', ['128', '--use-aes=n']),
                       ('aes-128-user-view', ['128', '--use-aes=y'])):
        subprocess.run([qpdf, '--static-id', '--static-aes-iv', '--allow-weak-crypto', plain,
                        os.path.join(OUT, name + '.pdf'), '--encrypt', 'view', 'owner', *args,
                        '--'], check=True)


if __name__ == '__main__':
    main()
