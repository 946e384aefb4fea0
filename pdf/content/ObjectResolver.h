// How page-content code reaches the document's stored objects.
//
// Fonts, encodings, widths arrays and font programs are often given as
// indirect references; resolving one needs the document. The document
// (CPdfDocument) implements IPdfObjectResolver; tests use a small map.
#pragma once

#include "pdf/objects/PdfObjects.h"

class IPdfObjectResolver {
public:
    // The direct value of the stored object objNum/genNum (parsed on first
    // use), null when there is no such object. Borrowed: it lives as long as
    // the document keeps the object. May throw PdfExcpt for a body that does
    // not parse.
    virtual IPdfObject* GetObject(int objNum, int genNum) = 0;
    virtual ~IPdfObjectResolver() = default;
};

// Longest chain of references followed to reach a value.
constexpr int kMaxResolveHops = 32;

// `object` itself when it is not a reference, else the value its chain of
// references leads to; null for null, a dangling reference, a missing
// resolver, or a chain longer than kMaxResolveHops (references naming each
// other).
IPdfObject* ResolveObject(IPdfObjectResolver* resolver, IPdfObject* object);

template <class T> T* ResolveAs(IPdfObjectResolver* resolver, IPdfObject* object) {
    return dynamic_cast<T*>(ResolveObject(resolver, object));
}

// The value of `key`, directly or through references, when it is a T.
template <class T>
T* LookupResolved(IPdfObjectResolver* resolver, const CPdfDictionary& dict, const char* key) {
    return ResolveAs<T>(resolver, dict.Get(key));
}
