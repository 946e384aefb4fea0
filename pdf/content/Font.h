// Fonts of page content (ISO 32000-1 9.5-9.10): for every code of a shown
// string its Unicode text and advance width, and the reverse (the code a
// font uses for given text) for replacement. Nothing is rendered.
//
// CPdfFont is the base; CPdf8BitFont covers the simple fonts (Type 1, Type 1C,
// Type 3, TrueType), CPdfCIDFont the Type 0 fonts with the Identity CMaps.
// CPdfFontCollection builds one font per entry of a /Font resource dictionary.
//
// Fonts borrow the document's objects (through IPdfObjectResolver) while they
// are constructed and keep only their own copies afterwards, except the
// Type 3 /CharProcs and /Resources dictionaries, which stay the document's.
// Construction errors are PdfExcpt with the locations "CPdf8BitFont",
// "CPdfCIDFont", "CPdfFont::ReadFontDescriptor", "CPdfFont::ReadEmbFontFile",
// "CMap::parse" and "CCharCodeToUnicode::ParseCMap1".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/CharCodeToUnicode.h"
#include "pdf/content/ObjectResolver.h"
#include "pdf/objects/PdfObjects.h"

enum EPdfFontType {
    kFontUnknown = 0,
    kFontType1 = 1,
    kFontType1C = 2,
    kFontType3 = 3,
    kFontTrueType = 4,
    kFontCIDType0 = 5,
    kFontCIDType0C = 6,
    kFontCIDType2 = 7,
};

class CPdfFont {
public:
    virtual ~CPdfFont();
    CPdfFont(const CPdfFont&) = delete;
    CPdfFont& operator=(const CPdfFont&) = delete;

    // The font factory: builds the font of `dict` by its /Subtype ("Type1",
    // "MMType1", "Type1C", "Type3", "TrueType", "Type0"; anything else an
    // unknown simple font). Throws PdfExcpt on construction errors; the
    // result may still not be IsOk().
    static std::unique_ptr<CPdfFont> Create(IPdfObjectResolver* document,
                                            const std::string& resourceName,
                                            const CPdfIndirectRef& ref, CPdfDictionary& dict);

    virtual bool IsCIDFont() const = 0;
    // Only horizontal writing is tracked.
    virtual int GetWMode() const { return 0; }
    // Decodes the code at `bytes` (`length` bytes remain, never read beyond):
    // its code, up to `unicodeSize` Unicode values (`*unicodeCount` tells how
    // many the code has), its advance (dx, dy) and origin (ox, oy) in text
    // space units per unit of font size. Returns the bytes consumed, 0 when
    // `length` is 0. 8-bit fonts take one byte; CID fonts with a CMap two
    // (a lone last byte is taken as the high byte of a code padded with 0).
    virtual int GetNextChar(const unsigned char* bytes, int length, uint32_t* code,
                            PdfUnicode* unicode, int unicodeSize, int* unicodeCount, double* dx,
                            double* dy, double* ox, double* oy) const = 0;
    // The code whose text begins with unicode[0] (see CCharCodeToUnicode);
    // false, with code 0, when the font has none. A simple font with a
    // /Widths array offers only the codes that array gives a width.
    virtual bool MapUnicodeToCode(const PdfUnicode* unicode, int count, uint32_t* code) const = 0;
    // Advance width of `code` per unit of font size (CID fonts: the width of
    // that CID, the default width outside every range).
    virtual double GetWidth(uint32_t code) const = 0;
    // The glyph name of `code` in an 8-bit font's encoding; null for none and
    // for CID fonts.
    virtual const char* GetCharName(uint32_t code) const = 0;

    const std::string& GetResourceName() const { return m_resourceName; }
    int GetObjNum() const { return m_objNum; }
    int GetGenNum() const { return m_genNum; }
    EPdfFontType GetFontType() const { return m_type; }
    // /BaseFont after the standard-14 alias table, and as given.
    const std::string& GetBaseFontName() const { return m_baseFontName; }
    const std::string& GetOriginalBaseFontName() const { return m_originalBaseFontName; }
    // From the descriptor's /FontName or the font program.
    const std::string& GetEmbeddedFontName() const { return m_embeddedFontName; }
    int GetFlags() const { return m_flags; }
    // The embedded font program's stream, object number -1 when none.
    int GetEmbeddedFontObjNum() const { return m_embObjNum; }
    int GetEmbeddedFontGenNum() const { return m_embGenNum; }
    const std::array<double, 6>& GetFontMatrix() const { return m_fontMatrix; }
    const std::array<double, 4>& GetFontBBox() const { return m_fontBBox; }
    double GetMissingWidth() const { return m_missingWidth; }
    double GetAscent() const { return m_ascent; }
    double GetDescent() const { return m_descent; }
    bool IsOk() const { return m_ok; }

protected:
    CPdfFont(IPdfObjectResolver* document, std::string resourceName, const CPdfIndirectRef& ref,
             EPdfFontType type, std::string baseFontName);

