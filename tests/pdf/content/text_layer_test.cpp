// The text layer: character records of shown strings, their positions and
// order, the page text and the search for marked text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/content/TextLayer.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

// Builds a stream object whose /Length is the byte count of data; dict adds any further entries.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " " + dict + " >>\nstream\n" + data +
           "\nendstream";
}

// Maps F1 to F8 to the font objects added at 5, 6, 10, 14, 17, 18, 20 and 22.
const char* const kResources = "<< /Font << /F1 5 0 R /F2 6 0 R /F3 10 0 R /F4 14 0 R /F5 17 0 R "
                               "/F6 18 0 R /F7 20 0 R /F8 22 0 R >> >>";

// Pages 1 and 2 (rotation `rotate`) with these fonts:
//   F1 Helvetica, F2 Courier (standard 14, WinAnsi-like text);
//   F3 Type 0, Identity-H, ToUnicode mapping codes 0x20-0x7E to ASCII;
//   F4 Type 0, Identity-H, no ToUnicode;
//   F5 a simple font whose every width is 0;
//   F6 Helvetica whose ToUnicode gives look-alikes: "8" U+FF18, "-" U+2010,
//      "+" U+FF0D, "{" U+FF5B, "}" U+FF5D;
//   F7 a simple font whose every code (0 included) is 500 wide;
//   F8 a simple font whose "a" is as wide as a 400-digit numeral makes it
//      and whose "b" is 500 wide.
std::unique_ptr<CFakeSource> MakeSource(int rotate = 0) {
    auto source = std::make_unique<CFakeSource>();
    // Pages 1 and 2 share one resource dictionary, so a font name means the same font on either
    // page.
    source->AddPage(1, 1, std::string("<< /Type /Page /Resources ") + kResources + " >>", rotate);
    source->AddPage(2, 2, std::string("<< /Type /Page /Resources ") + kResources + " >>", rotate);
    source->Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    source->Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // The shared head of the two Type 0 fonts, which differ only in their descendant and in
    // whether they have a ToUnicode.
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABC+Uni /Encoding /Identity-H ";
    source->Add(10, type0 + "/DescendantFonts [11 0 R] /ToUnicode 13 0 R >>");
    // DW 500 gives each CID an advance of 5 at size 10, the figure the CID cases use.
    source->Add(11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo 12 0 R /DW 500 >>");
    source->Add(12, "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
    // Codes outside the mapped range, such as 0x100, map to nothing and read as the character 0.
    source->Add(13, Stream("", "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                               "1 beginbfrange <0020> <007E> <0020> endbfrange\n"));
    // Without a ToUnicode, every code of this font reads as the character 0.
    source->Add(14, type0 + "/DescendantFonts [15 0 R] >>");
    source->Add(15, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo 16 0 R >>");
    source->Add(16, "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
    // Only code 0 is listed, with width 0; the tests show other codes such as 'a' advancing by 0
    // too.
    source->Add(17, "<< /Type /Font /Subtype /TrueType /BaseFont /Zero /FirstChar 0 /LastChar 0 "
                    "/Widths [0] >>");
    source->Add(18, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 19 0 R >>");
    // Five one-byte mappings; codes not listed, such as 'a', keep their ordinary text.
    source->Add(19, Stream("", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                               "5 beginbfchar <38> <FF18> <2D> <2010> <2B> <FF0D> <7B> <FF5B> "
                               "<7D> <FF5D> endbfchar\n"));
    // There is no Widths array, so every code takes the descriptor's MissingWidth of 500.
    source->Add(20, "<< /Type /Font /Subtype /TrueType /BaseFont /Sub /FontDescriptor 21 0 R >>");
    source->Add(21, "<< /Type /FontDescriptor /FontName /Sub /Flags 32 /MissingWidth 500 >>");
    // Widths covers 'a' (97) and 'b' (98); the 400-digit first entry drives the extreme-width
    // case.
    source->Add(22, "<< /Type /Font /Subtype /TrueType /BaseFont /Wide /FirstChar 97 /LastChar 98 "
                    "/Widths [1" +
                        std::string(400, '0') + " 500] >>");
    return source;
}

// `content` parsed, given a text layer and processed against `page` of
// `source` (which must outlive the stream).
std::unique_ptr<CPdfContentStream> Process(CFakeSource& source, const std::string& content,
                                           int page = 1) {
    // Errors from processing are not caught here; cases that expect none wrap the call in ErrorOf.
    auto stream = Parse(content, page);
    // Each stream gets a fresh layer, so records never mix across streams.
    stream->SetTextSink(std::make_unique<CPdfTextLayer>());
    stream->ProcessedContent(&source);
    return stream;
}

// This assumes a text layer is installed and dereferences it without a check.
CPdfTextLayer& Layer(const CPdfContentStream& stream) { return *GetTextLayer(stream); }

std::wstring PageText(const CPdfContentStream& stream) {
    std::wstring text;
    Layer(stream).GetPageText(text);
    return text;
}

// Record codes in the layer's current order, used to check both what was recorded and how sorting
// moved it.
std::vector<uint32_t> Codes(const CPdfContentStream& stream) {
    std::vector<uint32_t> codes;
    for (const CPdfCharRecord& record : Layer(stream).GetRecords()) {
        codes.push_back(record.code);
    }
    return codes;
}

// The tolerance for coordinates that are sums of a few scaled widths.
const double kEps = 1e-9;

TEST(TextLayer, RecordsOfShownStrings) {
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 12 Tf 100 700 Td (ab) Tj [(c) -250 (d)] TJ ET");
    const auto& records = Layer(*stream).GetRecords();
    ASSERT_EQ(records.size(), 4u);
    // The operators are BT, Tf, Td, Tj and TJ at indices 0 to 4, so 3 and 4 are the two show
    // operators whose serials the records carry.
    const CPdfOperator* tj = stream->GetOperator(3);
    const CPdfOperator* tjArray = stream->GetOperator(4);
    struct Want {
        uint32_t code;
        int stringIndex, charIndex, arrayElement, serial;
    };
    // charIndex counts characters within one shown string; stringIndex and arrayElement follow the
    // stream's own numbering, with -1 outside TJ.
    const Want want[] = {{'a', 0, 0, -1, tj->GetSerial()},
                         {'b', 0, 1, -1, tj->GetSerial()},
                         {'c', 1, 0, 0, tjArray->GetSerial()},
                         {'d', 2, 0, 1, tjArray->GetSerial()}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CPdfCharRecord& r = records[i];
        EXPECT_EQ(r.code, want[i].code);
        EXPECT_EQ(r.text.str(), std::wstring(1, static_cast<wchar_t>(want[i].code)));
        EXPECT_EQ(r.stringIndex, want[i].stringIndex);
        EXPECT_EQ(r.charIndex, want[i].charIndex);
        EXPECT_EQ(r.arrayElement, want[i].arrayElement);
        EXPECT_EQ(r.operatorSerial, want[i].serial);
        EXPECT_EQ(r.page, 1);
        EXPECT_EQ(r.FontResource(), "F1");
        EXPECT_EQ(r.FontName(), "Helvetica");
        EXPECT_NE(r.font, nullptr);
        EXPECT_FALSE(r.cid);
        EXPECT_FALSE(r.replaced);
        // Here the box height is the font size, so y1 = 700 + 12.
        EXPECT_NEAR(r.height, 12, kEps);
        EXPECT_NEAR(r.y0, 700, kEps);
        EXPECT_NEAR(r.y1, 712, kEps);
        const std::array<double, 4> box = {r.x0, r.y0, r.x1, r.y1};
        EXPECT_EQ(r.Box(), box);
        // One run: every string continues where the one before ended (the
        // numbers inside TJ do not move the text).
        EXPECT_NEAR(r.x0, i == 0 ? 100.0 : records[i - 1].x1, kEps);
    }
    // Helvetica "a" is 556/1000 wide.
    EXPECT_NEAR(records[0].x1 - records[0].x0, 0.556 * 12, kEps);
}

// The advance is width/1000 * size. Character spacing is scaled by the width ratio (5.56 + 0.556 *
// 2 = 6.672). Word spacing is added times the size, and only on a space (2.78 + 10 * 3 = 32.78).
// Scaling the text matrix or CTM by 2 doubles both height and advance, while a rotation leaves
// both unchanged.
TEST(TextLayer, AdvanceAndHeight) {
    struct Case {
        const char* name;
        std::string content;  // shows one character
        double height;
        double advance;
    };
    // Helvetica widths: "a" 556, space 278 (per 1000).
    const Case cases[] = {
        {"width times height", "BT /F1 10 Tf (a) Tj ET", 10, 5.56},
        {"character spacing scaled by the width", "BT /F1 10 Tf 2 Tc (a) Tj ET", 10,
         5.56 + 0.556 * 2},
        {"word spacing on a space", "BT /F1 10 Tf 3 Tw ( ) Tj ET", 10, 2.78 + 10 * 3},
        {"no word spacing on another character", "BT /F1 10 Tf 3 Tw (a) Tj ET", 10, 5.56},
        {"text matrix scales the height", "BT /F1 10 Tf 2 0 0 2 0 0 Tm (a) Tj ET", 20, 11.12},
        {"CTM scales the height", "2 0 0 2 0 0 cm BT /F1 10 Tf (a) Tj ET", 20, 11.12},
        {"rotated text matrix", "BT /F1 10 Tf 0 1 -1 0 0 0 Tm (a) Tj ET", 10, 5.56},
        {"zero-width font", "BT /F5 10 Tf (a) Tj ET", 10, 0},
        {"CID default width", "BT /F3 10 Tf <0041> Tj ET", 10, 5},
    };
    // One source serves every case; each case processes its own stream.
    auto source = MakeSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Process(*source, c.content);
        const auto& records = Layer(*stream).GetRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NEAR(records[0].height, c.height, 1e-9);
        EXPECT_NEAR(records[0].x1 - records[0].x0, c.advance, 1e-9);
    }
}

// The largest width a font gives (a 400-digit numeral in /Widths) at the
// largest size the state keeps, over a long run and into the next string:
// every coordinate is finite and each record starts where the one before it
// ended (within rounding: the run's sum is rounded apart from the box's).
TEST(TextLayer, ExtremeWidthsAndSizes) {
    auto source = MakeSource();
    // The same 400-digit numeral, used here as a font size that the state clamps.
    const std::string size = "1" + std::string(400, '0');
    // 300 'a' and then two 'b' in a second Tj give 302 records, the first with an advance above
    // 1e15.
    auto stream = Process(*source, "BT /F8 " + size + " Tf 0 0 1 0 0 Tm 7 9 Td (" +
                                       std::string(300, 'a') + ") Tj (bb) Tj ET");
    const auto& records = Layer(*stream).GetRecords();
    ASSERT_EQ(records.size(), 302u);
    EXPECT_GT(records[0].x1 - records[0].x0, 1e15);
    for (size_t i = 0; i < records.size(); ++i) {
        const CPdfCharRecord& r = records[i];
        ASSERT_TRUE(std::isfinite(r.x0) && std::isfinite(r.x1) && std::isfinite(r.y1)) << i;
        if (i > 0) {
            // The tolerance scales with x0, because rounding alone at these magnitudes far exceeds
            // kEps.
            EXPECT_NEAR(r.x0, records[i - 1].x1, 1e-12 * r.x0) << i;
        }
    }
}

// A move by a nonzero offset, or T*, starts a new run at the new point. Td 0 0, or a new text
// object at the point where the last run started, continues that run at 50 + 5.56 = 55.56.
TEST(TextLayer, StartPointsAndRuns) {
    struct Case {
        const char* name;
        std::string content;
        int rotate;
        std::vector<std::array<double, 2>> starts;  // x0, y0 per record
    };
    const Case cases[] = {
        {"a positioning operator starts a new run",
         "BT /F1 10 Tf 50 600 Td (a) Tj 0 -20 Td (a) Tj ET",
         0,
         {{50, 600}, {50, 580}}},
        {"T* starts a new run",
         "BT /F1 10 Tf 14 TL 50 600 Td (a) Tj T* (a) Tj ET",
         0,
         {{50, 600}, {50, 586}}},
        {"a Td by nothing continues the run",
         "BT /F1 10 Tf 50 600 Td (a) Tj 0 0 Td (a) Tj ET",
         0,
         {{50, 600}, {55.56, 600}}},
        {"strings in separate text objects at one point form one run",
         "BT /F1 10 Tf 50 600 Td (a) Tj ET BT /F1 10 Tf 50 600 Td (a) Tj ET",
         0,
         {{50, 600}, {55.56, 600}}},
        {"coordinates are taken as absolute values",
         "BT /F1 10 Tf -50 -600 Td (a) Tj ET",
         0,
         {{50, 600}}},
        {"rotation 90 maps x, y to y, x", "BT /F1 10 Tf 50 600 Td (a) Tj ET", 90, {{600, 50}}},
        {"CTM translation", "1 0 0 1 10 20 cm BT /F1 10 Tf 5 5 Td (a) Tj ET", 0, {{15, 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotation is set per case, so each case builds its own source.
        auto source = MakeSource(c.rotate);
        auto stream = Process(*source, c.content);
        const auto& records = Layer(*stream).GetRecords();
        ASSERT_EQ(records.size(), c.starts.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_NEAR(records[i].x0, c.starts[i][0], 1e-9) << i;
            EXPECT_NEAR(records[i].y0, c.starts[i][1], 1e-9) << i;
        }
    }
}

// Each pass reprocesses the same stream: its records are replaced, not appended, and the first
// again starts at 10. The stream for page 2 was processed in between, and its records carry page
// 2.
TEST(TextLayer, EveryRunStartsAfresh) {
    // Processing again (or another page after this one) starting at the
    // point where the last run started must not continue that run.
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 10 Tf 10 10 Td (ab) Tj ET");
    auto other = Process(*source, "BT /F1 10 Tf 10 10 Td (cd) Tj ET", 2);
    for (int pass = 0; pass < 2; ++pass) {
        stream->ProcessedContent(source.get());
        const auto& records = Layer(*stream).GetRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_NEAR(records[0].x0, 10, kEps);
    }
    EXPECT_NEAR(Layer(*other).GetRecords()[0].x0, 10, kEps);
    EXPECT_EQ(Layer(*other).GetRecords()[0].page, 2);
}

// Courier advances 600 for every code; Helvetica advances 556 for '8' and 'a' and 333 for '-'. F6
// keeps Helvetica's widths but gives its look-alike text.
TEST(TextLayer, EachFontGivesItsOwnCharactersAndWidths) {
    // The same codes shown in turn with fonts of other widths (Courier) and
    // other Unicode values (F6's look-alikes), and with the first font again:
    // every record has its own font's character and width, in every run.
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 10 Tf 0 0 Td (8a-) Tj /F2 10 Tf 0 20 Td (8a-) Tj "
                                   "/F6 10 Tf 0 20 Td (8a-) Tj /F1 10 Tf 0 20 Td (8a-) Tj ET");
    struct Want {
        const char* font;
        std::wstring text;
        double widths[3];
    };
    const Want want[] = {{"F1", L"8a-", {0.556, 0.556, 0.333}},
                         {"F2", L"8a-", {0.6, 0.6, 0.6}},
                         {"F6", L"\uFF18a\u2010", {0.556, 0.556, 0.333}},
                         {"F1", L"8a-", {0.556, 0.556, 0.333}}};
    // Two passes check that fonts and widths found in one run are found again in the next.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        stream->ProcessedContent(source.get());
        const auto& records = Layer(*stream).GetRecords();
        ASSERT_EQ(records.size(), 12u);
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            // The records come in four groups of three, one per Tj: i / 3 picks the group and i %
            // 3 the character.
            const Want& w = want[i / 3];
            EXPECT_EQ(records[i].FontResource(), w.font);
            EXPECT_EQ(records[i].text.str(), std::wstring(1, w.text[i % 3]));
            EXPECT_NEAR(records[i].x1 - records[i].x0, w.widths[i % 3] * 10, kEps);
        }
    }
}

// A string shown with no current font makes no records but still uses a string index, so (de) gets
// index 1, and the run raises no error.
TEST(TextLayer, NoCurrentFont) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<int> stringIndices;  // of the records made
    };
    const Case cases[] = {
        {"before any Tf", "BT (abc) Tj /F1 12 Tf (de) Tj ET", {1, 1}},
        {"only unknown resource names", "BT /Nope 12 Tf (abc) Tj ET", {}},
        {"an unknown name keeps the font", "BT /F1 12 Tf /Nope 10 Tf (ab) Tj ET", {0, 0}},
        {"inside TJ", "BT [(a) (b)] TJ /F1 12 Tf [(c)] TJ ET", {2}},
    };
    auto source = MakeSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPdfContentStream> stream;
        // Process may throw, so it is wrapped to show that a missing font is not an error.
        ASSERT_EQ(ErrorOf([&] { stream = Process(*source, c.content); }), "");
        std::vector<int> indices;
        for (const CPdfCharRecord& record : Layer(*stream).GetRecords()) {
            indices.push_back(record.stringIndex);
        }
        EXPECT_EQ(indices, c.stringIndices);
    }
}

// With a Type 0 font each code takes two bytes, high byte first. A short last group in a hex
// string is padded with 0, so 004 reads 0x0040. A literal string's odd last byte becomes the high
// byte, so \001 reads 0x100, which the ToUnicode range misses and which therefore reads as the
// character 0. One-byte fonts keep NUL bytes as code 0.
TEST(TextLayer, CodesOfStrings) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<uint32_t> codes;
        std::wstring text;
    };
    const Case cases[] = {
        {"CID literal string: two bytes per code",
         "BT /F3 10 Tf (\\000A\\000B) Tj ET",
         {0x41, 0x42},
         L"AB"},
        {"CID hex string", "BT /F3 10 Tf <00410042> Tj ET", {0x41, 0x42}, L"AB"},
        {"CID hex string with a short last group",
         "BT /F3 10 Tf <0041004> Tj ET",
         {0x41, 0x40},
         L"A@"},
        {"CID literal string with an odd byte",
         "BT /F3 10 Tf (\\000A\\001) Tj ET",
         {0x41, 0x100},
         std::wstring(L"A\0", 2)},
        {"8-bit string with NUL bytes",
         "BT /F7 10 Tf (A\\000BC) Tj ET",
         {0x41, 0, 0x42, 0x43},
         std::wstring(L"A\0BC", 4)},
        {"8-bit string starting with NUL",
         "BT /F7 10 Tf (\\000A) Tj ET",
         {0, 0x41},
         std::wstring(L"\0A", 2)},
        {"8-bit hex string", "BT /F1 10 Tf <41 42> Tj ET", {0x41, 0x42}, L"AB"},
        {"Type 0 font without ToUnicode",
         "BT /F4 10 Tf <00410042> Tj ET",
         {0x41, 0x42},
         std::wstring(2, L'\0')},
        {"empty string", "BT /F1 10 Tf () Tj ET", {}, L""},
    };
    auto source = MakeSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Process(*source, c.content);
        EXPECT_EQ(Codes(*stream), c.codes);
        EXPECT_EQ(PageText(*stream), c.text);
        for (const CPdfCharRecord& record : Layer(*stream).GetRecords()) {
            // Every record holds exactly one character, even when that character is 0.
            EXPECT_EQ(record.text.size(), 1u);
            // cid is set for the two Type 0 fonts only.
            EXPECT_EQ(record.cid, c.content.find("/F3") != std::string::npos ||
                                      c.content.find("/F4") != std::string::npos);
        }
    }
}

