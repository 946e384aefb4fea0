// Cross-reference reading and fetching: classic tables, cross-reference
// streams, incremental updates, object streams, and the limits that keep
// damaged or hostile numbers from the file in check.
#include "pdf/file/XRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/file/PdfFile.h"
#include "pdf/file/Stream2.h"
#include "tests/pdf/file/file_test_util.h"
#include "tests/pdf/file/pdf_builder.h"

using pdf_test::CPdfBuilder;
using pdf_test::MinimalDocument;
using pdf_test::OpenError;
using pdf_test::OpenText;

namespace {

// The type name of the dictionary fetched for `num`, or "".
std::string FetchedType(CPdfXRef& xref, int num, int gen = 0) {
    const CPdfObject2 value = xref.Fetch(num, gen);
    const CPdfObject2& dict = value.IsStream() ? value.GetStream()->GetDict() : value;
    if (!dict.IsDict()) {
        return "";
    }
    return dict.GetDict()->Lookup("Type").GetText();
}

// The minimal document followed by object 4, a cross-reference stream with
// the given dictionary entries and data, which startxref names.
std::string XRefStreamFile(const std::string& dict, const std::string& data) {
    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Offset();
    b.Obj(4, pdf_test::Stream("/Type/XRef/Root 1 0 R " + dict, data));
    return b.Finish(at);
}

// Entries of W [1 4 2] for the minimal document written by XRefStreamFile:
// objects 1 to 3 at their offsets, 4 the stream itself.
std::string MinimalEntries() {
    CPdfBuilder b = MinimalDocument();
    std::string data("\0\0\0\0\0\xff\xff", 7);
    // Offsets of MinimalDocument's objects, recomputed the same way.
    const std::string text = b.Text();
    const int64_t offsets[4] = {
        static_cast<int64_t>(text.find("1 0 obj")), static_cast<int64_t>(text.find("2 0 obj")),
        static_cast<int64_t>(text.find("3 0 obj")), b.Offset()};
    for (int64_t off : offsets) {
        data += '\x01';
        for (int s = 24; s >= 0; s -= 8) {
            data.push_back(static_cast<char>((off >> s) & 0xFF));
        }
        data += std::string("\0\0", 2);
    }
    return data;
}

}  // namespace

TEST(XRefTable, ReadsEntriesTrailerAndObjects) {
    CPdfBuilder b = MinimalDocument();
    b.Obj(4, "<</Producer(me)>>");
    const int64_t at = b.Table("/Size 5/Root 1 0 R/Info 4 0 R");
    const std::string text = b.Finish(at);

    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    CPdfXRef& xref = *file.GetXRef();
    EXPECT_EQ(xref.GetEntryCount(), 5);
    EXPECT_EQ(xref.GetStartXRef(), at);
    EXPECT_EQ(xref.GetEntryType(0), kXRefFree);
    EXPECT_EQ(xref.GetEntryType(3), kXRefInUse);
    EXPECT_EQ(xref.GetEntryOffset(3), static_cast<int>(text.find("3 0 obj")));
    int num = 0, gen = 0;
    ASSERT_TRUE(xref.GetRootRef(&num, &gen));
    EXPECT_EQ(num, 1);
    ASSERT_TRUE(xref.GetInfoRef(&num, &gen));
    EXPECT_EQ(num, 4);
    EXPECT_FALSE(xref.GetEncryptRef(&num, &gen));
    EXPECT_FALSE(xref.HasXRefStream());
    EXPECT_EQ(FetchedType(xref, 1), "Catalog");
    // The trailer resolves references through the reader.
    const CPdfObject2 info = xref.GetTrailer().GetDict()->Lookup("Info");
    ASSERT_TRUE(info.IsDict());
    EXPECT_EQ(info.GetDict()->Lookup("Producer").GetStringBytes(), "me");
}

