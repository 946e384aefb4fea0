"""Pieces the benchmarks share: timing a program with its peak memory, and
writing a generated document as a classic-table PDF."""

import subprocess
import tempfile
import time
import zlib


def measure(cmd):
    """Wall time, peak resident set (bytes) and processor time (user + system,
    seconds, all threads) of one run. Peak and processor time come from GNU
    time: the rusage of a child forked from Python would count Python's own
    pages from before the exec."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", rss.name, *cmd],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        peak_kb, user, system = rss.read().strip().splitlines()[-1].split()
    if proc.returncode not in (0, 3):  # qpdf: 3 = warnings
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode,
                                                   proc.stderr.decode("utf-8", "replace")))
    return elapsed, int(peak_kb) * 1024, float(user) + float(system)


def best_of_each(cmds, repeat):
    """For each command of `cmds`, the shortest time, the highest peak and the
    least processor time of `repeat` runs. The runs take turns (one of each
    command, `repeat` times over), so that a spell of load on the machine
    falls on all the commands alike instead of on the runs of one."""
    runs = [[] for _ in cmds]
    for _ in range(repeat):
        for cmd, mine in zip(cmds, runs):
            mine.append(measure(cmd))
    return [(min(r[0] for r in mine), max(r[1] for r in mine), min(r[2] for r in mine))
            for mine in runs]


def write_classic_pdf(path, objects, count, catalog, info, trailer_extra=b""):
    """Writes objects 1 .. count-1 (`objects` maps each number to its body)
    with a classic cross-reference table; returns the number of objects."""
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for num in range(1, count):
            offsets[num] = f.tell()
            f.write(b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % count)
        for num in range(1, count):
            f.write(b"%010d 00000 n \n" % offsets[num])
        f.write(b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R%s >>\nstartxref\n%d\n%%%%EOF\n"
                % (count, catalog, info, trailer_extra, xref))
    return count - 1


def write_paged_pdf(path, pages, font, info, content, annots, trailer_extra=b""):
    """A classic-table PDF of `pages` pages: catalog, a two-level page tree
    (100 pages per node), the font dictionary `font` as /F1 of every page, the
    information dictionary `info`, and per page one Flate content stream
    holding `content(number)` and the annotations `annots(new, page, number)`
    makes (`new(body)` adds an object and returns its number; objects are
    numbered in the order they are made). Returns the object count."""
    objects = {}
    next_num = [1]

    def new(body=None):
        num = next_num[0]
        next_num[0] += 1
        if body is not None:
            objects[num] = body
        return num

    catalog = new()
    root = new()
    font_num = new(font)
    info_num = new(info)
    kids_of_root = []
    per_node = 100
    for start in range(0, pages, per_node):
        node = new()
        kids = []
        for number in range(start + 1, min(pages, start + per_node) + 1):
            page = new()
            data = zlib.compress(content(number), 6)
            stream = new(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data
                         + b"\nendstream")
            refs = annots(new, page, number)
            annot_text = (b" /Annots [" + b" ".join(b"%d 0 R" % a for a in refs) + b"]"
                          if refs else b"")
            objects[page] = (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources "
                             b"<< /Font << /F1 %d 0 R >> >> /Contents %d 0 R%s >>"
                             % (node, font_num, stream, annot_text))
            kids.append(page)
        objects[node] = (b"<< /Type /Pages /Parent %d 0 R /Count %d /Kids [%s] >>"
                         % (root, len(kids), b" ".join(b"%d 0 R" % k for k in kids)))
        kids_of_root.append(node)
    objects[root] = (b"<< /Type /Pages /Count %d /Kids [%s] >>"
                     % (pages, b" ".join(b"%d 0 R" % k for k in kids_of_root)))
    objects[catalog] = b"<< /Type /Catalog /Pages %d 0 R >>" % root
    return write_classic_pdf(path, objects, next_num[0], catalog, info_num, trailer_extra)


def plain_links(new, count, tag):
    """`count` link annotations down a page, each with its own URI (holding
    `tag`), made with `new` as write_paged_pdf hands it out."""
    made = []
    for k in range(count):
        y = 700 - 12 * (k % 50)
        made.append(new(b"<< /Type /Annot /Subtype /Link /Rect [72 %d 300 %d] /Border "
                        b"[0 0 0] /A << /S /URI /URI (http://example.com/p%d/l%d) >> >>"
                        % (y, y + 10, tag, k)))
    return made
