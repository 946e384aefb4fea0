// The text layer: any bytes as a page's content, shown in simple fonts.
//
// Input: one selector byte, then the content. The selector picks the page
// rotation (bits 0-1: 0, 90, 180, 270) and the font every "Tf" of the content
// may name: F1 Helvetica, F2 a Type 0 font (Identity-H with ToUnicode), F3 a
// font whose every width is 0, F4 Helvetica with look-alike characters in
// its ToUnicode map (bits 2-3 choose which one is also "F0").
//
// Checked: processing fails only with PdfExcpt; every record is finite,
// one character long and paired with a shown string; sorting keeps every
// record; the page text maps each character to a record; marked texts lie
// inside the page text; rendering with no replacement equals rendering
// unchanged; after a replacement only strings holding replaced records
// change.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/content/TextLayer.h"
#include "tests/pdf/content/content_test_util.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::string StreamObject(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

content_test::CFakeSource* MakeSource(int rotate, int alias) {
    auto* source = new content_test::CFakeSource();
    const char* const fonts[] = {"5 0 R", "10 0 R", "17 0 R", "18 0 R"};
    source->AddPage(1, 1,
                    std::string("<< /Resources << /Font << /F0 ") + fonts[alias] +
                        " /F1 5 0 R /F2 10 0 R /F3 17 0 R /F4 18 0 R >> >> >>",
                    rotate);
    source->Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    source->Add(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Uni /Encoding /Identity-H "
                    "/DescendantFonts [11 0 R] /ToUnicode 13 0 R >>");
    source->Add(11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo 12 0 R "
                    "/W [32 [250 300] 65 90 600] >>");
    source->Add(12, "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
    source->Add(13, StreamObject("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "1 beginbfrange <0020> <007E> <0020> endbfrange\n"
                                 "1 beginbfchar <0100> <FF18> endbfchar\n"));
    source->Add(17, "<< /Type /Font /Subtype /TrueType /BaseFont /Zero /FirstChar 0 /LastChar 0 "
                    "/Widths [0] >>");
    source->Add(18, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 19 0 R >>");
    source->Add(19, StreamObject("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "3 beginbfchar <38> <FF18> <2D> <2010> <7B> <FF5B> endbfchar\n"));
    return source;
}

bool Finite(double v) { return std::isfinite(v); }

std::vector<std::string> StringValues(const CPdfContentStream& stream) {
    std::vector<std::string> values;
    for (int i = 0; i < stream.GetShownStringCount(); ++i) {
        const CPdfString& s = *stream.GetShownString(i)->text;
        values.push_back(std::string(s.IsByteForm() ? "b" : "h") +
                         std::string(reinterpret_cast<const char*>(s.GetData()),
                                     static_cast<size_t>(s.GetLength())));
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static std::map<int, std::unique_ptr<content_test::CFakeSource>> sources;
    const int selector = data[0] & 0x0F;
    auto& source = sources[selector];
    if (!source) {
        source.reset(MakeSource((selector & 3) * 90, (selector >> 2) & 3));
    }

    std::unique_ptr<CPdfContentStream> stream;
    try {
        size_t consumed = 0;
        stream.reset(CPdfContentStream::ParseFromBuf(data + 1, size - 1, consumed, 1));
    } catch (const PdfExcpt&) {
        return 0;
    }
    stream->SetPageNumber(1);
    // A small cap keeps runs fast; the cap itself is part of what is checked.
    stream->SetTextSink(std::make_unique<CPdfTextLayer>(size_t{1} << 14));
    try {
        stream->ProcessedContent(source.get());
    } catch (const PdfExcpt&) {
        return 0;
    }
    CPdfTextLayer& layer = *GetTextLayer(*stream);
    auto& records = layer.GetRecords();
    Check(records.size() <= (size_t{1} << 14));
    const int strings = stream->GetShownStringCount();
    std::multiset<std::pair<int, int>> places;
    for (const CPdfCharRecord& r : records) {
        Check(Finite(r.x0) && Finite(r.y0) && Finite(r.x1) && Finite(r.y1) && Finite(r.height));
        Check(r.text.size() == 1 && r.font != nullptr && !r.replaced);
        Check(r.stringIndex >= 0 && r.stringIndex < strings && r.charIndex >= 0);
        places.emplace(r.stringIndex, r.charIndex);
    }

    layer.SortCharRecords();
    Check(records.size() == places.size());
    std::multiset<std::pair<int, int>> sortedPlaces;
    for (const CPdfCharRecord& r : records) {
        sortedPlaces.emplace(r.stringIndex, r.charIndex);
    }
    Check(sortedPlaces == places);

    std::wstring text;
    std::vector<size_t> recordOfChar;
    layer.ComposePageText(text, &recordOfChar);
    Check(recordOfChar.size() == text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        Check(recordOfChar[i] < records.size());
        Check(i == 0 || recordOfChar[i] > recordOfChar[i - 1]);
        Check(records[recordOfChar[i]].text[0] == text[i]);
    }

    CPdfSearchResults results;
    layer.GetTaggedText(L"-8-", L"-8-", results);
    layer.GetTaggedText(L"8-", L"-8", results);
    NormaliseText(text);
    for (const auto& result : results) {
        Check(result->ids.size() == 1 && result->ids[0] >= 0);
        const auto at = static_cast<size_t>(result->ids[0]);
        Check(at + result->openBracket.size() + result->text.size() <= text.size());
        Check(text.compare(at, result->openBracket.size(), result->openBracket) == 0);
        Check(text.compare(at + result->openBracket.size(), result->text.size(), result->text) ==
              0);
        Check(result->page == 1 && result->scope == 1);
    }

    // No replacement: every string stays as parsed.
    const std::vector<std::string> before = StringValues(*stream);
    const std::string unchanged = content_test::RenderUnchanged(*stream);
    Check(content_test::Render(*stream) == unchanged);
    Check(StringValues(*stream) == before);

    // A replacement: blank the first marked text's records (or the first
    // three) and put one record before them.
    if (records.empty()) {
        return 0;
    }
    size_t first = 0;
    size_t count = records.size() < 3 ? records.size() : 3;
    if (!results.empty()) {
        const auto at = static_cast<size_t>(results[0]->ids[0]);
        first = recordOfChar[at];
        count = 1;
        while (first + count < records.size() && count < results[0]->text.size() + 6) {
            ++count;
        }
    }
    std::set<int> touched;
    for (size_t i = first; i < first + count; ++i) {
        records[i].text.clear();
        records[i].replaced = true;
        touched.insert(records[i].stringIndex);
    }
    CPdfCharRecord made;
    made.text.assign(1, static_cast<wchar_t>(records[first].cid ? 0x4E2D : 'Z'));
    made.cid = records[first].cid;
    made.stringIndex = records[first].stringIndex;
    made.replaced = true;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(first), made);
    const std::string rendered = content_test::Render(*stream);
    Check(content_test::Render(*stream) == rendered);
    const std::vector<std::string> after = StringValues(*stream);
    Check(after.size() == before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        Check(touched.count(static_cast<int>(i)) != 0 || after[i] == before[i]);
    }
    return 0;
}
