// How search, replacement and the writer hold page content while they work
// through a document: a search keeps no page it processed, reads pages
// already cached as they are, and hands out its results in request order;
// replacement renders each page once nothing more can change it and writes
// pages back in the order they were first changed, sharing streams
// correctly; compression of many streams leaves every stream intact.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/objects/Cp1252.h"
#include "tests/pdf/document/link_test_util.h"

namespace {

using doctest::LoadString;
using doctest::SaveToString;
using linktest::BuildDocument;
using linktest::Built;
using linktest::Link;
using linktest::Page;
using linktest::PageContent;
using linktest::Request;
using linktest::UriOf;
using linktest::ShownText;

// "kind page text ids..." per result, kind T (page text) or L (link).
std::vector<std::string> Describe(const CPdfSearchResults& results) {
    std::vector<std::string> out;
    for (const auto& r : results) {
        std::string text;
        EXPECT_TRUE(WideToBytes(r->text, text));
        std::string line = dynamic_cast<const CAnnotatedHyperlink*>(r.get()) != nullptr ? "L" : "T";
        line += " p" + std::to_string(r->page) + " " + text;
        for (int id : r->ids) {
            line += " " + std::to_string(id);
        }
        out.push_back(line);
    }
    return out;
}

std::unique_ptr<CPdfReplacementRequest> Make(const CPdfSearchResults& results, size_t index,
                                             const std::wstring& value) {
    auto request = std::make_unique<CPdfReplacementRequest>(*results.at(index));
    request->replacement = value;
    return request;
}

int ContentsObject(CPdfDocument& doc, int page) {
    const auto* ref = LookupDirect<CPdfIndirectRef>(*doc.FindPage(page), "Contents");
    return ref != nullptr ? ref->GetObjNum() : -1;
}

TEST(PageCache, SearchResultsComeInRequestOrderAndNoPageIsKept) {
    // Each text request's results are taken when a page is first processed
    // but handed out at the request's own turn: request by request, page by
    // page, whatever the pages hold for later requests.
    const Built b = BuildDocument(
        {Page("BT /F1 12 Tf 72 700 Td (-8-a-8- 8-b-8) Tj ET", {Link("(http://x/?-8-u-8-)")}),
         Page("BT /F1 12 Tf 72 700 Td (8-c-8 -8-d-8-) Tj ET"),
         Page("BT /F1 12 Tf 72 700 Td (-8-e-8-) Tj ET", {Link("(http://y/8-v-8)")})});
    struct Case {
        const char* name;
        std::vector<CPdfSearchRequest> requests;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"workflow requests",
         {Request("-8-", "-8-", kScopeAll), Request("8-", "-8", kScopeAll),
          Request("", "", kScopeHyperlinks)},
         {"T p1 a 0", "T p2 d 6", "T p3 e 0", "T p1 a 1", "T p1 b 8", "T p2 c 0", "T p2 d 7",
          "T p3 e 1", "L p1 u 6 10", "L p1 u 6 11", "L p3 v 11 9", "L p1 http://x/?-8-u-8- 6",
          "L p3 http://y/8-v-8 11"}},
        {"a later request for one page only",
         {Request("-8-", "-8-", kScopeText), Request("8-", "-8", kScopeText, 2)},
         {"T p1 a 0", "T p2 d 6", "T p3 e 0", "T p2 c 0", "T p2 d 7"}},
        {"the same markers twice",
         {Request("-8-", "-8-", kScopeText), Request("-8-", "-8-", kScopeText)},
         {"T p1 a 0", "T p2 d 6", "T p3 e 0", "T p1 a 0", "T p2 d 6", "T p3 e 0"}},
    };
    for (const Case& c : cases) {
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        ASSERT_TRUE(doc.Search(results, c.requests, false)) << c.name;
        EXPECT_EQ(Describe(results), c.want) << c.name;
        EXPECT_EQ(doc.GetPageContentCacheSize(), 0) << c.name;
        // Each search on its own hands out the same results.
        CPdfDocument single;
        LoadString(single, b.file);
        CPdfSearchResults alone;
        ASSERT_TRUE(single.SearchTextStream(alone, c.requests)) << c.name;
        ASSERT_TRUE(single.SearchAnnotatedHyperlinks(alone, c.requests)) << c.name;
        EXPECT_EQ(Describe(alone), c.want) << c.name;
        EXPECT_EQ(single.GetPageContentCacheSize(), 0) << c.name;
    }
}

