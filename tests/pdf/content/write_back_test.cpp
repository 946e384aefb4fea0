// Writing records back into the shown strings: only strings holding replaced
// records change; every other string stays exactly as parsed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/TextLayer.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Page 1 with F1 Helvetica, F3 a Type 0 font (Identity-H) with ToUnicode for
// codes 0x20-0x7E, F4 a Type 0 font without ToUnicode.
std::unique_ptr<CFakeSource> MakeSource() {
    auto source = std::make_unique<CFakeSource>();
    source->AddPage(1, 1, "<< /Resources << /Font << /F1 5 0 R /F3 10 0 R /F4 14 0 R >> >> >>");
    source->Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /Uni /Encoding /Identity-H ";
    source->Add(10, type0 + "/DescendantFonts [11 0 R] /ToUnicode 13 0 R >>");
    source->Add(11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo 12 0 R >>");
    source->Add(12, "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
    source->Add(13, Stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "1 beginbfrange <0020> <007E> <0020> endbfrange\n"));
    source->Add(14, type0 + "/DescendantFonts [15 0 R] >>");
    source->Add(15, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo 12 0 R >>");
    return source;
}

std::unique_ptr<CPdfContentStream> Process(CFakeSource& source, const std::string& content) {
    auto stream = Parse(content);
    stream->SetTextSink(std::make_unique<CPdfTextLayer>());
    stream->ProcessedContent(&source);
    return stream;
}

// What a replacement does to the records: the records of `find` (matched in
// record order over the non-empty texts) are blanked, and records holding
// the codes of `replacement` in the font of the first are put before them.
void Replace(CPdfTextLayer& layer, const std::wstring& find, const std::wstring& replacement) {
    auto& records = layer.GetRecords();
    std::wstring text;
    std::vector<size_t> index;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i].text.empty()) {
            text += NormaliseChar(records[i].text[0]);
            index.push_back(i);
        }
    }
    const size_t at = text.find(find);
    ASSERT_NE(at, std::wstring::npos);
    const CPdfCharRecord first = records[index[at]];
    for (size_t k = at; k < at + find.size(); ++k) {
        records[index[k]].text.clear();
        records[index[k]].replaced = true;
    }
    std::vector<CPdfCharRecord> made;
    for (wchar_t c : replacement) {
        const PdfUnicode unicode = static_cast<PdfUnicode>(c);
        uint32_t code = 0;
        ASSERT_TRUE(first.font->MapUnicodeToCode(&unicode, 1, &code));
        CPdfCharRecord record;
        record.text.assign(1, static_cast<wchar_t>(code));
        record.cid = first.cid;
        record.operatorSerial = first.operatorSerial;
        record.stringIndex = first.stringIndex;
        record.replaced = true;
        made.push_back(record);
    }
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(index[at]), made.begin(),
                   made.end());
}

struct CStringState {
    std::string data;  // as stored: bytes, or hex digits
    bool byteForm;
};

std::vector<CStringState> ShownStrings(const CPdfContentStream& stream) {
    std::vector<CStringState> out;
    for (int i = 0; i < stream.GetShownStringCount(); ++i) {
        const CPdfString& s = *stream.GetShownString(i)->text;
        out.push_back({std::string(reinterpret_cast<const char*>(s.GetData()),
                                   static_cast<size_t>(s.GetLength())),
                       s.IsByteForm()});
    }
    return out;
}

