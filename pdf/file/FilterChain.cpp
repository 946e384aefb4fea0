// The filters of a second-layer stream: FlateDecode with its predictor, or none.
#include <string>

#include "pdf/file/Stream2.h"

namespace {

// Lookup of the first key present (PDF treats a null value as an absent key).
CPdfObject2 LookupEither(const CPdfDictionary2& dict, const char* key, const char* abbreviation) {
    CPdfObject2 value = dict.Lookup(key);
    if (value.IsNull()) {
        value = dict.Lookup(abbreviation);
    }
    return value;
}

// An integer entry of the decode parameters, or `fallback` when the entry is
// absent or not an integer.
int LookupIntOr(const CPdfDictionary2& dict, const char* key, int fallback) {
    const CPdfObject2 value = dict.Lookup(key);
    return value.IsInt() ? value.GetInt() : fallback;
}

bool IsFlateName(const CPdfObject2& name) {
    return name.IsName("FlateDecode") || name.IsName("Fl");
}

// Releases the source reference unless it is handed on: resolving a
// reference in the dictionary may throw.
class CSourceRef {
public:
    explicit CSourceRef(CPdfStream2* stream) : m_stream(stream) {}
    ~CSourceRef() {
        if (m_stream != nullptr) {
            m_stream->DecRef();
        }
    }
    CSourceRef(const CSourceRef&) = delete;
    CSourceRef& operator=(const CSourceRef&) = delete;
    CPdfStream2* Release() {
        CPdfStream2* stream = m_stream;
        m_stream = nullptr;
        return stream;
    }

private:
    CPdfStream2* m_stream;
};

}  // namespace

CPdfStream2* MakeFilterChain(const CPdfObject2& dict, CPdfStream2* source) {
    CSourceRef ref(source);
    if (!dict.IsDict()) {
        return ref.Release();
    }
    const CPdfDictionary2& entries = *dict.GetDict();
    const CPdfObject2 filter = LookupEither(entries, "Filter", "F");
    if (filter.IsNull()) {
        return ref.Release();
    }

    CPdfObject2 params = LookupEither(entries, "DecodeParms", "DP");
    bool flate = IsFlateName(filter);
    if (filter.IsArray()) {
        // Only a one-filter array is supported. Its parameters are, by
        // ISO 32000-1 7.3.8.2, a one-element array as well; a bare dictionary
        // is taken too.
        const CPdfArray2& filters = *filter.GetArray();
        flate = filters.GetCount() == 1 && IsFlateName(filters.Get(0));
        if (params.IsArray()) {
            params = params.GetArray()->GetCount() == 1 ? params.GetArray()->Get(0)
                                                        : CPdfObject2::MakeNull();
        }
    }
    if (!flate) {
        return nullptr;
    }

    int predictor = 1;
    int columns = 1;
    int colors = 1;
    int bits = 8;
    if (params.IsDict()) {
        const CPdfDictionary2& p = *params.GetDict();
        predictor = LookupIntOr(p, "Predictor", predictor);
        columns = LookupIntOr(p, "Columns", columns);
        colors = LookupIntOr(p, "Colors", colors);
        bits = LookupIntOr(p, "BitsPerComponent", bits);
    }
    // A row size the predictor cannot hold makes the stream unreadable rather
    // than undecoded.
    if (!CPdfFlateStream::IsValidPredictor(predictor, columns, colors, bits)) {
        return nullptr;
    }
    // From here the flate stream owns the reference, also when its
    // construction fails.
    return new CPdfFlateStream(ref.Release(), predictor, columns, colors, bits);
}
