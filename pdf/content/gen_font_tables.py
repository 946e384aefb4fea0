#!/usr/bin/env python3
"""Generates the compiled-in font data of pdf/content from published sources.

Outputs (committed; the build never runs this script):
  GlyphList.cpp           glyph name -> Unicode (Adobe Glyph List 2.0)
  StandardEncodings.cpp   the predefined simple-font encodings (ISO 32000-1
                          Annex D) and the compact-font expert encoding
  StandardFontMetrics.cpp the 14 standard fonts: ascent, descent, bounding box
                          and glyph widths (Adobe's Core14 AFM files)
  CffTables.cpp           compact-font standard strings and predefined
                          charsets (Adobe Technical Note #5176, appendices A, C)

Inputs are data files carried by Debian packages. Fetch and unpack them once:

  mkdir /tmp/fontsrc && cd /tmp/fontsrc
  apt-get download libpdfbox2-java ruby-prawn python3-reportlab python3-fonttools
  for f in *.deb; do dpkg-deb -x "$f" root; done
  unzip -o -j root/usr/share/java/pdfbox2.jar \
      org/apache/pdfbox/resources/glyphlist/glyphlist.txt -d .

then run:  gen_font_tables.py /tmp/fontsrc
  glyphlist.txt                       Adobe Glyph List 2.0 (Adobe's own file)
  root/usr/share/ruby-prawn/fonts/    Adobe Core14 AFM files, unmodified
  root/usr/lib/python3/dist-packages/reportlab/pdfbase/_fontdata_enc_*.py
                                      Annex D encodings in machine-readable form
  root/usr/lib/python3/dist-packages/fontTools/cffLib/__init__.py
                                      TN #5176 Appendix A standard strings

Every table read from a secondary copy is checked against an independent one
(encodings against the AFM code assignments, the Python codecs cp1252 and
mac_roman and TN #5176's standard encoding), so a wrong copy fails here.
"""

import ast
import codecs
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

LATIN_FONTS = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
]
ALL_FONTS = sorted(LATIN_FONTS + ["Symbol", "ZapfDingbats"])

# The design's table of the 14 fonts: ascent, descent, bounding box. The AFM
# files must agree (Symbol and ZapfDingbats have no Ascender/Descender: their
# box's top and bottom stand in).
EXPECTED_METRICS = {
    "Courier": (629, -157, (-23, -250, 715, 805)),
    "Courier-Bold": (629, -157, (-113, -250, 749, 801)),
    "Courier-BoldOblique": (629, -157, (-57, -250, 869, 801)),
    "Courier-Oblique": (629, -157, (-27, -250, 849, 805)),
    "Helvetica": (718, -207, (-166, -225, 1000, 931)),
    "Helvetica-Bold": (718, -207, (-170, -228, 1003, 962)),
    "Helvetica-BoldOblique": (718, -207, (-174, -228, 1114, 962)),
    "Helvetica-Oblique": (718, -207, (-170, -225, 1116, 931)),
    "Symbol": (1010, -293, (-180, -293, 1090, 1010)),
    "Times-Bold": (683, -217, (-168, -218, 1000, 935)),
    "Times-BoldItalic": (683, -217, (-200, -218, 996, 921)),
    "Times-Italic": (683, -217, (-169, -217, 1010, 883)),
    "Times-Roman": (683, -217, (-168, -218, 1000, 898)),
    "ZapfDingbats": (820, -143, (-1, -143, 981, 820)),
}

