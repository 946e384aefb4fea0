// CPdfFont: the font factory, the font descriptor and the embedded font
// program; the font collection of a resource dictionary; reference
// resolution for page-content code.
#include "pdf/content/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pdf/content/FontInternal.h"

using namespace font_internal;

namespace {

constexpr const char* kDescriptorLocation = "CPdfFont::ReadFontDescriptor";
constexpr const char* kEmbFontLocation = "CPdfFont::ReadEmbFontFile";

}  // namespace

// ---- Resolution and values ----------------------------------------------------

IPdfObject* ResolveObject(IPdfObjectResolver* resolver, IPdfObject* object) {
    // Follows a chain of indirect references until it reaches a non-reference object. It returns
    // null in four cases: the input is null, a reference remains but there is no resolver,
    // kMaxResolveHops is reached (this also ends reference cycles), or the resolver returns null.
    // For example, a reference to a reference to a number takes two GetObject calls and returns
    // the number.
    for (int hop = 0; object != nullptr; ++hop) {
        const auto* ref = AsKind<CPdfIndirectRef>(object);
        if (ref == nullptr) {
            return object;
        }
        if (resolver == nullptr || hop >= kMaxResolveHops) {
            return nullptr;
        }
        object = resolver->GetObject(ref->GetObjNum(), ref->GetGenNum());
    }
    // Reached only when the resolver returned null for a reference.
    return nullptr;
}

namespace font_internal {

// Turns NaN and infinities into 0, so a bad width or metric cannot spread into later arithmetic.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

int ClampToInt(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Saturates instead of overflowing the cast: 3e9 gives INT32_MAX and -1e10 gives INT32_MIN.
    // In-range values truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int>(value);
}

int64_t ClampToInt64(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // 2^62 keeps every later "+ index" far from overflow.
    constexpr double kLimit = 4611686018427387904.0;
    // Saturates at ±2^62, so a /Differences code such as 1e30 becomes 2^62 and can still be
    // incremented once per name without overflow.
    if (value >= kLimit) {
        return INT64_C(4611686018427387904);
    }
    if (value <= -kLimit) {
        return -INT64_C(4611686018427387904);
    }
    return static_cast<int64_t>(value);
}

// Resolves references before the type check. On failure `*value` is left untouched, so callers
// keep their own defaults.
bool GetNumber(IPdfObjectResolver* resolver, IPdfObject* object, double* value) {
    const auto* number = ResolveAs<CPdfNumeric>(resolver, object);
    if (number == nullptr || !std::isfinite(number->GetNumber())) {
        return false;
    }
    *value = number->GetNumber();
    return true;
}

bool LookupNumber(IPdfObjectResolver* resolver, const CPdfDictionary& dict, const char* key,
                  double* value) {
    return GetNumber(resolver, dict.Get(key), value);
}

// Leaves `*value` unchanged when the key is absent or not a name. This is why Create's /BaseFont
// and /Subtype stay empty strings when missing.
bool LookupName(IPdfObjectResolver* resolver, const CPdfDictionary& dict, const char* key,
                std::string* value) {
    const auto* name = LookupResolved<CPdfName>(resolver, dict, key);
    if (name == nullptr) {
        return false;
    }
    *value = name->GetBytes();
    return true;
}

// Inflates only once; later calls on an already decoded stream do nothing.
void DecodeStream(CPdfStream& stream) {
    if (!stream.IsDecoded()) {
        stream.Inflate();
    }
}

}  // namespace font_internal

// ---- CPdfFont -----------------------------------------------------------------

CPdfFont::CPdfFont(IPdfObjectResolver* document, std::string resourceName,
                   const CPdfIndirectRef& ref, EPdfFontType type, std::string baseFontName)
    : m_document(document), m_resourceName(std::move(resourceName)), m_objNum(ref.GetObjNum()),
      m_genNum(ref.GetGenNum()), m_type(type), m_baseFontName(baseFontName),
      m_originalBaseFontName(std::move(baseFontName)) {}

CPdfFont::~CPdfFont() = default;

std::unique_ptr<CPdfFont> CPdfFont::Create(IPdfObjectResolver* document,
                                           const std::string& resourceName,
                                           const CPdfIndirectRef& ref, CPdfDictionary& dict) {
    // Any /Subtype not listed, including a missing one, makes a CPdf8BitFont of kFontUnknown.
    // "Type0" is the only subtype that yields a CID font.
    std::string baseFont;
    LookupName(document, dict, "BaseFont", &baseFont);
    std::string subtype;
    LookupName(document, dict, "Subtype", &subtype);
    EPdfFontType type = kFontUnknown;
    if (subtype == "Type1" || subtype == "MMType1") {
        type = kFontType1;
    } else if (subtype == "Type1C") {
        type = kFontType1C;
    } else if (subtype == "Type3") {
        type = kFontType3;
    } else if (subtype == "TrueType") {
        type = kFontTrueType;
    } else if (subtype == "Type0") {
        return std::make_unique<CPdfCIDFont>(document, resourceName, ref, baseFont, dict);
    }
    return std::make_unique<CPdf8BitFont>(document, resourceName, ref, type, baseFont, dict);
}

