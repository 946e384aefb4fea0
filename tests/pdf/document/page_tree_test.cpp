// The page tree, typed lookups, resources, the URL-decoding of links and
// pages held as their bytes between operations.
#include <chrono>
#include <memory>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/Search.h"
#include "tests/pdf/document/document_test_util.h"
#include "tests/pdf/document/link_test_util.h"

using doctest::CFixture;
using doctest::ErrorOf;
using doctest::LoadString;

namespace {

// Catalog 1 naming pages root 2; the caller adds the tree.
CFixture Tree() {
    CFixture f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Trailer("/Root 1 0 R");
    return f;
}

// A /Page dictionary whose /Parent is object `parent`; `extra` supplies further entries such as
// /Tag or /Contents.
std::string Page(int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + extra + " >>";
}

// Follows annotation object `annotNum` to its /A dictionary and returns the /URI bytes. Each
// missing step yields a placeholder text instead of null.
std::string Uri(CPdfDocument& doc, int annotNum) {
    auto* annot = dynamic_cast<CPdfDictionary*>(doc.GetObject(annotNum, 0));
    if (annot == nullptr) {
        return "(no annotation)";
    }
    CPdfDictionary* action = doc.LookupDictionary(*annot, "A");
    CPdfString* uri = action != nullptr ? doc.LookupString(*action, "URI") : nullptr;
    return uri != nullptr ? uri->GetBytes() : "(no URI)";
}

}  // namespace

TEST(PageTree, InheritedRotationAndOrder) {
    CFixture f = Tree();
    // Rotation is inherited from the nearest ancestor that sets it. Page 1 takes 90 from the root,
    // page 2 takes 270 from node 4, page 3 keeps its own 180, and page 4 takes 90 from the root
    // again.
    f.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] /Count 4 /Rotate 90 >>")
        .Object(3, Page(2, "/Tag 1"))
        .Object(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Rotate 270 >>")
        .Object(5, Page(4, "/Tag 2"))
        .Object(6, Page(4, "/Tag 3 /Rotate 180"))
        .Object(7, Page(2, "/Tag 4"));
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.GetPageCount(), 4);
    // GetLeafCount counts the leaves actually reached, while GetPageCount reports /Count; here the
    // two agree.
    EXPECT_EQ(doc.GetLeafCount(), 4);
    const int kWantRotation[] = {90, 270, 180, 90};
    for (int page = 1; page <= 4; ++page) {
        int rotate = -1;
        CPdfDictionary* dict = doc.FindPage(page, &rotate);
        ASSERT_NE(dict, nullptr);
        int tag = 0;
        EXPECT_TRUE(LookupInt(*dict, "Tag", &tag));
        // Each page's /Tag equals its page number, which holds only when pages are numbered in
        // depth-first order through node 4.
        EXPECT_EQ(tag, page) << "depth-first order";
        EXPECT_EQ(rotate, kWantRotation[page - 1]) << "page " << page;
    }
    // Numbers past the last leaf and the number 0 both give null.
    EXPECT_EQ(doc.FindPage(5), nullptr);
    EXPECT_EQ(doc.FindPage(0), nullptr);
}

// /Count is what the file says; loops use the leaves actually present.
TEST(PageTree, CountDisagreeingWithLeaves) {
    struct Case {
        const char* name;
        std::string count;
        int leaves;
    };
    const Case kCases[] = {
        {"huge count", "2147483647", 2},
        {"negative count", "-1", 2},
        {"count below the leaves", "1", 2},
    };
    for (const Case& c : kCases) {
        CFixture f = Tree();
        f.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count " + c.count + " >>")
            .Object(3, Page(2))
            .Object(4, Page(2, "/Annots [5 0 R]"))
            .Object(
                5, "<< /Type /Annot /Subtype /Link /A << /S /URI /URI (http://x.com/%41-8-) >> >>");
        CPdfDocument doc;
        // The time limit shows that loading does not do work proportional to a /Count of
        // 2147483647.
        const auto start = std::chrono::steady_clock::now();
        LoadString(doc, f.Build());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        // GetPageCount returns /Count exactly as written, even when it is negative or smaller than
        // the real number of leaves.
        EXPECT_EQ(doc.GetPageCount(), std::stoi(c.count)) << c.name;
        EXPECT_EQ(doc.GetLeafCount(), c.leaves) << c.name;
        // The link on the second leaf is reached whatever /Count says.
        EXPECT_EQ(Uri(doc, 5), "http://x.com/A-8-") << c.name;
    }
}

