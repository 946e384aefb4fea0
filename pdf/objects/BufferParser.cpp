// The buffer parser: ParseFromBuf of every object class, the indirect-object
// frame and the delayed parse of its body.
//
// Every read checks the bytes remaining first; buffers are not NUL-terminated
// and may end anywhere. Arrays and dictionaries hold a CNestingGuard, so deep
// nesting fails cleanly instead of exhausting the stack.
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kNullLocation = "CPdfNull::ParseFromBuf()";
constexpr const char* kBooleanLocation = "CPdfBoolean::ParseFromBuf()";
constexpr const char* kNumericLocation = "CPdfNumeric::ParseFromBuf()";
constexpr const char* kRefLocation = "CPdfIndirectRef::ParseFromBuf()";
constexpr const char* kNameLocation = "CPdfName::ParseFromBuf()";
constexpr const char* kStringLocation = "CPdfString::ParseFromBuf()";
constexpr const char* kDictionaryLocation = "CPdfDictionary::ParseFromBuf()";
constexpr const char* kArrayLocation = "CPdfArray::ParseFromBuf()";
constexpr const char* kStreamLocation = "CPdfStream::ParseFromBuf()";
constexpr const char* kIndirectLocation = "CPdfIndirect::ParseFromBuf()";
constexpr const char* kInternalParseLocation = "CPdfIndirect::InternalParse()";

// Digits kept from each side of a real's decimal point before conversion. More
// integer digits than this overflow a double anyway (DBL_MAX has 309), and
// fraction digits beyond it cannot change a double; the cap keeps a numeral of
// any length from reaching the C conversion.
constexpr size_t kMaxRealDigits = 400;

// ISO 32000-1 7.2.2, except that form feed is not white space here.
bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }

bool IsDelimiter(unsigned char c) {
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsOctal(unsigned char c) { return c >= '0' && c <= '7'; }

int HexValue(unsigned char c) {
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

bool IsNumberStart(unsigned char c) { return IsDigit(c) || c == '+' || c == '-' || c == '.'; }

// Whether a non-delimiter byte begins an object of the value dispatch.
bool StartsScalar(unsigned char c) { return IsNumberStart(c) || c == 't' || c == 'f' || c == 'n'; }

bool MatchAt(const unsigned char* buf, size_t available, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    return at <= available && available - at >= n && std::memcmp(buf + at, word, n) == 0;
}

size_t FindFirst(const unsigned char* buf, size_t from, size_t available, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t i = from; i < available && available - i >= n; ++i) {
        if (std::memcmp(buf + i, word, n) == 0) {
            return i;
        }
    }
    return SIZE_MAX;
}

size_t FindLast(const unsigned char* buf, size_t from, size_t available, const char* word) {
    const size_t n = std::strlen(word);
    if (available < n || available - n < from) {
        return SIZE_MAX;
    }
    for (size_t i = available - n + 1; i-- > from;) {
        if (std::memcmp(buf + i, word, n) == 0) {
            return i;
        }
    }
    return SIZE_MAX;
}

// Decimal integer with the prefix rule of strtol (optional sign, then digits up
// to the first other byte), saturated to the int range like a 32-bit long.
int ConvertInteger(const unsigned char* text, size_t length) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < length && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value >= limit) {
            value = limit;
            // The remaining digits cannot bring it back into range.
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactFractionDigits = 22;
// Significant digits whose integer stays below 2^53, so a double holds it
// exactly.
constexpr int kMaxExactSignificantDigits = 15;

// The reals content is made of ("0.5", "612", "-13.25", "0.000123"): with at
// most 15 significant digits and 22 fraction digits, the digits read as an
// integer and the power of ten are both exact doubles, and one correctly
// rounded division gives the double nearest the decimal, which is what the C
// conversion gives too. False (nothing set) for any other real.
bool ConvertShortReal(const unsigned char* text, size_t length, double& value) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t digits = 0;
    int significant = 0;
    int fraction = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < length; ++i) {
        const unsigned char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            if ((digits != 0 || c != '0') && ++significant > kMaxExactSignificantDigits) {
                return false;
            }
            if (point && ++fraction > kMaxExactFractionDigits) {
                return false;
            }
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;  // the prefix rule: a second point ends the number
        }
    }
    if (!anyDigit) {
        value = 0.0;
        return true;
    }
    value = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    if (negative) {
        value = -value;
    }
    return true;
}

