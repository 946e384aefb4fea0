// Page content of a loaded document: the joined content bytes, the cache of
// processed page contents, and writing new content back into the pages.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/document/PdfDocument.h"
#include "tests/pdf/document/document_test_util.h"

using doctest::CFixture;
using doctest::ErrorOf;
using doctest::ExpectValidOutput;
using doctest::LoadString;
using doctest::SaveToString;

namespace {

// Wraps `data` as a stream object whose /Length is the byte count of `data`. `entries` is pasted
// into the dictionary after /Length, so it must begin with a space, as in " /Filter /FlateDecode".
std::string StreamBody(const std::string& data, const std::string& entries = "") {
    return "<< /Length " + std::to_string(data.size()) + entries + " >>\nstream\n" + data +
           "\nendstream";
}

// Compresses `data` with zlib at level 9. The buffer starts at compressBound's worst-case size,
// and compress2 writes the real compressed length back into `size`.
std::string Deflated(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    // Trims the worst-case buffer to the bytes compress2 actually produced, so the stream's
    // /Length matches its data.
    packed.resize(size);
    return packed;
}

const char* const kFontResources = "/Resources << /Font << /F1 20 0 R >> >>";

// Catalog 1, pages node 2; pages 3 and (optionally) 13 with `contents` as
// their /Contents entries (empty: none); Helvetica as F1 (20); `more` holds
// further objects (content streams from 4 on).
CFixture Document(const std::string& contents1, const std::map<int, std::string>& more,
                  const std::string& contents2 = "") {
    CFixture f;
    // A second page, object 13, exists only when `contents2` is non-empty, so callers choose one
    // or two pages with that argument alone.
    const bool two = !contents2.empty();
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.Object(2, std::string("<< /Type /Pages /Kids [3 0 R") + (two ? " 13 0 R" : "") + "] /Count " +
                    (two ? "2" : "1") + " >>");
    // Every page gets the same media box and F1 resources; an empty `contents` leaves /Contents
    // out entirely rather than writing an empty entry.
    auto page = [&](const std::string& contents) {
        return std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
               kFontResources + (contents.empty() ? "" : " /Contents " + contents) + " >>";
    };
    f.Object(3, page(contents1));
    for (const auto& object : more) {
        f.Object(object.first, object.second);
    }
    if (two) {
        // Page 13 is added after the `more` objects and before the font, mirroring the order of
        // the /Kids entries.
        f.Object(13, page(contents2));
    }
    f.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    f.Trailer("/Root 1 0 R");
    return f;
}

// The page's content bytes through the two-call protocol.
std::string PageData(CPdfDocument& doc, int page) {
    // The first call, with a null buffer, only reports the joined length in `size`; the second
    // call fills a buffer of that length and may set `size` again.
    CPdfDictionary* dict = doc.FindPage(page);
    int size = 0;
    doc.GetPageData(*dict, nullptr, size);
    std::string data(static_cast<size_t>(size), '\0');
    doc.GetPageData(*dict, reinterpret_cast<unsigned char*>(&data[0]), size);
    // The string is cut to the length the second call reports.
    data.resize(static_cast<size_t>(size));
    return data;
}

// Yields an empty string when the page has no processed content, so callers can compare text
// without first checking for null.
std::wstring PageText(CPdfDocument& doc, int page) {
    CPdfContentStream* content = doc.GetPageContent(page);
    std::wstring text;
    if (content != nullptr) {
        GetTextLayer(*content)->GetPageText(text);
    }
    return text;
}

TEST(PageContent, GetPageData) {
    struct Case {
        const char* name;
        std::string contents;
        std::map<int, std::string> objects;
        std::string want;  // the data, or the error
    };
    const std::map<int, std::string> two = {{4, StreamBody("q 1 0 0 1 0 0 cm")},
                                            {5, StreamBody("Q")}};
    const Case cases[] = {
        {"one stream", "4 0 R", {{4, StreamBody("abc")}}, "abc"},
        {"compressed stream",
         "4 0 R",
         {{4, StreamBody(Deflated("BT ET"), " /Filter /FlateDecode")}},
         "BT ET"},
        {"array joined with a line feed between streams", "[4 0 R 5 0 R]", two,
         "q 1 0 0 1 0 0 cm\nQ"},
        {"array through a reference",
         "7 0 R",
         {{4, StreamBody("a")}, {5, StreamBody("b")}, {7, "[4 0 R 5 0 R]"}},
         "a\nb"},
        {"empty stream in an array",
         "[4 0 R 5 0 R]",
         {{4, StreamBody("")}, {5, StreamBody("b")}},
         "\nb"},
        {"empty array", "[]", {}, ""},
        {"no /Contents", "", {}, ""},
        {"neither stream nor array", "7 0 R", {{7, "12"}}, ""},
        {"array element that is no reference",
         "[4 0 R (x)]",
         {{4, StreamBody("a")}},
         "Content extraction : Indirect reference expected"},
        {"array element naming no object",
         "[4 0 R 9 0 R]",
         {{4, StreamBody("a")}},
         "Content extraction : Content stream is missing"},
        {"array element naming no stream",
         "[4 0 R 6 0 R]",
         {{4, StreamBody("a")}, {6, "<< >>"}},
         "Content extraction : Content stream is missing"},
        {"unsupported filter",
         "4 0 R",
         {{4, StreamBody("x", " /Filter /LZWDecode")}},
         "CPdfStream::Inflate() : Unsupported filter"},
    };
    // Each case loads a fresh document, so no cached content or earlier failure carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPdfDocument doc;
        LoadString(doc, Document(c.contents, c.objects).Build());
        ASSERT_TRUE(doc.IsLoaded());
        std::string data;
        // ErrorOf returns the thrown message, or an empty string when nothing is thrown. One
        // `want` column can therefore hold either the joined bytes or the expected error.
        const std::string error = ErrorOf([&] { data = PageData(doc, 1); });
        // A failing case compares only its error message; `data` may be partly set and is ignored.
        EXPECT_EQ(error.empty() ? data : error, c.want);
    }