TEST(PageTree, Errors) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> objects;
        std::string error;
    };
    const Case kCases[] = {
        {"kid names its ancestor",
         {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}},
         "Page tree processing : Bad kid encountered"},
        {"kid names itself",
         {{2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}},
         "Page tree processing : Bad kid encountered"},
        {"kid names nothing",
         {{2, "<< /Type /Pages /Kids [9 0 R] /Count 1 >>"}},
         "Page tree processing : Bad kid encountered"},
        {"kid not a reference",
         {{2, "<< /Type /Pages /Kids [3] /Count 1 >>"}},
         "Page tree processing : Bad kid reference encountered"},
        {"no kids",
         {{2, "<< /Type /Pages /Count 1 >>"}},
         "Page tree processing : Invalid kids record"},
        {"type not a name",
         {{2, "<< /Type (Pages) /Kids [] /Count 0 >>"}},
         "Page tree processing : Type value is not a name"},
        {"empty tree loads", {{2, "<< /Type /Pages /Kids [] /Count 0 >>"}}, ""},
    };
    // Each case builds a fresh catalog plus the listed nodes. Only the empty tree is expected to
    // load without an error.
    for (const Case& c : kCases) {
        CFixture f = Tree();
        for (const auto& o : c.objects) {
            f.Object(o.first, o.second);
        }
        CPdfDocument doc;
        EXPECT_EQ(ErrorOf([&] { LoadString(doc, f.Build()); }), c.error) << c.name;
    }

    // /Pages here is a direct dictionary rather than a reference, and the load rejects it.
    CFixture direct;
    direct.Object(1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>")
        .Trailer("/Root 1 0 R");
    CPdfDocument doc;
    EXPECT_EQ(ErrorOf([&] { LoadString(doc, direct.Build()); }),
              "Page tree processing : Catalog object error");
}

// Trees that nest or share nodes without end stop promptly.
TEST(PageTree, DepthAndSharingAreCapped) {
    struct Case {
        const char* name;
        int levels;
        bool shared;
        std::string error;
    };
    const Case kCases[] = {
        {"chain of 300 Pages nodes", 300, false,
         "Page tree processing : Page tree nested too deeply"},
        {"chain of 200 Pages nodes", 200, false, ""},
        {"each level names the next twice", 40, true, "Page tree processing : Bad kid encountered"},
    };
    for (const Case& c : kCases) {
        CFixture f = Tree();
        // Level `level` is object 2+level and names object 3+level as its kid. The chain ends with
        // a page at 2+levels whose parent is the last node.
        for (int level = 0; level < c.levels; ++level) {
            const int num = 2 + level;
            const std::string kid = std::to_string(num + 1) + " 0 R";
            // In the shared case each node names its kid twice, so 40 levels would give 2^40
            // paths. Loading instead stops with "Bad kid encountered".
            f.Object(num, "<< /Type /Pages /Kids [" + kid + (c.shared ? " " + kid : "") +
                              "] /Count 1 >>");
        }
        f.Object(2 + c.levels, Page(1 + c.levels));
        CPdfDocument doc;
        const auto start = std::chrono::steady_clock::now();
        // The results place the nesting limit above 200 nodes and below 300. A deeper chain fails
        // instead of recursing further.
        EXPECT_EQ(ErrorOf([&] { LoadString(doc, f.Build()); }), c.error) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(doc.GetLeafCount(), 1);
        }
    }
}

TEST(PageTree, NodeOfUnknownTypeStopsThePageSearch) {
    CFixture f = Tree();
    f.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, Page(2))
        .Object(4, "<< /Type /Template /Parent 2 0 R >>");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_TRUE(doc.IsLoaded());
    // The load succeeds, and page 1 is found because the search reaches it before the unknown
    // node. Asking for page 2 reaches the /Template node and throws.
    EXPECT_NE(doc.FindPage(1), nullptr);
    EXPECT_EQ(ErrorOf([&] { doc.FindPage(2); }),
              "Page search : Invalid /Type entry in page tree object");
}