// Rotation 0 sorts by falling y, then by rising x. With rotation 90, x and y are swapped first, so
// (b) at 300 and (a) at 200 share one line and (a) comes first. Rotations 180 and 270 leave the
// show order as it is.
TEST(TextLayer, ReadingOrder) {
    struct Case {
        const char* name;
        std::string content;
        int rotate;
        std::wstring text;
    };
    // (cd) starts at 100,100, and the -90 50 Td puts (ab) at 10,150, so (ab) is the upper line.
    const std::string twoLines = "BT /F1 10 Tf 100 100 Td (cd) Tj -90 50 Td (ab) Tj ET";
    const std::string rightToLeft = "BT /F1 10 Tf 200 100 Td (b) Tj -100 0 Td (a) Tj ET";
    const Case cases[] = {
        {"rotation 0: top line first", twoLines, 0, L"abcd"},
        {"rotation 0: left to right", rightToLeft, 0, L"ab"},
        {"rotation 90: by y, then x", "BT /F1 10 Tf 100 300 Td (b) Tj 0 -100 Td (a) Tj ET", 90,
         L"ab"},
        {"rotation 180 keeps show order", twoLines, 180, L"cdab"},
        {"rotation 270 keeps show order", rightToLeft, 270, L"ba"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MakeSource(c.rotate);
        auto stream = Process(*source, c.content);
        Layer(*stream).SortCharRecords();
        EXPECT_EQ(PageText(*stream), c.text);
        // The layer reports the rotation of the page it recorded from.
        EXPECT_EQ(Layer(*stream).GetRotation(), c.rotate);
    }
}

TEST(TextLayer, SortingKeepsEveryRecord) {
    auto source = MakeSource();
    // Zero advances: three characters at one point.
    auto zero = Process(*source, "BT /F5 10 Tf 10 10 Td (abc) Tj ET");
    // Three records sit at one point with zero advance; the sort is stable, so a, b and c keep
    // their order.
    Layer(*zero).SortCharRecords();
    EXPECT_EQ(Codes(*zero), (std::vector<uint32_t>{'a', 'b', 'c'}));  // stable
    EXPECT_EQ(PageText(*zero), L"a");  // the first record at a point reads for it

    // The same marked text drawn twice at one point, with another line
    // between: one match, no records lost, no text duplicated.
    auto twice =
        Process(*source, "BT /F1 10 Tf 10 10 Td (-8-ab-8-) Tj 0 100 Td (x) Tj 0 -100 Td (-8-ab-8-) "
                         "Tj ET");
    // Eight, one and eight characters give 17 records. The second -8-ab-8- lies exactly on the
    // first, so the page text reads it only once, after x.
    CPdfSearchResults results;
    Layer(*twice).GetTaggedText(L"-8-", L"-8-", results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->text, L"ab");
    // Duplicates are skipped when the text is read, not removed from the records.
    EXPECT_EQ(Layer(*twice).GetRecords().size(), 17u);
    EXPECT_EQ(PageText(*twice), L"x-8-ab-8-");
    // Sorting again changes nothing.
    Layer(*twice).GetTaggedText(L"-8-", L"-8-", results);
    // The second search appends its single match to the first, and the record count is still 17.
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(Layer(*twice).GetRecords().size(), 17u);
}

// An expected search result: the match text, the id (the open marker's offset in the composed page
// text), the position and the open marker's font.
struct Found {
    std::wstring text;
    int id;
    double x, y;
    std::string fontResource, fontName;
};

// In a-8-Hello-8-b-8-c the open marker starts at offset 1, and x is the first character behind it:
// 10 + 5.56 + 3.33 + 5.56 + 3.33 = 27.78. In Courier each character is 6 wide at size 10, so x =
// 10 + 3 * 6 = 28; with F3's default width x = 10 + 3 * 5 = 25. Look-alikes are normalised before
// matching, so F6's +8- opens a match.
TEST(TextLayer, TaggedText) {
    struct Case {
        const char* name;
        std::string content;
        std::wstring open, close;
        std::vector<Found> want;
    };
    // Every case using this prefix starts at 10, 700 in Helvetica 10.
    const std::string bt = "BT /F1 10 Tf 10 700 Td ";
    const Case cases[] = {
        {"one match; a marker without a close marker behind it gives nothing",
         bt + "(a-8-Hello-8-b-8-c) Tj ET",
         L"-8-",
         L"-8-",
         {{L"Hello", 1, 10 + 5.56 + 3.33 + 5.56 + 3.33, 700, "F1", "Helvetica"}}},
        {"across strings and TJ arrays",
         bt + "(x-8-) Tj [(a) 120 (b)] TJ (c-8-y) Tj ET",
         L"-8-",
         L"-8-",
         {{L"abc", 1, 0, 700, "F1", "Helvetica"}}},
        {"font of the open marker, position of the first character behind it",
         "BT /F2 10 Tf 10 700 Td (-8-) Tj /F1 10 Tf (abc) Tj /F2 10 Tf (-8-) Tj ET",
         L"-8-",
         L"-8-",
         {{L"abc", 0, 28, 700, "F2", "Courier"}}},
        {"look-alike characters are normalised",
         "BT /F6 10 Tf 10 700 Td (+8-{a}-8-) Tj ET",
         L"-8-",
         L"-8-",
         {{L"{a}", 0, 0, 700, "F6", "Helvetica"}}},
        {"adjacent markers give an empty match",
         bt + "(-8--8-) Tj ET",
         L"-8-",
         L"-8-",
         {{L"", 0, 0, 700, "F1", "Helvetica"}}},
        {"the second marker pair",
         bt + "(-8-AFF001-8-) Tj ET",
         L"8-",
         L"-8",
         {{L"AFF001", 1, 0, 700, "F1", "Helvetica"}}},
        {"two matches",
         bt + "(-8-a-8- -8-b-8-) Tj ET",
         L"-8-",
         L"-8-",
         {{L"a", 0, 0, 700, "F1", "Helvetica"}, {L"b", 8, 0, 700, "F1", "Helvetica"}}},
        {"CID literal string",
         "BT /F3 10 Tf 10 700 Td (\\000-\\0008\\000-\\000A\\000B\\000-\\0008\\000-) Tj ET",
         L"-8-",
         L"-8-",
         {{L"AB", 0, 25, 700, "F3", "ABC+Uni"}}},
        {"no close marker", bt + "(-8-abc) Tj ET", L"-8-", L"-8-", {}},
        {"empty markers find nothing", bt + "(-8-abc-8-) Tj ET", L"", L"-8-", {}},
        {"lines in reading order",
         "BT /F1 10 Tf 10 600 Td (c-8-) Tj 0 100 Td (-8-ab) Tj ET",
         L"-8-",
         L"-8-",
         {{L"abc", 0, 0, 700, "F1", "Helvetica"}}},
    };
    auto source = MakeSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Processed as page 2, so each result must report page 2.
        auto stream = Process(*source, c.content, 2);
        CPdfSearchResults results;
        // The existing entry stays first, and the found results follow it.
        results.push_back(std::make_unique<CHyperlinkResult>());  // kept: results are appended
        Layer(*stream).GetTaggedText(c.open, c.close, results);
        ASSERT_EQ(results.size(), c.want.size() + 1);
        for (size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            const CPdfSearchResult& r = *results[i + 1];
            const Found& w = c.want[i];
            EXPECT_NE(dynamic_cast<const CHyperlinkResult*>(&r), nullptr);
            EXPECT_EQ(r.text, w.text);
            EXPECT_EQ(r.ids, std::vector<int>{w.id});
            EXPECT_EQ(r.page, 2);
            EXPECT_EQ(r.scope, 1);
            EXPECT_EQ(r.openBracket, c.open);
            EXPECT_EQ(r.closeBracket, c.close);
            EXPECT_EQ(r.fontResource, w.fontResource);
            EXPECT_EQ(r.fontName, w.fontName);
            EXPECT_NEAR(r.y, w.y, 1e-9);
            // x: the box of the first character behind the open marker.
            std::wstring text;
            std::vector<size_t> recordOfChar;
            // The page text is composed again with its record map, so x can be checked against the
            // record under the first matched character.
            Layer(*stream).ComposePageText(text, &recordOfChar);
            // The offset of the first character behind the open marker.
            const size_t first = static_cast<size_t>(w.id) + c.open.size();
            EXPECT_EQ(r.x, Layer(*stream).GetRecords()[recordOfChar[first]].x0);
            // Cases whose expected x is 0 rely on the record-based check alone.
            if (w.x != 0) {
                EXPECT_NEAR(r.x, w.x, 1e-9);
            }
        }
    }
}

