// Helpers shared by the cipher tests: hex conversion and an AES-128
// *encryptor* (FIPS 197 5.1) that exists only here, to build AES-CBC
// ciphertexts with chosen padding for the decryption stream. It is checked
// against the published encryption vectors in aes_test.cpp and shares no code
// with the engine: its S-box is transcribed from FIPS 197 Figure 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace crypto_test {

using Bytes = std::vector<unsigned char>;

inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    int high = -1;
    for (char ch : hex) {
        int v;
        if (ch >= '0' && ch <= '9') {
            v = ch - '0';
        } else if (ch >= 'a' && ch <= 'f') {
            v = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'F') {
            v = ch - 'A' + 10;
        } else {
            continue;  // spaces as laid out in the published vectors
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const unsigned char* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

inline std::string ToHex(const Bytes& data) { return ToHex(data.data(), data.size()); }
inline std::string ToHex(const std::string& data) {
    return ToHex(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// FIPS 197 Figure 7.
constexpr unsigned char kTestSBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

inline unsigned char XTime(unsigned char b) {
    return static_cast<unsigned char>(((b << 1) & 0xFF) ^ ((b & 0x80) != 0 ? 0x1B : 0x00));
}

// AES-128 cipher (FIPS 197 5.1) over a byte-wise key schedule.
class TestAes128Encryptor {
public:
    explicit TestAes128Encryptor(const unsigned char key[16]) {
        for (int i = 0; i < 16; ++i) {
            m_w[i] = key[i];
        }
        unsigned char rcon = 1;
        for (int i = 16; i < 176; i += 4) {
            unsigned char t[4] = {m_w[i - 4], m_w[i - 3], m_w[i - 2], m_w[i - 1]};
            if (i % 16 == 0) {
                const unsigned char first = t[0];
                t[0] = static_cast<unsigned char>(kTestSBox[t[1]] ^ rcon);
                t[1] = kTestSBox[t[2]];
                t[2] = kTestSBox[t[3]];
                t[3] = kTestSBox[first];
                rcon = XTime(rcon);
            }
            for (int k = 0; k < 4; ++k) {
                m_w[i + k] = static_cast<unsigned char>(m_w[i - 16 + k] ^ t[k]);
            }
        }
    }

    void EncryptBlock(const unsigned char in[16], unsigned char out[16]) const {
        unsigned char s[16];
        for (int k = 0; k < 16; ++k) {
            s[k] = static_cast<unsigned char>(in[k] ^ m_w[k]);
        }
        for (int round = 1; round <= 10; ++round) {
            unsigned char t[16];
            // SubBytes and ShiftRows: row r moves left by r columns.
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    t[r + 4 * c] = kTestSBox[s[r + 4 * ((c + r) % 4)]];
                }
            }
            if (round != 10) {
                // MixColumns.
                for (int c = 0; c < 4; ++c) {
                    unsigned char* a = t + 4 * c;
                    const unsigned char all = static_cast<unsigned char>(a[0] ^ a[1] ^ a[2] ^ a[3]);
                    const unsigned char a0 = a[0];
                    a[0] = static_cast<unsigned char>(
                        a[0] ^ all ^ XTime(static_cast<unsigned char>(a[0] ^ a[1])));
                    a[1] = static_cast<unsigned char>(
                        a[1] ^ all ^ XTime(static_cast<unsigned char>(a[1] ^ a[2])));
                    a[2] = static_cast<unsigned char>(
                        a[2] ^ all ^ XTime(static_cast<unsigned char>(a[2] ^ a[3])));
                    a[3] = static_cast<unsigned char>(a[3] ^ all ^
                                                      XTime(static_cast<unsigned char>(a[3] ^ a0)));
                }
            }
            for (int k = 0; k < 16; ++k) {
                s[k] = static_cast<unsigned char>(t[k] ^ m_w[16 * round + k]);
            }
        }
        for (int k = 0; k < 16; ++k) {
            out[k] = s[k];
        }
    }

private:
    unsigned char m_w[176];
};

// CBC encryption of `plain` (already a multiple of 16 bytes) under `key`,
// returned with the IV in front as PDF stores AESV2 data (ISO 32000-1 7.6.2).
inline Bytes CbcEncryptWithIv(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    TestAes128Encryptor aes(key.data());
    Bytes out(iv);
    unsigned char chain[16];
    for (int k = 0; k < 16; ++k) {
        chain[k] = iv[static_cast<size_t>(k)];
    }
    for (size_t pos = 0; pos + 16 <= plain.size(); pos += 16) {
        unsigned char block[16];
        for (size_t k = 0; k < 16; ++k) {
            block[k] = static_cast<unsigned char>(plain[pos + k] ^ chain[k]);
        }
        aes.EncryptBlock(block, chain);
        out.insert(out.end(), chain, chain + 16);
    }
    return out;
}

// PKCS#7 padding to a multiple of 16 bytes (RFC 8018 6.1.1 step 4): always
// 1 to 16 bytes, each equal to their count.
inline Bytes Pkcs7Pad(Bytes data) {
    const size_t n = 16 - data.size() % 16;
    data.insert(data.end(), n, static_cast<unsigned char>(n));
    return data;
}

}  // namespace crypto_test