TEST(PageCache, SearchReadsACachedPageAsItIs) {
    // Page 1 is in the cache; its stream changes afterwards. The search sees
    // the cached page, leaves it cached, and reads page 2 from the document.
    const Built b = BuildDocument({Page("BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET"),
                                   Page("BT /F1 12 Tf 72 700 Td (-8-cd-8-) Tj ET")});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfContentStream* cached = doc.GetPageContent(1);
    ASSERT_NE(cached, nullptr);
    const std::string changed = "BT /F1 12 Tf 72 700 Td (-8-zz-8-) Tj ET";
    doc.SetPageContent(*doc.FindPage(1), reinterpret_cast<const unsigned char*>(changed.data()),
                       static_cast<int>(changed.size()), false);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    EXPECT_EQ(Describe(results), (std::vector<std::string>{"T p1 ab 0", "T p2 cd 0"}));
    EXPECT_EQ(doc.GetPageContentCacheSize(), 1);
    EXPECT_EQ(doc.GetPageContent(1), cached);
    doc.ClearPageContentCache();
    CPdfSearchResults again;
    ASSERT_TRUE(doc.Search(again, {Request("-8-", "-8-", kScopeText)}, false));
    EXPECT_EQ(Describe(again), (std::vector<std::string>{"T p1 zz 0", "T p2 cd 0"}));
    // A processing error still ends the search.
    const Built bad = BuildDocument({Page("BT /F1 12 Tf (-8-a-8-) Tj ET"), Page("BT xyzzy ET")});
    CPdfDocument broken;
    LoadString(broken, bad.file);
    CPdfSearchResults none;
    EXPECT_EQ(doctest::ErrorOf([&] { broken.Search(none, {Request("-8-", "-8-", kScopeAll)}, false); }),
              "ExecuteOperator : Unknown operator");
    EXPECT_EQ(Describe(none), std::vector<std::string>{"T p1 a 0"});
}

TEST(PageCache, ReplacementRendersFinishedPagesAndKeepsOpenOnes) {
    // Requests alternate between the pages: page 1 must stay open while a
    // later request still needs it, page 2 is final after its one request.
    const Built b = BuildDocument({Page("BT /F1 12 Tf 72 700 Td (-8-a-8- -8-c-8-) Tj ET"),
                                   Page("BT /F1 12 Tf 72 700 Td (-8-b-8-) Tj ET")});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    ASSERT_EQ(Describe(results), (std::vector<std::string>{"T p1 a 0", "T p1 c 8", "T p2 b 0"}));
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 0, L"AA"));
    requests.push_back(Make(results, 2, L"B"));
    requests.push_back(Make(results, 1, L"CCC"));
    CPdfReplacementRequests validated;
    doc.CheckeReplacementRequest(requests, validated);
    ASSERT_TRUE(doc.ReplaceInTextStreams(validated));
    EXPECT_EQ(doc.GetPageContentCacheSize(), 2);
    // A finished page asked for again is read from what it rendered to.
    std::wstring text;
    GetTextLayer(*doc.GetPageContent(2))->GetPageText(text);
    EXPECT_EQ(text, L"B");
    doc.CommitPageContents(true);
    doc.ClearPageContentCache();
    EXPECT_EQ(ShownText(doc, 1), "AA CCC");
    EXPECT_EQ(ShownText(doc, 2), "B");

    // A page whose link request rewrites its rectangle text later stays
    // open through the text phase; both changes reach the page.
    const Built linked = BuildDocument({Page("BT /F1 12 Tf 72 700 Td (-8-a-8- word) Tj ET",
                                             {Link("(http://x/?-8-id-8-)")})});
    CPdfDocument both;
    LoadString(both, linked.file);
    CPdfSearchResults found;
    ASSERT_TRUE(both.Search(found, {Request("-8-", "-8-", kScopeAll)}, false));
    ASSERT_EQ(Describe(found), (std::vector<std::string>{"T p1 a 0", "L p1 id 6 10"}));
    CPdfReplacementRequests pair;
    pair.push_back(Make(found, 0, L"A"));
    pair.push_back(Make(found, 1, L"ID"));
    pair[1]->thirdText = L"word";
    pair[1]->secondText = L"WORD";
    pair[1]->offset = 9;
    ASSERT_TRUE(both.Replace(pair));
    EXPECT_EQ(ShownText(both, 1), "A WORD");
    EXPECT_EQ(UriOf(both, linked.linkObjects[0][0]), "http://x/?ID");
    EXPECT_EQ(both.GetPageContentCacheSize(), 0);
}

