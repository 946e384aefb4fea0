// The compiled-in font tables against the published values they were
// transcribed from (Adobe Glyph List, ISO 32000-1 Annex D, the Core14 AFM
// files, Adobe Technical Note #5176).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "pdf/content/FontData.h"

namespace {

TEST(GlyphList, NamesToUnicode) {
    struct Case {
        const char* name;
        uint32_t want;
    };
    const Case cases[] = {
        {"A", 0x41},          {"quoteright", 0x2019}, {"quotesingle", 0x27}, {"Euro", 0x20AC},
        {"fi", 0xFB01},       {"afii10017", 0x410},   {"space", 0x20},       {"nbspace", 0xA0},
        {"zero", 0x30},       {"alpha", 0x3B1},       {"uni0041", 0},        {"Aacute", 0xC1},
        {"!", 0x21},          {"&", 0x26},            {"0", 0x30},           {"9", 0x39},
        {"\"", 0},            {"a", 0x61},            {"zukatakana", 0x30BA}, {"", 0},
        {"notaglyphname", 0}, {"Zz", 0},               {"AE", 0xC6},          {"AEx", 0},
        {"Asmall", 0xF761},   {"Aacutesmall", 0xF7E1}, {"\xC3\xA9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GlyphNameToUnicode(c.name), c.want);
    }
    EXPECT_EQ(GlyphNameToUnicode(nullptr), 0u);
    EXPECT_GT(GlyphListSize(), 4000);
}

TEST(StandardEncodings, AnnexDEntries) {
    struct Case {
        EStandardEncoding encoding;
        int code;
        const char* want;  // null: unused code
    };
    const Case cases[] = {
        {kEncStandardEncoding, 0x27, "quoteright"},  {kEncStandardEncoding, 0x60, "quoteleft"},
        {kEncStandardEncoding, 0xA4, "fraction"},    {kEncStandardEncoding, 0xE1, "AE"},
        {kEncStandardEncoding, 0x80, nullptr},       {kEncStandardEncoding, 0x1F, nullptr},
        {kEncWinAnsiEncoding, 0x27, "quotesingle"},  {kEncWinAnsiEncoding, 0x80, "Euro"},
        {kEncWinAnsiEncoding, 0x81, "bullet"},       {kEncWinAnsiEncoding, 0xA0, "space"},
        {kEncWinAnsiEncoding, 0xAD, "hyphen"},       {kEncWinAnsiEncoding, 0xFF, "ydieresis"},
        {kEncMacRomanEncoding, 0x80, "Adieresis"},   {kEncMacRomanEncoding, 0xCA, "space"},
        {kEncMacRomanEncoding, 0xDB, "currency"},    {kEncMacRomanEncoding, 0xF0, nullptr},
        {kEncMacExpertEncoding, 0x21, "exclamsmall"}, {kEncMacExpertEncoding, 0x61, "Asmall"},
        {kEncCffExpertEncoding, 0x21, "exclamsmall"}, {kEncCffExpertEncoding, 0xAC, "Dotaccentsmall"},
        {kEncCffExpertEncoding, 0xAF, "Macronsmall"}, {kEncCffExpertEncoding, 0xFF, "Ydieresissmall"},
        {kEncSymbol, 0x61, "alpha"},                 {kEncSymbol, 0x22, "universal"},
        {kEncSymbol, 0xF0, nullptr},                 {kEncZapfDingbats, 0x21, "a1"},
        {kEncZapfDingbats, 0xFE, "a191"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " code " << c.code);
        const char* got = GetStandardEncoding(c.encoding)[c.code];
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.want);
        }
    }
}

TEST(StandardEncodings, LowCodesUnusedAndNamesKnown) {
    for (int which = kEncMacRomanEncoding; which <= kEncZapfDingbats; ++which) {
        const char* const* table = GetStandardEncoding(static_cast<EStandardEncoding>(which));
        for (int code = 0; code < 32; ++code) {
            EXPECT_EQ(table[code], nullptr) << which << " " << code;
        }
    }
    // Every Latin text encoding names glyphs of the glyph list.
    for (EStandardEncoding which : {kEncStandardEncoding, kEncWinAnsiEncoding, kEncMacRomanEncoding}) {
        const char* const* table = GetStandardEncoding(which);
        for (int code = 32; code < 256; ++code) {
            if (table[code] != nullptr) {
                EXPECT_NE(GlyphNameToUnicode(table[code]), 0u) << table[code];
            }
        }
    }
}

