// The writer: the cross-reference table, the rendered file, encryption and
// the permission mapping, and Save through a temporary file.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include "pdf/document/FileIo.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfXref.h"
#include "tests/pdf/document/document_test_util.h"
#include "tests/temp_name.h"

using doctest::CFixture;
using doctest::CRecordingCallback;
using doctest::ErrorOf;
using doctest::ExpectValidOutput;
using doctest::LoadString;
using doctest::SaveToString;

namespace {

// Returns the object's text rendering as a new string, so tests can compare exact bytes, including
// the CR LF line ends.
std::string Render(const IPdfRenderable& object) {
    std::string out;
    object.AppendRendering(out);
    return out;
}

// Takes everything from the last "trailer" keyword to the end of the file, so a search of the
// result only sees the final trailer. If the keyword is absent, rfind gives npos and substr throws
// std::out_of_range.
std::string TrailerOf(const std::string& file) { return file.substr(file.rfind("trailer")); }

// A loaded copy of `file`, opened with `password`.
std::unique_ptr<CPdfDocument> Reload(const std::string& file, CRecordingCallback& callback) {
    // The password reaches the document only through the callback. Each caller keeps its callback
    // alive in its own scope for as long as it uses the returned document.
    auto doc = std::make_unique<CPdfDocument>(&callback);
    LoadString(*doc, file);
    return doc;
}

// Always looks at generation 0. A missing object, or one that is not a stream, gives a fixed
// marker text, so EXPECT_EQ fails with a readable value instead of dereferencing null.
std::string StreamData(CPdfDocument& doc, int objNum) {
    auto* stream = dynamic_cast<CPdfStream*>(doc.GetObject(objNum, 0));
    if (stream == nullptr) {
        return "(no stream)";
    }
    // Copies exactly GetDataLength bytes, so embedded zero bytes and a trailing line feed stay in
    // the result.
    return std::string(reinterpret_cast<const char*>(stream->GetData()),
                       static_cast<size_t>(stream->GetDataLength()));
}

// A fresh folder for file tests, removed with the fixture.
class CTempFolder {
public:
    CTempFolder() {
        // A unique name under the system temp directory keeps tests, and repeated runs, from
        // sharing or inheriting a folder.
        m_path = std::filesystem::temp_directory_path() / test_temp::UniqueName("kestrova-doc");
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder() {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const {
        // u8path makes the name be read as UTF-8 rather than in the narrow native encoding, which
        // the non-ASCII file name in the Save test depends on.
        return (m_path / std::filesystem::u8path(name)).u8string();
    }
    // Gives bare file names in directory order, which is unspecified. Callers only compare against
    // an empty list or a single name, so the order never matters.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().u8string());
        }
        return names;
    }

private:
    std::filesystem::path m_path;
};

// A read failure becomes a text value holding the error, so a comparison against expected contents
// fails and shows why.
std::string ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, &error)) {
        return "(unreadable: " + error + ")";
    }
    return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Removes any existing file first, so CreateNew starts with no file at the path.
    IFileSystem& fs = GetDefaultFileSystem();
    fs.Remove(path);
    auto file = fs.CreateNew(path, "");
    // The && chain stops at the first failing step. ASSERT_TRUE then returns from this void helper
    // and marks the test failed.
    ASSERT_TRUE(file && file->Write(bytes.data(), bytes.size()) && file->Commit());
}

// The real file system with one operation made to fail.
class CFailingFileSystem : public IFileSystem {
public:
    // kNone passes every call through. Each other value makes exactly one step fail: opening,
    // writing, closing, or the final rename.
    enum EFail { kNone, kCreate, kWrite, kCommit, kReplace };
    explicit CFailingFileSystem(EFail fail) : m_fail(fail) {}