// Decimal real with the prefix rule of strtod over the bytes a numeric may hold
// (sign, digits, point). Beyond the short reals, the prefix is rebuilt in a
// bounded, NUL-terminated buffer of its own before the C conversion runs.
double ConvertReal(const unsigned char* text, size_t length) {
    double shortReal = 0.0;
    if (ConvertShortReal(text, length, shortReal)) {
        return shortReal;
    }
    size_t i = 0;
    std::string number;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            number += '-';
        }
        ++i;
    }
    while (i < length && text[i] == '0') {
        ++i;
    }
    size_t integerDigits = 0;
    bool anyDigit = i > 0 && text[i - 1] == '0';
    for (; i < length && IsDigit(text[i]); ++i, ++integerDigits) {
        if (integerDigits < kMaxRealDigits) {
            number += static_cast<char>(text[i]);
        }
        anyDigit = true;
    }
    if (integerDigits > kMaxRealDigits) {
        return number[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    if (integerDigits == 0) {
        number += '0';
    }
    if (i < length && text[i] == '.') {
        ++i;
        // The C library reads the decimal separator of its current locale.
        const char* point = std::localeconv()->decimal_point;
        number += (point != nullptr && point[0] != '\0') ? point : ".";
        size_t fractionDigits = 0;
        for (; i < length && IsDigit(text[i]); ++i, ++fractionDigits) {
            if (fractionDigits < kMaxRealDigits) {
                number += static_cast<char>(text[i]);
            }
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return 0.0;
    }
    return std::strtod(number.c_str(), nullptr);
}

// The value dispatch shared by arrays and dictionaries, at a byte known to
// start an object: a number may begin a reference, so that is tried first.
IPdfObject* ParseValue(const unsigned char* buf, size_t available, size_t& consumed) {
    const unsigned char c = buf[0];
    switch (c) {
    case '/':
        return CPdfName::ParseFromBuf(buf, available, consumed);
    case '(':
        return CPdfString::ParseFromBuf(buf, available, consumed);
    case '<':
        if (available > 1 && buf[1] == '<') {
            return CPdfDictionary::ParseFromBuf(buf, available, consumed);
        }
        return CPdfString::ParseFromBuf(buf, available, consumed);
    case '[':
        return CPdfArray::ParseFromBuf(buf, available, consumed);
    case 't':
    case 'f':
        return CPdfBoolean::ParseFromBuf(buf, available, consumed);
    case 'n':
        return CPdfNull::ParseFromBuf(buf, available, consumed);
    default:
        break;
    }
    if (CPdfIndirectRef* ref = CPdfIndirectRef::ParseFromBuf(buf, available, consumed, true)) {
        return ref;
    }
    return CPdfNumeric::ParseFromBuf(buf, available, consumed);
}

// The length of the numeric token that starts `buf` (what
// CPdfNumeric::ParseFromBuf accepts without an error), or 0 when none does.
size_t NumberTokenLength(const unsigned char* buf, size_t available) {
    size_t n = 0;
    for (; n < available && !IsWhite(buf[n]) && !IsDelimiter(buf[n]); ++n) {
        if (!IsNumberStart(buf[n])) {
            return 0;
        }
    }
    return n;
}

// Whether the bytes have the shape of a tentative reference: a numeric
// token, one space, any white space, a numeric token, one space and "R".
// Told from the bytes alone, so that the plain numbers of arrays and
// dictionaries (most numbers) are not parsed as the start of a reference.
bool HasReferenceShape(const unsigned char* buf, size_t available) {
    size_t pos = NumberTokenLength(buf, available);
    if (pos == 0 || pos >= available || buf[pos] != ' ') {
        return false;
    }
    ++pos;
    while (pos < available && IsWhite(buf[pos])) {
        ++pos;
    }
    const size_t generation = NumberTokenLength(buf + pos, available - pos);
    if (generation == 0) {
        return false;
    }
    pos += generation;
    return available - pos >= 2 && buf[pos] == ' ' && buf[pos + 1] == 'R';
}

CPdfIndirectRef* ParseReference(const unsigned char* buf, size_t available, size_t& consumed,
                                bool tentative) {
    // A tentative reference without the shape of one is simply none: said
    // before parsing anything, so that plain numbers (most of them) cost
    // neither an exception nor numbers made and dropped. With the shape, the
    // steps below cannot fail but in the numbers' conversion.
    if (tentative && !HasReferenceShape(buf, available)) {
        return nullptr;
    }
    if (available < 5) {
        throw PdfExcpt(kRefLocation, "Not enough data available");
    }
    size_t used = 0;
    std::unique_ptr<CPdfNumeric> objNum(CPdfNumeric::ParseFromBuf(buf, available, used));
    size_t pos = used;
    if (pos >= available || buf[pos] != ' ') {
        throw PdfExcpt(kRefLocation, "Unexpected character in reference");
    }
    ++pos;
    if (tentative) {
        while (pos < available && IsWhite(buf[pos])) {
            ++pos;
        }
    }
    std::unique_ptr<CPdfNumeric> genNum(
        CPdfNumeric::ParseFromBuf(buf + pos, available - pos, used));
    pos += used;
    if (pos >= available || buf[pos] != ' ') {
        throw PdfExcpt(kRefLocation, "Unexpected character in reference");
    }
    ++pos;
    if (pos >= available || buf[pos] != 'R') {
        throw PdfExcpt(kRefLocation, "'R' token expected");
    }
    consumed = pos + 1;
    return new CPdfIndirectRef(objNum->GetInt(), genNum->GetInt());
}

CPdfString* ParseLiteralString(const unsigned char* buf, size_t available, size_t& consumed) {
    // Most strings hold no escape and no parenthesis: their bytes are taken
    // where they stand.
    if (available > 1) {
        const auto* close =
            static_cast<const unsigned char*>(std::memchr(buf + 1, ')', available - 1));
        if (close != nullptr) {
            const size_t length = static_cast<size_t>(close - buf) - 1;
            if (length <= static_cast<size_t>(INT_MAX) &&
                std::memchr(buf + 1, '\\', length) == nullptr &&
                std::memchr(buf + 1, '(', length) == nullptr) {
                auto* string = new CPdfString(buf + 1, static_cast<int>(length));
                consumed = length + 2;
                return string;
            }
        }
    }
    std::string bytes;
    int depth = 1;
    size_t i = 1;
    for (;;) {
        if (i >= available) {
            throw PdfExcpt(kStringLocation, "Malformed string - trailing ')' not found or "
                                            "unbalanced number of '(' and ')'");
        }
        // A run of ordinary bytes is taken at once.
        size_t end = i;
        while (end < available && buf[end] != '\\' && buf[end] != '(' && buf[end] != ')') {
            ++end;
        }
        if (end > i) {
            bytes.append(reinterpret_cast<const char*>(buf + i), end - i);
            i = end;
            continue;
        }
        const unsigned char c = buf[i];
        if (c == '\\') {
            if (i + 1 >= available) {
                throw PdfExcpt(kStringLocation, "Malformed string - trailing ')' not found or "
                                                "unbalanced number of '(' and ')'");
            }
            const unsigned char e = buf[i + 1];
            i += 2;
            switch (e) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case '\n':
            case '\r':
                // Line continuation; exactly one line-end byte is dropped.
                break;
            default:
                if (IsOctal(e)) {
                    // ISO 32000-1 7.3.4.2: one to three octal digits; high-order
                    // overflow is ignored.
                    unsigned value = static_cast<unsigned>(e - '0');
                    for (int k = 1; k < 3 && i < available && IsOctal(buf[i]); ++k, ++i) {
                        value = value * 8 + static_cast<unsigned>(buf[i] - '0');
                    }
                    bytes += static_cast<char>(value & 0xFF);
                } else {
                    // "(", ")", backslash and any other byte stand for themselves.
                    bytes += static_cast<char>(e);
                }
                break;
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 1) {
                consumed = i + 1;
                return new CPdfString(bytes);
            }
            --depth;
        }
        bytes += static_cast<char>(c);
        ++i;
    }
}

CPdfString* ParseHexString(const unsigned char* buf, size_t available, size_t& consumed) {
    std::string digits;
    for (size_t i = 1;; ++i) {
        if (i >= available) {
            throw PdfExcpt(kStringLocation, "Malformed string - trailing '>' not found or "
                                            "unbalanced number of '<' and '>'");
        }
        const unsigned char c = buf[i];
        if (c == '>') {
            consumed = i + 1;
            return CPdfString::CreateHexForm(digits);
        }
        if (HexValue(c) >= 0) {
            digits += static_cast<char>(c);
        } else if (!IsWhite(c)) {
            throw PdfExcpt(kStringLocation, "Invalid character in hex string - not hex digit");
        }
    }
}

}  // namespace

