// Loading: the password loop, object streams kept in the file, layout
// objects, the trailer, cancellation.
#include <fstream>
#include <iterator>

#include "pdf/document/PdfDocument.h"
#include "tests/pdf/document/document_test_util.h"

using doctest::CFixture;
using doctest::CRecordingCallback;
using doctest::EncryptedFixture;
using doctest::ErrorOf;
using doctest::LoadString;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DocumentPasswordLoop, OwnerUserAndWrongPasswords) {
    const std::string file = EncryptedFixture("o", "u", false);
    struct Case {
        const char* name;
        const char* stored;
        bool loads;
        bool owner;
    };
    const Case kCases[] = {
        {"owner password gives owner access", "o", true, true},
        {"user password opens with user rights", "u", true, false},
        {"wrong password fails promptly", "x", false, false},
        {"empty password fails promptly", "", false, false},
    };
    for (const Case& c : kCases) {
        CRecordingCallback callback(c.stored);
        CPdfDocument doc(&callback);
        const std::string error = ErrorOf([&] { LoadString(doc, file); });
        EXPECT_EQ(doc.IsLoaded(), c.loads) << c.name;
        EXPECT_EQ(doc.IsOwnerAccess(), c.owner) << c.name;
        if (!c.loads) {
            EXPECT_EQ(error, "CPdfDocument::Load() : Invalid password") << c.name;
            // The same answer twice ends the loop.
            EXPECT_EQ(callback.m_passwordRequests, 2) << c.name;
        } else {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(doc.GetKeyBits(), 128) << c.name;
        }
    }
}

// A callback that answers a new wrong password every time is still cut off.
TEST(DocumentPasswordLoop, ChangingWrongPasswordsAreBounded) {
    class CCounting : public CRecordingCallback {
    public:
        bool OnPasswordRequest(CPdfDocument*, std::string& password) override {
            password = "wrong" + std::to_string(++m_passwordRequests);
            return true;
        }
    } callback;
    CPdfDocument doc(&callback);
    EXPECT_EQ(ErrorOf([&] { LoadString(doc, EncryptedFixture("o", "u", false)); }),
              "CPdfDocument::Load() : Invalid password");
    EXPECT_EQ(callback.m_passwordRequests, CPdfDocument::kMaxPasswordRequests + 1);
    EXPECT_FALSE(doc.IsLoaded());
}

TEST(DocumentPasswordLoop, RefusedPasswordLeavesEmptyDocument) {
    CRecordingCallback callback("", false);
    CPdfDocument doc(&callback);
    LoadString(doc, EncryptedFixture("o", "u", false));
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_EQ(ErrorOf([&] { doc.IntegrityCheck(); }),
              "CPdfDocument::IntegrityCheck() : Document was not properly loaded. There was an "
              "error while loading or load operation was canceled.");
}

TEST(DocumentPasswordLoop, NoCallbackAndUnknownFilter) {
    CPdfDocument noCallback(nullptr);
    EXPECT_EQ(ErrorOf([&] { LoadString(noCallback, EncryptedFixture("o", "u", false)); }),
              "CPdfDocument::Load() : Document is encrypted but encryption callback is zero");

    CRecordingCallback callback("o");
    CPdfDocument doc(&callback);
    EXPECT_EQ(ErrorOf([&] { LoadString(doc, EncryptedFixture("o", "u", false, "Foo")); }),
              "CPdfDocument::Load() : Document is encrypted with an unsupported security handler");
    EXPECT_EQ(callback.m_passwordRequests, 0);
}

// A file with an empty user password opens without a password, but only with
// user rights, so the owner password is still asked for.
TEST(DocumentPasswordLoop, EmptyUserPassword) {
    CRecordingCallback callback("secret");
    CPdfDocument doc(&callback);
    LoadString(doc, EncryptedFixture("secret", "", false));
    EXPECT_TRUE(doc.IsLoaded());
    EXPECT_TRUE(doc.IsOwnerAccess());
    EXPECT_EQ(callback.m_passwordRequests, 1);
}

TEST(DocumentLoad, DirectEncryptDictionaryIsRefused) {
    CRecordingCallback callback("o");
    CPdfDocument doc(&callback);
    EXPECT_EQ(ErrorOf([&] { LoadString(doc, EncryptedFixture("o", "", true)); }),
              "CPdfDocument::Load() : Unsupported encryption dictionary");
}

TEST(DocumentLoad, TrailerFacts) {
    CPdfDocument doc;
    LoadString(doc, doctest::OnePage().Build());
    ASSERT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.GetVersion(), "PDF-1.4");
    EXPECT_EQ(doc.GetRootRef().GetObjNum(), 1);
    EXPECT_EQ(doc.GetInfoRef().GetObjNum(), 5);
    EXPECT_EQ(doc.GetProducer(), "Fixture");
    EXPECT_EQ(doc.GetMaxObjectNumber(), 5);
    // No /ID in the file: a fresh one of two identical 16-byte strings.
    ASSERT_EQ(doc.GetId().GetCount(), 2);
    const auto* a = dynamic_cast<const CPdfString*>(doc.GetId().GetAt(0));
    const auto* b = dynamic_cast<const CPdfString*>(doc.GetId().GetAt(1));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->GetBytes().size(), 16u);
    EXPECT_EQ(a->GetBytes(), b->GetBytes());

    // The cross-reference reader already refuses a trailer without /Root.
    CPdfDocument noRoot;
    EXPECT_EQ(
        ErrorOf([&] { LoadString(noRoot, doctest::OnePage().Trailer("/Info 5 0 R").Build()); }),
        "CPdfXRef::Init : PDF file was damaged");
}