TEST(PageTree, PageCountErrors) {
    CFixture f = Tree();
    f.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R >>").Object(3, Page(2)).Object(4, "7");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    // A /Count given as a reference is resolved: object 4 holds 7, even though only one leaf
    // exists.
    EXPECT_EQ(doc.GetPageCount(), 7) << "/Count through a reference";

    CFixture noCount = Tree();
    noCount.Object(2, "<< /Type /Pages /Kids [3 0 R] >>").Object(3, Page(2));
    CPdfDocument doc2;
    LoadString(doc2, noCount.Build());
    // A missing /Count does not stop the load; the error appears only when GetPageCount is called.
    EXPECT_EQ(ErrorOf([&] { doc2.GetPageCount(); }),
              "CPdfDocument::GetPageCount() : Invalid count record");
}

TEST(Lookups, ReferenceChainsAndResources) {
    CFixture f = Tree();
    f.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font 8 0 R >> >>")
        .Object(3, Page(2, "/Chain 7 0 R"))
        .Object(7, "<< /Found true >>")
        .Object(8, "<< /F1 1 0 R >>");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_TRUE(doc.IsLoaded());
    CPdfDictionary* page = doc.FindPage(1);
    ASSERT_NE(page, nullptr);
    // /Chain is a reference to a dictionary, so a dictionary lookup succeeds. An array lookup of
    // the same key returns null instead of the wrong class.
    EXPECT_NE(doc.LookupDictionary(*page, "Chain"), nullptr);
    EXPECT_EQ(doc.LookupArray(*page, "Chain"), nullptr) << "chain ends in another class";
    EXPECT_EQ(doc.LookupDictionary(*page, "Missing"), nullptr);
    // Page 3 has no /Resources of its own, so they come from its parent node, where /Font is
    // itself a reference to object 8.
    CPdfDictionary* resources = doc.FindResources(page);
    ASSERT_NE(resources, nullptr) << "inherited from the parent";
    EXPECT_NE(resources->Get("Font"), nullptr);
}

TEST(Lookups, LoopsEndInNull) {
    CFixture f = Tree();
    // Page 3's /Parent is node 4, and node 4's /Parent is page 3 again. Object 5 is an array whose
    // only element is a reference to itself.
    f.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, Page(4, "/A 5 0 R"))
        .Object(4, "<< /Type /Pages /Parent 3 0 R /Kids [] >>")
        .Object(5, "[5 0 R]");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_TRUE(doc.IsLoaded());
    CPdfDictionary* page = doc.FindPage(1);
    ASSERT_NE(page, nullptr);
    // The page's /Parent names 4, whose /Parent names the page: no /Resources.
    EXPECT_EQ(doc.FindResources(page), nullptr);
    // /A leads only to the self-referring array, so the dictionary lookup returns null instead of
    // looping.
    EXPECT_EQ(doc.LookupDictionary(*page, "A"), nullptr);
}

TEST(UrlDecoding, Table) {
    struct Case {
        const char* in;
        const char* want;
    };
    // Only well-formed two-digit escapes are decoded, and each is decoded once: "%2541" becomes
    // "%41", not "A". "+" becomes a space. A truncated escape, a bad hex digit, a lone "%" and
    // "%00" are all kept as written.
    const Case kCases[] = {
        {"a%zzb", "a%zzb"}, {"100%", "100%"},     {"%4", "%4"},
        {"%00x", "%00x"},   {"%41+", "A "},       {"%2541", "%41"},
        {"%4G", "%4G"},     {"50%off", "50%off"}, {"%e2%82%ac", "\xe2\x82\xac"},
        {"", ""},           {"+%2B", " +"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(UrlDecode(c.in), c.want) << c.in;
    }
}

TEST(UrlDecoding, EachUriDecodedOncePerLoad) {
    CFixture f = Tree();
    // Annotation 5 appears twice on page 3 and again through page 4's /Annots array. The inline
    // link and the text annotation 10 add further kinds of entry.
    f.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(
            3,
            Page(2, "/Annots [5 0 R 5 0 R 6 0 R 7 0 R << /Subtype /Link /A << /URI (%2541) >> >>]"))
        .Object(4, Page(2, "/Annots 8 0 R"))
        .Object(5, "<< /Subtype /Link /A << /S /URI /URI (http://x.com/%2541) >> >>")
        .Object(6, "<< /Subtype /Link /A 9 0 R >>")
        .Object(7, "<< /Subtype /Link /A << /URI <687474703A2F2F782E636F6D2F25343125323041> >> >>")
        .Object(8, "[5 0 R 6 0 R 10 0 R]")
        .Object(9, "<< /S /URI /URI (a+b%2541) >>")
        .Object(10, "<< /Subtype /Text /Contents (%41) >>");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_TRUE(doc.IsLoaded());
    // The single remaining "%41" shows that object 5 was decoded exactly once, although it is
    // reached three times.
    EXPECT_EQ(Uri(doc, 5), "http://x.com/%41") << "listed twice and on two pages";
    // The action dictionary 9 is reached by reference and decoded once: "+" becomes a space and
    // "%2541" becomes "%41".
    EXPECT_EQ(Uri(doc, 6), "a b%41") << "shared action dictionary";
    EXPECT_EQ(Uri(doc, 7), "http://x.com/A A") << "hex string decoded as bytes";
    const std::string out = doctest::SaveToString(doc);
    doctest::ExpectValidOutput(out, false);
}

TEST(UrlDecoding, AnnotationWithoutSubtype) {
    CFixture f = Tree();
    f.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, Page(2, "/Annots [4 0 R]"))
        .Object(4, "<< /A << /URI (x) >> >>");
    CPdfDocument doc;
    // An annotation without /Subtype makes the load itself throw, during URL decoding.
    EXPECT_EQ(ErrorOf([&] { LoadString(doc, f.Build()); }),
              "CPdfDocument::DecodeUrlTargets() : Annotation subtype is missing");
}

