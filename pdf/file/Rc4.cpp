// RC4 stream cipher (ISO 32000-1 7.6.2 uses it with file and object keys of
// 5 to 16 bytes). Encryption and decryption are the same operation.
#include "pdf/file/Crypto.h"

void CRc4::SetKey(const unsigned char* key, size_t keyLength) {
    // An absent or empty key has no defined schedule; it is taken as the
    // single byte 0 so that the state is always well defined.
    static const unsigned char kZeroKey[1] = {0};
    if (key == nullptr || keyLength == 0) {
        key = kZeroKey;
        keyLength = 1;
    }
    for (unsigned i = 0; i < 256; ++i) {
        m_s[i] = static_cast<unsigned char>(i);
    }
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + m_s[i] + key[i % keyLength]) & 0xFFU;
        const unsigned char t = m_s[i];
        m_s[i] = m_s[j];
        m_s[j] = t;
    }
    m_i = 0;
    m_j = 0;
}

unsigned char CRc4::NextByte() {
    m_i = static_cast<unsigned char>(m_i + 1);
    m_j = static_cast<unsigned char>(m_j + m_s[m_i]);
    const unsigned char t = m_s[m_i];
    m_s[m_i] = m_s[m_j];
    m_s[m_j] = t;
    return m_s[static_cast<unsigned char>(m_s[m_i] + m_s[m_j])];
}

void CRc4::Transform(unsigned char* data, size_t length) {
    if (data == nullptr) {
        return;
    }
    for (size_t k = 0; k < length; ++k) {
        data[k] = static_cast<unsigned char>(data[k] ^ NextByte());
    }
}