TEST(DocumentLoad, ProducerFromHexAndUtf16Strings) {
    struct Case {
        const char* name;
        std::string producer;
        std::string want;
    };
    const Case kCases[] = {
        {"hex string", "<46 69 78>", "Fix"},
        {"UTF-16 narrowed", "<FEFF00410042>", "AB"},
        {"absent", "", ""},
    };
    for (const Case& c : kCases) {
        CFixture f = doctest::OnePage();
        f.Object(5, c.producer.empty() ? "<< >>" : "<< /Producer " + c.producer + " >>");
        CPdfDocument doc;
        LoadString(doc, f.Build());
        EXPECT_EQ(doc.GetProducer(), c.want) << c.name;
    }
}

// The bytes "ObjStm" in a page's content do not make it an object stream.
TEST(DocumentLoad, ObjectMentioningObjStmIsKept) {
    CPdfDocument doc;
    LoadString(doc, doctest::OnePage("BT /F1 12 Tf (ObjStm) Tj ET").Build());
    ASSERT_NE(doc.GetObject(4, 0), nullptr);
    const std::string out = doctest::SaveToString(doc);
    EXPECT_NE(out.find("(ObjStm)"), std::string::npos);
    doctest::ExpectValidOutput(out, false);
}

// An object stream stored as an ordinary object (its /Type spelled with a
// # escape hides it from the byte test) is expanded after the first pass.
TEST(DocumentLoad, StoredObjectStreams) {
    struct Case {
        const char* name;
        std::string dict;  // without /Length
        std::string data;
        std::string error;
    };
    const std::string header = "10 0 11 14 ";  // objects 10 and 11
    const std::string objects = "<< /A 1 >>    (text)";
    const std::string good = header + objects;
    const std::string first = std::to_string(header.size());
    const Case kCases[] = {
        {"expanded", "/Type /Obj#53tm /N 2 /First " + first, good, ""},
        {"N of 0", "/Type /Obj#53tm /N 0 /First " + first, good,
         "CPdfDocument::Load() : Error in object stream dictionary"},
        {"three integers", "/Type /Obj#53tm /N 2 /First 8", "10 0 11 <<>>",
         "CPdfDocument::Load() : Malformed object stream"},
        {"minus sign", "/Type /Obj#53tm /N 1 /First 6", "10 -1 <<>>",
         "CPdfDocument::Load() : Unexpected symbol while parsing an object stream"},
        {"offset past the data", "/Type /Obj#53tm /N 1 /First 11", "10 1000000 <<>>",
         "CPdfDocument::Load() : Malformed object stream"},
        {"missing N", "/Type /Obj#53tm /First 6", good,
         "CPdfDocument::Load() : 'N' record is missing in object stream"},
        {"missing First", "/Type /Obj#53tm /N 2", good,
         "CPdfDocument::Load() : 'First' record is missing in object stream"},
        {"First beyond the data", "/Type /Obj#53tm /N 2 /First 500", good,
         "CPdfDocument::Load() : Error in object stream dictionary"},
    };
    for (const Case& c : kCases) {
        CFixture f = doctest::OnePage();
        f.Object(7, "<< " + c.dict + " /Length " + std::to_string(c.data.size()) + " >>\nstream\n" +
                        c.data + "\nendstream");
        CPdfDocument doc;
        const std::string error = ErrorOf([&] { LoadString(doc, f.Build()); });
        EXPECT_EQ(error, c.error) << c.name;
        if (!c.error.empty()) {
            continue;
        }
        const auto* a = dynamic_cast<const CPdfDictionary*>(doc.GetObject(10, 0));
        const auto* s = dynamic_cast<const CPdfString*>(doc.GetObject(11, 0));
        ASSERT_TRUE(a != nullptr && s != nullptr) << c.name;
        EXPECT_EQ(s->GetBytes(), "text");
        // The object stream itself is a layout object: gone.
        EXPECT_EQ(doc.GetObject(7, 0), nullptr) << c.name;
    }
}

TEST(DocumentLoad, LayoutObjectsAreRemoved) {
    CFixture f = doctest::OnePage();
    f.Object(6, "<< /Linearized 1 /L 1000 >>")
        .Object(7, "<< /Linearized 2 >>")
        .Object(8, "<< /Type /XRef /Size 1 /W [1 1 1] /Length 0 >>\nstream\n\nendstream");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    EXPECT_EQ(doc.GetObject(6, 0), nullptr) << "first /Linearized dictionary removed";
    EXPECT_NE(doc.GetObject(7, 0), nullptr) << "only one is removed";
    EXPECT_EQ(doc.GetObject(8, 0), nullptr) << "cross-reference stream removed";
}

