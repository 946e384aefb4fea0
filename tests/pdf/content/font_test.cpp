// Fonts built from font dictionaries: every step of simple-font and Type 0
// construction, their errors, and the font collection of a resource
// dictionary. Fixtures are PDF objects written as text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/content/Font.h"
#include "pdf/content/FontData.h"
#include "pdf/content/FontFile.h"
#include "tests/pdf/content/font_test_util.h"

namespace {

using font_test::BuildCff;
using font_test::CFakeDocument;
using font_test::CffLayout;
using font_test::ErrorOf;
using Values = std::vector<PdfUnicode>;

// One object for a fake document: its number, its text, and the way AddAll hands it to the
// document.
struct Obj {
    int num;
    std::string body;  // the object, or a stream's dictionary (entries only for flate)
    // Raw stream bytes for the two stream kinds; it is empty and unused for a plain object.
    std::string data;
    // Chooses the CFakeDocument call. kPlain adds body as a whole object. kStream adds body as the
    // stream dictionary, written out. kFlate lets the fake compress data and build the dictionary
    // from the bare entries in body, which may be empty.
    enum { kPlain, kStream, kFlate } kind;
};

// Builders for the three kinds, so case tables can list their objects inline; Body leaves data
// empty.
Obj Body(int num, std::string body) { return Obj{num, std::move(body), "", Obj::kPlain}; }
Obj Stream(int num, std::string dict, std::string data) {
    return Obj{num, std::move(dict), std::move(data), Obj::kStream};
}
Obj Flate(int num, std::string entries, std::string data) {
    return Obj{num, std::move(entries), std::move(data), Obj::kFlate};
}

// Adds the objects in vector order. Every test builds a fresh document, so objects never carry
// over from one case to the next.
void AddAll(CFakeDocument& doc, const std::vector<Obj>& objects) {
    for (const Obj& o : objects) {
        switch (o.kind) {
        case Obj::kPlain:
            doc.Add(o.num, o.body);
            break;
        case Obj::kStream:
            doc.AddStream(o.num, o.body, o.data);
            break;
        case Obj::kFlate:
            doc.AddFlateStream(o.num, o.body, o.data);
            break;
        }
    }
}

// What one GetNextChar call reports: the bytes used, the code read, its Unicode values and the
// horizontal advance in text-space units, so a /Widths entry of 300 reads as 0.3.
struct Decoded {
    int used;
    uint32_t code;
    Values unicode;
    double dx;
};

// Decodes the first code of `bytes` from an exact-size buffer.
Decoded Next(const CPdfFont& font, const std::string& bytes) {
    // With an exact-size copy the font sees only these bytes, so a decoder reading past the length
    // would run beyond the vector. An empty string is passed as a null pointer with length 0.
    std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
    PdfUnicode unicode[kMaxUnicodePerCode] = {};
    Decoded d{};
    int count = 0;
    // The outputs start at -1, so the three expectations below show that GetNextChar wrote 0 to
    // each of them for simple and CID fonts alike, instead of leaving them untouched.
    double dy = -1;
    double ox = -1;
    double oy = -1;
    d.used = font.GetNextChar(buffer.empty() ? nullptr : buffer.data(),
                              static_cast<int>(buffer.size()), &d.code, unicode,
                              kMaxUnicodePerCode, &count, &d.dx, &dy, &ox, &oy);
    EXPECT_EQ(dy, 0.0);
    EXPECT_EQ(ox, 0.0);
    EXPECT_EQ(oy, 0.0);
    // count may report more values than the array holds, so at most kMaxUnicodePerCode of them are
    // copied. A code without a Unicode mapping gives an empty vector.
    d.unicode.assign(unicode, unicode + std::min(count, kMaxUnicodePerCode));
    return d;
}

// One-byte string for a code; callers pass values from 0 to 255, the range that fits in one byte.
std::string Code(int code) { return std::string(1, static_cast<char>(code)); }

// ---- Simple fonts -----------------------------------------------------------------

const char* const kType1Program =
    "%!PS-AdobeFont-1.0: Prog 001\n/FontName /Prog def\n/Encoding 256 array\n"
    "0 1 255 {1 index exch /.notdef put} for\ndup 1 /Aring put\ndup -1 /A put\n"
    "dup 65 /C put\nreadonly def\ncurrentfile eexec\n";

// A compact (CFF) program named CffProg whose own encoding the cases rely on: code 0x61 reads as
// the glyph space and 0x62 as exclam, while codes it leaves out are filled from the Standard
// encoding.
std::string CffWithCustomEncoding() {
    CffLayout layout;
    layout.name = "CffProg";
    layout.glyphs = 40;  // ISOAdobe charset: GID 1 is "space", GID 2 "exclam"
    // The length is given because the bytes include a zero, which would end a plain string literal
    // early.
    layout.encodingBytes = std::string("\x00\x02\x61\x62", 4);
    return BuildCff(layout);
}

// One simple-font case: the objects to add, a one-byte code, and what decoding that code must
// give.
struct SimpleCase {
    const char* name;
    std::vector<Obj> objects;  // object 1 is the font
    int code;
    Values unicode;
    // Advance in text-space units, so a width of 667 from the built-in metrics or from /Widths
    // appears here as 0.667.
    double width;
    const char* glyph;  // null: no glyph name
};

TEST(SimpleFont, Construction) {
    // The prefixes leave the dictionary open, so each case appends its own entries and the closing
    // >>.
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ";
    const std::string type1Foo = "<< /Type /Font /Subtype /Type1 /BaseFont /Foo ";
    // A subset-named font whose descriptor is object 2; cases that embed a program add that
    // program as object 3.
    const std::string embedded =
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo /FontDescriptor 2 0 R ";
    // Descriptor prefix left open; program cases append /FontFile or /FontFile3 pointing at object
    // 3.
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+Foo /Flags 4 ";
    // 400 digits: converts to infinity, which the parser clamps to DBL_MAX.
    const std::string huge = std::string(400, '9') + ".5";
    // Width traces: /FirstChar 32 with [250 300 350] gives code 33 the second entry, 0.3, while
    // codes 31 and 35 fall outside and take /MissingWidth 100, 0.1. /FirstChar 300 is read as 0,
    // so code 1 gets 222. /LastChar -5 is read as 255, so code 255 is index 1 from 254, again
    // 0.222. /LastChar 40 over a two-entry array leaves code 34 at 0. A Type 3 width of 50 times
    // the matrix's 0.01 gives 0.5.
    const SimpleCase cases[] = {
        // Base encodings.
        {"standard font, its default encoding", {Body(1, helvetica + ">>")}, 0x27, {0x2019}, 0.222,
         "quoteright"},
        {"WinAnsiEncoding by name", {Body(1, helvetica + "/Encoding /WinAnsiEncoding >>")}, 0x27,
         {0x27}, 0.191, "quotesingle"},
        {"WinAnsiEncoding euro", {Body(1, helvetica + "/Encoding /WinAnsiEncoding >>")}, 0x80,
         {0x20AC}, 0.556, "Euro"},
        {"MacRomanEncoding", {Body(1, helvetica + "/Encoding /MacRomanEncoding >>")}, 0x80, {0xC4},
         0.667, "Adieresis"},
        {"unknown encoding name keeps the default", {Body(1, helvetica + "/Encoding /Identity-H >>")},
         0x27, {0x2019}, 0.222, "quoteright"},
        {"encoding names compared over their full length",
         {Body(1, helvetica + "/Encoding /WinAnsiEncodingX >>")}, 0x27, {0x2019}, 0.222, "quoteright"},
        {"TrueType without encoding: WinAnsi",
         {Body(1, "<< /Subtype /TrueType /BaseFont /Verdana >>")}, 0x80, {0x20AC}, 0.5, "Euro"},
        {"unknown subtype: Standard", {Body(1, "<< /Subtype /Foo /BaseFont /Bar >>")}, 0x27, {0x2019},
         0.333, "quoteright"},
        {"Symbol's own encoding", {Body(1, "<< /Subtype /Type1 /BaseFont /Symbol >>")}, 0x61, {0x3B1},
         0.631, "alpha"},
        // Encoding dictionaries and /Differences.
        {"BaseEncoding and Differences by reference",
         {Body(1, helvetica + "/Encoding 2 0 R >>"),
          Body(2, "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C 200 /Euro] >>")},
         66, {0x43}, 0.722, "C"},
        {"Differences continue after a name",
         {Body(1, helvetica + "/Encoding << /Differences [65 /B /C 200 /Euro] >> >>")}, 200,
         {0x20AC}, 0.556, "Euro"},
        {"Differences base defaults to the font's",
         {Body(1, helvetica + "/Encoding << /Differences [65 /B] >> >>")}, 0x27, {0x2019}, 0.222,
         "quoteright"},
        {"negative codes store nothing",
         {Body(1, helvetica + "/Encoding << /Differences [-1 /A -300 /B 65 /C] >> >>")}, 65, {0x43},
         0.722, "C"},
        {"negative codes leave code 0 alone",
         {Body(1, helvetica + "/Encoding << /Differences [-1 /A] >> >>")}, 0, {}, 0.0, nullptr},
        {"codes above 255 store nothing but advance",
         {Body(1, helvetica + "/Encoding << /Differences [255 /A /B] >> >>")}, 255, {0x41}, 0.667,
         "A"},
        {"huge code", {Body(1, helvetica + "/Encoding << /Differences [" + huge + " /A /B] >> >>")},
         0x41, {0x41}, 0.667, "A"},
        {"Differences array by reference",
         {Body(1, helvetica + "/Encoding << /Differences 3 0 R >> >>"), Body(3, "[66 /Euro]")}, 66,
         {0x20AC}, 0.556, "Euro"},
        {"Differences element by reference",
         {Body(1, helvetica + "/Encoding << /Differences [66 4 0 R] >> >>"), Body(4, "/Euro")}, 66,
         {0x20AC}, 0.556, "Euro"},
        {"code 0 is a code like any other",
         {Body(1, type1Foo + "/FirstChar 0 /Widths [400] /Encoding << /Differences [0 /A] >> >>")}, 0,
         {0x41}, 0.4, "A"},
        {"glyph name outside the glyph list",
         {Body(1, helvetica + "/Encoding << /Differences [65 /g123] >> >>")}, 65, {}, 0.0, "g123"},
        // Standard-14 names and substitutes.
        {"alias: Arial,Bold is Helvetica-Bold", {Body(1, "<< /Subtype /TrueType /BaseFont /Arial,Bold >>")},
         0x41, {0x41}, 0.722, "A"},
        {"substitute: serif italic", {Body(1, type1Foo + "/FontDescriptor 2 0 R >>"),
                                      Body(2, "<< /Flags 66 >>")}, 0x41, {0x41}, 0.611, "A"},
        {"substitute: no descriptor counts as serif", {Body(1, type1Foo + ">>")}, 0x41, {0x41}, 0.722,
         "A"},
        {"substitute: fixed pitch", {Body(1, type1Foo + "/FontDescriptor << /Flags 1 >> >>")}, 0x41,
         {0x41}, 0.6, "A"},
        {"substitute: sans serif", {Body(1, type1Foo + "/FontDescriptor << /Flags 32 >> >>")}, 0x20,
         {0x20}, 0.278, "space"},
        // /Widths.
        {"Widths from FirstChar",
         {Body(1, type1Foo + "/FirstChar 32 /LastChar 34 /Widths [250 300 350] "
                             "/FontDescriptor << /MissingWidth 100 >> >>")},
         33, {0x21}, 0.3, "exclam"},
        {"code before FirstChar has the missing width",
         {Body(1, type1Foo + "/FirstChar 32 /LastChar 34 /Widths [250 300 350] "
                             "/FontDescriptor << /MissingWidth 100 >> >>")},
         31, {}, 0.1, nullptr},
        {"code after LastChar has the missing width",
         {Body(1, type1Foo + "/FirstChar 32 /LastChar 34 /Widths [250 300 350] "
                             "/FontDescriptor << /MissingWidth 100 >> >>")},
         35, {0x23}, 0.1, "numbersign"},
        {"LastChar cut to the array", {Body(1, type1Foo + "/FirstChar 32 /LastChar 40 /Widths [250 300] >>")},
         34, {0x22}, 0.0, "quotedbl"},
        {"Widths and FirstChar by reference",
         {Body(1, type1Foo + "/FirstChar 5 0 R /LastChar 66 /Widths 6 0 R >>"), Body(5, "65"),
          Body(6, "[500 600]")},
         66, {0x42}, 0.6, "B"},
        {"Widths element by reference",
         {Body(1, type1Foo + "/FirstChar 65 /Widths [7 0 R] >>"), Body(7, "700")}, 65, {0x41}, 0.7,
         "A"},
        {"Widths element of another type", {Body(1, type1Foo + "/FirstChar 65 /Widths [/x 5] >>")}, 65,
         {0x41}, 0.0, "A"},
        {"FirstChar 300 read as 0", {Body(1, type1Foo + "/FirstChar 300 /Widths [111 222] >>")}, 1, {},
         0.222, nullptr},
        {"negative LastChar read as 255",
         {Body(1, type1Foo + "/FirstChar 254 /LastChar -5 /Widths [111 222] >>")}, 255, {}, 0.222,
         nullptr},
        {"standard font with Widths uses them", {Body(1, helvetica + "/FirstChar 65 /Widths [999] >>")},
         65, {0x41}, 0.999, "A"},
        {"Type 3 widths scale with the font matrix",
         {Body(1, "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 0 /Widths [50] "
                  "/Encoding << /Differences [0 /A] >> /CharProcs << >> >>")},
         0, {0x41}, 0.5, "A"},
        {"non-finite widths become 0",
         {Body(1, "<< /Subtype /Type3 /FontMatrix [" + huge + " 0 0 1 0 0] /FirstChar 0 /Widths [" +
                      huge + "] >>")},
         0, {}, 0.0, nullptr},
        // ToUnicode.
        {"ToUnicode overrides glyph names",
         {Body(1, helvetica + "/ToUnicode 8 0 R >>"),
          Stream(8, "<< >>", "1 beginbfchar <41> <0062> endbfchar")},
         0x41, {0x62}, 0.667, "A"},
        {"ToUnicode keeps other glyph names",
         {Body(1, helvetica + "/ToUnicode 8 0 R >>"),
          Stream(8, "<< >>", "1 beginbfchar <41> <0062> endbfchar")},
         0x42, {0x42}, 0.667, "B"},
        {"compressed ToUnicode",
         {Body(1, helvetica + "/ToUnicode 8 0 R >>"),
          Flate(8, "", "beginbfrange <41> <42> <00660066> endbfrange")},
         0x42, {0x66, 0x67}, 0.667, "B"},
        {"ToUnicode that is no stream is ignored", {Body(1, helvetica + "/ToUnicode /Identity-H >>")},
         0x41, {0x41}, 0.667, "A"},
        // Built-in encodings of embedded programs.
        {"Type 1 program's encoding",
         {Body(1, embedded + ">>"), Body(2, descriptor + "/FontFile 3 0 R >>"),
          Stream(3, "<< >>", kType1Program)},
         1, {0xC5}, 0.667, "Aring"},
        {"Type 1 program: codes it leaves out have no glyph",
         {Body(1, embedded + ">>"), Body(2, descriptor + "/FontFile 3 0 R >>"),
          Stream(3, "<< >>", kType1Program)},
         0x42, {}, 0.0, nullptr},
        {"Type 1 program: a negative code stores nothing",
         {Body(1, embedded + ">>"), Body(2, descriptor + "/FontFile 3 0 R >>"),
          Stream(3, "<< >>", kType1Program)},
         65, {0x43}, 0.722, "C"},
        {"named encoding wins over the program's",
         {Body(1, embedded + "/Encoding /WinAnsiEncoding >>"),
          Body(2, descriptor + "/FontFile 3 0 R >>"), Stream(3, "<< >>", kType1Program)},
         0x27, {0x27}, 0.191, "quotesingle"},
        {"Differences apply over the program's encoding",
         {Body(1, embedded + "/Encoding << /Differences [1 /Euro] >> >>"),
          Body(2, descriptor + "/FontFile 3 0 R >>"), Flate(3, "", kType1Program)},
         1, {0x20AC}, 0.556, "Euro"},
        {"program without line ends: fallback encoding",
         {Body(1, embedded + ">>"), Body(2, descriptor + "/FontFile 3 0 R >>"),
          Stream(3, "<< >>", "/FontName /Prog def /Encoding 256 array dup 1 /Aring put")},
         0x27, {0x2019}, 0.222, "quoteright"},
        {"compact program's encoding",
         {Body(1, embedded + ">>"), Body(2, descriptor + "/FontFile3 3 0 R >>"),
          Stream(3, "<< /Subtype /Type1C >>", CffWithCustomEncoding())},
         0x61, {0x20}, 0.278, "space"},
        {"compact program's gaps filled from Standard",
         {Body(1, embedded + ">>"), Body(2, descriptor + "/FontFile3 3 0 R >>"),
          Flate(3, "/Subtype /Type1C", CffWithCustomEncoding())},
         0x27, {0x2019}, 0.222, "quoteright"},
        {"Type1C subtype with a compact program",
         {Body(1, "<< /Subtype /Type1C /BaseFont /Foo /FontDescriptor 2 0 R >>"),
          Body(2, descriptor + "/FontFile3 3 0 R >>"),
          Stream(3, "<< /Subtype /Type1C >>", CffWithCustomEncoding())},
         0x62, {0x21}, 0.278, "exclam"},
    };
    // Encoding traces: /Differences [65 /B /C 200 /Euro] names 65 B, 66 C and 200 Euro, since each
    // name takes the code after the previous one. A negative start such as -1 or -300 stores its
    // names nowhere, so [-1 /A] leaves code 0 unnamed. [255 /A /B] names 255 A and drops B at 256.
    // A 400-digit start, clamped to DBL_MAX, stores nothing. In the Type 1 program, dup 1 /Aring
    // and dup 65 /C take effect but dup -1 /A does not.
    for (const SimpleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document per case keeps the objects of one case out of the next.
        CFakeDocument doc;
        AddAll(doc, c.objects);
        std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
        // Every case, including unknown subtypes and unknown encoding names, must still build a
        // usable font that is not a CID font.
        ASSERT_TRUE(font->IsOk());
        EXPECT_FALSE(font->IsCIDFont());
        // A single byte, so a simple font must report exactly one byte used and the byte itself as
        // the code.
        const Decoded d = Next(*font, Code(c.code));
        EXPECT_EQ(d.used, 1);
        EXPECT_EQ(d.code, static_cast<uint32_t>(c.code));
        EXPECT_EQ(d.unicode, c.unicode);
        EXPECT_NEAR(d.dx, c.width, 1e-9);
        // Exact equality ties GetWidth to the advance GetNextChar reported, so both must give the
        // same width for a code.
        EXPECT_EQ(font->GetWidth(static_cast<uint32_t>(c.code)), d.dx);
        // A null glyph marks a code the encoding leaves unnamed, and GetCharName must then return
        // null rather than an empty name.
        if (c.glyph == nullptr) {
            EXPECT_EQ(font->GetCharName(static_cast<uint32_t>(c.code)), nullptr);
        } else {
            ASSERT_NE(font->GetCharName(static_cast<uint32_t>(c.code)), nullptr);
            EXPECT_STREQ(font->GetCharName(static_cast<uint32_t>(c.code)), c.glyph);
        }
    }
}

// An embedded Type 1 program stored compressed under /FontFile: the font takes its name and its
// encoding from the program once the stream is decoded.
TEST(SimpleFont, EmbeddedProgramFacts) {
    CFakeDocument doc;
    AddAll(doc, {Body(1, "<< /Subtype /Type1 /BaseFont /ABCDEF+Foo /FontDescriptor 2 0 R >>"),
                 Body(2, "<< /FontName /ABCDEF+Foo /FontFile 3 0 R >>"),
                 Flate(3, "", kType1Program)});
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    auto* simple = dynamic_cast<CPdf8BitFont*>(font.get());
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(font->GetFontType(), kFontType1);
    EXPECT_EQ(font->GetEmbeddedFontName(), "Prog");  // the program's name wins
    // The embedded object number is that of the program stream, 3, not that of the font or the
    // descriptor.
    EXPECT_EQ(font->GetEmbeddedFontObjNum(), 3);
    EXPECT_TRUE(simple->IsEncodingFromFontProgram());
    // Entry 1 comes from the program's dup 1 /Aring put. The program never sets entry 2, so the
    // font does not own it.
    EXPECT_TRUE(simple->IsEncodingEntryOwned(1));
    EXPECT_FALSE(simple->IsEncodingEntryOwned(2));
    // The program was decoded once, in place.
    EXPECT_TRUE(doc.Stream(3)->IsDecoded());
    // A second font built over the same document reads the stream that is already decoded and must
    // still find the name Prog.
    EXPECT_EQ(doc.MakeFont(1)->GetEmbeddedFontName(), "Prog");

    // A CFF program under /FontFile3 with /Subtype /Type1C makes the font type kFontType1C even
    // though the font dictionary says Type1.
    CFakeDocument cff;
    AddAll(cff, {Body(1, "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>"),
                 Body(2, "<< /FontFile3 3 0 R >>"),
                 Stream(3, "<< /Subtype /Type1C >>", CffWithCustomEncoding())});
    font = cff.MakeFont(1);
    EXPECT_EQ(font->GetFontType(), kFontType1C);
    EXPECT_EQ(font->GetEmbeddedFontName(), "CffProg");
    EXPECT_TRUE(dynamic_cast<CPdf8BitFont*>(font.get())->IsEncodingFromFontProgram());
}

// Names and descriptor metrics of a font that has no embedded program.
TEST(SimpleFont, FontFields) {
    CFakeDocument doc;
    AddAll(doc, {Body(1, "<< /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /MacRomanEncoding "
                         "/FontDescriptor << /Flags 32 /Ascent 900 /Descent 250 /FontBBox [1 2 3 4] "
                         "/FontName /Arial-BoldMT >> >>")});
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    // A font made from object 1 reports F1 as its resource name and 1 as its object number.
    EXPECT_EQ(font->GetResourceName(), "F1");
    EXPECT_EQ(font->GetObjNum(), 1);
    EXPECT_EQ(font->GetFontType(), kFontTrueType);
    // Arial,Bold is an alias, so the base name becomes Helvetica-Bold while
    // GetOriginalBaseFontName keeps the text as written.
    EXPECT_EQ(font->GetBaseFontName(), "Helvetica-Bold");
    EXPECT_EQ(font->GetOriginalBaseFontName(), "Arial,Bold");
    // Without a program, the embedded name falls back to the descriptor's /FontName and the
    // embedded object number is -1.
    EXPECT_EQ(font->GetEmbeddedFontName(), "Arial-BoldMT");
    EXPECT_EQ(font->GetFlags(), 32);
    EXPECT_EQ(font->GetEmbeddedFontObjNum(), -1);
    // Descriptor values are in thousandths: Ascent 900 gives 0.9, and the FontBBox entry 4 gives
    // 0.004.
    EXPECT_DOUBLE_EQ(font->GetAscent(), 0.9);
    EXPECT_DOUBLE_EQ(font->GetDescent(), -0.25);  // a positive descent is negated
    EXPECT_DOUBLE_EQ(font->GetFontBBox()[3], 0.004);
    auto* simple = dynamic_cast<CPdf8BitFont*>(font.get());
    // /MacRomanEncoding sets the Mac Roman flag and also the base encoding name, which is stored
    // without the slash.
    EXPECT_TRUE(simple->UsesMacRomanEncoding());
    EXPECT_EQ(simple->GetBaseEncodingName(), "MacRomanEncoding");
    // This simple font reports horizontal writing mode 0.
    EXPECT_EQ(font->GetWMode(), 0);
}

// Ascent, descent and the first FontBBox entry under different descriptors.
TEST(SimpleFont, DescriptorMetrics) {
    struct Case {
        const char* name;
        std::string font;
        double ascent;
        double descent;
        double bbox0;
    };
    // Traces: object 2 gives 800 as 0.8, -200 as -0.2 and -10 as -0.01, and the reference in its
    // box does not get the box dropped as /x does. Zero ascent and descent count as absent and
    // keep the defaults 0.95 and -0.35 of a font without metrics. A box of two numbers, or one
    // holding /x, is dropped whole, which leaves Helvetica's own -0.166 or the default 0.
    const Case cases[] = {
        {"standard font's own metrics", "<< /Subtype /Type1 /BaseFont /Times-Roman >>", 0.683, -0.217,
         -0.168},
        {"defaults of an unknown font", "<< /Subtype /Type1 /BaseFont /Foo >>", 0.95, -0.35, 0},
        {"zero ascent and descent keep the defaults",
         "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Ascent 0 /Descent 0 >> >>", 0.95,
         -0.35, 0},
        {"short FontBBox is ignored",
         "<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontBBox [0 0] >> >>", 0.718,
         -0.207, -0.166},
        {"FontBBox with a non-number is ignored",
         "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontBBox [1 2 /x 4] >> >>", 0.95,
         -0.35, 0},
        {"descriptor by reference", "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>", 0.8,
         -0.2, -0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDocument doc;
        doc.Add(1, c.font);
        // Objects 2 and 3 are added in every case, but only the by-reference case points at them.
        doc.Add(2, "<< /Ascent 800 /Descent -200 /FontBBox [-10 -20 30 3 0 R] >>");
        doc.Add(3, "40");
        std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
        EXPECT_NEAR(font->GetAscent(), c.ascent, 1e-12);
        EXPECT_NEAR(font->GetDescent(), c.descent, 1e-12);
        EXPECT_NEAR(font->GetFontBBox()[0], c.bbox0, 1e-12);
    }
}

// A font counts as fixed-width when all its /Widths entries are equal. An empty array has no
// differing entry, so it counts as fixed too.
TEST(SimpleFont, FixedWidthFlag) {
    struct Case {
        const char* widths;
        bool fixed;
    };
    const Case cases[] = {{"[600 600 600]", true}, {"[600 500 600]", false}, {"[]", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widths);
        CFakeDocument doc;
        doc.Add(1, std::string("<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /Widths ") + c.widths +
                       " >>");
        std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
        EXPECT_EQ(dynamic_cast<CPdf8BitFont*>(font.get())->IsFixedWidth(), c.fixed);
    }
}

// A simple font reads each byte as its own code, zero included, and the /Differences entry here
// names code 0 Z.
TEST(SimpleFont, EveryByteIsOneCode) {
    CFakeDocument doc;
    doc.Add(1, "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [0 /Z] >> >>");
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    // The explicit length 4 keeps the zero byte inside the string.
    const std::string bytes("A\0BC", 4);
    std::vector<uint32_t> codes;
    std::string text;
    // pos advances by the bytes each call used, and the ASSERT ends the test if a call uses none,
    // which would otherwise loop forever.
    for (size_t pos = 0; pos < bytes.size();) {
        const Decoded d = Next(*font, bytes.substr(pos));
        ASSERT_EQ(d.used, 1);
        codes.push_back(d.code);
        // Only the first Unicode value is kept and narrowed to a char, which is enough for these
        // ASCII results; '?' would mark a code without one.
        text += static_cast<char>(d.unicode.empty() ? '?' : d.unicode[0]);
        pos += static_cast<size_t>(d.used);
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x41, 0, 0x42, 0x43}));
    EXPECT_EQ(text, "AZBC");
    // Empty input reads nothing and uses 0 bytes.
    EXPECT_EQ(Next(*font, "").used, 0);
}