    // Flags, embedded font name and program, missing width, ascent, descent
    // and bounding box from the /FontDescriptor of `fontDict`.
    void ReadFontDescriptor(const CPdfDictionary& fontDict);
    // The embedded font program's bytes, decoded.
    std::vector<unsigned char> ReadEmbFontFile();

    IPdfObjectResolver* m_document;  // not owned
    std::string m_resourceName;
    int m_objNum;
    int m_genNum;
    EPdfFontType m_type;
    std::string m_baseFontName;
    std::string m_originalBaseFontName;
    std::string m_embeddedFontName;
    int m_flags = 2;
    int m_embObjNum = -1;
    int m_embGenNum = 0;
    std::string m_secondName;  // kept empty
    std::array<double, 6> m_fontMatrix = {1, 0, 0, 1, 0, 0};
    std::array<double, 4> m_fontBBox = {0, 0, 0, 0};
    double m_missingWidth = 0;
    double m_ascent = 0.95;
    double m_descent = -0.35;
    bool m_ok = false;
};

class CPdf8BitFont : public CPdfFont {
public:
    // Builds the font of `dict` (location "CPdf8BitFont").
    CPdf8BitFont(IPdfObjectResolver* document, const std::string& resourceName,
                 const CPdfIndirectRef& ref, EPdfFontType type, const std::string& baseFontName,
                 CPdfDictionary& dict);

    bool IsCIDFont() const override { return false; }
    int GetNextChar(const unsigned char* bytes, int length, uint32_t* code, PdfUnicode* unicode,
                    int unicodeSize, int* unicodeCount, double* dx, double* dy, double* ox,
                    double* oy) const override;
    bool MapUnicodeToCode(const PdfUnicode* unicode, int count, uint32_t* code) const override;
    double GetWidth(uint32_t code) const override;
    const char* GetCharName(uint32_t code) const override;

    bool HasEncoding() const { return m_hasEncoding; }
    bool UsesMacRomanEncoding() const { return m_usesMacRoman; }
    bool IsEncodingFromFontProgram() const { return m_encodingFromProgram; }
    // "MacRomanEncoding", "WinAnsiEncoding", ... or the font program's; empty
    // when none was chosen by name.
    const std::string& GetBaseEncodingName() const { return m_baseEncodingName; }
    bool IsEncodingEntryOwned(int code) const { return m_encodingOwned[static_cast<size_t>(code)]; }
    bool IsFixedWidth() const { return m_fixedWidth; }
    const CCharCodeToUnicode& GetToUnicode() const { return m_toUnicode; }
    // Type 3 only; borrowed from the document.
    CPdfDictionary* GetCharProcs() const { return m_charProcs; }
    CPdfDictionary* GetResources() const { return m_resources; }

private:
    void SetOwnedName(int code, const std::string& name);
    static std::array<bool, 256> MakeAllDrawable() {
        std::array<bool, 256> all{};
        all.fill(true);
        return all;
    }

    const char* m_encoding[256] = {};
    bool m_encodingOwned[256] = {};
    std::array<std::string, 256> m_ownedNames;
    bool m_encodingFromProgram = false;
    bool m_hasEncoding = false;
    bool m_usesMacRoman = false;
    std::string m_baseEncodingName;
    CCharCodeToUnicode m_toUnicode;
    double m_widths[256] = {};
    // Codes the reverse look-up may offer: all, unless a /Widths array
    // limits them to the codes it covers with a width.
    std::array<bool, 256> m_drawable = MakeAllDrawable();
    bool m_fixedWidth = false;
    CPdfDictionary* m_charProcs = nullptr;
    CPdfDictionary* m_resources = nullptr;
};

