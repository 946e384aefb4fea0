// CPdf8BitFont: simple fonts (ISO 32000-1 9.6): one byte per code, an
// encoding of 256 glyph names, widths per code.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "pdf/content/Font.h"
#include "pdf/content/FontData.h"
#include "pdf/content/FontFile.h"
#include "pdf/content/FontInternal.h"

using namespace font_internal;

namespace {

constexpr const char* kLocation = "CPdf8BitFont";

// A base encoding named in /Encoding or /BaseEncoding (ISO 32000-1 9.6.6.1).
bool FindNamedEncoding(const std::string& name, EStandardEncoding* which) {
    if (name == "MacRomanEncoding") {
        *which = kEncMacRomanEncoding;
    } else if (name == "MacExpertEncoding") {
        *which = kEncMacExpertEncoding;
    } else if (name == "WinAnsiEncoding") {
        *which = kEncWinAnsiEncoding;
    } else if (name == "StandardEncoding") {
        *which = kEncStandardEncoding;
    } else {
        return false;
    }
    return true;
}

constexpr int kStandardEncodingCount = kEncZapfDingbats + 1;

// The glyph-list value of every name of every predefined encoding, looked up
// once per process: most fonts use one of these encodings unchanged, and
// looking up 256 names by string for every font of every page is a good part
// of reading a page.
const std::array<uint32_t, 256>& PredefinedEncodingUnicode(EStandardEncoding which) {
    static const auto tables = [] {
        std::array<std::array<uint32_t, 256>, kStandardEncodingCount> out{};
        for (int e = 0; e < kStandardEncodingCount; ++e) {
            const char* const* names = GetStandardEncoding(static_cast<EStandardEncoding>(e));
            for (int code = 0; code < 256; ++code) {
                out[static_cast<size_t>(e)][static_cast<size_t>(code)] =
                    names != nullptr && names[code] != nullptr ? GlyphNameToUnicode(names[code])
                                                               : 0;
            }
        }
        return out;
    }();
    return tables[static_cast<size_t>(which)];
}

// The widths (1/1000 units, -1 where the font has no such glyph) of a
// predefined encoding's names in one of the 14 built-in fonts, looked up
// once per process and pair.
const std::array<int32_t, 256>& PredefinedEncodingWidths(const CBuiltinFont& font,
                                                         EStandardEncoding which) {
    static std::mutex mutex;
    static std::map<std::pair<const CBuiltinFont*, int>, std::unique_ptr<std::array<int32_t, 256>>>
        cache;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& entry = cache[{&font, static_cast<int>(which)}];
    if (entry == nullptr) {
        auto widths = std::make_unique<std::array<int32_t, 256>>();
        const char* const* names = GetStandardEncoding(which);
        for (int code = 0; code < 256; ++code) {
            int width = 0;
            (*widths)[static_cast<size_t>(code)] =
                names != nullptr && font.GetWidth(names[code], &width) ? width : -1;
        }
        entry = std::move(widths);
    }
    return *entry;
}

}  // namespace

void CPdf8BitFont::SetOwnedName(int code, const std::string& name) {
    const size_t index = static_cast<size_t>(code);
    m_ownedNames[index] = name;
    m_encoding[index] = m_ownedNames[index].c_str();
    m_encodingOwned[index] = true;
}

