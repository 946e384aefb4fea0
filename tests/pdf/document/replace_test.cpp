// Replacement requests applied to a document: validation, marked parts of
// link URIs, marked page text, several requests on one page or URI in any
// order, link rectangles and underlines that follow the text, bystander
// strings, shared content streams, progress and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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
using linktest::PageContent;
using linktest::Request;
using linktest::ShownText;
using linktest::UriOf;

std::string Narrow(const std::wstring& text) {
    std::string out;
    EXPECT_TRUE(WideToBytes(text, out));
    return out;
}

std::vector<CPdfSearchRequest> WorkflowRequests() {
    return {Request("-8-", "-8-", kScopeAll), Request("8-", "-8", kScopeAll),
            Request("", "", kScopeHyperlinks)};
}

// A request made from results[index] with `value`.
std::unique_ptr<CPdfReplacementRequest> Make(const CPdfSearchResults& results, size_t index,
                                             const std::wstring& value) {
    auto request = std::make_unique<CPdfReplacementRequest>(*results.at(index));
    request->replacement = value;
    return request;
}

// Searches `doc` for text marked "-8-" and replaces the first one found
// with `value`.
testing::AssertionResult ReplaceFirstMarkedText(CPdfDocument& doc, const std::wstring& value) {
    CPdfSearchResults results;
    if (!doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false)) {
        return testing::AssertionFailure() << "the search was cancelled";
    }
    if (results.empty()) {
        return testing::AssertionFailure() << "no marked text found";
    }
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 0, value));
    if (!doc.Replace(requests)) {
        return testing::AssertionFailure() << "the replacement was cancelled";
    }
    return testing::AssertionSuccess();
}
struct Pick {
    size_t result;
    std::wstring value;
};

// Every order of the picks.
std::vector<std::vector<Pick>> Orders(std::vector<Pick> picks) {
    std::vector<size_t> index(picks.size());
    for (size_t i = 0; i < index.size(); ++i) {
        index[i] = i;
    }
    std::vector<std::vector<Pick>> out;
    do {
        std::vector<Pick> order;
        for (size_t i : index) {
            order.push_back(picks[i]);
        }
        out.push_back(order);
    } while (std::next_permutation(index.begin(), index.end()));
    return out;
}

std::string Describe(const std::vector<Pick>& picks) {
    std::string out;
    for (const Pick& p : picks) {
        out += std::to_string(p.result) + " ";
    }
    return out;
}

// Each operator of the page's content rendered on its own.
std::vector<std::string> Operators(const std::string& content) {
    size_t consumed = 0;
    std::unique_ptr<CPdfContentStream> stream(CPdfContentStream::ParseFromBuf(
        reinterpret_cast<const unsigned char*>(content.data()), content.size(), consumed, 1));
    std::vector<std::string> out;
    for (int i = 0; i < stream->GetOperatorCount(); ++i) {
        std::string line;
        stream->GetOperator(i)->AppendRendering(line);
        out.push_back(line);
    }
    return out;
}