TEST(XRefTable, EntryLineEndsReadTheSame) {
    // CR LF, LF alone (a 19-byte line) and a single space between entries.
    for (const std::string eol : {"\r\n", "\n", " "}) {
        CPdfBuilder b = MinimalDocument();
        const int64_t at = b.Table("/Size 4/Root 1 0 R", eol);
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, b.Finish(at))) << "eol size " << eol.size();
        EXPECT_EQ(FetchedType(*file.GetXRef(), 3), "Page");
        EXPECT_EQ(FetchedType(*file.GetXRef(), 2), "Pages");
    }
}

TEST(XRefTable, FetchOutsideTheTableFailsAndFreeEntriesAreNull) {
    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Table("/Size 4/Root 1 0 R");
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, b.Finish(at)));
    CPdfXRef& xref = *file.GetXRef();
    for (int num : {-1, 4}) {
        try {
            xref.Fetch(num, 0);
            ADD_FAILURE() << "no exception for " << num;
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.Describe(), "CPdfXRef::Fetch : Corrupted PDF file");
        }
    }
    EXPECT_TRUE(xref.Fetch(0, 65535).IsNull());  // free
    EXPECT_TRUE(xref.Fetch(3, 1).IsNull());      // generation mismatch
}

TEST(XRefTable, EntryPointingAtTheWrongObjectIsNull) {
    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Table("/Size 4/Root 1 0 R");
    std::string text = b.Finish(at);
    // Entry 3 now names the offset of object 2.
    const size_t entry3 = text.find("xref") + 5 + 4 + 3 * 20;
    char offset[11];
    std::snprintf(offset, sizeof offset, "%010d", static_cast<int>(text.find("2 0 obj")));
    text.replace(entry3, 10, offset);
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    EXPECT_TRUE(file.GetXRef()->Fetch(3, 0).IsNull());
}

TEST(XRefIncremental, NewerSectionWins) {
    for (const bool streams : {false, true}) {
        CPdfBuilder b = MinimalDocument();
        const int64_t first = streams ? b.XRefStream(4, "/Root 1 0 R") : b.Table("/Size 4/Root 1 0 R");
        b.Obj(3, "<</Type/Page/Parent 2 0 R/Rotate 90>>");
        const std::string prev = "/Prev " + std::to_string(first);
        const int64_t second =
            streams ? b.XRefStream(5, "/Root 1 0 R" + prev) : b.Table("/Size 4/Root 1 0 R" + prev);
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, b.Finish(second))) << streams;
        CPdfXRef& xref = *file.GetXRef();
        const CPdfObject2 page = xref.Fetch(3, 0);
        ASSERT_TRUE(page.IsDict()) << streams;
        EXPECT_EQ(page.GetDict()->Lookup("Rotate").GetInt(), 90) << streams;
        EXPECT_EQ(FetchedType(xref, 2), "Pages") << streams;  // only in the older section
        EXPECT_EQ(xref.HasXRefStream(), streams);
        if (streams) {
            EXPECT_EQ(xref.GetXRefStreamNums(), (std::vector<int>{5, 4}));
            // The newest trailer is the one kept.
            EXPECT_TRUE(xref.GetTrailer().GetDict()->Has("Prev"));
        }
    }
}

TEST(XRefStream, W121WithoutIndexCoversZeroToSize) {
    CPdfBuilder b = MinimalDocument();
    const int w[3] = {1, 2, 1};
    const int64_t at = b.XRefStream(4, "/Root 1 0 R", true, w);
    const std::string text = b.Finish(at);
    ASSERT_EQ(text.find("/Index"), std::string::npos);
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    CPdfXRef& xref = *file.GetXRef();
    EXPECT_EQ(xref.GetEntryCount(), 5);
    EXPECT_EQ(xref.GetEntryType(4), kXRefInUse);
    EXPECT_EQ(xref.GetEntryOffset(4), at);
    EXPECT_EQ(FetchedType(xref, 3), "Page");
    EXPECT_EQ(FetchedType(xref, 4), "XRef");
}

