// AES-128 decryption against FIPS 197 Appendix C.1 and the CBC-AES128
// decryption vectors of NIST SP 800-38A F.2.2. The test encryptor in
// crypto_test_util.h is checked here too (C.1 and F.2.1), since the
// decryption-stream tests build their ciphertexts with it.
#include <gtest/gtest.h>

#include <string>

#include "pdf/file/Crypto.h"
#include "tests/pdf/file/crypto_test_util.h"

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::TestAes128Encryptor;
using crypto_test::ToHex;

namespace {

// FIPS 197 Appendix C.1 (AES-128).
const char kC1Key[] = "000102030405060708090a0b0c0d0e0f";
const char kC1Plain[] = "00112233445566778899aabbccddeeff";
const char kC1Cipher[] = "69c4e0d86a7b0430d8cdb78070b4c55a";

// NIST SP 800-38A F.2.1 / F.2.2 (CBC-AES128).
const char kCbcKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kCbcIv[] = "000102030405060708090a0b0c0d0e0f";
const char kCbcPlain[] = "6bc1bee22e409f96e93d7e117393172a"
                         "ae2d8a571e03ac9c9eb76fac45af8e51"
                         "30c81c46a35ce411e5fbc1191a0a52ef"
                         "f69f2445df4f9b17ad2b417be66c3710";
const char kCbcCipher[] = "7649abac8119b246cee98e9b12e9197d"
                          "5086cb9b507219ee95db113a917678b2"
                          "73bed6b8e3c1743b7116e69e22229516"
                          "3ff1caa1681fac09120eca307586e1a7";

TEST(AesTest, Fips197C1Decrypt) {
    const Bytes key = FromHex(kC1Key);
    const Bytes cipher = FromHex(kC1Cipher);
    CAes128Decryptor aes(key.data());
    unsigned char out[16];
    aes.DecryptBlock(cipher.data(), out);
    EXPECT_EQ(ToHex(out, 16), kC1Plain);

    // In place.
    unsigned char buf[16];
    for (size_t k = 0; k < 16; ++k) {
        buf[k] = cipher[k];
    }
    aes.DecryptBlock(buf, buf);
    EXPECT_EQ(ToHex(buf, 16), kC1Plain);
}

TEST(AesTest, Sp80038aCbcAes128Decrypt) {
    const Bytes key = FromHex(kCbcKey);
    const Bytes iv = FromHex(kCbcIv);
    const Bytes cipher = FromHex(kCbcCipher);
    CAes128Decryptor aes(key.data());
    Bytes plain;
    const unsigned char* chain = iv.data();
    for (size_t pos = 0; pos < cipher.size(); pos += 16) {
        unsigned char out[16];
        aes.DecryptBlock(cipher.data() + pos, out);
        for (size_t k = 0; k < 16; ++k) {
            plain.push_back(static_cast<unsigned char>(out[k] ^ chain[k]));
        }
        chain = cipher.data() + pos;
    }
    EXPECT_EQ(ToHex(plain), kCbcPlain);
}

TEST(AesTest, TestEncryptorMatchesPublishedVectors) {
    const Bytes key = FromHex(kC1Key);
    const Bytes plain = FromHex(kC1Plain);
    TestAes128Encryptor enc(key.data());
    unsigned char out[16];
    enc.EncryptBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), kC1Cipher);

    const Bytes withIv =
        crypto_test::CbcEncryptWithIv(FromHex(kCbcKey), FromHex(kCbcIv), FromHex(kCbcPlain));
    EXPECT_EQ(ToHex(withIv), std::string(kCbcIv) + kCbcCipher);
}

TEST(AesTest, DecryptInvertsEncryptForManyKeysAndBlocks) {
    // Every S-box entry and many key schedules are exercised: block b holds
    // bytes 16b..16b+15, so sixteen blocks cover all 256 values.
    for (int keySeed = 0; keySeed < 32; ++keySeed) {
        unsigned char key[16];
        for (int k = 0; k < 16; ++k) {
            key[k] = static_cast<unsigned char>(keySeed * 37 + k * 101 + 13);
        }
        TestAes128Encryptor enc(key);
        CAes128Decryptor dec(key);
        for (int b = 0; b < 16; ++b) {
            unsigned char plain[16];
            for (int k = 0; k < 16; ++k) {
                plain[k] = static_cast<unsigned char>(16 * b + k);
            }
            unsigned char cipher[16];
            unsigned char back[16];
            enc.EncryptBlock(plain, cipher);
            dec.DecryptBlock(cipher, back);
            ASSERT_EQ(ToHex(back, 16), ToHex(plain, 16)) << "key " << keySeed << " block " << b;
        }
    }
}

}  // namespace
