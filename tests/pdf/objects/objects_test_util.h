// Helpers shared by the object-model and buffer-parser tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pdf/objects/PdfObjects.h"

namespace objects_test {

// The rendering of `object` as a byte string.
inline std::string RenderOf(const IPdfObject& object) {
    unsigned char* buffer = nullptr;
    int length = 0;
    AsRenderable(&object)->Render(buffer, length);
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    std::free(buffer);
    return out;
}

// A heap copy of `text` with no terminator and no slack, so that AddressSanitizer
// reports any read one byte past its end.
class ExactBuffer {
public:
    explicit ExactBuffer(const std::string& text)
        : m_size(text.size()), m_bytes(new unsigned char[text.size() == 0 ? 1 : text.size()]) {
        if (!text.empty()) {
            std::memcpy(m_bytes.get(), text.data(), text.size());
        }
    }
    // An empty buffer still has a valid (unreadable-by-contract) address.
    const unsigned char* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }

private:
    size_t m_size;
    std::unique_ptr<unsigned char[]> m_bytes;
};

// Parses `body` the way a loaded file does: the bytes between "obj" and
// "endobj" of an indirect object, parsed on first use.
inline std::unique_ptr<CPdfIndirect> ParseBody(const std::string& body) {
    const std::string text = "1 0 obj" + body + "endobj";
    ExactBuffer buffer(text);
    size_t consumed = 0;
    std::unique_ptr<CPdfIndirect> indirect(
        CPdfIndirect::ParseFromBuf(1, 0, buffer.data(), buffer.size(), consumed));
    indirect->InternalParse();
    return indirect;
}

// Structural equality of two objects: same kinds, same values, same order.
inline bool SameObject(const IPdfObject* a, const IPdfObject* b) {
    if (a == nullptr || b == nullptr || a->GetType() != b->GetType()) {
        return false;
    }
    switch (a->GetType()) {
    case kPdfTypeNull:
        return true;
    case kPdfTypeBoolean:
        return static_cast<const CPdfBoolean*>(a)->GetValue() ==
               static_cast<const CPdfBoolean*>(b)->GetValue();
    case kPdfTypeNumeric: {
        const auto* x = static_cast<const CPdfNumeric*>(a);
        const auto* y = static_cast<const CPdfNumeric*>(b);
        return x->IsInteger() == y->IsInteger() && x->GetInt() == y->GetInt() &&
               x->GetReal() == y->GetReal();
    }
    case kPdfTypeIndirectRef: {
        const auto* x = static_cast<const CPdfIndirectRef*>(a);
        const auto* y = static_cast<const CPdfIndirectRef*>(b);
        return x->GetObjNum() == y->GetObjNum() && x->GetGenNum() == y->GetGenNum();
    }
    case kPdfTypeName:
        return static_cast<const CPdfName*>(a)->GetBytes() ==
               static_cast<const CPdfName*>(b)->GetBytes();
    case kPdfTypeString:
        return static_cast<const CPdfString*>(a)->GetBytes() ==
               static_cast<const CPdfString*>(b)->GetBytes();
    case kPdfTypeArray: {
        const auto* x = static_cast<const CPdfArray*>(a);
        const auto* y = static_cast<const CPdfArray*>(b);
        if (x->GetCount() != y->GetCount()) {
            return false;
        }
        for (int i = 0; i < x->GetCount(); ++i) {
            if (!SameObject(x->GetAt(i), y->GetAt(i))) {
                return false;
            }
        }
        return true;
    }
    case kPdfTypeDictionary: {
        const auto& x = static_cast<const CPdfDictionary*>(a)->GetMap();
        const auto& y = static_cast<const CPdfDictionary*>(b)->GetMap();
        if (x.size() != y.size()) {
            return false;
        }
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !SameObject(i->second, j->second)) {
                return false;
            }
        }
        return true;
    }
    case kPdfTypeStream: {
        const auto* x = static_cast<const CPdfStream*>(a);
        const auto* y = static_cast<const CPdfStream*>(b);
        return SameObject(&x->GetDictionary(), &y->GetDictionary()) &&
               x->GetDataLength() == y->GetDataLength() &&
               (x->GetDataLength() == 0 ||
                std::memcmp(x->GetData(), y->GetData(), static_cast<size_t>(x->GetDataLength())) ==
                    0);
    }
    default:
        return false;
    }
}

}  // namespace objects_test