    std::unique_ptr<IOutputFile> CreateNew(const std::string& path,
                                           const std::string& mode) override {
        // Fails before touching the disk, so no file exists afterwards.
        if (m_fail == kCreate) {
            return nullptr;
        }
        auto inner = GetDefaultFileSystem().CreateNew(path, mode);
        // Wraps the real file together with the failure mode, so write and close failures happen
        // on a file that really exists on disk.
        return inner ? std::make_unique<CFile>(std::move(inner), m_fail) : nullptr;
    }
    bool Replace(const std::string& from, const std::string& to) override {
        // Refuses without calling the real Replace, so the target path is left as it was.
        return m_fail != kReplace && GetDefaultFileSystem().Replace(from, to);
    }
    // Remove and Exists always pass through, so cleanup after an injected failure works on the
    // real disk.
    bool Remove(const std::string& path) override { return GetDefaultFileSystem().Remove(path); }
    bool Exists(const std::string& path) override { return GetDefaultFileSystem().Exists(path); }

private:
    class CFile : public IOutputFile {
    public:
        CFile(std::unique_ptr<IOutputFile> inner, EFail fail)
            : m_inner(std::move(inner)), m_fail(fail) {}
        bool Write(const void* data, size_t length) override {
            // Every write fails, and no bytes reach the underlying file.
            return m_fail != kWrite && m_inner->Write(data, length);
        }
        // Data reached the file, but closing it reports an error (a full
        // disk often shows only here).
        bool Commit() override {
            // The real file is committed first even when a close failure is injected, so the file
            // is closed and holds its data when the error is reported.
            const bool ok = m_inner->Commit();
            return ok && m_fail != kCommit;
        }
        void Abandon() override { m_inner->Abandon(); }

    private:
        std::unique_ptr<IOutputFile> m_inner;
        EFail m_fail;
    };
    EFail m_fail;
};

// Produces zlib-format data, header and checksum included, as FlateDecode reads it. compressBound
// gives the worst-case size; the string is then cut to the length compress reports. The return
// code of compress is not checked.
std::string Deflated(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
             static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

}  // namespace

TEST(XrefTable, Rendering) {
    CPdfXref joined;
    // The subsection starts at 1 and is contiguous with the free head entry 0. The rendering
    // therefore joins them into one "0 4" subsection, with object 0 as 0000000000 65535 f. Every
    // entry is 20 bytes: a 10-digit offset, a 5-digit generation, a type letter, and CR LF.
    joined.AddSubsection(1);
    joined.AddEntry(17, 0, 'n');
    joined.AddEntry(0, 0, 'f');
    joined.AddEntry(1234567890, 65535, 'n');
    const std::string one = Render(joined);
    EXPECT_EQ(one,
              "xref\r\n0 4\r\n0000000000 65535 f\r\n0000000017 00000 n\r\n0000000000 00000 f\r\n"
              "1234567890 65535 n\r\n");
    // GetMaxRenderingLen is only an upper bound, which is why the check is >= rather than
    // equality.
    EXPECT_GE(joined.GetMaxRenderingLen(), static_cast<int64_t>(one.size()));

    CPdfXref split;
    // Object 3 does not follow object 0, so the free head stays in its own "0 1" subsection.
    // Object 7 then opens a third subsection, "7 2".
    split.AddSubsection(3);
    split.AddEntry(9, 1, 'n');
    split.AddSubsection(7);
    split.AddEntry(10, 0, 'n');
    split.AddEntry(11, 0, 'n');
    const std::string two = Render(split);
    EXPECT_EQ(two, "xref\r\n0 1\r\n0000000000 65535 f\r\n3 1\r\n0000000009 00001 n\r\n7 2\r\n"
                   "0000000010 00000 n\r\n0000000011 00000 n\r\n");
    EXPECT_GE(split.GetMaxRenderingLen(), static_cast<int64_t>(two.size()));

    // A negative offset is rejected, and so is generation 65536, one more than the largest value
    // that fits in five digits.
    EXPECT_THROW(joined.AddEntry(-1, 0, 'n'), std::invalid_argument);
    EXPECT_THROW(joined.AddEntry(0, 65536, 'n'), std::invalid_argument);
}

