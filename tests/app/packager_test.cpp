// The packager: payload building, appending to a PE32 program, the refusals,
// the encryption check, and pack/unpack through files (real and failing).
#include "app/Packager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/EmbeddedPackage.h"
#include "pdf/document/FileIo.h"
#include "pdf/objects/PdfExcpt.h"
#include "tests/app/package_test_util.h"
#include "tests/temp_name.h"

namespace {

using package_test::Bytes;
using package_test::Get32;
using package_test::HeaderWriter;
using package_test::kImageSize;
using package_test::kOptionalMagicAt;
using package_test::kSymbolCountAt;
using package_test::kSymbolPointerAt;
using package_test::MakePe32Image;
using package_test::Put16;
using package_test::Put32;
using package_test::WithPayload;

// Copies the characters of a string as bytes, so text literals can serve as document contents and
// as expected settings blocks.
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reads a whole file in binary mode; a path that cannot be opened yields an empty string, because
// the stream then delivers no characters.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes in binary mode so that zero bytes and line endings in test documents reach the disk
// unchanged; an existing file is truncated first.
void WriteFileText(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// True when the path can be opened for reading, which is how these tests check that no output or
// temporary file was left behind.
bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// Builds a payload with every field set, appends it to a minimal PE32 image, then reads it back
// through EmbeddedPackage and compares it field by field, settings flags included.
TEST(Packager, PayloadRoundTripsThroughTheReader) {
    PayloadContents contents;
    contents.affiliateId = "40721";
    contents.reserved1 = "r1";
    contents.reservedValue2 = 77;
    PayloadRecordContents record;
    // A character outside the BMP travels as a surrogate pair.
    record.fileName = L"Gu\u00EFde \U0001F600.pdf";
    record.encrypted = 1;
    // The explicit length 6 keeps the zero byte inside the owner password, so the round trip has
    // to carry the password's length rather than stop at the first zero.
    record.ownerPassword = std::string("o\0wner", 6);
    record.userPassword = "user";
    record.document = BytesOf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj <<>> endobj\n");
    // Keep indices 0, 2 and 9 come back as set flags at those positions of a ten-flag list (the
    // highest index plus one), as the check on flags below shows; sort order 3 travels with them.
    record.settings = BuildSettingsBlock({0, 2, 9}, 3);
    contents.records.push_back(record);

    const Bytes payload = BuildPayload(contents);
    // The payload is a multiple of 18 bytes, the size of one COFF symbol record, so it can be
    // described as a whole number of symbols.
    EXPECT_EQ(payload.size() % 18, 0u);
    Bytes image = MakePe32Image();
    const Bytes original = image;
    AppendPayload(image, payload);
    // After the append, the symbol pointer names the old end of the image, and the count times 18
    // covers exactly the appended bytes, so nothing follows the payload.
    EXPECT_EQ(Get32(image, kSymbolPointerAt), kImageSize);
    EXPECT_EQ(kImageSize + 18 * Get32(image, kSymbolCountAt), image.size());
    // Only the two symbol fields of the program change.
    for (size_t i = 0; i < original.size(); ++i) {
        // The symbol pointer and symbol count fields are adjacent, so the range from
        // kSymbolPointerAt up to four bytes past kSymbolCountAt covers exactly those two fields
        // and nothing else.
        if (i < kSymbolPointerAt || i >= kSymbolCountAt + 4) {
            ASSERT_EQ(image[i], original[i]) << "byte " << i;
        }
    }

    EmbeddedPackage package;
    ASSERT_TRUE(package.OpenImage(image.data(), image.size())) << package.GetOpenError();
    EXPECT_EQ(package.GetTag(), kPackageTag);
    EXPECT_EQ(package.GetAffiliateId(), "40721");
    EXPECT_EQ(package.GetReservedString1(), "r1");
    EXPECT_EQ(package.GetReservedValue2(), 77u);
    ASSERT_EQ(package.GetRecordCount(), 1u);
    const PackageRecord& got = package.GetFirstRecord();
    EXPECT_EQ(got.fileName, record.fileName);
    EXPECT_EQ(got.encrypted, 1);
    EXPECT_EQ(got.ownerPassword, record.ownerPassword);
    EXPECT_EQ(got.userPassword, "user");
    uint32_t length = 0;
    const unsigned char* document = package.GetDocumentBytes(got, &length);
    EXPECT_EQ(Bytes(document, document + length), record.document);

    std::vector<std::wstring> strings;
    std::vector<bool> flags;
    int sortOrder = 0;
    // ReadSettings decodes the record's block; no strings were stored in it, so strings must stay
    // empty.
    ASSERT_TRUE(package.ReadSettings(got, &strings, &flags, &sortOrder));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false, false, false, false, false, false,
                                        true}));
    EXPECT_EQ(sortOrder, 3);
    EXPECT_TRUE(strings.empty());
}

