// CPdfName: rendering with # escapes (ISO 32000-1 7.3.5). Parsing lives with
// the buffer parser.
#include "pdf/objects/PdfObjects.h"

namespace {

// A byte is written as #xx unless it is a regular printable character. "#"
// itself must be escaped, or a name holding the bytes "A#42" would be re-read
// as "AB"; form feed is white space to other readers and would split the name.
bool NeedsEscape(unsigned char c) {
    if (c < 0x21 || c > 0x7E) {
        return true;
    }
    switch (c) {
    case '#':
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

}  // namespace

IPdfObject* CPdfName::Clone() const { return new CPdfName(m_name); }

// "/" plus at most three bytes per name byte.
int64_t CPdfName::GetMaxRenderingLen() const {
    return SatAdd(SatMul(3, static_cast<int64_t>(m_name.size())), 1);
}

void CPdfName::AppendRendering(std::string& out) const {
    static const char kHex[] = "0123456789abcdef";
    out += '/';
    for (const char ch : m_name) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '#';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
}