namespace {

// Five pages: objects 3, 4 (listed twice), 5 and 6. Page 5 names page 6 as
// its /Parent and takes its resources and media box from there. Pages 3, 5
// and 6 show marked text.
std::string HeldPagesFixture() {
    const std::string font = "/Resources << /Font << /F1 20 0 R >> >> /MediaBox [0 0 612 792]";
    // Builds a content stream that draws `text` in F1 at 72,700, with its /Length computed from
    // the operator string.
    const auto content = [](const std::string& text) {
        const std::string ops = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
        return "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
    };
    CFixture f = Tree();
    // Object 4 is listed twice in /Kids, so five pages come from four page objects.
    f.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 4 0 R 5 0 R 6 0 R] /Count 5 >>")
        .Object(3, Page(2, font + " /Contents 10 0 R"))
        .Object(4, Page(2, font + " /Contents 11 0 R"))
        .Object(5, Page(6, "/Contents 12 0 R"))
        .Object(6, Page(2, font + " /Contents 13 0 R"))
        .Object(10, content("-8-ab-8-"))
        .Object(11, content("plain"))
        .Object(12, content("-8-cd-8-"))
        .Object(13, content("-8-ef-8-"))
        .Object(20, linktest::kHelvetica)
        .Trailer("/Root 1 0 R /ID [<00112233445566778899aabbccddeeff> "
                 "<00112233445566778899aabbccddeeff>]");
    return f.Build();
}

// Whether stored object `num` is parsed (else it is held as its bytes).
bool IsParsed(const CPdfDocument& doc, int num) {
    // Searches linearly by object number. A stored object with no direct value is still held as
    // bytes.
    for (int i = 0; i < doc.GetObjectCount(); ++i) {
        const CPdfIndirect* stored = doc.GetStoredObject(i);
        if (stored->GetObjNum() == num) {
            return stored->GetDirect() != nullptr;
        }
    }
    // A missing object counts as a test failure rather than as unparsed.
    ADD_FAILURE() << "no object " << num;
    return false;
}

// Searches for "-8-" marked text and replaces every result by "N<i>".
void RebrandAll(CPdfDocument& doc) {
    CPdfSearchResults results;
    // Expects one marked result on each of pages 3, 5 and 6.
    ASSERT_TRUE(doc.Search(results, {linktest::Request("-8-", "-8-", kScopeText)}, false));
    ASSERT_EQ(results.size(), 3u);
    CPdfReplacementRequests requests;
    for (size_t i = 0; i < results.size(); ++i) {
        auto request = std::make_unique<CPdfReplacementRequest>(*results[i]);
        // Results are named N0, N1, N2 in the order the search returned them.
        request->replacement = L"N" + std::to_wstring(i);
        requests.push_back(std::move(request));
    }
    ASSERT_TRUE(doc.Replace(requests));
}

}  // namespace

