// The standard security handler: opening the encrypted fixtures (made from
// tests/data/plain.pdf by tests/data/make_encrypted.sh with qpdf), the
// checks on the encryption dictionary, the values for writing, and the AES
// padding and EncryptMetadata cases on files built here.
#include "pdf/file/SecurityHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/file/DecryptStream.h"
#include "pdf/file/PdfFile.h"
#include "tests/pdf/file/crypto_test_util.h"
#include "tests/pdf/file/file_test_util.h"
#include "tests/pdf/file/pdf_builder.h"

using pdf_test::CPdfBuilder;
using pdf_test::OpenText;
using pdf_test::ReadFixture;

namespace {

const char kContent[] = "BT /F1 12 Tf 72 700 Td (Hello fixture) Tj ET";
const char kXmpTitle[] = "<dc:title>Fixture metadata</dc:title>";

// What the document layer would see of the fixture: the page content, the
// producer, the two strings and the metadata.
struct CSeen {
    std::string content;
    std::string producer;
    std::string strings;
    std::string metadata;
};

CSeen Look(CPdfFile& file) {
    CPdfXRef& xref = *file.GetXRef();
    CSeen seen;
    const CPdfObject2 root = xref.GetTrailer().GetDict()->Lookup("Root");
    const CPdfObject2 pages = root.GetDict()->Lookup("Pages");
    const CPdfObject2 page = pages.GetDict()->Lookup("Kids").GetArray()->Get(0);
    seen.content = pdf_test::Drain(page.GetDict()->Lookup("Contents"));
    seen.producer = xref.GetTrailer().GetDict()->Lookup("Info").GetDict()->Lookup("Producer")
                        .GetStringBytes();
    const CPdfObject2 strings = root.GetDict()->Lookup("Strings");
    seen.strings = strings.GetArray()->Get(0).GetStringBytes() + "|" +
                   strings.GetArray()->Get(1).GetStringBytes();
    seen.metadata = pdf_test::Drain(root.GetDict()->Lookup("Metadata"));
    return seen;
}

std::string Hex(const std::string& bytes) { return "<" + crypto_test::ToHex(bytes) + ">"; }

// An encryption dictionary value parsed from text.
CPdfObject2 Dict(const std::string& text) { return pdf_test::ParseValue(text); }

// "location : message" of building a handler from `encrypt`, or "ok".
std::string HandlerError(const std::string& encrypt) {
    const CPdfObject2 dict = Dict(encrypt);
    const CPdfObject2 trailer = Dict("<</ID[<00112233445566778899aabbccddeeff>()]>>");
    try {
        MakeSecurityHandler(nullptr, dict, trailer);
        return "ok";
    } catch (const PdfExcpt& e) {
        return e.Describe();
    }
}

const std::string kO32 = Hex(std::string(32, 'o'));
const std::string kU32 = Hex(std::string(32, 'u'));

}  // namespace