void CPdfFont::ReadFontDescriptor(const CPdfDictionary& fontDict) {
    // Resets flags, the embedded program and the missing width before reading, so a font without a
    // descriptor ends with flags 2, no program and missing width 0. Ascent, descent and the box
    // are not reset, so any values set beforehand survive.
    m_flags = 2;
    m_embObjNum = -1;
    m_embGenNum = 0;
    m_missingWidth = 0;
    const auto* descriptor = LookupResolved<CPdfDictionary>(m_document, fontDict, "FontDescriptor");
    if (descriptor == nullptr) {
        return;
    }
    double number = 0;
    if (LookupNumber(m_document, *descriptor, "Flags", &number)) {
        m_flags = ClampToInt(number);
    }
    LookupName(m_document, *descriptor, "FontName", &m_embeddedFontName);

    auto mismatch = []() {
        return PdfExcpt(kDescriptorLocation, "Mismatch between font type and embedded font file");
    };
    // /FontFile counts only when stored as an indirect reference, because its object and
    // generation numbers are what gets kept. It is accepted only for a Type 1 font.
    if (const auto* file = dynamic_cast<const CPdfIndirectRef*>(descriptor->Get("FontFile"))) {
        if (m_type != kFontType1) {
            throw mismatch();
        }
        m_embObjNum = file->GetObjNum();
        m_embGenNum = file->GetGenNum();
    }
    // The first program found wins, checked in the order /FontFile, /FontFile2, /FontFile3.
    if (m_embObjNum < 0) {
        if (const auto* file = dynamic_cast<const CPdfIndirectRef*>(descriptor->Get("FontFile2"))) {
            if (m_type != kFontTrueType && m_type != kFontCIDType2) {
                throw mismatch();
            }
            m_embObjNum = file->GetObjNum();
            m_embGenNum = file->GetGenNum();
        }
    }
    if (m_embObjNum < 0) {
        // The /FontFile3 stream's own /Subtype decides the font type. "Type1C" turns a Type 1 font
        // into kFontType1C, and "CIDFontType0C" turns kFontCIDType0 into kFontCIDType0C. An
        // unrecognised subtype throws.
        auto* file = dynamic_cast<CPdfIndirectRef*>(descriptor->Get("FontFile3"));
        if (auto* stream = ResolveAs<CPdfStream>(m_document, file)) {
            std::string subtype;
            LookupName(m_document, stream->GetDictionary(), "Subtype", &subtype);
            if (subtype == "Type1") {
                if (m_type != kFontType1) {
                    throw mismatch();
                }
            } else if (subtype == "Type1C") {
                if (m_type == kFontType1) {
                    m_type = kFontType1C;
                } else if (m_type != kFontType1C) {
                    throw mismatch();
                }
            } else if (subtype == "TrueType") {
                if (m_type != kFontTrueType) {
                    throw mismatch();
                }
            } else if (subtype == "CIDFontType0C") {
                if (m_type != kFontCIDType0) {
                    throw mismatch();
                }
                m_type = kFontCIDType0C;
            } else {
                throw PdfExcpt(kDescriptorLocation, "Unknown embedded font type");
            }
            m_embObjNum = file->GetObjNum();
            m_embGenNum = file->GetGenNum();
        }
    }

    if (LookupNumber(m_document, *descriptor, "MissingWidth", &number)) {
        m_missingWidth = number;
    }
    // A zero ascent is ignored, keeping the earlier value. Values are in 1/1000 units, so 718
    // becomes 0.718.
    if (LookupNumber(m_document, *descriptor, "Ascent", &number) && number != 0) {
        m_ascent = number * 0.001;
    }
    if (LookupNumber(m_document, *descriptor, "Descent", &number) && number != 0) {
        // The descent is forced negative whichever sign the file uses: 207 or -207 both become
        // -0.207.
        m_descent = (number > 0 ? -number : number) * 0.001;
    }
    // Only a box of four numbers counts; a short array is ignored.
    if (const auto* box = LookupResolved<CPdfArray>(m_document, *descriptor, "FontBBox")) {
        std::array<double, 4> values{};
        // The four values are copied only if all four are finite numbers. A partial box would
        // otherwise mix new and old corners.
        bool complete = box->GetCount() >= 4;
        for (int i = 0; complete && i < 4; ++i) {
            complete = GetNumber(m_document, box->GetAt(i), &values[static_cast<size_t>(i)]);
        }
        if (complete) {
            for (size_t i = 0; i < 4; ++i) {
                m_fontBBox[i] = values[i] * 0.001;
            }
        }
    }
}