// One page holds marked text and a link whose query value is marked, so the "-8-" search must give
// exactly two results: 0 is the text and 1 is the link. Each case edits the two requests built
// from them and expects either no error or that exact message.
TEST(Replace, RequestValidation) {
    const Built b = BuildDocument(
        {Page("BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET", {Link("(http://x/?a=-8-id-8-)")})});
    // Every validation error is expected to begin with this prefix, spelled exactly as the method
    // reports it.
    const std::string loc = "CPdfDocument::CheckeReplacementRequest : ";
    struct Case {
        const char* name;
        // Edits of two requests made from the text result (0) and the link
        // result (1).
        void (*edit)(CPdfReplacementRequest& text, CPdfReplacementRequest& link);
        std::string error;
    };
    // The "first invalid request" case breaks both requests. Only the error for request 0 (its
    // empty replacement) is expected, not the error for request 1's scope 0.
    const Case cases[] = {
        {"valid", [](CPdfReplacementRequest&, CPdfReplacementRequest&) {}, ""},
        {"scope 0", [](CPdfReplacementRequest& t, CPdfReplacementRequest&) { t.scope = 0; },
         loc + "Invalid request - scope is undefined"},
        {"page 0", [](CPdfReplacementRequest&, CPdfReplacementRequest& l) { l.page = 0; },
         loc + "Invalid request - scope is undefined"},
        {"empty text", [](CPdfReplacementRequest& t, CPdfReplacementRequest&) { t.text.clear(); },
         loc + "Invalid request - original or replacement string is undefined"},
        {"empty replacement",
         [](CPdfReplacementRequest&, CPdfReplacementRequest& l) { l.replacement.clear(); },
         loc + "Invalid request - original or replacement string is undefined"},
        {"same ids, scope and page, other values",
         [](CPdfReplacementRequest& t, CPdfReplacementRequest& l) {
             // The link request takes the text request's scope and ids, so the two collide on ids,
             // scope and page. inAnnotations is made to differ, which shows it plays no part in
             // the duplicate check.
             l.scope = t.scope;
             l.ids = t.ids;
             l.inAnnotations = false;
         },
         loc + "Invalid request - duplicate IDs"},
        {"same ids on another page is no duplicate",
         [](CPdfReplacementRequest& t, CPdfReplacementRequest& l) {
             l.scope = t.scope;
             l.ids = t.ids;
             // Moving one of the two colliding requests to page 2 is enough to pass validation,
             // even though the document has only one page.
             l.page = 2;
             l.inAnnotations = false;
         },
         ""},
        {"link value without a Windows-1252 byte",
         [](CPdfReplacementRequest&, CPdfReplacementRequest& l) {
             // This value has no Windows-1252 byte, and the error is expected to name it as
             // U+4E2D.
             l.replacement = std::wstring(L"x") + static_cast<wchar_t>(0x4E2D);
         },
         loc + "The value cannot be written into a link: U+4E2D"},
        {"the first invalid request is reported",
         [](CPdfReplacementRequest& t, CPdfReplacementRequest& l) {
             t.replacement.clear();
             l.scope = 0;
         },
         loc + "Invalid request - original or replacement string is undefined"},
    };
    // A fresh document is loaded for each case, so a replacement that succeeds in one case cannot
    // change what the next case searches.
    for (const Case& c : cases) {
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeAll)}, false));
        ASSERT_EQ(results.size(), 2u);
        CPdfReplacementRequests requests;
        requests.push_back(Make(results, 0, L"T"));
        requests.push_back(Make(results, 1, L"L"));
        c.edit(*requests[0], *requests[1]);
        // The content is captured before Replace so a failed validation can be shown to write
        // nothing, neither the page nor the link.
        const std::string contentBefore = PageContent(doc, 1);
        EXPECT_EQ(ErrorOf([&] { doc.Replace(requests); }), c.error) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(PageContent(doc, 1), contentBefore) << c.name << ": nothing changes";
            EXPECT_EQ(UriOf(doc, b.linkObjects[0][0]), "http://x/?a=-8-id-8-") << c.name;
        }
        // Replace must leave the caller's request list unmarked, whether it succeeds or fails.
        EXPECT_EQ(requests[1]->consumed, false) << "the caller's list is not changed";
    }
}

// Replace on a document that was never loaded fails the integrity check before it looks at the
// empty request list.
TEST(Replace, UnloadedDocument) {
    CPdfDocument doc;
    EXPECT_EQ(ErrorOf([&] { doc.Replace({}); }),
              "CPdfDocument::IntegrityCheck() : Document was not properly loaded. There was an "
              "error while loading or load operation was canceled.");
}

// Each case builds one link. Every permutation of its picks is applied to a freshly loaded copy
// and must give the same URI. So the position of each part must stay right however earlier
// replacements have changed the URI's length.
TEST(Replace, MarkedPartsOfOneUriInAnyOrder) {
    struct Case {
        const char* name;
        std::string uri;
        // Result index (in the order of the workflow's three searches) and
        // value; every order of these requests is tried.
        std::vector<Pick> picks;
        std::string want;
    };
    // Results for "http://a/?x=-8-ab-8-&y=-8-cd-8-": 0 ab, 1 cd ("-8-"),
    // 2 ab, 3 cd ("8-"/"-8"), 4 the whole URI.
    const std::string two = "(http://a/?x=-8-ab-8-&y=-8-cd-8-)";
    // The "8-"/"-8" pair matches inside the dashes. For result 2, "-8-ab-8-" has "8-ab-8" replaced
    // by "V", which leaves "-V-". The hidden duplicate case sends results 0 and 2 with the same
    // value for the same "ab" and expects one replacement, not two.
    const Case cases[] = {
        {"two parts", two, {{0, L"1"}, {1, L"22222"}}, "http://a/?x=1&y=22222"},
        {"two parts, both marker pairs (a hidden duplicate group)",
         two,
         {{0, L"LONGER"}, {1, L"x"}, {2, L"LONGER"}, {3, L"x"}},
         "http://a/?x=LONGER&y=x"},
        {"only the second marker pair's element", two, {{2, L"V"}}, "http://a/?x=-V-&y=-8-cd-8-"},
        {"first part at position 0", "(-8-ab-8-/-8-cd-8-)", {{0, L"12345"}, {1, L"6"}}, "12345/6"},
        {"same text three times, three values",
         "(-8-q-8-/-8-q-8-/-8-q-8-)",
         {{0, L"one"}, {1, L"2"}, {2, L"three"}},
         "one/2/three"},
        {"same text twice, a request replaces its own",
         "(-8-q-8-/-8-q-8-)",
         {{1, L"v"}},
         "-8-q-8-/v"},
        {"a value holding the other marked part",
         two,
         {{0, L"-8-cd-8-"}, {1, L"Z"}},
         "http://a/?x=-8-cd-8-&y=Z"},
        {"hex-digit form",
         "<" + BytesToHex("http://a/?x=-8-ab-8-&y=-8-cd-8-") + ">",
         {{0, L"1"}, {1, L"2"}},
         "http://a/?x=1&y=2"},
    };
    for (const Case& c : cases) {
        // The file bytes are built once per case and reloaded for each order, so every order
        // starts from the same document.
        const Built b = BuildDocument({Page("BT ET", {Link(c.uri)})});
        for (const auto& order : Orders(c.picks)) {
            CPdfDocument doc;
            LoadString(doc, b.file);
            CPdfSearchResults results;
            // Requests are made from this document's own results, so the search is repeated for
            // each fresh load.
            ASSERT_TRUE(doc.Search(results, WorkflowRequests(), false));
            CPdfReplacementRequests requests;
            for (const Pick& p : order) {
                requests.push_back(Make(results, p.result, p.value));
            }
            ASSERT_TRUE(doc.Replace(requests)) << c.name;
            EXPECT_EQ(UriOf(doc, b.linkObjects[0][0]), c.want)
                << c.name << ", order " << Describe(order);
        }
    }
}