TEST(StandardSecurityHandler, EncryptedFixturesOpenWithTheirPasswords) {
    struct Case {
        const char* file;
        const char* owner;
        const char* user;
        EPdfSetupResult want;
        bool ownerAccess;
        int revision;
        int keyLength;
        int algorithm;
    };
    const std::vector<Case> cases = {
        {"r2_rc4_40.pdf", "o", nullptr, kSetupOk, true, 2, 5, kCryptRC4},
        {"r2_rc4_40.pdf", nullptr, "u", kSetupOk, false, 2, 5, kCryptRC4},
        {"r2_rc4_40.pdf", "u", "u", kSetupOk, false, 2, 5, kCryptRC4},
        {"r2_rc4_40.pdf", "x", "x", kSetupWrongPassword, false, 0, 0, 0},
        {"r2_rc4_40.pdf", nullptr, nullptr, kSetupWrongPassword, false, 0, 0, 0},
        {"r3_rc4_128.pdf", "o", "", kSetupOk, true, 3, 16, kCryptRC4},
        {"r3_rc4_128.pdf", "", "u", kSetupOk, false, 3, 16, kCryptRC4},
        {"r3_rc4_128.pdf", "x", "", kSetupWrongPassword, false, 0, 0, 0},
        {"r3_empty_user.pdf", nullptr, nullptr, kSetupOk, false, 3, 16, kCryptRC4},
        {"r3_empty_user.pdf", "o", nullptr, kSetupOk, true, 3, 16, kCryptRC4},
        {"r4_rc4_128.pdf", "o", nullptr, kSetupOk, true, 3, 16, kCryptRC4},
        {"r4_rc4_128.pdf", nullptr, "u", kSetupOk, false, 3, 16, kCryptRC4},
        {"r4_aes_128.pdf", "o", nullptr, kSetupOk, true, 3, 16, kCryptAES},
        {"r4_aes_128.pdf", nullptr, "u", kSetupOk, false, 3, 16, kCryptAES},
        {"r4_aes_128.pdf", "u", "o", kSetupWrongPassword, false, 0, 0, 0},  // swapped
        {"r4_aes_128.pdf", "oo", "uu", kSetupWrongPassword, false, 0, 0, 0},
        {"r4_aes_objstm.pdf", "o", nullptr, kSetupOk, true, 3, 16, kCryptAES},
        {"r4_aes_clear_metadata.pdf", nullptr, "u", kSetupOk, false, 3, 16, kCryptAES},
        {"plain.pdf", "anything", nullptr, kSetupOk, false, 0, 0, 0},
        {"objstm.pdf", nullptr, nullptr, kSetupOk, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.file) + " owner " + (c.owner ? c.owner : "null") +
                                 " user " + (c.user ? c.user : "null");
        const std::string text = ReadFixture(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        CPdfFile file;
        EXPECT_EQ(OpenText(file, text, c.owner, c.user), c.want == kSetupOk) << name;
        EXPECT_EQ(file.GetSetupResult(), c.want) << name;
        EXPECT_EQ(file.IsEncrypted(), std::string(c.file).find("r") == 0) << name;
        if (c.want != kSetupOk) {
            continue;
        }
        const CPdfEncryptionParams& params = file.GetXRef()->GetEncryption();
        EXPECT_EQ(file.GetXRef()->IsEncrypted(), file.IsEncrypted()) << name;
        if (file.IsEncrypted()) {
            EXPECT_EQ(params.ownerAuthorized, c.ownerAccess) << name;
            EXPECT_EQ(params.revision, c.revision) << name;
            EXPECT_EQ(params.keyLength, c.keyLength) << name;
            EXPECT_EQ(params.algorithm, c.algorithm) << name;
            EXPECT_EQ(params.permissions, -4) << name;
        }
        const CSeen seen = Look(file);
        EXPECT_EQ(seen.content, kContent) << name;
        EXPECT_EQ(seen.producer, "Fixture maker") << name;
        EXPECT_EQ(seen.strings, "Secret string|Hello hex") << name;
        EXPECT_NE(seen.metadata.find(kXmpTitle), std::string::npos) << name;
    }
}

TEST(StandardSecurityHandler, ClearTextMetadataIsNotDecrypted) {
    // qpdf --cleartext-metadata stores the XMP stream in plain text.
    const std::string text = ReadFixture("r4_aes_clear_metadata.pdf");
    ASSERT_NE(text.find(kXmpTitle), std::string::npos);
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, text, "o", nullptr));
    EXPECT_FALSE(file.GetXRef()->GetEncryption().encryptMetadata);
    EXPECT_TRUE(Look(file).metadata.find("<?xpacket begin=") == 0);

    CPdfFile encrypted;
    ASSERT_TRUE(OpenText(encrypted, ReadFixture("r4_aes_128.pdf"), "o", nullptr));
    EXPECT_TRUE(encrypted.GetXRef()->GetEncryption().encryptMetadata);
}

