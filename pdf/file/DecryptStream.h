// Decryption filter of the standard security handler: RC4 or AES-128-CBC
// under the object key derived from the file key, object number and
// generation (ISO 32000-1 7.6.2, Algorithm 1).
#pragma once

#include <string>

#include "pdf/file/Stream2.h"

//
// Reset rewinds the source and starts decrypting from its beginning; a reader
// that never calls Reset decrypts from the source's current position. AES:
// the first 16 bytes are the initialisation vector; the last byte of the final
// block counts the padding bytes dropped (1-16; 0 or above 16: the block is
// delivered whole); an incomplete block ends the stream.
class CPdfDecryptStream : public CPdfFilterStream {
public:
    // Takes over the caller's reference to `source`. keyLength is the file key
    // length in bytes (at most 16).
    CPdfDecryptStream(CPdfStream2* source, const unsigned char* fileKey, int algorithm,
                      int keyLength, int objNum, int genNum);
    ~CPdfDecryptStream() override;

    void Reset() override;
    int GetChar() override;
    int LookChar() override;
    EPdfStream2Kind GetKind() const override { return kStream2Decrypt; }

private:
    struct State;
    State* m_state;
};

// Object key: MD5 of file key, three low bytes of objNum, two low bytes of
// genNum (low byte first) and, for AES, "sAlT"; min(keyLength + 5, 16) bytes.
// keyLength is clamped to 0-16 (a null key counts as empty); no byte past the
// clamped length is read.
std::string ComputeObjectKey(const unsigned char* fileKey, int keyLength, int objNum, int genNum,
                             bool aes);

// Decrypts `length` bytes through a decryption stream over a memory stream.
std::string DecryptBytes(const unsigned char* fileKey, int keyLength, int algorithm, int objNum,
                         int genNum, const unsigned char* data, size_t length);