// Unicode-to-code look-up for a WinAnsi Helvetica whose ToUnicode map sends 0xC0 to the two values
// f and i.
TEST(SimpleFont, ReverseMapping) {
    CFakeDocument doc;
    AddAll(doc, {Body(1, "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                         "/ToUnicode 2 0 R >>"),
                 Stream(2, "<< >>", "beginbfchar <C0> <00660069> endbfchar")});
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    struct Case {
        Values text;
        bool found;
        uint32_t code;
    };
    // The euro sign maps back to WinAnsi code 0x80, and the two-value text f i maps to 0xC0
    // through the ToUnicode entry.
    const Case cases[] = {
        {{0x41}, true, 0x41}, {{0x20AC}, true, 0x80}, {{0x20}, true, 0x20},
        {{0x66, 0x69}, true, 0xC0},  // the ligature entry comes first
        {{0x4E2D}, false, 0},        // not encodable: reported, not code 0
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that the call writes the code even when it fails, and then it
        // writes 0.
        uint32_t code = 99;
        EXPECT_EQ(font->MapUnicodeToCode(c.text.data(), static_cast<int>(c.text.size()), &code), c.found);
        EXPECT_EQ(code, c.code);
    }
}

// Subset fonts: the encoding names glyphs for every code, but only the codes
// /Widths gives a width are in the font. The reverse look-up passes over the
// others (and finds a later code that is drawable).
TEST(SimpleFont, ReverseMappingOffersOnlyCodesWithWidths) {
    // One case: the font of object 1, one character to look up, and whether it is found and at
    // which code.
    struct Case {
        const char* name;
        std::string font;  // object 1; object 2 is a ToUnicode map
        PdfUnicode unicode;
        bool found;
        uint32_t code;
    };
    // A TrueType subset numbering its glyphs from 0 (no /Encoding: WinAnsi
    // names for every code), codes 0-2 in /Widths and the ToUnicode map.
    const std::string subset =
        "<< /Subtype /TrueType /BaseFont /AAAAAA+Sub /FirstChar 0 /LastChar 2 "
        "/Widths [600 700 0] /ToUnicode 2 0 R >>";
    // A subset written with a standard encoding: unused codes get width 0.
    const std::string winAnsi =
        "<< /Subtype /Type1 /BaseFont /BBBBBB+Sub /Encoding /WinAnsiEncoding /FirstChar 65 "
        "/LastChar 70 /Widths [667 0 722 722 0 611] >>";
    // /LastChar beyond the array: the array decides.
    const std::string shortArray =
        "<< /Subtype /Type1 /BaseFont /CCCCCC+Sub /Encoding /WinAnsiEncoding /FirstChar 65 "
        "/LastChar 90 /Widths [667 667] >>";
    // Traces over the map 00 A, 01 Z, 02 Y. In the subset, Z is code 1 with width 700 and is
    // found. Y is code 2 with width 0 and is passed over. B is named by WinAnsi only at 0x42, past
    // /LastChar 2. In winAnsi, C at index 2 has 722 and is found, B at index 1 has 0, Z lies past
    // 70 and '0' lies before 65. In shortArray the two widths cover only 0x41 and 0x42, so B is
    // found and C is not.
    const Case cases[] = {
        {"subset code from the ToUnicode map", subset, 'Z', true, 1},
        {"WinAnsi name of a code past /LastChar", subset, 'B', false, 0},
        {"ToUnicode code whose width is 0", subset, 'Y', false, 0},
        {"code inside the range", winAnsi, 'C', true, 0x43},
        {"code inside the range without a width", winAnsi, 'B', false, 0},
        {"code past /LastChar", winAnsi, 'Z', false, 0},
        {"code before /FirstChar", winAnsi, '0', false, 0},
        {"array shorter than the range", shortArray, 'B', true, 0x42},
        {"range cut to the array", shortArray, 'C', false, 0},
        {"no /Widths: every named code", "<< /Subtype /Type1 /BaseFont /Helvetica >>", 'Z', true,
         0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDocument doc;
        // Object 2 is added in every case, even where the font has no /ToUnicode and never reads
        // it.
        AddAll(doc, {Body(1, c.font),
                     Stream(2, "<< >>",
                            "2 beginbfchar <00> <0041> <01> <005A> endbfchar "
                            "1 beginbfchar <02> <0059> endbfchar")});
        std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
        ASSERT_NE(font, nullptr);
        // The 99 start again shows that a failed look-up still writes code 0.
        uint32_t code = 99;
        EXPECT_EQ(font->MapUnicodeToCode(&c.unicode, 1, &code), c.found);
        EXPECT_EQ(code, c.code);
    }
    // Two codes for one character: the first drawable one wins.
    CFakeDocument doc;
    // WinAnsi names 0x41 A, but its width is 0. The ToUnicode map also gives A to 0x42, which has
    // width 500, so 0x42 is returned.
    AddAll(doc, {Body(1, "<< /Subtype /Type1 /BaseFont /DDDDDD+Sub /Encoding /WinAnsiEncoding "
                         "/FirstChar 65 /LastChar 66 /Widths [0 500] /ToUnicode 2 0 R >>"),
                 Stream(2, "<< >>", "1 beginbfchar <42> <0041> endbfchar")});
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    const PdfUnicode a = 'A';
    uint32_t code = 0;
    EXPECT_TRUE(font->MapUnicodeToCode(&a, 1, &code));
    EXPECT_EQ(code, 0x42u);
}

// A Type 3 font keeps its dictionary of glyph procedures and its resources.
TEST(SimpleFont, Type3KeepsGlyphProcedures) {
    CFakeDocument doc;
    doc.Add(1, "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 750] "
               "/CharProcs << /a 5 0 R >> /Resources << /ProcSet [/PDF] >> >>");
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    auto* simple = dynamic_cast<CPdf8BitFont*>(font.get());
    EXPECT_EQ(font->GetFontType(), kFontType3);
    ASSERT_NE(simple->GetCharProcs(), nullptr);
    // The entry for a is found even though object 5 is never added, so holding the procedures does
    // not need their streams to exist.
    EXPECT_NE(simple->GetCharProcs()->Get("a"), nullptr);
    EXPECT_NE(simple->GetResources(), nullptr);
    // Other fonts read a descriptor box entry of 4 as 0.004, but this Type 3 box is returned as
    // written, and the matrix keeps 0.001.
    EXPECT_DOUBLE_EQ(font->GetFontBBox()[2], 750);
    EXPECT_DOUBLE_EQ(font->GetFontMatrix()[0], 0.001);
}

// GetFontType follows /Subtype: MMType1 counts as Type 1, a string is not a name and gives
// unknown, and a reference to object 2 resolves to /TrueType.
TEST(FontFactory, TypeCodes) {
    struct Case {
        const char* subtype;
        EPdfFontType type;
    };
    const Case cases[] = {
        {"/Type1", kFontType1},     {"/MMType1", kFontType1}, {"/Type1C", kFontType1C},
        {"/Type3", kFontType3},     {"/TrueType", kFontTrueType}, {"/Foo", kFontUnknown},
        {"(Type1)", kFontUnknown},  {"2 0 R", kFontTrueType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        CFakeDocument doc;
        doc.Add(1, std::string("<< /Subtype ") + c.subtype + " /BaseFont /Foo >>");
        // Object 2 is present in every case, but only the 2 0 R case reads it.
        doc.Add(2, "/TrueType");
        EXPECT_EQ(doc.MakeFont(1)->GetFontType(), c.type);
    }
    CFakeDocument none;
    // No /Subtype and a string /BaseFont; the check on the base name below shows the string is not
    // taken as a name.
    none.Add(1, "<< /BaseFont (Helvetica) >>");
    std::unique_ptr<CPdfFont> font = none.MakeFont(1);
    EXPECT_EQ(font->GetFontType(), kFontUnknown);
    EXPECT_EQ(font->GetBaseFontName(), "");  // not a name
}

// Each case must fail with exactly the message shown, as ErrorOf reports it for the font
// construction it runs.
TEST(SimpleFont, ConstructionErrors) {
    struct Case {
        const char* name;
        std::vector<Obj> objects;
        const char* want;
    };
    // Ends the font dictionary with a descriptor in object 2, which each case writes itself.
    const std::string fd = "/FontDescriptor 2 0 R >>";
    // /FontFile must go with Type 1 and /FontFile2 with TrueType, and /FontFile3 needs a /Subtype
    // the code knows; Type1C on TrueType is a mismatch. A /FontFile that resolves to nothing or to
    // a dictionary fails later, in ReadEmbFontFile, and an LZW filter fails when the stream is
    // inflated. A string in /Differences is rejected outright, while an out-of-range code is only
    // skipped.
    const Case cases[] = {
        {"FontFile on a TrueType font",
         {Body(1, "<< /Subtype /TrueType " + fd), Body(2, "<< /FontFile 3 0 R >>"),
          Stream(3, "<< >>", "x")},
         "CPdfFont::ReadFontDescriptor : Mismatch between font type and embedded font file"},
        {"FontFile2 on a Type 1 font",
         {Body(1, "<< /Subtype /Type1 " + fd), Body(2, "<< /FontFile2 3 0 R >>"),
          Stream(3, "<< >>", "x")},
         "CPdfFont::ReadFontDescriptor : Mismatch between font type and embedded font file"},
        {"FontFile3 Type1C on a TrueType font",
         {Body(1, "<< /Subtype /TrueType " + fd), Body(2, "<< /FontFile3 3 0 R >>"),
          Stream(3, "<< /Subtype /Type1C >>", "x")},
         "CPdfFont::ReadFontDescriptor : Mismatch between font type and embedded font file"},
        {"FontFile3 OpenType",
         {Body(1, "<< /Subtype /Type1 " + fd), Body(2, "<< /FontFile3 3 0 R >>"),
          Stream(3, "<< /Subtype /OpenType >>", "x")},
         "CPdfFont::ReadFontDescriptor : Unknown embedded font type"},
        {"FontFile3 without subtype",
         {Body(1, "<< /Subtype /Type1 " + fd), Body(2, "<< /FontFile3 3 0 R >>"),
          Stream(3, "<< >>", "x")},
         "CPdfFont::ReadFontDescriptor : Unknown embedded font type"},
        {"FontFile pointing nowhere",
         {Body(1, "<< /Subtype /Type1 " + fd), Body(2, "<< /FontFile 9 0 R >>")},
         "CPdfFont::ReadEmbFontFile : Unknown embedded font type"},
        {"FontFile that is no stream",
         {Body(1, "<< /Subtype /Type1 " + fd), Body(2, "<< /FontFile 3 0 R >>"), Body(3, "<< >>")},
         "CPdfFont::ReadEmbFontFile : Unknown embedded font type"},
        {"FontFile with an unsupported filter",
         {Body(1, "<< /Subtype /Type1 " + fd), Body(2, "<< /FontFile 3 0 R >>"),
          Stream(3, "<< /Filter /LZWDecode >>", "x")},
         "CPdfStream::Inflate() : Unsupported filter"},
        {"Differences with a string",
         {Body(1, "<< /Subtype /Type1 /Encoding << /Differences [65 (A)] >> >>")},
         "CPdf8BitFont : Wrong type in font encoding resource differences"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDocument doc;
        AddAll(doc, c.objects);
        // The lambda captures doc by reference, so the font is built inside ErrorOf.
        EXPECT_EQ(ErrorOf([&] { doc.MakeFont(1); }), c.want);
    }
}

// ---- Type 0 fonts ---------------------------------------------------------------------

const char* const kToUnicode16 =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "2 beginbfchar <0001> <0041> <0002> <0042> endbfchar\n"
    "2 beginbfrange <000A> <000C> <0061> <0020> <007E> <0020> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A Type 0 font: object 1 the font, 2 the descendant, 3 CIDSystemInfo, 4 ToUnicode.
std::vector<Obj> Type0(const std::string& fontExtra, const std::string& descendantExtra,
                       const std::string& ordering = "Identity") {
    // Object 4 is added whatever fontExtra says, and each case chooses whether the font points at
    // it with /ToUnicode. Its map sends 0001 to A and 0002 to B, 000A through 000C to a, b and c,
    // and 0020 through 007E each to itself.
    return {Body(1, "<< /Type /Font /Subtype /Type0 /BaseFont /ABC+Foo /DescendantFonts [2 0 R] " +
                        fontExtra + " >>"),
            Body(2, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo 3 0 R " + descendantExtra +
                        " >>"),
            Body(3, "<< /Registry (Adobe) /Ordering (" + ordering + ") /Supplement 0 >>"),
            Stream(4, "<< >>", kToUnicode16)};
}

// An Identity-H font reads two bytes per code, uses the code as the CID for widths, and takes text
// from the ToUnicode map.
TEST(CIDFont, CodesWidthsAndText) {
    CFakeDocument doc;
    AddAll(doc, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", "/DW 300 /W [1 [500 600] 10 20 700]"));
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    ASSERT_TRUE(font->IsOk());
    EXPECT_TRUE(font->IsCIDFont());
    // CID fonts have no glyph names, so GetCharName returns null.
    EXPECT_EQ(font->GetCharName(1), nullptr);
    struct Case {
        std::string bytes;
        int used;
        uint32_t code;
        Values unicode;
        double width;
    };
    // /W [1 [500 600] 10 20 700] gives CID 1 0.5, CID 2 0.6 and CIDs 10 to 20 0.7; every other CID
    // takes /DW 300, which is 0.3. Code 0x0B reads b from the range starting at 000A, and 0x41
    // reads A from the identity range. A single byte 0x41 becomes the high half of a code with a
    // zero low byte, 0x4100, and only 1 byte is used.
    const Case cases[] = {
        {std::string("\x00\x01", 2), 2, 1, {0x41}, 0.5},
        {std::string("\x00\x02", 2), 2, 2, {0x42}, 0.6},
        {std::string("\x00\x0B", 2), 2, 0x0B, {0x62}, 0.7},
        {std::string("\x00\x14", 2), 2, 0x14, {}, 0.7},      // last CID of a range
        {std::string("\x00\x15", 2), 2, 0x15, {}, 0.3},      // past every range: DW
        {std::string("\x00\x03", 2), 2, 3, {}, 0.3},         // between ranges
        {std::string("\x00\x00", 2), 2, 0, {}, 0.3},         // below every range
        {std::string("\x4E\x2D", 2), 2, 0x4E2D, {}, 0.3},
        {std::string("\x00\x41\x00\x42", 4), 2, 0x41, {0x41}, 0.3},  // literal form: byte pairs
        {std::string("\x41", 1), 1, 0x4100, {}, 0.3},         // lone last byte, never read past
        {std::string(), 0, 0, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        const Decoded d = Next(*font, c.bytes);
        EXPECT_EQ(d.used, c.used);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.unicode, c.unicode);
        EXPECT_DOUBLE_EQ(d.dx, c.width);
    }
    // A literal string "(\000A\000B)" is two codes, 0x41 and 0x42.
    const std::string literal("\0A\0B", 4);
    // The second call starts after the 2 bytes the first call used.
    const Decoded first = Next(*font, literal);
    const Decoded second = Next(*font, literal.substr(static_cast<size_t>(first.used)));
    EXPECT_EQ(first.code, 0x41u);
    EXPECT_EQ(second.code, 0x42u);
    EXPECT_EQ(second.unicode, Values{0x42});
}

// Only CIDs inside a width range take its width; all others, up to 0xFFFFFFFF, fall back to the
// default width.
TEST(CIDFont, WidthLookupStaysInsideItsRanges) {
    CFakeDocument doc;
    AddAll(doc, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", "/W [0 [500]]"));
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    EXPECT_DOUBLE_EQ(font->GetWidth(0), 0.5);
    // With no /DW the default width is 1000 units, which reads as 1.0.
    EXPECT_DOUBLE_EQ(font->GetWidth(0x4E2D), 1.0);  // the default width without /DW
    EXPECT_DOUBLE_EQ(font->GetWidth(0xFFFFFFFFu), 1.0);

    CFakeDocument empty;
    AddAll(empty, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", "/DW 250"));
    // A /DW without /W applies to every CID, so 250 gives 0.25.
    EXPECT_DOUBLE_EQ(empty.MakeFont(1)->GetWidth(7), 0.25);
}

// Shapes of /W, each read against object 5 [3 3 700], object 6 [700 800] and object 7 holding 9.
TEST(CIDFont, WidthArrays) {
    struct Case {
        const char* name;
        std::string w;
        uint32_t cid;
        double width;
    };
    // [20 30 900 1 [500]] lists its ranges out of order, and both are still found. [2 6 0 R] gives
    // CID 2 700 and CID 3 800. [7 0 R [400]] starts its list at CID 9. In [1 10 100 5 [200]], CID
    // 5 lies in both ranges, and the range starting at 5 wins with 0.2. An empty /W leaves the
    // default 1.0.
    const Case cases[] = {
        {"ranges are sorted", "[20 30 900 1 [500]]", 25, 0.9},
        {"sorted: first range", "[20 30 900 1 [500]]", 1, 0.5},
        {"W by reference", "5 0 R", 3, 0.7},
        {"inner array by reference", "[2 6 0 R]", 3, 0.8},
        {"CID by reference", "[7 0 R [400]]", 9, 0.4},
        {"real CIDs and widths", "[1.0 [450.5]]", 1, 0.4505},
        {"overlapping ranges: the later start wins", "[1 10 100 5 [200]]", 5, 0.2},
        {"empty W", "[]", 5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDocument doc;
        AddAll(doc, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", "/W " + c.w));
        doc.Add(5, "[3 3 700]");
        doc.Add(6, "[700 800]");
        doc.Add(7, "9");
        std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
        EXPECT_NEAR(font->GetWidth(c.cid), c.width, 1e-12);
    }
}

// /DW2 and /W2 as read for an Identity-V font; like widths, the values are in thousandths.
TEST(CIDFont, VerticalMetrics) {
    CFakeDocument doc;
    AddAll(doc, Type0("/Encoding /Identity-V /ToUnicode 4 0 R",
                      "/DW2 [900 -1100] /W2 [1 [-1000 500 880] 5 6 -900 400 800]"));
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    auto* cid = dynamic_cast<CPdfCIDFont*>(font.get());
    // Identity-V selects the vertical CMap, yet GetWMode still reports 0 for this font.
    EXPECT_EQ(cid->GetCMap(), kCMapIdentityV);
    EXPECT_EQ(font->GetWMode(), 0);
    EXPECT_DOUBLE_EQ(cid->GetDefaultVOrigin(), 0.9);
    EXPECT_DOUBLE_EQ(cid->GetDefaultHeight(), -1.1);
    // /W2 [1 [-1000 500 880] 5 6 -900 400 800] gives two ranges. The list form makes CID 1 one
    // entry with height -1.0, vx 0.5 and vy 0.88, and the range form covers 5 to 6 with height
    // -0.9, vx 0.4 and vy 0.8.
    ASSERT_EQ(cid->GetVerticalRanges().size(), 2u);
    EXPECT_EQ(cid->GetVerticalRanges()[0].first, 1);
    EXPECT_DOUBLE_EQ(cid->GetVerticalRanges()[0].height, -1.0);
    EXPECT_DOUBLE_EQ(cid->GetVerticalRanges()[0].vy, 0.88);
    EXPECT_EQ(cid->GetVerticalRanges()[1].last, 6);
    EXPECT_DOUBLE_EQ(cid->GetVerticalRanges()[1].vx, 0.4);

    // A short /DW2 keeps the defaults.
    CFakeDocument shortDw2;
    AddAll(shortDw2, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", "/DW2 [880]"));
    font = shortDw2.MakeFont(1);
    cid = dynamic_cast<CPdfCIDFont*>(font.get());
    // 0.88 and -1.0 are the same values as the PDF default /DW2 [880 -1000].
    EXPECT_DOUBLE_EQ(cid->GetDefaultVOrigin(), 0.88);
    EXPECT_DOUBLE_EQ(cid->GetDefaultHeight(), -1.0);
    EXPECT_EQ(cid->GetCMap(), kCMapIdentityH);
}

// Which collections and CIDToGIDMap entries a font accepts, and the CMap, glyph map and font type
// it ends up with.
TEST(CIDFont, CollectionsCMapsAndGlyphMaps) {
    struct Case {
        const char* name;
        std::vector<Obj> objects;
        EPdfCMap cmap;
        std::vector<uint16_t> gids;
        EPdfFontType type;
    };
    // A CIDFontType0 descendant with a CFF program under /FontFile3. Its /CIDToGIDMap /Junk would
    // be rejected on a CIDFontType2, as the error cases show, but here it is never read.
    std::vector<Obj> cidType0 = Type0("/Encoding /Identity /ToUnicode 4 0 R", "/FontDescriptor 5 0 R");
    cidType0[1] = Body(2, "<< /Subtype /CIDFontType0 /CIDSystemInfo 3 0 R /FontDescriptor 5 0 R "
                          "/CIDToGIDMap /Junk >>");
    cidType0.push_back(Body(5, "<< /FontFile3 6 0 R >>"));
    cidType0.push_back(Stream(6, "<< /Subtype /CIDFontType0C >>", "x"));
    std::vector<Obj> withMap = Type0("/Encoding /Identity-H", "/CIDToGIDMap 7 0 R");
    // The five bytes are read as big-endian 16-bit entries, giving 5 and 256; the fifth byte has
    // no partner and is dropped.
    withMap.push_back(Stream(7, "<< >>", std::string("\x00\x05\x01\x00\x07", 5)));
    // Without /ToUnicode, only the Adobe Identity and UCS collections are accepted; Japan1 needs
    // the map. An Identity glyph map leaves the GID vector empty.
    const Case cases[] = {
        {"Adobe-Identity without ToUnicode", Type0("/Encoding /Identity-H", ""), kCMapIdentityH, {},
         kFontCIDType2},
        {"Adobe-UCS without ToUnicode", Type0("/Encoding /Identity-H", "", "UCS"), kCMapIdentityH, {},
         kFontCIDType2},
        {"any collection with ToUnicode", Type0("/Encoding /Identity-V /ToUnicode 4 0 R", "", "Japan1"),
         kCMapIdentityV, {}, kFontCIDType2},
        {"CIDToGIDMap Identity", Type0("/Encoding /Identity-H", "/CIDToGIDMap /Identity"),
         kCMapIdentityH, {}, kFontCIDType2},
        {"CIDToGIDMap stream, odd byte dropped", withMap, kCMapIdentityH, {5, 256}, kFontCIDType2},
        {"CIDFontType0 with a compact program; its CIDToGIDMap is not read", cidType0, kCMapIdentityH,
         {}, kFontCIDType0C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDocument doc;
        AddAll(doc, c.objects);
        std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
        auto* cid = dynamic_cast<CPdfCIDFont*>(font.get());
        ASSERT_NE(cid, nullptr);
        EXPECT_TRUE(font->IsOk());
        EXPECT_EQ(cid->GetCMap(), c.cmap);
        EXPECT_EQ(cid->GetCIDToGIDMap(), c.gids);
        EXPECT_EQ(font->GetFontType(), c.type);
    }
}

// Reverse look-up for a CID font goes through the ToUnicode map: B is code 2, and a character
// missing from the map fails and sets code 0.
TEST(CIDFont, ReverseMapping) {
    CFakeDocument doc;
    AddAll(doc, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", ""));
    std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
    const PdfUnicode b = 0x42;
    const PdfUnicode han = 0x4E2D;
    uint32_t code = 99;
    EXPECT_TRUE(font->MapUnicodeToCode(&b, 1, &code));
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(font->MapUnicodeToCode(&han, 1, &code));
    EXPECT_EQ(code, 0u);

    // Without a ToUnicode map nothing maps back, and decoding gives no text even for an Identity
    // ordering.
    CFakeDocument noMap;
    AddAll(noMap, Type0("/Encoding /Identity-H", ""));
    font = noMap.MakeFont(1);
    EXPECT_FALSE(font->MapUnicodeToCode(&b, 1, &code));
    EXPECT_EQ(Next(*font, std::string("\x00\x42", 2)).unicode, Values{});
}

// Each Type 0 case must fail with the message shown; the helper lambdas swap the font or the
// descendant of an otherwise valid font.
TEST(CIDFont, ConstructionErrors) {
    struct Case {
        const char* name;
        std::vector<Obj> objects;
        const char* want;
    };
    const std::string ok = "/Encoding /Identity-H /ToUnicode 4 0 R";
    // Replaces object 2, the descendant, and keeps the font dictionary that points at it.
    auto withDescendant = [&](const std::string& descendant) {
        std::vector<Obj> objects = Type0(ok, "");
        objects[1] = Body(2, descendant);
        return objects;
    };
    auto withFont = [&](const std::string& font) {
        std::vector<Obj> objects = Type0(ok, "");
        objects[0] = Body(1, font);
        return objects;
    };
    // A /DescendantFonts reference to a dictionary gets the same message as a missing entry. An
    // array whose first element is the stream object 4 is a bad descendant. Japan1 without
    // ToUnicode fails as an unknown collection, and with ToUnicode the named CMap file must exist.
    // A stream as /Encoding is refused. In /W, a CID needs either a list or a range end and a
    // width, all numbers; /W2 needs triples in a list and five numbers for a range.
    const Case cases[] = {
        {"no DescendantFonts", withFont("<< /Subtype /Type0 /Encoding /Identity-H >>"),
         "CPdfCIDFont : Missing DescendantFonts entry in type 0 font"},
        {"DescendantFonts not an array",
         withFont("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 2 0 R >>"),
         "CPdfCIDFont : Missing DescendantFonts entry in type 0 font"},
        {"empty DescendantFonts",
         withFont("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>"),
         "CPdfCIDFont : Bad descendant font in type 0 font"},
        {"descendant not a dictionary",
         withFont("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R 2 0 R] >>"),
         "CPdfCIDFont : Bad descendant font in type 0 font"},
        {"descendant without Subtype", withDescendant("<< /CIDSystemInfo 3 0 R >>"),
         "CPdfCIDFont : Missing Subtype entry in type 0 descendant font"},
        {"unknown descendant subtype", withDescendant("<< /Subtype /CIDFontType3 >>"),
         "CPdfCIDFont : Unknown type 0 descendant font type"},
        {"no CIDSystemInfo", withDescendant("<< /Subtype /CIDFontType2 >>"),
         "CPdfCIDFont : Missing CIDSystemInfo dictionary in type 0 descendant font"},
        {"Registry not a string",
         withDescendant("<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry /Adobe /Ordering (I) >> >>"),
         "CPdfCIDFont : Invalid CIDSystemInfo dictionary in type 0 descendant font"},
        {"unknown collection without ToUnicode", Type0("/Encoding /Identity-H", "", "Japan1"),
         "CPdfCIDFont : Unknown character collection"},
        {"a CMap that does not exist",
         Type0("/Encoding /UniJIS-UCS2-H /ToUnicode 4 0 R", "", "Japan1"),
         "CMap::parse : Couldn't find 'UniJIS-UCS2-H' CMap file for 'Adobe-Japan1' collection"},
        {"no Encoding", Type0("/ToUnicode 4 0 R", ""),
         "CPdfCIDFont : Missing or invalid Encoding entry in Type 0 font"},
        {"embedded CMap stream", Type0("/Encoding 4 0 R /ToUnicode 4 0 R", ""),
         "CPdfCIDFont : Missing or invalid Encoding entry in Type 0 font"},
        {"CIDToGIDMap of another kind", Type0(ok, "/CIDToGIDMap /Foo"),
         "CPdfCIDFont : Invalid CIDToGIDMap entry in CID font"},
        {"W: a lone CID", Type0(ok, "/W [1]"), "CPdfCIDFont : Bad widths array in type 0 font"},
        {"W: range without width", Type0(ok, "/W [1 2]"), "CPdfCIDFont : Bad widths array in type 0 font"},
        {"W: width not a number", Type0(ok, "/W [1 2 (x)]"),
         "CPdfCIDFont : Bad widths array in type 0 font"},
        {"W: CID not a number", Type0(ok, "/W [/A [1]]"), "CPdfCIDFont : Bad widths array in type 0 font"},
        {"W: list element not a number", Type0(ok, "/W [1 [500 /x]]"),
         "CPdfCIDFont : Bad widths array in type 0 font"},
        {"W2: incomplete triple", Type0(ok, "/W2 [1 [1 2]]"),
         "CPdfCIDFont : Bad widths (W2) array in type 0 font"},
        {"W2: short range", Type0(ok, "/W2 [1 2 3 4]"),
         "CPdfCIDFont : Bad widths (W2) array in type 0 font"},
        {"descriptor with a Type 1 program", Type0(ok, "/FontDescriptor << /FontFile 4 0 R >>"),
         "CPdfFont::ReadFontDescriptor : Mismatch between font type and embedded font file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDocument doc;
        AddAll(doc, c.objects);
        EXPECT_EQ(ErrorOf([&] { doc.MakeFont(1); }), c.want);
    }
}

// The codes of shown strings, as text extraction reads them: CID strings two
// bytes per code in either form, 8-bit strings every byte.
TEST(ShownStringCodes, ByFontKind) {
    CFakeDocument doc;
    AddAll(doc, Type0("/Encoding /Identity-H /ToUnicode 4 0 R", ""));
    doc.Add(9, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
    std::unique_ptr<CPdfFont> cid = doc.MakeFont(1);
    std::unique_ptr<CPdfFont> simple = doc.MakeFont(9);
    using Codes = std::vector<uint32_t>;
    struct Case {
        const char* name;
        const CPdfFont* font;
        std::string operand;  // as written in a content stream
        Codes want;
    };
    // Odd hex digits are padded with 0 on the right, so <0041004> gives 0041 and 0040, <00414>
    // gives 0041 and 4000, and the 8-bit <414> gives 41 and 40. A CID string with an odd byte
    // reads its last byte as a high half, 0x4200.
    const Case cases[] = {
        {"CID literal form: big-endian byte pairs", cid.get(), "(\\000A\\000B)", {0x41, 0x42}},
        {"CID hex form", cid.get(), "<00410042>", {0x41, 0x42}},
        {"CID hex form with white space", cid.get(), "<0041 00 42>", {0x41, 0x42}},
        {"CID hex: trailing three digits padded on the right", cid.get(), "<0041004>", {0x41, 0x0040}},
        {"CID hex: trailing digit padded on the right", cid.get(), "<00414>", {0x41, 0x4000}},
        {"CID literal form with an odd byte", cid.get(), "(\\000AB)", {0x41, 0x4200}},
        {"CID empty string", cid.get(), "()", {}},
        {"8-bit: NUL is a code", simple.get(), "(A\\000BC)", {0x41, 0, 0x42, 0x43}},
        {"8-bit: string starting with NUL", simple.get(), "<00410042>", {0, 0x41, 0, 0x42}},
        {"8-bit hex with odd digits", simple.get(), "<414>", {0x41, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t consumed = 0;
        // consumed reports how many operand bytes were parsed; the test does not check it.
        std::unique_ptr<CPdfString> string(CPdfString::ParseFromBuf(
            reinterpret_cast<const unsigned char*>(c.operand.data()), c.operand.size(), consumed));
        const Codes codes = GetShownStringCodes(*c.font, *string);
        EXPECT_EQ(codes, c.want);
        // GetNextChar over the same bytes gives the same codes.
        const std::string bytes = string->GetBytes();
        Codes decoded;
        // Walks the bytes by what each call used; ASSERT_GT ends the case if a call uses nothing,
        // which would otherwise loop forever.
        for (size_t pos = 0; pos < bytes.size();) {
            const Decoded d = Next(*c.font, bytes.substr(pos));
            ASSERT_GT(d.used, 0);
            decoded.push_back(d.code);
            pos += static_cast<size_t>(d.used);
        }
        EXPECT_EQ(decoded, c.want);
    }
}

// ---- The collection and reference resolution -------------------------------------------

TEST(FontCollection, SlotsPerEntry) {
    CFakeDocument doc;
    doc.Add(1, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
    doc.Add(2, "[1 2]");
    // Object 3 is itself a reference to object 4, so F5 reaches Courier through two references.
    doc.AddValue(3, new CPdfIndirectRef(4, 0));
    doc.Add(4, "<< /Subtype /Type1 /BaseFont /Courier >>");
    doc.Add(10, "<< /F1 1 0 R /F2 << /Subtype /Type1 /BaseFont /Helvetica >> /F3 9 0 R /F4 2 0 R "
                "/F5 3 0 R /F0 1 0 R >>");
    CPdfFontCollection fonts(&doc, &doc.Dict(10));
    ASSERT_EQ(fonts.GetCount(), 6);
    // Entries in key order: F0 F1 F2 F3 F4 F5.
    const bool present[] = {true, true, false, false, false, true};
    // F0 and F1 both resolve to object 1, and F5 reaches Courier through object 3. F2 (a direct
    // dictionary), F3 (a dangling reference) and F4 (an array) get no font.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fonts.GetFont(i) != nullptr, present[i]) << i;
    }
    // Find matches keys exactly: F2 has an empty slot, and f1 differs from F1 in case.
    ASSERT_NE(fonts.Find("F1"), nullptr);
    EXPECT_EQ(fonts.Find("F1")->GetResourceName(), "F1");
    EXPECT_EQ(fonts.Find("F5")->GetBaseFontName(), "Courier");
    EXPECT_EQ(fonts.Find("F5")->GetObjNum(), 3);  // the reference the entry holds
    EXPECT_EQ(fonts.Find("F2"), nullptr);
    EXPECT_EQ(fonts.Find("f1"), nullptr);

    // A null resource dictionary gives an empty collection.
    CPdfFontCollection none(&doc, nullptr);
    EXPECT_EQ(none.GetCount(), 0);
}

// Fonts are built while the collection is made, so the Type 0 error from object 1 surfaces from
// the collection's constructor.
TEST(FontCollection, AFailingFontFailsTheCollection) {
    CFakeDocument doc;
    doc.Add(1, "<< /Subtype /Type0 /Encoding /Identity-H >>");
    doc.Add(10, "<< /F1 1 0 R >>");
    EXPECT_EQ(ErrorOf([&] { CPdfFontCollection fonts(&doc, &doc.Dict(10)); }),
              "CPdfCIDFont : Missing DescendantFonts entry in type 0 font");
}

// Reference resolution follows chains of up to kMaxResolveHops references, and gives null past
// that, on cycles, on dangling numbers and without a document.
TEST(ResolveObject, ChainsAndCycles) {
    CFakeDocument doc;
    doc.AddValue(1, new CPdfIndirectRef(2, 0));
    doc.AddValue(2, new CPdfIndirectRef(1, 0));
    // Objects 10 up to 10+kMaxResolveHops-1 each refer to the next one, and the last object holds
    // 42.
    for (int i = 10; i < 10 + kMaxResolveHops; ++i) {
        doc.AddValue(i, new CPdfIndirectRef(i + 1, 0));
    }
    doc.Add(10 + kMaxResolveHops, "42");
    CPdfIndirectRef cycle(1, 0);
    EXPECT_EQ(ResolveObject(&doc, &cycle), nullptr);
    // Lookups counts fetches from the document, so the cycle between objects 1 and 2 must end
    // within the hop limit plus one.
    EXPECT_LE(doc.Lookups(), kMaxResolveHops + 1);

    // Counting this reference plus the references in objects 11 to 9+kMaxResolveHops gives the
    // limit.
    CPdfIndirectRef atLimit(10 + 1, 0);  // exactly kMaxResolveHops references to follow
    auto* number = ResolveAs<CPdfNumeric>(&doc, &atLimit);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetInt(), 42);
    CPdfIndirectRef beyond(10, 0);  // one more than the limit
    EXPECT_EQ(ResolveObject(&doc, &beyond), nullptr);

    CPdfIndirectRef dangling(99, 0);
    EXPECT_EQ(ResolveObject(&doc, &dangling), nullptr);
    // A reference cannot be resolved without a document, while a direct object comes back as it is
    // even then, and a null object gives null.
    EXPECT_EQ(ResolveObject(nullptr, &dangling), nullptr);
    CPdfNumeric direct(5);
    EXPECT_EQ(ResolveObject(nullptr, &direct), &direct);
    EXPECT_EQ(ResolveObject(&doc, nullptr), nullptr);
}

}  // namespace

// Every code of every standard font under every predefined base encoding
// (and with /Differences on top) reads the glyph name's own Unicode value and
// the font's own width for it, whether the font takes them from the tables
// made once per process or looks the name up itself.
TEST(SimpleFont, PredefinedEncodingsMatchTheirGlyphNames) {
    // An empty string stands for no encoding entry. With differences, /Encoding becomes a
    // dictionary that gets /BaseEncoding only when an encoding is named.
    const char* const encodings[] = {"", "/WinAnsiEncoding", "/MacRomanEncoding",
                                     "/StandardEncoding", "/MacExpertEncoding"};
    const char* const differences[] = {"", "/Differences [65 /Euro /space 200 /A /nosuchglyph]"};
    // Each built-in font is checked under 5 base encodings times 2 difference arrays, 10 fonts in
    // all per face.
    for (int f = 0; f < kBuiltinFontCount; ++f) {
        const CBuiltinFont& metrics = kBuiltinFonts[f];
        for (const char* encoding : encodings) {
            for (const char* difference : differences) {
                SCOPED_TRACE(std::string(metrics.name) + " " + encoding + " " + difference);
                std::string dict = std::string("<< /Subtype /Type1 /BaseFont /") + metrics.name;
                if (*difference != '\0') {
                    dict += std::string(" /Encoding << ") +
                            (*encoding != '\0' ? std::string("/BaseEncoding ") + encoding : "") +
                            " " + difference + " >>";
                } else if (*encoding != '\0') {
                    dict += std::string(" /Encoding ") + encoding;
                }
                dict += " >>";
                CFakeDocument doc;
                doc.Add(1, dict);
                std::unique_ptr<CPdfFont> font = doc.MakeFont(1);
                // The width of space is the expected fallback for code 32 when the encoding leaves
                // 32 unnamed.
                int space = 0;
                ASSERT_TRUE(metrics.GetWidth("space", &space));
                int checked = 0;
                for (int code = 0; code < 256; ++code) {
                    const char* name = font->GetCharName(static_cast<uint32_t>(code));
                    int width = 0;
                    double want = 0.0;
                    // Expected width: the metric of the code's glyph name in thousandths, else the
                    // width of space for code 32, else 0. metrics.GetWidth also receives null for
                    // codes without a name.
                    if (metrics.GetWidth(name, &width)) {
                        want = width * 0.001;
                    } else if (code == 32) {
                        want = space * 0.001;
                    }
                    EXPECT_DOUBLE_EQ(font->GetWidth(static_cast<uint32_t>(code)), want) << code;
                    // A code with no name, or a name without a Unicode value, expects no Unicode
                    // output at all.
                    const uint32_t unicode = name != nullptr ? GlyphNameToUnicode(name) : 0;
                    const Decoded d = Next(*font, Code(code));
                    EXPECT_EQ(d.unicode, unicode != 0 ? Values{unicode} : Values{}) << code;
                    checked += name != nullptr ? 1 : 0;
                }
                // At least one named code per combination, so an encoding that named nothing
                // cannot pass unnoticed.
                EXPECT_GT(checked, 0);
                if (*difference != '\0') {
                    // The difference run names 65 Euro and 66 space, then restarts at 200 with A
                    // and names 201 nosuchglyph.
                    EXPECT_STREQ(font->GetCharName(65), "Euro");
                    EXPECT_STREQ(font->GetCharName(200), "A");
                }
            }
        }
    }
}
