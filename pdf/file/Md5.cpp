// MD5 message digest, RFC 1321. Streaming: Start, any number of Add calls,
// Finish. The standard security handler hashes passwords, keys and object
// numbers with it (ISO 32000-1 7.6.3).
#include <cstring>

#include "pdf/file/Crypto.h"

namespace {

inline uint32_t RotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32U - n)); }

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// RFC 1321 3.4: T[i] = floor(2^32 * abs(sin(i + 1))).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Per-round shift amounts (RFC 1321 3.4, S11..S44).
constexpr unsigned kShift[4][4] = {
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
};

}  // namespace

void CMd5::Start() {
    // RFC 1321 3.3: the initial buffer, words A B C D.
    m_state[0] = 0x67452301U;
    m_state[1] = 0xefcdab89U;
    m_state[2] = 0x98badcfeU;
    m_state[3] = 0x10325476U;
    m_bitCount = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void CMd5::Transform(const unsigned char block[64]) {
    uint32_t x[16];
    for (unsigned i = 0; i < 16; ++i) {
        // Words are little-endian (RFC 1321 2).
        x[i] = static_cast<uint32_t>(block[4 * i]) |
               (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    }
    uint32_t a = m_state[0];
    uint32_t b = m_state[1];
    uint32_t c = m_state[2];
    uint32_t d = m_state[3];
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned round = i / 16;
        uint32_t f;
        unsigned k;
        switch (round) {
        case 0:
            f = F(b, c, d);
            k = i;
            break;
        case 1:
            f = G(b, c, d);
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = H(b, c, d);
            k = (3 * i + 5) % 16;
            break;
        default:
            f = I(b, c, d);
            k = (7 * i) % 16;
            break;
        }
        const uint32_t rotated = RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Add(const unsigned char* data, size_t length) {
    if (data == nullptr || length == 0) {
        return;
    }
    size_t used = static_cast<size_t>((m_bitCount >> 3) & 63U);
    m_bitCount += static_cast<uint64_t>(length) << 3;  // modulo 2^64, RFC 1321 3.2
    size_t pos = 0;
    if (used != 0) {
        const size_t take = (length < 64 - used) ? length : 64 - used;
        std::memcpy(m_buffer + used, data, take);
        used += take;
        pos = take;
        if (used < 64) {
            return;
        }
        Transform(m_buffer);
    }
    for (; length - pos >= 64; pos += 64) {
        Transform(data + pos);
    }
    if (pos < length) {
        std::memcpy(m_buffer, data + pos, length - pos);
    }
}

void CMd5::Finish(unsigned char digest[16]) {
    // RFC 1321 3.1-3.2: a 1 bit, zeros up to 56 mod 64 bytes, then the
    // message length in bits, low-order byte first.
    unsigned char lengthBytes[8];
    for (unsigned i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<unsigned char>(m_bitCount >> (8 * i));
    }
    const size_t used = static_cast<size_t>((m_bitCount >> 3) & 63U);
    const size_t padLength = (used < 56) ? 56 - used : 120 - used;
    unsigned char padding[64] = {0x80};
    Add(padding, padLength);
    Add(lengthBytes, 8);
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<unsigned char>(m_state[i] >> (8 * j));
        }
    }
    Start();  // nothing of the message stays behind; the object is ready again
}

void CMd5::Digest(const unsigned char* data, size_t length, unsigned char digest[16]) {
    CMd5 md5;
    md5.Add(data, length);
    md5.Finish(digest);
}