TEST(StandardSecurityHandler, EncryptionDictionaryIsNotDecrypted) {
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, ReadFixture("r3_rc4_128.pdf"), "o", nullptr));
    int num = 0, gen = 0;
    ASSERT_TRUE(file.GetXRef()->GetEncryptRef(&num, &gen));
    const CPdfObject2 encrypt = file.GetXRef()->Fetch(num, gen);
    ASSERT_TRUE(encrypt.IsDict());
    // O as written by qpdf equals O computed from the passwords.
    EXPECT_EQ(encrypt.GetDict()->Lookup("O").GetStringBytes(), ComputeOwnerValue("o", "u", 3, 16));
}

TEST(StandardSecurityHandler, ValuesMatchTheFixtures) {
    // O, U and the file key computed for writing agree with qpdf's files.
    struct Case {
        const char* file;
        int revision;
        int keyBits;
        const char* user;
    };
    const std::vector<Case> cases = {
        {"r2_rc4_40.pdf", 2, 40, "u"},
        {"r3_rc4_128.pdf", 3, 128, "u"},
        {"r3_empty_user.pdf", 3, 128, ""},
    };
    for (const Case& c : cases) {
        const std::string text = ReadFixture(c.file);
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, text, "o", nullptr)) << c.file;
        const CPdfXRef& xref = *file.GetXRef();
        const CPdfObject2 encrypt = xref.GetTrailer().GetDict()->Lookup("Encrypt");
        const std::string id =
            xref.GetTrailer().GetDict()->Lookup("ID").GetArray()->Get(0).GetStringBytes();
        const CPdfEncryptValues v = ComputeEncryptValues("o", c.user, -4, c.revision, c.keyBits, id);
        EXPECT_EQ(v.o, encrypt.GetDict()->Lookup("O").GetStringBytes()) << c.file;
        const size_t compared = c.revision == 2 ? 32 : 16;  // R3: 16 bytes are defined
        EXPECT_EQ(v.u.substr(0, compared),
                  encrypt.GetDict()->Lookup("U").GetStringBytes().substr(0, compared))
            << c.file;
        EXPECT_EQ(v.fileKey, std::string(reinterpret_cast<const char*>(
                                              xref.GetEncryption().fileKey),
                                          static_cast<size_t>(xref.GetEncryption().keyLength)))
            << c.file;
    }
}

TEST(StandardSecurityHandler, DictionaryIsChecked) {
    struct Case {
        const char* name;
        std::string dict;
        std::string want;
    };
    const std::string weird = "CStandardSecurityHandler : Weird encryption info";
    const std::string unsupported =
        "CStandardSecurityHandler : Unsupported version/revision of Standard security handler";
    const std::string ou = "/O " + kO32 + "/U " + kU32 + "/P -4";
    const std::string v4 = "/Filter/Standard/V 4/R 4/StmF/StdCF/StrF/StdCF" + ou;
    const std::vector<Case> cases = {
        {"R3 128 bits", "<</Filter/Standard/V 2/R 3/Length 128" + ou + ">>", "ok"},
        {"R3 40 bits, the shortest key", "<</Filter/Standard/V 2/R 3/Length 40" + ou + ">>", "ok"},
        {"R3 without Length: 40 bits", "<</Filter/Standard/V 2/R 3" + ou + ">>", "ok"},
        {"R2 ignores Length", "<</Filter/Standard/V 1/R 2/Length 0" + ou + ">>", "ok"},
        {"Length 0", "<</Filter/Standard/V 2/R 3/Length 0" + ou + ">>", weird},
        {"Length 7", "<</Filter/Standard/V 2/R 3/Length 7" + ou + ">>", weird},
        {"Length 39", "<</Filter/Standard/V 2/R 3/Length 39" + ou + ">>", weird},
        {"Length -128", "<</Filter/Standard/V 2/R 3/Length -128" + ou + ">>", weird},
        {"CF Length 0", "<<" + v4 + "/CF<</StdCF<</CFM/V2/Length 0>>>>>>", weird},
        {"CF Length 5", "<<" + v4 + "/CF<</StdCF<</CFM/V2/Length 5>>>>>>", "ok"},
        {"CF Length in bits", "<<" + v4 + "/CF<</StdCF<</CFM/AESV2/Length 128>>>>>>", "ok"},
        {"O of 10 bytes",
         "<</Filter/Standard/V 2/R 3/Length 128/O " + Hex(std::string(10, 'o')) + "/U " + kU32 +
             "/P -4>>",
         weird},
        {"U empty", "<</Filter/Standard/V 2/R 3/Length 128/O " + kO32 + "/U ()/P -4>>", weird},
        {"U of 31 bytes",
         "<</Filter/Standard/V 2/R 3/O " + kO32 + "/U " + Hex(std::string(31, 'u')) + "/P -4>>",
         weird},
        {"O longer than 32 bytes",
         "<</Filter/Standard/V 2/R 3/O " + Hex(std::string(48, 'o')) + "/U " + kU32 + "/P -4>>",
         "ok"},
        {"V missing", "<</Filter/Standard/R 3" + ou + ">>", weird},
        {"P a real", "<</Filter/Standard/V 2/R 3/O " + kO32 + "/U " + kU32 + "/P -4.0>>", weird},
        {"O a name", "<</Filter/Standard/V 2/R 3/O/Name/U " + kU32 + "/P -4>>", weird},
        {"StmF and StrF differ",
         "<</Filter/Standard/V 4/R 4/StmF/StdCF/StrF/Other" + ou +
             "/CF<</StdCF<</CFM/V2>>/Other<</CFM/V2>>>>>>",
         unsupported},
        {"crypt filter None", "<<" + v4 + "/CF<</StdCF<</CFM/None>>>>>>", unsupported},
        {"CF missing", "<<" + v4 + ">>", unsupported},
        {"revision 5", "<</Filter/Standard/V 5/R 5" + ou + ">>", unsupported},
        {"revision 1", "<</Filter/Standard/V 1/R 1" + ou + ">>", unsupported},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HandlerError(c.dict), c.want) << c.name;
    }
}

