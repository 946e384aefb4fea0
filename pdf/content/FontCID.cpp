// CPdfCIDFont: Type 0 fonts (ISO 32000-1 9.7) with the Identity CMaps: two
// bytes per code, the code is the CID; widths from /W and /DW.
#include <algorithm>
#include <cstdio>

#include "pdf/content/Font.h"
#include "pdf/content/FontInternal.h"

using namespace font_internal;

namespace {

constexpr const char* kLocation = "CPdfCIDFont";

[[noreturn]] void Fail(const char* message) { throw PdfExcpt(kLocation, message); }

// A CID of a /W or /W2 array.
int64_t CidAt(IPdfObjectResolver* resolver, const CPdfArray& array, int index,
              const char* message) {
    double value = 0;
    if (index >= array.GetCount() || !GetNumber(resolver, array.GetAt(index), &value)) {
        Fail(message);
    }
    return ClampToInt64(value);
}

double NumberAt(IPdfObjectResolver* resolver, const CPdfArray& array, int index,
                const char* message) {
    double value = 0;
    if (index >= array.GetCount() || !GetNumber(resolver, array.GetAt(index), &value)) {
        Fail(message);
    }
    return value;
}

}  // namespace

CPdfCIDFont::CPdfCIDFont(IPdfObjectResolver* document, const std::string& resourceName,
                         const CPdfIndirectRef& ref, const std::string& baseFontName,
                         CPdfDictionary& dict)
    : CPdfFont(document, resourceName, ref, kFontUnknown, baseFontName) {
    // 1. The descendant font.
    const auto* descendants = LookupResolved<CPdfArray>(m_document, dict, "DescendantFonts");
    if (descendants == nullptr) {
        Fail("Missing DescendantFonts entry in type 0 font");
    }
    CPdfDictionary* descendant =
        descendants->GetCount() > 0 ? ResolveAs<CPdfDictionary>(m_document, descendants->GetAt(0))
                                    : nullptr;
    if (descendant == nullptr) {
        Fail("Bad descendant font in type 0 font");
    }

    // 2.
    std::string subtype;
    if (!LookupName(m_document, *descendant, "Subtype", &subtype)) {
        Fail("Missing Subtype entry in type 0 descendant font");
    }
    if (subtype == "CIDFontType0") {
        m_type = kFontCIDType0;
    } else if (subtype == "CIDFontType2") {
        m_type = kFontCIDType2;
    } else {
        Fail("Unknown type 0 descendant font type");
    }

    // 3.
    ReadFontDescriptor(*descendant);

    // 4. The character collection.
    const auto* systemInfo = LookupResolved<CPdfDictionary>(m_document, *descendant, "CIDSystemInfo");
    if (systemInfo == nullptr) {
        Fail("Missing CIDSystemInfo dictionary in type 0 descendant font");
    }
    const auto* registry = LookupResolved<CPdfString>(m_document, *systemInfo, "Registry");
    const auto* ordering = LookupResolved<CPdfString>(m_document, *systemInfo, "Ordering");
    if (registry == nullptr || ordering == nullptr) {
        Fail("Invalid CIDSystemInfo dictionary in type 0 descendant font");
    }
    m_collection = registry->GetBytes() + "-" + ordering->GetBytes();

    // 5. To-Unicode: only /ToUnicode (no collection mapping files exist).
    if (auto* toUnicode = LookupResolved<CPdfStream>(m_document, dict, "ToUnicode")) {
        DecodeStream(*toUnicode);
        const int length = toUnicode->GetDataLength();
        m_toUnicode.ParseCMap1(toUnicode->GetData(), length > 0 ? static_cast<size_t>(length) : 0,
                               16);
    } else if (m_collection != "Adobe-Identity" && m_collection != "Adobe-UCS") {
        Fail("Unknown character collection");
    }

    // 6. The CMap: only the Identity CMaps can be had.
    std::string cmapName;
    if (!LookupName(m_document, dict, "Encoding", &cmapName)) {
        Fail("Missing or invalid Encoding entry in Type 0 font");
    }
    if (cmapName == "Identity" || cmapName == "Identity-H") {
        m_cmap = kCMapIdentityH;
    } else if (cmapName == "Identity-V") {
        m_cmap = kCMapIdentityV;
    } else {
        std::string message = "Couldn't find '";
        message += cmapName;
        message += "' CMap file for '";
        message += m_collection;
        message += "' collection";
        throw PdfExcpt("CMap::parse", message);
    }

    // 7. CIDFontType2: the CID-to-glyph map, 16-bit big-endian ids. An absent
    // entry means Identity (ISO 32000-1 Table 117).
    if (m_type == kFontCIDType2) {
        IPdfObject* map = ResolveObject(m_document, descendant->Get("CIDToGIDMap"));
        if (auto* stream = dynamic_cast<CPdfStream*>(map)) {
            DecodeStream(*stream);
            const unsigned char* data = stream->GetData();
            const size_t count =
                stream->GetDataLength() > 0 ? static_cast<size_t>(stream->GetDataLength()) / 2 : 0;
            m_cidToGid.resize(count);
            for (size_t i = 0; i < count; ++i) {
                m_cidToGid[i] = static_cast<uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
            }
        } else if (map != nullptr) {
            const auto* name = dynamic_cast<const CPdfName*>(map);
            if (name == nullptr || name->GetBytes() != "Identity") {
                Fail("Invalid CIDToGIDMap entry in CID font");
            }
        }
    }

    // 8, 9.
    ReadWidths(*descendant);
    ReadVerticalMetrics(*descendant);

    // 10.
    m_ok = true;
}

