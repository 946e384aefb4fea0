#include "pdf/objects/Lexer.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "pdf/file/Stream2.h"
#include "pdf/objects/PdfObjects.h"

namespace {

enum ECharClass : unsigned char { kRegular = 0, kWhite = 1, kDelimiter = 2 };

// ISO 32000-1 Tables 1 and 2. Form feed counts as white space here (the buffer
// parser is stricter).
constexpr std::array<unsigned char, 256> MakeCharClasses() {
    std::array<unsigned char, 256> table{};
    for (int c : {0, 9, 10, 12, 13, 32}) {
        table[static_cast<size_t>(c)] = kWhite;
    }
    for (char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) {
        table[static_cast<unsigned char>(c)] = kDelimiter;
    }
    return table;
}

constexpr std::array<unsigned char, 256> kCharClasses = MakeCharClasses();

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexValue(int c) {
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

}  // namespace

bool CPdfLexer::IsWhite(int c) {
    return c >= 0 && c <= 255 && kCharClasses[static_cast<size_t>(c)] == kWhite;
}

bool CPdfLexer::IsDelimiter(int c) {
    return c >= 0 && c <= 255 && kCharClasses[static_cast<size_t>(c)] == kDelimiter;
}

bool CPdfLexer::IsRegular(int c) {
    return c >= 0 && c <= 255 && kCharClasses[static_cast<size_t>(c)] == kRegular;
}

CPdfLexer::CPdfLexer(CPdfStream2* stream) : m_stream(stream) { m_stream->Reset(); }

CPdfLexer::~CPdfLexer() { m_stream->DecRef(); }

int CPdfLexer::GetChar() { return m_stream->GetChar(); }

int CPdfLexer::LookChar() { return m_stream->LookChar(); }

int64_t CPdfLexer::GetPos() { return m_stream->GetPos(); }

void CPdfLexer::SetPos(int64_t pos, int dir) { m_stream->SetPos(pos, dir); }

void CPdfLexer::SkipToNextLine() {
    for (;;) {
        int c = GetChar();
        if (c < 0 || c == '\n') {
            return;
        }
        if (c == '\r') {
            if (LookChar() == '\n') {
                GetChar();
            }
            return;
        }
    }
}

CPdfObject2 CPdfLexer::GetObj() {
    // White space and comments (ISO 32000-1 7.2.3: "%" to the end of the line).
    int c;
    for (;;) {
        c = GetChar();
        if (c < 0) {
            return CPdfObject2::MakeEOF();
        }
        if (c == '%') {
            for (;;) {
                int d = LookChar();
                if (d < 0 || d == '\r' || d == '\n') {
                    break;
                }
                GetChar();
            }
            continue;
        }
        if (!IsWhite(c)) {
            break;
        }
    }

    switch (c) {
    case '(':
        return ReadLiteralString();
    case '/':
        return ReadName();
    case '<':
        if (LookChar() == '<') {
            GetChar();
            return CPdfObject2::MakeCmd("<<");
        }
        return ReadHexString();
    case '>':
        if (LookChar() == '>') {
            GetChar();
            return CPdfObject2::MakeCmd(">>");
        }
        return CPdfObject2::MakeError();
    case '[':
        return CPdfObject2::MakeCmd("[");
    case ']':
        return CPdfObject2::MakeCmd("]");
    case ')':
    case '{':
    case '}':
        return CPdfObject2::MakeError();
    default:
        break;
    }
    // "+" is a sign too (ISO 32000-1 7.3.3 allows "+17").
    if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
        return ReadNumber(c);
    }
    return ReadKeyword(c);
}

CPdfObject2 CPdfLexer::ReadLiteralString() {
    // ISO 32000-1 7.3.4.2. Every byte read is kept, NUL included; the end of
    // input ends the string. Past the length limit the rest of the string is
    // still consumed (so that reading resumes after it) and the value is an
    // error.
    std::string bytes;
    bool tooLong = false;
    auto put = [&](int byte) {
        if (bytes.size() < kMaxLexerStringLength) {
            bytes.push_back(static_cast<char>(byte));
        } else {
            tooLong = true;
        }
    };
    int nesting = 1;
    for (;;) {
        int c = GetChar();
        if (c < 0) {
            break;
        }
        if (c == '(') {
            ++nesting;
            put(c);
        } else if (c == ')') {
            if (--nesting == 0) {
                break;
            }
            put(c);
        } else if (c == '\\') {
            c = GetChar();
            switch (c) {
            case -1:
                break;
            case 'n':
                put('\n');
                break;
            case 'r':
                put('\r');
                break;
            case 't':
                put('\t');
                break;
            case 'b':
                put('\b');
                break;
            case 'f':
                put('\f');
                break;
            case '\n':
                // Line continuation.
                break;
            case '\r':
                // Line continuation; CR LF counts as one end of line.
                if (LookChar() == '\n') {
                    GetChar();
                }
                break;
            default:
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    for (int i = 0; i < 2; ++i) {
                        int d = LookChar();
                        if (d < '0' || d > '7') {
                            break;
                        }
                        GetChar();
                        value = value * 8 + (d - '0');
                    }
                    // "\777" is 511: high-order overflow is ignored.
                    put(value & 0xff);
                } else {
                    // "(", ")", "\\" and any other byte stand for themselves.
                    put(c);
                }
                break;
            }
            if (c < 0) {
                break;
            }
        } else {
            put(c);
        }
    }
    if (tooLong) {
        return CPdfObject2::MakeError();
    }
    return CPdfObject2::MakeString(std::move(bytes));
}

