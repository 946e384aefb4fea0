// Replacing marked text in the character records of a page, and adjusting
// the underlines below it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/TextLayer.h"
#include "pdf/content/TextReplace.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Page 1 at rotation `rotate` with fonts:
//   F1 Helvetica (standard 14, built-in encoding);
//   F2 Type 0, Identity-H, ToUnicode for "-", "8", "a"-"d" and the digits
//      1-4 only (a subset font), widths 500 for CIDs 0x20-0x7E, DW 1000;
//   F3 Type 0, Identity-H, ToUnicode mapping every code to itself, /W
//      [0 [500]] and no /DW (default width 1000).
std::unique_ptr<CFakeSource> MakeSource(int rotate = 0) {
    auto source = std::make_unique<CFakeSource>();
    source->AddPage(
        1, 1, "<< /Type /Page /Resources << /Font << /F1 5 0 R /F2 10 0 R /F3 20 0 R >> >> >>",
        rotate);
    source->Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    source->Add(10, "<< /Type /Font /Subtype /Type0 /BaseFont /SUBSET+Uni /Encoding /Identity-H "
                    "/DescendantFonts [11 0 R] /ToUnicode 12 0 R >>");
    source->Add(11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /DW 1000 /W [32 126 500] >>");
    // The four bfranges map only the digits 1 to 4, a to d, the hyphen and the digit 8 to
    // themselves, so every other code point has no Unicode in F2; the CharactersTheFontCannotShow
    // cases rely on exactly this gap.
    source->Add(12, Stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "4 beginbfrange <0031> <0034> <0031> <0061> <0064> <0061> "
                           "<002D> <002D> <002D> <0038> <0038> <0038> endbfrange\n"));
    source->Add(20, "<< /Type /Font /Subtype /Type0 /BaseFont /Full /Encoding /Identity-H "
                    "/DescendantFonts [21 0 R] /ToUnicode 22 0 R >>");
    source->Add(21, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /W [0 [500]] >>");
    // One bfrange over the whole code space maps each two-byte code to the same Unicode value, so
    // F3 can show any character below 0x10000, whatever its width.
    source->Add(22, Stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "1 beginbfrange <0000> <FFFF> <0000> endbfrange\n"));
    return source;
}

// Parses the content, attaches a fresh text layer, then processes against source; the sink is set
// first so that processing fills the layer that GetTextLayer later returns.
std::unique_ptr<CPdfContentStream> Process(CFakeSource& source, const std::string& content) {
    auto stream = Parse(content, 1);
    stream->SetTextSink(std::make_unique<CPdfTextLayer>());
    stream->ProcessedContent(&source);
    return stream;
}

// The bytes of every string operand after Render, in operator order.
std::vector<std::string> RenderedStrings(const CPdfContentStream& stream) {
    // Rendering and parsing again checks what a new reader of the edited stream sees, not the
    // operands held in memory.
    const std::string rendered = Render(stream);
    auto reparsed = Parse(rendered, 1);
    std::vector<std::string> out;
    for (int i = 0; i < reparsed->GetOperatorCount(); ++i) {
        const CPdfOperator* op = reparsed->GetOperator(i);
        for (int j = 0; j < op->GetOperandCount(); ++j) {
            if (const auto* s = dynamic_cast<const CPdfString*>(op->GetOperand(j))) {
                out.push_back(s->GetBytes());
            } else if (const auto* a = dynamic_cast<const CPdfArray*>(op->GetOperand(j))) {
                for (int k = 0; k < a->GetCount(); ++k) {
                    if (const auto* e = dynamic_cast<const CPdfString*>(a->GetAt(k))) {
                        out.push_back(e->GetBytes());
                    }
                }
            }
        }
    }
    return out;
}

// Concatenates with no separator, so a test can compare the text however it is split across string
// operands.
std::string Joined(const std::vector<std::string>& strings) {
    std::string out;
    for (const std::string& s : strings) {
        out += s;
    }
    return out;
}

// One call's arguments: the marked text to look for and the text to put in its place.
struct Replacement {
    std::wstring find;
    std::wstring value;
};