enum EPdfCMap {
    kCMapNone = 0,
    kCMapIdentityH = 1,  // 2-byte codes equal to CIDs
    kCMapIdentityV = 2,
};

class CPdfCIDFont : public CPdfFont {
public:
    struct CWidthRange {
        int64_t first;
        int64_t last;
        double width;
    };
    struct CVerticalRange {
        int64_t first;
        int64_t last;
        double height;
        double vx;
        double vy;
    };

    // Builds the Type 0 font of `dict` (location "CPdfCIDFont").
    CPdfCIDFont(IPdfObjectResolver* document, const std::string& resourceName,
                const CPdfIndirectRef& ref, const std::string& baseFontName,
                CPdfDictionary& dict);

    bool IsCIDFont() const override { return true; }
    int GetNextChar(const unsigned char* bytes, int length, uint32_t* code, PdfUnicode* unicode,
                    int unicodeSize, int* unicodeCount, double* dx, double* dy, double* ox,
                    double* oy) const override;
    bool MapUnicodeToCode(const PdfUnicode* unicode, int count, uint32_t* code) const override;
    double GetWidth(uint32_t code) const override { return GetCIDWidth(code); }
    const char* GetCharName(uint32_t) const override { return nullptr; }

    // Binary search of the width ranges (sorted by first CID); the default
    // width for a CID outside every range.
    double GetCIDWidth(uint32_t cid) const;

    EPdfCMap GetCMap() const { return m_cmap; }
    // Registry "-" Ordering of /CIDSystemInfo.
    const std::string& GetCollection() const { return m_collection; }
    const CCharCodeToUnicode& GetToUnicode() const { return m_toUnicode; }
    const std::vector<uint16_t>& GetCIDToGIDMap() const { return m_cidToGid; }
    double GetDefaultWidth() const { return m_defaultWidth; }
    double GetDefaultHeight() const { return m_defaultHeight; }
    double GetDefaultVOrigin() const { return m_defaultVOrigin; }
    const std::vector<CWidthRange>& GetWidthRanges() const { return m_widths; }
    const std::vector<CVerticalRange>& GetVerticalRanges() const { return m_vertical; }

private:
    void ReadWidths(const CPdfDictionary& descendant);
    void ReadVerticalMetrics(const CPdfDictionary& descendant);

    EPdfCMap m_cmap = kCMapNone;
    std::string m_collection;
    CCharCodeToUnicode m_toUnicode;
    std::vector<uint16_t> m_cidToGid;
    double m_defaultWidth = 1.0;
    std::vector<CWidthRange> m_widths;
    double m_defaultHeight = -1.0;
    double m_defaultVOrigin = 0.88;
    std::vector<CVerticalRange> m_vertical;
};

// The character codes of `string` shown in `font`, in show order. An 8-bit
// font takes every byte of the string's value as one code, NUL bytes
// included. A CID font takes two bytes per code, most significant first,
// whether the string was written in literal (byte) form or in hexadecimal
// form; a lone last byte is the high byte of a code padded with 0 (so a
// trailing group of 1-3 hex digits is padded with "0" on the right). Never
// reads past the string. These are the codes GetNextChar gives for the same
// bytes.
std::vector<uint32_t> GetShownStringCodes(const CPdfFont& font, const CPdfString& string);
// The same into `codes` (emptied first; its storage is reused).
void GetShownStringCodes(const CPdfFont& font, const CPdfString& string,
                         std::vector<uint32_t>& codes);

// The fonts of one /Font resource dictionary, one slot per entry in entry
// (key) order. An entry whose value is not a reference to a dictionary, or
// whose font is not ok after construction, leaves an empty slot. A font that
// fails to construct makes the whole collection fail (the PdfExcpt
// propagates).
class CPdfFontCollection {
public:
    // `fontDict` may be null (no fonts).
    CPdfFontCollection(IPdfObjectResolver* document, const CPdfDictionary* fontDict);

    int GetCount() const { return static_cast<int>(m_fonts.size()); }
    // Null for an empty slot.
    CPdfFont* GetFont(int index) const { return m_fonts[static_cast<size_t>(index)].get(); }
    // The first font whose resource name equals `name` byte for byte.
    CPdfFont* Find(const std::string& name) const;

private:
    std::vector<std::unique_ptr<CPdfFont>> m_fonts;
};