void CPdfCIDFont::ReadWidths(const CPdfDictionary& descendant) {
    static const char* const kBad = "Bad widths array in type 0 font";
    double number = 0;
    if (LookupNumber(m_document, descendant, "DW", &number)) {
        m_defaultWidth = number * 0.001;
    }
    const auto* widths = LookupResolved<CPdfArray>(m_document, descendant, "W");
    if (widths == nullptr) {
        return;
    }
    // "c [w1 w2 ...]" gives consecutive CIDs from c; "c1 c2 w" one range.
    // Every range comes from array elements already in memory, so their
    // number is bounded by the array's size.
    int i = 0;
    while (i < widths->GetCount()) {
        const int64_t first = CidAt(m_document, *widths, i, kBad);
        if (i + 1 >= widths->GetCount()) {
            Fail(kBad);
        }
        if (const auto* list = ResolveAs<CPdfArray>(m_document, widths->GetAt(i + 1))) {
            for (int j = 0; j < list->GetCount(); ++j) {
                const double width = NumberAt(m_document, *list, j, kBad) * 0.001;
                m_widths.push_back(CWidthRange{first + j, first + j, Finite(width)});
            }
            i += 2;
        } else {
            const int64_t last = CidAt(m_document, *widths, i + 1, kBad);
            const double width = NumberAt(m_document, *widths, i + 2, kBad) * 0.001;
            m_widths.push_back(CWidthRange{first, last, Finite(width)});
            i += 3;
        }
    }
    std::stable_sort(m_widths.begin(), m_widths.end(),
                     [](const CWidthRange& a, const CWidthRange& b) { return a.first < b.first; });
}

void CPdfCIDFont::ReadVerticalMetrics(const CPdfDictionary& descendant) {
    static const char* const kBad = "Bad widths (W2) array in type 0 font";
    // /DW2 [vy h]; a shorter array is ignored.
    if (const auto* dw2 = LookupResolved<CPdfArray>(m_document, descendant, "DW2")) {
        double vy = 0;
        double h = 0;
        if (dw2->GetCount() >= 2 && GetNumber(m_document, dw2->GetAt(0), &vy) &&
            GetNumber(m_document, dw2->GetAt(1), &h)) {
            m_defaultVOrigin = vy * 0.001;
            m_defaultHeight = h * 0.001;
        }
    }
    const auto* w2 = LookupResolved<CPdfArray>(m_document, descendant, "W2");
    if (w2 == nullptr) {
        return;
    }
    // "c [h1 vx1 vy1 h2 ...]" or "c1 c2 h vx vy".
    int i = 0;
    while (i < w2->GetCount()) {
        const int64_t first = CidAt(m_document, *w2, i, kBad);
        if (i + 1 >= w2->GetCount()) {
            Fail(kBad);
        }
        if (const auto* list = ResolveAs<CPdfArray>(m_document, w2->GetAt(i + 1))) {
            if (list->GetCount() % 3 != 0) {
                Fail(kBad);
            }
            for (int j = 0; j < list->GetCount(); j += 3) {
                const int64_t cid = first + j / 3;
                m_vertical.push_back(CVerticalRange{
                    cid, cid, Finite(NumberAt(m_document, *list, j, kBad) * 0.001),
                    Finite(NumberAt(m_document, *list, j + 1, kBad) * 0.001),
                    Finite(NumberAt(m_document, *list, j + 2, kBad) * 0.001)});
            }
            i += 2;
        } else {
            const int64_t last = CidAt(m_document, *w2, i + 1, kBad);
            m_vertical.push_back(CVerticalRange{
                first, last, Finite(NumberAt(m_document, *w2, i + 2, kBad) * 0.001),
                Finite(NumberAt(m_document, *w2, i + 3, kBad) * 0.001),
                Finite(NumberAt(m_document, *w2, i + 4, kBad) * 0.001)});
            i += 5;
        }
    }
    std::stable_sort(m_vertical.begin(), m_vertical.end(),
                     [](const CVerticalRange& a, const CVerticalRange& b) { return a.first < b.first; });
}

double CPdfCIDFont::GetCIDWidth(uint32_t cid) const {
    // The last range starting at or before cid; it counts only if it reaches cid.
    const int64_t key = cid;
    auto after = std::upper_bound(m_widths.begin(), m_widths.end(), key,
                                  [](int64_t value, const CWidthRange& range) { return value < range.first; });
    if (after == m_widths.begin()) {
        return m_defaultWidth;
    }
    const CWidthRange& range = *(after - 1);
    return key <= range.last ? range.width : m_defaultWidth;
}

int CPdfCIDFont::GetNextChar(const unsigned char* bytes, int length, uint32_t* code,
                             PdfUnicode* unicode, int unicodeSize, int* unicodeCount, double* dx,
                             double* dy, double* ox, double* oy) const {
    *code = 0;
    *unicodeCount = 0;
    *dx = *dy = *ox = *oy = 0;
    if (length <= 0) {
        return 0;
    }
    if (m_cmap == kCMapNone) {
        return 1;
    }
    int used = 2;
    uint32_t value = static_cast<uint32_t>(bytes[0]) << 8;
    if (length >= 2) {
        value |= bytes[1];
    } else {
        used = 1;  // a lone last byte: the high byte of a code padded with 0
    }
    *code = value;
    *unicodeCount = m_toUnicode.MapToUnicode(value, unicode, unicodeSize);
    *dx = GetCIDWidth(value);
    return used;
}

bool CPdfCIDFont::MapUnicodeToCode(const PdfUnicode* unicode, int count, uint32_t* code) const {
    if (m_cmap == kCMapNone) {
        *code = 0;
        return false;
    }
    return m_toUnicode.MapUnicodeToCode(unicode, count, code);
}