TEST(XRefStream, ZeroWidthTypeFieldMeansInUse) {
    std::string data;
    for (size_t i = 0; i < 5; ++i) {
        data += MinimalEntries().substr(i * 7 + 1, 6);  // drop each type byte
    }
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, XRefStreamFile("/Size 5/W[0 4 2]", data)));
    EXPECT_EQ(FetchedType(*file.GetXRef(), 3), "Page");
}

TEST(XRefStream, NumbersFromTheFileAreChecked) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const std::string entries = MinimalEntries();
    const std::string tail = "trailer\n<</Size 4/Root 1 0 R>>\n";
    auto table = [&](const std::string& sections) {
        CPdfBuilder b = MinimalDocument();
        const int64_t at = b.Offset();
        b.Raw("xref\n" + sections + tail);
        return b.Finish(at);
    };
    const std::string entry = "0000000009 00000 n\r\n";
    const std::string table_ = "CPdfXRef::ReadXRefTable : Couldn't parse an xref table";
    const std::string stream_ = "CPdfXRef::ReadXRefStream : ";
    const std::string section_ = "CPdfXRef::ReadXRefStreamSection : ";
    const std::vector<Case> cases = {
        {"count near int max", table("0 2147483647\n" + entry), table_},
        {"first + count overflows", table("2147483000 1000\n" + entry), table_},
        {"negative count", table("0 -1\n"), table_},
        {"negative first", table("-3 1\n" + entry), table_},
        {"above the object-number limit", table("8388608 1\n" + entry), table_},
        {"more entries claimed than present", table("0 3\n" + entry), table_},
        {"Size int max", XRefStreamFile("/Size 2147483647/W[1 4 2]", entries),
         stream_ + "Size of xref Stream is out of range"},
        {"Size negative", XRefStreamFile("/Size -5/W[1 4 2]", entries),
         stream_ + "Size of xref Stream is out of range"},
        {"Size one above the limit", XRefStreamFile("/Size 8388609/W[1 4 2]/Index[0 5]", entries),
         stream_ + "Size of xref Stream is out of range"},
        {"Size not an integer", XRefStreamFile("/Size/Five/W[1 4 2]", entries),
         stream_ + "Size of xref Stream is wrong type"},
        {"Index count negative", XRefStreamFile("/Size 5/W[1 4 2]/Index[0 -1]", entries),
         stream_ + "Index item of xref Stream is out of range"},
        {"Index not integers", XRefStreamFile("/Size 5/W[1 4 2]/Index[0 /X]", entries),
         stream_ + "Index item of xref Stream is wrong type"},
        {"W all zero with a huge Index",
         XRefStreamFile("/Size 5/W[0 0 0]/Index[0 100000000]", entries),
         stream_ + "W item of xref Stream is out of range"},
        {"W all zero", XRefStreamFile("/Size 5/W[0 0 0]", entries),
         stream_ + "W item of xref Stream is out of range"},
        {"W negative", XRefStreamFile("/Size 5/W[1 -2 1]", entries),
         stream_ + "W item of xref Stream is out of range"},
        {"W wider than 8", XRefStreamFile("/Size 5/W[1 9 1]", entries),
         stream_ + "W item of xref Stream is out of range"},
        {"W short", XRefStreamFile("/Size 5/W[1 4]", entries),
         stream_ + "W item of xref Stream is wrong length"},
        {"W not an array", XRefStreamFile("/Size 5/W 7", entries),
         stream_ + "W item of xref Stream is wrong type"},
        {"data too short", XRefStreamFile("/Size 5/W[1 4 2]", entries.substr(0, 20)),
         section_ + "Unexpected EOF while reading xref stream section"},
        {"entry type 3", XRefStreamFile("/Size 5/W[1 4 2]", "\x03" + entries.substr(1)),
         section_ + "Wrong type of xref XRefEntry while reading xref stream section"},
        {"offset above 31 bits",
         XRefStreamFile("/Size 1/W[1 8 0]", std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x00", 9)),
         section_ + "Value out of range in xref stream section"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenError(c.text), c.want) << c.name;
    }
}

