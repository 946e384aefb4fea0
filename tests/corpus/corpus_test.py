#!/usr/bin/env python3
"""Loads and rewrites the shared corpus of outside PDF files with kestrova.

For every file the manifest marks clean (qpdf --check 0) that is unencrypted or
uses the standard handler R2-R4 with a known password:
  - `kestrova info --json` loads it and reports the manifest's page count;
  - `kestrova save` writes a copy that passes `qpdf --check`, has the same
    page count and the same `pdftotext` text as the source; an encrypted
    source comes out encrypted again and opens in qpdf with the same user
    password (and the owner password, when the source's is known);
  - `kestrova save --rewrite-pages` (every page's content parsed, processed
    and written back as a rebrand writes it, nothing replaced) writes a copy
    that passes `qpdf --check` with the same `pdftotext` text and the same
    pixels (`pdftoppm`, 20 dpi, grey) as the source. Pages whose content
    cannot be processed are left as they were and reported; they are listed
    in EXPECTED_PAGE_FAILURES.
Every other file (damaged, R5/R6, unknown password) must load or fail cleanly:
exit status 0 or 1, an error of the form "location : message", no sanitizer
report, within the time limit.

Files that fail by design are listed in EXPECTED_FAILURES with the reason and
the engine's message; the test fails when one of them starts to pass (so the
list stays true) or fails differently.

Oracles: qpdf, pdftotext and pdftoppm (poppler-utils). Without them the script reports
that it skipped (exit status 77, which CTest maps to "skipped").
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
# A load or save that takes longer than this counts as a hang.
TIMEOUT_SECONDS = 30

QDF_COMMENTS = ("a comment after an object inside an object stream (qpdf QDF output): "
                "comments in object bodies are rejected by the buffer parser")
# file (relative to the corpus) -> (reason, substring of the expected error)
EXPECTED_FAILURES = {
    "real/qpdf/bad-encryption-length.pdf": (
        "/Length missing from a V2 encryption dictionary: the key length defaults to 40 bits, "
        "the file was keyed with 128",
        "CPdfDocument::Load() : Invalid password"),
    "real/qpdf/bad-xref.pdf": (
        "damaged cross-reference table; damaged files are not reconstructed",
        "CPdfXRef::ReadXRefTable : Couldn't parse an xref table"),
    "real/qpdf/big-ostream.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/form-errors.pdf": (
        "comment inside an array of an object body",
        "CPdfArray::ParseFromBuf() : Unexpected delimiter in array"),
    "real/qpdf/hybrid-xref.pdf": (
        "comment inside the catalog dictionary",
        "CPdfDictionary::ParseFromBuf() : Unexpected delimiter in dictionary object"),
    "real/qpdf/large-inline-image-ii-some.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/no-space-compressed-object.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/override-compressed-object.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/reuse-xref-stream.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/sample-form-out.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/tiff-predictor.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
    "real/qpdf/unreferenced-indirect-scalar.pdf": (QDF_COMMENTS, "CPdfIndirect::InternalParse() : Multiple objects"),
}

# Pages that `save --rewrite-pages` cannot process, and so leaves as they
# were: file -> (reason, the error lines it reports).
EXPECTED_PAGE_FAILURES = {
    "real/qpdf/annotation-no-resources.pdf": (
        "a page without /Resources (also none inherited)",
        ["CPdfContentStream::ProcessedContent : Resources entry for a page object is missing "
         "(page 1, left as it was)"]),
    "real/qpdf/issue-449.pdf": (
        "pages without /Resources (also none inherited)",
        ["CPdfContentStream::ProcessedContent : Resources entry for a page object is missing "
         "(page 1, left as it was)",
         "CPdfContentStream::ProcessedContent : Resources entry for a page object is missing "
         "(page 2, left as it was)"]),
    "real/qpdf/damaged-inline-image.pdf": (
        "an inline image without its end (\"EI\")",
        ["CPdfContentStream::ParseFromBuf() : Invalid inline image (page 1, left as it was)"]),
    "real/qpdf/good8.pdf": (
        "content stream with /ASCIIHexDecode, a filter the engine does not read",
        ["CPdfStream::Inflate() : Unsupported filter (page 1, left as it was)"]),
}
PAGE_FAILURE_LINE = re.compile(r"^.+ : .+ \(page \d+, left as it was\)$", re.MULTILINE)

SANITIZER_MARKS = ("AddressSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                   "LeakSanitizer")
ERROR_LINE = re.compile(r"^[^\n]+ : [^\n]+$", re.MULTILINE)


def run(cmd, timeout=TIMEOUT_SECONDS):
    env = dict(os.environ)
    # Sanitizer reports must not pass for the document-error status 1.
    env.setdefault("ASAN_OPTIONS", "exitcode=86:detect_leaks=1")
    env.setdefault("UBSAN_OPTIONS", "exitcode=86:halt_on_error=1:print_stacktrace=1")
    start = time.monotonic()
    try:
        proc = subprocess.run(cmd, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return None, b"", b"timeout", time.monotonic() - start
    return proc.returncode, proc.stdout, proc.stderr, time.monotonic() - start


def passwords_from_name(name):
    """qpdf's test files spell their passwords: "U=view,O=master"."""
    user = re.search(r"U=([^,]*?)(?:,|\.pdf$)", name)
    owner = re.search(r"O=([^,]*?)(?:,|\.pdf$)", name)
    return (user.group(1) if user else None), (owner.group(1) if owner else None)