TEST(StandardSecurityHandler, OnlyTheStandardFilterIsKnown) {
    EXPECT_EQ(MakeSecurityHandler(nullptr, Dict("<</Filter/Foo/V 2/R 3>>"), Dict("<<>>")),
              nullptr);
    EXPECT_EQ(MakeSecurityHandler(nullptr, Dict("[/Standard]"), Dict("<<>>")), nullptr);

    CPdfBuilder b = pdf_test::MinimalDocument();
    b.Obj(4, "<</Filter/Foo/V 2/R 3/Length 128>>");
    CPdfFile file;
    EXPECT_FALSE(OpenText(file, b.Finish(b.Table("/Size 5/Root 1 0 R/Encrypt 4 0 R")), "o", "u"));
    EXPECT_EQ(file.GetSetupResult(), kSetupUnknownFilter);
    EXPECT_TRUE(file.IsEncrypted());
}

TEST(StandardSecurityHandler, WrittenValuesAuthorise) {
    struct Case {
        int revision;
        int keyBits;
        std::string owner;
        std::string user;
    };
    const std::string id = "0123456789abcdef";
    const std::vector<Case> cases = {
        {2, 40, "owner", "user"}, {3, 128, "owner", "user"}, {3, 56, "o", ""},
        {3, 40, "x", "u"},        {3, 128, std::string(40, 'L'), "u"},
    };
    for (const Case& c : cases) {
        const CPdfEncryptValues v = ComputeEncryptValues(c.owner, c.user, -1340, c.revision,
                                                         c.keyBits, id);
        ASSERT_EQ(v.o.size(), 32u);
        ASSERT_EQ(v.u.size(), 32u);
        ASSERT_EQ(v.fileKey.size(), static_cast<size_t>(c.keyBits / 8));
        const CPdfObject2 dict = Dict("<</Filter/Standard/V " + std::to_string(c.revision - 1) +
                                      "/R " + std::to_string(c.revision) + "/Length " +
                                      std::to_string(c.keyBits) + "/O " + Hex(v.o) + "/U " +
                                      Hex(v.u) + "/P -1340>>");
        const CPdfObject2 trailer = Dict("<</ID[" + Hex(id) + Hex(id) + "]>>");
        struct Try {
            const char* owner;
            const char* user;
            bool ok;
            bool ownerAccess;
        };
        const std::vector<Try> tries = {
            {c.owner.c_str(), "", true, true},
            {"", c.user.c_str(), true, false},
            {"wrong", "wrong", c.user == "wrong", false},
        };
        for (const Try& t : tries) {
            std::unique_ptr<CSecurityHandler> handler = MakeSecurityHandler(nullptr, dict, trailer);
            CPdfAuthData* auth = handler->CreateAuthData(t.owner, t.user);
            EXPECT_EQ(handler->Authorize(auth), t.ok) << c.revision << c.owner << t.owner;
            handler->ReleaseAuthData(auth);
            if (t.ok) {
                EXPECT_EQ(handler->IsOwnerAuthorized(), t.ownerAccess) << c.revision << t.owner;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(handler->GetFileKey()),
                                      static_cast<size_t>(handler->GetKeyLength())),
                          v.fileKey);
                EXPECT_EQ(handler->GetPermissions(), -1340);
            }
        }
    }
}