TEST(PageCache, PagesSharingAStreamAreWrittenBackInTurn) {
    // Every page shows stream 100. Pages are written back in the order the
    // replacement first changed them: a page whose stream another page
    // still shows gets a new stream; the last page left showing it writes
    // into it.
    const std::string marked = "BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET";
    struct Case {
        const char* name;
        int pages;
        std::vector<std::pair<int, std::wstring>> requests;  // page, value
        std::vector<std::string> shown;                      // per page afterwards
        std::vector<bool> keepsStream;                       // per page: still shows 100
        int newObjects;
    };
    const Case cases[] = {
        {"two pages, the second first", 2, {{2, L"two"}, {1, L"one"}}, {"one", "two"},
         {true, false}, 1},
        {"two pages, the first first", 2, {{1, L"one"}, {2, L"two"}}, {"one", "two"},
         {false, true}, 1},
        {"a third page keeps the stream", 3, {{1, L"one"}, {3, L"three"}},
         {"one", "-8-ab-8-", "three"}, {false, true, false}, 2},
        {"one page of two", 2, {{2, L"two"}}, {"-8-ab-8-", "two"}, {true, false}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Page> pages;
        for (int p = 0; p < c.pages; ++p) {
            pages.push_back(Page("").Contents("100 0 R"));
        }
        const Built b =
            BuildDocument(pages, linktest::kHelvetica, {{100, linktest::StreamBody(marked)}});
        CPdfDocument doc;
        LoadString(doc, b.file);
        const int before = doc.GetMaxObjectNumber();
        CPdfSearchResults results;
        ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false)) << c.name;
        ASSERT_EQ(results.size(), static_cast<size_t>(c.pages)) << c.name;
        CPdfReplacementRequests requests;
        for (const auto& r : c.requests) {
            requests.push_back(Make(results, static_cast<size_t>(r.first - 1), r.second));
        }
        ASSERT_TRUE(doc.Replace(requests)) << c.name;
        for (int p = 1; p <= c.pages; ++p) {
            EXPECT_EQ(ShownText(doc, p), c.shown[static_cast<size_t>(p - 1)])
                << c.name << ", page " << p;
            EXPECT_EQ(ContentsObject(doc, p) == 100, c.keepsStream[static_cast<size_t>(p - 1)])
                << c.name << ", page " << p;
        }
        EXPECT_EQ(doc.GetMaxObjectNumber(), before + c.newObjects) << c.name;
    }
}

// A document whose pages (objects 100 on) show `texts`, each content
// Flate-compressed as producers write it.
Built CompressedPages(const std::vector<std::string>& texts) {
    std::vector<Page> pages;
    std::vector<std::pair<int, std::string>> contents;
    for (const std::string& text : texts) {
        std::string content;
        for (int line = 0; line < 300; ++line) {
            content += "BT /F1 12 Tf 72 " + std::to_string(line) + " Td (" +
                       (line == 0 ? text : "filler " + std::to_string(line)) + ") Tj ET\n";
        }
        CHeapBytes deflated;
        int length = 0;
        DeflateBytes(reinterpret_cast<const unsigned char*>(content.data()),
                     static_cast<int>(content.size()), deflated, length);
        const int object = 100 + static_cast<int>(contents.size());
        contents.emplace_back(object, "<< /Length " + std::to_string(length) +
                                          " /Filter /FlateDecode >>\nstream\n" +
                                          std::string(reinterpret_cast<const char*>(deflated.get()),
                                                      static_cast<size_t>(length)) +
                                          "\nendstream");
        pages.push_back(Page("").Contents(std::to_string(object) + " 0 R"));
    }
    return BuildDocument(pages, linktest::kHelvetica, contents);
}