// First match wins when an object stream repeats a number already stored.
TEST(DocumentLoad, FirstStoredObjectWins) {
    CFixture f = doctest::OnePage();
    const std::string data = "5 0 << /Producer (Shadow) >>";
    f.Object(7, "<< /Type /Obj#53tm /N 1 /First 4 /Length " + std::to_string(data.size()) +
                    " >>\nstream\n" + data + "\nendstream");
    CPdfDocument doc;
    LoadString(doc, f.Build());
    EXPECT_EQ(doc.GetProducer(), "Fixture");
    const std::string out = doctest::SaveToString(doc);
    EXPECT_EQ(out.find("Shadow"), std::string::npos);
    EXPECT_NE(out.find(BytesToHex("Fixture")), std::string::npos);
}

TEST(DocumentLoad, ProgressAndCancellation) {
    CRecordingCallback callback;
    CPdfDocument doc(&callback);
    LoadString(doc, doctest::OnePage().Build());
    ASSERT_TRUE(doc.IsLoaded());
    ASSERT_GE(callback.m_progress.size(), 3u);
    EXPECT_EQ(callback.m_progress.front(),
              std::make_pair(std::string("Expanding object streams"), 40));
    EXPECT_EQ(callback.m_progress[callback.m_progress.size() - 2],
              std::make_pair(std::string("Building page tree"), 60));
    EXPECT_EQ(callback.m_progress.back(), std::make_pair(std::string("Building page tree"), 100));
    for (const auto& report : callback.m_progress) {
        if (report.first == "Expanding object streams") {
            EXPECT_TRUE(report.second >= 40 && report.second < 60);
        }
    }

    const std::pair<const char*, int> kStops[] = {
        {"Expanding object streams", 40}, {"Building page tree", 60}, {"Building page tree", 100}};
    for (const auto& stop : kStops) {
        CRecordingCallback cancel;
        cancel.StopAt(stop.first, stop.second);
        CPdfDocument cancelled(&cancel);
        LoadString(cancelled, doctest::OnePage().Build());
        EXPECT_FALSE(cancelled.IsLoaded()) << stop.first << " " << stop.second;
        EXPECT_EQ(cancelled.GetObjectCount(), 0);
    }
}

// Corpus files encrypted by an independent writer: the password loop with
// real owner and user passwords.
TEST(DocumentLoadCorpus, PasswordsOfRealFiles) {
    const std::string path =
        std::string(KESTROVA_SHARED_DIR) + "/corpus/real/qpdf/enc-R3,V2,U=view,O=master.pdf";
    const std::string file = ReadFile(path);
    if (file.empty()) {
        GTEST_SKIP() << "corpus not available";
    }
    struct Case {
        const char* password;
        bool loads;
        bool owner;
    };
    const Case kCases[] = {{"master", true, true}, {"view", true, false}, {"x", false, false}};
    for (const Case& c : kCases) {
        CRecordingCallback callback(c.password);
        CPdfDocument doc(&callback);
        const std::string error = ErrorOf([&] { LoadString(doc, file); });
        EXPECT_EQ(doc.IsLoaded(), c.loads) << c.password << ": " << error;
        EXPECT_EQ(doc.IsOwnerAccess(), c.owner) << c.password;
        if (c.loads) {
            EXPECT_EQ(doc.GetPageCount(), 30);
        }
    }
}

// /EncryptMetadata false: the XMP stream is stored in plain text and must
// come out of the load unchanged.
TEST(DocumentLoadCorpus, ClearTextMetadataIsNotDecrypted) {
    const std::string file =
        ReadFile(std::string(KESTROVA_SHARED_DIR) + "/corpus/real/qpdf/V4-aes-clearmeta.pdf");
    if (file.empty()) {
        GTEST_SKIP() << "corpus not available";
    }
    CRecordingCallback callback("");
    CPdfDocument doc(&callback);
    LoadString(doc, file);
    ASSERT_TRUE(doc.IsLoaded());
    bool found = false;
    for (int i = 0; i < doc.GetObjectCount(); ++i) {
        CPdfIndirect* object = doc.GetStoredObject(i);
        auto* stream =
            dynamic_cast<CPdfStream*>(doc.GetObject(object->GetObjNum(), object->GetGenNum()));
        std::string type;
        if (stream == nullptr || !LookupName(stream->GetDictionary(), "Type", &type) ||
            type != "Metadata") {
            continue;
        }
        found = true;
        if (!stream->IsDecoded()) {
            stream->Inflate();
        }
        const std::string xmp(reinterpret_cast<const char*>(stream->GetData()),
                              static_cast<size_t>(stream->GetDataLength()));
        EXPECT_NE(xmp.find("<?xpacket"), std::string::npos);
    }
    EXPECT_TRUE(found);
}
