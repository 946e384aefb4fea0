#!/usr/bin/env python3
"""The kestrova command line: usage, exit codes, error format, info and save.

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


def kestrova(*args):
    proc = subprocess.run([KESTROVA, *args], capture_output=True, timeout=60)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode(
        "utf-8", "replace")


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
                     ["help", "save"]):
            rc, out, err = kestrova(*args)
            self.assertEqual(rc, 0, args)
            self.assertTrue(out.startswith("Usage: kestrova"), args)
            self.assertEqual(err, "")
        rc, out, _ = kestrova("save", "--help")
        self.assertIn("--decrypt", out)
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

    def test_progress_bar_only_on_a_terminal(self):
        rc, _, err = kestrova("save", self.plain, "-o", self.path("piped.pdf"))
        self.assertEqual((rc, err), (0, ""))
        master, slave = pty.openpty()
        proc = subprocess.Popen([KESTROVA, "save", self.plain, "-o", self.path("tty.pdf")],
                                stdout=subprocess.DEVNULL, stderr=slave)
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
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertIn(b"Saving document", shown)
        self.assertIn(b"100%", shown)
        self.assertIn(b"\r", shown)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    KESTROVA = sys.argv.pop(1)
    unittest.main(verbosity=1)
