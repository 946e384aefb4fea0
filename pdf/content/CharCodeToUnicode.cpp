// CCharCodeToUnicode and the ToUnicode CMap reader (ISO 32000-1 9.10.3; the
// bfchar/bfrange syntax of Adobe Technical Note #5411).
#include "pdf/content/CharCodeToUnicode.h"

#include <algorithm>

#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kLocation = "CCharCodeToUnicode::ParseCMap1";

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsHexWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// The digits of a hex string token, as read (white space included). False for
// any other token and for one longer than kMaxCMapTokenLength with its brackets.
bool GetHexToken(const CPdfObject2& token, const char** digits, size_t* count) {
    if (token.GetKind() != kObj2StringObject) {
        return false;
    }
    CPdfString* string = token.GetStringObject();
    const size_t length = static_cast<size_t>(string->GetLength());
    if (length + 2 > kMaxCMapTokenLength) {
        return false;
    }
    *digits = reinterpret_cast<const char*>(string->GetData());
    *count = length;
    return true;
}

// A source code: a hex string token of exactly nDigits digits (nDigits + 2
// characters with its angle brackets), every one a hex digit.
bool GetSourceCode(const CPdfObject2& token, size_t nDigits, uint32_t* code) {
    const char* digits = nullptr;
    size_t count = 0;
    if (!GetHexToken(token, &digits, &count) || count != nDigits) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = HexDigitValue(digits[i]);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *code = value;
    return true;
}

}  // namespace

void CCharCodeToUnicode::Grow(uint32_t code) {
    if (code < m_map.size()) {
        return;
    }
    const size_t size = (static_cast<size_t>(code) / 256 + 1) * 256;
    m_map.resize(size, 0);
    m_multiIndex.resize(size, -1);
}

void CCharCodeToUnicode::SetSingle(uint32_t code, PdfUnicode value) {
    if (code >= kMaxCharCodes) {
        return;
    }
    if (code >= m_map.size()) {
        if (value == 0) {
            return;
        }
        Grow(code);
    }
    m_map[code] = value;
    const int32_t index = m_multiIndex[code];
    if (index >= 0) {
        m_multi[static_cast<size_t>(index)].count = 0;
    }
}

void CCharCodeToUnicode::SetMulti(uint32_t code, const PdfUnicode* values, int count) {
    if (count <= 1) {
        SetSingle(code, count == 1 ? values[0] : 0);
        return;
    }
    if (code >= kMaxCharCodes) {
        return;
    }
    Grow(code);
    m_map[code] = 0;
    int32_t index = m_multiIndex[code];
    if (index < 0) {
        // At most one entry per code: the list stays below kMaxCharCodes entries.
        m_multi.push_back(CMulti{code, 0, {}});
        index = static_cast<int32_t>(m_multi.size() - 1);
        m_multiIndex[code] = index;
    }
    CMulti& entry = m_multi[static_cast<size_t>(index)];
    entry.count = std::min(count, kMaxUnicodePerCode);
    std::copy(values, values + entry.count, entry.values);
}

int CCharCodeToUnicode::MapToUnicode(uint32_t code, PdfUnicode* out, int size) const {
    if (code >= m_map.size()) {
        return 0;
    }
    const int32_t index = m_multiIndex[code];
    if (index >= 0 && m_multi[static_cast<size_t>(index)].count > 0) {
        const CMulti& entry = m_multi[static_cast<size_t>(index)];
        std::copy(entry.values, entry.values + std::min(entry.count, std::max(size, 0)), out);
        return entry.count;
    }
    const PdfUnicode value = m_map[code];
    if (value == 0) {
        return 0;
    }
    if (size >= 1) {
        out[0] = value;
    }
    return 1;
}

bool CCharCodeToUnicode::MapUnicodeToCode(const PdfUnicode* values, int count,
                                          uint32_t* code) const {
    return MapUnicodeToCode(values, count, code, nullptr, nullptr);
}