TEST(XRefStream, LimitsAreInclusive) {
    // The highest object number, a full-width 8-byte field and the largest
    // /Size are all accepted.
    const std::string entries = MinimalEntries();
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, XRefStreamFile("/Size 8388608/W[1 4 2]/Index[0 5]", entries)));
    EXPECT_EQ(file.GetXRef()->GetEntryCount(), 8388608);
    EXPECT_EQ(file.GetXRef()->GetEntryType(8388607), kXRefFree);
    EXPECT_EQ(FetchedType(*file.GetXRef(), 3), "Page");

    std::string wide;
    for (size_t i = 0; i < 5; ++i) {
        const std::string e = entries.substr(i * 7, 7);
        wide += e.substr(0, 1) + std::string(4, '\0') + e.substr(1, 4) + e.substr(5, 2);
    }
    CPdfFile file2;
    ASSERT_TRUE(OpenText(file2, XRefStreamFile("/Size 5/W[1 8 2]", wide)));
    EXPECT_EQ(FetchedType(*file2.GetXRef(), 3), "Page");

    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Offset();
    b.Raw("xref\n0 4\n0000000000 65535 f\r\n0000000009 00000 n\r\n0000000000 00000 f\r\n"
          "0000000000 00000 f\r\n8388607 1\n0000000009 00000 n\r\ntrailer\n<</Size 4/Root 1 0 R>>\n");
    CPdfFile file3;
    ASSERT_TRUE(OpenText(file3, b.Finish(at)));
    EXPECT_EQ(file3.GetXRef()->GetEntryCount(), 8388608);
    EXPECT_EQ(file3.GetXRef()->GetEntryType(8388607), kXRefInUse);
}

TEST(XRefChain, StartXRefAndPrevOffsetsAreChecked) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    auto withPrev = [](const std::string& prev) {
        CPdfBuilder b = MinimalDocument();
        const int64_t at = b.Table("/Size 4/Root 1 0 R/Prev " + prev);
        return b.Finish(at);
    };
    CPdfBuilder plain = MinimalDocument();
    const int64_t at = plain.Table("/Size 4/Root 1 0 R");
    std::string junkAfterEof = plain.Finish(at) + "%" + std::string(1100, 'x') + "\n";
    std::string noRoot;
    {
        CPdfBuilder b = MinimalDocument();
        noRoot = b.Finish(b.Table("/Size 4"));
    }
    const std::string damaged = "CPdfXRef::Init : PDF file was damaged";
    const std::vector<Case> cases = {
        {"startxref far beyond the file", plain.Finish(99999999), damaged},
        {"startxref 0", plain.Finish(0), damaged},
        {"startxref missing from the last 1023 bytes", junkAfterEof, damaged},
        {"Prev -1", withPrev("-1"), damaged},
        {"Prev beyond the file", withPrev("99999999"), damaged},
        {"Prev equal to its own section", withPrev(std::to_string(at)), "opened"},
        {"Root missing", noRoot, damaged},
        {"startxref at junk", plain.Finish(3), "CPdfXRef::ReadXRef : Couldn't parse an xref"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenError(c.text), c.want) << c.name;
    }
}

TEST(XRefChain, PrevLoopOfTwoSectionsEnds) {
    // The older section names the newer one as its /Prev.
    CPdfBuilder b = MinimalDocument();
    const int64_t first = b.Table("/Size 4/Root 1 0 R/Prev 0000000000");
    b.Obj(3, "<</Type/Page/Parent 2 0 R/Rotate 180>>");
    const int64_t second = b.Table("/Size 4/Root 1 0 R/Prev " + std::to_string(first));
    std::string text = b.Finish(second);
    char padded[11];
    std::snprintf(padded, sizeof padded, "%010d", static_cast<int>(second));
    text.replace(text.find("/Prev 0000000000") + 6, 10, padded);
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    EXPECT_EQ(file.GetXRef()->Fetch(3, 0).GetDict()->Lookup("Rotate").GetInt(), 180);
    EXPECT_EQ(FetchedType(*file.GetXRef(), 1), "Catalog");
}