// Each case replaces two marks on a freshly processed page and checks the joined rendered strings;
// both marks must be found whatever order the calls come in.
TEST(ReplaceTaggedText, SeveralMarksOnOnePage) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<Replacement> replacements;
        std::string want;  // the joined strings after Render
    };
    const std::string one = "BT /F1 12 Tf 72 700 Td (x-8-ab-8-y-8-cd-8-z) Tj ET";
    // The same text as one, cut so that each mark spans two shown strings.
    const std::string split =
        "BT /F1 12 Tf 72 700 Td (x-8-a) Tj (b-8-y) Tj (-8-cd) Tj (-8-z) Tj ET";
    // In the marker case the first value, a bare marker, must not be taken for part of the second
    // mark, giving x-8-y2z. In the last case the first call hits the top mark, which is shown
    // second, so show order gives 21.
    const Case cases[] = {
        {"one string", one, {{L"-8-ab-8-", L"1"}, {L"-8-cd-8-", L"2"}}, "x1y2z"},
        {"one string, reverse order", one, {{L"-8-cd-8-", L"2"}, {L"-8-ab-8-", L"1"}}, "x1y2z"},
        {"marks across strings", split, {{L"-8-ab-8-", L"1"}, {L"-8-cd-8-", L"2"}}, "x1y2z"},
        {"marks across strings, reverse order",
         split,
         {{L"-8-cd-8-", L"2"}, {L"-8-ab-8-", L"1"}},
         "x1y2z"},
        {"longer values",
         one,
         {{L"-8-ab-8-", L"LONGER"}, {L"-8-cd-8-", L"VALUE"}},
         "xLONGERyVALUEz"},
        {"a value that holds a marker",
         one,
         {{L"-8-ab-8-", L"-8-"}, {L"-8-cd-8-", L"2"}},
         "x-8-y2z"},
        // Shown bottom line first: the page text reads the top line first.
        {"a mark across lines shown out of reading order",
         "BT /F1 12 Tf 72 600 Td (b-8-) Tj 0 100 Td (x-8-a) Tj ET",
         {{L"-8-ab-8-", L"1"}},
         "x1"},
        {"equal marks shown out of reading order, top one first",
         "BT /F1 12 Tf 72 600 Td (-8-ab-8-) Tj 0 100 Td (-8-ab-8-) Tj ET",
         {{L"-8-ab-8-", L"1"}, {L"-8-ab-8-", L"2"}},
         "21"},
    };
    for (const Case& c : cases) {
        auto source = MakeSource();
        auto stream = Process(*source, c.content);
        for (const Replacement& r : c.replacements) {
            // Each mark must still be found after the earlier call changed the records around it.
            EXPECT_TRUE(ReplaceTaggedText(*stream, r.find, r.value).found) << c.name;
        }
        // Render must neither consume nor alter the edits, so a second render yields the same
        // strings.
        EXPECT_EQ(Joined(RenderedStrings(*stream)), c.want) << c.name;
        // Rendering again gives the same.
        EXPECT_EQ(Joined(RenderedStrings(*stream)), c.want) << c.name;
    }
}

// The page text after a replacement holds every character of the value:
// the records a replacement made share the key of the record they went
// before, and still count.
TEST(ReplaceTaggedText, PageTextHoldsTheValue) {
    struct Case {
        const char* name;
        std::string content;
        std::wstring want;
    };
    const Case cases[] = {
        {"one string", "BT /F1 12 Tf 72 700 Td (x-8-ab-8-y) Tj ET", L"xLONGy"},
        {"across strings", "BT /F1 12 Tf 72 700 Td (x-8-a) Tj (b-8-y) Tj ET", L"xLONGy"},
    };
    for (const Case& c : cases) {
        auto source = MakeSource();
        auto stream = Process(*source, c.content);
        ASSERT_TRUE(ReplaceTaggedText(*stream, L"-8-ab-8-", L"LONG").found) << c.name;
        std::wstring text;
        GetTextLayer(*stream)->GetPageText(text);
        EXPECT_EQ(text, c.want) << c.name;
    }
}

