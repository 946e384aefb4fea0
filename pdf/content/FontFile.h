// Readers of embedded font programs, opened only to learn the font's name and
// built-in encoding (glyph outlines are never read).
//
// CFoFiType1 scans the clear-text header of a Type 1 program (Adobe Type 1
// Font Format, chapter 2); CFoFiType1C reads a compact font (Adobe Technical
// Note #5176). Both borrow the program bytes, check every read against their
// length and never throw for anything in the bytes: a program they cannot
// make sense of simply yields no name or no encoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Lines of a Type 1 header looked at for /FontName and /Encoding.
constexpr int kMaxType1HeaderLines = 50;
// Lines of an "/Encoding 256 array" body read for "dup" entries.
constexpr int kMaxType1EncodingLines = 300;
// Longest font or glyph name taken from a program; longer ones are ignored.
constexpr size_t kMaxFontProgramName = 255;

class CFoFiBase {
public:
    // Borrows `data`, which must outlive the reader.
    CFoFiBase(const unsigned char* data, size_t length) : m_data(data), m_length(length) {}
    virtual ~CFoFiBase() = default;

    // Reads the program. Safe on any bytes.
    virtual void Parse() = 0;

    // The program's font name, empty when none was found.
    const std::string& GetName() const { return m_name; }
    // Whether the program declares a built-in encoding.
    bool HasEncoding() const { return m_hasEncoding; }
    // The glyph name of `code` in the built-in encoding (empty = none).
    const std::array<std::string, 256>& GetEncoding() const { return m_encoding; }

protected:
    const unsigned char* m_data;
    size_t m_length;
    std::string m_name;
    bool m_hasEncoding = false;
    std::array<std::string, 256> m_encoding;
};

class CFoFiType1 : public CFoFiBase {
public:
    using CFoFiBase::CFoFiBase;
    void Parse() override;
};

class CFoFiType1C : public CFoFiBase {
public:
    using CFoFiBase::CFoFiBase;
    void Parse() override;

    // Whether the font is CID-keyed (its Top DICT has ROS): such a font has no
    // encoding of codes to glyph names.
    bool IsCIDKeyed() const { return m_cidKeyed; }

private:
    bool ParseEncoding();
    bool m_cidKeyed = false;
};
