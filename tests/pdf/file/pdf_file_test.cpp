// CPdfFile: header search, setup results and the raw object bytes handed to
// the document.
#include "pdf/file/PdfFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/file/file_test_util.h"
#include "tests/pdf/file/pdf_builder.h"

using pdf_test::CPdfBuilder;
using pdf_test::MinimalDocument;
using pdf_test::OpenError;
using pdf_test::OpenText;

namespace {

std::string MinimalFile(const std::string& header = "%PDF-1.4\n") {
    CPdfBuilder b = MinimalDocument(header);
    return b.Finish(b.Table("/Size 4/Root 1 0 R"));
}

std::string RawObject(CPdfFile& file, int num) {
    size_t length = 0;
    CHeapBytes bytes = file.GetRawObject(num, &length);
    if (!bytes) {
        return "<null>";
    }
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

}  // namespace

TEST(PdfFileHeader, JunkBeforeTheHeaderIsSkipped) {
    struct Case {
        const char* name;
        std::string junk;
    };
    std::string withNul(50, 'j');
    withNul[10] = '\0';
    const std::vector<Case> cases = {
        {"none", ""},
        {"100 bytes", std::string(100, '#')},
        {"50 bytes with a NUL", withNul},
        {"1017 bytes, the last position", std::string(1017, ' ')},
    };
    for (const Case& c : cases) {
        // Offsets in the file count from the "%" of the header.
        const std::string text = c.junk + MinimalFile();
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, text)) << c.name;
        EXPECT_EQ(file.GetVersion(), "PDF-1.4") << c.name;
        EXPECT_EQ(file.GetHeaderOffset(), static_cast<int64_t>(c.junk.size())) << c.name;
        EXPECT_EQ(RawObject(file, 3).substr(0, 7), "3 0 obj") << c.name;
        EXPECT_FALSE(file.IsEncrypted());
    }
}

TEST(PdfFileHeader, ShortFileWithNulInJunk) {
    // A file shorter than the header window: 50 junk bytes with a NUL, the
    // header, and padding to 900 bytes in all.
    std::string junk(50, 'x');
    junk[3] = '\0';
    CPdfBuilder b = MinimalDocument("%PDF-1.4\n");
    b.Raw("%" + std::string(900 - 50 - 400, 'p') + "\n");
    std::string text = junk + b.Finish(b.Table("/Size 4/Root 1 0 R"));
    ASSERT_LT(text.size(), 1023u);
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    EXPECT_EQ(file.GetVersion(), "PDF-1.4");
    EXPECT_EQ(file.GetHeaderOffset(), 50);
}

TEST(PdfFileHeader, HeaderBeyondTheWindowIsNotFound) {
    CPdfFile file;
    try {
        OpenText(file, std::string(1018, ' ') + MinimalFile());
    } catch (const PdfExcpt&) {
        // The offsets now count from the file's start: the open may fail.
    }
    EXPECT_EQ(file.GetVersion(), "");
    EXPECT_EQ(file.GetHeaderOffset(), 0);
}

TEST(PdfFileHeader, VersionIsTheFirstToken) {
    for (const std::string header : {"%PDF-1.7\r\n", "%PDF-2.0 extra\n", "%PDF-1.3\t\n"}) {
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, MinimalFile(header)));
        EXPECT_EQ(file.GetVersion(), header.substr(1, 7));
    }
    // A version without a delimiter is cut at 64 bytes.
    {
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, MinimalFile("%PDF-" + std::string(100, '9') + "\n")));
        EXPECT_EQ(file.GetVersion(), "PDF-" + std::string(60, '9'));
    }
    // Without a header the file still reads, offsets counting from its start.
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, MinimalFile("")));
    EXPECT_EQ(file.GetVersion(), "");
}

TEST(PdfFileSetup, DamagedFilesFailWithTheEnginesMessage) {
    EXPECT_EQ(OpenError(""), "CPdfXRef::Init : PDF file was damaged");
    EXPECT_EQ(OpenError("%PDF-1.4\n"), "CPdfXRef::Init : PDF file was damaged");
    EXPECT_EQ(OpenError("startxref\n1\n%%EOF"), "CPdfXRef::ReadXRef : Couldn't parse an xref");
    EXPECT_EQ(OpenError("startxref\n5\n%%EOF"),
              "CPdfXRef::ReadXRefTable : Couldn't parse an xref table");
    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Offset();
    b.Raw("xref\n0 1\n0000000000 65535 f\r\ntrailer\n[/Root 1 0 R]\n");
    EXPECT_EQ(OpenError(b.Finish(at)),
              "CPdfXRef::ReadXRefTable : Trailer dictionary is wrong type");
}

TEST(PdfFileSetup, CloseAndReopen) {
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, MinimalFile()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSetupResult(), kSetupOk);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetXRef(), nullptr);
    EXPECT_EQ(RawObject(file, 1), "<null>");
    // A failed open leaves the file closed; a later one works.
    EXPECT_THROW(OpenText(file, "junk"), PdfExcpt);
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(OpenText(file, std::string(7, '*') + MinimalFile()));
    EXPECT_EQ(file.GetHeaderOffset(), 7);
}