// An empty keep list with sort order 0 gives nine zero bytes; an index of one million is out of
// range, and BuildSettingsBlock throws rather than building a block.
TEST(Packager, SettingsBlockWithoutKeepIsNineZeroBytes) {
    EXPECT_EQ(BuildSettingsBlock({}, 0), Bytes(9, 0));
    EXPECT_THROW(BuildSettingsBlock({1000000}, 0), PdfExcpt);
}

// Each case feeds AppendPayload one image variant; a refusal must throw from "AppendPayload()"
// with a message containing the expected part and leave the image exactly as given, while an
// accepted image must open as a package afterwards.
TEST(Packager, AppendRefusesWhatTheReaderWouldRefuse) {
    // A bare header is enough here: every refusal depends only on the image, not on what the
    // payload holds.
    const Bytes payload = HeaderWriter().bytes;
    struct Case {
        const char* name;
        Bytes image;
        const char* want;  // part of the message; empty: accepted
    };
    // Both patch helpers start from a fresh valid image, so each case differs from the accepted
    // image in a single field.
    auto patched16 = [](size_t at, uint32_t value) {
        Bytes image = MakePe32Image();
        Put16(image, at, value);
        return image;
    };
    auto patched32 = [](size_t at, uint32_t value) {
        Bytes image = MakePe32Image();
        Put32(image, at, value);
        return image;
    };
    // Two symbols take 36 bytes (two 18-byte records), and seven more bytes stand for a string
    // table; a real symbol table has to be refused.
    Bytes withSymbols = MakePe32Image();
    Put32(withSymbols, kSymbolPointerAt, kImageSize);
    Put32(withSymbols, kSymbolCountAt, 2);
    withSymbols.resize(kImageSize + 36 + 7, 0);  // symbols and a string table
    // A single byte past the last section is enough to count as data behind it.
    Bytes overlay = MakePe32Image();
    overlay.push_back(0);
    // What strip leaves: no symbols, the pointer at the string table of long
    // section names ("/4" for ".eh_frame"), which ends the file.
    Bytes stripped = MakePe32Image();
    Put32(stripped, kSymbolPointerAt, kImageSize);
    // The table starts with its own size, 0x0e = 14, which counts the four size bytes, the nine
    // characters of ".eh_frame" and the terminating zero: 4 + 9 + 1 = 14, the same 14 bytes
    // inserted here.
    const std::string names = std::string("\x0e\0\0\0.eh_frame", 13) + '\0';
    stripped.insert(stripped.end(), names.begin(), names.end());
    // One byte beyond that string table makes the tail more than the table, and it is refused like
    // any other data behind the last section.
    Bytes strippedLonger = stripped;
    strippedLonger.push_back(0);
    // Cases with an empty want must be accepted: the plain image, a symbol pointer left set with a
    // zero count, and a tail holding only the string table.
    const Case kCases[] = {
        {"a stripped PE32 program", MakePe32Image(), ""},
        {"stale symbol pointer without symbols", patched32(kSymbolPointerAt, 0x1234), ""},
        {"not MZ", patched16(0, 0x4D5A), "no MZ"},
        {"PE header offset past the end", patched32(0x3C, 0xFFFFFF80), "no PE header"},
        {"PE32+ (64-bit) program", patched16(kOptionalMagicAt, 0x20B), "PE32"},
        {"already packed", WithPayload(payload), "already carries a payload"},
        {"COFF symbol table", withSymbols, "symbol table"},
        {"data behind the last section", overlay, "behind its last section"},
        {"string table left by strip", stripped, ""},
        {"more than the string table left by strip", strippedLonger, "behind its last section"},
        {"section past the end", patched32(package_test::kSectionTableAt + 16, 0x400),
         "past the end"},
        {"section table past the end", patched16(package_test::kPeOffset + 6, 30), "section table"},
    };
    // Each case works on a copy, so the comparison inside the catch can prove that a refusal
    // changed nothing.
    for (const Case& c : kCases) {
        Bytes image = c.image;
        std::string message;
        try {
            AppendPayload(image, payload);
        } catch (const PdfExcpt& e) {
            message = e.GetMessage();
            EXPECT_EQ(e.GetLocation(), "AppendPayload()") << c.name;
            EXPECT_EQ(image, c.image) << c.name << ": image changed";
        }
        // An empty want means the image must be accepted: no exception was caught, and the result
        // must open as a package.
        if (*c.want == '\0') {
            EXPECT_EQ(message, "") << c.name;
            EmbeddedPackage package;
            EXPECT_TRUE(package.OpenImage(image.data(), image.size())) << c.name;
        } else {
            EXPECT_NE(message.find(c.want), std::string::npos) << c.name << ": " << message;
        }
    }
}