// Neither link has markers, so only the hyperlink search's whole-URI results appear, one per link.
// Result 0 is the first link, and replacing it must leave the second link as it was.
TEST(Replace, WholeUri) {
    const Built b =
        BuildDocument({Page("BT ET", {Link("(http://old/)"), Link("(http://other/)")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, WorkflowRequests(), false));
    ASSERT_EQ(results.size(), 2u);
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 0, L"https://new/"));
    ASSERT_TRUE(doc.Replace(requests));
    EXPECT_EQ(UriOf(doc, b.linkObjects[0][0]), "https://new/");
    EXPECT_EQ(UriOf(doc, b.linkObjects[0][1]), "http://other/");
}

// This is the page-text counterpart of the URI test: every order of the picks must give the same
// shown text.
TEST(Replace, MarkedTextsOnOnePageInAnyOrder) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<Pick> picks;  // results of the workflow's searches
        std::string want;         // the page's shown text afterwards
    };
    // "x-8-ab-8-y-8-cd-8-z": 0 ab, 1 cd ("-8-"), 2 ab, 3 cd ("8-"/"-8").
    const std::string one = "BT /F1 12 Tf 72 700 Td (x-8-ab-8-y-8-cd-8-z) Tj ET";
    // The marks and the marked texts are split across four Tj strings. The "LONG" case also makes
    // the new text longer than "ab" across those boundaries.
    const std::string split =
        "BT /F1 12 Tf 72 700 Td (x-8-a) Tj (b-8-y) Tj (-8-cd) Tj (-8-z) Tj ET";
    // In "a value holding the next marked text", the "-8-cd-8-" written for result 0 must not be
    // taken for result 1's target. Request 1 still replaces the original "cd", which gives
    // "x-8-cd-8-yZz".
    const Case cases[] = {
        {"one string", one, {{0, L"1"}, {1, L"2"}}, "x1y2z"},
        {"one string, both marker pairs",
         one,
         {{0, L"1"}, {1, L"2"}, {2, L"1"}, {3, L"2"}},
         "x1y2z"},
        {"strings split inside the marks", split, {{0, L"LONG"}, {1, L"2"}}, "xLONGy2z"},
        {"same text three times, three values",
         "BT /F1 12 Tf 72 700 Td (-8-q-8- -8-q-8- -8-q-8-) Tj ET",
         {{0, L"one"}, {1, L"2"}, {2, L"three"}},
         "one 2 three"},
        {"a value holding the next marked text",
         one,
         {{0, L"-8-cd-8-"}, {1, L"Z"}},
         "x-8-cd-8-yZz"},
        {"only the second marker pair's element", one, {{2, L"V"}}, "x-V-y-8-cd-8-z"},
    };
    for (const Case& c : cases) {
        // These pages have no links, so the hyperlink search adds no results and the indexes match
        // the comment above.
        const Built b = BuildDocument({Page(c.content)});
        for (const auto& order : Orders(c.picks)) {
            CPdfDocument doc;
            LoadString(doc, b.file);
            CPdfSearchResults results;
            ASSERT_TRUE(doc.Search(results, WorkflowRequests(), false));
            CPdfReplacementRequests requests;
            for (const Pick& p : order) {
                requests.push_back(Make(results, p.result, p.value));
            }
            ASSERT_TRUE(doc.Replace(requests)) << c.name;
            EXPECT_EQ(ShownText(doc), c.want) << c.name << ", order " << Describe(order);
        }
    }
}

// The requests are given in reverse page order, result 1 (page 2) first. Each page must still get
// its own value.
TEST(Replace, MarkedTextOnSeveralPages) {
    const Built b = BuildDocument({Page("BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET"),
                                   Page("BT /F1 12 Tf 72 700 Td (p2 -8-ab-8-) Tj ET")});
    CPdfDocument doc;
    LoadString(doc, b.file);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    ASSERT_EQ(results.size(), 2u);
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 1, L"two"));
    requests.push_back(Make(results, 0, L"one"));
    ASSERT_TRUE(doc.Replace(requests));
    EXPECT_EQ(ShownText(doc, 1), "one");
    EXPECT_EQ(ShownText(doc, 2), "p2 two");
}