# Adobe Technical Note #5176 (The Compact Font Format),
# Appendix B: the Expert encoding as code -> SID, codes 32-255 (0 = unused).
CFF_EXPERT_ENCODING_SIDS = [
    1, 229, 230, 0, 231, 232, 233, 234, 235, 236, 237, 238, 13, 14, 15, 99,
    239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 27, 28, 249, 250, 251, 252,
    0, 253, 254, 255, 256, 257, 0, 0, 0, 258, 0, 0, 259, 260, 261, 262,
    0, 0, 263, 264, 265, 0, 266, 109, 110, 267, 268, 269, 0, 270, 271, 272,
    273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288,
    289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 304, 305, 306, 0, 0, 307, 308, 309, 310, 311, 0, 312, 0, 0, 313,
    0, 0, 314, 315, 0, 0, 316, 317, 318, 0, 0, 0, 158, 155, 163, 319,
    320, 321, 322, 323, 324, 325, 0, 0, 326, 150, 164, 169, 327, 328, 329, 330,
    331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346,
    347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362,
    363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378,
]

# TN #5176 Appendix C: the predefined Expert and ExpertSubset charsets (GID ->
# SID; the ISOAdobe charset is the identity for GIDs 0-228).
CFF_EXPERT_CHARSET = (
    [0, 1, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 13, 14, 15, 99]
    + list(range(239, 249)) + [27, 28] + list(range(249, 267)) + [109, 110]
    + list(range(267, 319)) + [158, 155, 163] + list(range(319, 327)) + [150, 164, 169]
    + list(range(327, 379)))
CFF_EXPERT_SUBSET_CHARSET = (
    [0, 1, 231, 232, 235, 236, 237, 238, 13, 14, 15, 99]
    + list(range(239, 249)) + [27, 28, 249, 250, 251, 253, 254, 255, 256, 257]
    + list(range(258, 267)) + [109, 110, 267, 268, 269, 270, 272, 300, 301, 302, 305, 314, 315,
                               158, 155, 163] + list(range(320, 327)) + [150, 164, 169]
    + list(range(327, 347)))

# Single-character names that producers give glyphs of Type 3 and subset
# fonts, mapped to that character. Letters already are glyph-list names.
EXTRA_SINGLE_CHAR_NAMES = [c for c in range(0x21, 0x7F)
                           if not chr(c).isalpha() and c != 0x22]

AGL_NOTICE = """\
// Adobe Glyph List 2.0 (September 20, 2002):
//   Copyright 1997, 1998, 2002, 2007, 2010 Adobe Systems Incorporated.
//   All rights reserved.
//   Redistribution and use in source and binary forms, with or without
//   modification, are permitted provided that the following conditions are met:
//   Redistributions of source code must retain the above copyright notice,
//   this list of conditions and the following disclaimer.
//   Redistributions in binary form must reproduce the above copyright notice,
//   this list of conditions and the following disclaimer in the documentation
//   and/or other materials provided with the distribution.
//   Neither the name of Adobe Systems Incorporated nor the names of its
//   contributors may be used to endorse or promote products derived from this
//   software without specific prior written permission.
//   THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
//   AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
//   IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
//   ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
//   LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
//   CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
//   SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
//   INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
//   CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
//   ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
//   POSSIBILITY OF SUCH DAMAGE.
"""

AFM_NOTICE = """\
// Widths, ascent, descent and bounding boxes from Adobe's Core14 AFM files
// (Copyright (c) 1985-1997 Adobe Systems Incorporated. All Rights Reserved.),
// which "may be used, copied, and distributed for any purpose and without
// charge, with or without modification, provided that all copyright notices
// are retained; that the AFM files are not distributed without this file;
// that all modifications to this file or any of the AFM files are prominently
// noted in the modified file(s); and that this paragraph is not modified.
// Adobe Systems has no responsibility or obligation to support the use of the
// AFM files." Modification: only the glyph names and widths (WX) of the
// character metrics are kept, with FontBBox, Ascender and Descender.
"""


def die(message):
    sys.exit("gen_font_tables: " + message)


def read_agl(path):
    entries = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, values = line.strip().split(";")
            values = [int(v, 16) for v in values.split()]
            if len(values) != 1:
                continue  # sequences: the table holds one value per name
            if values[0] > 0xFFFF:
                die("glyph list value beyond 16 bits: " + name)
            if name in entries:
                die("duplicate glyph name " + name)
            entries[name] = values[0]
    if len(entries) < 4000:
        die("glyph list looks truncated")
    for code in EXTRA_SINGLE_CHAR_NAMES:
        name = chr(code)
        if name in entries:
            die("single-character name already listed: " + name)
        entries[name] = code
    return entries