TEST(WriteBack, BystandersStayAsParsed) {
    struct Case {
        const char* name;
        std::string content;  // shows the marked text "-8-ab-8-" once
        // The strings that change (by string index) and their new values
        // after the replacement by "1"; every other string stays as parsed.
        std::map<int, std::string> changed;
    };
    const std::string mark = "/F1 10 Tf (x-8-ab-8-y) Tj ";
    const Case cases[] = {
        {"8-bit string with a NUL byte", "BT /F1 10 Tf (A\\000B) Tj " + mark + "ET", {{1, "x1y"}}},
        {"CID literal string", "BT /F3 10 Tf (\\000A\\000B) Tj " + mark + "ET", {{1, "x1y"}}},
        {"CID hex string with a short last group",
         "BT /F3 10 Tf <0041004> Tj " + mark + "ET",
         {{1, "x1y"}}},
        {"string before any Tf", "BT (x) Tj " + mark + "(z) Tj ET", {{1, "x1y"}}},
        {"string in an unknown font", "BT /Nope 9 Tf (x) Tj " + mark + "(z) Tj ET", {{1, "x1y"}}},
        {"double-quote operator before the mark",
         "BT /F1 10 Tf 0 0 (q) \" " + mark + "(z) Tj ET",
         {{1, "x1y"}}},
        {"extra string operands", "BT /F1 10 Tf (a) (b) Tj " + mark + "(z) Tj ET", {{1, "x1y"}}},
        {"extra array operands", "BT /F1 10 Tf [(a)] [(b)] TJ " + mark + "(z) Tj ET", {{1, "x1y"}}},
        {"font without ToUnicode", "BT /F4 10 Tf <00410042> Tj " + mark + "ET", {{1, "x1y"}}},
        {"mark inside a TJ array",
         "BT /F1 10 Tf (z) Tj [(x-8-a) -120 (b-8-y)] TJ (w) Tj ET",
         {{1, "x1"}, {2, "y"}}},
        {"mark behind a NUL in its own string",
         "BT /F1 10 Tf (A\\000-8-ab-8-B) Tj (z) Tj ET",
         {{0, std::string("A\0"
                          "1B",
                          4)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MakeSource();
        auto stream = Process(*source, c.content);
        const std::vector<CStringState> before = ShownStrings(*stream);
        Replace(*GetTextLayer(*stream), L"-8-ab-8-", L"1");
        const std::string rendered = Render(*stream);
        const std::vector<CStringState> after = ShownStrings(*stream);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(i);
            const auto changed = c.changed.find(static_cast<int>(i));
            if (changed != c.changed.end()) {
                EXPECT_EQ(stream->GetShownString(static_cast<int>(i))->text->GetBytes(),
                          changed->second);
            } else {
                EXPECT_EQ(after[i].data, before[i].data);
                EXPECT_EQ(after[i].byteForm, before[i].byteForm);
            }
        }
        // Nothing else of the content changed, and rendering again gives the
        // same.
        EXPECT_EQ(Parse(rendered)->GetOperatorCount(), stream->GetOperatorCount());
        EXPECT_EQ(Render(*stream), rendered);
    }
}

TEST(WriteBack, UntouchedPageRendersUnchanged) {
    auto source = MakeSource();
    auto stream =
        Process(*source, "BT (x) Tj /F1 10 Tf (A\\000B) Tj 0 0 (q) \" (a) (b) Tj [(c)] [(d)] TJ "
                         "/F3 10 Tf (\\000A\\000B) Tj <0041004> Tj /F4 10 Tf <00410042> Tj ET");
    const std::string unchanged = RenderUnchanged(*stream);
    EXPECT_EQ(Render(*stream), unchanged);
}

TEST(WriteBack, RebuiltStrings) {
    struct Case {
        const char* name;
        std::string content;
        std::wstring find, replacement;
        std::string bytes;
        bool byteForm;
        std::string rendered;  // the string as rendered
    };
    const Case cases[] = {
        {"8-bit string", "BT /F1 10 Tf (x-8-ab-8-y) Tj ET", L"-8-ab-8-", L"12", "x12y", true,
         "<78313279>"},
        {"CID string: four upper-case hex digits per code",
         "BT /F3 10 Tf (\\000x\\000-\\0008\\000-\\000a\\000-\\0008\\000-) Tj ET", L"-8-a-8-", L"Z",
         std::string("\0x\0Z", 4), false, "<0078005A>"},
        {"whole string replaced by nothing", "BT /F1 10 Tf (-8-a-8-) Tj ET", L"-8-a-8-", L"", "",
         true, "<>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MakeSource();
        auto stream = Process(*source, c.content);
        Replace(*GetTextLayer(*stream), c.find, c.replacement);
        const std::string rendered = Render(*stream);
        const CPdfString& s = *stream->GetShownString(0)->text;
        EXPECT_EQ(s.GetBytes(), c.bytes);
        EXPECT_EQ(s.IsByteForm(), c.byteForm);
        EXPECT_NE(rendered.find(c.rendered + " Tj"), std::string::npos) << rendered;
    }
}

TEST(WriteBack, ReplacementSpanningStrings) {
    // The new text goes into the string of the first matched character; the
    // other matched characters leave their strings.
    auto source = MakeSource();
    auto stream = Process(*source, "BT /F1 10 Tf (x-8-) Tj (ab) Tj (-8-y) Tj (z) Tj ET");
    Replace(*GetTextLayer(*stream), L"-8-ab-8-", L"123");
    Render(*stream);
    const char* const want[] = {"x123", "", "y", "z"};
    ASSERT_EQ(stream->GetShownStringCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stream->GetShownString(i)->text->GetBytes(), want[i]) << i;
    }
}

}  // namespace
