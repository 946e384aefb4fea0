// Base interfaces of the in-memory PDF object model.
//
// Every object is reached through IPdfObject and is created and deleted
// through its most derived class. The mix-ins IPdfRenderable, IPdfCryptable
// and IPdfString are reached with dynamic_cast (helpers below). Containers own
// their children; Clone is always deep and hands ownership to the caller.
// Buffers that cross the interface (Render output, stream data) live on the C
// heap and are released with free().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

enum EPdfObjectType {
    kPdfTypeString = 0,
    kPdfTypeName = 1,
    kPdfTypeArray = 2,
    kPdfTypeBoolean = 3,
    kPdfTypeNumeric = 4,
    kPdfTypeDictionary = 5,
    kPdfTypeDictionaryEntry = 6,
    kPdfTypeStream = 7,
    kPdfTypeContentStream = 8,
    kPdfTypeIndirect = 9,
    kPdfTypeIndirectRef = 10,
    kPdfTypeXref = 11,
    kPdfTypeNull = 12,
};

// Crypt algorithm codes of the standard security handler.
enum EPdfCryptAlgorithm { kCryptRC4 = 0, kCryptAES = 1 };

// Largest nesting of arrays and dictionaries any parser accepts.
constexpr int kMaxNesting = 256;

class IPdfObject {
public:
    virtual EPdfObjectType GetType() const = 0;
    // A new deep copy, owned by the caller.
    virtual IPdfObject* Clone() const = 0;
    virtual ~IPdfObject() = default;
};

class IPdfRenderable {
public:
    // Upper bound of the bytes Render produces: a saturating 64-bit estimate,
    // never negative. Render itself does not rely on it (buffers grow).
    virtual int64_t GetMaxRenderingLen() const = 0;
    // Writes the object's PDF syntax into a new malloc'd buffer (not
    // NUL-terminated) and hands buffer and exact length to the caller, who
    // frees it. Throws PdfExcpt "Out of memory" above 2^31 - 1 bytes.
    virtual void Render(unsigned char*& buffer, int& length) const;
    virtual ~IPdfRenderable() = default;
    // Appends the object's PDF syntax to `out`; Render is built on this.
    virtual void AppendRendering(std::string& out) const = 0;
};

class IPdfCryptable {
public:
    // Encrypts (encrypt true) or decrypts in place. For decryption `key` is the
    // file key and the object key is derived per string/stream; for
    // encryption `key` is already the object key (CPdfIndirect derives it).
    // stringMode is the cross-reference entry type of the enclosing object: 2
    // (object-stream member) leaves strings untouched on decryption.
    virtual void Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum,
                       int genNum, int stringMode, bool encrypt) = 0;
    virtual ~IPdfCryptable() = default;
};

class IPdfString {
public:
    // NUL-terminated text owned by the object, rebuilt on every call.
    virtual const char* GetString() = 0;
    virtual int GetLength() const = 0;
    virtual void Clear() = 0;
    virtual ~IPdfString() = default;
};

inline IPdfRenderable* AsRenderable(IPdfObject* o) { return dynamic_cast<IPdfRenderable*>(o); }
inline const IPdfRenderable* AsRenderable(const IPdfObject* o) {
    return dynamic_cast<const IPdfRenderable*>(o);
}
inline IPdfCryptable* AsCryptable(IPdfObject* o) { return dynamic_cast<IPdfCryptable*>(o); }
inline IPdfString* AsPdfString(IPdfObject* o) { return dynamic_cast<IPdfString*>(o); }

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using CHeapBytes = std::unique_ptr<unsigned char, FreeDeleter>;

// Saturating helpers for rendering bounds.
int64_t SatAdd(int64_t a, int64_t b);
int64_t SatMul(int64_t a, int64_t b);