// -------------------------------------------------------------- scalars

CPdfNull* CPdfNull::ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed) {
    if (available < 4) {
        throw PdfExcpt(kNullLocation, "Not enough data");
    }
    if (!MatchAt(buf, available, 0, "null")) {
        throw PdfExcpt(kNullLocation, "Not null object");
    }
    consumed = 4;
    return new CPdfNull();
}

// The byte after the keyword is not examined.
CPdfBoolean* CPdfBoolean::ParseFromBuf(const unsigned char* buf, size_t available,
                                       size_t& consumed) {
    if (available < 4) {
        throw PdfExcpt(kBooleanLocation, "Not enough data available");
    }
    if (MatchAt(buf, available, 0, "true")) {
        consumed = 4;
        return new CPdfBoolean(true);
    }
    if (MatchAt(buf, available, 0, "false")) {
        consumed = 5;
        return new CPdfBoolean(false);
    }
    throw PdfExcpt(kBooleanLocation, "Failed to parse");
}

CPdfNumeric* CPdfNumeric::ParseFromBuf(const unsigned char* buf, size_t available,
                                       size_t& consumed) {
    size_t n = 0;
    bool real = false;
    for (; n < available && !IsWhite(buf[n]) && !IsDelimiter(buf[n]); ++n) {
        if (!IsNumberStart(buf[n])) {
            throw PdfExcpt(kNumericLocation, "Unexpected non-numeric character");
        }
        real = real || buf[n] == '.';
    }
    if (n == 0) {
        throw PdfExcpt(kNumericLocation, "Error - zero-length numeric value");
    }
    consumed = n;
    return real ? CPdfNumeric::CreateReal(ConvertReal(buf, n))
                : new CPdfNumeric(ConvertInteger(buf, n));
}