TEST(PdfFileRawObject, ThroughEndobjPlusOneByte) {
    CPdfBuilder b = MinimalDocument();
    b.Obj(4, "(free me)");
    std::string text = b.Finish(b.Table("/Size 5/Root 1 0 R"));
    // Mark object 4 free.
    const size_t entry4 = text.find("xref") + 5 + 4 + 4 * 20;
    text[entry4 + 17] = 'f';
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    EXPECT_EQ(RawObject(file, 2), "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n");
    EXPECT_EQ(RawObject(file, 0), "<null>");   // free head
    EXPECT_EQ(RawObject(file, 4), "<null>");   // free
    EXPECT_EQ(RawObject(file, 5), "<null>");   // outside the table
    EXPECT_EQ(RawObject(file, -1), "<null>");
}

TEST(PdfFileRawObject, OffsetsOutsideTheFileAreNull) {
    struct Case {
        const char* name;
        std::string offset;
    };
    const std::vector<Case> cases = {
        {"beyond the end", "0000999999"},
        {"negative", "-000000001"},
        {"after the last endobj", ""},
    };
    for (const Case& c : cases) {
        CPdfBuilder b = MinimalDocument();
        const int64_t at = b.Table("/Size 4/Root 1 0 R");
        std::string text = b.Finish(at);
        const size_t entry3 = text.find("xref") + 5 + 4 + 3 * 20;
        const std::string offset =
            c.offset.empty() ? std::to_string(text.find("trailer")) : c.offset;
        std::string padded = std::string(10 - std::min<size_t>(10, offset.size()), '0') + offset;
        text.replace(entry3, 10, padded);
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, text)) << c.name;
        EXPECT_EQ(RawObject(file, 3), "<null>") << c.name;
        EXPECT_TRUE(file.GetXRef()->Fetch(3, 0).IsNull()) << c.name;
    }
}

TEST(PdfFileRawObject, FileEndingInEndobj) {
    // The table comes before the objects and the file ends right after the
    // last "endobj": the extra byte is not read past the end.
    const std::string objects[3] = {"1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n",
                                    "2 0 obj\n<</Type/Pages/Kids[]/Count 0>>\nendobj\n",
                                    "3 0 obj\n(last)\nendobj"};
    const std::string header = "%PDF-1.4\n";
    std::string table = "xref\n0 4\n0000000000 65535 f\r\n";
    const std::string trailerEtc = "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n9\n%%EOF\n";
    size_t offset = header.size() + table.size() + 3 * 20 + trailerEtc.size();
    for (const std::string& o : objects) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        table += line;
        offset += o.size();
    }
    const std::string text = header + table + trailerEtc + objects[0] + objects[1] + objects[2];
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text));
    EXPECT_EQ(RawObject(file, 3), objects[2]);
    EXPECT_EQ(RawObject(file, 2), objects[1]);
}

TEST(PdfFileRawObject, StreamDataContainingEndobj) {
    struct Case {
        const char* name;
        std::string data;
        std::string lengthText;  // empty: the true length
        bool whole;              // the object text reaches its real "endobj"
    };
    const std::string data = "BT (endobj) Tj ET\nendobj\n% more";
    const std::vector<Case> cases = {
        {"correct Length", data, "", true},
        {"Length landing on endstream after CR LF", data, "", true},
        {"indirect Length", data, "9 0 R", false},
        {"Length too short", data, "5", false},
        {"Length beyond the file", data, "99999", false},
    };
    for (const Case& c : cases) {
        const std::string length =
            c.lengthText.empty() ? std::to_string(c.data.size()) : c.lengthText;
        const std::string eol = std::string(c.name).find("CR LF") != std::string::npos ? "\r\n" : "\n";
        const std::string body =
            "<</Length " + length + ">>stream" + eol + c.data + eol + "endstream";
        CPdfBuilder b = MinimalDocument();
        b.Obj(4, body);
        b.Obj(9, std::to_string(c.data.size()));
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, b.Finish(b.Table("/Size 10/Root 1 0 R")))) << c.name;
        const std::string raw = RawObject(file, 4);
        const std::string whole = "4 0 obj\n" + body + "\nendobj\n";
        if (c.whole) {
            ASSERT_EQ(raw, whole) << c.name;
            // The document parses those bytes: the stream data is intact.
            size_t consumed = 0;
            std::unique_ptr<CPdfIndirect> indirect(CPdfIndirect::ParseFromBuf(
                4, 0, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), consumed));
            indirect->InternalParse();
            auto* stream = dynamic_cast<CPdfStream*>(indirect->GetDirect());
            ASSERT_NE(stream, nullptr) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()),
                                  static_cast<size_t>(stream->GetDataLength())),
                      c.data)
                << c.name;
        } else {
            // Without a direct Length that lands on "endstream" the object
            // ends at the first "endobj".
            EXPECT_EQ(raw, whole.substr(0, whole.find("endobj") + 7)) << c.name;
        }
    }
}

TEST(PdfFileRawObject, ManyEntriesAtOneOffset) {
    // Every entry names the same object: each extent is found once and reused.
    CPdfBuilder b = MinimalDocument();
    const int64_t at = b.Offset();
    std::string table = "xref\n0 4\n0000000000 65535 f\r\n";
    for (int i = 1; i < 4; ++i) {
        char line[21];
        std::snprintf(line, sizeof line, "%010d 00000 n\r\n", 9);
        table += line;
    }
    table += "5 2000\n";
    for (int i = 0; i < 2000; ++i) {
        table += "0000000009 00000 n\r\n";
    }
    b.Raw(table + "trailer\n<</Size 2005/Root 1 0 R>>\n");
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, b.Finish(at)));
    for (int n = 5; n < 2005; ++n) {
        ASSERT_EQ(RawObject(file, n), "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
    }
}