TEST(XRefChain, SectionsBeyondTheLimitAreNotRead) {
    // The objects are listed only in the oldest section; every newer one is
    // empty and names the previous.
    for (const int sections : {kMaxXRefSections, kMaxXRefSections + 1}) {
        CPdfBuilder b = MinimalDocument();
        int64_t prev = b.Table("/Size 4/Root 1 0 R");
        for (int i = 1; i < sections; ++i) {
            prev = b.Table("/Size 4/Root 1 0 R/Prev " + std::to_string(prev));
        }
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, b.Finish(prev))) << sections;
        EXPECT_EQ(file.GetXRef()->GetEntryCount(), sections <= kMaxXRefSections ? 4 : 0)
            << sections;
    }
}

TEST(XRefChain, EntriesReadOverAllSectionsAreBounded) {
    // Two sections of four and three entries: seven entries read in all.
    CPdfBuilder b = MinimalDocument();
    const int64_t first = b.Table("/Size 4/Root 1 0 R");
    b.Obj(3, "<</Type/Page/Parent 2 0 R>>");
    b.Obj(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    b.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    const int64_t second = b.Table("/Size 4/Root 1 0 R/Prev " + std::to_string(first));
    const std::string text = b.Finish(second);
    for (const int64_t limit : {int64_t{7}, int64_t{6}}) {
        CPdfMemoryStream* base = new CPdfMemoryStream(
            reinterpret_cast<const unsigned char*>(text.data()), 0,
            static_cast<int64_t>(text.size()), false, CPdfObject2());
        CPdfXRef xref;
        CPdfXRef::Limits limits;
        limits.entriesRead = limit;
        xref.SetLimits(limits);
        try {
            xref.Init(base);
            EXPECT_EQ(limit, 7);
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(limit, 6);
            EXPECT_EQ(e.Describe(), "CPdfXRef::Init : PDF file was damaged");
        }
        base->DecRef();
    }
}

// ---------------------------------------------------------------------------
// Object streams

namespace {

// Catalog 1 and pages 2 as ordinary objects, page 3 and the string object 4
// inside object stream 5 (with `objStm` as its body when given), the
// cross-reference stream 6.
std::string ObjStmFile(const std::string& objStm, int index3 = 1, int index4 = 2) {
    CPdfBuilder b;
    b.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    b.Obj(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    b.Obj(5, objStm);
    b.Compressed(3, 5, index3);
    b.Compressed(4, 5, index4);
    return b.Finish(b.XRefStream(6, "/Root 1 0 R"));
}

const std::vector<std::pair<int, std::string>> kMembers = {
    {7, "(first member)"}, {3, "<</Type/Page/Parent 2 0 R>>"}, {4, "(compressed string)"}};

}  // namespace

TEST(ObjectStream, CompressedObjectsAreFetchedAndRead) {
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, ObjStmFile(pdf_test::ObjStm(kMembers))));
    CPdfXRef& xref = *file.GetXRef();
    EXPECT_EQ(xref.GetEntryType(3), kXRefCompressed);
    EXPECT_EQ(FetchedType(xref, 3), "Page");
    EXPECT_EQ(xref.Fetch(4, 0).GetStringBytes(), "compressed string");
    EXPECT_TRUE(xref.Fetch(4, 1).IsNull());  // compressed objects have generation 0

    size_t length = 0;
    CHeapBytes raw = file.GetRawObject(4, &length);
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw.get()), length),
              "4 0 obj\r(compressed string) endobj\r");
    raw = file.GetRawObject(3, &length);
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw.get()), length),
              "3 0 obj\r<</Type/Page/Parent 2 0 R>> endobj\r");
}

TEST(ObjectStream, IndexListingAnotherNumberIsNull) {
    CPdfFile file;
    // Entry 3 points at index 0, which holds object 7.
    ASSERT_TRUE(OpenText(file, ObjStmFile(pdf_test::ObjStm(kMembers), 0)));
    EXPECT_TRUE(file.GetXRef()->Fetch(3, 0).IsNull());
    size_t length = 0;
    EXPECT_FALSE(file.GetRawObject(3, &length));
    EXPECT_EQ(file.GetXRef()->Fetch(4, 0).GetStringBytes(), "compressed string");
}

