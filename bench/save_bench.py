#!/usr/bin/env python3
"""Times `kestrova save --compress` against qpdf doing the same rewrite.

qpdf runs as `qpdf --object-streams=disable --recompress-flate
--compression-level=9 IN OUT` on the same generated files in the same run.
Printed per file: wall time (best of --repeat runs), peak resident memory,
the time ratio kestrova/qpdf, and kestrova's time per MB of input.

Files:
  pages-2000     2,000 pages of text (one compressed content stream each)
  objects-50000  50,000 objects (pages with many link annotations)
  series         250, 500, 1,000, 2,000 and 4,000 pages: time per MB should
                 stay flat as the document grows

Targets (checked here, reported, never a test): kestrova at most 1.0x qpdf's
time on pages-2000 and 0.5x on objects-50000; time per MB growing at most
1.2x from 250 to 4,000 pages; peak memory at most 4x the input size.

Usage: bench/save_bench.py --kestrova build/release/tools/kestrova [--repeat 3]
(a Release build: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
-DBUILD_TESTING=OFF && cmake --build build/release --target kestrova)
"""

import argparse
import os
import random
import shutil
import sys
import tempfile

from benchlib import best_of_each, plain_links, write_paged_pdf

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua").split()


def page_content(rng, lines):
    out = ["BT /F1 10 Tf 12 TL 72 760 Td"]
    for _ in range(lines):
        text = " ".join(rng.choice(WORDS) for _ in range(12))
        out.append("(%s) Tj T*" % text)
    out.append("ET")
    return "\n".join(out).encode("latin-1")


def write_document(path, pages, annots_per_page=0, lines=40, seed=1):
    """A classic-table PDF: catalog, a two-level page tree, a font, one
    Flate content stream per page and `annots_per_page` link annotations."""
    rng = random.Random(seed)

    return write_paged_pdf(path, pages, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                           b"<< /Producer (kestrova bench) /Title (Benchmark document) >>",
                           lambda number: page_content(rng, lines),
                           lambda new, page, number: plain_links(new, annots_per_page, page))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestrova", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep", help="keep the generated files in this folder")
    args = parser.parse_args()
    for tool in ("qpdf", "/usr/bin/time"):
        if shutil.which(tool) is None:
            print("%s is not installed" % tool)
            return 2

    work = args.keep or tempfile.mkdtemp(prefix="kestrova-bench-")
    os.makedirs(work, exist_ok=True)
    cases = [("pages-2000", 2000, 0, 1.0), ("objects-50000", 1000, 48, 0.5)]
    series = [250, 500, 1000, 2000, 4000]
    rows = []
    try:
        inputs = []
        for name, pages, annots, target in cases:
            path = os.path.join(work, name + ".pdf")
            objects = write_document(path, pages, annots)
            inputs.append((name, path, objects, target))
        for pages in series:
            path = os.path.join(work, "series-%d.pdf" % pages)
            objects = write_document(path, pages, 0, seed=pages)
            inputs.append(("series-%d" % pages, path, objects, None))

        print("%-14s %7s %8s %9s %9s %7s %8s %8s %8s %8s" % (
            "file", "MB", "objects", "kestrova", "qpdf", "ratio", "s/MB", "peak MB", "peak/in",
            "qpdf/in"))
        for name, path, objects, target in inputs:
            size = os.path.getsize(path)
            mb = size / 1e6
            out_k = os.path.join(work, name + ".kestrova.pdf")
            out_q = os.path.join(work, name + ".qpdf.pdf")
            (t_k, rss_k, _), (t_q, rss_q, _) = best_of_each(
                [[args.kestrova, "save", path, "-o", out_k, "--compress"],
                 ["qpdf", "--object-streams=disable", "--recompress-flate",
                  "--compression-level=9", path, out_q]], args.repeat)
            ratio = t_k / t_q
            rows.append((name, mb, t_k, ratio, rss_k / size, target))
            print("%-14s %7.2f %8d %8.3fs %8.3fs %6.2fx %8.4f %8.1f %7.2fx %7.2fx%s" % (
                name, mb, objects, t_k, t_q, ratio, t_k / mb, rss_k / 1e6, rss_k / size,
                rss_q / size, "" if target is None else "  (time target <= %.1fx)" % target))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    first = next(r for r in rows if r[0] == "series-%d" % series[0])
    last = next(r for r in rows if r[0] == "series-%d" % series[-1])
    growth = (last[2] / last[1]) / (first[2] / first[1])
    print("\ntime per MB, %d -> %d pages: %.2fx (target <= 1.2x)" % (series[0], series[-1], growth))
    verdicts = [r[3] <= r[5] for r in rows if r[5] is not None]
    verdicts.append(growth <= 1.2)
    verdicts += [r[4] <= 4.0 for r in rows]
    print("targets met" if all(verdicts) else "some targets missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
