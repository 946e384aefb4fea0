// Typed look-ups of direct values in dictionaries and arrays.
//
// A value counts only when it is stored directly with the wanted type: an
// absent key, an index out of range or a value of another type (an indirect
// reference included: resolving one needs the document) is "not found".
// Pointers returned are borrowed from the container. Nothing here throws.
#pragma once

#include <string>

#include "pdf/objects/PdfObjects.h"

// The direct value of `key` when it is a T (CPdfArray, CPdfDictionary,
// CPdfStream, CPdfString, CPdfName, CPdfNumeric, CPdfIndirectRef, ...), else null.
template <class T> T* LookupDirect(const CPdfDictionary& dict, const char* key) {
    return dynamic_cast<T*>(dict.Get(key));
}

// The element at `index` when it exists and is a T, else null.
template <class T> T* LookupDirect(const CPdfArray& array, int index) {
    if (index < 0 || index >= array.GetCount()) {
        return nullptr;
    }
    return dynamic_cast<T*>(array.GetAt(index));
}

// An integer numeric (a real does not count).
bool LookupInt(const CPdfDictionary& dict, const char* key, int* out);
bool LookupInt(const CPdfArray& array, int index, int* out);
// Any numeric, as CPdfNumeric::GetNumber gives it.
bool LookupNumber(const CPdfDictionary& dict, const char* key, double* out);
bool LookupNumber(const CPdfArray& array, int index, double* out);
bool LookupBool(const CPdfDictionary& dict, const char* key, bool* out);
// The name's bytes (without "/").
bool LookupName(const CPdfDictionary& dict, const char* key, std::string* out);
// The string's value as bytes; a string read in hex form is decoded.
bool LookupStringBytes(const CPdfDictionary& dict, const char* key, std::string* out);
bool LookupRef(const CPdfDictionary& dict, const char* key, int* objNum, int* genNum);