    // Checks the buffer-size rule on the two-stream page. The 16 bytes of "q 1 0 0 1 0 0 cm", one
    // line feed and the single "Q" give 18.
    CPdfDocument doc;
    LoadString(doc, Document("[4 0 R 5 0 R]", two).Build());
    CPdfDictionary* page = doc.FindPage(1);
    int size = 0;
    doc.GetPageData(*page, nullptr, size);
    EXPECT_EQ(size, 18);
    // A buffer one byte short of the reported size must be refused with an error rather than
    // filled up to its end.
    std::vector<unsigned char> small(17);
    size = 17;
    EXPECT_EQ(ErrorOf([&] { doc.GetPageData(*page, small.data(), size); }),
              "Content extraction : Insufficient buffer space");
}

TEST(PageContent, CacheOfProcessedPages) {
    CPdfDocument doc;
    LoadString(doc, Document("4 0 R",
                             {{4, StreamBody("BT /F1 12 Tf 72 700 Td (one) Tj ET")},
                              {5, StreamBody("BT /F1 12 Tf (two) Tj xyzzy ET")}},
                             "5 0 R")
                        .Build());
    // The first request parses page 1 and stores the result, so the cache size becomes 1.
    CPdfContentStream* first = doc.GetPageContent(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPageNumber(), 1);
    // A second request returns the same pointer instead of parsing the page again.
    EXPECT_EQ(doc.GetPageContent(1), first);  // cached
    EXPECT_EQ(doc.GetPageContentCacheSize(), 1);
    EXPECT_EQ(PageText(doc, 1), L"one");
    // Each character record carries the page number that its content was built for.
    EXPECT_EQ(GetTextLayer(*first)->GetRecords()[0].page, 1);

    // A page that fails to process is not cached and fails again.
    EXPECT_EQ(ErrorOf([&] { doc.GetPageContent(2); }), "ExecuteOperator : Unknown operator");
    EXPECT_EQ(doc.GetPageContentCacheSize(), 1);
    // Repeating the request throws the same error, so the failure is computed again rather than
    // remembered.
    EXPECT_EQ(ErrorOf([&] { doc.GetPageContent(2); }), "ExecuteOperator : Unknown operator");
    // No such page.
    EXPECT_EQ(doc.GetPageContent(3), nullptr);
    EXPECT_EQ(doc.GetPageContent(0), nullptr);

    // Both ClearPageContentCache and Reset leave the cache empty. Page 1 is parsed again in
    // between so that Reset has an entry to drop.
    doc.ClearPageContentCache();
    EXPECT_EQ(doc.GetPageContentCacheSize(), 0);
    ASSERT_NE(doc.GetPageContent(1), nullptr);
    doc.Reset();
    EXPECT_EQ(doc.GetPageContentCacheSize(), 0);

    // A page without content bytes yields nothing and caches nothing.
    CPdfDocument empty;
    // The page has no /Contents, so GetPageData yields no bytes. GetPageContent then returns null
    // and stores no entry.
    LoadString(empty, Document("", {}).Build());
    EXPECT_EQ(empty.GetPageContent(1), nullptr);
    EXPECT_EQ(empty.GetPageContentCacheSize(), 0);
}