TEST(ReplaceTaggedText, FirstMatchedStringTakesTheValue) {
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 12 Tf 72 700 Td (x-8-a) Tj (b-8-y) Tj ET");
    ASSERT_TRUE(ReplaceTaggedText(*stream, L"-8-ab-8-", L"LONG").found);
    // The whole value goes into the string where the mark starts; the second string keeps only
    // what follows the mark, here y.
    EXPECT_EQ(RenderedStrings(*stream), (std::vector<std::string>{"xLONG", "y"}));
}

TEST(ReplaceTaggedText, PositionHintChoosesTheOccurrence) {
    // The same marked text twice: the hint (its page-text position) picks
    // the second; a hint that does not hold the text falls back to the first.
    struct Case {
        int hint;
        std::string want;
        int position;
    };
    // In the string bytes the first mark starts at 1 and the second at 11 (one parenthesis, eight
    // mark characters, two parentheses). Hints 3, -1 and 1000 start no mark, so the first
    // occurrence is replaced and position reports 1.
    const Case cases[] = {{11, "(-8-ab-8-)(V)", 11},
                          {1, "(V)(-8-ab-8-)", 1},
                          {3, "(V)(-8-ab-8-)", 1},
                          {-1, "(V)(-8-ab-8-)", 1},
                          {1000, "(V)(-8-ab-8-)", 1}};
    for (const Case& c : cases) {
        auto source = MakeSource();
        // The escaped parentheses are literal characters of the string, so they count in the
        // page-text positions and appear in the rendered bytes.
        auto stream =
            Process(*source, "BT /F1 12 Tf 72 700 Td (\\(-8-ab-8-\\)\\(-8-ab-8-\\)) Tj ET");
        const CPdfTextReplacement done = ReplaceTaggedText(*stream, L"-8-ab-8-", L"V", c.hint);
        EXPECT_EQ(done.position, c.position) << c.hint;
        EXPECT_EQ(Joined(RenderedStrings(*stream)), c.want) << c.hint;
    }
}