bool CCharCodeToUnicode::MapUnicodeToCode(const PdfUnicode* values, int count, uint32_t* code,
                                          bool (*usable)(const void* context, uint32_t code),
                                          const void* context) const {
    *code = 0;
    if (count < 1 || values[0] == 0) {
        return false;
    }
    for (const CMulti& entry : m_multi) {
        if (entry.count > 0 && entry.values[0] == values[0] &&
            (usable == nullptr || usable(context, entry.code))) {
            *code = entry.code;
            return true;
        }
    }
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (m_map[i] == values[0] &&
            (usable == nullptr || usable(context, static_cast<uint32_t>(i)))) {
            *code = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

bool CCharCodeToUnicode::IsEmpty() const {
    for (PdfUnicode value : m_map) {
        if (value != 0) {
            return false;
        }
    }
    for (const CMulti& entry : m_multi) {
        if (entry.count > 0) {
            return false;
        }
    }
    return true;
}

// A destination: up to 4 hex digits are one value (plus `offset`); more are
// a sequence of 4-digit values (at most kMaxUnicodePerCode kept, a short last
// group read as it stands) with `offset` added to the last one kept. White
// space between digits is skipped; any other character voids the mapping.
void CCharCodeToUnicode::AddMapping(uint32_t code, const char* digits, size_t digitCount,
                                    uint32_t offset) {
    if (++m_assignments > kMaxCMapAssignments) {
        throw PdfExcpt(kLocation, "ToUnicode map too large");
    }
    PdfUnicode values[kMaxUnicodePerCode] = {};
    int count = 0;
    int inGroup = 0;
    for (size_t i = 0; i < digitCount; ++i) {
        const char c = digits[i];
        if (IsHexWhite(c)) {
            continue;
        }
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return;
        }
        if (inGroup == 4) {
            ++count;
            inGroup = 0;
        }
        if (count < kMaxUnicodePerCode) {
            values[count] = values[count] * 16 + static_cast<PdfUnicode>(digit);
        }
        ++inGroup;
    }
    if (inGroup == 0) {
        return;  // no digit at all
    }
    count = std::min(count + 1, kMaxUnicodePerCode);
    values[count - 1] += offset;
    SetMulti(code, values, count);
}

void CCharCodeToUnicode::ParseCMap1(CPdfLexer& lexer, int bitsPerCode) {
    if (bitsPerCode != 8 && bitsPerCode != 16) {
        throw PdfExcpt(kLocation, "Invalid code size");
    }
    const size_t nDigits = static_cast<size_t>(bitsPerCode / 4);
    m_assignments = 0;
    // Every GetObj consumes at least one byte until the end of input, which
    // every loop below checks: the parse ends with its input.
    for (;;) {
        CPdfObject2 token = lexer.GetObj();
        if (token.IsEOF()) {
            return;
        }
        // "usecmap" follows the name of the CMap it would include; both are
        // read and nothing else happens (only the Identity CMaps exist).
        if (token.IsCmd("beginbfchar")) {
            for (;;) {
                CPdfObject2 source = lexer.GetObj();
                if (source.IsEOF()) {
                    return;
                }
                if (source.IsCmd("endbfchar")) {
                    break;
                }
                CPdfObject2 target = lexer.GetObj();
                if (target.IsEOF()) {
                    return;
                }
                if (target.IsCmd("endbfchar")) {
                    break;
                }
                uint32_t code = 0;
                const char* digits = nullptr;
                size_t count = 0;
                if (GetSourceCode(source, nDigits, &code) && GetHexToken(target, &digits, &count)) {
                    AddMapping(code, digits, count, 0);
                }
            }
        } else if (token.IsCmd("beginbfrange")) {
            for (;;) {
                CPdfObject2 first = lexer.GetObj();
                if (first.IsEOF()) {
                    return;
                }
                if (first.IsCmd("endbfrange")) {
                    break;
                }
                CPdfObject2 last = lexer.GetObj();
                if (last.IsEOF()) {
                    return;
                }
                if (last.IsCmd("endbfrange")) {
                    break;
                }
                CPdfObject2 target = lexer.GetObj();
                if (target.IsEOF()) {
                    return;
                }
                if (target.IsCmd("endbfrange")) {
                    break;
                }
                uint32_t low = 0;
                uint32_t high = 0;
                const bool valid = GetSourceCode(first, nDigits, &low) &&
                                   GetSourceCode(last, nDigits, &high);
                if (target.IsCmd("[")) {
                    // One destination per code from low on; elements beyond
                    // high are read and dropped. Any element takes a code.
                    uint32_t code = low;
                    for (;;) {
                        CPdfObject2 element = lexer.GetObj();
                        if (element.IsEOF()) {
                            return;
                        }
                        if (element.IsCmd("]")) {
                            break;
                        }
                        const char* digits = nullptr;
                        size_t count = 0;
                        if (valid && code <= high && GetHexToken(element, &digits, &count)) {
                            AddMapping(code, digits, count, 0);
                        }
                        if (code <= high) {
                            ++code;  // stays at most high + 1 <= 0x10000
                        }
                    }
                    continue;
                }
                const char* digits = nullptr;
                size_t count = 0;
                if (valid && GetHexToken(target, &digits, &count)) {
                    for (uint32_t code = low; code <= high; ++code) {
                        AddMapping(code, digits, count, code - low);
                    }
                }
            }
        }
    }
}

void CCharCodeToUnicode::ParseCMap1(const unsigned char* data, size_t length, int bitsPerCode) {
    // The lexer takes over the stream's one reference; the bytes stay the caller's.
    CPdfLexer lexer(new CPdfMemoryStream(data, 0, static_cast<int64_t>(length), false,
                                         CPdfObject2()));
    ParseCMap1(lexer, bitsPerCode);
}
