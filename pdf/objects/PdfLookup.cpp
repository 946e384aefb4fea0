#include "pdf/objects/PdfLookup.h"

namespace {

bool ReadInt(const CPdfNumeric* numeric, int* out) {
    if (numeric == nullptr || !numeric->IsInteger()) {
        return false;
    }
    *out = numeric->GetInt();
    return true;
}

bool ReadNumber(const CPdfNumeric* numeric, double* out) {
    if (numeric == nullptr) {
        return false;
    }
    *out = numeric->GetNumber();
    return true;
}

}  // namespace

bool LookupInt(const CPdfDictionary& dict, const char* key, int* out) {
    return ReadInt(LookupDirect<CPdfNumeric>(dict, key), out);
}

bool LookupInt(const CPdfArray& array, int index, int* out) {
    return ReadInt(LookupDirect<CPdfNumeric>(array, index), out);
}

bool LookupNumber(const CPdfDictionary& dict, const char* key, double* out) {
    return ReadNumber(LookupDirect<CPdfNumeric>(dict, key), out);
}

bool LookupNumber(const CPdfArray& array, int index, double* out) {
    return ReadNumber(LookupDirect<CPdfNumeric>(array, index), out);
}

bool LookupBool(const CPdfDictionary& dict, const char* key, bool* out) {
    const auto* value = LookupDirect<CPdfBoolean>(dict, key);
    if (value == nullptr) {
        return false;
    }
    *out = value->GetValue();
    return true;
}

bool LookupName(const CPdfDictionary& dict, const char* key, std::string* out) {
    const auto* value = LookupDirect<CPdfName>(dict, key);
    if (value == nullptr) {
        return false;
    }
    *out = value->GetBytes();
    return true;
}

bool LookupStringBytes(const CPdfDictionary& dict, const char* key, std::string* out) {
    const auto* value = LookupDirect<CPdfString>(dict, key);
    if (value == nullptr) {
        return false;
    }
    *out = value->GetBytes();
    return true;
}

bool LookupRef(const CPdfDictionary& dict, const char* key, int* objNum, int* genNum) {
    const auto* value = LookupDirect<CPdfIndirectRef>(dict, key);
    if (value == nullptr) {
        return false;
    }
    *objNum = value->GetObjNum();
    *genNum = value->GetGenNum();
    return true;
}