// The first link's Rect spans the marked text from 72 to 114.672 (72 + 42.672), and an underline
// of the same width is drawn at 699.5. A second link and a second rectangle sit far from the text.
TEST(Replace, LinkRectangleAndUnderlineFollowTheText) {
    // Helvetica 12: "-8-ab-8-" is 42.672 wide; "ii" 5.328.
    const Built b = BuildDocument({Page(
        "BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET 72 699.5 42.672 0.5 re f 72 600 50 0.5 re f",
        {Link("(http://x/)", "[72 699 114.672 712]"), Link("(http://y/)", "[300 100 400 120]")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    ASSERT_TRUE(ReplaceFirstMarkedText(doc, L"ii"));

    // Reads the numbers of an annotation's Rect array, looked up by object number. A missing
    // annotation or array is not checked for.
    auto rect = [&](int objNum) {
        auto* annot = dynamic_cast<CPdfDictionary*>(doc.GetObject(objNum, 0));
        std::vector<double> out;
        const CPdfArray* array = doc.LookupArray(*annot, "Rect");
        for (int i = 0; i < array->GetCount(); ++i) {
            double v = 0;
            LookupNumber(*array, i, &v);
            out.push_back(v);
        }
        return out;
    };
    const std::vector<double> over = rect(b.linkObjects[0][0]);
    ASSERT_EQ(over.size(), 4u);
    // Replacing "-8-ab-8-" (42.672 wide) with "ii" (5.328 wide) moves the right edge from 114.672
    // to 72 + 5.328 = 77.328.
    EXPECT_NEAR(over[2], 72 + 5.328, 1e-6) << "the right edge follows the new text";
    EXPECT_EQ(rect(b.linkObjects[0][1]), (std::vector<double>{300, 100, 400, 120}));

    const std::vector<std::string> ops = Operators(PageContent(doc, 1));
    std::vector<std::string> shapes;
    for (const std::string& op : ops) {
        // Keeps only operators whose rendering ends in " re". The length check keeps the compare
        // from starting before the string's first byte.
        if (op.size() > 3 && op.compare(op.size() - 3, 3, " re") == 0) {
            shapes.push_back(op);
        }
    }
    ASSERT_EQ(shapes.size(), 2u);
    // Changed reals render with six decimals while the untouched 72 stays an integer. The 0.5
    // heights also render as 0.500000, even in the rectangle that did not change.
    EXPECT_EQ(shapes[0], "72 699.500000 5.328000 0.500000 re") << "underline shortened";
    EXPECT_EQ(shapes[1], "72 600 50 0.500000 re") << "far from the text: untouched";
}

// The new right edge here is 72 + 2 * 0.222 * 12.3456789, about 77.481481. That is written with
// fewer digits, so the facts kept for the link must match what the written bytes read back as, not
// the unrounded sum.
TEST(Replace, AChangedLinkIsKnownAsItsBytesReadBack) {
    // At this size the new right edge has more digits than a real is
    // written with.
    const Built b = BuildDocument({Page("BT /F1 12.3456789 Tf 72 700 Td (-8-ab-8-) Tj ET",
                                        {Link("(http://x/)", "[72 699 114.672 712]")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    ASSERT_TRUE(ReplaceFirstMarkedText(doc, L"ii"));

    // The link is held as its bytes again; what the searches know of it
    // without parsing it must be what those bytes read as.
    const int link = b.linkObjects[0][0];
    CPdfDocument::CLinkAnnotFacts scratch;
    // A returned pointer other than &scratch means the facts come from what the document kept,
    // without parsing the annotation.
    const CPdfDocument::CLinkAnnotFacts* kept = doc.ReadLinkAnnot(link, 0, true, scratch);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept, &scratch) << "read without parsing the annotation";
    const CPdfDocument::CLinkAnnotFacts known = *kept;
    // Fetching the object parses it, so the next ReadLinkAnnot fills scratch from the parsed
    // dictionary.
    ASSERT_NE(doc.GetObject(link, 0), nullptr);
    const CPdfDocument::CLinkAnnotFacts* parsed = doc.ReadLinkAnnot(link, 0, true, scratch);
    ASSERT_EQ(parsed, &scratch) << "read from the parsed annotation";
    EXPECT_EQ(known.subtype, parsed->subtype);
    EXPECT_EQ(known.rectCount, 4);
    // Exact equality: the kept rectangle must be the parsed one to the last bit. The approximate
    // check below only ties it to the width arithmetic.
    EXPECT_EQ(known.rect, parsed->rect);
    EXPECT_NEAR(known.rect[2], 72 + 2 * 0.222 * 12.3456789, 1e-5);
    EXPECT_TRUE(known.hasUri);
    EXPECT_EQ(known.uri, "http://x/");
}

// Around the two marked strings are a Tj before any font is set, an escaped NUL, the " operator, a
// Tj with two strings, a one-element TJ, kerning in a TJ, and a hex string. Only the two marked
// strings may change.
TEST(Replace, BystanderStringsStayByteIdentical) {
    // Every kind of string the write-back must leave alone, around two
    // marked texts; only the two marked strings may change.
    const std::string content =
        "BT (x) Tj /F1 12 Tf 72 700 Td (A\\000B) Tj 0 0 (q) \" (-8-ab-8-) Tj (a) (b) Tj "
        "[(a)] [(b)] TJ [(c) -250 (-8-cd-8-)] TJ <41> Tj ET";
    const Built b = BuildDocument({Page(content)});
    CPdfDocument doc;
    LoadString(doc, b.file);
    const std::vector<std::string> before = Operators(PageContent(doc, 1));
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
    ASSERT_EQ(results.size(), 2u);
    CPdfReplacementRequests requests;
    // The requests are given in reverse result order; each still lands on its own string.
    requests.push_back(Make(results, 1, L"2"));
    requests.push_back(Make(results, 0, L"1"));
    ASSERT_TRUE(doc.Replace(requests));
    const std::vector<std::string> after = Operators(PageContent(doc, 1));
    // The replacement must keep the operator count, so operators can be compared index by index.
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size(); ++i) {
        if (after[i] != before[i]) {
            changed.push_back(i);
        }
    }
    ASSERT_EQ(changed.size(), 2u);
    // Changed strings come back in hex form. In the TJ, the untouched "c" piece and the -250
    // kerning are kept, and only the marked element is rewritten.
    EXPECT_EQ(after[changed[0]], "<31> Tj");
    EXPECT_EQ(after[changed[1]], "[ <63> -250 <32>] TJ");
}

// Stream 100 is referenced by both pages' Contents arrays and stream 101 only by page 1. Replacing
// on page 1 must leave page 2's content as it was before.
TEST(Replace, SharedContentStreamStaysForTheOtherPage) {
    // Page 1 shows [100 101], page 2 [100 102]: the marker is in 101.
    const std::string shared = "q 0.5 g";
    const std::string marked = "Q BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET";
    const std::string other = "Q BT /F1 12 Tf 72 700 Td (page two) Tj ET";
    const Built b = BuildDocument(
        {Page("").Contents("[100 0 R 101 0 R]"), Page("").Contents("[100 0 R 102 0 R]")},
        linktest::kHelvetica,
        {{100, linktest::StreamBody(shared)},
         {101, linktest::StreamBody(marked)},
         {102, linktest::StreamBody(other)}});
    CPdfDocument doc;
    LoadString(doc, b.file);
    const std::string page2 = PageContent(doc, 2);
    ASSERT_TRUE(ReplaceFirstMarkedText(doc, L"new"));
    EXPECT_EQ(PageContent(doc, 2), page2);
    EXPECT_EQ(ShownText(doc, 1), "new");
}

// After a replacement, the page's Contents must be a single reference to object 100, the first
// stream, and it must hold the operators of all the streams in order.
TEST(Replace, ContentsArrayCollapsesToItsFirstStream) {
    struct Case {
        const char* name;
        std::vector<std::string> streams;  // objects 100, 101, ...
        std::vector<std::string> want;     // operators afterwards
    };
    const Case cases[] = {
        {"three streams",
         {"q", "BT /F1 12 Tf (-8-ab-8-) Tj ET", "Q"},
         {"q", "BT", "/F1 12 Tf", "<76> Tj", "ET", "Q"}},
        // The first stream ends right after "cm": the streams are joined at
        // a token boundary, so "cm" and "Q" stay two operators.
        {"a stream ending right after a token",
         {"q 1 0 0 1 0 0 cm", "Q BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET"},
         {"q", "1 0 0 1 0 0 cm", "Q", "BT", "/F1 12 Tf", "72 700 Td", "<76> Tj", "ET"}},
    };
    for (const Case& c : cases) {
        // Streams become objects 100, 101, and so on, and the Contents array refers to them in
        // that order.
        std::vector<std::pair<int, std::string>> extra;
        std::string contents = "[";
        for (size_t i = 0; i < c.streams.size(); ++i) {
            const int objNum = 100 + static_cast<int>(i);
            extra.emplace_back(objNum, linktest::StreamBody(c.streams[i]));
            contents += std::to_string(objNum) + " 0 R ";
        }
        contents += "]";
        const Built b = BuildDocument({Page("").Contents(contents)}, linktest::kHelvetica, extra);
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false)) << c.name;
        ASSERT_EQ(results.size(), 1u) << c.name;
        CPdfReplacementRequests requests;
        requests.push_back(Make(results, 0, L"v"));
        ASSERT_TRUE(doc.Replace(requests)) << c.name;
        // The test expects Contents to be a direct single reference now, not an array, and expects
        // it to point at object 100.
        const auto* ref = LookupDirect<CPdfIndirectRef>(*doc.FindPage(1), "Contents");
        ASSERT_NE(ref, nullptr) << c.name;
        EXPECT_EQ(ref->GetObjNum(), 100) << c.name;
        EXPECT_EQ(Operators(PageContent(doc, 1)), c.want) << c.name;
    }
}

TEST(Replace, SignedProducerLinkLeavesThePageAlone) {
    // A signed document's link requests carry the rectangle text ("image",
    // as found) as their second text: replacing "image" by itself would only
    // pull the word apart from its kerning.
    const std::string content = "BT /F1 12 Tf 72 700 Td [(im) -250 (age)] TJ ET";
    const Built b = BuildDocument({Page(content, {Link("(http://x/?id=-8-id-8-)")})});
    CPdfDocument doc;
    LoadString(doc, b.file);
    const std::string before = PageContent(doc, 1);
    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeAll)}, false));
    ASSERT_EQ(results.size(), 1u);
    CPdfReplacementRequests requests;
    requests.push_back(Make(results, 0, L"42"));
    // rectText is copied from the link result. The reference cast throws std::bad_cast if result 0
    // is not a hyperlink.
    requests[0]->secondText = dynamic_cast<const CAnnotatedHyperlink&>(*results[0]).rectText;
    ASSERT_EQ(requests[0]->secondText, L"image");
    ASSERT_TRUE(doc.Replace(requests));
    EXPECT_EQ(UriOf(doc, b.linkObjects[0][0]), "http://x/?id=42");
    // The URI changes, but the page content must stay byte-identical, so the TJ with its kerning
    // is not rewritten.
    EXPECT_EQ(PageContent(doc, 1), before);
}