TEST(DocumentWrite, RoundTripWithGapsAndHeader) {
    CFixture f = doctest::OnePage();
    // The fixture header ends in a bare line feed; the check below expects the writer to emit it
    // with CR LF.
    f.Header("%PDF-1.7\n").Object(8, "<< /Orphan true >>");  // 6 and 7 are gaps
    CPdfDocument doc;
    LoadString(doc, f.Build());
    const std::string out = SaveToString(doc);
    ExpectValidOutput(out, false);
    EXPECT_EQ(out.compare(0, 10, "%PDF-1.7\r\n"), 0);
    // The + 2 skips the CR LF in front of the keyword, so xref points at the "x".
    const size_t xref = out.rfind("\r\nxref\r\n") + 2;
    // Nine entries, 0 through 8, because object 8 is the highest number. The twelfth character is
    // the first digit of entry 0.
    EXPECT_EQ(out.substr(xref, 12), "xref\r\n0 9\r\n0");
    // "xref\r\n" is 6 bytes and "0 9\r\n" is 5, so entries start at xref + 11. At 20 bytes each,
    // entry 6 starts at xref + 11 + 120. A gap is written as free, with offset 0 and generation 0.
    EXPECT_EQ(out.substr(xref + 11 + 20 * 6, 20), "0000000000 00000 f\r\n") << "object 6 is a gap";

    CPdfDocument again;
    LoadString(again, out);
    ASSERT_TRUE(again.IsLoaded());
    EXPECT_EQ(again.GetPageCount(), 1);
    EXPECT_EQ(again.GetProducer(), "Fixture");
    // Reading object 4 back unchanged shows the offsets written in the table are usable on reload.
    EXPECT_EQ(StreamData(again, 4), "BT /F1 12 Tf (Hello) Tj ET");
}

// A header the search cannot find (junk longer than the window) and a file
// without Info still give a valid header and trailer.
TEST(DocumentWrite, HeaderAndInfoEdges) {
    // 1100 junk bytes before the header: the version is not found and reads back empty. The writer
    // then falls back to a 1.4 header.
    CFixture junk = doctest::OnePage();
    junk.Junk(std::string(1100, 'j'));
    CPdfDocument doc;
    LoadString(doc, junk.Build());
    ASSERT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.GetVersion(), "");
    const std::string out = SaveToString(doc);
    EXPECT_EQ(out.compare(0, 10, "%PDF-1.4\r\n"), 0);
    ExpectValidOutput(out, false);

    CFixture noInfo = doctest::OnePage();
    // A trailer with only /Root has no /Info, and the output trailer must not invent one.
    noInfo.Trailer("/Root 1 0 R");
    CPdfDocument doc2;
    LoadString(doc2, noInfo.Build());
    const std::string out2 = SaveToString(doc2);
    EXPECT_EQ(TrailerOf(out2).find("/Info"), std::string::npos);
    ExpectValidOutput(out2, false);
}

TEST(DocumentWrite, SmallBufferProtocol) {
    CPdfDocument doc;
    LoadString(doc, doctest::OnePage().Build());
    int size = 0;
    int required = 0;
    // A null buffer is the size query. It throws PdfSmallBfrExcpt, which carries the required
    // size.
    try {
        doc.SaveToBuffer(nullptr, size);
        ADD_FAILURE() << "no size signal";
    } catch (const PdfSmallBfrExcpt& e) {
        required = e.GetRequiredSize();
        EXPECT_EQ(e.GetLocation(), "CPdfDocument::Save()");
    }
    ASSERT_GT(required, 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(required));
    size = required - 1;
    // One byte less than the reported size is still refused.
    EXPECT_THROW(doc.SaveToBuffer(buffer.data(), size), PdfSmallBfrExcpt);
    size = required;
    // With exactly the reported size the save succeeds and size becomes the real length. That
    // length may be smaller, since the required size comes from a bound.
    doc.SaveToBuffer(buffer.data(), size);
    EXPECT_GT(size, 0);
    EXPECT_LE(size, required);

    CPdfDocument empty;
    // A document that never loaded fails the integrity check before any size is computed.
    EXPECT_EQ(ErrorOf([&] { empty.SaveToBuffer(nullptr, size); }),
              "CPdfDocument::IntegrityCheck() : Document was not properly loaded. There was an "
              "error while loading or load operation was canceled.");
}