def text_of(path, password=None):
    cmd = ["pdftotext", "-q", "-enc", "UTF-8"]
    if password is not None:
        cmd += ["-opw", password, "-upw", password]
    rc, out, _, _ = run(cmd + [path, "-"])
    return rc, hashlib.sha1(out).hexdigest()


def pixels_of(path, password=None):
    cmd = ["pdftoppm", "-q", "-r", "20", "-gray"]
    if password is not None:
        cmd += ["-opw", password, "-upw", password]
    rc, out, _, _ = run(cmd + [path])
    return rc, hashlib.sha1(out).hexdigest()


def clean_failure(rc, err):
    """A failure the way the engine reports one: status 1 and its own message."""
    text = err.decode("utf-8", "replace")
    if rc is None:
        return False, "hang (over %d s)" % TIMEOUT_SECONDS
    if any(mark in text for mark in SANITIZER_MARKS):
        return False, "sanitizer report:\n" + text[-4000:]
    if rc not in (0, 1):
        return False, "exit status %d: %s" % (rc, text.strip()[-500:])
    if rc == 1 and not ERROR_LINE.search(text):
        return False, "error without 'location : message': %r" % text[-300:]
    return True, text.strip()


def check_clean_file(kestrova, corpus, rec, workdir):
    """Loads an eligible file, saves it and compares with the oracles.
    Returns (ok, message)."""
    path = os.path.join(corpus, rec["file"])
    name = os.path.basename(rec["file"])
    enc = rec["encryption"]
    password = rec["password"] or ""
    cmd = [kestrova, "info", "--json", path]
    if password:
        cmd += ["--password", password]
    rc, out, err, _ = run(cmd)
    ok, text = clean_failure(rc, err)
    if not ok:
        return False, "info: " + text
    if rc != 0:
        return False, "info failed: " + text
    info = json.loads(out)
    if info["pages"] != rec["pages"]:
        return False, "info: %s pages, manifest %s" % (info["pages"], rec["pages"])

    target = os.path.join(workdir, re.sub(r"[^A-Za-z0-9._-]", "_", name))
    cmd = [kestrova, "save", path, "-o", target]
    user = owner = None
    if password:
        cmd += ["--password", password]
    if enc:
        named_user, named_owner = passwords_from_name(name)
        given_is_owner = bool(enc.get("owner_password_given"))
        user = named_user if named_user is not None else ("" if given_is_owner else password)
        owner = named_owner if named_owner else (password if given_is_owner and password
                                                 else "kestrova-owner")
        cmd += ["--owner", owner, "--user", user]
    rc, _, err, _ = run(cmd)
    ok, text = clean_failure(rc, err)
    if not ok or rc != 0:
        return False, "save: " + text

    pw_args = ["--password=" + user] if enc else []
    rc, out, err, _ = run(["qpdf", "--check"] + pw_args + [target])
    if rc != 0:
        return False, "qpdf --check %d: %s" % (rc, (out + err).decode("utf-8", "replace")[-600:])
    rc, out, _, _ = run(["qpdf", "--show-npages"] + pw_args + [target])
    if rc != 0 or int(out.strip() or -1) != rec["pages"]:
        return False, "qpdf page count %r, manifest %s" % (out.strip(), rec["pages"])
    if enc:
        rc, out, _, _ = run(["qpdf", "--show-encryption", "--password=" + owner, target])
        if rc != 0 or b"Supplied password is owner password" not in out:
            return False, "output does not open with the owner password"
        rc, out, _, _ = run(["qpdf", "--show-encryption", target])
        if user and (rc == 0 and b"File is not encrypted" in out):
            return False, "output is not encrypted"
    src_rc, src_text = text_of(path, password if password else None)
    out_rc, out_text = text_of(target, user if enc else None)
    if src_rc == 0 and (out_rc != 0 or out_text != src_text):
        return False, "pdftotext text differs (rc %s)" % out_rc
    os.remove(target)
    return check_rewritten_pages(kestrova, rec, path, password, src_rc, src_text, target)