def read_afm(path):
    info = {"widths": {}, "codes": {}}
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            key = parts[0]
            if key == "FontName":
                info["name"] = parts[1]
            elif key == "FontBBox":
                info["bbox"] = tuple(int(v) for v in parts[1:5])
            elif key == "Ascender":
                info["ascent"] = int(parts[1])
            elif key == "Descender":
                info["descent"] = int(parts[1])
            elif key == "C":
                fields = {}
                for item in line.split(";"):
                    item = item.split()
                    if item:
                        fields[item[0]] = item[1:]
                name = fields["N"][0]
                info["widths"][name] = int(fields["WX"][0])
                code = int(fields["C"][0])
                if code >= 0:
                    info["codes"][code] = name
    info.setdefault("ascent", info["bbox"][3])
    info.setdefault("descent", info["bbox"][1])
    return info


def read_python_tuple(path, variable):
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    for node in tree.body:
        if isinstance(node, ast.Assign) and node.targets[0].id == variable:
            return list(ast.literal_eval(node.value))
    die(variable + " not found in " + path)


def norm(encoding):
    out = [None if (n is None or n == ".notdef") else n for n in encoding]
    if len(out) != 256:
        die("encoding of %d entries" % len(out))
    return out


def check_codec(encoding, codec_name, agl, what, exceptions):
    # Every named code must be the glyph of the code page's character.
    for code in range(32, 256):
        name = encoding[code]
        if name is None or code in exceptions:
            continue
        char = bytes([code]).decode(codec_name, errors="replace")
        if agl.get(name) != ord(char):
            die("%s code %d: %s is not U+%04X" % (what, code, name, ord(char)))


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def wrap(items, indent="    ", width=96):
    lines, line = [], indent
    for item in items:
        piece = item + ","
        if len(line) + len(piece) + 1 > width and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += piece + " "
    if line.strip():
        lines.append(line.rstrip())
    return "\n".join(lines)


HEADER = "// Generated by gen_font_tables.py; do not edit.\n"


