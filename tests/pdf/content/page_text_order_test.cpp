// The page text whatever order the records are in: text drawn twice at one
// place reads once whether or not the records were sorted first, sorting
// records that are already in reading order leaves them as they are, and
// searching several marker pairs at once finds what each finds alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/content/TextLayer.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

std::unique_ptr<CPdfContentStream> Process(CFakeSource& source, const std::string& content) {
    auto stream = Parse(content);
    stream->SetTextSink(std::make_unique<CPdfTextLayer>());
    stream->ProcessedContent(&source);
    return stream;
}

std::wstring PageText(const CPdfTextLayer& layer) {
    std::wstring text;
    std::vector<size_t> recordOfChar;
    layer.ComposePageText(text, &recordOfChar);
    EXPECT_EQ(recordOfChar.size(), text.size());
    return text;
}

std::vector<std::string> Describe(const CPdfSearchResults& results) {
    std::vector<std::string> out;
    for (const auto& r : results) {
        out.push_back(std::string(r->text.begin(), r->text.end()) + " " +
                      std::to_string(r->ids.at(0)) + " " + std::to_string(r->x) + " " +
                      r->fontResource);
    }
    return out;
}

TEST(PageTextOrder, OverprintReadsOnceSortedOrNot) {
    struct Case {
        const char* name;
        std::string content;
        std::wstring unsorted;  // page text in show order
        std::wstring sorted;    // after SortCharRecords
    };
    const Case cases[] = {
        // The second "ab" is drawn where the first was, after a line above:
        // in show order the two lie apart, sorted they lie side by side.
        {"overprint after another line",
         "BT /F1 10 Tf 10 10 Td (ab) Tj 0 100 Td (x) Tj 0 -100 Td (ab) Tj ET", L"abx", L"xab"},
        {"in reading order already", "BT /F1 10 Tf 10 110 Td (top) Tj 0 -100 Td (low) Tj ET",
         L"toplow", L"toplow"},
        {"bottom line first", "BT /F1 10 Tf 10 10 Td (low) Tj 0 100 Td (top) Tj ET", L"lowtop",
         L"toplow"},
        // The records move along cycles of several lengths; applying the
        // order the wrong way round reads "c1b1a1e1d1" instead.
        {"lines shown out of order",
         "BT /F1 10 Tf 10 30 Td (d1) Tj 0 40 Td (b1) Tj 0 -60 Td (e1) Tj 0 40 Td (c1) Tj "
         "0 40 Td (a1) Tj ET",
         L"d1b1e1c1a1", L"a1b1c1d1e1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeSource source;
        AddStandardPage(source);
        auto stream = Process(source, c.content);
        CPdfTextLayer& layer = *GetTextLayer(*stream);
        EXPECT_EQ(PageText(layer), c.unsorted);
        std::vector<uint32_t> before;
        for (const CPdfCharRecord& record : layer.GetRecords()) {
            before.push_back(record.code);
        }
        layer.SortCharRecords();
        EXPECT_EQ(PageText(layer), c.sorted);
        EXPECT_EQ(layer.GetRecords().size(), before.size());
        if (c.unsorted == c.sorted) {
            // Records in reading order keep their order.
            std::vector<uint32_t> after;
            for (const CPdfCharRecord& record : layer.GetRecords()) {
                after.push_back(record.code);
            }
            EXPECT_EQ(after, before);
        }
    }
}

TEST(PageTextOrder, SeveralMarkerPairsFindWhatEachFindsAlone) {
    const std::string content =
        "BT /F1 10 Tf 10 10 Td (x 8-c-8 y) Tj 0 100 Td (-8-ab-8- {q}) Tj ET";
    const std::vector<std::pair<std::wstring, std::wstring>> markers = {
        {L"-8-", L"-8-"}, {L"8-", L"-8"}, {L"", L""}, {L"{", L"}"}, {L"-8-", L"-8-"}};
    CFakeSource source;
    AddStandardPage(source);
    auto together = Process(source, content);
    std::vector<CPdfSearchResults> results(1);
    auto seed = std::make_unique<CHyperlinkResult>();
    seed->text = L"kept";
    seed->ids = {-1};
    results[0].push_back(std::move(seed));
    GetTextLayer(*together)->GetTaggedTexts(markers, results);
    ASSERT_EQ(results.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        SCOPED_TRACE(i);
        auto alone = Process(source, content);
        CPdfSearchResults one;
        GetTextLayer(*alone)->GetTaggedText(markers[i].first, markers[i].second, one);
        std::vector<std::string> want = Describe(one);
        if (i == 0) {
            want.insert(want.begin(), "kept -1 0.000000 ");  // appended, not replaced
        }
        EXPECT_EQ(Describe(results[i]), want);
    }
    EXPECT_EQ(results[0].size(), 2u);
    EXPECT_EQ(results[1].size(), 2u);  // "8-ab-8" inside "-8-ab-8-", and "c"
    EXPECT_TRUE(results[2].empty());
    EXPECT_EQ(results[3].size(), 1u);
}

}  // namespace