// Objects whose rendering bounds explode or whose /Length lies still make a
// valid file.
TEST(DocumentWrite, HostileObjectsRenderSafely) {
    CFixture f = doctest::OnePage();
    // Objects 6 through 10 cover these cases: 300-digit reals whose rendering bound is huge;
    // /Length 999 over 10 real bytes; a /Length given as a reference to object 9, which holds 3;
    // and /Length 4 over "abc" plus a line feed.
    f.Object(6,
             "<< /Big 1" + std::string(300, '0') + ".0 /Neg -1" + std::string(300, '0') + ".5 >>")
        .Object(7, "<< /Length 999 >>\nstream\n0123456789\nendstream")
        .Object(8, "<< /Length 9 0 R >>\nstream\nabc\nendstream")
        .Object(9, "3")
        // Data ending in a line feed directly before "endstream" (no end-of-line
        // marker): the exact /Length keeps that byte.
        .Object(10, "<< /Length 4 >>\nstream\nabc\nendstream");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_NE(doc.GetObject(6, 0), nullptr);
    const std::string out = SaveToString(doc);
    ExpectValidOutput(out, false);
    // The rewritten stream carries the real length of object 7's ten bytes, not the 999 it was
    // loaded with.
    EXPECT_NE(out.find("/Length 10\r\n"), std::string::npos);
    CPdfDocument again;
    LoadString(again, out);
    EXPECT_EQ(StreamData(again, 7), "0123456789");
    // The exact /Length of 4 keeps the line feed as data, so it survives the round trip.
    EXPECT_EQ(StreamData(again, 10), "abc\n");
}

// Each nesting level doubles an array's rendering bound: 40 levels put twice
// the sum beyond a buffer the protocol can describe. The buffer form says so
// cleanly; the file form does not need the bound at all.
TEST(DocumentWrite, DeepNestingBeyondTheBufferBound) {
    std::string nested;
    // 40 opening brackets, the integer 1, then 40 closing brackets: one array nested 40 deep.
    for (int i = 0; i < 40; ++i) {
        nested += "[";
    }
    nested += "1";
    for (int i = 0; i < 40; ++i) {
        nested += "]";
    }
    CFixture f = doctest::OnePage();
    f.Object(6, "<< /Nested " + nested + " >>");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    ASSERT_NE(doc.GetObject(6, 0), nullptr);
    int size = 0;
    // The buffer form cannot express the bound and reports Out of memory instead of writing
    // anything.
    EXPECT_EQ(ErrorOf([&] { doc.SaveToBuffer(nullptr, size); }),
              "CPdfDocument::Save() : Out of memory");

    CTempFolder folder;
    // Writing to a file needs no size bound, so the same document saves there.
    doc.SaveUtf8(folder.File("nested.pdf"));
    const std::string out = ReadFile(folder.File("nested.pdf"));
    ExpectValidOutput(out, false);
    CPdfDocument again;
    LoadString(again, out);
    auto* dict = dynamic_cast<CPdfDictionary*>(again.GetObject(6, 0));
    ASSERT_NE(dict, nullptr);
    const IPdfObject* value = dict->Get("Nested");
    int depth = 0;
    // Follows the first element of each level, counting arrays until the integer 1 is reached, or
    // until an empty array ends the walk with null.
    while (const auto* array = dynamic_cast<const CPdfArray*>(value)) {
        ++depth;
        value = array->GetCount() > 0 ? array->GetAt(0) : nullptr;
    }
    EXPECT_EQ(depth, 40);
}