def write(name, text):
    with open(os.path.join(HERE, name), "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def gen_glyph_list(agl):
    names = sorted(agl, key=lambda n: n.encode("ascii"))
    blob, offsets = [], []
    position = 0
    for name in names:
        offsets.append(position)
        blob.append(name)
        position += len(name) + 1
    if position > 0xFFFF:
        die("glyph name blob too large for 16-bit offsets")
    out = [HEADER, "//\n", "// Glyph names with their Unicode values, sorted byte-wise.\n",
           "// Source: the Adobe Glyph List (entries naming a single code point), plus the\n",
           "// single-character names of printable ASCII punctuation and digits.\n",
           AGL_NOTICE, "#include <array>\n#include <cstdint>\n#include <cstring>\n\n",
           '#include "pdf/content/FontData.h"\n\n', "namespace {\n\n",
           "constexpr int kGlyphCount = %d;\n\n" % len(names),
           "// Names separated by NUL bytes.\nconst char kGlyphNames[] =\n"]
    line = "    "
    for name in names:
        piece = c_string(name + "\\0").replace("\\\\0", "\\0")
        if len(line) + len(piece) > 96:
            out.append(line.rstrip() + "\n")
            line = "    "
        line += piece + " "
    out.append(line.rstrip() + ";\n\n")
    out.append("const uint16_t kGlyphNameOffsets[kGlyphCount] = {\n%s\n};\n\n"
               % wrap(str(o) for o in offsets))
    out.append("const uint16_t kGlyphUnicode[kGlyphCount] = {\n%s\n};\n\n"
               % wrap("0x%04X" % agl[n] for n in names))
    out.append("""// FNV-1a over the name's bytes.
uint32_t HashGlyphName(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name != '\\0'; ++name) {
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    }
    return hash;
}

// An open-addressing index of the names (entry + 1 per slot, 0 for none),
// made once per process: a font maps up to 256 names whenever a page reads
// it, and a hash finds a name with one or two comparisons where a binary
// search over the whole list needs twelve.
constexpr uint32_t kGlyphIndexSlots = 8192;
// Kept at most 60% full, where a probe rarely goes beyond a second slot.
static_assert(kGlyphCount <= static_cast<int>(kGlyphIndexSlots) * 3 / 5,
              "the glyph index needs more slots");

const std::array<uint16_t, kGlyphIndexSlots>& GlyphIndex() {
    static const auto index = [] {
        std::array<uint16_t, kGlyphIndexSlots> slots{};
        for (int entry = 0; entry < kGlyphCount; ++entry) {
            uint32_t slot = HashGlyphName(kGlyphNames + kGlyphNameOffsets[entry]);
            for (slot &= kGlyphIndexSlots - 1; slots[slot] != 0;
                 slot = (slot + 1) & (kGlyphIndexSlots - 1)) {
            }
            slots[slot] = static_cast<uint16_t>(entry + 1);
        }
        return slots;
    }();
    return index;
}

}  // namespace

uint32_t GlyphNameToUnicode(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    const std::array<uint16_t, kGlyphIndexSlots>& index = GlyphIndex();
    // The index is never full, so an empty slot always ends the probe.
    for (uint32_t slot = HashGlyphName(name) & (kGlyphIndexSlots - 1); index[slot] != 0;
         slot = (slot + 1) & (kGlyphIndexSlots - 1)) {
        const int entry = index[slot] - 1;
        if (std::strcmp(kGlyphNames + kGlyphNameOffsets[entry], name) == 0) {
            return kGlyphUnicode[entry];
        }
    }
    return 0;
}

int GlyphListSize() { return kGlyphCount; }
""")
    write("GlyphList.cpp", "".join(out))


def gen_encodings(encodings):
    out = [HEADER, "//\n",
           "// The predefined encodings of simple fonts as ISO 32000-1 Annex D lists them\n",
           "// (D.2 StandardEncoding, MacRomanEncoding, WinAnsiEncoding; D.4 MacExpertEncoding;\n",
           "// D.5 Symbol; D.6 ZapfDingbats) and the compact-font Expert encoding of Adobe\n",
           "// Technical Note #5176, Appendix B. Null marks an unused code.\n\n",
           '#include "pdf/content/FontData.h"\n\n', "namespace {\n\n"]
    for ident, table in encodings:
        out.append("const char* const k%s[256] = {\n%s\n};\n\n"
                   % (ident, wrap("nullptr" if n is None else c_string(n) for n in table)))
    out.append("}  // namespace\n\n")
    out.append("const char* const* GetStandardEncoding(EStandardEncoding which) {\n")
    out.append("    switch (which) {\n")
    for ident, _ in encodings:
        out.append("    case kEnc%s:\n        return k%s;\n" % (ident, ident))
    out.append("    }\n    return nullptr;\n}\n")
    write("StandardEncodings.cpp", "".join(out))


def gen_metrics(afms):
    latin_names = sorted(set().union(*(afms[f]["widths"].keys() for f in LATIN_FONTS)),
                         key=lambda n: n.encode("ascii"))
    out = [HEADER, "//\n", AFM_NOTICE, "\n#include <cstdint>\n\n",
           '#include "pdf/content/FontData.h"\n\n', "namespace {\n\n",
           "// Widths in 1/1000 units; 0xFFFF: the font has no such glyph.\n\n"]

    def names_table(ident, names):
        out.append("const char* const k%sNames[] = {\n%s\n};\n\n" % (ident, wrap(c_string(n) for n in names)))

    names_table("Latin", latin_names)
    names_table("Symbol", sorted(afms["Symbol"]["widths"], key=lambda n: n.encode("ascii")))
    names_table("ZapfDingbats", sorted(afms["ZapfDingbats"]["widths"], key=lambda n: n.encode("ascii")))
    for font in ALL_FONTS:
        info = afms[font]
        if font in LATIN_FONTS:
            names = latin_names
        else:
            names = sorted(info["widths"], key=lambda n: n.encode("ascii"))
        widths = [info["widths"].get(n) for n in names]
        ident = font.replace("-", "")
        out.append("// %s: %d glyphs.\nconst uint16_t k%sWidths[] = {\n%s\n};\n\n"
                   % (font, len(info["widths"]), ident,
                      wrap("0xFFFF" if w is None else str(w) for w in widths)))
    out.append("}  // namespace\n\n")
    out.append("const CBuiltinFont kBuiltinFonts[kBuiltinFontCount] = {\n")
    for font in ALL_FONTS:
        info = afms[font]
        ident = font.replace("-", "")
        group = "Latin" if font in LATIN_FONTS else ident
        encoding = {"Symbol": "kEncSymbol", "ZapfDingbats": "kEncZapfDingbats"}.get(font, "kEncStandard")
        count = len(latin_names) if font in LATIN_FONTS else len(info["widths"])
        out.append("    {%s, %s, %d, %d, {%d, %d, %d, %d}, k%sNames, k%sWidths, %d},\n"
                   % (c_string(font), encoding, info["ascent"], info["descent"],
                      *info["bbox"], group, ident, count))
    out.append("};\n")
    write("StandardFontMetrics.cpp", "".join(out))


def gen_cff(strings):
    out = [HEADER, "//\n",
           "// Compact Font Format (Adobe Technical Note #5176): the 391 standard strings\n",
           "// (Appendix A, SID 0-390) and the predefined Expert and ExpertSubset charsets\n",
           "// (Appendix C, GID -> SID).\n\n",
           "#include <cstdint>\n\n", '#include "pdf/content/FontData.h"\n\n', "namespace {\n\n",
           "const char* const kStandardStrings[kCffStandardStringCount] = {\n%s\n};\n\n"
           % wrap(c_string(s) for s in strings),
           "const uint16_t kExpertCharset[] = {\n%s\n};\n\n" % wrap(str(s) for s in CFF_EXPERT_CHARSET),
           "const uint16_t kExpertSubsetCharset[] = {\n%s\n};\n\n"
           % wrap(str(s) for s in CFF_EXPERT_SUBSET_CHARSET),
           "}  // namespace\n\n",
           """const char* CffStandardString(int sid) {
    return sid >= 0 && sid < kCffStandardStringCount ? kStandardStrings[sid] : nullptr;
}

const uint16_t* CffPredefinedCharset(int which, int* count) {
    switch (which) {
    case 1:
        *count = static_cast<int>(sizeof(kExpertCharset) / sizeof(kExpertCharset[0]));
        return kExpertCharset;
    case 2:
        *count = static_cast<int>(sizeof(kExpertSubsetCharset) / sizeof(kExpertSubsetCharset[0]));
        return kExpertSubsetCharset;
    default:
        *count = 0;
        return nullptr;
    }
}
"""]
    write("CffTables.cpp", "".join(out))


def main():
    if len(sys.argv) != 2:
        die("usage: gen_font_tables.py SOURCE_DIR (see the comment at the top)")
    src = sys.argv[1]
    root = os.path.join(src, "root")
    agl = read_agl(os.path.join(src, "glyphlist.txt"))

    afm_dir = os.path.join(root, "usr/share/ruby-prawn/fonts")
    afms = {}
    for font in ALL_FONTS:
        info = read_afm(os.path.join(afm_dir, font + ".afm"))
        if info["name"] != font:
            die("AFM of %s names %s" % (font, info["name"]))
        ascent, descent, bbox = EXPECTED_METRICS[font]
        if (info["ascent"], info["descent"], info["bbox"]) != (ascent, descent, bbox):
            die("metrics of %s differ from the design's table" % font)
        afms[font] = info

    rl = os.path.join(root, "usr/lib/python3/dist-packages/reportlab/pdfbase")

    def rl_enc(stem, variable):
        return norm(read_python_tuple(os.path.join(rl, "_fontdata_enc_%s.py" % stem), variable))

    standard = rl_enc("standard", "StandardEncoding")
    winansi = rl_enc("winansi", "WinAnsiEncoding")
    macroman = rl_enc("macroman", "MacRomanEncoding")
    macexpert = rl_enc("macexpert", "MacExpertEncoding")
    symbol = rl_enc("symbol", "SymbolEncoding")
    zapf = rl_enc("zapfdingbats", "ZapfDingbatsEncoding")

    # Built-in encodings: the AFM files' code assignments are the fonts' own.
    for table, font in ((standard, "Helvetica"), (standard, "Times-Roman"),
                        (symbol, "Symbol"), (zapf, "ZapfDingbats")):
        codes = afms[font]["codes"]
        for code in range(256):
            if table[code] != codes.get(code):
                die("%s code %d: %s vs AFM %s" % (font, code, table[code], codes.get(code)))
    # WinAnsi: code page 1252, with the Annex D extras (bullet for the unused
    # codes 127, 129, 141, 143, 144, 157; space and hyphen at 160 and 173).
    check_codec(winansi, "cp1252", agl, "WinAnsiEncoding", {127, 129, 141, 143, 144, 157, 160, 173})
    if [winansi[c] for c in (127, 129, 141, 143, 144, 157, 160, 173)] != \
            ["bullet"] * 6 + ["space", "hyphen"]:
        die("WinAnsiEncoding extras differ from Annex D")
    # MacRoman: Mac OS Roman, except Annex D's 202 space (no-break space in
    # Mac OS), 219 currency (pre-euro Mac OS) and 240, which has no glyph in
    # Annex D (the Apple logo).
    check_codec(macroman, "mac_roman", agl, "MacRomanEncoding", {202, 219, 240})
    if macroman[202] != "space" or macroman[219] != "currency" or macroman[240] is not None:
        die("MacRomanEncoding 202/219/240 differ from Annex D")

    ft = os.path.join(root, "usr/lib/python3/dist-packages/fontTools")
    with open(os.path.join(ft, "cffLib/__init__.py"), encoding="utf-8") as f:
        source = f.read()
    match = re.search(r"^cffStandardStrings = (\[.*?\])\s*$", source, re.S | re.M)
    strings = ast.literal_eval(match.group(1))
    if len(strings) != 391 or strings[0] != ".notdef" or strings[390] != "Semibold":
        die("unexpected CFF standard strings")
    fontTools_standard = read_python_tuple(os.path.join(ft, "encodings/StandardEncoding.py"),
                                           "StandardEncoding")
    if norm(fontTools_standard) != standard:
        die("StandardEncoding copies disagree")

    expert = [None] * 32 + [strings[s] if s else None for s in CFF_EXPERT_ENCODING_SIDS]
    if len(expert) != 256 or len(set(n for n in expert if n)) != len([n for n in expert if n]):
        die("CFF expert encoding malformed")
    # The Expert and MacExpert encodings share their printable ASCII half up to
    # the superior letters; spot-check the overlap.
    for code in (0x20, 0x21, 0x22, 0x24, 0x2C, 0x30, 0x39, 0x3A, 0x61, 0x7A):
        if expert[code] != macexpert[code]:
            die("expert encodings disagree at %d" % code)

    gen_glyph_list(agl)
    gen_encodings([("MacRomanEncoding", macroman), ("MacExpertEncoding", macexpert),
                   ("WinAnsiEncoding", winansi), ("StandardEncoding", standard),
                   ("CffExpertEncoding", expert), ("Symbol", symbol),
                   ("ZapfDingbats", zapf)])
    gen_metrics(afms)
    gen_cff(strings)


if __name__ == "__main__":
    main()