TEST(ReplaceTaggedText, Box) {
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 10 Tf 100 700 Td (-8-ab-8-) Tj ET");
    // The records are copied before the edit so the old edges can be compared afterwards.
    const std::vector<CPdfCharRecord> before = GetTextLayer(*stream)->GetRecords();
    const CPdfTextReplacement done = ReplaceTaggedText(*stream, L"-8-ab-8-", L"iii");
    ASSERT_TRUE(done.found);
    // Helvetica: "i" 222 units of 1000.
    const double left = before.front().x0;
    // Entries 0 to 3 are the new box: left, bottom, new right edge and top; three i at size 10 are
    // 3 × 0.222 × 10 = 6.66 wide.
    EXPECT_DOUBLE_EQ(done.box[0], left);
    EXPECT_DOUBLE_EQ(done.box[1], before.front().y0);
    EXPECT_NEAR(done.box[2], left + 3 * 0.222 * 10, 1e-9);
    EXPECT_DOUBLE_EQ(done.box[3], before.front().y1);
    // Entries 4 to 7 hold the old box, whose right edge is the last original record's x1.
    EXPECT_DOUBLE_EQ(done.box[4], left);
    EXPECT_NEAR(done.box[6], before.back().x1, 1e-9);
    // Not found: an all-zero box and nothing changed.
    const CPdfTextReplacement none = ReplaceTaggedText(*stream, L"-8-zz-8-", L"q");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.box, (std::array<double, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ReplaceTaggedText, CharactersTheFontCannotShow) {
    struct Case {
        const char* name;
        std::string content;
        std::wstring value;
        std::string error;  // empty: replaced
    };
    // Two-byte codes spelling the mark -8-ab-8- in F2.
    const std::string subset = "BT /F2 12 Tf 72 700 Td <002D0038002D00610062002D0038002D> Tj ET";
    const std::string loc = "CPdfContentStream::ReplaceTaggedText : ";
    const Case cases[] = {
        {"subset font, value within it", subset, L"124", ""},
        {"subset font, a digit it lacks", subset, L"125",
         loc + "The font of the marked text cannot show \"5\" of the value \"125\""},
        {"8-bit font, a character outside it", "BT /F1 12 Tf (-8-ab-8-) Tj ET",
         std::wstring(L"a") + static_cast<wchar_t>(0x4E2D),
         loc + "The font of the marked text cannot show \"U+4E2D\" of the value \"aU+4E2D\""},
    };
    for (const Case& c : cases) {
        auto source = MakeSource();
        auto stream = Process(*source, c.content);
        const std::string before = Render(*stream);
        // An empty expected error means the call must complete and replace the mark.
        EXPECT_EQ(ErrorOf([&] { ReplaceTaggedText(*stream, L"-8-ab-8-", c.value); }), c.error)
            << c.name;
        if (!c.error.empty()) {
            // A rejected value must leave the rendered stream byte for byte as before.
            EXPECT_EQ(Render(*stream), before) << c.name << ": nothing changes";
        }
    }
}

TEST(ReplaceTaggedText, CidWidthOutsideTheRangesIsTheDefault) {
    auto source = MakeSource();
    // The codes spell -8-a-8- in F3.
    auto stream = Process(*source, "BT /F3 10 Tf 72 700 Td <002D0038002D0061002D0038002D> Tj ET");
    const CPdfTextReplacement done =
        ReplaceTaggedText(*stream, L"-8-a-8-", std::wstring(1, static_cast<wchar_t>(0x4E2D)));
    ASSERT_TRUE(done.found);
    // F3's /W gives a width only for CID 0 and F3 has no /DW, so this CID takes 1000 units:
    // 1000/1000 × size 10 = 10.
    EXPECT_DOUBLE_EQ(done.box[2] - done.box[0], 10.0);  // default width 1000
    // Under Identity-H the value is written as its two-byte code, high byte first.
    EXPECT_EQ(RenderedStrings(*stream), std::vector<std::string>{std::string("\x4E\x2D", 2)});
}

TEST(ReplaceTaggedText, WindowStartingOnAReplacement) {
    // The first value holds the second marked text: a later search may start
    // on records a replacement made, which carry the font they were made in.
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 12 Tf 72 700 Td (-8-ab-8- -8-cd-8-) Tj ET");
    // Now the text reads -8-cd-8- -8-cd-8-, and its first occurrence lies wholly in records the
    // replacement made.
    ASSERT_TRUE(ReplaceTaggedText(*stream, L"-8-ab-8-", L"-8-cd-8-").found);
    const CPdfTextReplacement second = ReplaceTaggedText(*stream, L"-8-cd-8-", L"Z");
    ASSERT_TRUE(second.found);
    EXPECT_EQ(second.position, 0) << "the first occurrence without a hint";
    EXPECT_EQ(Joined(RenderedStrings(*stream)), "Z -8-cd-8-");
}

TEST(ReplaceTaggedText, RotatedPageKeepsShowOrder) {
    auto source = MakeSource(180);
    auto stream =
        Process(*source, "BT /F1 12 Tf 72 700 Td (x-8-ab-8-) Tj 0 -20 Td (-8-cd-8-y) Tj ET");
    // The lower line is replaced first; the rendered strings must still follow show order, top
    // line first.
    ASSERT_TRUE(ReplaceTaggedText(*stream, L"-8-cd-8-", L"2").found);
    ASSERT_TRUE(ReplaceTaggedText(*stream, L"-8-ab-8-", L"1").found);
    EXPECT_EQ(RenderedStrings(*stream), (std::vector<std::string>{"x1", "2y"}));
}

// --- AdjustUnderlines ---------------------------------------------------------

// Every "re" and "l" after adjusting, rendered (reals as "%f", so that the
// kind of each operand shows).
std::vector<std::string> Shapes(const CPdfContentStream& stream) {
    // Only re and l are collected; the m, fill and stroke operators around them are left out.
    std::vector<std::string> out;
    for (int i = 0; i < stream.GetOperatorCount(); ++i) {
        const CPdfOperator* op = stream.GetOperator(i);
        if (op->GetKeyword() == "re" || op->GetKeyword() == "l") {
            std::string line;
            op->AppendRendering(line);
            out.push_back(line);
        }
    }
    return out;
}

TEST(AdjustUnderlines, Table) {
    // New box [100 700 130 712] replacing old [100 700 150 712]: d = 20.
    const std::array<double, 8> shorter = {100, 700, 130, 712, 100, 700, 150, 712};
    struct Case {
        const char* name;
        int rotation;
        std::string content;
        std::vector<std::string> want;
    };
    // Worked: 50 − 20 = 30. Under a 2× cm user units are half size, so 25 − 20/2 = 15. Under 1.5,
    // 33 − 20/1.5 ≈ 19.67 is written as 19, keeping the integer kind. Rotations 180 and 270
    // lengthen by d (150 to 170, 50 to 70), while 90 shortens (50 to 30).
    const Case cases[] = {
        {"rotation 0: re 0.5 below shrinks by d",
         0,
         "100 699.5 50 0.5 re f",
         {"100 699.500000 30 0.500000 re"}},
        {"rotation 0: re 4 below is untouched",
         0,
         "100 696 50 0.5 re f",
         {"100 696 50 0.500000 re"}},
        {"rotation 0: re above the text is untouched",
         0,
         "100 701 50 0.5 re f",
         {"100 701 50 0.500000 re"}},
        {"rotation 0: scale divides",
         0,
         "q 2 0 0 2 0 0 cm 50 349.5 25 0.25 re f Q",
         {"50 349.500000 15 0.250000 re"}},
        {"rotation 0: an integer stays an integer",
         0,
         "1.5 0 0 1 0 0 cm 66 699 33 1 re",
         {"66 699 19 1 re"}},
        {"q/Q restore the scale",
         0,
         "q 2 0 0 2 0 0 cm Q 100 699.5 50 0.5 re f",
         {"100 699.500000 30 0.500000 re"}},
        {"rotated cm: divisor 0, nothing written",
         0,
         "0 1 -1 0 300 0 cm 10 2 100 0.5 re f",
         {"10 2 100 0.500000 re"}},
        {"rotation 0: line below the text", 0, "100 699 m 150 699 l S", {"130 699 l"}},
        {"rotation 0: line with a cm reference",
         0,
         "1 0 0 1 100 698 cm 0 0 m 50 0 l S",
         {"30 0 l"}},
        {"line with no reference point", 0, "150 699 l S", {"150 699 l"}},
        {"operands missing", 0, "100 699.5 re 150 l", {"100 699.500000 re", "150 l"}},
        {"rotation 180: line above the reference", 180, "100 702 m 150 702 l S", {"170 702 l"}},
        {"rotation 90: re", 90, "701 100 0.5 50 re f", {"701 100 0.500000 30 re"}},
        {"rotation 270: re", 270, "699 100 0.5 50 re f", {"699 100 0.500000 70 re"}},
        {"rotation 270: line", 270, "699 100 m 699 150 l S", {"699 170 l"}},
        {"rotation 90: line", 90, "701 100 m 701 150 l S", {"701 130 l"}},
    };
    for (const Case& c : cases) {
        auto source = MakeSource(c.rotation);
        auto stream = Process(*source, c.content);
        // The box holds the new edges then the old, in the layout ReplaceTaggedText returns.
        AdjustUnderlines(*stream, shorter);
        EXPECT_EQ(Shapes(*stream), c.want) << c.name;
        const std::string rendered = Render(*stream);
        // A cm with zero scale must not leave inf or nan in any operand.
        EXPECT_EQ(rendered.find("inf"), std::string::npos) << c.name;
        EXPECT_EQ(rendered.find("nan"), std::string::npos) << c.name;
    }
}

TEST(AdjustUnderlines, NoChangeInWidthChangesNothing) {
    auto source = MakeSource();
    auto stream = Process(*source, "1.5 0 0 1 0 0 cm 66 699 33 1 re 100 699 m 150 699 l");
    // The new and old boxes are equal, so d is 0 and integer operands are not rewritten as reals.
    AdjustUnderlines(*stream, {100, 700, 150, 712, 100, 700, 150, 712});
    EXPECT_EQ(Shapes(*stream), (std::vector<std::string>{"66 699 33 1 re", "150 699 l"}));
}

}  // namespace