TEST(Permissions, MappingBothWays) {
    struct Case {
        const char* name;
        uint32_t sourceP;
        int sourceR;
        int writeR;
        int32_t want;
    };
    // Expected values are written as a base plus bit values, so each case shows which bits the
    // mapping adds. For example, -3904 + 0x10 + 0x200 = -3376, and -3900 + 0x800 = -1852.
    const Case kCases[] = {
        {"default record, revision 3", 0, 0, 3, -3904},
        {"default record, revision 2", 0, 0, 2, -3904},
        {"everything allowed, revision 3 to 3", 0xFFFFFFFCu, 3, 3, -4},
        {"everything allowed, revision 3 to 2", 0xFFFFFFFCu, 3, 2, -3844},
        {"print only (R2 bit 3 means high-quality print)", 0xFFFFFFC4u, 2, 3, -3900 + 0x800},
        {"copy under R2 also sets extraction", 0xFFFFFFD0u, 2, 3, -3904 + 0x10 + 0x200},
        {"R3 bit 9 alone fills forms", 0xFFFFF1C0u, 3, 3, -3904 + 0x20 + 0x100},
    };
    for (const Case& c : kCases) {
        CPdfPermissions record;
        // A source revision of 0 skips the import, so the default-constructed record is mapped.
        // Its result is -3904 for both revision 2 and revision 3 output.
        if (c.sourceR != 0) {
            AddPermissionsFromP(record, c.sourceP, c.sourceR);
        }
        EXPECT_EQ(BuildPermissionValue(record, c.writeR), c.want) << c.name;
    }
}

TEST(DocumentEncrypt, Errors) {
    struct Case {
        const char* name;
        std::string id;  // trailer /ID entry
        std::string owner;
        int keyBits;
        std::string error;
    };
    // 32 hex digits give a 16-byte ID, the length Encrypt accepts; the 8-byte case below is
    // refused.
    const std::string id16 =
        "[<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
    // An empty expected error means Encrypt must succeed. 56 bits passes because it is a multiple
    // of 8 and at most 128.
    const Case kCases[] = {
        {"ID of 8 bytes", "[<0011223344556677> <0011223344556677>]", "o", 128,
         "CPdfDocument::Encrypt() : Document ID error (wrong length)"},
        {"empty owner password", id16, "", 128,
         "CPdfDocument::Encrypt() : Document cannot be encrypted without owner password"},
        {"key bits not a multiple of 8", id16, "o", 44,
         "CPdfDocument::Encrypt() : Unsupported key length"},
        {"key bits above 128", id16, "o", 256, "CPdfDocument::Encrypt() : Unsupported key length"},
        {"56 bits", id16, "o", 56, ""},
    };
    for (const Case& c : kCases) {
        CFixture f = doctest::OnePage();
        f.Trailer("/Root 1 0 R /ID " + c.id);
        CPdfDocument doc;
        LoadString(doc, f.Build());
        EXPECT_EQ(ErrorOf([&] { doc.Encrypt(c.owner, "", c.keyBits, CPdfPermissions()); }), c.error)
            << c.name;
    }
    CPdfDocument doc;
    LoadString(doc, doctest::OnePage().Build());
    // Uses the fixture's own trailer. The first call succeeds, so the second fails only because
    // encryption is already set.
    doc.Encrypt("o", "", 40, CPdfPermissions());
    EXPECT_EQ(ErrorOf([&] { doc.Encrypt("o", "", 40, CPdfPermissions()); }),
              "CPdfDocument::Encrypt() : Document is already encrypted");
}