std::vector<unsigned char> CPdfFont::ReadEmbFontFile() {
    CPdfStream* stream = nullptr;
    // Accepts the stored object when it is a stream, or a reference one more level down to a
    // stream.
    if (m_embObjNum >= 0 && m_document != nullptr) {
        IPdfObject* object = m_document->GetObject(m_embObjNum, m_embGenNum);
        stream = dynamic_cast<CPdfStream*>(object);
        if (stream == nullptr) {
            // Directly or through one more reference.
            if (const auto* ref = dynamic_cast<const CPdfIndirectRef*>(object)) {
                stream = dynamic_cast<CPdfStream*>(
                    m_document->GetObject(ref->GetObjNum(), ref->GetGenNum()));
            }
        }
    }
    if (stream == nullptr) {
        // Clears the embedded program, so GetEmbeddedFontObjNum reports -1 once the program proves
        // unreadable.
        m_embObjNum = -1;
        m_embGenNum = 0;
        throw PdfExcpt(kEmbFontLocation, "Unknown embedded font type");
    }
    DecodeStream(*stream);
    const unsigned char* data = stream->GetData();
    const int length = stream->GetDataLength();
    // Returns an empty vector for missing or empty data instead of building it from a null
    // pointer.
    if (data == nullptr || length <= 0) {
        return {};
    }
    return std::vector<unsigned char>(data, data + length);
}

void GetShownStringCodes(const CPdfFont& font, const CPdfString& string,
                         std::vector<uint32_t>& codes) {
    codes.clear();
    // The value as bytes: a hex-form string's digits are decoded, an odd final
    // digit padded with "0" (ISO 32000-1 7.3.4.3). A byte-form string is read
    // where it is stored.
    std::string decoded;
    const unsigned char* bytes = string.GetData();
    // Treats a negative stored length as 0.
    size_t length = static_cast<size_t>(std::max(0, string.GetLength()));
    if (!string.IsByteForm()) {
        decoded = string.GetBytes();
        bytes = reinterpret_cast<const unsigned char*>(decoded.data());
        length = decoded.size();
    }
    // An 8-bit font makes one code per byte, so the bytes 0x41 0x00 give the codes 65 and 0.
    if (!font.IsCIDFont()) {
        codes.assign(bytes, bytes + length);
        return;
    }
    // Reserves one code per two bytes, rounded up: 5 bytes need 3 codes.
    codes.reserve((length + 1) / 2);
    for (size_t i = 0; i < length; i += 2) {
        // Big-endian pairs: the bytes 0x12 0x34 0x56 give 0x1234, then 0x5600 with the lone last
        // byte as the high byte.
        uint32_t code = static_cast<uint32_t>(bytes[i]) << 8;
        if (i + 1 < length) {
            code |= bytes[i + 1];
        }
        codes.push_back(code);
    }
}

std::vector<uint32_t> GetShownStringCodes(const CPdfFont& font, const CPdfString& string) {
    std::vector<uint32_t> codes;
    GetShownStringCodes(font, string, codes);
    return codes;
}

// ---- CPdfFontCollection ---------------------------------------------------------

CPdfFontCollection::CPdfFontCollection(IPdfObjectResolver* document,
                                       const CPdfDictionary* fontDict) {
    // A null dictionary leaves a collection with no slots.
    if (fontDict == nullptr) {
        return;
    }
    m_fonts.reserve(fontDict->GetMap().size());
    for (const auto& entry : fontDict->GetMap()) {
        std::unique_ptr<CPdfFont> font;
        // Only an indirect reference to a dictionary produces a font, because Create needs the
        // reference's numbers. A direct dictionary leaves an empty slot.
        if (const auto* ref = dynamic_cast<const CPdfIndirectRef*>(entry.second)) {
            if (auto* dict = ResolveAs<CPdfDictionary>(document, entry.second)) {
                font = CPdfFont::Create(document, entry.first, *ref, *dict);
                // A font that constructs without throwing but is not ok still takes its slot, as
                // null. This keeps every index aligned with the entry order.
                if (!font->IsOk()) {
                    font.reset();
                }
            }
        }
        // A slot is pushed for every entry, filled or empty, so GetCount equals the number of
        // dictionary entries.
        m_fonts.push_back(std::move(font));
    }
}

CPdfFont* CPdfFontCollection::Find(const std::string& name) const {
    // A linear scan that skips empty slots and returns the first match in entry order, or null
    // when no font has the name.
    for (const auto& font : m_fonts) {
        if (font && font->GetResourceName() == name) {
            return font.get();
        }
    }
    return nullptr;
}