TEST(ObjectStream, HeadersAreCheckedAgainstTheData) {
    struct Case {
        const char* name;
        std::string dict;    // /First is added as the header's size unless given
        std::string header;  // the pairs before the objects
        bool readable;
    };
    // Members at 0, 8 and 36.
    const std::string objects = "(first) <</Type/Page/Parent 2 0 R>> (compressed string)";
    const std::string good = "7 0 3 8 4 36 ";
    const std::vector<Case> cases = {
        {"well formed", "/N 3", good, true},
        {"N int max", "/N 2147483647/First 10", good, false},
        {"N negative", "/N -1", good, false},
        {"N missing", "", good, false},
        {"First negative", "/N 3/First -13", good, false},
        {"First beyond the data", "/N 3/First 1000", good, false},
        {"offsets decreasing", "/N 3", "7 0 3 50 4 10 ", false},
        {"offset beyond the data", "/N 3", "7 0 3 1000000000 4 36 ", false},
        {"pair not two integers", "/N 3", "7 0 3 /X 4 36 ", false},
        {"object number negative", "/N 3", "-7 0 3 8 4 36 ", false},
    };
    for (const Case& c : cases) {
        std::string dict = "/Type/ObjStm" + c.dict;
        if (c.dict.find("/First") == std::string::npos) {
            dict += "/First " + std::to_string(c.header.size());
        }
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, ObjStmFile(pdf_test::Stream(dict, c.header + objects))))
            << c.name;
        const CPdfObject2 value = file.GetXRef()->Fetch(4, 0);
        EXPECT_EQ(value.IsString(), c.readable) << c.name;
        if (c.readable) {
            EXPECT_EQ(value.GetStringBytes(), "compressed string");
            EXPECT_EQ(FetchedType(*file.GetXRef(), 3), "Page");
        }
        size_t length = 0;
        EXPECT_EQ(static_cast<bool>(file.GetRawObject(4, &length)), c.readable) << c.name;
    }
}

TEST(ObjectStream, DecodedSizeIsLimited) {
    const std::string text = ObjStmFile(pdf_test::ObjStm(kMembers));
    // The decoded size of that object stream.
    std::string decoded;
    {
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, text));
        decoded = pdf_test::Drain(file.GetXRef()->Fetch(5, 0));
        ASSERT_FALSE(decoded.empty());
    }
    for (const int64_t limit : {static_cast<int64_t>(decoded.size()),
                                static_cast<int64_t>(decoded.size()) - 1}) {
        CPdfMemoryStream* base = new CPdfMemoryStream(
            reinterpret_cast<const unsigned char*>(text.data()), 0,
            static_cast<int64_t>(text.size()), false, CPdfObject2());
        {
            CPdfXRef xref;
            CPdfXRef::Limits limits;
            limits.objectStreamBytes = limit;
            xref.SetLimits(limits);
            xref.Init(base);
            const bool within = limit == static_cast<int64_t>(decoded.size());
            EXPECT_EQ(xref.Fetch(4, 0).IsString(), within) << limit;
            const unsigned char* bytes = nullptr;
            size_t length = 0;
            EXPECT_EQ(xref.GetCompressedObjectBytes(4, &bytes, &length), within) << limit;
        }
        base->DecRef();
    }
}