TEST(StandardSecurityHandler, UnsupportedKeyLengthsForWriting) {
    const std::string id(16, 'i');
    for (const int bits : {0, 32, 36, 41, 136, -40}) {
        EXPECT_THROW(ComputeEncryptValues("o", "u", -4, 3, bits, id), PdfExcpt) << bits;
    }
    EXPECT_THROW(ComputeEncryptValues("o", "u", -4, 2, 128, id), PdfExcpt);
    EXPECT_THROW(ComputeEncryptValues("o", "u", -4, 4, 128, id), PdfExcpt);
    EXPECT_NO_THROW(ComputeEncryptValues("o", "u", -4, 3, 40, id));
    EXPECT_NO_THROW(ComputeEncryptValues("o", "u", -4, 3, 128, id));
}

TEST(StandardSecurityHandler, ZeroBytesInOAndU) {
    // Search deterministically for passwords whose O and U both hold a zero
    // byte; they must authorise like any other (strings are bytes, not C text).
    const std::string id = "fedcba9876543210";
    for (int i = 0; i < 5000; ++i) {
        const std::string owner = "owner" + std::to_string(i);
        const CPdfEncryptValues v = ComputeEncryptValues(owner, "u", -4, 3, 128, id);
        if (v.o.find('\0') == std::string::npos || v.u.substr(0, 16).find('\0') == std::string::npos) {
            continue;
        }
        const CPdfObject2 dict = Dict("<</Filter/Standard/V 2/R 3/Length 128/O " + Hex(v.o) +
                                      "/U " + Hex(v.u) + "/P -4>>");
        const CPdfObject2 trailer = Dict("<</ID[" + Hex(id) + "]>>");
        for (const bool asOwner : {true, false}) {
            std::unique_ptr<CSecurityHandler> handler = MakeSecurityHandler(nullptr, dict, trailer);
            CPdfAuthData* auth =
                handler->CreateAuthData(asOwner ? owner.c_str() : "", asOwner ? "" : "u");
            EXPECT_TRUE(handler->Authorize(auth)) << owner;
            EXPECT_EQ(handler->IsOwnerAuthorized(), asOwner);
            handler->ReleaseAuthData(auth);
        }
        return;
    }
    FAIL() << "no password with zero bytes in O and U";
}

// ---------------------------------------------------------------------------
// AESV2 files built here: strings with chosen padding, metadata in clear text.