// A page goes back to its bytes when no operation works on it, unless
// something may still borrow from its dictionary: a page the tree lists
// twice, a page another page inherits from, a page a caller holds.
TEST(PageTree, PagesHeldAsBytesBetweenOperations) {
    const std::string file = HeldPagesFixture();
    CPdfDocument doc;
    LoadString(doc, file);
    ASSERT_TRUE(doc.IsLoaded());
    struct Expect {
        int object;
        bool parsed;
    };
    // Objects 4 and 6 stay parsed: 4 because the tree lists it twice, and 6 because page 5
    // inherits from it. Objects 3 and 5 go back to bytes.
    const Expect kHeld[] = {{3, false}, {4, true}, {5, false}, {6, true}};
    const auto check = [&](const char* when) {
        for (const Expect& e : kHeld) {
            EXPECT_EQ(IsParsed(doc, e.object), e.parsed) << "object " << e.object << " " << when;
        }
    };
    check("after the load");

    CPdfSearchResults results;
    ASSERT_TRUE(doc.Search(results, {linktest::Request("-8-", "-8-", kScopeText)}, false));
    EXPECT_EQ(results.size(), 3u);
    // The same split must hold after a search, since the search parses pages only while it runs.
    check("after the search");
    // Written the same as by a document whose pages a caller kept parsed.
    CPdfDocument parsed;
    LoadString(parsed, file);
    // FindPage is called on every page of the second document, so its pages stay parsed while it
    // searches.
    for (int page = 1; page <= 5; ++page) {
        ASSERT_NE(parsed.FindPage(page), nullptr);
    }
    CPdfSearchResults again;
    ASSERT_TRUE(parsed.Search(again, {linktest::Request("-8-", "-8-", kScopeText)}, false));
    EXPECT_TRUE(IsParsed(parsed, 3));
    // Byte-identical output shows that holding pages as bytes changes nothing about what is
    // written.
    EXPECT_EQ(doctest::SaveToString(doc), doctest::SaveToString(parsed));

    RebrandAll(doc);
    check("after the replacement");
    // The shown texts follow the five-page order over objects 3, 4, 4, 5 and 6, so the
    // twice-listed page reads "plain" twice.
    const char* const kShown[] = {"N0", "plain", "plain", "N1", "N2"};
    for (int page = 1; page <= 5; ++page) {
        EXPECT_EQ(linktest::ShownText(doc, page), kShown[page - 1]) << "page " << page;
    }
    doctest::ExpectValidOutput(doctest::SaveToString(doc), false);
}

// A page the /Parent chain of another page reaches stays parsed however far
// along the chain it is: here after 200 dictionaries off the tree.
TEST(PageTree, LongParentChainKeepsItsEndParsed) {
    CFixture f = Tree();
    f.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, Page(100))
        .Object(4, Page(2, "/Tag 1"));
    const int kLinks = 200;
    for (int i = 0; i < kLinks; ++i) {
        // Object 100+i names 101+i as its parent, except the last, object 299, which names page
        // object 4. Page 3's parent chain therefore reaches page 4 after 200 dictionaries.
        const int next = i + 1 < kLinks ? 101 + i : 4;
        f.Object(100 + i, "<< /Parent " + std::to_string(next) + " 0 R >>");
    }
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_TRUE(doc.IsLoaded());
    // Page 3 is referenced by nothing else and can go back to bytes, while page 4, at the end of
    // the chain, must stay parsed.
    EXPECT_FALSE(IsParsed(doc, 3));
    EXPECT_TRUE(IsParsed(doc, 4)) << "the chain from page 1 ends at page 2";
}

TEST(PageTree, PageHeldByCallerStaysParsed) {
    CPdfDocument doc;
    LoadString(doc, HeldPagesFixture());
    ASSERT_TRUE(doc.IsLoaded());
    CPdfDictionary* held = doc.FindPage(1);
    ASSERT_NE(held, nullptr);
    // The caller edits the dictionary it holds, so the later replacement must keep using that same
    // object, not a reparsed copy.
    held->Set("Tag", new CPdfNumeric(7));
    RebrandAll(doc);
    EXPECT_EQ(doc.FindPage(1), held) << "the same dictionary";
    int tag = 0;
    EXPECT_TRUE(LookupInt(*held, "Tag", &tag));
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(linktest::ShownText(doc, 1), "N0");
    const std::string out = doctest::SaveToString(doc);
    doctest::ExpectValidOutput(out, false);
    // The /Tag entry added through the held pointer appears in the saved file, which shows that
    // the edited dictionary is the one written.
    EXPECT_NE(out.find("/Tag 7"), std::string::npos);
}
