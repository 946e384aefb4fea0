// Look-ups in the tables of the 14 standard fonts: the fonts themselves, the
// names producers use for them, and the substitutes for unembedded fonts
// without widths.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "pdf/content/FontData.h"

namespace {

struct CAlias {
    const char* alias;
    const char* baseFont;
};

// Sorted byte-wise by alias (std::strcmp order) for binary search.
const CAlias kAliases[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
};

// Indexed by (fixed pitch ? 0 : serif ? 8 : 4) + (force bold ? 2 : 0) + (italic ? 1 : 0).
const char* const kSubstitutes[12] = {
    "Courier",   "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
    "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Italic",    "Times-Bold",     "Times-BoldItalic",
};

bool Less(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

}  // namespace

bool CBuiltinFont::GetWidth(const char* glyph, int* width) const {
    if (glyph == nullptr) {
        return false;
    }
    const char* const* end = glyphNames + glyphCount;
    const char* const* found = std::lower_bound(glyphNames, end, glyph, Less);
    if (found == end || std::strcmp(*found, glyph) != 0) {
        return false;
    }
    const uint16_t value = widths[found - glyphNames];
    if (value == 0xFFFF) {
        return false;
    }
    *width = value;
    return true;
}

const CBuiltinFont* FindBuiltinFont(const std::string& name) {
    // A name with a NUL byte matches nothing (c_str would cut it).
    if (name.find('\0') != std::string::npos) {
        return nullptr;
    }
    const CBuiltinFont* end = kBuiltinFonts + kBuiltinFontCount;
    const CBuiltinFont* found = std::lower_bound(
        kBuiltinFonts, end, name.c_str(),
        [](const CBuiltinFont& font, const char* key) { return Less(font.name, key); });
    if (found == end || name != found->name) {
        return nullptr;
    }
    return found;
}

const char* FindStandardFontAlias(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        return nullptr;
    }
    const CAlias* end = std::end(kAliases);
    const CAlias* found =
        std::lower_bound(std::begin(kAliases), end, name.c_str(),
                         [](const CAlias& row, const char* key) { return Less(row.alias, key); });
    if (found == end || name != found->alias) {
        return nullptr;
    }
    return found->baseFont;
}

int StandardFontAliasCount() { return static_cast<int>(std::size(kAliases)); }

void GetStandardFontAlias(int index, const char** alias, const char** baseFont) {
    const CAlias& row = kAliases[index];
    *alias = row.alias;
    *baseFont = row.baseFont;
}

const char* SubstituteFontName(int flags) {
    const bool fixedPitch = (flags & (1 << 0)) != 0;
    const bool serif = (flags & (1 << 1)) != 0;
    const bool italic = (flags & (1 << 6)) != 0;
    const bool forceBold = (flags & (1 << 18)) != 0;
    const int index = (fixedPitch ? 0 : serif ? 8 : 4) + (forceBold ? 2 : 0) + (italic ? 1 : 0);
    return kSubstitutes[index];
}