// Only the five look-alikes F6 uses are mapped; the nearby U+2011 and U+FF10, and the character 0,
// pass through unchanged.
TEST(TextLayer, Normalisation) {
    struct Case {
        wchar_t in, want;
    };
    const Case cases[] = {
        {0x2010, L'-'}, {0xFF0D, L'-'},   {0xFF18, L'8'},   {0xFF5B, L'{'}, {0xFF5D, L'}'},
        {L'-', L'-'},   {0x2011, 0x2011}, {0xFF10, 0xFF10}, {0, 0},         {L'a', L'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseChar(c.in), c.want) << std::hex << static_cast<unsigned>(c.in);
    }
    std::wstring text = {0xFF0D, 0xFF18, 0x2010, L'x'};
    // NormaliseText applies the same mapping in place to the whole string.
    NormaliseText(text);
    EXPECT_EQ(text, L"-8-x");
}

// The layer finds no words and no text by rectangle. GetWords leaves the list as it was, neither
// clearing nor appending, and GetStringByRect returns an empty string and sets the indicator to 0.
TEST(TextLayer, NoWordsAndNoTextByRectangle) {
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 10 Tf 10 700 Td (http://example.com www.x.org) Tj ET");
    std::vector<CPdfWord> words = {CPdfWord{L"kept", 3, 1, 2}};
    Layer(*stream).GetWords(words);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, L"kept");
    int indicator = 7;
    EXPECT_EQ(Layer(*stream).GetStringByRect(0, 0, 1000, 1000, &indicator), L"");
    EXPECT_EQ(indicator, 0);
}

// A layer built with a cap of 5 accepts five records and fails the show that would go past it.
// This happens whether the excess comes in one string or after several, so the cap counts records
// across strings.
TEST(TextLayer, RecordCap) {
    auto source = MakeSource();
    struct Case {
        const char* name;
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"at the cap", "BT /F1 10 Tf (abcde) Tj ET", ""},
        {"one string past the cap", "BT /F1 10 Tf (abcdef) Tj ET",
         "CPdfContentStream::ShowString : Too much text on the page"},
        {"two strings past the cap", "BT /F1 10 Tf (abc) Tj (abc) Tj ET",
         "CPdfContentStream::ShowString : Too much text on the page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Parse(c.content);
        stream->SetTextSink(std::make_unique<CPdfTextLayer>(5));
        EXPECT_EQ(ErrorOf([&] { stream->ProcessedContent(source.get()); }), c.error);
    }
    // The cap constant is 1 << 20, that is 1,048,576 records.
    EXPECT_EQ(kMaxCharRecords, size_t{1} << 20);
}

TEST(TextLayer, CloneHasAnEmptyLayer) {
    auto source = MakeSource();
    // The clone has its own empty layer, and processing the clone fills it with three records.
    auto stream = Process(*source, "BT /F1 10 Tf (abc) Tj ET");
    std::unique_ptr<IPdfObject> copy(stream->Clone());
    auto* clone = static_cast<CPdfContentStream*>(copy.get());
    ASSERT_NE(GetTextLayer(*clone), nullptr);
    EXPECT_TRUE(GetTextLayer(*clone)->GetRecords().empty());
    clone->ProcessedContent(source.get());
    EXPECT_EQ(GetTextLayer(*clone)->GetRecords().size(), 3u);
}

// A record's text holds one character or none; the font names come from the
// record's font and are empty without one.
TEST(TextLayer, RecordTextAndFontNames) {
    // CPdfRecordText holds at most one character; the character 0 counts, so the text is not empty
    // after assigning it.
    CPdfRecordText text;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.str(), std::wstring());
    text.assign(1, L'\0');
    EXPECT_FALSE(text.empty()) << "the character 0 is a character";
    EXPECT_EQ(text.size(), 1u);
    EXPECT_EQ(text.str(), std::wstring(1, L'\0'));
    text.assign(1, static_cast<wchar_t>(0x4E2D));
    EXPECT_TRUE(text == std::wstring(1, static_cast<wchar_t>(0x4E2D)));
    EXPECT_TRUE(text != std::wstring(L"x"));
    EXPECT_TRUE(text != std::wstring());
    // A two-character assignment throws std::length_error and keeps the previous character.
    EXPECT_THROW(text.assign(2, L'a'), std::length_error);
    EXPECT_EQ(text[0], static_cast<wchar_t>(0x4E2D)) << "a refused assignment changes nothing";
    text.clear();
    EXPECT_TRUE(text.empty());
    // An empty text still reads index 0 as the character 0.
    EXPECT_EQ(text[0], L'\0');

    // A default record has no font, so both names come back empty instead of failing.
    CPdfCharRecord none;
    EXPECT_EQ(none.FontResource(), "");
    EXPECT_EQ(none.FontName(), "");
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 12 Tf 10 700 Td (a) Tj ET", 1);
    const CPdfCharRecord& shown = Layer(*stream).GetRecords().at(0);
    EXPECT_EQ(shown.FontResource(), "F1");
    EXPECT_EQ(shown.FontName(), "Helvetica");
}

}  // namespace
