// CCharCodeToUnicode: the map from a font's character codes to Unicode text,
// filled from glyph names and from ToUnicode CMaps (ISO 32000-1 9.10.3).
//
// Each code has either one Unicode value (0 = none) in the per-code array or
// a multi-value entry of up to kMaxUnicodePerCode values. The map is bounded:
// codes are below 2^16, so it never holds more than 65536 codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPdfLexer;

using PdfUnicode = uint32_t;

// Values kept for one code (a ligature such as "ffi" takes three).
constexpr int kMaxUnicodePerCode = 8;
// Codes are at most 16 bits (ToUnicode maps of 8-bit fonts use 8).
constexpr uint32_t kMaxCharCodes = 0x10000;
// Mapping assignments one ParseCMap1 call may make; a map of every 16-bit
// code needs 65536, so only a hostile map (thousands of full-range bfranges)
// reaches this.
constexpr int64_t kMaxCMapAssignments = int64_t{1} << 22;
// Longest token ParseCMap1 looks at; longer ones are skipped as malformed.
constexpr size_t kMaxCMapTokenLength = 255;

class CCharCodeToUnicode {
public:
    CCharCodeToUnicode() = default;

    // One value for `code` (replacing whatever it had); 0 clears the code.
    void SetSingle(uint32_t code, PdfUnicode value);
    // `count` values (1..kMaxUnicodePerCode; more are cut) for `code`. One value
    // is stored as a single value.
    void SetMulti(uint32_t code, const PdfUnicode* values, int count);

    // The values of `code` written to `out` (at most `size`); returns how many
    // the code has (0 = none), which may exceed `size`.
    int MapToUnicode(uint32_t code, PdfUnicode* out, int size) const;

    // Reverse look-up of the text `values` (count >= 1): first the multi-value
    // entries in the order they were added whose first value matches, then the
    // per-code array from code 0 upward; the first match wins. False (and
    // code 0) when no code maps to it.
    bool MapUnicodeToCode(const PdfUnicode* values, int count, uint32_t* code) const;
    // The same, passing over every code for which `usable(context, code)` is
    // false (a code the font cannot draw): the first usable match wins.
    bool MapUnicodeToCode(const PdfUnicode* values, int count, uint32_t* code,
                          bool (*usable)(const void* context, uint32_t code),
                          const void* context) const;

    // Number of codes the per-code array covers (grown in steps of 256).
    uint32_t GetSize() const { return static_cast<uint32_t>(m_map.size()); }
    bool IsEmpty() const;

    // Reads the bfchar and bfrange sections of a CMap from `lexer`, codes of
    // `bitsPerCode` bits (8 or 16). Later mappings override earlier ones and
    // whatever the map held. Stops cleanly at the end of input; throws
    // PdfExcpt("CCharCodeToUnicode::ParseCMap1", ...) only for a map past
    // kMaxCMapAssignments or an invalid bitsPerCode.
    void ParseCMap1(CPdfLexer& lexer, int bitsPerCode);
    // The same over bytes in memory (a decoded ToUnicode stream).
    void ParseCMap1(const unsigned char* data, size_t length, int bitsPerCode);

private:
    struct CMulti {
        uint32_t code;
        int count;  // 0 once the code was given a single value again
        PdfUnicode values[kMaxUnicodePerCode];
    };

    void Grow(uint32_t code);
    void AddMapping(uint32_t code, const char* digits, size_t digitCount, uint32_t offset);

    std::vector<PdfUnicode> m_map;
    // Index into m_multi per code, -1 for none; same size as m_map.
    std::vector<int32_t> m_multiIndex;
    std::vector<CMulti> m_multi;
    int64_t m_assignments = 0;
};
