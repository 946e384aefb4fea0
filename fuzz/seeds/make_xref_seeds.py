#!/usr/bin/env python3
"""Writes the seed inputs of the xref fuzz harness into fuzz/seeds/xref/.

Each seed is one password-choice byte (bit 0: owner "o", bit 1: user "u";
see fuzz/xref_fuzzer.cpp) followed by a PDF: the fixtures of tests/data
(plain, object streams, encrypted) and a few small files made here with an
incremental update, cross-reference streams and a /Prev loop.

Run from the repository root: python3 fuzz/seeds/make_xref_seeds.py
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', '..', 'tests', 'data')
OUT = os.path.join(HERE, 'xref')


class Builder:
    def __init__(self):
        self.text = bytearray(b'%PDF-1.5\n')
        self.pending = {}

    def obj(self, num, body):
        self.pending[num] = (1, len(self.text), 0)
        self.text += b'%d 0 obj\n%s\nendobj\n' % (num, body)

    def compressed(self, num, stm, index):
        self.pending[num] = (2, stm, index)

    def table(self, trailer):
        at = len(self.text)
        self.text += b'xref\n'
        for num in sorted(self.pending):
            kind, off, gen = self.pending[num]
            self.text += b'%d 1\n%010d %05d %s\r\n' % (num, off, gen, b'n' if kind == 1 else b'f')
        self.text += b'trailer\n<<' + trailer + b'>>\n'
        self.pending = {}
        return at

    def xref_stream(self, num, extra):
        at = len(self.text)
        self.pending[num] = (1, at, 0)
        nums = sorted(self.pending)
        data = b''.join(bytes([t]) + f2.to_bytes(4, 'big') + f3.to_bytes(2, 'big')
                        for t, f2, f3 in (self.pending[n] for n in nums))
        index = b' '.join(b'%d 1' % n for n in nums)
        packed = zlib.compress(data)
        self.text += (b'%d 0 obj\n<</Type/XRef/Size %d/W[1 4 2]/Index[%s]/Filter/FlateDecode'
                      b'/Length %d%s>>stream\n' % (num, nums[-1] + 1, index, len(packed), extra))
        self.text += packed + b'\nendstream\nendobj\n'
        self.pending = {}
        return at

    def finish(self, startxref):
        return bytes(self.text) + b'startxref\n%d\n%%%%EOF\n' % startxref


def basic(b):
    b.obj(1, b'<</Type/Catalog/Pages 2 0 R>>')
    b.obj(2, b'<</Type/Pages/Kids[3 0 R]/Count 1>>')
    b.obj(3, b'<</Type/Page/Parent 2 0 R/Contents 4 0 R>>')
    content = b'BT /F1 12 Tf (-8-x-8-) Tj ET'
    b.obj(4, b'<</Length %d>>stream\n%s\nendstream' % (len(content), content))


def incremental():
    b = Builder()
    basic(b)
    first = b.xref_stream(5, b'/Root 1 0 R')
    b.obj(3, b'<</Type/Page/Parent 2 0 R/Rotate 90>>')
    return b.finish(b.xref_stream(6, b'/Root 1 0 R/Prev %d' % first))


def objstm():
    b = Builder()
    b.obj(1, b'<</Type/Catalog/Pages 2 0 R>>')
    members = [(2, b'<</Type/Pages/Kids[3 0 R]/Count 1>>'), (3, b'<</Type/Page/Parent 2 0 R>>')]
    header = b''
    body = b''
    for num, text in members:
        header += b'%d %d ' % (num, len(body))
        body += text + b' '
    data = zlib.compress(header + body)
    b.obj(5, b'<</Type/ObjStm/N 2/First %d/Filter/FlateDecode/Length %d>>stream\n%s\nendstream'
          % (len(header), len(data), data))
    for i, (num, _) in enumerate(members):
        b.compressed(num, 5, i)
    return b.finish(b.xref_stream(6, b'/Root 1 0 R'))


def prev_loop():
    b = Builder()
    basic(b)
    first = b.table(b'/Size 5/Root 1 0 R/Prev 0000000000')
    b.obj(3, b'<</Type/Page/Parent 2 0 R/Rotate 180>>')
    second = b.table(b'/Size 5/Root 1 0 R/Prev %d' % first)
    text = b.finish(second)
    return text.replace(b'/Prev 0000000000', b'/Prev %010d' % second, 1)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        'incremental_xref_streams': (0, incremental()),
        'object_stream': (0, objstm()),
        'prev_loop': (0, prev_loop()),
    }
    for name, choice in [('plain', 0), ('objstm', 0), ('r2_rc4_40', 1), ('r3_rc4_128', 2),
                         ('r4_aes_128', 1), ('r4_aes_objstm', 2), ('r3_empty_user', 0),
                         ('r4_aes_clear_metadata', 3)]:
        with open(os.path.join(DATA, name + '.pdf'), 'rb') as f:
            seeds[name] = (choice, f.read())
    for name, (choice, text) in seeds.items():
        with open(os.path.join(OUT, name + '.bin'), 'wb') as f:
            f.write(bytes([choice]) + text)


if __name__ == '__main__':
    main()
