// How page-content code reaches the document's stored objects.
//
// Fonts, encodings, widths arrays and font programs are often given as
// indirect references; resolving one needs the document. The document
// (CPdfDocument) implements IPdfObjectResolver; tests use a small map.
#pragma once

#include <type_traits>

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

// Whether T is a kind no class derives from (it has a kKind), so that
// AsKind can stand for dynamic_cast.
template <class T, class = void> struct HasObjectKind : std::false_type {};
template <class T> struct HasObjectKind<T, std::void_t<decltype(T::kKind)>> : std::true_type {};

template <class T> T* ResolveAs(IPdfObjectResolver* resolver, IPdfObject* object) {
    IPdfObject* resolved = ResolveObject(resolver, object);
    if constexpr (HasObjectKind<T>::value) {
        // Fonts look up dozens of values each, for every page that uses them.
        return AsKind<T>(resolved);
    } else {
        return dynamic_cast<T*>(resolved);
    }
}

// The value of `key`, directly or through references, when it is a T.
template <class T>
T* LookupResolved(IPdfObjectResolver* resolver, const CPdfDictionary& dict, const char* key) {
    return ResolveAs<T>(resolver, dict.Get(key));
}
