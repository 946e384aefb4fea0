// RC4 against the key streams of RFC 6229 section 2 (a 40-bit and a 128-bit
// key, several offsets): encrypting zero bytes yields the key stream itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/file/Crypto.h"
#include "tests/pdf/file/crypto_test_util.h"

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;

namespace {

struct Rc4Case {
    const char* name;
    const char* key;
    size_t offset;
    const char* want;  // 16 key-stream bytes at `offset`
};

TEST(Rc4Test, Rfc6229KeyStreams) {
    const Rc4Case cases[] = {
        {"40-bit @0", "0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"40-bit @16", "0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"40-bit @240", "0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"40-bit @256", "0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"40-bit @4096", "0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"128-bit @0", "0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"128-bit @16", "0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"128-bit @240", "0102030405060708090a0b0c0d0e0f10", 240,
         "065902e4b620f6cc36c8589f66432f2b"},
        {"128-bit @256", "0102030405060708090a0b0c0d0e0f10", 256,
         "d39d566bc6bce3010768151549f3873f"},
    };
    for (const Rc4Case& c : cases) {
        const Bytes key = FromHex(c.key);
        // Whole buffer at once.
        CRc4 rc4(key.data(), key.size());
        Bytes stream(c.offset + 16, 0);
        rc4.Transform(stream.data(), stream.size());
        EXPECT_EQ(ToHex(stream.data() + c.offset, 16), c.want) << c.name;

        // Byte by byte through NextByte, after SetKey on a used object.
        rc4.SetKey(key.data(), key.size());
        Bytes bytes;
        for (size_t i = 0; i < c.offset + 16; ++i) {
            bytes.push_back(rc4.NextByte());
        }
        EXPECT_EQ(ToHex(bytes.data() + c.offset, 16), c.want) << c.name << " (NextByte)";
    }
}

TEST(Rc4Test, TransformKeepsStateBetweenCallsAndIsItsOwnInverse) {
    const Bytes key = FromHex("0102030405");
    std::string text = "The quick brown fox jumps over the lazy dog, 0123456789";
    Bytes data(text.begin(), text.end());

    CRc4 whole(key.data(), key.size());
    Bytes once = data;
    whole.Transform(once.data(), once.size());

    CRc4 pieces(key.data(), key.size());
    Bytes split = data;
    pieces.Transform(split.data(), 7);
    pieces.Transform(split.data() + 7, 0);
    pieces.Transform(split.data() + 7, split.size() - 7);
    EXPECT_EQ(split, once);
    EXPECT_NE(once, data);

    CRc4 back(key.data(), key.size());
    back.Transform(once.data(), once.size());
    EXPECT_EQ(once, data);
}

TEST(Rc4Test, EmptyKeyIsWellDefined) {
    // No key schedule exists for an empty key; it must not divide by zero and
    // must behave like the single byte 0.
    const unsigned char zero = 0;
    CRc4 empty(nullptr, 0);
    CRc4 one(&zero, 1);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(empty.NextByte(), one.NextByte()) << i;
    }
}

}  // namespace