TEST(ObjectStream, ManyStreamsInterleavedStayReadable) {
    // Members of more object streams than the cache holds, fetched in
    // interleaved order: each is read correctly whichever reader was evicted.
    const int streams = static_cast<int>(kObjStmCacheSlots) + 4;
    CPdfBuilder b;
    b.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    b.Obj(2, "<</Type/Pages/Kids[]/Count 0>>");
    for (int s = 0; s < streams; ++s) {
        const int stm = 10 + s;
        b.Obj(stm, pdf_test::ObjStm({{100 + 2 * s, "(a" + std::to_string(s) + ")"},
                                     {101 + 2 * s, "(b" + std::to_string(s) + ")"}}));
        b.Compressed(100 + 2 * s, stm, 0);
        b.Compressed(101 + 2 * s, stm, 1);
    }
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, b.Finish(b.XRefStream(90, "/Root 1 0 R"))));
    for (int round = 0; round < 2; ++round) {
        for (int s = 0; s < streams; ++s) {
            EXPECT_EQ(file.GetXRef()->Fetch(100 + 2 * s + round, 0).GetStringBytes(),
                      std::string(round == 0 ? "a" : "b") + std::to_string(s));
        }
    }
}

TEST(ObjectStream, DecodingWorkIsLimited) {
    // Two object streams of the same decoded size: a budget of both reads
    // both, one byte less leaves the second unread.
    CPdfBuilder b;
    b.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    b.Obj(2, "<</Type/Pages/Kids[]/Count 0>>");
    b.Obj(5, pdf_test::ObjStm({{3, "(three)"}}));
    b.Obj(6, pdf_test::ObjStm({{4, "(four!)"}}));
    b.Compressed(3, 5, 0);
    b.Compressed(4, 6, 0);
    const std::string text = b.Finish(b.XRefStream(7, "/Root 1 0 R"));
    const int64_t size = static_cast<int64_t>(std::string("3 0 (three) ").size());
    for (const int64_t budget : {2 * size, 2 * size - 1}) {
        CPdfMemoryStream* base = new CPdfMemoryStream(
            reinterpret_cast<const unsigned char*>(text.data()), 0,
            static_cast<int64_t>(text.size()), false, CPdfObject2());
        {
            CPdfXRef xref;
            CPdfXRef::Limits limits;
            limits.objectStreamWork = budget;
            xref.SetLimits(limits);
            xref.Init(base);
            EXPECT_EQ(xref.Fetch(3, 0).GetStringBytes(), "three") << budget;
            EXPECT_EQ(xref.Fetch(4, 0).IsString(), budget == 2 * size) << budget;
        }
        base->DecRef();
    }
}

// ---------------------------------------------------------------------------
// Re-entry

TEST(FetchReentry, SelfReferencesEndAsNull) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::vector<Case> cases;
    {
        // An object stream whose /Length is the object stream itself.
        CPdfBuilder b = MinimalDocument();
        b.Obj(7, "<</Type/ObjStm/N 1/First 4/Length 7 0 R>>stream\n8 0 (x)\nendstream");
        b.Compressed(8, 7, 0);
        cases.push_back({"object stream with its own Length", b.Finish(b.XRefStream(9, "/Root 1 0 R"))});
    }
    {
        // Object stream 7 listed as compressed inside itself.
        CPdfBuilder b = MinimalDocument();
        b.Compressed(7, 7, 0);
        b.Compressed(8, 7, 1);
        cases.push_back({"object stream compressed in itself", b.Finish(b.XRefStream(9, "/Root 1 0 R"))});
    }
    {
        // Two object streams, each with the other's /Length.
        CPdfBuilder b = MinimalDocument();
        b.Obj(7, "<</Type/ObjStm/N 1/First 4/Length 10 0 R>>stream\n8 0 (x)\nendstream");
        b.Obj(10, "<</Type/ObjStm/N 1/First 4/Length 7 0 R>>stream\n11 0 9\nendstream");
        b.Compressed(8, 7, 0);
        b.Compressed(11, 10, 0);
        cases.push_back({"object streams naming each other", b.Finish(b.XRefStream(9, "/Root 1 0 R"))});
    }
    {
        // The /Length of object stream 7 is object 8, a member of 7.
        CPdfBuilder b = MinimalDocument();
        b.Obj(7, "<</Type/ObjStm/N 1/First 4/Length 8 0 R>>stream\n8 0 9\nendstream");
        b.Compressed(8, 7, 0);
        cases.push_back({"Length inside the object stream", b.Finish(b.XRefStream(9, "/Root 1 0 R"))});
    }
    {
        // An ordinary stream whose /Length names itself.
        CPdfBuilder b = MinimalDocument();
        b.Obj(8, "<</Length 8 0 R>>stream\nabc\nendstream");
        const int64_t at = b.Table("/Size 9/Root 1 0 R");
        cases.push_back({"stream with its own Length", b.Finish(at)});
    }
    for (const Case& c : cases) {
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, c.text)) << c.name;
        CPdfXRef& xref = *file.GetXRef();
        EXPECT_TRUE(xref.Fetch(8, 0).IsNull()) << c.name;
        EXPECT_TRUE(xref.Fetch(7, 0).IsNull() || xref.Fetch(7, 0).IsStream()) << c.name;
        size_t length = 0;
        file.GetRawObject(8, &length);  // must not recurse either
        EXPECT_EQ(FetchedType(xref, 1), "Catalog") << c.name;
    }
}

