#!/usr/bin/env python3
"""The kestrova command line: usage, exit codes, error format, info, save and
text.

Usage: cli_test.py KESTROVA

Fixtures are small PDFs written here; encrypted ones are made with
`qpdf --encrypt` when qpdf is installed (those cases are skipped otherwise).
"""

import json
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

KESTROVA = None
ERROR_FORMAT = " : "


def make_pdf(producer="Fixture", content=b"BT /F1 12 Tf (Hello) Tj ET"):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Producer (" + producer.encode("latin-1") + b") >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def make_pages_pdf(pages, rotate=0):
    """One page per entry: a list of content streams (bytes; a tuple (bytes,
    True) is stored compressed). Fonts: F1 Helvetica, F2 Courier."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}
    kids = []
    number = 5
    for streams in pages:
        page = number
        number += 1
        refs = []
        for stream in streams:
            data, packed = stream if isinstance(stream, tuple) else (stream, False)
            extra = b""
            if packed:
                data = zlib.compress(data)
                extra = b" /Filter /FlateDecode"
            objects[number] = (b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data +
                               b"\nendstream")
            refs.append(b"%d 0 R" % number)
            number += 1
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d "
                         b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents [%s] >>"
                         % (rotate, b" ".join(refs)))
        kids.append(b"%d 0 R" % page)
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % number
    for num in range(1, number):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref)
    return bytes(out)


def kestrova(*args):
    proc = subprocess.run([KESTROVA, *args], capture_output=True, timeout=60)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode(
        "utf-8", "replace")


def on_terminal(*args):
    """Runs kestrova with its standard error on a terminal; returns the exit
    status and what it wrote there."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([KESTROVA, *args], stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = b""
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return proc.wait(timeout=30), shown


class CliTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kestrova-cli-")
        self.plain = self.path("plain.pdf")
        with open(self.plain, "wb") as f:
            f.write(make_pdf())

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def encrypted(self, user, owner, bits="128"):
        """RC4 (the engine writes and reads it; recent qpdf wants to be asked)."""
        if shutil.which("qpdf") is None:
            self.skipTest("qpdf not installed")
        target = self.path("enc-%s-%s-%s.pdf" % (user or "empty", owner, bits))
        options = ["--use-aes=n"] if bits == "128" else []
        subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", user, owner, bits, *options,
                        "--", self.plain, target], check=True)
        return target

    def assertUsageError(self, args, message):
        rc, out, err = kestrova(*args)
        self.assertEqual(rc, 2, (args, err))
        self.assertEqual(out, "")
        first = err.splitlines()[0]
        self.assertEqual(first, "kestrova : " + message, args)
        self.assertIn("--help", err)

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["help"], ["save", "--help"], ["info", "-h"],
                     ["help", "save"], ["text", "--help"]):
            rc, out, err = kestrova(*args)
            self.assertEqual(rc, 0, args)
            self.assertTrue(out.startswith("Usage: kestrova"), args)
            self.assertEqual(err, "")
        rc, out, _ = kestrova("save", "--help")
        self.assertIn("--decrypt", out)
        self.assertIn("--rewrite-pages", out)
        rc, out, _ = kestrova("text", "--help")
        self.assertIn("--marked OPEN CLOSE", out)
        rc, out, err = kestrova("--version")
        self.assertEqual(rc, 0)
        self.assertRegex(out, r"^kestrova \d+\.\d+\.\d+\n$")

    def test_usage_errors(self):
        cases = [
            ([], "no command given"),
            (["frobnicate"], "unknown command 'frobnicate'"),
            (["--frob"], "unknown option '--frob'"),
            (["info"], "no input file given"),
            (["info", "a.pdf", "b.pdf"], "unexpected argument 'b.pdf'"),
            (["info", "a.pdf", "--compress"], "unknown option '--compress' for 'info'"),
            (["info", "a.pdf", "--password"], "option '--password' needs a value"),
            (["save", "a.pdf"], "no output file given (-o OUT)"),
            (["save", "a.pdf", "-o", "b.pdf", "--decrypt", "--owner", "x"],
             "--decrypt cannot be combined with --owner or --user"),
            (["save", "a.pdf", "-o", "b.pdf", "--user", "x"], "--user needs --owner"),
            (["save", "a.pdf", "-o", "b.pdf", "--json"], "unknown option '--json' for 'save'"),
            (["save", "a.pdf", "-o", "b.pdf", "--keep-failed-pages"],
             "--keep-failed-pages needs --rewrite-pages"),
            (["info", "a.pdf", "--rewrite-pages"], "unknown option '--rewrite-pages' for 'info'"),
            (["text"], "no input file given"),
            (["text", "a.pdf", "--marked", "-8-"], "option '--marked' needs two values (OPEN CLOSE)"),
            (["text", "a.pdf", "--marked", "", "-8-"], "the markers of '--marked' must not be empty"),
            (["text", "a.pdf", "--page", "0"], "invalid page number '0'"),
            (["text", "a.pdf", "--page", "x"], "invalid page number 'x'"),
            (["text", "a.pdf", "-o", "b.pdf"], "unknown option '-o' for 'text'"),
            (["info", "a.pdf", "--page", "1"], "unknown option '--page' for 'info'"),
        ]
        for args, message in cases:
            self.assertUsageError(args, message)

    def test_info(self):
        rc, out, err = kestrova("info", "--json", self.plain)
        self.assertEqual((rc, err), (0, ""))
        info = json.loads(out)
        self.assertEqual(info["version"], "PDF-1.4")
        self.assertEqual(info["pages"], 1)
        self.assertEqual(info["objects"], 5)
        self.assertIsNone(info["encryption"])
        self.assertTrue(info["owner_access"])
        self.assertEqual(info["producer"], "Fixture")
        rc, out, err = kestrova("info", self.plain)
        self.assertEqual(rc, 0)
        self.assertIn("Pages:        1\n", out)
        self.assertIn("Producer:     Fixture\n", out)

    def test_producer_is_escaped_in_json(self):
        odd = self.path("odd.pdf")
        with open(odd, "wb") as f:
            f.write(make_pdf(producer='a\\\\"b\\n\x95'))  # PDFDocEncoding 0x95: Lslash
        rc, out, err = kestrova("info", "--json", odd)
        self.assertEqual(rc, 0, err)
        self.assertEqual(json.loads(out)["producer"], 'a\\"b\n\u0141')

    def test_document_errors(self):
        rc, out, err = kestrova("info", self.path("missing.pdf"))
        self.assertEqual(rc, 1)
        self.assertRegex(err, r"^kestrova : .*missing\.pdf: .+\n$")
        junk = self.path("junk.pdf")
        with open(junk, "wb") as f:
            f.write(b"this is not a PDF file at all\n" * 10)
        rc, out, err = kestrova("info", junk)
        self.assertEqual((rc, out), (1, ""))
        self.assertRegex(err, r"^\S+ : .+\n$")
        rc, _, err = kestrova("save", self.plain, "-o", self.path("no/such/folder/out.pdf"))
        self.assertEqual(rc, 1)
        self.assertEqual(err, "CPdfDocument::Save() : Failed to open file\n")

    def test_save_plain(self):
        target = self.path("out.pdf")
        with open(target, "wb") as f:
            f.write(b"old")
        rc, out, err = kestrova("save", self.plain, "-o", target, "--compress")
        self.assertEqual((rc, out, err), (0, "", ""))
        with open(target, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"%PDF-1.4\r\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.pdf", "plain.pdf"])
        if shutil.which("qpdf"):
            self.assertEqual(subprocess.run(["qpdf", "--check", target],
                                            capture_output=True).returncode, 0)

    def test_save_owner_encrypts_an_unencrypted_source(self):
        if shutil.which("qpdf") is None:
            self.skipTest("qpdf not installed")
        target = self.path("out.pdf")
        rc, _, err = kestrova("save", self.plain, "-o", target, "--owner", "own", "--user", "")
        self.assertEqual(rc, 0, err)
        shown = subprocess.run(["qpdf", "--show-encryption", "--password=own", target],
                               capture_output=True, text=True).stdout
        self.assertIn("R = 3", shown)
        self.assertIn("Supplied password is owner password", shown)

    def test_save_encrypted_source(self):
        source = self.encrypted("view", "master")
        target = self.path("out.pdf")
        # Passwords are never guessed: the copy needs its own or --decrypt.
        for extra in ([], ["--owner", "o"]):
            rc, out, err = kestrova("save", source, "-o", target, "--password", "master", *extra)
            self.assertEqual(rc, 2, err)
            self.assertTrue(err.startswith("kestrova : the source is encrypted"))
            self.assertFalse(os.path.exists(target))

        rc, _, err = kestrova("save", source, "-o", target, "--password", "view", "--owner",
                              "boss", "--user", "reader")
        self.assertEqual(rc, 0, err)
        for password, kind in (("boss", "owner"), ("reader", "user")):
            shown = subprocess.run(["qpdf", "--show-encryption", "--password=" + password, target],
                                   capture_output=True, text=True).stdout
            self.assertIn("Supplied password is %s password" % kind, shown)
            self.assertIn("R = 3", shown)
        self.assertEqual(subprocess.run(["qpdf", "--check", "--password=reader", target],
                                        capture_output=True).returncode, 0)

        rc, _, err = kestrova("save", source, "-o", target, "--password", "master", "--decrypt")
        self.assertEqual(rc, 0, err)
        shown = subprocess.run(["qpdf", "--show-encryption", target], capture_output=True,
                               text=True).stdout
        self.assertIn("File is not encrypted", shown)

    def test_info_encrypted(self):
        source = self.encrypted("view", "master", "40")
        rc, out, err = kestrova("info", "--json", source, "--password", "master")
        self.assertEqual(rc, 0, err)
        info = json.loads(out)
        self.assertEqual(info["encryption"],
                         {"revision": 2, "version": 1, "key_bits": 40, "algorithm": "RC4"})
        self.assertTrue(info["owner_access"])
        rc, out, err = kestrova("info", "--json", source, "--password", "view")
        self.assertFalse(json.loads(out)["owner_access"])
        rc, out, err = kestrova("info", source, "--password", "wrong")
        self.assertEqual((rc, out, err), (1, "", "CPdfDocument::Load() : Invalid password\n"))
        rc, out, err = kestrova("info", source)
        self.assertEqual((rc, err), (1, "CPdfDocument::Load() : Invalid password\n"))

    def write(self, name, data):
        target = self.path(name)
        with open(target, "wb") as f:
            f.write(data)
        return target

    def test_text(self):
        source = self.write("pages.pdf", make_pages_pdf([
            [b"BT /F1 12 Tf 72 700 Td (Second) Tj 0 20 Td (First) Tj ET"],
            [b"BT /F2 10 Tf 72 700 Td (AB\\000) Tj ET"],
            [b"BT /F1 12 Tf (x) Tj xyzzy ET"],
            [],
        ]))
        rc, out, err = kestrova("text", source)
        self.assertEqual(rc, 1)
        # Reading order (the upper line first); a code without Unicode value
        # as U+FFFD; a failing page reported, the others printed.
        self.assertEqual(out, "--- page 1 ---\nFirstSecond\n--- page 2 ---\nAB\ufffd\n"
                              "--- page 4 ---\n\n")
        self.assertEqual(err, "ExecuteOperator : Unknown operator (page 3)\n")
        rc, out, err = kestrova("text", source, "--page", "2", "--json")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(json.loads(out), {"file": source, "errors": [],
                                           "pages": [{"page": 2, "text": "AB\u0000"}]})
        rc, out, err = kestrova("text", source, "--json")
        self.assertEqual(json.loads(out)["errors"],
                         [{"page": 3, "error": "ExecuteOperator : Unknown operator"}])
        rc, out, err = kestrova("text", source, "--page", "5")
        self.assertEqual((rc, out), (1, ""))
        self.assertEqual(err, "kestrova : page 5 does not exist (the document has 4 pages)\n")

    def test_text_marked(self):
        # The marked text across several strings and TJ arrays, on page 2.
        source = self.write("marked.pdf", make_pages_pdf([
            [b"BT /F1 12 Tf 72 700 Td (nothing here) Tj ET"],
            [b"BT /F2 10 Tf 100 500 Td (see -8-) Tj /F1 10 Tf [(a) -250 (b)] TJ",
             (b"(c-8-!) Tj 0 -20 Td (8-AFF001-8) Tj ET", True)],
        ]))
        rc, out, err = kestrova("text", source, "--marked", "-8-", "-8-")
        self.assertEqual((rc, err), (0, ""))
        # Courier: 6 units per character at size 10, so "a" starts at 100 + 7 * 6.
        self.assertEqual(out, "page 2, offset 4, x 142.00, y 500.00, font F2 (Courier): abc\n")
        rc, out, err = kestrova("text", source, "--marked", "8-", "-8", "--json")
        self.assertEqual((rc, err), (0, ""))
        found = json.loads(out)["marked"]
        self.assertEqual([(m["page"], m["text"], m["font_resource"]) for m in found],
                         [(2, "abc", "F2"), (2, "AFF001", "F1")])
        self.assertEqual(found[1]["y"], 480.0)

    def test_save_rewrite_pages(self):
        source = self.write("pages.pdf", make_pages_pdf([
            # The first stream ends right after a token.
            [(b"q 1 0 0 1 0 0 cm", True), b"Q BT /F1 12 Tf 72 700 Td (A\\000B -8-x-8-) Tj ET"],
            [b"BT (no font) Tj /F2 9 Tf 1 2 (q) \" [(a) 5 <6263>] TJ ET"],
        ]))
        target = self.path("out.pdf")
        rc, out, err = kestrova("save", source, "-o", target, "--rewrite-pages")
        self.assertEqual((rc, out, err), (0, "", ""))
        for args in ([], ["--json"], ["--marked", "-8-", "-8-"]):
            self.assertEqual(kestrova("text", target, *args)[1].replace(target, source),
                             kestrova("text", source, *args)[1])
        with open(target, "rb") as f:
            written = f.read()
        self.assertNotIn(b"FlateDecode", written)  # content is written decoded
        if shutil.which("qpdf"):
            self.assertEqual(subprocess.run(["qpdf", "--check", target],
                                            capture_output=True).returncode, 0)
        if shutil.which("pdftotext"):
            texts = [subprocess.run(["pdftotext", "-q", name, "-"], capture_output=True).stdout
                     for name in (source, target)]
            self.assertEqual(texts[0], texts[1])

    def test_save_rewrite_pages_with_a_failing_page(self):
        source = self.write("bad.pdf", make_pages_pdf([
            [b"BT /F1 12 Tf (one) Tj ET"],
            [b"BT /F1 12 Tf (two) Tj xyzzy ET"],
        ]))
        target = self.path("out.pdf")
        rc, out, err = kestrova("save", source, "-o", target, "--rewrite-pages")
        self.assertEqual((rc, out), (1, ""))
        self.assertEqual(err, "ExecuteOperator : Unknown operator (page 2)\n")
        self.assertFalse(os.path.exists(target))
        rc, out, err = kestrova("save", source, "-o", target, "--rewrite-pages",
                                "--keep-failed-pages")
        self.assertEqual((rc, out), (0, ""))
        self.assertEqual(err, "ExecuteOperator : Unknown operator (page 2, left as it was)\n")
        rc, out, err = kestrova("text", target)
        self.assertEqual(out, "--- page 1 ---\none\n")
        self.assertEqual(err, "ExecuteOperator : Unknown operator (page 2)\n")
        with open(target, "rb") as f:
            self.assertIn(b"xyzzy", f.read())

    def test_progress_bar_only_on_a_terminal(self):
        rc, _, err = kestrova("save", self.plain, "-o", self.path("piped.pdf"))
        self.assertEqual((rc, err), (0, ""))
        rc, shown = on_terminal("save", self.plain, "-o", self.path("tty.pdf"))
        self.assertEqual(rc, 0)
        self.assertIn(b"Saving document", shown)
        self.assertIn(b"100%", shown)
        self.assertIn(b"\r", shown)