// The cases require /Encrypt to be found in a classic trailer, in a direct dictionary, in a
// cross-reference stream dictionary and at the very end of the data, but not as the start of the
// longer name /EncryptMetadata, nor inside stream data, nor after a stream keyword that has no
// end.
TEST(Packager, EncryptionIsReadFromTheTrailer) {
    struct Case {
        const char* name;
        std::string pdf;
        bool want;
    };
    const Case kCases[] = {
        {"classic trailer", "%PDF-1.4\ntrailer\n<</Size 3/Encrypt 2 0 R/Root 1 0 R>>\n", true},
        {"direct dictionary", "%PDF-1.4\ntrailer<</Encrypt<</Filter/Standard>>>>", true},
        {"cross-reference stream dictionary",
         "%PDF-1.5\n9 0 obj<</Type/XRef/Encrypt 4 0 R/Length 3>>stream\nabc\nendstream", true},
        {"name at the very end", "%PDF-1.4 /Encrypt", true},
        {"no encryption", "%PDF-1.4\ntrailer\n<</Size 3/Root 1 0 R>>\n", false},
        {"only EncryptMetadata", "%PDF-1.4\n<</EncryptMetadata false>>", false},
        {"the name inside stream data",
         "%PDF-1.4\n4 0 obj<</Length 20>>stream\r\n/Encrypt 1 0 R\nendstream\nendobj", false},
        {"unterminated stream", "%PDF-1.4\n<<>>stream\n/Encrypt 1 0 R", false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(
            IsPdfEncrypted(reinterpret_cast<const unsigned char*>(c.pdf.data()), c.pdf.size()),
            c.want)
            << c.name;
    }
}

// ParseKeepList takes decimal indices separated by single commas, sorts them and drops duplicates
// ("5,1,5,999999" gives {1, 5, 999999}); empty items, signs, spaces, values of a million or more
// and overflowing numbers are refused.
TEST(Packager, KeepListParsing) {
    struct Case {
        const char* in;
        bool ok;
        std::vector<uint32_t> want;
    };
    const Case kCases[] = {
        {"0", true, {0}},       {"5,1,5,999999", true, {1, 5, 999999}},
        {"", false, {}},        {"1,", false, {}},
        {",1", false, {}},      {"1,,2", false, {}},
        {"-1", false, {}},      {"1 ,2", false, {}},
        {"1000000", false, {}}, {"99999999999999999999", false, {}},
    };
    for (const Case& c : kCases) {
        // Starting from {42} shows that the output is replaced on success and left empty on
        // failure, never appended to.
        std::vector<uint32_t> got{42};
        EXPECT_EQ(ParseKeepList(c.in, &got), c.ok) << c.in;
        EXPECT_EQ(got, c.want) << c.in;
    }
}

// Puts a real program and document on disk so that PackDocument and UnpackDocument run through the
// default file system.
class PackFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own (kept when a test sets up again); the file
        // names stay as the records show them.
        if (folder.empty()) {
            // The folder is created only the first time; later SetUp calls on the same fixture
            // object reuse it and just rewrite the files.
            folder = std::filesystem::path(::testing::TempDir()) /
                     test_temp::UniqueName("packager_test");
            std::filesystem::create_directories(folder);
        }
        const std::string base = (folder / "packager_test_").string();
        program = base + "program.exe";
        pdf = base + "Brochure.pdf";
        output = base + "packed.exe";
        unpacked = base + "unpacked.pdf";
        const Bytes image = MakePe32Image();
        WriteFileText(program, std::string(image.begin(), image.end()));
        // A PDF header, 5000 zero bytes and an end marker: a byte-for-byte round trip must carry
        // binary content intact.
        document = std::string("%PDF-1.6\n", 9) + std::string(5000, '\0') + "\n%%EOF\n";
        WriteFileText(pdf, document);
        // Removing earlier outputs lets each test, and each loop pass that calls SetUp again,
        // check that nothing new was written.
        for (const std::string* path : {&output, &unpacked}) {
            std::remove(path->c_str());
        }
    }
    // remove_all with an error_code reports failure instead of throwing, so a failed cleanup
    // cannot fail the test.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Options name the fixture's program, document and output; each test adds its own settings on
    // top.
    PackOptions Options() const {
        PackOptions options;
        options.programPath = program;
        options.documentPath = pdf;
        options.outputPath = output;
        return options;
    }

    std::filesystem::path folder;
    std::string program, pdf, output, unpacked, document;
};