TEST(FetchReentry, NestedFetchesAreBoundedInDepth) {
    // Object stream S_i (100 + i) has /Length L_i (200 + i), a member of
    // S_i+1; the last stream has a direct /Length. Fetching L_0 nests two
    // fetches per stream: 2 * streams in all.
    auto chain = [](int streams) {
        CPdfBuilder b = MinimalDocument();
        std::vector<std::string> data(static_cast<size_t>(streams) + 2);
        int previousLength = 42;  // the value of L_0
        for (int i = 1; i <= streams; ++i) {
            const std::string member = std::to_string(previousLength);
            const std::string body = std::to_string(200 + i - 1) + " 0 " + member;
            const std::string header = std::to_string(200 + i - 1) + " 0 ";
            const std::string length = i < streams ? std::to_string(200 + i) + " 0 R"
                                                   : std::to_string(body.size());
            b.Obj(100 + i, "<</Type/ObjStm/N 1/First " + std::to_string(header.size()) +
                               "/Length " + length + ">>stream\n" + body + "\nendstream");
            b.Compressed(200 + i - 1, 100 + i, 0);
            previousLength = static_cast<int>(body.size());
        }
        return b.Finish(b.XRefStream(400, "/Root 1 0 R"));
    };
    const int deepest = kMaxFetchDepth / 2;
    for (const int streams : {deepest, deepest + 1}) {
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, chain(streams)));
        const CPdfObject2 value = file.GetXRef()->Fetch(200, 0);
        if (streams == deepest) {
            ASSERT_TRUE(value.IsInt()) << streams;
            EXPECT_EQ(value.GetInt(), 42);
        } else {
            EXPECT_TRUE(value.IsNull()) << streams;
        }
    }
}

TEST(XRefEntries, SparseHugeNumbersStayCheap) {
    // Entries at the top of the number range and one near zero: the reader
    // stores what it read, not the range between.
    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Offset();
    std::string sections = "0 4\n0000000000 65535 f\r\n0000000009 00000 n\r\n";
    sections += "0000000000 00000 f\r\n0000000000 00000 f\r\n";
    for (int n = 8388000; n < 8388600; n += 100) {
        sections += std::to_string(n) + " 1\n0000000009 00000 n\r\n";
    }
    b.Raw("xref\n" + sections + "trailer\n<</Size 4/Root 1 0 R>>\n");
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, b.Finish(at)));
    CPdfXRef& xref = *file.GetXRef();
    EXPECT_EQ(xref.GetEntryCount(), 8388501);
    EXPECT_EQ(xref.GetEntryType(8388500), kXRefInUse);
    EXPECT_EQ(xref.GetEntryType(8388499), kXRefFree);
    EXPECT_EQ(xref.GetEntryOffset(8388499), -1);  // unset
    EXPECT_EQ(FetchedType(xref, 1), "Catalog");
    EXPECT_TRUE(xref.Fetch(8388100, 0).IsNull());  // entry names object 1's offset
}
