#!/usr/bin/env python3
"""Times `kestrova rebrand` against qpdf's recompressing rewrite.

Every page of the generated documents shows the marked text "-8-AFF001-8-"
(Helvetica, WinAnsiEncoding) under a link annotation whose URI holds
"-8-AFF001-8-" as well. kestrova runs

    kestrova rebrand IN -o OUT --set AFF001=NEW123 [--owner PW --user ""]

which loads, searches with the program's three requests, replaces every
marked element, compresses every stream (deflate level 9) and writes a
classic-table file. The yardstick is qpdf on the same file in the same run:

    qpdf --object-streams=disable --recompress-flate --compression-level=9 IN OUT

(an encrypted source keeps its encryption in both). For reference the table
also shows a plain `qpdf IN OUT` copy (no recompression), and the processor
time (user + system, all threads) of both rewrites: kestrova works on two
processors where it can, so its time is about half its processor time.

Files, generated in a temporary folder (nothing binary is committed):
  pages-2000         2,000 pages, a marked text and a marked link on each
  pages-2000-aes     the same, AES-128 encrypted by qpdf (empty user password)
  pages-2000-objstm  the same, objects in object streams (qpdf --object-streams=generate)
  objects-50000      1,000 pages with 48 link annotations each (one marked)
  series-N           250, 500, 1,000, 2,000 and 4,000 pages, for the growth of
                     the time per MB
  tiny               one page: the process's fixed memory base

Targets (checked here, never by a timed test):
  T1  pages-2000: kestrova time <= 0.8x qpdf's
  T2  objects-50000: kestrova time <= 0.5x qpdf's
  T3  time per MB at 4,000 pages <= 1.2x the time per MB at 250 pages
  T4  peak resident memory <= 4x the input size + the base (tiny's peak), every file
The AES and object-stream variants are shown with their ratio for
information. The exit status is 1 when a target is missed (0 with
--no-fail), 2 when a tool is missing or a run fails.

Usage: bench/rebrand_bench.py --kestrova build/release/tools/kestrova [--repeat 3]
(a Release build: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
-DBUILD_TESTING=OFF && cmake --build build/release --target kestrova -j2)
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

from benchlib import best_of_each, plain_links, write_paged_pdf

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua").split()

MARKED = "-8-AFF001-8-"
OLD_VALUE = "AFF001"
NEW_VALUE = "NEW123"
OWNER = "bench-owner"

QPDF_REWRITE = ["--object-streams=disable", "--recompress-flate", "--compression-level=9"]

TARGET_PAGES = 0.8
TARGET_OBJECTS = 0.5
TARGET_GROWTH = 1.2
TARGET_MEMORY = 4.0


def page_content(rng, page, lines):
    """Body text, the marked text with an underline, and a page number."""
    out = ["BT /F1 10 Tf 12 TL 72 760 Td"]
    for _ in range(lines):
        out.append("(%s) Tj T*" % " ".join(rng.choice(WORDS) for _ in range(12)))
    out.append("ET")
    out.append("BT /F1 12 Tf 72 100 Td (Your code: ) Tj (%s) Tj ET" % MARKED)
    out.append("0 0 1 RG 0.5 w 136 98 m 220 98 l S")
    out.append("BT /F1 9 Tf 300 40 Td (Page %d) Tj ET" % page)
    return "\n".join(out).encode("latin-1")


def write_document(path, pages, extra_links=0, lines=40, seed=1):
    """A classic-table PDF: catalog, a two-level page tree, one font, one
    Flate content stream per page, one marked link over the marked text and
    `extra_links` unmarked links per page. Returns the object count."""
    rng = random.Random(seed)

    def annots(new, page, number):
        marked = new(b"<< /Type /Annot /Subtype /Link /Rect [70 96 222 112] /Border [0 0 0] "
                     b"/A << /S /URI /URI (http://example.com/buy?aff=%s&page=%d) >> >>"
                     % (MARKED.encode(), number))
        return [marked] + plain_links(new, extra_links, number)

    return write_paged_pdf(
        path, pages,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Producer (kestrova rebrand bench) /Title (Benchmark document) >>",
        lambda number: page_content(rng, number, lines), annots,
        b" /ID [<%032x> <%032x>]" % (seed, seed))


def run_checked(cmd):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode not in (0, 3):  # qpdf: 3 = warnings
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode,
                                                   proc.stderr.decode("utf-8", "replace")))
    return proc


def check_output(kestrova, qpdf, path, encrypted):
    """The rebranded file must be valid and hold the new value, no marker."""
    run_checked([qpdf, "--check", path])
    password = ["--password=" + OWNER] if encrypted else []
    qdf = path + ".qdf"
    run_checked([qpdf, *password, "--qdf", "--object-streams=disable", "--decode-level=generalized",
                 path, qdf])
    with open(qdf, "rb") as f:
        data = f.read()
    os.remove(qdf)
    if MARKED.encode() in data or NEW_VALUE.encode() not in data:
        raise RuntimeError("%s: the marked value was not replaced" % path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestrova", required=True)
    parser.add_argument("--qpdf", default="qpdf")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep", help="keep the generated files in this folder")
    parser.add_argument("--no-fail", action="store_true",
                        help="exit 0 even when a target is missed")
    parser.add_argument("--no-series", action="store_true",
                        help="skip the 250..4,000-page series (and target T3)")
    args = parser.parse_args()
    for tool in (args.qpdf, "/usr/bin/time", args.kestrova):
        if shutil.which(tool) is None:
            print("%s is not installed" % tool)
            return 2

    work = args.keep or tempfile.mkdtemp(prefix="kestrova-rebrand-bench-")
    os.makedirs(work, exist_ok=True)
    rows = {}
    try:
        # name, pages, extra links, variant of (None: generated), encrypted
        cases = [("tiny", 1, 0, None, False),
                 ("pages-2000", 2000, 0, None, False),
                 ("pages-2000-aes", None, None, "pages-2000", True),
                 ("pages-2000-objstm", None, None, "pages-2000", False),
                 ("objects-50000", 1000, 48, None, False)]
        if not args.no_series:
            cases += [("series-%d" % n, n, 0, None, False) for n in (250, 500, 1000, 2000, 4000)]

        inputs = []
        for name, pages, extra, variant_of, encrypted in cases:
            path = os.path.join(work, name + ".pdf")
            if variant_of is None:
                write_document(path, pages, extra, seed=pages + 17 * extra)
            elif encrypted:
                run_checked([args.qpdf, "--encrypt", "", OWNER, "128", "--use-aes=y", "--",
                             os.path.join(work, variant_of + ".pdf"), path])
            else:
                run_checked([args.qpdf, "--object-streams=generate",
                             os.path.join(work, variant_of + ".pdf"), path])
            inputs.append((name, path, encrypted))

        print("%-18s %6s %7s %9s %9s %9s %7s %7s %8s %8s %8s %7s %7s" % (
            "file", "MB", "objects", "kestrova", "qpdf -9", "qpdf cp", "ratio", "s/MB",
            "peak MB", "peak/in", "qpdf/in", "cpu k", "cpu q"))
        for name, path, encrypted in inputs:
            size = os.path.getsize(path)
            mb = size / 1e6
            out_k = os.path.join(work, name + ".kestrova.pdf")
            out_q = os.path.join(work, name + ".qpdf.pdf")
            out_c = os.path.join(work, name + ".copy.pdf")
            kestrova = [args.kestrova, "rebrand", path, "-o", out_k, "--set",
                        "%s=%s" % (OLD_VALUE, NEW_VALUE)]
            password = []
            if encrypted:
                kestrova += ["--owner", OWNER, "--user", ""]
                password = ["--password=" + OWNER]
            (t_k, rss_k, cpu_k), (t_q, rss_q, cpu_q), (t_c, _, _) = best_of_each(
                [kestrova, [args.qpdf, *password, *QPDF_REWRITE, path, out_q],
                 [args.qpdf, *password, path, out_c]], args.repeat)
            check_output(kestrova[0], args.qpdf, out_k, encrypted)
            objects = len(run_checked([args.qpdf, *password, "--show-xref", path])
                          .stdout.splitlines())
            rows[name] = dict(mb=mb, size=size, t_k=t_k, t_q=t_q, ratio=t_k / t_q,
                              rss_k=rss_k, rss_q=rss_q)
            print("%-18s %6.2f %7d %8.3fs %8.3fs %8.3fs %6.2fx %7.4f %8.1f %7.2fx %7.2fx %6.2fs "
                  "%6.2fs" % (name, mb, objects, t_k, t_q, t_c, t_k / t_q, t_k / mb, rss_k / 1e6,
                              rss_k / size, rss_q / size, cpu_k, cpu_q))
    except RuntimeError as error:
        print("error: %s" % error)
        return 2
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    base = rows["tiny"]["rss_k"]
    verdicts = []

    def verdict(label, value, limit, text):
        ok = value <= limit
        verdicts.append(ok)
        print("%-4s %-58s %7.2f  (<= %.2f)  %s" % (label, text, value, limit,
                                                  "met" if ok else "MISSED"))

    print()
    verdict("T1", rows["pages-2000"]["ratio"], TARGET_PAGES, "pages-2000: time / qpdf's")
    verdict("T2", rows["objects-50000"]["ratio"], TARGET_OBJECTS, "objects-50000: time / qpdf's")
    if not args.no_series:
        first, last = rows["series-250"], rows["series-4000"]
        growth = (last["t_k"] / last["mb"]) / (first["t_k"] / first["mb"])
        verdict("T3", growth, TARGET_GROWTH, "time per MB, 4,000 pages / 250 pages")
    for name, row in rows.items():
        if name == "tiny":
            continue
        # Peak above the fixed base, per byte of input.
        verdict("T4", (row["rss_k"] - base) / row["size"], TARGET_MEMORY,
                "%s: (peak - base %.1f MB) / input" % (name, base / 1e6))
    for name in ("pages-2000-aes", "pages-2000-objstm"):
        print("info %-58s %7.2f" % (name + ": time / qpdf's", rows[name]["ratio"]))

    if all(verdicts):
        print("\nall targets met")
        return 0
    print("\n%d target(s) missed" % verdicts.count(False))
    return 0 if args.no_fail else 1


if __name__ == "__main__":
    sys.exit(main())