// Packs with an affiliate, keep list {1} and sort order 4, reads the package back, then unpacks it
// and compares the result with the original document.
TEST_F(PackFiles, PackThenUnpackGivesTheDocumentBackByteForByte) {
    PackOptions options = Options();
    options.affiliateId = "123";
    options.keep = {1};
    options.sortOrder = 4;
    PackDocument(options, GetDefaultFileSystem());

    EmbeddedPackage package;
    ASSERT_TRUE(package.Open(Utf8ToWide(output))) << package.GetOpenError();
    ASSERT_EQ(package.GetRecordCount(), 1u);
    const PackageRecord& record = package.GetFirstRecord();
    // The record stores only the document's file name, without its folder.
    EXPECT_EQ(record.fileName, L"packager_test_Brochure.pdf");
    EXPECT_EQ(record.encrypted, 0);
    EXPECT_EQ(package.GetAffiliateId(), "123");
    std::vector<std::wstring> strings;
    std::vector<bool> flags;
    int sortOrder = 0;
    ASSERT_TRUE(package.ReadSettings(record, &strings, &flags, &sortOrder));
    // Keep list {1} gives two flags, only the second one set.
    EXPECT_EQ(flags, (std::vector<bool>{false, true}));
    EXPECT_EQ(sortOrder, 4);
    package.Close();

    UnpackDocument(output, unpacked, GetDefaultFileSystem());
    EXPECT_EQ(ReadFileText(unpacked), document);
    // No ".part" file may remain beside the unpacked document.
    EXPECT_FALSE(FileExists(unpacked + ".part"));

    // A packed program cannot be packed again.
    options.programPath = output;
    // A fresh output path, so the check below shows that the refusal created nothing.
    options.outputPath = output + "2";
    EXPECT_THROW(PackDocument(options, GetDefaultFileSystem()), PdfExcpt);
    EXPECT_FALSE(FileExists(options.outputPath));
}

// Each case changes the options or the document after SetUp has rebuilt the files; the refusal
// must name its reason, leave the earlier output file unchanged and leave no ".part" file beside
// it.
TEST_F(PackFiles, RefusalsLeaveNoOutput) {
    struct Case {
        const char* name;
        void (*change)(PackOptions&, const std::string& pdfPath);
        const char* want;
    };
    const Case kCases[] = {
        {"document without a PDF header",
         [](PackOptions&, const std::string& pdfPath) { WriteFileText(pdfPath, "GIF89a"); },
         "Not a PDF"},
        {"missing document", [](PackOptions& o, const std::string&) { o.documentPath += ".no"; },
         "Couldn't read the document"},
        {"sort order 6", [](PackOptions& o, const std::string&) { o.sortOrder = 6; }, "Sort order"},
        {"affiliate with letters", [](PackOptions& o, const std::string&) { o.affiliateId = "1a"; },
         "decimal"},
#ifndef _WIN32
        // Sparse: costs no disk space, and must be refused before it is read.
        {"document over 4 GB",
         [](PackOptions&, const std::string& pdfPath) {
             // Extends the file to 2^32 + 1 bytes, just past 4 GB, so the refusal has to come from
             // the size alone.
             std::filesystem::resize_file(pdfPath, (uintmax_t{1} << 32) + 1);
         },
         "larger than 4 GB"},
#endif
    };
    for (const Case& c : kCases) {
        // SetUp restores the document, which an earlier case may have overwritten or enlarged.
        SetUp();
        WriteFileText(output, "previous");
        PackOptions options = Options();
        c.change(options, pdf);
        std::string message;
        try {
            PackDocument(options, GetDefaultFileSystem());
        } catch (const PdfExcpt& e) {
            message = e.GetMessage();
        }
        EXPECT_NE(message.find(c.want), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(ReadFileText(output), "previous") << c.name;
        EXPECT_FALSE(FileExists(output + ".part")) << c.name;
    }
}

TEST_F(PackFiles, UnpackRefusesProgramsWithoutExactlyOneDocument) {
    // A payload header with no records, appended to a valid program.
    const Bytes empty = WithPayload(HeaderWriter().bytes);
    WriteFileText(program, std::string(empty.begin(), empty.end()));
    try {
        UnpackDocument(program, unpacked, GetDefaultFileSystem());
        ADD_FAILURE() << "no exception";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.Describe(), "UnpackDocument() : The program carries no document");
    }
    try {
        // The PDF is not a program at all, so opening the package fails, and the exception carries
        // the package's open location.
        UnpackDocument(pdf, unpacked, GetDefaultFileSystem());
        ADD_FAILURE() << "no exception";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetLocation(), kPackageOpenLocation);
    }
    EXPECT_FALSE(FileExists(unpacked));
}

