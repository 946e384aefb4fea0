// The searches of a document: marker scan, marked page text, link URIs
// (marked parts and whole URIs), plain-text URL words, duplicates, request
// checks, progress and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/objects/Cp1252.h"
#include "tests/pdf/document/link_test_util.h"

namespace {

using doctest::CRecordingCallback;
using doctest::ErrorOf;
using doctest::LoadString;
using linktest::BuildDocument;
using linktest::Built;
using linktest::Link;
using linktest::Page;
using linktest::Request;

std::string Narrow(const std::wstring& text) {
    std::string out;
    EXPECT_TRUE(WideToBytes(text, out));
    return out;
}

std::vector<CPdfSearchRequest> WorkflowRequests() {
    return {Request("-8-", "-8-", kScopeAll), Request("8-", "-8", kScopeAll),
            Request("", "", kScopeHyperlinks)};
}

// "kind text ids..." per result, kind T (page text), L (link), U (URL).
std::vector<std::string> Describe(const CPdfSearchResults& results) {
    std::vector<std::string> out;
    for (const auto& r : results) {
        std::string line = dynamic_cast<const CAnnotatedHyperlink*>(r.get()) != nullptr   ? "L"
                           : dynamic_cast<const CPlainTextHyperlink*>(r.get()) != nullptr ? "U"
                                                                                          : "T";
        line += std::to_string(r->scope) + " p" + std::to_string(r->page) + " " + Narrow(r->text);
        for (int id : r->ids) {
            line += " " + std::to_string(id);
        }
        out.push_back(line);
    }
    return out;
}

TEST(FindBracketed, Table) {
    struct Case {
        const char* name;
        std::wstring text, open, close;
        std::vector<std::wstring> segments;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"one match, third marker unmatched",
         L"a-8-Hello-8-b-8-c",
         L"-8-",
         L"-8-",
         {L"Hello"},
         {1}},
        {"two marked parts", L"x=-8-ab-8-&y=-8-cd-8-", L"-8-", L"-8-", {L"ab", L"cd"}, {2, 13}},
        {"closing marker missing", L"x=-8-ab", L"-8-", L"-8-", {}, {}},
        {"empty segment", L"-8--8-", L"-8-", L"-8-", {L""}, {0}},
        {"second marker pair inside the first", L"-8-ab-8-", L"8-", L"-8", {L"ab"}, {1}},
        {"markers differ", L"{{a}} {{b}}", L"{{", L"}}", {L"a", L"b"}, {0, 6}},
        {"empty opening marker finds nothing", L"abc", L"", L"c", {}, {}},
        {"empty closing marker finds nothing", L"abc", L"a", L"", {}, {}},
        {"no text", L"", L"-8-", L"-8-", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> segments;
        std::vector<int> positions;
        FindBracketed(c.text, c.open, c.close, segments, positions);
        EXPECT_EQ(segments, c.segments) << c.name;
        EXPECT_EQ(positions, c.positions) << c.name;
    }
}

TEST(IsUrlCandidate, Table) {
    struct Case {
        std::wstring word;
        bool want;
    };
    const Case cases[] = {
        {L"http://example.com/x?y=1", true},
        {L"www.example.com", true},
        {L"https://example.com", false},  // only "http://" and "www" start a URL
        {L"mailto:me@example.com", true},
        {L"mailto:me_x@example.com", false},  // "_" is outside the allowed characters
        {L"mailto:me.example.com", false},    // no "@"
        {L"me@example.com", false},           // no "mailto:"
        {L"", false},
        {L"ww", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUrlCandidate(c.word), c.want) << Narrow(c.word);
    }
}

TEST(RemoveDuplicateLinks, DropsMarkedTextAtTheSamePlaceAsAUrl) {
    CPdfSearchResults results;
    auto add = [&](CPdfSearchResult* r, const wchar_t* text, int scope, int id) {
        r->text = text;
        r->scope = scope;
        r->ids = {id};
        results.emplace_back(r);
    };
    add(new CHyperlinkResult, L"www.a.com", kScopeText, 5);           // same text and id: dropped
    add(new CHyperlinkResult, L"www.a.com", kScopeText, 6);           // other id: kept
    add(new CHyperlinkResult, L"www.b.com", kScopeText, 5);           // other text: kept
    add(new CAnnotatedHyperlink, L"www.a.com", kScopeHyperlinks, 5);  // not marked text: kept
    add(new CPlainTextHyperlink, L"www.a.com", kScopeHyperlinks, 5);
    add(new CHyperlinkResult, L"www.a.com", kScopeText, 5);  // dropped too
    RemoveDuplicateLinks(results);
    EXPECT_EQ(Describe(results),
              (std::vector<std::string>{"T1 p0 www.a.com 6", "T1 p0 www.b.com 5",
                                        "L2 p0 www.a.com 5", "U2 p0 www.a.com 5"}));
}

TEST(Search, WorkflowRequestsFindTextThenLinksInRequestOrder) {
    const Built b = BuildDocument(
        {Page("BT /F1 12 Tf 72 700 Td (x-8-ab-8-y) Tj ET",
              {Link("(http://a/?id=-8-ab-8-&b=-8-cd-8-)"), Link("(-8-start-8-rest)")}),
         Page("BT /F1 12 Tf 72 700 Td (no marks) Tj ET", {Link("(http://plain/)")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, WorkflowRequests(), false));
    const int l1 = b.linkObjects[0][0];
    const int l2 = b.linkObjects[0][1];
    const int l3 = b.linkObjects[1][0];
    const std::string s1 = std::to_string(l1), s2 = std::to_string(l2), s3 = std::to_string(l3);
    EXPECT_EQ(Describe(results),
              (std::vector<std::string>{
                  "T1 p1 ab 1", "T1 p1 ab 2",
                  // "-8-": the second id is the opening marker's position,
                  // left out when it is 0.
                  "L2 p1 ab " + s1 + " 13", "L2 p1 cd " + s1 + " 24", "L2 p1 start " + s2,
                  // "8-"/"-8" finds the same parts one character later.
                  "L2 p1 ab " + s1 + " 14", "L2 p1 cd " + s1 + " 25", "L2 p1 start " + s2 + " 1",
                  // Without markers: every whole URI.
                  "L2 p1 http://a/?id=-8-ab-8-&b=-8-cd-8- " + s1, "L2 p1 -8-start-8-rest " + s2,
                  "L2 p2 http://plain/ " + s3}));
    const auto* link = dynamic_cast<const CAnnotatedHyperlink*>(results[2].get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->rectText, L"image");
    EXPECT_EQ(link->rectFlag, -1);
    EXPECT_EQ(link->annotations, std::vector<int>{l1});
    EXPECT_EQ(link->openBracket, L"-8-");
    EXPECT_EQ(link->closeBracket, L"-8-");
    EXPECT_EQ(link->x, 72);
    EXPECT_EQ(link->y, 690);
    const CPdfSearchResult& text = *results[0];
    EXPECT_EQ(text.fontResource, "F1");
    EXPECT_EQ(text.openBracket, L"-8-");
}

TEST(SearchAnnotatedHyperlinks, UriForms) {
    struct Case {
        const char* name;
        std::string uri;                // as written in the file
        std::vector<std::string> want;  // text and position per marked result
    };
    const Case cases[] = {
        {"hex-digit form is read by its bytes",
         "<" + BytesToHex("http://x/?a=-8-id7-8-") + ">",
         {"id7 12"}},
        {"a NUL byte does not end the URI",
         "<" + BytesToHex(std::string("a\0b-8-z-8-", 10)) + ">",
         {"z 3"}},
        {"closing marker missing", "(http://x/?a=-8-id)", {}},
        {"marked part twice", "(-8-q-8-/-8-q-8-)", {"q 0", "q 8"}},
        {"empty URI", "()", {}},
    };
    for (const Case& c : cases) {
        const Built b = BuildDocument({Page("BT ET", {Link(c.uri)})});
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        ASSERT_TRUE(doc.SearchAnnotatedHyperlinks(results, {Request("-8-", "-8-", kScopeAll)}));
        std::vector<std::string> got;
        for (const auto& r : results) {
            got.push_back(Narrow(r->text) + " " +
                          std::to_string(r->ids.size() > 1 ? r->ids[1] : 0));
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(SearchAnnotatedHyperlinks, AnnotationChecks) {
    struct Case {
        const char* name;
        Link link;
        std::string error;  // empty: no error
        size_t results;
    };
    const std::string loc = "CPdfDocument::SearchAnnotatedHyperlinks() : ";
    const Case cases[] = {
        {"no /Rect, even without markers", Link("(http://x/)", ""), loc + "Rect entry is missing",
         0},
        {"two /Rect numbers", Link("(http://x/)", "[0 0]"), loc + "Rect entry is missing", 0},
        {"non-numeric /Rect element reads as 0", Link("(http://x/)", "[0 0 (a) 1]"), "", 1},
        {"no /Subtype", Link("(http://x/)", "[0 0 1 1]", ""), loc + "Annotation subtype is missing",
         0},
        {"other subtype is skipped", Link("(http://x/)", "[0 0 1 1]", "/Text"), "", 0},
    };
    for (const Case& c : cases) {
        Link written = c.link;
        if (written.subtype.empty()) {
            written.subtype = "/Link";
        }
        const Built b = BuildDocument({Page("BT ET", {written})});
        CPdfDocument doc;
        LoadString(doc, b.file);
        if (c.link.subtype.empty()) {
            // Loading already refuses an annotation without /Subtype: take it
            // away afterwards.
            auto* annot = dynamic_cast<CPdfDictionary*>(doc.GetObject(b.linkObjects[0][0], 0));
            ASSERT_NE(annot, nullptr);
            annot->Remove("Subtype");
        }
        CPdfSearchResults results;
        EXPECT_EQ(ErrorOf([&] {
                      doc.SearchAnnotatedHyperlinks(results, {Request("", "", kScopeHyperlinks)});
                  }),
                  c.error)
            << c.name;
        EXPECT_EQ(results.size(), c.results) << c.name;
    }
}

TEST(SearchAnnotatedHyperlinks, UnmarkedResultLimitStillChecksEveryLink) {
    // Past the limit no unmarked result is made, but a later link without
    // /Rect still fails the search.
    const Built b = BuildDocument(
        {Page("BT ET", {Link("(http://a/)"), Link("(http://b/)")}),
         Page("BT ET", {Link("(http://c/)", "")})});
    for (size_t limit : {size_t{0}, size_t{1}, SIZE_MAX}) {
        CPdfDocument doc;
        LoadString(doc, b.file);
        doc.SetUnmarkedResultLimit(limit);
        CPdfSearchResults results;
        EXPECT_EQ(ErrorOf([&] {
                      doc.SearchAnnotatedHyperlinks(results, {Request("", "", kScopeHyperlinks)});
                  }),
                  "CPdfDocument::SearchAnnotatedHyperlinks() : Rect entry is missing")
            << limit;
        EXPECT_EQ(results.size(), std::min<size_t>(limit, 2)) << limit;
    }
}

TEST(SearchAnnotatedHyperlinks, PositionFromHugeRectNumbers) {
    const Built b = BuildDocument(
        {Page("BT ET", {Link("(http://x/)", "[-" + std::string(40, '9') + " 5.9 1 7]")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.SearchAnnotatedHyperlinks(results, {Request("", "", kScopeHyperlinks)}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->x, static_cast<double>(INT_MIN));
    EXPECT_EQ(results[0]->y, 5.0);
}

TEST(SearchAnnotatedHyperlinks, SkipsDirectAnnotationsRepeatsAndPagesWithoutContent) {
    // Page 1 lists its link twice, and a direct annotation dictionary (which
    // has no object number to name it by). Page 2 has an empty content
    // stream: its links are not searched.
    const Built b = BuildDocument(
        {Page("BT ET", {Link("(http://one/)")})
             .Annots("[6 0 R 6 0 R << /Subtype /Link /Rect [0 0 1 1] /A << /URI (http://direct/) "
                     ">> >>]"),
         Page("", {Link("(http://two/)")})});
    ASSERT_EQ(b.linkObjects[0][0], 6);
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.SearchAnnotatedHyperlinks(results, {Request("", "", kScopeHyperlinks)}));
    EXPECT_EQ(Describe(results), std::vector<std::string>{"L2 p1 http://one/ 6"});
}

TEST(Search, RequestChecks) {
    const Built b =
        BuildDocument({Page("BT /F1 12 Tf (-8-a-8-) Tj ET", {Link("(http://x/)")}), Page("BT ET")});
    const Built noLinks = BuildDocument({Page("BT /F1 12 Tf (-8-a-8-) Tj ET")});
    struct Case {
        const char* name;
        const Built* doc;
        CPdfSearchRequest request;
        std::string error;
        size_t results;
    };
    const Case cases[] = {
        {"text: page beyond the count", &b, Request("-8-", "-8-", kScopeText, 3),
         "SearchTextStream : Invalid text search request - invalid page number", 0},
        {"text: negative page", &b, Request("-8-", "-8-", kScopeText, -1),
         "SearchTextStream : Invalid text search request - invalid page number", 0},
        {"text: one marker", &b, Request("-8-", "", kScopeText),
         "SearchTextStream : Invalid text search request - one of brackets is missing", 0},
        {"links: page beyond the count", &b, Request("", "", kScopeHyperlinks, 3),
         "CPdfDocument::SearchAnnotatedHyperlinks() : Invalid hyperlink search request - invalid "
         "page number",
         0},
        {"links: one marker throws when a URI is met", &b, Request("", "-8-", kScopeHyperlinks),
         "CPdfDocument::SearchAnnotatedHyperlinks() : Invalid hyperlink search request - one of "
         "brackets is missing",
         0},
        {"links: one marker and no link", &noLinks, Request("", "-8-", kScopeHyperlinks), "", 0},
        {"scope 1 is ignored by the hyperlink searches", &b, Request("", "x", kScopeText, 0),
         "SearchTextStream : Invalid text search request - one of brackets is missing", 0},
        {"scope 2 is ignored by the text search", &noLinks, Request("-8-", "", kScopeHyperlinks),
         "", 0},
        {"a page of its own", &b, Request("-8-", "-8-", kScopeText, 2), "", 0},
        {"the marked page", &b, Request("-8-", "-8-", kScopeText, 1), "", 1},
    };
    for (const Case& c : cases) {
        CPdfDocument doc;
        LoadString(doc, c.doc->file);
        CPdfSearchResults results;
        EXPECT_EQ(ErrorOf([&] { doc.Search(results, {c.request}, false); }), c.error) << c.name;
        EXPECT_EQ(results.size(), c.results) << c.name;
    }
}

// Pages are processed ahead of the page being searched; what each page
// yields, and the error of the first page that fails, stay those of
// processing the pages one by one: an error of a page read ahead never
// comes out before the pages in front of it.
TEST(Search, PagesReadAheadKeepTheirOrderAndTheirErrors) {
    const Page ok[] = {Page("BT /F1 12 Tf (-8-a-8-) Tj ET"), Page("BT /F1 12 Tf (-8-b-8-) Tj ET"),
                       Page("BT /F1 12 Tf (-8-c-8-) Tj ET"), Page("BT /F1 12 Tf (-8-d-8-) Tj ET")};
    const Page unparsable("BT /F1 12 Tf (-8-x-8- Tj ET");
    const Page unknownOperator("BT /F1 12 Tf (-8-y-8-) Tj ET zzzzz");
    const Page noStream = Page("").Contents("[999 0 R]");
    struct Case {
        const char* name;
        std::vector<Page> pages;
        int failing;  // 1-based page whose error comes out; 0: none
    };
    const Case cases[] = {
        {"every page", {ok[0], ok[1], ok[2], ok[3]}, 0},
        {"a parse error before a missing stream", {ok[0], unparsable, noStream}, 2},
        {"a missing stream before a parse error", {ok[0], noStream, unparsable}, 2},
        {"an unknown operator after two pages", {ok[0], ok[1], unknownOperator, unparsable}, 3},
        {"the last page", {ok[0], ok[1], ok[2], unparsable}, 4},
        {"the first page", {unknownOperator, ok[0], ok[1]}, 1},
    };
    for (const Case& c : cases) {
        const Built b = BuildDocument(c.pages);
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        const std::string error = ErrorOf(
            [&] { doc.Search(results, {Request("-8-", "-8-", kScopeText, 0)}, false); });
        std::string expected;
        if (c.failing > 0) {
            // The failing page searched on its own.
            CPdfDocument alone;
            LoadString(alone, BuildDocument({c.pages[static_cast<size_t>(c.failing - 1)]}).file);
            CPdfSearchResults none;
            expected =
                ErrorOf([&] { alone.Search(none, {Request("-8-", "-8-", kScopeText, 0)}, false); });
            ASSERT_FALSE(expected.empty()) << c.name;
        }
        EXPECT_EQ(error, expected) << c.name;
        // The pages in front of the failing one (all of them without one)
        // were searched, in page order.
        const size_t searched = c.failing > 0 ? static_cast<size_t>(c.failing - 1) : c.pages.size();
        std::vector<std::string> want;
        for (size_t i = 0; i < searched; ++i) {
            want.push_back("T1 p" + std::to_string(i + 1) + " " +
                           std::string(1, static_cast<char>('a' + i)) + " 0");
        }
        EXPECT_EQ(Describe(results), want) << c.name;
        EXPECT_EQ(doc.GetPageContentCacheSize(), 0) << c.name;
    }
}

TEST(Search, FontNameFromTheDescriptor) {
    struct Case {
        const char* name;
        std::string font;
        std::vector<std::pair<int, std::string>> extra;
        std::string content;
        std::string want;
    };
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
        "<0000> <FFFF> endcodespacerange 1 beginbfrange <0000> <00FF> <0000> endbfrange "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    const Case cases[] = {
        {"direct descriptor",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
         "/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+Helv /Flags 32 >> >>",
         {},
         "BT /F1 12 Tf (-8-a-8-) Tj ET",
         "ABCDEF+Helv"},
        {"descriptor by reference",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
         "/FontDescriptor 100 0 R >>",
         {{100, "<< /Type /FontDescriptor /FontName /QRSTUV+Helv /Flags 32 >>"}},
         "BT /F1 12 Tf (-8-a-8-) Tj ET",
         "QRSTUV+Helv"},
        {"Type 0: the descendant's descriptor",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts "
         "[101 0 R] /ToUnicode 102 0 R >>",
         {{101, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /CIDSystemInfo << /Registry "
                "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type "
                "/FontDescriptor /FontName /CIDSUB+Cid /Flags 4 >> /W [0 [500]] >>"},
          {102, linktest::StreamBody(toUnicode)}},
         "BT /F1 12 Tf <002D0038002D0061002D0038002D> Tj ET",
         "CIDSUB+Cid"},
        {"no descriptor: the text layer's base font name stays",
         linktest::kHelvetica,
         {},
         "BT /F1 12 Tf (-8-a-8-) Tj ET",
         "Helvetica"},
    };
    for (const Case& c : cases) {
        const Built b = BuildDocument({Page(c.content)}, c.font, c.extra);
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false)) << c.name;
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(Narrow(results[0]->text), "a") << c.name;
        EXPECT_EQ(results[0]->fontName, c.want) << c.name;
    }
}

TEST(Search, ContentStreamsJoinedAtATokenBoundary) {
    // The first stream ends right after "cm": joined without a separator it
    // would read "cmQ".
    const std::string a = "q 1 0 0 1 0 0 cm";
    const std::string bData = "Q BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET";
    const Built b =
        BuildDocument({Page("").Contents("[100 0 R 101 0 R]")}, linktest::kHelvetica,
                      {{100, linktest::StreamBody(a)}, {101, linktest::StreamBody(bData)}});
    const std::string& file = b.file;
    CPdfDocument doc;
    LoadString(doc, file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    EXPECT_EQ(Describe(results), std::vector<std::string>{"T1 p1 ab 0"});
}

TEST(Search, ProgressPercentages) {
    const Built b = BuildDocument({Page("BT ET"), Page("BT ET")});
    CRecordingCallback callback;
    CPdfDocument searched(&callback);
    LoadString(searched, b.file);
    callback.m_progress.clear();
    CPdfSearchResults results;
    ASSERT_TRUE(searched.Search(results, WorkflowRequests(), false));
    // k of n = 3 requests, page i of P = 2: base + trunc(33 (k/n + i/(nP))).
    const std::vector<std::pair<std::string, int>> want = {
        {"Searching in text streams", 0},
        {"Searching in text streams", 5},
        {"Searching in text streams", 11},
        {"Searching in text streams", 16},
        {"Searching in text streams", 22},
        {"Search text", 33},
        {"Searching in link annotations", 38},
        {"Searching in link annotations", 44},
        {"Searching in link annotations", 49},
        {"Searching in link annotations", 55},
        {"Searching in link annotations", 60},
        {"Searching in link annotations", 66},
        {"Search hyperlinks", 66},
        {"Searching in plain-text hyperlinks", 71},
        {"Searching in plain-text hyperlinks", 77},
        {"Searching in plain-text hyperlinks", 82},
        {"Searching in plain-text hyperlinks", 88},
        {"Searching in plain-text hyperlinks", 93},
        {"Searching in plain-text hyperlinks", 99},
    };
    EXPECT_EQ(callback.m_progress, want);
}

TEST(Search, CancellationKeepsResultsAndClearsTheCache) {
    const Built b = BuildDocument({Page("BT /F1 12 Tf (-8-a-8-) Tj ET", {Link("(-8-u-8-)")}),
                                   Page("BT /F1 12 Tf (-8-b-8-) Tj ET")});
    struct Case {
        const char* phase;
        int percent;
        size_t results;  // found before the refusal
    };
    const Case cases[] = {
        {"Searching in text streams", 0, 0},
        {"Searching in text streams", 11, 1},  // refused at page 2 of the first request
        {"Search text", 33, 4},
        {"Searching in link annotations", 38, 4},
        {"Search hyperlinks", 66, 7},
        {"Searching in plain-text hyperlinks", 71, 7},
    };
    for (const Case& c : cases) {
        CRecordingCallback callback;
        CPdfDocument doc(&callback);
        LoadString(doc, b.file);
        callback.StopAt(c.phase, c.percent);
        CPdfSearchResults results;
        EXPECT_FALSE(doc.Search(results, WorkflowRequests(), false)) << c.phase << c.percent;
        EXPECT_EQ(results.size(), c.results) << c.phase << c.percent;
        EXPECT_EQ(doc.GetPageContentCacheSize(), 0) << c.phase << c.percent;
        EXPECT_EQ(callback.m_progress.back(), std::make_pair(std::string(c.phase), c.percent));
    }
}

TEST(Search, AnnotationsOnly) {
    const Built b = BuildDocument({Page("BT /F1 12 Tf (-8-a-8-) Tj ET", {Link("(-8-u-8-)")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeAll)}, true));
    EXPECT_EQ(Describe(results),
              std::vector<std::string>{"L2 p1 u " + std::to_string(b.linkObjects[0][0])});
}

TEST(Search, UnloadedDocument) {
    CPdfDocument doc;
    CPdfSearchResults results;
    EXPECT_EQ(ErrorOf([&] { doc.Search(results, WorkflowRequests(), false); }),
              "CPdfDocument::IntegrityCheck() : Document was not properly loaded. There was an "
              "error while loading or load operation was canceled.");
}

TEST(ReplacementRequest, MadeFromEachResultKind) {
    CAnnotatedHyperlink link;
    link.text = L"id";
    link.scope = kScopeHyperlinks;
    link.ids = {7, 12};
    link.page = 2;
    link.openBracket = L"-8-";
    link.closeBracket = L"-8-";
    link.rectText = L"image";
    link.rectFlag = -1;
    link.annotations = {7};
    link.fontResource = "F1";
    const CPdfReplacementRequest fromLink(link);
    EXPECT_TRUE(fromLink.inAnnotations);
    EXPECT_FALSE(fromLink.inText);
    EXPECT_EQ(fromLink.replacement, L"-8-id-8-");
    EXPECT_EQ(fromLink.offset, -1);
    EXPECT_EQ(fromLink.thirdText, L"image");
    EXPECT_EQ(fromLink.annotations, std::vector<int>{7});
    EXPECT_EQ(fromLink.ids, (std::vector<int>{7, 12}));
    EXPECT_EQ(fromLink.page, 2);
    EXPECT_TRUE(fromLink.fontResource.empty()) << "copies start without font strings";

    link.openBracket.clear();
    link.closeBracket.clear();
    link.text = L"http://x/";
    EXPECT_EQ(CPdfReplacementRequest(link).replacement, L"http://x/");

    CPlainTextHyperlink url;
    url.text = L"www.x";
    const CPdfReplacementRequest fromUrl(url);
    EXPECT_TRUE(fromUrl.inText);
    EXPECT_FALSE(fromUrl.inAnnotations);

    CHyperlinkResult text;
    text.text = L"t";
    const CPdfReplacementRequest fromText(text);
    EXPECT_FALSE(fromText.inText || fromText.inAnnotations);
    EXPECT_TRUE(fromText.replacement.empty());
}

}  // namespace