namespace {

const std::string kId = "0123456789abcdef";

// The file key of the AES files below (owner "o", user "u", P -4).
std::string AesFileKey(bool encryptMetadata) {
    return ComputeFileKey("u", ComputeOwnerValue("o", "u", 3, 16), -4, kId, 3, 16,
                          encryptMetadata);
}

// A document encrypted with AESV2 (owner "o", user "u") whose object 4 is an
// array of hex strings made by `strings` (given the file key) and whose
// object 5 is a metadata stream holding `metadata` as stored.
std::string AesFile(const std::vector<std::string>& strings, const std::string& metadata,
                    bool encryptMetadata) {
    CPdfBuilder b;
    b.Obj(1, "<</Type/Catalog/Pages 2 0 R/Metadata 5 0 R>>");
    b.Obj(2, "<</Type/Pages/Kids[]/Count 0>>");
    const std::string o = ComputeOwnerValue("o", "u", 3, 16);
    const std::string u = ComputeUserValue(AesFileKey(encryptMetadata), 3, kId);
    std::string array = "[";
    for (const std::string& s : strings) {
        array += Hex(s);
    }
    b.Obj(4, array + "]");
    b.Obj(5, pdf_test::Stream("/Type/Metadata/Subtype/XML", metadata));
    b.Obj(6, "<</Filter/Standard/V 4/R 4/Length 128/CF<</StdCF<</CFM/AESV2/Length 16>>>>"
             "/StmF/StdCF/StrF/StdCF/O " +
                 Hex(o) + "/U " + Hex(u) + "/P -4" +
                 (encryptMetadata ? "" : "/EncryptMetadata false") + ">>");
    return b.Finish(b.Table("/Size 7/Root 1 0 R/Encrypt 6 0 R/ID[" + Hex(kId) + Hex(kId) + "]"));
}

// IV followed by `plain` (a multiple of 16 bytes) encrypted under the key of
// object `num`, generation 0.
std::string AesEncrypt(int num, const std::string& plain) {
    const std::string fileKey = AesFileKey(true);
    const std::string key = ComputeObjectKey(reinterpret_cast<const unsigned char*>(fileKey.data()),
                                             16, num, 0, true);
    const crypto_test::Bytes out = crypto_test::CbcEncryptWithIv(
        crypto_test::Bytes(key.begin(), key.end()), crypto_test::Bytes(16, 0x5a),
        crypto_test::Bytes(plain.begin(), plain.end()));
    return std::string(out.begin(), out.end());
}

}  // namespace

TEST(StandardSecurityHandler, AesFinalBlockPadding) {
    struct Case {
        const char* name;
        std::string plain;  // whole blocks as encrypted
        std::string want;
    };
    const std::string twelve = "twelve bytes";
    const std::vector<Case> cases = {
        {"IV only", "", ""},
        {"pad 4", twelve + std::string(4, '\x04'), twelve},
        {"pad 16: a whole block of padding", "0123456789abcdef" + std::string(16, '\x10'),
         "0123456789abcdef"},
        {"last byte 0: delivered whole", twelve + std::string("\x01\x02\x03\x00", 4),
         twelve + std::string("\x01\x02\x03\x00", 4)},
        {"last byte 17: delivered whole", twelve + "abc\x11", twelve + "abc\x11"},
        {"last byte 255: delivered whole", twelve + "abc\xff", twelve + "abc\xff"},
    };
    std::vector<std::string> strings;
    for (const Case& c : cases) {
        strings.push_back(AesEncrypt(4, c.plain));
    }
    CPdfFile file;
    ASSERT_TRUE(OpenText(file, AesFile(strings, "<x/>", true), nullptr, "u"));
    const CPdfObject2 array = file.GetXRef()->Fetch(4, 0);
    ASSERT_TRUE(array.IsArray());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(array.GetArray()->Get(static_cast<int>(i)).GetStringBytes(), cases[i].want)
            << cases[i].name;
    }
}

TEST(StandardSecurityHandler, MetadataInClearTextWhenEncryptMetadataIsFalse) {
    const std::string xmp = "<?xpacket begin=''?><x:xmpmeta/><?xpacket end='w'?>";
    {
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, AesFile({}, xmp, false), "o", nullptr));
        EXPECT_EQ(pdf_test::Drain(file.GetXRef()->Fetch(5, 0)), xmp);
    }
    {
        // With EncryptMetadata true the same stream is decrypted as any other.
        std::string padded = xmp + std::string(16 - xmp.size() % 16, static_cast<char>(16 - xmp.size() % 16));
        CPdfFile file;
        ASSERT_TRUE(OpenText(file, AesFile({}, AesEncrypt(5, padded), true), "o", nullptr));
        EXPECT_EQ(pdf_test::Drain(file.GetXRef()->Fetch(5, 0)), xmp);
    }
}
