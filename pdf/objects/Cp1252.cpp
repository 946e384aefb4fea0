#include "pdf/objects/Cp1252.h"

#include <cstddef>
#include <cstdint>

namespace {

// Bytes 0x80-0x9F of Windows-1252, from the code page table Microsoft published
// with the Unicode Consortium (MAPPINGS/VENDORS/MICSFT/WINDOWS/CP1252.TXT). The
// five positions that table marks UNDEFINED hold their own value: Windows passes
// them through as the C1 control with the same number. Bytes 0x00-0x7F and
// 0xA0-0xFF equal their Unicode code points (ASCII and ISO 8859-1).
const char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t ByteToCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControls[byte - 0x80];
    }
    return byte;
}

// Returns the byte for `cp`, or -1 when Windows-1252 has none.
int CodePointToByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    // Everything else (including U+0080-U+009F other than the five pass-through
    // values) can only come from the 0x80-0x9F block.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == cp) {
            return 0x80 + i;
        }
    }
    return -1;
}

}  // namespace

std::wstring BytesToWide(const std::string& bytes) {
    std::wstring wide;
    wide.reserve(bytes.size());
    for (char c : bytes) {
        // Every table entry lies in the Basic Multilingual Plane, so one wchar_t
        // holds it on both 2-byte (Windows) and 4-byte (Linux) wchar_t.
        wide.push_back(static_cast<wchar_t>(ByteToCodePoint(static_cast<unsigned char>(c))));
    }
    return wide;
}

bool WideToBytes(const std::wstring& wide, std::string& out) {
    out.clear();
    std::string bytes;
    bytes.reserve(wide.size());
    for (wchar_t w : wide) {
        // On Windows wchar_t is a UTF-16 unit, on Linux a code point. Characters
        // outside the Basic Multilingual Plane (a surrogate on Windows, a value
        // above 0xFFFF on Linux) have no Windows-1252 byte either way.
        const int byte = CodePointToByte(static_cast<char32_t>(static_cast<std::uint32_t>(w)));
        if (byte < 0) {
            return false;
        }
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
    }
    out.swap(bytes);
    return true;
}