TEST(PageContent, StreamsEndingInATokenAreJoinedSafely) {
    // The first stream ends right after "cm": joined with nothing between,
    // "cmQ" would be one unknown operator.
    CPdfDocument doc;
    // The /Length of 16 covers exactly "q 1 0 0 1 0 0 cm", so the first stream's data ends on "cm"
    // with no trailing whitespace.
    LoadString(doc, Document("[4 0 R 5 0 R]",
                             {{4, "<< /Length 16 >>\nstream\nq 1 0 0 1 0 0 cm\nendstream"},
                              {5, StreamBody("Q BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET")}})
                        .Build());
    CPdfContentStream* content = doc.GetPageContent(1);
    ASSERT_NE(content, nullptr);
    CPdfSearchResults results;
    // Finds text between the "-8-" open and close markers. Only the characters between the markers
    // form the result.
    GetTextLayer(*content)->GetTaggedText(L"-8-", L"-8-", results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->text, L"ab");
    EXPECT_EQ(results[0]->page, 1);
    EXPECT_EQ(results[0]->fontResource, "F1");
    // The result begins after the three-character opening marker. Its x is therefore the Td origin
    // of 72 plus the marker's three advances scaled by the 12-point font size. The Td y of 700 is
    // unchanged.
    EXPECT_DOUBLE_EQ(results[0]->x, 72 + (0.333 + 0.556 + 0.333) * 12);
    EXPECT_DOUBLE_EQ(results[0]->y, 700);
    // Written back, the page holds the same operators in one stream.
    std::vector<std::string> keywords;
    for (int i = 0; i < content->GetOperatorCount(); ++i) {
        keywords.push_back(content->GetOperator(i)->GetKeyword());
    }
    doc.CommitPageContents(true);
    // Dropping the cache makes the next read use the committed page bytes instead of the content
    // objects already in memory.
    doc.ClearPageContentCache();
    const std::string data = PageData(doc, 1);
    size_t consumed = 0;
    // The committed bytes are parsed directly as page 1, apart from the document, so the
    // comparison sees only what was written.
    std::unique_ptr<CPdfContentStream> reparsed(CPdfContentStream::ParseFromBuf(
        reinterpret_cast<const unsigned char*>(data.data()), data.size(), consumed, 1));
    std::vector<std::string> after;
    for (int i = 0; i < reparsed->GetOperatorCount(); ++i) {
        after.push_back(reparsed->GetOperator(i)->GetKeyword());
    }
    EXPECT_EQ(after, keywords);
}

// The object the page's /Contents names directly ("n g R"), or "array",
// "stream", "none".
std::string ContentsEntry(CPdfDocument& doc, int page) {
    // Returns "n g R" for a reference, "array" for a direct array, "none" when the entry is
    // absent, and "other" for any other object.
    IPdfObject* contents = doc.FindPage(page)->Get("Contents");
    if (const auto* ref = dynamic_cast<const CPdfIndirectRef*>(contents)) {
        return std::to_string(ref->GetObjNum()) + " " + std::to_string(ref->GetGenNum()) + " R";
    }
    if (dynamic_cast<const CPdfArray*>(contents) != nullptr) {
        return "array";
    }
    return contents == nullptr ? "none" : "other";
}