SAMPLE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                             "tools", "sample", "make_sample.py")


class RebrandTest(unittest.TestCase):
    """list and rebrand on the sample document: two pages, marked texts and
    links with marked parts."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kestrova-rebrand-")
        self.sample = os.path.join(self.dir, "sample.pdf")
        subprocess.run([sys.executable, SAMPLE_SCRIPT, self.sample], check=True, timeout=60)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_list_text_and_json_agree(self):
        rc, out, err = kestrova("list", self.sample, "--json")
        self.assertEqual((rc, err), (0, ""))
        rows = json.loads(out)
        self.assertEqual([row["index"] for row in rows], list(range(len(rows))))
        keys = {"index", "kind", "page", "value", "default", "text", "marked", "open", "close",
                "leader"}
        for row in rows:
            self.assertEqual(set(row), keys)
            self.assertIn(row["kind"], ("text", "url", "link"))
            self.assertTrue(row["leader"] < row["index"])
        values = {(row["kind"], row["page"], row["value"]) for row in rows}
        for want in [("text", 1, "PARTNER123"), ("text", 2, "SAVE10"), ("link", 1, "PARTNER123"),
                     ("link", 2, "AFF1"), ("link", 2, "SAVE10")]:
            self.assertIn(want, values)
        self.assertTrue(all(row["marked"] for row in rows))
        self.assertEqual({row["open"] for row in rows}, {"-8-", "8-"})
        rc, text, err = kestrova("list", self.sample)
        self.assertEqual((rc, err), (0, ""))
        lines = text.splitlines()
        self.assertEqual(len(lines), len(rows))
        for line, row in zip(lines, rows):
            self.assertEqual(line.split()[:2], [str(row["index"]), row["kind"]])
            self.assertIn(row["value"], line)

    def test_rebrand_set_and_index(self):
        rc, out, _ = kestrova("list", self.sample, "--json")
        rows = json.loads(out)
        save10 = next(r["index"] for r in rows if r["value"] == "SAVE10" and r["leader"] < 0)
        out_pdf = self.path("out.pdf")
        rc, out, err = kestrova("rebrand", self.sample, "-o", out_pdf, "--set", "PARTNER123=AFF42",
                                "--index", "%d=SAVE20" % save10)
        self.assertEqual((rc, out, err), (0, "", ""))
        rc, out, err = kestrova("list", out_pdf, "--json")
        self.assertEqual(rc, 0, err)
        left = {row["value"] for row in json.loads(out)}
        self.assertNotIn("PARTNER123", left)
        self.assertNotIn("SAVE10", left)
        if shutil.which("qpdf"):
            check = subprocess.run(["qpdf", "--check", out_pdf], capture_output=True, timeout=60)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            qdf = subprocess.run(["qpdf", "--qdf", out_pdf, "-"], capture_output=True,
                                 timeout=60).stdout
            self.assertIn(b"partner=AFF42", qdf)
            self.assertIn(b"c=SAVE20", qdf)
        if shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", out_pdf, "-"], capture_output=True,
                                  timeout=60).stdout.decode("utf-8", "replace")
            self.assertIn("id AFF42", text)
            self.assertIn("Coupon code: SAVE20", text)
            self.assertNotIn("-8-", text)

    def test_values_file(self):
        values = self.path("values.json")
        with open(values, "w", encoding="utf-8") as f:
            json.dump({"SAVE10": "X\u00e9"}, f)
        out_pdf = self.path("out.pdf")
        rc, _, err = kestrova("rebrand", self.sample, "-o", out_pdf, "--values", values)
        self.assertEqual((rc, err), (0, ""))
        if shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", out_pdf, "-"], capture_output=True,
                                  timeout=60).stdout.decode("utf-8", "replace")
            self.assertIn("Coupon code: X\u00e9", text)

    def test_usage_errors(self):
        bad_json = self.path("bad.json")
        with open(bad_json, "w") as f:
            f.write('{"a": 1}')
        out_pdf = self.path("out.pdf")
        cases = [
            (["--set", "NOPE=1"], "no element has the value 'NOPE'"),
            (["--set", "PARTNER123"], "option '--set' needs OLD=NEW"),
            (["--index", "999=1"], "no element 999"),
            (["--index", "x=1"], "invalid element index 'x'"),
            (["--owner", "o"], "--owner and --user go together"),
            (["--values", bad_json], "not a JSON object of strings"),
        ]
        for extra, want in cases:
            with self.subTest(extra=extra):
                rc, _, err = kestrova("rebrand", self.sample, "-o", out_pdf, *extra)
                self.assertEqual(rc, 2, err)
                self.assertTrue(err.startswith("kestrova : "), err)
                self.assertIn(want, err)
                self.assertFalse(os.path.exists(out_pdf))
        rc, _, err = kestrova("rebrand", self.sample)
        self.assertEqual(rc, 2)
        self.assertIn("no output file given", err)
        rc, _, err = kestrova("list", self.sample, "--set", "a=b")
        self.assertEqual(rc, 2)

    def test_value_the_font_cannot_show_fails_without_output(self):
        out_pdf = self.path("out.pdf")
        rc, out, err = kestrova("rebrand", self.sample, "-o", out_pdf, "--set",
                                "PARTNER123=A\u4e2dB")
        self.assertEqual(rc, 1, err)
        self.assertIn("U+4E2D", err)
        first = err.splitlines()[0]
        self.assertIn(ERROR_FORMAT, first)
        self.assertIn("Error rebranding PDF document!", err)
        self.assertFalse(os.path.exists(out_pdf))

    def test_help(self):
        for command, want in (("list", "Usage: kestrova list FILE"),
                              ("rebrand", "Usage: kestrova rebrand FILE -o OUT")):
            rc, out, _ = kestrova(command, "--help")
            self.assertEqual(rc, 0)
            self.assertTrue(out.startswith(want))


def make_pe32_program():
    """A 32-bit PE program with one section (.text, raw data 0x200-0x400,
    starting with a RET) and nothing behind it: the headers as far as the
    packager and the program's payload reader read them."""
    b = bytearray(0x400)
    pe = 0x80
    opt = pe + 24

    def put(at, fmt_value, size):
        b[at:at + size] = fmt_value.to_bytes(size, "little")

    b[0:2] = b"MZ"
    put(0x3C, pe, 4)
    put(pe, 0x00004550, 4)          # "PE\0\0"
    put(pe + 4, 0x014C, 2)          # i386
    put(pe + 6, 1, 2)               # one section
    put(pe + 20, 224, 2)            # SizeOfOptionalHeader
    put(pe + 22, 0x0102, 2)         # executable, 32-bit
    put(opt, 0x10B, 2)              # PE32
    put(opt + 16, 0x1000, 4)        # AddressOfEntryPoint
    put(opt + 28, 0x400000, 4)      # ImageBase
    put(opt + 32, 0x1000, 4)        # SectionAlignment
    put(opt + 36, 0x200, 4)         # FileAlignment
    put(opt + 56, 0x2000, 4)        # SizeOfImage
    put(opt + 60, 0x200, 4)         # SizeOfHeaders
    put(opt + 92, 16, 4)            # NumberOfRvaAndSizes
    section = opt + 224
    b[section:section + 8] = b".text\0\0\0"
    put(section + 8, 0x10, 4)
    put(section + 12, 0x1000, 4)
    put(section + 16, 0x200, 4)
    put(section + 20, 0x200, 4)
    put(section + 36, 0x60000020, 4)
    b[0x200] = 0xC3
    return bytes(b)