TEST(PageCache, CompressingManyStreamsKeepsEveryOne) {
    // Enough data for the streams to be deflated on several threads: each
    // one comes out compressed and inflates to its own data.
    std::vector<std::pair<int, std::string>> extra;
    std::vector<std::string> data;
    for (int i = 0; i < 48; ++i) {
        std::string body;
        for (int line = 0; line < 400; ++line) {
            body += "BT /F1 " + std::to_string(i) + " Tf (" + std::to_string(i * 1000 + line) +
                    ") Tj ET\n";
        }
        data.push_back(body);
        extra.emplace_back(100 + i, linktest::StreamBody(body));
    }
    const Built b = BuildDocument({Page("BT ET")}, linktest::kHelvetica, extra);
    CPdfDocument doc;
    LoadString(doc, b.file);
    for (int i = 0; i < 48; ++i) {
        auto* stream = dynamic_cast<CPdfStream*>(doc.GetObject(100 + i, 0));
        ASSERT_NE(stream, nullptr);
        // Decoded data that is to be compressed when written, as a
        // replacement leaves a page's content.
        const std::string& bytes = data[static_cast<size_t>(i)];
        stream->SetDataCopy(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        stream->SetDecoded(true);
        stream->SetRecompress(true);
    }
    doc.CompressAllStreams();
    for (int i = 0; i < 48; ++i) {
        auto* stream = dynamic_cast<CPdfStream*>(doc.GetObject(100 + i, 0));
        ASSERT_NE(stream, nullptr);
        const auto* filter = LookupDirect<CPdfName>(stream->GetDictionary(), "Filter");
        ASSERT_NE(filter, nullptr) << i;
        EXPECT_EQ(filter->GetBytes(), "FlateDecode") << i;
        EXPECT_LT(stream->GetDataLength(), static_cast<int>(data[static_cast<size_t>(i)].size()));
        stream->Inflate();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()),
                              static_cast<size_t>(stream->GetDataLength())),
                  data[static_cast<size_t>(i)])
            << i;
    }
}

TEST(PageCache, CompressionAfterReplacementWritesEachStreamsCurrentData) {
    // Replaced pages are deflated while the replacement goes on. Whatever
    // changes a stream before compression wins: the written stream always
    // inflates to the data it holds at that time. Pages 1 and 2 end with the
    // same bytes (each takes one deflated copy), page 3 is set anew after
    // the replacement, page 4 is not replaced at all.
    // Flate-compressed contents (objects 100 to 103), as producers write
    // them: the writer compresses such streams again.
    const Built b = CompressedPages({"-8-a-8-", "-8-b-8-", "-8-c-8-", "plain"});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    ASSERT_EQ(results.size(), 3u);
    CPdfReplacementRequests requests;
    for (size_t i = 0; i < 3; ++i) {
        requests.push_back(Make(results, i, L"same"));
    }
    ASSERT_TRUE(doc.Replace(requests));
    const std::string later = "BT /F1 12 Tf 72 700 Td (set after the replacement) Tj ET";
    doc.SetPageContent(*doc.FindPage(3), reinterpret_cast<const unsigned char*>(later.data()),
                       static_cast<int>(later.size()), false);
    std::vector<std::string> expected;
    for (int page = 1; page <= 4; ++page) {
        expected.push_back(PageContent(doc, page));
    }
    EXPECT_EQ(expected[0], expected[1]);
    EXPECT_EQ(expected[2], later);
    doc.CompressAllStreams();
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        auto* stream = dynamic_cast<CPdfStream*>(doc.GetObject(ContentsObject(doc, page), 0));
        ASSERT_NE(stream, nullptr);
        const auto* filter = LookupDirect<CPdfName>(stream->GetDictionary(), "Filter");
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetBytes(), "FlateDecode");
        stream->Inflate();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()),
                              static_cast<size_t>(stream->GetDataLength())),
                  expected[static_cast<size_t>(page - 1)]);
    }
}

// A written file without its trailer /ID (a document read from a file
// without one gets a fresh one).
std::string WithoutId(std::string file) {
    const size_t at = file.rfind("/ID");
    if (at != std::string::npos) {
        file.erase(at, file.find(']', at) - at + 1);
    }
    return file;
}