// Strict: number, one space, number, one space, "R". Tentative (wherever a
// number may begin a reference): any white space before the generation, and
// null instead of an error.
CPdfIndirectRef* CPdfIndirectRef::ParseFromBuf(const unsigned char* buf, size_t available,
                                               size_t& consumed, bool tentative) {
    if (!tentative) {
        return ParseReference(buf, available, consumed, false);
    }
    try {
        size_t used = 0;
        CPdfIndirectRef* ref = ParseReference(buf, available, used, true);
        if (ref != nullptr) {
            consumed = used;
        }
        return ref;
    } catch (const PdfExcpt&) {
        return nullptr;
    }
}

// ----------------------------------------------------------------- name

CPdfName* CPdfName::ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed) {
    if (available == 0 || buf[0] != '/') {
        throw PdfExcpt(kNameLocation, "Failed to parse");
    }
    std::string bytes;
    size_t i = 1;
    while (i < available && !IsWhite(buf[i]) && !IsDelimiter(buf[i])) {
        if (buf[i] != '#') {
            bytes += static_cast<char>(buf[i]);
            ++i;
            continue;
        }
        // ISO 32000-1 7.3.5: "#" and two hex digits stand for one byte.
        const int hi = i + 1 < available ? HexValue(buf[i + 1]) : -1;
        const int lo = i + 2 < available ? HexValue(buf[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            throw PdfExcpt(kNameLocation, "Invalid hex digit after '#' sign");
        }
        const int value = (hi << 4) | lo;
        if (value == 0) {
            throw PdfExcpt(kNameLocation, "Failed to convert number after '#' sign");
        }
        bytes += static_cast<char>(value);
        i += 3;
    }
    consumed = i;
    return new CPdfName(bytes);
}

// --------------------------------------------------------------- string

CPdfString* CPdfString::ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed) {
    if (available == 0 || (buf[0] != '(' && buf[0] != '<')) {
        throw PdfExcpt(kStringLocation, "Incorrect open bracket.");
    }
    return buf[0] == '(' ? ParseLiteralString(buf, available, consumed)
                         : ParseHexString(buf, available, consumed);
}

