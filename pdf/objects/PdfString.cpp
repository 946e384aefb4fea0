// CPdfString: storage forms, text, hex conversion, replacement and crypt.
// Parsing lives with the buffer parser.
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "pdf/file/Crypto.h"
#include "pdf/file/DecryptStream.h"
#include "pdf/objects/PdfObjects.h"

namespace {

int HexDigitValue(unsigned char c) {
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

// The two lower-case hex digits of every byte value.
struct CHexPairs {
    char digits[256][2] = {};
    constexpr CHexPairs() {
        constexpr char kHex[] = "0123456789abcdef";
        for (int c = 0; c < 256; ++c) {
            digits[c][0] = kHex[c >> 4];
            digits[c][1] = kHex[c & 0x0F];
        }
    }
};
constexpr CHexPairs kHexPairs;

}  // namespace

void AppendHex(std::string& out, const unsigned char* bytes, size_t length, int width) {
    const bool wide = width == 4;
    const size_t per = wide ? 4 : 2;
    const size_t start = out.size();
    // The digits are written through a pointer: their count must not wrap
    // (size_t has 32 bits in the Windows program).
    if (length > (out.max_size() - start) / per) {
        throw std::length_error("AppendHex: string too long");
    }
    out.resize(start + length * per);
    char* digits = &out[0] + start;
    if (wide) {
        for (size_t i = 0; i < length; ++i, digits += 4) {
            digits[0] = '0';
            digits[1] = '0';
            std::memcpy(digits + 2, kHexPairs.digits[bytes[i]], 2);
        }
        return;
    }
    for (size_t i = 0; i < length; ++i, digits += 2) {
        std::memcpy(digits, kHexPairs.digits[bytes[i]], 2);
    }
}

std::string BytesToHex(const std::string& bytes, int width) {
    std::string out;
    AppendHex(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), width);
    return out;
}

std::string HexToBytes(const std::string& digits, int width) {
    // Collect the hex digits alone: white space (and anything else that is not a
    // digit) between them does not count (ISO 32000-1 7.3.4.3).
    std::string clean;
    clean.reserve(digits.size());
    for (const char ch : digits) {
        if (HexDigitValue(static_cast<unsigned char>(ch)) >= 0) {
            clean += ch;
        }
    }
    const size_t group = width == 4 ? 4 : 2;
    // An incomplete final group is padded with "0", as for an odd final digit.
    while (clean.size() % group != 0) {
        clean += '0';
    }
    std::string out;
    out.reserve(clean.size() / group);
    for (size_t i = 0; i < clean.size(); i += group) {
        // Two-byte units keep their low byte: the last two digits of the group.
        const size_t at = i + group - 2;
        const int hi = HexDigitValue(static_cast<unsigned char>(clean[at]));
        const int lo = HexDigitValue(static_cast<unsigned char>(clean[at + 1]));
        out += static_cast<char>(((hi & 0x0F) << 4) | (lo & 0x0F));
    }
    return out;
}

namespace {

// The data buffer, at least one byte. It comes from the C++ allocation
// functions, whose small blocks each thread keeps for reuse (SmallBlocks.h):
// a page's content makes and drops thousands of short strings.
unsigned char* AllocateData(size_t length) {
    return static_cast<unsigned char*>(::operator new(length == 0 ? 1 : length));
}
void FreeData(unsigned char* data, int length) {
#ifdef __cpp_sized_deallocation
    ::operator delete(data, length == 0 ? 1 : static_cast<size_t>(length));
#else
    // (clang before 19 leaves sized deallocation off unless asked)
    static_cast<void>(length);
    ::operator delete(data);
#endif
}

}  // namespace

CPdfString::CPdfString() { Assign(nullptr, 0, true); }

CPdfString::CPdfString(const unsigned char* data, int length) {
    Assign(data, length > 0 ? static_cast<size_t>(length) : 0, true);
}

CPdfString::CPdfString(const std::string& bytes) {
    Assign(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true);
}

CPdfString* CPdfString::CreateHexForm(const std::string& digits) {
    auto* s = new CPdfString();
    try {
        s->Assign(reinterpret_cast<const unsigned char*>(digits.data()), digits.size(), false);
    } catch (...) {
        delete s;
        throw;
    }
    return s;
}

CPdfString::CPdfString(const CPdfString& other) {
    Assign(other.m_data, static_cast<size_t>(other.m_length), other.m_byteForm);
}

CPdfString& CPdfString::operator=(const CPdfString& other) {
    if (this != &other) {
        Assign(other.m_data, static_cast<size_t>(other.m_length), other.m_byteForm);
    }
    return *this;
}

CPdfString::~CPdfString() {
    FreeData(m_data, m_length);
    std::free(m_text);
}

