// MD5 against the test suite of RFC 1321 appendix A.5, plus the streaming
// interface fed in pieces that straddle the 64-byte block and the padding
// boundary (56 bytes mod 64).
#include <gtest/gtest.h>

#include <string>

#include "pdf/file/Crypto.h"
#include "tests/pdf/file/crypto_test_util.h"

using crypto_test::ToHex;

namespace {

std::string Md5Hex(const std::string& message) {
    unsigned char digest[16];
    CMd5::Digest(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
    return ToHex(digest, 16);
}

struct Md5Case {
    const char* name;
    std::string in;
    const char* want;
};

TEST(Md5Test, Rfc1321TestSuite) {
    // RFC 1321 appendix A.5.
    const Md5Case cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"digits x8",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Md5Case& c : cases) {
        EXPECT_EQ(Md5Hex(c.in), c.want) << c.name;
    }
}

TEST(Md5Test, PaddingBoundaries) {
    // Lengths around the point where the length field no longer fits in the
    // last block (56 mod 64). Expected digests from coreutils md5sum.
    const Md5Case cases[] = {
        {"55", std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {"56", std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {"63", std::string(63, 'x'), "7dc2ca208106a2f703567bdff99d8981"},
        {"64", std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
        {"65", std::string(65, 'x'), "1bc932052302d074bdec39795fe00cf6"},
        {"119", std::string(119, 'x'), "ab347a5f68c8a443cfcddc633f12c24f"},
        {"120", std::string(120, 'x'), "fb98667f98096de92620b64f46e1c5b5"},
        {"128", std::string(128, 'x'), "d69cb61a6ee87200676eb0d4b90edbcb"},
        // The common extra vector: one million "a".
        {"million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Md5Case& c : cases) {
        EXPECT_EQ(Md5Hex(c.in), c.want) << c.name;
    }
}

TEST(Md5Test, StreamingInPiecesEqualsOneShot) {
    std::string message;
    for (int i = 0; i < 1000; ++i) {
        message += static_cast<char>((i * 7 + 3) & 0xFF);
    }
    const std::string want = Md5Hex(message);
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    for (size_t piece :
         {size_t{1}, size_t{3}, size_t{55}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        CMd5 md5;
        for (size_t pos = 0; pos < message.size(); pos += piece) {
            const size_t n = (message.size() - pos < piece) ? message.size() - pos : piece;
            md5.Add(bytes + pos, n);
        }
        unsigned char digest[16];
        md5.Finish(digest);
        EXPECT_EQ(ToHex(digest, 16), want) << "piece " << piece;
    }
}

TEST(Md5Test, FinishLeavesTheObjectReadyForANewMessage) {
    CMd5 md5;
    md5.Add(reinterpret_cast<const unsigned char*>("garbage"), 7);
    unsigned char digest[16];
    md5.Finish(digest);
    md5.Add(reinterpret_cast<const unsigned char*>("abc"), 3);
    md5.Finish(digest);
    EXPECT_EQ(ToHex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");

    // Start discards what was added.
    md5.Add(reinterpret_cast<const unsigned char*>("garbage"), 7);
    md5.Start();
    md5.Add(reinterpret_cast<const unsigned char*>("a"), 1);
    md5.Finish(digest);
    EXPECT_EQ(ToHex(digest, 16), "0cc175b9c0f1b6a831c399e269772661");
}

}  // namespace