// Encrypted output reloads with the owner and the user password and gives
// back the same strings and stream data. IDs written in hex, with blanks
// between the digits, key the file with their bytes.
TEST(DocumentEncrypt, RoundTrip) {
    struct Case {
        const char* name;
        std::string id;
        int keyBits;
        int wantV;
        int wantR;
        int wantLength;
    };
    // Key bits 0 falls back to 128 bits: V 2, R 3, Length 128. 40 bits gives V 1, R 2. The hex IDs
    // mix upper- and lowercase digits and put blanks between digit pairs.
    const Case kCases[] = {
        {"128 bits", "", 128, 2, 3, 128},
        {"40 bits", "", 40, 1, 2, 40},
        {"no key length: 128 bits", "", 0, 2, 3, 128},
        {"hex ID", "[<0123456789abcdef0123456789ABCDEF> <0123456789abcdef0123456789abcdef>]", 128,
         2, 3, 128},
        {"hex ID with blanks",
         "[< 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef > <0123456789abcdef0123456789abcdef>]",
         40, 1, 2, 40},
    };
    for (const Case& c : kCases) {
        CFixture f = doctest::OnePage();
        // The title is a hex string with a blank inside, and it must read back as the expected
        // text after encryption and decryption.
        f.Object(5, "<< /Producer (Fixture) /Title <48 6921> >>");
        // An empty ID keeps the trailer the fixture builds itself.
        if (!c.id.empty()) {
            f.Trailer("/Root 1 0 R /Info 5 0 R /ID " + c.id);
        }
        CPdfDocument doc;
        LoadString(doc, f.Build());
        doc.Encrypt("own", "usr", c.keyBits, CPdfPermissions());
        EXPECT_TRUE(doc.IsEncrypted());
        const std::string out = SaveToString(doc);
        ExpectValidOutput(out, true);
        // The producer must not appear in the output, even written as a hex string, and neither
        // may the page text.
        EXPECT_EQ(out.find(BytesToHex("Fixture")), std::string::npos) << c.name << ": encrypted";
        EXPECT_EQ(out.find("Hello"), std::string::npos) << c.name;

        // Each output must open with either password; only the owner password may grant owner
        // access.
        for (const char* password : {"own", "usr"}) {
            CRecordingCallback callback(password);
            auto again = Reload(out, callback);
            ASSERT_TRUE(again->IsLoaded()) << c.name << " with " << password;
            // Decrypted, the information dictionary is held as its bytes
            // again until it is read.
            for (int i = 0; i < again->GetObjectCount(); ++i) {
                if (again->GetStoredObject(i)->GetObjNum() == 5) {
                    EXPECT_EQ(again->GetStoredObject(i)->GetDirect(), nullptr) << c.name;
                }
            }
            EXPECT_EQ(again->IsOwnerAccess(), std::string(password) == "own") << c.name;
            EXPECT_EQ(again->GetKeyBits(), c.wantLength) << c.name;
            EXPECT_EQ(again->GetProducer(), "Fixture") << c.name;
            EXPECT_EQ(again->GetInfoString("Title"), "Hi!") << c.name;
            EXPECT_EQ(StreamData(*again, 4), "BT /F1 12 Tf (Hello) Tj ET") << c.name;
            // The encryption dictionary is found through the reloaded document's reference. Its V,
            // R, Length and P must all be integers.
            const CPdfIndirectRef& ref = again->GetEncryptRef();
            auto* dict =
                dynamic_cast<CPdfDictionary*>(again->GetObject(ref.GetObjNum(), ref.GetGenNum()));
            ASSERT_NE(dict, nullptr);
            int v = 0, r = 0, length = 0, p = 0;
            EXPECT_TRUE(LookupInt(*dict, "V", &v) && LookupInt(*dict, "R", &r) &&
                        LookupInt(*dict, "Length", &length) && LookupInt(*dict, "P", &p));
            EXPECT_EQ(v, c.wantV) << c.name;
            EXPECT_EQ(r, c.wantR) << c.name;
            EXPECT_EQ(length, c.wantLength) << c.name;
            // P matches the default permission record's value for both revisions, as in the
            // mapping table above.
            EXPECT_EQ(p, -3904) << c.name;
        }
    }
}