CPdf8BitFont::CPdf8BitFont(IPdfObjectResolver* document, const std::string& resourceName,
                           const CPdfIndirectRef& ref, EPdfFontType type,
                           const std::string& baseFontName, CPdfDictionary& dict)
    : CPdfFont(document, resourceName, ref, type, baseFontName) {
    // 1. The standard-14 alias table, then the built-in font table.
    if (!m_baseFontName.empty()) {
        if (const char* alias = FindStandardFontAlias(m_baseFontName)) {
            m_baseFontName = alias;
        }
    }
    const CBuiltinFont* builtin = FindBuiltinFont(m_baseFontName);
    if (builtin != nullptr) {
        m_ascent = builtin->ascent * 0.001;
        m_descent = builtin->descent * 0.001;
        for (size_t i = 0; i < 4; ++i) {
            m_fontBBox[i] = builtin->bbox[i] * 0.001;
        }
    }

    // 2.
    ReadFontDescriptor(dict);

    // 3. /FontMatrix (up to six numbers); Type 3 keeps its glyph procedures.
    if (const auto* matrix = LookupResolved<CPdfArray>(m_document, dict, "FontMatrix")) {
        for (int i = 0; i < 6 && i < matrix->GetCount(); ++i) {
            double value = 0;
            if (GetNumber(m_document, matrix->GetAt(i), &value)) {
                m_fontMatrix[static_cast<size_t>(i)] = value;
            }
        }
    }
    if (m_type == kFontType3) {
        if (const auto* box = LookupResolved<CPdfArray>(m_document, dict, "FontBBox")) {
            std::array<double, 4> values{};
            bool complete = box->GetCount() >= 4;
            for (int i = 0; complete && i < 4; ++i) {
                complete = GetNumber(m_document, box->GetAt(i), &values[static_cast<size_t>(i)]);
            }
            if (complete) {
                m_fontBBox = values;
            }
        }
        m_charProcs = LookupResolved<CPdfDictionary>(m_document, dict, "CharProcs");
        m_resources = LookupResolved<CPdfDictionary>(m_document, dict, "Resources");
    }

    // 4. Base encoding: /Encoding's name or its dictionary's /BaseEncoding.
    const char* const* base = nullptr;
    IPdfObject* encodingValue = ResolveObject(m_document, dict.Get("Encoding"));
    auto* encodingDict = dynamic_cast<CPdfDictionary*>(encodingValue);
    std::string encodingName;
    bool named = false;
    if (const auto* name = dynamic_cast<const CPdfName*>(encodingValue)) {
        encodingName = name->GetBytes();
        named = true;
    } else if (encodingDict != nullptr) {
        named = LookupName(m_document, *encodingDict, "BaseEncoding", &encodingName);
    }
    m_hasEncoding = encodingValue != nullptr;
    EStandardEncoding which = kEncStandardEncoding;
    // The predefined encoding whose names the entries not set otherwise
    // point to (a compact program's gaps come from Standard).
    EStandardEncoding baseWhich = kEncStandardEncoding;
    if (named && FindNamedEncoding(encodingName, &which)) {
        base = GetStandardEncoding(which);
        baseWhich = which;
        m_baseEncodingName = encodingName;
        m_usesMacRoman = which == kEncMacRomanEncoding;
    }

    // 5. The built-in encoding of an embedded Type 1 or compact program.
    std::unique_ptr<CFoFiBase> program;
    std::vector<unsigned char> programBytes;
    if ((m_type == kFontType1 || m_type == kFontType1C) && m_embObjNum >= 0) {
        programBytes = ReadEmbFontFile();
        if (m_type == kFontType1) {
            program = std::make_unique<CFoFiType1>(programBytes.data(), programBytes.size());
        } else {
            program = std::make_unique<CFoFiType1C>(programBytes.data(), programBytes.size());
        }
        program->Parse();
        if (!program->GetName().empty()) {
            m_embeddedFontName = program->GetName();
        }
        if (base == nullptr && program->HasEncoding()) {
            m_encodingFromProgram = true;
            m_hasEncoding = true;
        }
    }

    // 6. Still none: the built-in font's, WinAnsi for TrueType, else Standard.
    if (base == nullptr && !m_encodingFromProgram) {
        if (builtin != nullptr) {
            baseWhich = builtin->defaultEncoding;
        } else if (m_type == kFontTrueType) {
            baseWhich = kEncWinAnsiEncoding;
        } else {
            baseWhich = kEncStandardEncoding;
        }
        base = GetStandardEncoding(baseWhich);
    }

    // 7. The 256 entries: shared pointers into a static table, or owned copies
    // of the program's names (a compact program's gaps filled from Standard).
    if (m_encodingFromProgram) {
        const char* const* standard = GetStandardEncoding(kEncStandardEncoding);
        const auto& names = program->GetEncoding();
        for (int code = 0; code < 256; ++code) {
            const std::string& name = names[static_cast<size_t>(code)];
            if (!name.empty()) {
                SetOwnedName(code, name);
            } else if (m_type == kFontType1C) {
                m_encoding[code] = standard[code];
            }
        }
    } else {
        for (int code = 0; code < 256; ++code) {
            m_encoding[code] = base[code];
        }
    }

    // 8. /Differences: numbers set the code, names fill from it on. Codes
    // outside 0-255 store nothing but still advance.
    if (encodingDict != nullptr) {
        if (const auto* differences =
                LookupResolved<CPdfArray>(m_document, *encodingDict, "Differences")) {
            int64_t code = 0;
            for (int i = 0; i < differences->GetCount(); ++i) {
                IPdfObject* element = ResolveObject(m_document, differences->GetAt(i));
                if (const auto* number = dynamic_cast<const CPdfNumeric*>(element)) {
                    code = ClampToInt64(number->GetNumber());
                } else if (const auto* name = dynamic_cast<const CPdfName*>(element)) {
                    if (code >= 0 && code <= 255) {
                        SetOwnedName(static_cast<int>(code), name->GetBytes());
                    }
                    ++code;
                } else {
                    throw PdfExcpt(kLocation, "Wrong type in font encoding resource differences");
                }
            }
        }
    }

    // 9. To-Unicode from the glyph names, then /ToUnicode overriding. An
    // entry that is still the predefined encoding's own name (the very same
    // pointer) takes that name's value from the table made once.
    const char* const* predefined = GetStandardEncoding(baseWhich);
    const std::array<uint32_t, 256>& predefinedUnicode = PredefinedEncodingUnicode(baseWhich);
    const auto isPredefined = [&](int code) {
        return predefined != nullptr && m_encoding[code] == predefined[code];
    };
    for (int code = 0; code < 256; ++code) {
        if (m_encoding[code] != nullptr) {
            m_toUnicode.SetSingle(static_cast<uint32_t>(code),
                                  isPredefined(code) ? predefinedUnicode[static_cast<size_t>(code)]
                                                     : GlyphNameToUnicode(m_encoding[code]));
        }
    }
    if (auto* toUnicode = LookupResolved<CPdfStream>(m_document, dict, "ToUnicode")) {
        DecodeStream(*toUnicode);
        const int length = toUnicode->GetDataLength();
        m_toUnicode.ParseCMap1(toUnicode->GetData(), length > 0 ? static_cast<size_t>(length) : 0,
                               8);
    }

    // 10. Widths.
    for (double& width : m_widths) {
        width = Finite(m_missingWidth * 0.001);
    }
    double number = 0;
    int firstChar = 0;
    if (LookupNumber(m_document, dict, "FirstChar", &number)) {
        firstChar = ClampToInt(number);
        if (firstChar < 0 || firstChar > 255) {
            firstChar = 0;
        }
    }
    int lastChar = 255;
    if (LookupNumber(m_document, dict, "LastChar", &number)) {
        lastChar = ClampToInt(number);
        if (lastChar < 0 || lastChar > 255) {
            lastChar = 255;
        }
    }
    const double factor = m_type == kFontType3 ? m_fontMatrix[0] : 0.001;
    if (const auto* widths = LookupResolved<CPdfArray>(m_document, dict, "Widths")) {
        m_fixedWidth = true;
        if (lastChar - firstChar + 1 > widths->GetCount()) {
            lastChar = firstChar + widths->GetCount() - 1;
        }
        for (int code = firstChar; code <= lastChar; ++code) {
            double value = 0;
            GetNumber(m_document, widths->GetAt(code - firstChar), &value);
            m_widths[code] = Finite(value * factor);
            if (m_widths[code] != m_widths[firstChar]) {
                m_fixedWidth = false;
            }
        }
        // A /Widths array lists the glyphs the document gives this font (a
        // subset font holds no others): a code outside it, or given no width,
        // draws nothing, whatever the encoding names for it.
        for (int code = 0; code < 256; ++code) {
            m_drawable[static_cast<size_t>(code)] =
                code >= firstChar && code <= lastChar && m_widths[code] != 0;
        }
    } else {
        const CBuiltinFont* metrics =
            builtin != nullptr ? builtin : FindBuiltinFont(SubstituteFontName(m_flags));
        if (metrics != nullptr) {
            int width = 0;
            if (metrics->GetWidth("space", &width)) {
                m_widths[32] = width * 0.001;
            }
            const std::array<int32_t, 256>& predefinedWidths =
                PredefinedEncodingWidths(*metrics, baseWhich);
            for (int code = 0; code < 256; ++code) {
                if (isPredefined(code)) {
                    const int32_t known = predefinedWidths[static_cast<size_t>(code)];
                    if (known >= 0) {
                        m_widths[code] = known * 0.001;
                    }
                } else if (metrics->GetWidth(m_encoding[code], &width)) {
                    m_widths[code] = width * 0.001;
                }
            }
        }
    }

    // 11.
    m_ok = true;
}