def check_rewritten_pages(kestrova, rec, path, password, src_rc, src_text, target):
    """save --rewrite-pages: the pages read and look as before."""
    cmd = [kestrova, "save", path, "-o", target, "--rewrite-pages", "--keep-failed-pages"]
    if password:
        cmd += ["--password", password]
    if rec["encryption"]:
        cmd += ["--decrypt"]
    rc, _, err, _ = run(cmd)
    ok, text = clean_failure(rc, err)
    if not ok or rc != 0:
        return False, "save --rewrite-pages: " + text
    reported = sorted(PAGE_FAILURE_LINE.findall(text))
    expected = sorted(EXPECTED_PAGE_FAILURES.get(rec["file"], ("", []))[1])
    if reported != expected:
        return False, "save --rewrite-pages: pages not rewritten %r, expected %r" % (reported, expected)
    rc, out, err, _ = run(["qpdf", "--check", target])
    if rc != 0:
        return False, "rewritten pages: qpdf --check %d: %s" % (
            rc, (out + err).decode("utf-8", "replace")[-600:])
    if src_rc != 0:
        # pdftotext cannot read (or hangs on) the source: poppler is no oracle
        # for this file.
        os.remove(target)
        return True, ""
    out_rc, out_text = text_of(target)
    if out_rc != 0 or out_text != src_text:
        return False, "rewritten pages: pdftotext text differs (rc %s)" % out_rc
    src_rc, src_pixels = pixels_of(path, password if password else None)
    out_rc, out_pixels = pixels_of(target)
    if src_rc == 0 and (out_rc != 0 or out_pixels != src_pixels):
        return False, "rewritten pages: pdftoppm pixels differ (rc %s)" % out_rc
    os.remove(target)
    return True, ""


def check_other_file(kestrova, corpus, rec, _workdir):
    path = os.path.join(corpus, rec["file"])
    cmd = [kestrova, "info", path]
    if rec.get("password"):
        cmd += ["--password", rec["password"]]
    rc, _, err, _ = run(cmd)
    return clean_failure(rc, err)


def eligible(rec):
    enc = rec["encryption"]
    return (rec["qpdf_check"] == 0 and rec["pages"] is not None and
            rec["password"] is not None and (enc is None or enc.get("R") in (2, 3, 4)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestrova", required=True, help="the kestrova program")
    parser.add_argument("--corpus", required=True, help="folder with manifest.json")
    parser.add_argument("--max-size", type=int, default=4 * 1024 * 1024,
                        help="skip files larger than this many bytes")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", help="regular expression selecting files")
    args = parser.parse_args()

    manifest = os.path.join(args.corpus, "manifest.json")
    if not os.path.exists(manifest):
        print("corpus not found; skipped")
        return SKIP
    for tool in ("qpdf", "pdftotext", "pdftoppm"):
        if shutil.which(tool) is None:
            print("%s not installed; skipped" % tool)
            return SKIP
    with open(manifest, encoding="utf-8") as f:
        records = json.load(f)
    if args.only:
        records = [r for r in records if re.search(args.only, r["file"])]
    records = [r for r in records if r["size"] <= args.max_size]

    failures = []
    seen_expected = set()
    start = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="kestrova-corpus-") as workdir, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = {}
        for rec in records:
            check = check_clean_file if eligible(rec) else check_other_file
            jobs[pool.submit(check, args.kestrova, args.corpus, rec, workdir)] = rec
        for job in concurrent.futures.as_completed(jobs):
            rec = jobs[job]
            ok, message = job.result()
            expected = EXPECTED_FAILURES.get(rec["file"])
            if expected is not None and eligible(rec):
                seen_expected.add(rec["file"])
                if ok:
                    failures.append("%s: listed as failing by design (%s) but passes"
                                    % (rec["file"], expected[0]))
                elif expected[1] not in message:
                    failures.append("%s: expected %r, got: %s" % (rec["file"], expected[1], message))
                continue
            if not ok:
                failures.append("%s: %s" % (rec["file"], message))
    elapsed = time.monotonic() - start
    clean = sum(1 for r in records if eligible(r))
    print("%d files (%d clean, %d others), %d expected failures, %.1f s"
          % (len(records), clean, len(records) - clean, len(seen_expected), elapsed))
    for failure in sorted(failures):
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