// ----------------------------------------------------------- dictionary

CPdfDictionary* CPdfDictionary::ParseFromBuf(const unsigned char* buf, size_t available,
                                             size_t& consumed) {
    if (available < 4) {
        throw PdfExcpt(kDictionaryLocation, "Not enough data available.");
    }
    if (buf[0] != '<' || buf[1] != '<') {
        throw PdfExcpt(kDictionaryLocation, "Incorrect open bracket");
    }
    CNestingGuard guard(kDictionaryLocation);
    auto dict = std::make_unique<CPdfDictionary>();
    std::string key;
    bool hasKey = false;
    std::string lastName;
    size_t pos = 2;
    for (;;) {
        if (pos >= available) {
            throw PdfExcpt(kDictionaryLocation, "End of buffer reached unexpectedly");
        }
        const unsigned char c = buf[pos];
        if (IsWhite(c)) {
            ++pos;
            continue;
        }
        if (c == '/') {
            size_t used = 0;
            std::unique_ptr<CPdfName> name(
                CPdfName::ParseFromBuf(buf + pos, available - pos, used));
            pos += used;
            lastName = name->GetBytes();
            if (!hasKey) {
                key = lastName;
                hasKey = true;
            } else {
                dict->m_entries.emplace_back(key, nullptr);
                dict->m_entries.back().second = name.release();
                hasKey = false;
            }
            continue;
        }
        if (c == '>') {
            if (pos + 1 < available && buf[pos + 1] == '>') {
                // A pending key without a value is dropped.
                consumed = pos + 2;
                dict->SettleParsedEntries();
                return dict.release();
            }
            ++pos;
            continue;
        }
        if ((c == '(' || c == '<') && pos + 1 >= available) {
            throw PdfExcpt(kDictionaryLocation, "End of buffer reached unexpectedly");
        }
        if (IsDelimiter(c) && c != '(' && c != '<' && c != '[') {
            // Comments are not recognised inside objects: "%" lands here too.
            throw PdfExcpt(kDictionaryLocation, "Unexpected delimiter in dictionary object");
        }
        if (!IsDelimiter(c) && !StartsScalar(c)) {
            throw PdfExcpt(kDictionaryLocation, "Unrecognized object found");
        }
        if (!hasKey) {
            throw PdfExcpt(kDictionaryLocation, "Dictionary key is not a name");
        }
        size_t used = 0;
        std::unique_ptr<IPdfObject> value(ParseValue(buf + pos, available - pos, used));
        const bool isString = value->GetType() == kPdfTypeString;
        // Appended in file order (the first value of a repeated key wins
        // when the entries are sorted at the end).
        dict->m_entries.emplace_back(key, nullptr);
        dict->m_entries.back().second = value.release();
        hasKey = false;
        pos += used;
        if (isString && lastName == "Title") {
            // Titles with unbalanced, unescaped parentheses are common in the
            // wild: when a ")" follows before the next "/", "<" or ">", the
            // bytes up to it are taken as the title's tail and skipped.
            for (size_t j = pos; j < available; ++j) {
                const unsigned char t = buf[j];
                if (t == ')') {
                    pos = j + 1;
                    break;
                }
                if (t == '/' || t == '<' || t == '>') {
                    break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- array

CPdfArray* CPdfArray::ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed) {
    size_t pos = 0;
    while (pos < available && IsWhite(buf[pos])) {
        ++pos;
    }
    if (pos >= available || buf[pos] != '[') {
        throw PdfExcpt(kArrayLocation, "Incorrect open bracket");
    }
    CNestingGuard guard(kArrayLocation);
    auto array = std::make_unique<CPdfArray>();
    ++pos;
    for (;;) {
        if (pos >= available) {
            throw PdfExcpt(kArrayLocation, "Closing bracket not found");
        }
        const unsigned char c = buf[pos];
        if (IsWhite(c)) {
            ++pos;
            continue;
        }
        if (c == ']') {
            consumed = pos + 1;
            return array.release();
        }
        // A string or dictionary needs its closer and the array's "]" after it.
        if ((c == '(' || c == '<') && available - pos <= 2) {
            throw PdfExcpt(kArrayLocation, "End of buffer reached unexpectedly");
        }
        if (IsDelimiter(c) && c != '/' && c != '(' && c != '<' && c != '[') {
            throw PdfExcpt(kArrayLocation, "Unexpected delimiter in array");
        }
        if (!IsDelimiter(c) && !StartsScalar(c)) {
            throw PdfExcpt(kArrayLocation, "Unrecognized object found");
        }
        size_t used = 0;
        array->Append(ParseValue(buf + pos, available - pos, used));
        pos += used;
    }
}

// --------------------------------------------------------------- stream

CPdfStream* CPdfStream::ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed) {
    CDataSpan span;
    std::unique_ptr<CPdfStream> stream(ParseParts(buf, available, consumed, span));
    stream->SetDataCopy(buf + span.start, span.length);
    stream->m_decoded = false;
    return stream.release();
}

CPdfStream* CPdfStream::ParseFromBody(unsigned char*& body, size_t offset, size_t available,
                                      size_t& consumed) {
    CDataSpan span;
    std::unique_ptr<CPdfStream> stream(ParseParts(body + offset, available, consumed, span));
    // The data moves to the front of the body, which then holds nothing
    // else: the buffer becomes the data as it is, without a second buffer
    // and a copy (a stream's data is most of its object).
    unsigned char* data = body;
    std::memmove(data, body + offset + span.start, span.length);
    if (auto* smaller =
            static_cast<unsigned char*>(std::realloc(data, span.length == 0 ? 1 : span.length))) {
        data = smaller;
    }
    body = nullptr;
    stream->SetData(data, static_cast<int>(span.length));
    stream->m_decoded = false;
    return stream.release();
}

CPdfStream* CPdfStream::ParseParts(const unsigned char* buf, size_t available, size_t& consumed,
                                   CDataSpan& span) {
    auto stream = std::make_unique<CPdfStream>();
    size_t pos = 0;
    for (;;) {
        if (pos >= available) {
            throw PdfExcpt(kStreamLocation, "Unexpected end of buffer");
        }
        const unsigned char c = buf[pos];
        if (IsWhite(c)) {
            ++pos;
            continue;
        }
        if (c == '<' && pos + 1 < available && buf[pos + 1] == '<') {
            size_t used = 0;
            std::unique_ptr<CPdfDictionary> dict(
                CPdfDictionary::ParseFromBuf(buf + pos, available - pos, used));
            stream->m_dict.RemoveAll();
            stream->m_dict.Swap(*dict);
            pos += used;
            continue;
        }
        if (IsDelimiter(c)) {
            throw PdfExcpt(kStreamLocation, "Unexpected delimiter");
        }
        break;
    }
    if (buf[pos] != 's') {
        throw PdfExcpt(kStreamLocation, "Unexpected character token");
    }
    if (available - pos < 15) {
        throw PdfExcpt(kStreamLocation, "Unexpected end of buffer");
    }
    // Stream data runs from the first "stream" to the last "endstream"; /Length
    // is not consulted (it is often wrong in damaged files).
    const size_t keyword = FindFirst(buf, pos, available, "stream");
    if (keyword == SIZE_MAX) {
        throw PdfExcpt(kStreamLocation, "Unexpected character token");
    }
    size_t start = keyword + 6;
    const size_t afterKeyword = start;
    if (MatchAt(buf, available, start, "\r\n")) {
        start += 2;
    } else if (start < available && buf[start] == '\n') {
        start += 1;
    }
    size_t end = FindLast(buf, afterKeyword, available, "endstream");
    if (end == SIZE_MAX) {
        // No "endstream": the data runs to the end of the buffer.
        end = available;
        consumed = available;
    } else {
        consumed = end + 9;
    }
    // One line end before "endstream" belongs to the syntax, not to the data;
    // in an empty stream it is the same line end that followed "stream".
    size_t dataEnd = end;
    if (dataEnd >= 2 && buf[dataEnd - 2] == '\r' && buf[dataEnd - 1] == '\n') {
        dataEnd -= 2;
    } else if (dataEnd >= 1 && buf[dataEnd - 1] == '\n') {
        dataEnd -= 1;
    }
    if (dataEnd < start) {
        dataEnd = start;
    }
    // Data whose last byte is a line feed, followed directly by "endstream"
    // (no end-of-line marker, allowed by ISO 32000-1 7.3.8.1), would lose that
    // byte: trust a direct /Length that ends where only a line end remains.
    const auto* declared = dynamic_cast<const CPdfNumeric*>(stream->m_dict.Get("Length"));
    if (declared != nullptr && declared->IsInteger() && declared->GetInt() >= 0 && end >= start &&
        static_cast<size_t>(declared->GetInt()) <= end - start &&
        end - start - static_cast<size_t>(declared->GetInt()) <= 2) {
        const size_t lengthEnd = start + static_cast<size_t>(declared->GetInt());
        const size_t gap = end - lengthEnd;
        if (gap == 0 || (gap == 1 && (buf[lengthEnd] == '\n' || buf[lengthEnd] == '\r')) ||
            (gap == 2 && buf[lengthEnd] == '\r' && buf[lengthEnd + 1] == '\n')) {
            dataEnd = lengthEnd;
        }
    }
    if (dataEnd - start > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt("CPdfStream::SetData()", "Out of memory");
    }
    span.start = start;
    span.length = dataEnd - start;
    return stream.release();
}

// ------------------------------------------------------ indirect object

CPdfIndirect* CPdfIndirect::ParseFromBuf(int objNum, int genNum, const unsigned char* buf,
                                         size_t available, size_t& consumed) {
    const size_t open = FindFirst(buf, 0, available, "obj");
    const size_t close = open == SIZE_MAX ? SIZE_MAX : FindLast(buf, open + 3, available, "endobj");
    if (close == SIZE_MAX) {
        throw PdfExcpt(kIndirectLocation, "Unexpected character token");
    }
    const size_t bodyStart = open + 3;
    const size_t length = close - bodyStart;
    auto indirect = std::make_unique<CPdfIndirect>(objNum, genNum);
    indirect->m_body = static_cast<unsigned char*>(std::malloc(length == 0 ? 1 : length));
    if (indirect->m_body == nullptr) {
        throw std::bad_alloc();
    }
    if (length != 0) {
        std::memcpy(indirect->m_body, buf + bodyStart, length);
    }
    indirect->m_bodyLength = length;
    consumed = close + 6;
    return indirect.release();
}

void CPdfIndirect::InternalParse() {
    if (m_direct != nullptr) {
        throw PdfExcpt(kInternalParseLocation,
                       "Wrong time to call delay-parsing routine: direct object is present.");
    }
    if (m_body == nullptr) {
        throw PdfExcpt(kInternalParseLocation,
                       "Wrong time to call delay-parsing routine: no data to parse.");
    }
    const unsigned char* body = m_body;
    const size_t length = m_bodyLength;
    std::unique_ptr<IPdfObject> object;
    size_t dictionaryStart = SIZE_MAX;
    size_t pos = 0;
    while (pos < length) {
        const unsigned char c = body[pos];
        if (IsWhite(c)) {
            ++pos;
            continue;
        }
        size_t used = 0;
        if (IsDelimiter(c)) {
            if (object) {
                throw PdfExcpt(kInternalParseLocation, "Multiple objects");
            }
            if (c == '<' && pos + 1 < length && body[pos + 1] == '<') {
                dictionaryStart = pos;
                object.reset(CPdfDictionary::ParseFromBuf(body + pos, length - pos, used));
            } else if (c == '/') {
                object.reset(CPdfName::ParseFromBuf(body + pos, length - pos, used));
            } else if (c == '(' || c == '<') {
                object.reset(CPdfString::ParseFromBuf(body + pos, length - pos, used));
            } else if (c == '[') {
                object.reset(CPdfArray::ParseFromBuf(body + pos, length - pos, used));
            } else {
                // Comments included: a body is one object and nothing else.
                throw PdfExcpt(kInternalParseLocation, "Unexpected delimiter");
            }
            pos += used;
            continue;
        }
        if (IsDigit(c)) {
            // A body holding a bare reference ("5 0 R") fails here too.
            if (object) {
                throw PdfExcpt(kInternalParseLocation, "Multiple objects");
            }
            object.reset(CPdfNumeric::ParseFromBuf(body + pos, length - pos, used));
            pos += used;
            continue;
        }
        if (object && c != 's') {
            // Trailing bytes after the object are ignored.
            break;
        }
        if (c == '+' || c == '-' || c == '.') {
            object.reset(CPdfNumeric::ParseFromBuf(body + pos, length - pos, used));
        } else if (c == 't' || c == 'f') {
            object.reset(CPdfBoolean::ParseFromBuf(body + pos, length - pos, used));
        } else if (c == 'n') {
            object.reset(CPdfNull::ParseFromBuf(body + pos, length - pos, used));
        } else if (c == 's') {
            if (!MatchAt(body, length, pos, "stream")) {
                ++pos;
                continue;
            }
            // The stream is parsed again from its dictionary; without one there
            // is nothing to attach the data to.
            if (dictionaryStart == SIZE_MAX) {
                throw PdfExcpt(kInternalParseLocation, "Unexpected character token");
            }
            object.reset();
            object.reset(
                CPdfStream::ParseFromBody(m_body, dictionaryStart, length - dictionaryStart, used));
            break;
        } else {
            throw PdfExcpt(kInternalParseLocation, "Unexpected character token");
        }
        pos += used;
    }
    // An empty body ("1 0 obj endobj") is the null object (ISO 32000-1 7.3.9).
    if (!object) {
        object = std::make_unique<CPdfNull>();
    }
    std::free(m_body);
    m_body = nullptr;
    m_bodyLength = 0;
    m_direct = object.release();
}