// The data buffer always exists (at least one byte), so GetData never returns
// null even for an empty string.
void CPdfString::Assign(const unsigned char* data, size_t length, bool byteForm) {
    if (length > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt("CPdfString", "String too long");
    }
    unsigned char* copy = AllocateData(length);
    if (length != 0) {
        std::memcpy(copy, data, length);
    }
    FreeData(m_data, m_length);
    m_data = copy;
    m_length = static_cast<int>(length);
    m_byteForm = byteForm;
}

IPdfObject* CPdfString::Clone() const { return new CPdfString(*this); }

int64_t CPdfString::GetMaxRenderingLen() const {
    const int64_t n = m_length;
    return m_byteForm ? SatAdd(SatMul(2, n), 2) : SatAdd(SatMul(2, n), 4);
}

// Strings are always written in hex form (ISO 32000-1 7.3.4.3), which needs no
// escaping; a string still holding the digits it was read with writes them as
// they are.
void CPdfString::AppendRendering(std::string& out) const {
    out += '<';
    const auto length = static_cast<size_t>(m_length);
    if (m_byteForm) {
        AppendHex(out, m_data, length);
    } else if (length > 0) {
        out.append(reinterpret_cast<const char*>(m_data), length);
    }
    out += '>';
}

const char* CPdfString::GetString() {
    std::free(m_text);
    m_text = nullptr;
    const auto length = static_cast<size_t>(m_length);
    auto* text = static_cast<char*>(std::malloc(length + 1));
    if (text == nullptr) {
        throw std::bad_alloc();
    }
    size_t n = 0;
    const bool utf16 =
        m_byteForm && length > 2 &&
        ((m_data[0] == 0xFE && m_data[1] == 0xFF) || (m_data[0] == 0xFF && m_data[1] == 0xFE));
    if (utf16) {
        // Plain narrowing of UTF-16 text: every non-zero byte after the mark.
        for (size_t i = 2; i < length; ++i) {
            if (m_data[i] != 0) {
                text[n++] = static_cast<char>(m_data[i]);
            }
        }
    } else {
        std::memcpy(text, m_data, length);
        n = length;
    }
    text[n] = '\0';
    m_text = text;
    return m_text;
}

void CPdfString::Clear() { Assign(nullptr, 0, true); }

std::string CPdfString::GetBytes() const {
    const std::string stored(reinterpret_cast<const char*>(m_data), static_cast<size_t>(m_length));
    return m_byteForm ? stored : HexToBytes(stored);
}

void CPdfString::SetBytes(const std::string& bytes) {
    Assign(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true);
}

void CPdfString::ConvertToByteForm() {
    if (!m_byteForm) {
        SetBytes(GetBytes());
    }
}

void CPdfString::ConvertToHexForm() {
    if (m_byteForm) {
        const std::string digits = BytesToHex(GetBytes());
        Assign(reinterpret_cast<const unsigned char*>(digits.data()), digits.size(), false);
    }
}

bool CPdfString::ReplaceBytes(const std::string& search, const std::string& replacement,
                              int position) {
    ConvertToByteForm();
    if (search.empty()) {
        return false;
    }
    std::string bytes = GetBytes();
    if (bytes == search) {
        SetBytes(replacement);
        return true;
    }
    if (bytes.size() < search.size()) {
        return false;
    }
    if (position >= 1) {
        const auto at = static_cast<size_t>(position);
        if (at > bytes.size() - search.size() || bytes.compare(at, search.size(), search) != 0) {
            return false;
        }
        bytes.replace(at, search.size(), replacement);
        SetBytes(bytes);
        return true;
    }
    // Every occurrence, left to right and without overlap. The scan resumes after
    // the inserted bytes, so a replacement that contains the search bytes can
    // neither be replaced again nor keep the loop going.
    std::string result;
    result.reserve(bytes.size());
    bool replaced = false;
    size_t from = 0;
    for (;;) {
        const size_t hit = bytes.find(search, from);
        if (hit == std::string::npos) {
            break;
        }
        result.append(bytes, from, hit - from);
        result += replacement;
        from = hit + search.size();
        replaced = true;
    }
    if (!replaced) {
        return false;
    }
    result.append(bytes, from, std::string::npos);
    SetBytes(result);
    return true;
}

void CPdfString::Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum,
                       int genNum, int stringMode, bool encrypt) {
    // Encryption and decryption both work on the string's bytes, never on the
    // hex digits it may have been read as.
    if (encrypt) {
        ConvertToByteForm();
        if (m_length > 0) {
            CRc4 rc4(key, keyLength > 0 ? static_cast<size_t>(keyLength) : 0);
            rc4.Transform(m_data, static_cast<size_t>(m_length));
        }
        return;
    }
    // Members of an object stream were decrypted with the stream as a whole.
    if (stringMode == 2 || m_length == 0) {
        return;
    }
    ConvertToByteForm();
    if (m_length == 0) {
        return;
    }
    SetBytes(DecryptBytes(key, keyLength, algorithm, objNum, genNum, m_data,
                          static_cast<size_t>(m_length)));
}
