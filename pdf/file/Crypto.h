// Cipher and hash primitives: MD5 (RFC 1321), RC4, AES-128 (FIPS 197)
// decryption in CBC mode. Pure computations; no exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    CMd5() { Start(); }
    void Start();
    void Add(const unsigned char* data, size_t length);
    void Finish(unsigned char digest[16]);
    static void Digest(const unsigned char* data, size_t length, unsigned char digest[16]);

private:
    void Transform(const unsigned char block[64]);
    uint32_t m_state[4];
    uint64_t m_bitCount;
    unsigned char m_buffer[64];
};

class CRc4 {
public:
    CRc4(const unsigned char* key, size_t keyLength) { SetKey(key, keyLength); }
    CRc4() = default;
    void SetKey(const unsigned char* key, size_t keyLength);
    // Transforms in place, keeping the state between calls.
    void Transform(unsigned char* data, size_t length);
    unsigned char NextByte();

private:
    unsigned char m_s[256] = {};
    unsigned char m_i = 0;
    unsigned char m_j = 0;
};

class CAes128Decryptor {
public:
    explicit CAes128Decryptor(const unsigned char key[16]);
    // Decrypts one 16-byte block (ECB step).
    void DecryptBlock(const unsigned char in[16], unsigned char out[16]) const;

private:
    uint32_t m_roundKeys[44];
};