TEST(DocumentEncrypt, ParametersOfAnEncryptedSource) {
    CPdfDocument plain;
    LoadString(plain, doctest::OnePage().Build());
    CPdfPermissions none;
    // A document loaded without encryption reports no parameters and returns false.
    EXPECT_FALSE(plain.GetEncryptionParameters(none));

    CRecordingCallback callback("o");
    CPdfDocument doc(&callback);
    // The encrypted source opens with its owner password "o".
    LoadString(doc, doctest::EncryptedFixture("o", "u", false));
    CPdfPermissions permissions;
    ASSERT_TRUE(doc.GetEncryptionParameters(permissions));
    EXPECT_TRUE(permissions.print && permissions.modify && permissions.copy &&
                permissions.annotate && permissions.fillForms &&
                permissions.extractForAccessibility && permissions.assemble &&
                permissions.highQualityPrint);
    // Re-encrypts a document that came from an encrypted file, using the permissions it reported
    // and its own key length. Encrypt succeeds here, unlike a second Encrypt call on the same
    // document.
    doc.Encrypt("o2", "u2", doc.GetKeyBits(), permissions);
    const std::string out = SaveToString(doc);
    ExpectValidOutput(out, true);
    CRecordingCallback again("u2");
    auto reloaded = Reload(out, again);
    ASSERT_TRUE(reloaded->IsLoaded());
    EXPECT_FALSE(reloaded->IsOwnerAccess());
}