class PackagedProgramTest(unittest.TestCase):
    """list and rebrand on a packaged program run the program's own workflow:
    the same elements as the PDF, its messages, its log beside the program."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kestrova-packaged-")
        self.program = self.path("program.exe")
        with open(self.program, "wb") as f:
            f.write(make_pe32_program())
        self.sample = self.path("sample.pdf")
        subprocess.run([sys.executable, SAMPLE_SCRIPT, self.sample], check=True, timeout=60)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def pack(self, pdf, name):
        packed = self.path(name)
        rc, _, err = kestrova("pack", "--exe", self.program, "--pdf", pdf, "-o", packed)
        self.assertEqual(rc, 0, err)
        return packed

    def test_list_and_rebrand_as_the_program(self):
        packed = self.pack(self.sample, "packed.exe")
        rc, from_pdf, err = kestrova("list", self.sample, "--json")
        self.assertEqual((rc, err), (0, ""))
        rc, from_program, err = kestrova("list", packed, "--json")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(json.loads(from_program), json.loads(from_pdf))

        out_pdf = self.path("out.pdf")
        rc, out, err = kestrova("rebrand", packed, "-o", out_pdf, "--set", "PARTNER123=AFF42")
        self.assertEqual((rc, out, err), (0, "", ""))
        rc, out, err = kestrova("list", out_pdf, "--json")
        self.assertEqual(rc, 0, err)
        values = {row["value"] for row in json.loads(out)}
        self.assertNotIn("PARTNER123", values)
        self.assertIn("SAVE10", values)
        self.assertFalse(os.path.exists(packed + ".log"))

    def test_progress_bar_on_a_terminal(self):
        packed = self.pack(self.sample, "packed.exe")
        rc, shown = on_terminal("rebrand", packed, "-o", self.path("tty.pdf"))
        self.assertEqual(rc, 0)
        self.assertIn(b"Starting", shown)
        # The rebrand's bar ends at one half, as the program's does.
        self.assertIn(b"Done                       [###############               ]  50%", shown)

    def test_failures_show_the_programs_messages_and_log(self):
        damaged = self.path("damaged.pdf")
        with open(damaged, "wb") as f:
            f.write(b"%PDF-1.4\nnot a PDF file\n")
        packed = self.pack(damaged, "damaged.exe")
        rc, out, err = kestrova("list", packed)
        self.assertEqual((rc, out), (1, ""))
        lines = err.splitlines()
        self.assertEqual(lines[0], "CPdfXRef::Init : PDF file was damaged")
        self.assertEqual(lines[1], "Embedded font problem detected. Could not find any -8- tags "
                                   "in this Document after signing")
        with open(packed + ".log", "rb") as f:
            log = f.read()
        self.assertTrue(log.endswith(b"\r\ndamaged.pdf\r\nCPdfXRef::Init : PDF file was "
                                     b"damaged\r\n\r\n"), log)

        # An unchanged value whose default after "$" is empty is refused: the
        # file the user chose keeps its old content.
        dollar = self.path("dollar.pdf")
        with open(dollar, "wb") as f:
            f.write(make_pages_pdf([[b"BT /F1 12 Tf 72 700 Td (Code -8-SAVE$-8-) Tj ET"]]))
        packed = self.pack(dollar, "dollar.exe")
        out_pdf = self.path("out.pdf")
        with open(out_pdf, "wb") as f:
            f.write(b"older file")
        rc, _, err = kestrova("rebrand", packed, "-o", out_pdf)
        self.assertEqual(rc, 1)
        self.assertIn(ERROR_FORMAT, err.splitlines()[0])
        self.assertIn("Error rebranding PDF document!", err)
        with open(out_pdf, "rb") as f:
            self.assertEqual(f.read(), b"older file")
        rc, _, err = kestrova("rebrand", packed, "-o", out_pdf, "--set", "SAVE=NEW")
        self.assertEqual((rc, err), (0, ""))
        rc, out, _ = kestrova("text", out_pdf)
        self.assertIn("Code NEW", out)

    def test_program_without_a_document(self):
        rc, out, err = kestrova("list", self.program)
        self.assertEqual((rc, out), (1, ""))
        self.assertTrue(err.startswith("EmbeddedPackage::Open() : "), err)
        self.assertIn("Error loading embedded PDF document!", err)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    KESTROVA = sys.argv.pop(1)
    unittest.main(verbosity=1)
