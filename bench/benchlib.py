"""Pieces the benchmarks share: timing a program with its peak memory, and
writing a generated document as a classic-table PDF."""

import subprocess
import tempfile
import time


def measure(cmd):
    """Wall time and peak resident set (bytes) of one run. The peak comes from
    GNU time: the rusage of a child forked from Python would count Python's
    own pages from before the exec."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name, *cmd],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        peak_kb = int(rss.read().strip().splitlines()[-1])
    if proc.returncode not in (0, 3):  # qpdf: 3 = warnings
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode,
                                                   proc.stderr.decode("utf-8", "replace")))
    return elapsed, peak_kb * 1024


def best_of(cmd, repeat):
    """The shortest time and the highest peak of `repeat` runs."""
    runs = [measure(cmd) for _ in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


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