// Each case records the expected error, page 1's /Contents afterwards, and page 2's joined data,
// which the replacement must leave unchanged.
TEST(PageContent, SetPageContent) {
    struct Case {
        const char* name;
        std::string contents1, contents2;
        std::map<int, std::string> objects;
        std::string error;
        std::string wantContents;  // page 1's /Contents afterwards
        std::string page2Before;   // page 2's data, unchanged
    };
    // The stream holds Deflate data so that one case replaces a compressed stream whose bytes are
    // never read.
    const std::string compressed = StreamBody(Deflated("old"), " /Filter /FlateDecode");
    const Case cases[] = {
        {"one stream", "4 0 R", "", {{4, StreamBody("old")}}, "", "4 0 R", ""},
        {"one compressed stream never read", "4 0 R", "", {{4, compressed}}, "", "4 0 R", ""},
        {"array collapses to its first stream",
         "[4 0 R 5 0 R]",
         "",
         {{4, StreamBody("a")}, {5, StreamBody("b")}},
         "",
         "4 0 R",
         ""},
        {"array through a reference",
         "7 0 R",
         "",
         {{4, StreamBody("a")}, {5, StreamBody("b")}, {7, "[4 0 R 5 0 R]"}},
         "",
         "4 0 R",
         ""},
        {"first stream shared with another page",
         "[4 0 R 5 0 R]",
         "[4 0 R 6 0 R]",
         {{4, StreamBody("a")}, {5, StreamBody("b")}, {6, StreamBody("c")}},
         "",
         "21 0 R",
         "a\nc"},
        {"stream shown by another page too",
         "4 0 R",
         "4 0 R",
         {{4, StreamBody("a")}},
         "",
         "21 0 R",
         "a"},
        {"stream listed twice by the page",
         "[4 0 R 4 0 R]",
         "",
         {{4, StreamBody("a")}},
         "",
         "21 0 R",
         ""},
        {"stream used by another page behind its first",
         "4 0 R",
         "[5 0 R 4 0 R]",
         {{4, StreamBody("a")}, {5, StreamBody("b")}},
         "",
         "21 0 R",
         "b\na"},
        {"array element that is no reference",
         "[(x)]",
         "",
         {},
         "Content replacement : Indirect erference expected",
         "array",
         ""},
        {"empty array",
         "[]",
         "",
         {},
         "Content replacement : Indirect erference expected",
         "array",
         ""},
        {"no /Contents", "", "", {}, "Content replacement : Page content is missing", "none", ""},
        {"reference to nothing",
         "9 0 R",
         "",
         {},
         "Content replacement : Page content is missing",
         "9 0 R",
         ""},
        {"reference to no stream",
         "8 0 R",
         "",
         {{8, "<< >>"}},
         "Content replacement : Page content is missing",
         "8 0 R",
         ""},
        {"array whose first element is no stream",
         "[8 0 R]",
         "",
         {{8, "<< >>"}},
         "Content replacement : Page content is missing",
         "array",
         ""},
    };
    const std::string content = "BT /F1 12 Tf (new) Tj ET";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPdfDocument doc;
        LoadString(doc, Document(c.contents1, c.objects, c.contents2).Build());
        ASSERT_TRUE(doc.IsLoaded());
        // Page 2's bytes are read before the replacement so that they can be compared again
        // afterwards, both in memory and after a save.
        const std::string page2 = c.contents2.empty() ? "" : PageData(doc, 2);
        EXPECT_EQ(page2, c.page2Before);
        // On failure the expected /Contents is the original entry, which shows that a rejected
        // replacement leaves the page untouched.
        EXPECT_EQ(ErrorOf([&] {
                      doc.SetPageContent(*doc.FindPage(1),
                                         reinterpret_cast<const unsigned char*>(content.data()),
                                         static_cast<int>(content.size()), false);
                  }),
                  c.error);
        // The cases show the rule: when the first stream belongs only to page 1, /Contents ends up
        // naming that stream, here 4 0 R. When the stream is shared with another page or listed
        // twice, a new object 21 is created and named instead.
        EXPECT_EQ(ContentsEntry(doc, 1), c.wantContents);
        // Failed cases stop here; only successful replacements are saved and reloaded.
        if (!c.error.empty()) {
            continue;
        }
        EXPECT_EQ(PageData(doc, 1), content);
        if (!c.contents2.empty()) {
            EXPECT_EQ(PageData(doc, 2), page2);
        }
        // The written file reads back the same.
        const std::string file = SaveToString(doc);
        ExpectValidOutput(file, false);
        CPdfDocument again;
        LoadString(again, file);
        EXPECT_EQ(PageData(again, 1), content);
        EXPECT_EQ(PageText(again, 1), L"new");
        if (!c.contents2.empty()) {
            EXPECT_EQ(PageData(again, 2), page2);
        }
    }
}

