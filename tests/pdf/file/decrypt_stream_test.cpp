// The decryption stream and the object key (ISO 32000-1 7.6.2, Algorithm 1).
// Object keys are recomputed here from hand-built MD5 inputs; RC4 data is
// encrypted with CRc4 under that key, AES data with the test encryptor of
// crypto_test_util.h (checked against FIPS 197 in aes_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/file/Crypto.h"
#include "pdf/file/DecryptStream.h"
#include "pdf/file/Stream2.h"
#include "pdf/objects/PdfObject.h"
#include "tests/pdf/file/crypto_test_util.h"

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;

namespace {

const Bytes kKey16 = FromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90");

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// MD5 of `input`, cut to `size` bytes.
Bytes Md5Prefix(const Bytes& input, size_t size) {
    unsigned char digest[16];
    CMd5::Digest(input.data(), input.size(), digest);
    return Bytes(digest, digest + size);
}

// Reads a decryption stream over `data` to its end (GetChar only).
std::string ReadAll(const Bytes& data, const Bytes& fileKey, int algorithm, int keyLength,
                    int objNum, int genNum) {
    auto* memory = new CPdfMemoryStream(data.data(), 0, static_cast<int64_t>(data.size()), false,
                                        CPdfObject2());
    auto* stream =
        new CPdfDecryptStream(memory, fileKey.data(), algorithm, keyLength, objNum, genNum);
    stream->Reset();
    std::string out;
    for (size_t i = 0; i <= data.size(); ++i) {
        const int c = stream->GetChar();
        if (c < 0) {
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(stream->GetChar(), -1);
    stream->DecRef();
    return out;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---------------------------------------------------------------- object key

struct KeyCase {
    const char* name;
    Bytes fileKey;  // the buffer handed over (exactly its size is readable)
    int keyLength;  // as passed
    int objNum;
    int genNum;
    bool aes;
    Bytes md5Input;  // built by hand
    size_t keySize;  // expected object key length
};

TEST(ObjectKeyTest, MatchesHandBuiltMd5Input) {
    const Bytes key5 = FromHex("0102030405");
    const Bytes salt = FromString("sAlT");
    const KeyCase cases[] = {
        {"40-bit RC4", key5, 5, 12, 0, false, Concat(key5, FromHex("0c0000 0000")), 10},
        {"three object bytes, two generation bytes", key5, 5, 0x123456, 0x0102, false,
         Concat(key5, FromHex("563412 0201")), 10},
        {"high object byte and generation bytes dropped", key5, 5, 0x7F123456, 0x00AB0102, false,
         Concat(key5, FromHex("563412 0201")), 10},
        {"128-bit RC4 capped at 16", kKey16, 16, 7, 3, false,
         Concat(kKey16, FromHex("070000 0300")), 16},
        {"11-byte key gives 16", Bytes(kKey16.begin(), kKey16.begin() + 11), 11, 1, 0, false,
         Concat(Bytes(kKey16.begin(), kKey16.begin() + 11), FromHex("010000 0000")), 16},
        {"AES adds the salt", kKey16, 16, 42, 0, true,
         Concat(Concat(kKey16, FromHex("2a0000 0000")), salt), 16},
        {"empty key", Bytes(), 0, 5, 0, false, FromHex("050000 0000"), 5},
        {"negative length is empty", kKey16, -3, 5, 0, false, FromHex("050000 0000"), 5},
        // Only 16 key bytes exist; a larger length must not read past them.
        {"length above 16 clamped", kKey16, 40, 9, 1, false, Concat(kKey16, FromHex("090000 0100")),
         16},
        {"negative numbers use their low bytes", key5, 5, -1, -1, false,
         Concat(key5, FromHex("ffffff ffff")), 10},
    };
    for (const KeyCase& c : cases) {
        // Copy into an exactly sized heap buffer so ASan sees any over-read.
        std::vector<unsigned char> exact(c.fileKey);
        const std::string got = ComputeObjectKey(exact.empty() ? nullptr : exact.data(),
                                                 c.keyLength, c.objNum, c.genNum, c.aes);
        EXPECT_EQ(ToHex(got), ToHex(Md5Prefix(c.md5Input, c.keySize))) << c.name;
    }
}

TEST(ObjectKeyTest, NullKeyCountsAsEmpty) {
    EXPECT_EQ(ToHex(ComputeObjectKey(nullptr, 16, 5, 0, false)),
              ToHex(Md5Prefix(FromHex("050000 0000"), 5)));
}

// ---------------------------------------------------------------------- RC4

Bytes AllByteValues() {
    Bytes b;
    for (int round = 0; round < 3; ++round) {
        for (int v = 0; v < 256; ++v) {
            b.push_back(static_cast<unsigned char>(v));
        }
    }
    return b;
}

Bytes Rc4Encrypt(const Bytes& objectKey, Bytes data) {
    CRc4 rc4(objectKey.data(), objectKey.size());
    rc4.Transform(data.data(), data.size());
    return data;
}

TEST(DecryptStreamTest, Rc4RoundTrip) {
    const Bytes key5 = FromHex("0102030405");
    const Bytes plain = AllByteValues();
    struct Case {
        const char* name;
        Bytes fileKey;
        int objNum;
        int genNum;
        Bytes md5Input;
        size_t keySize;
    };
    const Case cases[] = {
        {"40-bit", key5, 12, 0, Concat(key5, FromHex("0c0000 0000")), 10},
        {"128-bit", kKey16, 0x10203, 2, Concat(kKey16, FromHex("030201 0200")), 16},
    };
    for (const Case& c : cases) {
        const Bytes cipher = Rc4Encrypt(Md5Prefix(c.md5Input, c.keySize), plain);
        const int keyLength = static_cast<int>(c.fileKey.size());
        EXPECT_EQ(ToHex(ReadAll(cipher, c.fileKey, kCryptRC4, keyLength, c.objNum, c.genNum)),
                  ToHex(plain))
            << c.name;
        EXPECT_EQ(ToHex(DecryptBytes(c.fileKey.data(), keyLength, kCryptRC4, c.objNum, c.genNum,
                                     cipher.data(), cipher.size())),
                  ToHex(plain))
            << c.name;
        // Another object number gives another key.
        EXPECT_NE(ToHex(DecryptBytes(c.fileKey.data(), keyLength, kCryptRC4, c.objNum + 1, c.genNum,
                                     cipher.data(), cipher.size())),
                  ToHex(plain))
            << c.name;
    }
}

// ---------------------------------------------------------------------- AES

const Bytes kIv = FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

Bytes AesObjectKey(const Bytes& fileKey, int objNum, int genNum) {
    Bytes input = fileKey;
    const auto num = static_cast<unsigned>(objNum);
    const auto gen = static_cast<unsigned>(genNum);
    for (unsigned shift : {0U, 8U, 16U}) {
        input.push_back(static_cast<unsigned char>(num >> shift));
    }
    input.push_back(static_cast<unsigned char>(gen));
    input.push_back(static_cast<unsigned char>(gen >> 8));
    input = Concat(input, FromString("sAlT"));
    const size_t size = fileKey.size() + 5 < 16 ? fileKey.size() + 5 : 16;
    Bytes key = Md5Prefix(input, size);
    key.resize(16, 0);  // a short object key is zero-filled to 128 bits
    return key;
}

// IV followed by the CBC encryption of `plain` (a multiple of 16 bytes).
Bytes AesEncrypt(const Bytes& plain, int objNum = 9, int genNum = 0,
                 const Bytes& fileKey = kKey16) {
    return crypto_test::CbcEncryptWithIv(AesObjectKey(fileKey, objNum, genNum), kIv, plain);
}

std::string AesDecrypt(const Bytes& data) { return ReadAll(data, kKey16, kCryptAES, 16, 9, 0); }

TEST(DecryptStreamTest, AesPaddedRoundTripAtEveryBlockPosition) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31},
                          size_t{32}, size_t{100}}) {
        Bytes plain;
        for (size_t i = 0; i < length; ++i) {
            plain.push_back(static_cast<unsigned char>(i * 31 + 7));
        }
        const Bytes cipher = AesEncrypt(crypto_test::Pkcs7Pad(plain));
        EXPECT_EQ(ToHex(AesDecrypt(cipher)), ToHex(plain)) << "length " << length;
        EXPECT_EQ(
            ToHex(DecryptBytes(kKey16.data(), 16, kCryptAES, 9, 0, cipher.data(), cipher.size())),
            ToHex(plain))
            << "length " << length;
    }
}