TEST(PageCache, PageContentIsHeldPackedWithoutChangingTheFile) {
    // A searched page keeps its content stream as stored (decoded only
    // when needed) and a replaced page holds its new content deflated
    // until the file is written; neither shows in the file, compressed or
    // not: it is the file of a document whose streams hold their data
    // decoded.
    const Built b = CompressedPages({"-8-a-8-", "plain", "-8-b-8-"});
    const auto stream = [](CPdfDocument& doc, int page) {
        return dynamic_cast<CPdfStream*>(doc.GetObject(ContentsObject(doc, page), 0));
    };
    const auto unpack = [&](CPdfDocument& doc) {
        for (int page = 1; page <= 3; ++page) {
            (void)stream(doc, page)->GetData();
        }
    };
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "not compressed");
        // Both searched; the second holds its data decoded.
        CPdfDocument searched;
        CPdfDocument inflated;
        for (CPdfDocument* doc : {&searched, &inflated}) {
            LoadString(*doc, b.file);
            CPdfSearchResults results;
            ASSERT_TRUE(doc->Search(results, {Request("-8-", "-8-", kScopeText)}, false));
            ASSERT_EQ(results.size(), 2u);
        }
        for (int page = 1; page <= 3; ++page) {
            EXPECT_TRUE(stream(searched, page)->IsPacked()) << page;
            EXPECT_TRUE(stream(searched, page)->IsDecoded()) << page;
        }
        unpack(inflated);
        EXPECT_EQ(PageContent(searched, 2), PageContent(inflated, 2));
        if (compress) {
            searched.CompressAllStreams();
            inflated.CompressAllStreams();
        }
        EXPECT_TRUE(WithoutId(SaveToString(searched)) == WithoutId(SaveToString(inflated)));

        // Replaced through the requests themselves and through copies.
        CPdfDocument moved;
        CPdfDocument copied;
        for (CPdfDocument* doc : {&moved, &copied}) {
            LoadString(*doc, b.file);
            CPdfSearchResults found;
            ASSERT_TRUE(doc->Search(found, {Request("-8-", "-8-", kScopeText)}, false));
            CPdfReplacementRequests requests;
            requests.push_back(Make(found, 0, L"first"));
            requests.push_back(Make(found, 1, L"second"));
            if (doc == &moved) {
                ASSERT_TRUE(doc->Replace(std::move(requests)));
                EXPECT_TRUE(requests.empty());
            } else {
                ASSERT_TRUE(doc->Replace(requests));
                EXPECT_EQ(requests.size(), 2u);
            }
        }
        EXPECT_TRUE(stream(moved, 1)->IsPacked());
        EXPECT_EQ(LookupDirect<CPdfName>(stream(moved, 1)->GetDictionary(), "Filter"), nullptr);
        EXPECT_NE(ShownText(moved, 1).find("first"), std::string::npos);
        EXPECT_NE(ShownText(moved, 3).find("second"), std::string::npos);
        EXPECT_EQ(ShownText(moved, 3).find("-8-"), std::string::npos);
        unpack(copied);
        if (compress) {
            moved.CompressAllStreams();
            copied.CompressAllStreams();
        }
        EXPECT_TRUE(WithoutId(SaveToString(moved)) == WithoutId(SaveToString(copied)));
    }
}

TEST(PageCache, InvalidRequestsAreLeftAsTheyWere) {
    const Built b = CompressedPages({"-8-a-8-"});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 0, L"x"));
    requests.push_back(Make(results, 0, L"y"));
    try {
        doc.Replace(std::move(requests));
        ADD_FAILURE() << "nothing raised";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetMessage(), "Invalid request - duplicate IDs");
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]->replacement, L"y");
}

TEST(PageCache, ReplacementWithoutCompressionLeavesContentUncompressed) {
    // Deflating ahead never reaches a stream by itself: without
    // CompressAllStreams the replaced page stays as the replacement left it.
    const Built b = BuildDocument({Page("BT /F1 12 Tf 72 700 Td (-8-a-8-) Tj ET")});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    ASSERT_EQ(results.size(), 1u);
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 0, L"A"));
    ASSERT_TRUE(doc.Replace(requests));
    auto* stream = dynamic_cast<CPdfStream*>(doc.GetObject(ContentsObject(doc, 1), 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(LookupDirect<CPdfName>(stream->GetDictionary(), "Filter"), nullptr);
    EXPECT_EQ(ShownText(doc, 1), "A");
}

}  // namespace