TEST(BuiltinFonts, MetricsOfTheFourteen) {
    struct Case {
        const char* font;
        int ascent;
        int descent;
        int bbox0;
        int bbox3;
        EStandardEncoding encoding;
        const char* glyph;
        int width;
        int glyphCount;
    };
    const Case cases[] = {
        {"Courier", 629, -157, -23, 805, kEncStandard, "A", 600, 315},
        {"Courier-Bold", 629, -157, -113, 801, kEncStandard, "Euro", 600, 315},
        {"Courier-BoldOblique", 629, -157, -57, 801, kEncStandard, "space", 600, 315},
        {"Courier-Oblique", 629, -157, -27, 805, kEncStandard, "z", 600, 315},
        {"Helvetica", 718, -207, -166, 931, kEncStandard, "A", 667, 315},
        {"Helvetica-Bold", 718, -207, -170, 962, kEncStandard, "A", 722, 315},
        {"Helvetica-BoldOblique", 718, -207, -174, 962, kEncStandard, "i", 278, 315},
        {"Helvetica-Oblique", 718, -207, -170, 931, kEncStandard, "W", 944, 315},
        {"Symbol", 1010, -293, -180, 1010, kEncSymbol, "alpha", 631, 190},
        {"Times-Bold", 683, -217, -168, 935, kEncStandard, "A", 722, 315},
        {"Times-BoldItalic", 683, -217, -200, 921, kEncStandard, "A", 667, 315},
        {"Times-Italic", 683, -217, -169, 883, kEncStandard, "A", 611, 315},
        {"Times-Roman", 683, -217, -168, 898, kEncStandard, "space", 250, 315},
        {"ZapfDingbats", 820, -143, -1, 820, kEncZapfDingbats, "a1", 974, 202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const CBuiltinFont* font = FindBuiltinFont(c.font);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->ascent, c.ascent);
        EXPECT_EQ(font->descent, c.descent);
        EXPECT_EQ(font->bbox[0], c.bbox0);
        EXPECT_EQ(font->bbox[3], c.bbox3);
        EXPECT_EQ(font->defaultEncoding, c.encoding);
        int width = 0;
        EXPECT_TRUE(font->GetWidth(c.glyph, &width));
        EXPECT_EQ(width, c.width);
        int glyphs = 0;
        for (int i = 0; i < font->glyphCount; ++i) {
            glyphs += font->widths[i] != 0xFFFF ? 1 : 0;
        }
        EXPECT_EQ(glyphs, c.glyphCount);
        EXPECT_FALSE(font->GetWidth("notaglyph", &width));
        EXPECT_FALSE(font->GetWidth(nullptr, &width));
    }
    EXPECT_EQ(FindBuiltinFont("Helvetica-Narrow"), nullptr);
    EXPECT_EQ(FindBuiltinFont("helvetica"), nullptr);
    EXPECT_EQ(FindBuiltinFont(std::string("Helvetica\0", 10)), nullptr);
    EXPECT_EQ(FindBuiltinFont(""), nullptr);
}

TEST(BuiltinFonts, SymbolFontsLackLatinGlyphs) {
    int width = 0;
    EXPECT_FALSE(FindBuiltinFont("Symbol")->GetWidth("A", &width));
    EXPECT_TRUE(FindBuiltinFont("Symbol")->GetWidth("Alpha", &width));
    EXPECT_FALSE(FindBuiltinFont("Helvetica")->GetWidth("alpha", &width));
}

TEST(StandardFontAliases, TableIsSortedAndComplete) {
    ASSERT_EQ(StandardFontAliasCount(), 51);
    std::set<std::string> bases;
    const char* previous = "";
    for (int i = 0; i < StandardFontAliasCount(); ++i) {
        const char* alias = nullptr;
        const char* base = nullptr;
        GetStandardFontAlias(i, &alias, &base);
        EXPECT_LT(std::strcmp(previous, alias), 0) << alias;
        EXPECT_NE(FindBuiltinFont(base), nullptr) << base;
        EXPECT_STREQ(FindStandardFontAlias(alias), base);
        bases.insert(base);
        previous = alias;
    }
    EXPECT_EQ(bases.size(), 13u);  // every standard font but ZapfDingbats
}

TEST(StandardFontAliases, ExactMatchOnly) {
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"Arial,Bold", "Helvetica-Bold"}, {"ArialMT", "Helvetica"},
        {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"}, {"CourierNew", "Courier"},
        {"Symbol,Italic", "Symbol"}, {"arial", nullptr}, {"Arial,bold", nullptr},
        {"Helvetica", nullptr}, {"ABCDEF+Arial", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* got = FindStandardFontAlias(c.name);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_STREQ(got, c.want);
        }
    }
}

TEST(SubstituteFonts, ChosenByDescriptorFlags) {
    struct Case {
        int flags;
        const char* want;
    };
    const int kFixed = 1;
    const int kSerif = 2;
    const int kSymbolic = 4;
    const int kItalic = 64;
    const int kForceBold = 1 << 18;
    const Case cases[] = {
        {0, "Helvetica"},
        {kSymbolic, "Helvetica"},
        {kSerif, "Times-Roman"},
        {kSerif | kItalic, "Times-Italic"},
        {kSerif | kForceBold, "Times-Bold"},
        {kSerif | kForceBold | kItalic, "Times-BoldItalic"},
        {kFixed, "Courier"},
        {kFixed | kSerif, "Courier"},
        {kFixed | kItalic | kForceBold, "Courier-BoldOblique"},
        {kItalic, "Helvetica-Oblique"},
        {kForceBold, "Helvetica-Bold"},
        {-1, "Courier-BoldOblique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_STREQ(SubstituteFontName(c.flags), c.want);
    }
}

TEST(CffTables, StandardStringsAndCharsets) {
    EXPECT_STREQ(CffStandardString(0), ".notdef");
    EXPECT_STREQ(CffStandardString(1), "space");
    EXPECT_STREQ(CffStandardString(34), "A");
    EXPECT_STREQ(CffStandardString(390), "Semibold");
    EXPECT_EQ(CffStandardString(391), nullptr);
    EXPECT_EQ(CffStandardString(-1), nullptr);
    int count = 0;
    const uint16_t* expert = CffPredefinedCharset(1, &count);
    ASSERT_EQ(count, 166);
    EXPECT_EQ(expert[2], 229);
    EXPECT_EQ(expert[165], 378);
    const uint16_t* subset = CffPredefinedCharset(2, &count);
    ASSERT_EQ(count, 87);
    EXPECT_EQ(subset[86], 346);
    EXPECT_EQ(CffPredefinedCharset(0, &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace
