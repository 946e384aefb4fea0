// Decryption filter of the standard security handler (ISO 32000-1 7.6.2):
// RC4 over every byte, or AES-128 in CBC mode with the initialisation vector
// in the first 16 bytes and the padding count in the last byte.
#include "pdf/file/DecryptStream.h"

#include <array>
#include <cstring>
#include <utility>

#include "pdf/file/Crypto.h"
#include "pdf/objects/PdfObject.h"

namespace {

constexpr int kMaxFileKeyLength = 16;  // 128-bit keys at most
constexpr size_t kAesBlockSize = 16;
// Appended to the object key input for AES (ISO 32000-1 7.6.2, Algorithm 1 b).
constexpr unsigned char kAesSalt[4] = {'s', 'A', 'l', 'T'};

int ClampKeyLength(const unsigned char* fileKey, int keyLength) {
    if (fileKey == nullptr || keyLength < 0) {
        return 0;
    }
    return keyLength > kMaxFileKeyLength ? kMaxFileKeyLength : keyLength;
}

}  // namespace

std::string ComputeObjectKey(const unsigned char* fileKey, int keyLength, int objNum, int genNum,
                             bool aes) {
    const int n = ClampKeyLength(fileKey, keyLength);
    const auto num = static_cast<uint32_t>(objNum);
    const auto gen = static_cast<uint32_t>(genNum);
    unsigned char input[kMaxFileKeyLength + 5 + sizeof kAesSalt];
    size_t length = static_cast<size_t>(n);
    if (n > 0) {
        std::memcpy(input, fileKey, length);
    }
    // Object number: three low-order bytes, then generation: two, low byte first.
    input[length++] = static_cast<unsigned char>(num);
    input[length++] = static_cast<unsigned char>(num >> 8);
    input[length++] = static_cast<unsigned char>(num >> 16);
    input[length++] = static_cast<unsigned char>(gen);
    input[length++] = static_cast<unsigned char>(gen >> 8);
    if (aes) {
        std::memcpy(input + length, kAesSalt, sizeof kAesSalt);
        length += sizeof kAesSalt;
    }
    unsigned char digest[16];
    CMd5::Digest(input, length, digest);
    const size_t keySize = static_cast<size_t>(n + 5 < 16 ? n + 5 : 16);
    return std::string(reinterpret_cast<const char*>(digest), keySize);
}

// The state lives behind a pointer so that the header stays free of the
// cipher classes' layout.
struct CPdfDecryptStream::State {
    bool aes = false;
    std::string objectKey;
    // Key setup done (RC4) or initialisation vector read (AES) for the
    // current pass. Reset starts a new pass from the source's beginning; a
    // reader that never calls Reset decrypts from the source's position.
    bool started = false;

    // RC4, with one decrypted byte held back for LookChar (-2: none).
    CRc4 rc4;
    int peeked = -2;

    // AES: the expanded object key, the previous cipher block, and the
    // decrypted block being delivered.
    CAes128Decryptor aesKey;
    unsigned char chain[kAesBlockSize] = {};
    unsigned char block[kAesBlockSize] = {};
    size_t blockPos = 0;
    size_t blockLength = 0;
    bool ended = false;

    State(bool useAes, std::string key)
        : aes(useAes), objectKey(std::move(key)), aesKey(PaddedAesKey(objectKey).data()) {}

    // The AES key is the object key: 16 bytes for AESV2's 128-bit file keys.
    // A shorter file key gives a shorter object key, zero-filled here so that
    // nothing is read past it.
    static std::array<unsigned char, kAesBlockSize> PaddedAesKey(const std::string& key) {
        std::array<unsigned char, kAesBlockSize> out{};
        std::memcpy(out.data(), key.data(), key.size() < out.size() ? key.size() : out.size());
        return out;
    }

    void Start(CPdfStream2* source) {
        started = true;
        if (!aes) {
            rc4.SetKey(reinterpret_cast<const unsigned char*>(objectKey.data()), objectKey.size());
            peeked = -2;
            return;
        }
        blockPos = 0;
        blockLength = 0;
        // Less than a whole initialisation vector: nothing to decrypt.
        ended = source == nullptr || ReadBlock(source, chain) < kAesBlockSize;
    }

    int NextRc4(CPdfStream2* source) {
        const int c = source != nullptr ? source->GetChar() : -1;
        if (c < 0) {
            return -1;
        }
        return (c ^ rc4.NextByte()) & 0xFF;
    }

    // Makes the next decrypted AES byte available; false at the end.
    bool FillAes(CPdfStream2* source) {
        // Each pass consumes one whole cipher block or ends the stream, so the
        // loop is bounded by the input length.
        while (blockPos >= blockLength) {
            if (ended || source == nullptr) {
                return false;
            }
            unsigned char cipher[kAesBlockSize];
            if (ReadBlock(source, cipher) < kAesBlockSize) {
                ended = true;  // a block cut short ends the stream
                return false;
            }
            aesKey.DecryptBlock(cipher, block);
            for (size_t k = 0; k < kAesBlockSize; ++k) {
                block[k] = static_cast<unsigned char>(block[k] ^ chain[k]);
            }
            std::memcpy(chain, cipher, kAesBlockSize);
            blockPos = 0;
            blockLength = kAesBlockSize;
            if (source->LookChar() < 0) {
                // Last block: its final byte counts the padding bytes
                // (ISO 32000-1 7.6.2, RFC 8018 6.1.1). A count of 0 or above
                // 16 cannot be padding; the block is delivered whole.
                ended = true;
                const size_t pad = block[kAesBlockSize - 1];
                if (pad >= 1 && pad <= kAesBlockSize) {
                    blockLength = kAesBlockSize - pad;
                }
            }
        }
        return true;
    }

    // Reads up to 16 bytes of `source`; returns the count read.
    static size_t ReadBlock(CPdfStream2* source, unsigned char out[kAesBlockSize]) {
        size_t n = 0;
        while (n < kAesBlockSize) {
            const int c = source->GetChar();
            if (c < 0) {
                break;
            }
            out[n++] = static_cast<unsigned char>(c);
        }
        return n;
    }
};

CPdfDecryptStream::CPdfDecryptStream(CPdfStream2* source, const unsigned char* fileKey,
                                     int algorithm, int keyLength, int objNum, int genNum)
    : CPdfFilterStream(source), m_state(nullptr) {
    const bool aes = algorithm == kCryptAES;
    m_state = new State(aes, ComputeObjectKey(fileKey, keyLength, objNum, genNum, aes));
}

CPdfDecryptStream::~CPdfDecryptStream() { delete m_state; }

void CPdfDecryptStream::Reset() {
    if (m_source != nullptr) {
        m_source->Reset();
    }
    m_state->Start(m_source);
}

int CPdfDecryptStream::GetChar() {
    if (!m_state->started) {
        m_state->Start(m_source);
    }
    if (!m_state->aes) {
        if (m_state->peeked != -2) {
            const int c = m_state->peeked;
            m_state->peeked = -2;
            return c;
        }
        return m_state->NextRc4(m_source);
    }
    if (!m_state->FillAes(m_source)) {
        return -1;
    }
    return m_state->block[m_state->blockPos++];
}

int CPdfDecryptStream::LookChar() {
    if (!m_state->started) {
        m_state->Start(m_source);
    }
    if (!m_state->aes) {
        if (m_state->peeked == -2) {
            m_state->peeked = m_state->NextRc4(m_source);
        }
        return m_state->peeked;
    }
    if (!m_state->FillAes(m_source)) {
        return -1;
    }
    return m_state->block[m_state->blockPos];
}

namespace {

// Releases a stream reference when leaving scope (also on exceptions).
struct StreamRef {
    CPdfStream2* stream;
    ~StreamRef() {
        if (stream != nullptr) {
            stream->DecRef();
        }
    }
};

}  // namespace

std::string DecryptBytes(const unsigned char* fileKey, int keyLength, int algorithm, int objNum,
                         int genNum, const unsigned char* data, size_t length) {
    std::string out;
    if (data == nullptr || length == 0) {
        return out;
    }
    StreamRef memory{
        new CPdfMemoryStream(data, 0, static_cast<int64_t>(length), false, CPdfObject2())};
    StreamRef decrypt{
        new CPdfDecryptStream(memory.stream, fileKey, algorithm, keyLength, objNum, genNum)};
    memory.stream = nullptr;  // the decryption stream holds that reference now
    decrypt.stream->Reset();
    out.reserve(length);
    // Neither cipher produces more bytes than it reads: at most `length`.
    for (size_t i = 0; i < length; ++i) {
        const int c = decrypt.stream->GetChar();
        if (c < 0) {
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}