CPdfObject2 CPdfLexer::ReadHexString() {
    // Every byte up to ">" (or the end of input) is kept as read, white space
    // included; the digits are converted only when the value is used
    // (HexToBytes skips white space and pads an odd final digit with 0, ISO
    // 32000-1 7.3.4.3). An empty hex string is an empty string object.
    std::string digits;
    bool tooLong = false;
    for (;;) {
        int c = GetChar();
        if (c < 0 || c == '>') {
            break;
        }
        if (digits.size() < kMaxLexerStringLength) {
            digits.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
    if (tooLong) {
        return CPdfObject2::MakeError();
    }
    return CPdfObject2::MakeStringObject(CPdfString::CreateHexForm(digits));
}

CPdfObject2 CPdfLexer::ReadNumber(int first) {
    // The token is a sign or "." or digit followed by digits and "."s. It is
    // never converted in place: the significant digits are copied into bounded
    // buffers, so a numeral of any length costs constant memory and the C
    // conversion only ever sees a short NUL-terminated text.
    bool negative = first == '-';
    bool isReal = first == '.';
    int dots = isReal ? 1 : 0;
    std::string intDigits;         // leading zeros dropped, at most kMaxLexerNumberDigits
    int64_t droppedIntDigits = 0;  // integer digits beyond the buffer: powers of ten
    std::string fracDigits;        // digits after the first ".", bounded likewise
    if (IsDigit(first) && first != '0') {
        intDigits.push_back(static_cast<char>(first));
    }
    for (;;) {
        int c = LookChar();
        if (IsDigit(c)) {
            GetChar();
            if (dots == 0) {
                if (intDigits.empty() && c == '0') {
                    continue;
                }
                if (intDigits.size() < kMaxLexerNumberDigits) {
                    intDigits.push_back(static_cast<char>(c));
                } else if (droppedIntDigits < INT_MAX) {
                    ++droppedIntDigits;
                }
            } else if (dots == 1 && fracDigits.size() < kMaxLexerNumberDigits) {
                fracDigits.push_back(static_cast<char>(c));
            }
            // Digits after a second "." are part of the token but not of the
            // value (as string-to-double stops at that ".").
        } else if (c == '.') {
            GetChar();
            isReal = true;
            if (dots < 2) {
                ++dots;
            }
        } else {
            break;
        }
    }

    if (!isReal) {
        // Clamp to int: more than ten significant digits are out of range anyway.
        if (intDigits.size() > 10) {
            return CPdfObject2::MakeInt(negative ? INT_MIN : INT_MAX);
        }
        int64_t value = 0;
        for (char d : intDigits) {
            value = value * 10 + (d - '0');
        }
        if (negative) {
            value = -value;
        }
        if (value > INT_MAX) {
            value = INT_MAX;
        } else if (value < INT_MIN) {
            value = INT_MIN;
        }
        return CPdfObject2::MakeInt(static_cast<int>(value));
    }

    std::string text;
    if (negative) {
        text.push_back('-');
    }
    text += intDigits.empty() ? std::string("0") : intDigits;
    text.push_back('.');
    text += fracDigits;
    if (droppedIntDigits > 0) {
        text += "e" + std::to_string(droppedIntDigits);
    }
    double value = std::strtod(text.c_str(), nullptr);
    // Overflow gives infinity: keep every real finite.
    if (!std::isfinite(value)) {
        value = std::signbit(value) ? -DBL_MAX : DBL_MAX;
    }
    return CPdfObject2::MakeReal(value);
}

CPdfObject2 CPdfLexer::ReadName() {
    // ISO 32000-1 7.3.5. "#" with two hex digits is the byte they spell; a "#"
    // not followed by two hex digits is an ordinary name byte and reading
    // goes on with the byte after it.
    std::string name;
    bool tooLong = false;
    auto put = [&](int byte) {
        if (name.size() < kMaxLexerNameLength) {
            name.push_back(static_cast<char>(byte));
        } else {
            tooLong = true;
        }
    };
    for (;;) {
        int c = LookChar();
        if (!IsRegular(c)) {
            break;
        }
        GetChar();
        if (c != '#') {
            put(c);
            continue;
        }
        int hi = HexValue(LookChar());
        if (hi < 0) {
            put('#');
            continue;
        }
        int first = GetChar();
        int lo = HexValue(LookChar());
        if (lo < 0) {
            // "#" and one hex digit: both are ordinary bytes.
            put('#');
            put(first);
            continue;
        }
        GetChar();
        put(hi * 16 + lo);
    }
    if (tooLong) {
        return CPdfObject2::MakeError();
    }
    return CPdfObject2::MakeName(std::move(name));
}

CPdfObject2 CPdfLexer::ReadKeyword(int first) {
    std::string word(1, static_cast<char>(first));
    bool tooLong = false;
    for (;;) {
        int c = LookChar();
        if (!IsRegular(c)) {
            break;
        }
        GetChar();
        if (word.size() < kMaxLexerNameLength) {
            word.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
    if (tooLong) {
        return CPdfObject2::MakeError();
    }
    if (word == "true") {
        return CPdfObject2::MakeBool(true);
    }
    if (word == "false") {
        return CPdfObject2::MakeBool(false);
    }
    if (word == "null") {
        return CPdfObject2::MakeNull();
    }
    return CPdfObject2::MakeCmd(std::move(word));
}