// The marked text is shown with a Type0 Identity-H font whose ToUnicode map covers only some
// codes. "124" can be written, but "5" of "125" cannot, so Replace must throw and name both the
// character and the whole value.
TEST(Replace, ValueTheFontCannotShow) {
    const std::string toUnicode =
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "4 beginbfrange <0031> <0034> <0031> <0061> <0062> <0061> <002D> <002D> <002D> "
        "<0038> <0038> <0038> endbfrange\n";
    const std::string font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /SUBSET+Uni /Encoding /Identity-H "
        "/DescendantFonts [100 0 R] /ToUnicode 101 0 R >>";
    const std::vector<std::pair<int, std::string>> extra = {
        {100, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SUBSET+Uni /CIDSystemInfo << "
              "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [32 126 500] >>"},
        {101, linktest::StreamBody(toUnicode)}};
    const Built b = BuildDocument(
        {Page("BT /F1 12 Tf 72 700 Td <002D0038002D00610062002D0038002D> Tj ET")}, font, extra);
    struct Case {
        std::wstring value;
        std::string error;
        std::string shown;
    };
    // Each written character is a two-byte code with a zero high byte, so the expected shown text
    // is six bytes with embedded NULs. The explicit length 6 keeps std::string from stopping at
    // the first NUL.
    const Case cases[] = {
        {L"124", "",
         std::string("\0"
                     "1\0"
                     "2\0"
                     "4",
                     6)},
        {L"125",
         "CPdfContentStream::ReplaceTaggedText : The font of the marked text cannot show \"5\" "
         "of the value \"125\"",
         ""},
    };
    for (const Case& c : cases) {
        CPdfDocument doc;
        LoadString(doc, b.file);
        CPdfSearchResults results;
        ASSERT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeText)}, false));
        ASSERT_EQ(results.size(), 1u);
        const std::string before = PageContent(doc, 1);
        CPdfReplacementRequests requests;
        requests.push_back(Make(results, 0, c.value));
        EXPECT_EQ(ErrorOf([&] { doc.Replace(requests); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(ShownText(doc), c.shown);
        } else {
            EXPECT_EQ(PageContent(doc, 1), before) << "no page written";
            // A failed replacement leaves no parsed page content cached.
            EXPECT_EQ(doc.GetPageContentCacheSize(), 0);
        }
    }
}

