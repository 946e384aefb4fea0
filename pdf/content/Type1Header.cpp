// The clear-text header scan of a Type 1 font program (Adobe Type 1 Font
// Format, 2.3: /FontName, and /Encoding either "StandardEncoding" or a
// 256-entry array filled by "dup code /name put" lines).
#include <cstring>

#include "pdf/content/FontData.h"
#include "pdf/content/FontFile.h"

namespace {

struct CLine {
    const unsigned char* begin;
    const unsigned char* end;  // exclusive, without the line end

    size_t Size() const { return static_cast<size_t>(end - begin); }
    bool StartsWith(const char* prefix) const {
        const size_t n = std::strlen(prefix);
        return Size() >= n && std::memcmp(begin, prefix, n) == 0;
    }
};

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

bool IsWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool IsNameEnd(unsigned char c) {
    return IsWhite(c) || c == '/' || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' ||
           c == ')' || c == '<' || c == '>' || c == '%';
}

// The line starting at `pos`; `pos` moves past its end (LF, CR or CR LF).
CLine NextLine(const unsigned char* data, size_t length, size_t& pos) {
    const size_t start = pos;
    while (pos < length && data[pos] != '\n' && data[pos] != '\r') {
        ++pos;
    }
    CLine line{data + start, data + pos};
    if (pos < length && data[pos] == '\r') {
        ++pos;
    }
    if (pos < length && data[pos] == '\n') {
        ++pos;
    }
    return line;
}

const unsigned char* SkipBlanks(const unsigned char* p, const unsigned char* end) {
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    return p;
}

// The name at `p` (after its "/") up to the next white space or delimiter;
// false when empty or longer than kMaxFontProgramName.
bool ReadName(const unsigned char*& p, const unsigned char* end, std::string* name) {
    const unsigned char* start = p;
    while (p < end && !IsNameEnd(*p)) {
        ++p;
    }
    const size_t size = static_cast<size_t>(p - start);
    if (size == 0 || size > kMaxFontProgramName) {
        return false;
    }
    name->assign(reinterpret_cast<const char*>(start), size);
    return true;
}

// Whether the second blank-separated token of the line is "def" (the line
// "readonly def" that closes the encoding array).
bool SecondTokenIsDef(const CLine& line) {
    const unsigned char* p = SkipBlanks(line.begin, line.end);
    while (p < line.end && !IsBlank(*p)) {
        ++p;
    }
    p = SkipBlanks(p, line.end);
    const unsigned char* token = p;
    while (p < line.end && !IsBlank(*p)) {
        ++p;
    }
    return p - token == 3 && std::memcmp(token, "def", 3) == 0;
}

// "dup <code> /<name> put", possibly several on one line. Codes must be
// decimal 0-255; a sign or anything else drops that entry.
void ReadDupLine(const CLine& line, std::array<std::string, 256>& encoding) {
    const unsigned char* p = SkipBlanks(line.begin, line.end);
    while (static_cast<size_t>(line.end - p) >= 3 && std::memcmp(p, "dup", 3) == 0) {
        p = SkipBlanks(p + 3, line.end);
        int code = 0;
        const unsigned char* digits = p;
        while (p < line.end && *p >= '0' && *p <= '9' && code <= 255) {
            code = code * 10 + (*p - '0');
            ++p;
        }
        if (p == digits || code > 255 || (p < line.end && *p >= '0' && *p <= '9')) {
            return;
        }
        p = SkipBlanks(p, line.end);
        if (p >= line.end || *p != '/') {
            return;
        }
        ++p;
        std::string name;
        if (!ReadName(p, line.end, &name)) {
            return;
        }
        encoding[static_cast<size_t>(code)] = std::move(name);
        p = SkipBlanks(p, line.end);
        if (static_cast<size_t>(line.end - p) >= 3 && std::memcmp(p, "put", 3) == 0) {
            p = SkipBlanks(p + 3, line.end);
        }
    }
}

}  // namespace

void CFoFiType1::Parse() {
    m_name.clear();
    m_hasEncoding = false;
    m_encoding.fill(std::string());
    if (m_data == nullptr) {
        return;
    }
    size_t pos = 0;
    bool haveName = false;
    for (int lines = 0; lines < kMaxType1HeaderLines && pos < m_length; ++lines) {
        const CLine line = NextLine(m_data, m_length, pos);
        if (line.StartsWith("/FontName")) {
            const unsigned char* p = line.begin + 9;
            while (p < line.end && *p != '/') {
                ++p;
            }
            if (p < line.end) {
                ++p;
                std::string name;
                if (ReadName(p, line.end, &name)) {
                    m_name = std::move(name);
                    haveName = true;
                }
            }
        } else if (line.StartsWith("/Encoding StandardEncoding def")) {
            const char* const* standard = GetStandardEncoding(kEncStandardEncoding);
            for (size_t code = 0; code < 256; ++code) {
                m_encoding[code] = standard[code] != nullptr ? standard[code] : "";
            }
            m_hasEncoding = true;
        } else if (line.StartsWith("/Encoding 256 array")) {
            m_encoding.fill(std::string());
            m_hasEncoding = true;
            for (int n = 0; n < kMaxType1EncodingLines && pos < m_length; ++n) {
                const CLine entry = NextLine(m_data, m_length, pos);
                if (SecondTokenIsDef(entry)) {
                    break;
                }
                ReadDupLine(entry, m_encoding);
            }
        }
        if (haveName && m_hasEncoding) {
            break;
        }
    }
}