TEST(DocumentWrite, CompressAllStreams) {
    const std::string content = "BT /F1 12 Tf (Compressed) Tj ET";
    const std::string packed = Deflated(content);
    CFixture f = doctest::OnePage();
    // Object 4 is stored deflated, with its exact packed length. Object 6 is plain data that is
    // never inflated.
    f.Object(4, "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                    " >>\nstream\n" + packed + "\nendstream")
        .Object(6, "<< /Length 3 >>\nstream\nraw\nendstream");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    auto* stream = dynamic_cast<CPdfStream*>(doc.GetObject(4, 0));
    ASSERT_NE(stream, nullptr);
    // Inflating in memory leaves stream 4 decoded, which is the state CompressAllStreams acts on.
    stream->Inflate();
    ASSERT_EQ(StreamData(doc, 4), content);
    doc.CompressAllStreams();
    // After compression the stream is no longer decoded, so the writer stores packed bytes.
    EXPECT_FALSE(stream->IsDecoded());
    EXPECT_EQ(StreamData(doc, 6), "raw") << "a stream still as stored is left alone";
    const std::string out = SaveToString(doc);
    ExpectValidOutput(out, false);
    CPdfDocument again;
    LoadString(again, out);
    auto* reread = dynamic_cast<CPdfStream*>(again.GetObject(4, 0));
    ASSERT_NE(reread, nullptr);
    // The reread stream is stored compressed again and must be inflated before its content can be
    // compared.
    reread->Inflate();
    EXPECT_EQ(StreamData(again, 4), content);
}

TEST(DocumentWrite, CancelledSaveToBufferResets) {
    CRecordingCallback callback;
    // The callback stops the save at 50 on the "Saving document" step.
    callback.StopAt("Saving document", 50);
    CPdfDocument doc(&callback);
    LoadString(doc, doctest::OnePage().Build());
    int size = 1 << 20;
    std::vector<unsigned char> buffer(static_cast<size_t>(size));
    // A cancelled buffer save reports size 0 and leaves the document unloaded, even though the
    // buffer was large enough.
    doc.SaveToBuffer(buffer.data(), size);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(doc.IsLoaded());
}

TEST(DocumentSave, ReplacesTargetOnlyWhenComplete) {
    CTempFolder folder;
    const std::string target = folder.File("out.pdf");
    // An existing target checks that a complete save overwrites it.
    WriteFile(target, "old contents");
    CPdfDocument doc;
    LoadString(doc, doctest::OnePage().Build());
    doc.SaveUtf8(target);
    const std::string written = ReadFile(target);
    ExpectValidOutput(written, false);
    // The file form writes the same bytes as the buffer form.
    EXPECT_EQ(written, SaveToString(doc));
    // Only the target remains in the folder: the save left no temporary file behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.pdf"}) << "no temporary file left";

    // A wide path with characters outside the ANSI code page.
    const std::wstring wide = Utf8ToWide(folder.File("\xc3\xa9t\xc3\xa9 \xe2\x82\xac.pdf"));
    // The wide overload must reach the same file the UTF-8 path names, and write the same bytes.
    doc.Save(wide);
    EXPECT_EQ(ReadFile(WideToUtf8(wide)), written);
}

TEST(DocumentSave, FailuresLeaveNoFileAndTheTargetUntouched) {
    struct Case {
        const char* name;
        CFailingFileSystem::EFail fail;
        const char* error;
    };
    const Case kCases[] = {
        {"create fails", CFailingFileSystem::kCreate, "CPdfDocument::Save() : Failed to open file"},
        {"write fails", CFailingFileSystem::kWrite, "CPdfDocument::Save() : File I/O error"},
        {"close fails", CFailingFileSystem::kCommit, "CPdfDocument::Save() : File I/O error"},
        {"rename fails", CFailingFileSystem::kReplace, "CPdfDocument::Save() : File I/O error"},
    };
    for (const Case& c : kCases) {
        // Every failure is tried twice: once without a target file and once with an existing one.
        for (const bool existing : {false, true}) {
            CTempFolder folder;
            const std::string target = folder.File("out.pdf");
            if (existing) {
                WriteFile(target, "old contents");
            }
            CPdfDocument doc;
            LoadString(doc, doctest::OnePage().Build());
            CFailingFileSystem fs(c.fail);
            EXPECT_EQ(ErrorOf([&] { doc.SaveUtf8(target, &fs); }), c.error) << c.name;
            // With a target present, its old contents survive and no extra file remains. Without
            // one, the folder stays empty.
            if (existing) {
                EXPECT_EQ(ReadFile(target), "old contents") << c.name;
                EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.pdf"}) << c.name;
            } else {
                EXPECT_TRUE(folder.Names().empty()) << c.name;
            }
            // An I/O failure, unlike a cancel, keeps the document loaded.
            EXPECT_TRUE(doc.IsLoaded()) << c.name << ": a failed save keeps the document";
        }
    }
}

TEST(DocumentSave, CancelLeavesTheTargetUntouched) {
    CTempFolder folder;
    const std::string target = folder.File("out.pdf");
    WriteFile(target, "old contents");
    CRecordingCallback callback;
    callback.StopAt("Saving document", 50);
    CPdfDocument doc(&callback);
    LoadString(doc, doctest::OnePage().Build());
    // The cancelled save leaves the old file intact and leaves no other file, and the document is
    // unloaded.
    doc.SaveUtf8(target);
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.pdf"});

    // The same callback stops this save too, so the new path is never created.
    CPdfDocument doc2(&callback);
    LoadString(doc2, doctest::OnePage().Build());
    const std::string fresh = folder.File("new.pdf");
    doc2.SaveUtf8(fresh);
    EXPECT_FALSE(GetDefaultFileSystem().Exists(fresh));
}

TEST(DocumentSave, UnwritableFolder) {
    CTempFolder folder;
    CPdfDocument doc;
    LoadString(doc, doctest::OnePage().Build());
    // A missing subfolder is not created. The save fails when it opens the file.
    EXPECT_EQ(ErrorOf([&] { doc.SaveUtf8(folder.File("missing/out.pdf")); }),
              "CPdfDocument::Save() : Failed to open file");
}