TEST(DecryptStreamTest, AesFinalBlockAndShortInput) {
    const Bytes block15 = FromString("fifteen bytes!!");
    const Bytes full = FromString("sixteen bytes!!!");
    auto withLast = [](Bytes b, unsigned char last) {
        b.push_back(last);
        return b;
    };
    const Bytes twoBlocks = AesEncrypt(Concat(full, withLast(block15, 2)));
    struct Case {
        const char* name;
        Bytes in;
        std::string want;
    };
    const Case cases[] = {
        {"empty input", Bytes(), ""},
        {"initialisation vector cut short", Bytes(kIv.begin(), kIv.begin() + 10), ""},
        {"initialisation vector only", kIv, ""},
        {"padding 16 drops the whole block", AesEncrypt(Concat(full, Bytes(16, 16))),
         AsString(full)},
        {"padding 0 delivers the block", AesEncrypt(withLast(block15, 0)),
         AsString(withLast(block15, 0))},
        {"padding 17 delivers the block", AesEncrypt(withLast(block15, 17)),
         AsString(withLast(block15, 17))},
        {"padding 255 delivers the block", AesEncrypt(withLast(block15, 255)),
         AsString(withLast(block15, 255))},
        // Only the last byte counts, as the handler reads it.
        {"only the last byte is the count", AesEncrypt(withLast(block15, 2)),
         AsString(Bytes(block15.begin(), block15.end() - 1))},
        {"padding only in the last block", twoBlocks,
         AsString(Concat(full, Bytes(block15.begin(), block15.end() - 1)))},
        // The block before the cut is not the last one: it keeps its padding.
        {"block cut short ends the stream", Concat(twoBlocks, FromString("12345")),
         AsString(Concat(full, withLast(block15, 2)))},
        {"cut after the initialisation vector", Concat(kIv, FromString("123")), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(AesDecrypt(c.in)), ToHex(c.want)) << c.name;
    }
}