// An in-memory file system whose writes, commits or renames can be made to fail.
class CFakeFileSystem : public IFileSystem {
public:
    // Selects the one step that fails; None lets every operation succeed.
    enum class Failure { None, Write, Commit, Replace };
    Failure failure = Failure::None;
    // Maps each path to its contents; tests compare the whole map to see what was created, kept or
    // removed.
    std::map<std::string, std::string> files;

    // Refuses a path that already exists by returning null, so an existing file is never opened
    // for writing.
    std::unique_ptr<IOutputFile> CreateNew(const std::string& path, const std::string&) override {
        if (files.count(path) != 0) {
            return nullptr;
        }
        // Creating the empty entry at once makes the path exist, so a second CreateNew for it
        // fails and Remove can delete it even before any write.
        files[path];
        return std::make_unique<CFile>(*this, path);
    }
    // Moves the contents from one path to the other, overwriting the target; with the Replace
    // failure set, or a missing source, it returns false and changes nothing.
    bool Replace(const std::string& from, const std::string& to) override {
        if (failure == Failure::Replace || files.count(from) == 0) {
            return false;
        }
        files[to] = files[from];
        files.erase(from);
        return true;
    }
    bool Remove(const std::string& path) override { return files.erase(path) != 0; }
    bool Exists(const std::string& path) override { return files.count(path) != 0; }

private:
    class CFile : public IOutputFile {
    public:
        CFile(CFakeFileSystem& fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}
        // Appends to this file's entry; a failing write stores nothing.
        bool Write(const void* data, size_t length) override {
            if (m_fs.failure == Failure::Write) {
                return false;
            }
            m_fs.files[m_path].append(static_cast<const char*>(data), length);
            return true;
        }
        // Commit stores nothing itself; it only reports failure when the Commit failure is chosen.
        bool Commit() override { return m_fs.failure != Failure::Commit; }
        // Abandon deletes nothing, so a temporary entry stays until Remove is called on it.
        void Abandon() override {}

    private:
        CFakeFileSystem& m_fs;
        std::string m_path;
    };
};

// For each failure, WriteFileReplacing must throw and the map must end up holding only the
// original target; because CFile::Abandon deletes nothing, the temporary entry made by CreateNew
// can only disappear through Remove.
TEST(Packager, FailedWritesLeaveTheTargetAndNoTemporaryFile) {
    const std::string data = "new contents";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (const auto failure : {CFakeFileSystem::Failure::Write, CFakeFileSystem::Failure::Commit,
                               CFakeFileSystem::Failure::Replace}) {
        CFakeFileSystem fs;
        fs.files["out.pdf"] = "old";
        fs.failure = failure;
        EXPECT_THROW(WriteFileReplacing(fs, "out.pdf", bytes, data.size(), "", "Test()"), PdfExcpt);
        EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"out.pdf", "old"}}));
    }

    // A leftover temporary file from an interrupted run is neither reused nor removed.
    CFakeFileSystem fs;
    // CreateNew refuses "out.pdf.part" because it exists, yet the write still succeeds, and the
    // expected map keeps the stale file unchanged beside the new target.
    fs.files["out.pdf.part"] = "stale";
    WriteFileReplacing(fs, "out.pdf", bytes, data.size(), "", "Test()");
    EXPECT_EQ(fs.files,
              (std::map<std::string, std::string>{{"out.pdf", data}, {"out.pdf.part", "stale"}}));
}

}  // namespace