// Page 1 has marked text and a marked link, and page 2 has marked text, so "-8-" gives three
// results. Replace reports progress first through the text streams (0 to 66), then through the
// links.
TEST(Replace, ProgressAndCancellation) {
    const Built b = BuildDocument(
        {Page("BT /F1 12 Tf 72 700 Td (-8-a-8-) Tj ET", {Link("(http://x/?-8-id-8-)")}),
         Page("BT /F1 12 Tf 72 700 Td (-8-b-8-) Tj ET")});
    // Requests: text page 1 (k 0), text page 2 (k 1), link page 1 (k 2); n 3, P 2.
    auto run = [&](CRecordingCallback& callback, CPdfDocument& doc) {
        LoadString(doc, b.file);
        CPdfSearchResults results;
        EXPECT_TRUE(doc.Search(results, {Request("-8-", "-8-", kScopeAll)}, false));
        EXPECT_EQ(results.size(), 3u);
        CPdfReplacementRequests requests;
        requests.push_back(Make(results, 0, L"A"));
        requests.push_back(Make(results, 1, L"B"));
        requests.push_back(Make(results, 2, L"ID"));
        // Progress recorded during load and search is cleared, so only Replace's reports are
        // compared.
        callback.m_progress.clear();
        return doc.Replace(requests);
    };
    {
        CRecordingCallback callback;
        CPdfDocument doc(&callback);
        ASSERT_TRUE(run(callback, doc));
        // The phase name changes to "Replace in text streams" exactly at 66, the end of the text
        // stage, before the link stage reports.
        const std::vector<std::pair<std::string, int>> want = {
            {"Applying replacements in text streams", 0},
            {"Applying replacements in text streams", 11},  // trunc(66 (0/3 + 1/6))
            {"Applying replacements in text streams", 44},  // trunc(66 (1/3 + 2/6))
            {"Replace in text streams", 66},
            {"Applying replacements in link annotations", 93},  // 66 + trunc(33 (2/3 + 1/6))
        };
        EXPECT_EQ(callback.m_progress, want);
        EXPECT_EQ(ShownText(doc, 1), "A");
        EXPECT_EQ(ShownText(doc, 2), "B");
        EXPECT_EQ(UriOf(doc, b.linkObjects[0][0]), "http://x/?ID");
    }
    struct Case {
        const char* phase;
        int percent;
        std::string uri;  // afterwards
    };
    // Cancelling at any recorded point, even in the link stage at 93, must leave both pages and
    // the URI unchanged and return false.
    const Case cases[] = {
        {"Applying replacements in text streams", 0, "http://x/?-8-id-8-"},
        {"Applying replacements in text streams", 44, "http://x/?-8-id-8-"},
        {"Replace in text streams", 66, "http://x/?-8-id-8-"},
        {"Applying replacements in link annotations", 93, "http://x/?-8-id-8-"},
    };
    for (const Case& c : cases) {
        CRecordingCallback callback;
        CPdfDocument doc(&callback);
        // Tells the callback to stop once Replace reports this phase and percent.
        callback.StopAt(c.phase, c.percent);
        EXPECT_FALSE(run(callback, doc)) << c.phase << c.percent;
        // After a cancellation, no parsed page content stays cached.
        EXPECT_EQ(doc.GetPageContentCacheSize(), 0);
        // The parsed pages are never written back.
        EXPECT_EQ(ShownText(doc, 1), "-8-a-8-") << c.phase << c.percent;
        EXPECT_EQ(ShownText(doc, 2), "-8-b-8-") << c.phase << c.percent;
        EXPECT_EQ(UriOf(doc, b.linkObjects[0][0]), c.uri) << c.phase << c.percent;
    }
}