TEST(PageContent, CommitKeepsEveryPageAsItReads) {
    // Page 1 is split across two streams, and the first is compressed, so the commit must join
    // them and decode along the way.
    const std::string page1a = "q 1 0 0 1 0 0 cm";
    // A zero-width character (code 0 in Helvetica) on its own, so that no
    // character shares its position.
    const std::string page1b =
        "Q BT /F1 12 Tf 72 700 Td (AB) Tj [(x) -250 <7979>] TJ 0 -20 Td (C\\000) Tj ET";
    // The first string is shown before any font is set and yields no text; the expected page text
    // is only "qz".
    const std::string page2 = "BT (nofont) Tj /F1 10 Tf 1 2 (q) \" 0.5 Tc (z) ' ET";
    CFixture fixture = Document("[4 0 R 5 0 R]",
                                {{4, StreamBody(Deflated(page1a), " /Filter /FlateDecode")},
                                 {5, StreamBody(page1b)},
                                 {6, StreamBody(page2)}},
                                "6 0 R");
    // Runs the whole round trip once for each value of the flag passed to CommitPageContents.
    for (const bool rendered : {true, false}) {
        SCOPED_TRACE(rendered);
        CPdfDocument doc;
        LoadString(doc, fixture.Build());
        std::vector<std::wstring> texts;
        std::vector<std::string> renderings;
        for (int page = 1; page <= 2; ++page) {
            texts.push_back(PageText(doc, page));
            // A clone is rendered so that the cached content the commit will write is not
            // disturbed. RenderUnchanged gives the bytes each page is expected to read back as.
            std::unique_ptr<CPdfContentStream> copy(
                static_cast<CPdfContentStream*>(doc.GetPageContent(page)->Clone()));
            unsigned char* buffer = nullptr;
            int length = 0;
            copy->RenderUnchanged(buffer, length);
            // The buffer RenderUnchanged allocated is handed to CHeapBytes before its bytes are
            // copied into the string.
            CHeapBytes owned(buffer);
            renderings.emplace_back(reinterpret_cast<char*>(buffer), static_cast<size_t>(length));
        }
        // The length 7 is given explicitly, because a wide literal with an embedded NUL would
        // otherwise end at that NUL and drop the final zero-width character.
        EXPECT_EQ(texts[0], std::wstring(L"ABxyyC\0", 7));
        EXPECT_EQ(texts[1], L"qz");
        doc.CommitPageContents(rendered);
        // The cache is cleared before saving, so the written file is built from the committed page
        // objects alone.
        doc.ClearPageContentCache();
        const std::string file = SaveToString(doc);
        ExpectValidOutput(file, false);
        CPdfDocument again;
        LoadString(again, file);
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page);
            // After reloading, each page's joined bytes equal its rendering from before the
            // commit, and its extracted text is unchanged.
            EXPECT_EQ(PageData(again, page), renderings[static_cast<size_t>(page - 1)]);
            EXPECT_EQ(PageText(again, page), texts[static_cast<size_t>(page - 1)]);
        }
        // Page 1's two-stream array collapses into its first stream, object 4.
        EXPECT_EQ(ContentsEntry(again, 1), "4 0 R");
    }
}

TEST(PageContent, ReplacedTextIsTheOnlyChange) {
    // Every bystander kind on one page with one marked text: after a
    // replacement is written back, only the marked string differs.
    const std::string content =
        "BT (x) Tj /F1 10 Tf 72 700 Td (A\\000B) Tj 0 0 (q) \" (a) (b) Tj [(c)] [(d)] TJ "
        "(k-8-ab-8-m) Tj (z) Tj ET";
    CPdfDocument doc;
    LoadString(doc, Document("4 0 R", {{4, StreamBody(content)}}).Build());
    CPdfContentStream* page = doc.GetPageContent(1);
    ASSERT_NE(page, nullptr);
    // The bytes of every shown string are saved so that all strings except the marked one can be
    // compared unchanged afterwards.
    const int count = page->GetShownStringCount();
    std::vector<std::string> before;
    for (int i = 0; i < count; ++i) {
        before.push_back(page->GetShownString(i)->text->GetBytes());
    }
    // Blank the marked records and put the code of "7" in their place, as a
    // replacement does.
    auto& records = GetTextLayer(*page)->GetRecords();
    size_t firstMarked = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        // String 5 is "k-8-ab-8-m". Its characters 1 to 8 are "-8-ab-8-", so blanking them leaves
        // only k at 0 and m at 9.
        if (records[i].stringIndex == 5 && records[i].charIndex >= 1 && records[i].charIndex <= 8) {
            firstMarked = std::min(firstMarked, i);
            records[i].text.clear();
            records[i].replaced = true;
        }
    }
    ASSERT_LT(firstMarked, records.size());
    CPdfCharRecord made;
    made.text.assign(1, L'7');
    made.stringIndex = 5;
    made.replaced = true;
    // The new "7" record is inserted where the first blanked record was, placing it between k and
    // m. The expected rewritten string is therefore "k7m".
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(firstMarked), made);

    doc.CommitPageContents(true);
    doc.ClearPageContentCache();
    CPdfDocument again;
    LoadString(again, SaveToString(doc));
    CPdfContentStream* reread = again.GetPageContent(1);
    ASSERT_NE(reread, nullptr);
    // The count of shown strings must not change, so a replacement neither splits nor merges
    // strings.
    ASSERT_EQ(reread->GetShownStringCount(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(reread->GetShownString(i)->text->GetBytes(),
                  i == 5 ? std::string("k7m") : before[static_cast<size_t>(i)])
            << i;
    }
}

}  // namespace