TEST(DecryptStreamTest, AesWithShortFileKeyUsesZeroFilledObjectKey) {
    const Bytes key5 = FromHex("0102030405");
    const Bytes plain = FromString("short keys still decrypt");
    const Bytes cipher = AesEncrypt(crypto_test::Pkcs7Pad(plain), 4, 1, key5);
    EXPECT_EQ(ToHex(ReadAll(cipher, key5, kCryptAES, 5, 4, 1)), ToHex(plain));
}

// ------------------------------------------------------- LookChar and Reset

struct StreamCase {
    const char* name;
    int algorithm;
    Bytes cipher;
    Bytes plain;
};

std::vector<StreamCase> StreamCases() {
    const Bytes plain = FromString("Peeking must not advance the stream, in either cipher.");
    const Bytes objectKey = Md5Prefix(Concat(kKey16, FromHex("090000 0000")), 16);
    return {
        {"RC4", kCryptRC4, Rc4Encrypt(objectKey, plain), plain},
        {"AES", kCryptAES, AesEncrypt(crypto_test::Pkcs7Pad(plain)), plain},
    };
}

TEST(DecryptStreamTest, LookCharPeeks) {
    for (const StreamCase& c : StreamCases()) {
        auto* memory = new CPdfMemoryStream(
            c.cipher.data(), 0, static_cast<int64_t>(c.cipher.size()), false, CPdfObject2());
        auto* stream = new CPdfDecryptStream(memory, kKey16.data(), c.algorithm, 16, 9, 0);
        stream->Reset();
        std::string out;
        for (size_t i = 0; i <= c.plain.size(); ++i) {
            const int peeked = stream->LookChar();
            ASSERT_EQ(stream->LookChar(), peeked) << c.name;
            const int c2 = stream->GetChar();
            ASSERT_EQ(c2, peeked) << c.name << " at " << i;
            if (c2 < 0) {
                break;
            }
            out.push_back(static_cast<char>(c2));
        }
        EXPECT_EQ(out, AsString(c.plain)) << c.name;
        EXPECT_EQ(stream->LookChar(), -1) << c.name;
        stream->DecRef();
    }
}

TEST(DecryptStreamTest, ResetStartsAgain) {
    for (const StreamCase& c : StreamCases()) {
        auto* memory = new CPdfMemoryStream(
            c.cipher.data(), 0, static_cast<int64_t>(c.cipher.size()), false, CPdfObject2());
        auto* stream = new CPdfDecryptStream(memory, kKey16.data(), c.algorithm, 16, 9, 0);
        stream->Reset();
        for (int i = 0; i < 20; ++i) {
            stream->GetChar();
        }
        stream->LookChar();  // a held-back byte must not survive the reset
        stream->Reset();
        std::string out;
        for (int ch = stream->GetChar(); ch >= 0; ch = stream->GetChar()) {
            out.push_back(static_cast<char>(ch));
            ASSERT_LE(out.size(), c.plain.size()) << c.name;
        }
        EXPECT_EQ(out, AsString(c.plain)) << c.name;
        stream->DecRef();
    }
}

TEST(DecryptStreamTest, WithoutResetReadingStartsAtTheSourcePosition) {
    for (const StreamCase& c : StreamCases()) {
        Bytes prefixed = FromString("xyz");
        prefixed = Concat(prefixed, c.cipher);
        auto* memory = new CPdfMemoryStream(
            prefixed.data(), 0, static_cast<int64_t>(prefixed.size()), false, CPdfObject2());
        for (int i = 0; i < 3; ++i) {
            memory->GetChar();
        }
        auto* stream = new CPdfDecryptStream(memory, kKey16.data(), c.algorithm, 16, 9, 0);
        std::string out;
        for (int ch = stream->GetChar(); ch >= 0; ch = stream->GetChar()) {
            out.push_back(static_cast<char>(ch));
            ASSERT_LE(out.size(), c.plain.size()) << c.name;
        }
        EXPECT_EQ(out, AsString(c.plain)) << c.name;
        stream->DecRef();
    }
}

}  // namespace
