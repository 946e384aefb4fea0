// AES-128 decryption (FIPS 197): key expansion (5.2) and the inverse cipher
// (5.3), one 16-byte block at a time. The decryption stream chains blocks in
// CBC mode (ISO 32000-1 7.6.2, AESV2 crypt filter).
//
// The S-box and the multiplication tables are derived at compile time from
// their definitions in GF(2^8) (FIPS 197 4.2, 5.1.1) instead of being typed
// in, so no table can carry a transcription error.
#include <array>

#include "pdf/file/Crypto.h"

namespace {

using ByteTable = std::array<unsigned char, 256>;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS 197 4.2).
constexpr unsigned char GfMul(unsigned a, unsigned b) {
    unsigned product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((b & 1U) != 0) {
            product ^= a;
        }
        const bool carry = (a & 0x80U) != 0;
        a = (a << 1) & 0xFFU;
        if (carry) {
            a ^= 0x1BU;
        }
        b >>= 1;
    }
    return static_cast<unsigned char>(product);
}

// x^254 is the multiplicative inverse of x in GF(2^8), since x^255 = 1 for
// x != 0; it maps 0 to 0 as FIPS 197 5.1.1 requires.
constexpr unsigned GfInverse(unsigned x) {
    unsigned result = 1;
    unsigned base = x;
    for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
        if ((exponent & 1U) != 0) {
            result = GfMul(result, base);
        }
        base = GfMul(base, base);
    }
    return result;
}

constexpr ByteTable MakeSBox() {
    ByteTable box{};
    for (unsigned x = 0; x < 256; ++x) {
        // Multiplicative inverse, then the affine map of 5.1.1.
        const unsigned inverse = GfInverse(x);
        unsigned s = inverse;
        for (unsigned r = 1; r <= 4; ++r) {
            s ^= ((inverse << r) | (inverse >> (8 - r))) & 0xFFU;
        }
        box[x] = static_cast<unsigned char>(s ^ 0x63U);
    }
    return box;
}

constexpr ByteTable kSBox = MakeSBox();

constexpr ByteTable MakeInverse(const ByteTable& box) {
    ByteTable inverse{};
    for (unsigned x = 0; x < 256; ++x) {
        inverse[box[x]] = static_cast<unsigned char>(x);
    }
    return inverse;
}

constexpr ByteTable kInvSBox = MakeInverse(kSBox);

constexpr ByteTable MakeMulTable(unsigned factor) {
    ByteTable table{};
    for (unsigned x = 0; x < 256; ++x) {
        table[x] = GfMul(x, factor);
    }
    return table;
}

// The coefficients of InvMixColumns (FIPS 197 5.3.3): {0e}, {0b}, {0d}, {09}.
constexpr ByteTable kMul9 = MakeMulTable(0x09);
constexpr ByteTable kMul11 = MakeMulTable(0x0B);
constexpr ByteTable kMul13 = MakeMulTable(0x0D);
constexpr ByteTable kMul14 = MakeMulTable(0x0E);

static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xED, "FIPS 197 Figure 7");
static_assert(kInvSBox[0x63] == 0x00 && kInvSBox[0xED] == 0x53, "FIPS 197 Figure 14");

constexpr int kRounds = 10;  // Nr for a 128-bit key

uint32_t SubWord(uint32_t w) {
    return (static_cast<uint32_t>(kSBox[(w >> 24) & 0xFFU]) << 24) |
           (static_cast<uint32_t>(kSBox[(w >> 16) & 0xFFU]) << 16) |
           (static_cast<uint32_t>(kSBox[(w >> 8) & 0xFFU]) << 8) |
           static_cast<uint32_t>(kSBox[w & 0xFFU]);
}

// state[r + 4c] holds row r of column c (FIPS 197 3.4).
void AddRoundKey(unsigned char state[16], const uint32_t* words) {
    for (unsigned c = 0; c < 4; ++c) {
        const uint32_t w = words[c];
        state[4 * c] = static_cast<unsigned char>(state[4 * c] ^ (w >> 24));
        state[4 * c + 1] = static_cast<unsigned char>(state[4 * c + 1] ^ (w >> 16));
        state[4 * c + 2] = static_cast<unsigned char>(state[4 * c + 2] ^ (w >> 8));
        state[4 * c + 3] = static_cast<unsigned char>(state[4 * c + 3] ^ w);
    }
}

// InvShiftRows (5.3.1) followed by InvSubBytes (5.3.2).
void InvShiftSubBytes(unsigned char state[16]) {
    unsigned char shifted[16];
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            shifted[r + 4 * ((c + r) % 4)] = kInvSBox[state[r + 4 * c]];
        }
    }
    for (unsigned k = 0; k < 16; ++k) {
        state[k] = shifted[k];
    }
}

void InvMixColumns(unsigned char state[16]) {
    for (unsigned c = 0; c < 4; ++c) {
        unsigned char* col = state + 4 * c;
        const unsigned char a0 = col[0];
        const unsigned char a1 = col[1];
        const unsigned char a2 = col[2];
        const unsigned char a3 = col[3];
        col[0] = static_cast<unsigned char>(kMul14[a0] ^ kMul11[a1] ^ kMul13[a2] ^ kMul9[a3]);
        col[1] = static_cast<unsigned char>(kMul9[a0] ^ kMul14[a1] ^ kMul11[a2] ^ kMul13[a3]);
        col[2] = static_cast<unsigned char>(kMul13[a0] ^ kMul9[a1] ^ kMul14[a2] ^ kMul11[a3]);
        col[3] = static_cast<unsigned char>(kMul11[a0] ^ kMul13[a1] ^ kMul9[a2] ^ kMul14[a3]);
    }
}

}  // namespace

CAes128Decryptor::CAes128Decryptor(const unsigned char key[16]) {
    // Key expansion, FIPS 197 5.2 (Nk = 4, 44 words).
    for (unsigned i = 0; i < 4; ++i) {
        m_roundKeys[i] = (static_cast<uint32_t>(key[4 * i]) << 24) |
                         (static_cast<uint32_t>(key[4 * i + 1]) << 16) |
                         (static_cast<uint32_t>(key[4 * i + 2]) << 8) |
                         static_cast<uint32_t>(key[4 * i + 3]);
    }
    uint32_t rcon = 0x01;
    for (unsigned i = 4; i < 4 * (kRounds + 1); ++i) {
        uint32_t temp = m_roundKeys[i - 1];
        if (i % 4 == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = GfMul(rcon, 2);
        }
        m_roundKeys[i] = m_roundKeys[i - 4] ^ temp;
    }
}

void CAes128Decryptor::DecryptBlock(const unsigned char in[16], unsigned char out[16]) const {
    // Inverse cipher, FIPS 197 5.3 (Figure 12). Works on a copy, so `in` and
    // `out` may be the same buffer.
    unsigned char state[16];
    for (unsigned k = 0; k < 16; ++k) {
        state[k] = in[k];
    }
    AddRoundKey(state, m_roundKeys + 4 * kRounds);
    for (int round = kRounds - 1; round >= 1; --round) {
        InvShiftSubBytes(state);
        AddRoundKey(state, m_roundKeys + 4 * round);
        InvMixColumns(state);
    }
    InvShiftSubBytes(state);
    AddRoundKey(state, m_roundKeys);
    for (unsigned k = 0; k < 16; ++k) {
        out[k] = state[k];
    }
}
