// The page tree, typed lookups, resources and the URL-decoding of links.
#include <chrono>

#include "pdf/document/PdfDocument.h"
#include "tests/pdf/document/document_test_util.h"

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

std::string Page(int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + extra + " >>";
}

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
    EXPECT_EQ(doc.GetLeafCount(), 4);
    const int kWantRotation[] = {90, 270, 180, 90};
    for (int page = 1; page <= 4; ++page) {
        int rotate = -1;
        CPdfDictionary* dict = doc.FindPage(page, &rotate);
        ASSERT_NE(dict, nullptr);
        int tag = 0;
        EXPECT_TRUE(LookupInt(*dict, "Tag", &tag));
        EXPECT_EQ(tag, page) << "depth-first order";
        EXPECT_EQ(rotate, kWantRotation[page - 1]) << "page " << page;
    }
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
        const auto start = std::chrono::steady_clock::now();
        LoadString(doc, f.Build());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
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
    for (const Case& c : kCases) {
        CFixture f = Tree();
        for (const auto& o : c.objects) {
            f.Object(o.first, o.second);
        }
        CPdfDocument doc;
        EXPECT_EQ(ErrorOf([&] { LoadString(doc, f.Build()); }), c.error) << c.name;
    }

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
        for (int level = 0; level < c.levels; ++level) {
            const int num = 2 + level;
            const std::string kid = std::to_string(num + 1) + " 0 R";
            f.Object(num, "<< /Type /Pages /Kids [" + kid + (c.shared ? " " + kid : "") +
                              "] /Count 1 >>");
        }
        f.Object(2 + c.levels, Page(1 + c.levels));
        CPdfDocument doc;
        const auto start = std::chrono::steady_clock::now();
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
    EXPECT_NE(doc.FindPage(1), nullptr);
    EXPECT_EQ(ErrorOf([&] { doc.FindPage(2); }),
              "Page search : Invalid /Type entry in page tree object");
}

TEST(PageTree, PageCountErrors) {
    CFixture f = Tree();
    f.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R >>").Object(3, Page(2)).Object(4, "7");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    EXPECT_EQ(doc.GetPageCount(), 7) << "/Count through a reference";

    CFixture noCount = Tree();
    noCount.Object(2, "<< /Type /Pages /Kids [3 0 R] >>").Object(3, Page(2));
    CPdfDocument doc2;
    LoadString(doc2, noCount.Build());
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
    EXPECT_NE(doc.LookupDictionary(*page, "Chain"), nullptr);
    EXPECT_EQ(doc.LookupArray(*page, "Chain"), nullptr) << "chain ends in another class";
    EXPECT_EQ(doc.LookupDictionary(*page, "Missing"), nullptr);
    CPdfDictionary* resources = doc.FindResources(page);
    ASSERT_NE(resources, nullptr) << "inherited from the parent";
    EXPECT_NE(resources->Get("Font"), nullptr);
}

TEST(Lookups, LoopsEndInNull) {
    CFixture f = Tree();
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
    EXPECT_EQ(doc.LookupDictionary(*page, "A"), nullptr);
}

TEST(UrlDecoding, Table) {
    struct Case {
        const char* in;
        const char* want;
    };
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
    EXPECT_EQ(Uri(doc, 5), "http://x.com/%41") << "listed twice and on two pages";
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
    EXPECT_EQ(ErrorOf([&] { LoadString(doc, f.Build()); }),
              "CPdfDocument::DecodeUrlTargets() : Annotation subtype is missing");
}