int CPdf8BitFont::GetNextChar(const unsigned char* bytes, int length, uint32_t* code,
                              PdfUnicode* unicode, int unicodeSize, int* unicodeCount, double* dx,
                              double* dy, double* ox, double* oy) const {
    *code = 0;
    *unicodeCount = 0;
    *dx = *dy = *ox = *oy = 0;
    if (length <= 0) {
        return 0;
    }
    *code = bytes[0];
    *unicodeCount = m_toUnicode.MapToUnicode(*code, unicode, unicodeSize);
    *dx = m_widths[*code];
    return 1;
}

bool CPdf8BitFont::MapUnicodeToCode(const PdfUnicode* unicode, int count, uint32_t* code) const {
    // Only codes the font can draw: a replacement written with any other code
    // would show nothing (or the wrong glyph) where the user's value belongs.
    return m_toUnicode.MapUnicodeToCode(
        unicode, count, code,
        [](const void* context, uint32_t candidate) {
            const auto* font = static_cast<const CPdf8BitFont*>(context);
            return candidate < 256 && font->m_drawable[candidate];
        },
        this);
}

double CPdf8BitFont::GetWidth(uint32_t code) const { return code < 256 ? m_widths[code] : 0.0; }

const char* CPdf8BitFont::GetCharName(uint32_t code) const {
    return code < 256 ? m_encoding[code] : nullptr;
}