// A link annotation the load read and left unparsed is searched and its
// rectangle adjusted from what the load kept; the results, errors, changes
// and written bytes must be exactly those of reading the parsed dictionary.
// An annotation nothing changes stays unparsed, and one the replacement
// changes goes back to holding only its bytes.
TEST(Replace, LinkAnnotationsReadAlikeParsedOrNot) {
    // staysUnparsed is what the plainly loaded run must show both after the search and after the
    // replacement. The same value is used for both.
    struct Case {
        const char* name;
        std::string annot;  // body of object 100, the page's only annotation
        std::vector<std::pair<int, std::string>> more;  // further objects
        // Through the search and the replacement, when loaded plainly.
        bool staysUnparsed;
    };
    const std::string uri = "/A << /S /URI /URI (http://x/-8-ab-8-) >>";
    const std::string rect = "/Rect [72 699 114.672 712]";
    const Case cases[] = {
        {"plain link", "<< /Type /Annot /Subtype /Link " + rect + " " + uri + " >>", {}, true},
        {"hex URI",
         "<< /Subtype /Link " + rect + " /A << /URI <687474703a2f2f792f2d382d63642d382d> >> >>",
         {},
         true},
        {"URI that URL-decoding changes",
         "<< /Subtype /Link " + rect + " /A << /URI (http://x/%41-8-ab-8-) >> >>",
         {},
         false},
        {"empty URI", "<< /Subtype /Link " + rect + " /A << /URI () >> >>", {}, true},
        {"URI not a string", "<< /Subtype /Link " + rect + " /A << /URI /x >> >>", {}, true},
        {"no action", "<< /Subtype /Link " + rect + " >>", {}, true},
        {"rectangle with a reference and a non-number",
         "<< /Subtype /Link /Rect [72 101 0 R (a) 712] " + uri + " >>",
         {{101, "699"}},
         true},
        {"rectangle through a reference",
         "<< /Subtype /Link /Rect 101 0 R " + uri + " >>",
         {{101, "[72 699 114.672 712]"}},
         false},
        {"action through a reference",
         "<< /Subtype /Link " + rect + " /A 101 0 R >>",
         {{101, "<< /S /URI /URI (http://x/-8-cd-8-) >>"}},
         false},
        {"URI through a reference",
         "<< /Subtype /Link " + rect + " /A << /URI 101 0 R >> >>",
         {{101, "(http://x/-8-cd-8-)"}},
         false},
        {"short rectangle", "<< /Subtype /Link /Rect [72 699] " + uri + " >>", {}, true},
        {"no rectangle", "<< /Subtype /Link " + uri + " >>", {}, true},
        {"other subtype", "<< /Subtype /Text " + rect + " " + uri + " >>", {}, true},
        {"huge numbers",
         "<< /Subtype /Link /Rect [-" + std::string(400, '9') + " 699 100000 712] " + uri + " >>",
         {},
         true},
        {"text running upwards",
         "<< /Subtype /Link /Rect [288 100 301 160] " + uri + " >>",
         {},
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> extra = c.more;
        extra.emplace_back(100, c.annot);
        // The page has two marked texts: one horizontal at 72 700, and one turned by "0 1 -1 0 300
        // 100 cm" so it runs upwards. The "text running upwards" rectangle [288 100 301 160] sits
        // over that second text.
        const Built b = BuildDocument(
            {Page("BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET q 0 1 -1 0 300 100 cm BT /F1 12 Tf "
                  "0 0 Td (-8-up-8-) Tj ET Q")
                 .Annots("[100 0 R]")},
            linktest::kHelvetica, extra);
        // What a search and a replacement of every marked text give.
        struct Unparsed {
            bool afterSearch = false;
            bool afterReplace = false;
            std::string written;  // the object as the writer writes it
        };
        // Builds a text dump of the load error, search error, every result, replace error, final
        // rectangle and URI, so the plain and parse-first runs can be compared as one string.
        auto run = [&](bool parseFirst, Unparsed& unparsed) {
            CPdfDocument doc;
            std::string out = "load: " + ErrorOf([&] { LoadString(doc, b.file); }) + "\n";
            // Parsing object 100 up front is skipped when the load produced no objects.
            if (parseFirst && doc.GetObjectCount() > 0) {
                doc.GetObject(100, 0);
            }
            CPdfSearchResults results;
            const std::string error =
                ErrorOf([&] { doc.Search(results, WorkflowRequests(), false); });
            // Scans the stored objects for number 100. A null GetDirect means the object still
            // holds only its bytes.
            const auto stored = [&]() -> CPdfIndirect* {
                for (int i = 0; i < doc.GetObjectCount(); ++i) {
                    if (doc.GetStoredObject(i)->GetObjNum() == 100) {
                        return doc.GetStoredObject(i);
                    }
                }
                return nullptr;
            };
            unparsed.afterSearch = stored() != nullptr && stored()->GetDirect() == nullptr;
            // If no replacement runs (a search error or no requests), the state after the search
            // is also the state after the replacement.
            unparsed.afterReplace = unparsed.afterSearch;
            out += "search: " + error + "\n";
            CPdfReplacementRequests requests;
            for (size_t i = 0; i < results.size(); ++i) {
                const CPdfSearchResult& r = *results[i];
                out += std::to_string(r.scope) + " " + Narrow(r.text) + " p" +
                       std::to_string(r.page) + " " + std::to_string(r.x) + " " +
                       std::to_string(r.y);
                for (int id : r.ids) {
                    out += " " + std::to_string(id);
                }
                if (const auto* link = dynamic_cast<const CAnnotatedHyperlink*>(&r)) {
                    out += " [" + Narrow(link->rectText) + "] " + std::to_string(link->rectFlag);
                }
                out += "\n";
                // Only results with a non-empty openBracket get a request; the rest are only
                // written to the dump.
                if (!r.openBracket.empty()) {
                    requests.push_back(Make(results, i, L"ii"));
                }
            }
            if (error.empty() && !requests.empty()) {
                out += "replace: " + ErrorOf([&] { doc.Replace(std::move(requests)); }) + "\n";
                // stored() is not checked for null here; this relies on object 100 still being
                // stored after Replace.
                unparsed.afterReplace = stored()->GetDirect() == nullptr;
                // The rendering is taken before GetObject below parses the object, so it is the
                // state the replacement left.
                stored()->AppendRendering(unparsed.written);
                // From here on, the Rect and URI are read from the parsed dictionary in both runs,
                // so the dumps compare like with like.
                auto* annot = dynamic_cast<CPdfDictionary*>(doc.GetObject(100, 0));
                const CPdfArray* array =
                    annot != nullptr ? doc.LookupArray(*annot, "Rect") : nullptr;
                for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
                    double v = 0;
                    // A "-" marks a Rect entry that is not a number, such as the (a) in the mixed
                    // rectangle case.
                    out += LookupNumber(*array, i, &v) ? " " + std::to_string(v) : " -";
                }
                out += "\n" + UriOf(doc, 100);
            }
            return out;
        };
        Unparsed plainLoad;
        Unparsed parsedFirst;
        const std::string plain = run(false, plainLoad);
        const std::string parsed = run(true, parsedFirst);
        // The dumps must match character for character, covering errors, result positions, ids,
        // rectangle text, flags, the final Rect and the URI.
        EXPECT_EQ(plain, parsed) << c.name;
        EXPECT_EQ(plainLoad.afterSearch, c.staysUnparsed) << c.name;
        EXPECT_EQ(plainLoad.afterReplace, c.staysUnparsed) << c.name;
        EXPECT_FALSE(parsedFirst.afterSearch) << c.name;
        // The written bytes are compared only when the parse-first run also ends with the
        // annotation holding only its bytes.
        if (parsedFirst.afterReplace) {
            // Changed and repacked either way: the same bytes.
            EXPECT_EQ(plainLoad.written, parsedFirst.written) << c.name;
        }
    }
}

}  // namespace
