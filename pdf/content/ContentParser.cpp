// The content-stream parser: decoded content bytes to a flat operator list.
//
// Operands are read with the object parser's ParseFromBuf functions, which
// check every read against the bytes remaining and share one nesting depth
// (CNestingGuard), so a content buffer may end anywhere and "[[[[..." fails
// cleanly. Keywords end at white space or a delimiter (ISO 32000-1 7.2.2),
// except the quirks kept for compatibility: "BT", "ET" and "BI" are taken as
// soon as their two bytes start a token, so "BTx" is "BT" followed by "x".
//
// Inline images (ISO 32000-1 8.9.7) are kept as the raw bytes between "BI"
// and "EI", so they are written back exactly; CImageEndFinder decides where
// an image's samples end.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/ContentStream.h"

namespace {

constexpr const char* kParseLocation = "CPdfContentStream::ParseFromBuf()";

// Form feed is not white space here (as in the object parser).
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

bool IsNumberStart(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// White space that ends an inline image's "EI" (TAB does not).
bool EndsInlineImage(unsigned char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Bytes of the token after an "EI" candidate that are looked at.
constexpr size_t kImageEndLookahead = 32;
// Bytes after "BI" searched for the image dictionary's filter; dictionaries
// of inline images are a few dozen bytes.
constexpr size_t kImageDictWindow = 512;

// Finds where inline images end. An "EI" followed by SPACE, LF or CR ends an
// image, but image samples may hold those bytes too. Samples encoded with
// ASCII85 end at their "~>", so the search starts behind it. When the bytes after the
// first such "EI" do not read as content (they are samples again, and rarely
// look like a keyword, a number or an operand), the next "EI" after which
// content follows is taken instead; without one, the first. Either way the
// image's bytes are kept and written back exactly; taking a false end would
// re-render samples as operators.
//
// Images are looked up in increasing order, so the last search for a good end
// is remembered and the data is scanned once overall.
class CImageEndFinder {
public:
    CImageEndFinder(const unsigned char* data, size_t length) : m_data(data), m_length(length) {}

    // The offset of the "EI" that ends the image whose bytes start at
    // `start`; SIZE_MAX when there is none.
    size_t Find(size_t start) {
        // ASCII85 samples end at "~>" and may hold "EI" and a line end
        // before it anywhere.
        const size_t samplesEnd = Ascii85End(start);
        size_t first = samplesEnd != SIZE_MAX ? samplesEnd : start;
        while (first < m_length && m_length - first >= 3 && !IsCandidate(first)) {
            ++first;
        }
        if (first >= m_length || m_length - first < 3) {
            return SIZE_MAX;
        }
        if (LooksLikeContent(first + 3)) {
            return first;
        }
        const size_t good = NextGoodEnd(first + 1);
        return good != SIZE_MAX ? good : first;
    }

private:
    // Just past the "~>" that ends the samples (ISO 32000-1 7.4.3) when the
    // image dictionary (read from `start` up to "ID") names ASCII85Decode as
    // the first filter; SIZE_MAX otherwise or when anything is unclear.
    size_t Ascii85End(size_t start) {
        const size_t window = m_length - start < kImageDictWindow ? m_length - start
                                                                  : kImageDictWindow;
        const std::string head(reinterpret_cast<const char*>(m_data + start), window);
        if (head.find("A85") == std::string::npos && head.find("ASCII85") == std::string::npos) {
            return SIZE_MAX;
        }
        size_t samples = SIZE_MAX;
        bool ascii85 = false;
        try {
            size_t pos = start;
            const size_t end = start + window;
            for (;;) {
                while (pos < end && IsWhite(m_data[pos])) {
                    ++pos;
                }
                if (pos >= end) {
                    return SIZE_MAX;
                }
                if (end - pos >= 3 && m_data[pos] == 'I' && m_data[pos + 1] == 'D' &&
                    IsWhite(m_data[pos + 2])) {
                    samples = pos + 3;
                    break;
                }
                if (m_data[pos] != '/') {
                    return SIZE_MAX;
                }
                size_t used = 0;
                std::unique_ptr<CPdfName> key(CPdfName::ParseFromBuf(m_data + pos, end - pos, used));
                pos += used;
                while (pos < end && IsWhite(m_data[pos])) {
                    ++pos;
                }
                std::unique_ptr<IPdfObject> value(ParseDictValue(pos, end, used));
                if (!value) {
                    return SIZE_MAX;
                }
                pos += used;
                if (key->GetBytes() == "F" || key->GetBytes() == "Filter") {
                    IPdfObject* filter = value.get();
                    if (auto* array = dynamic_cast<CPdfArray*>(filter)) {
                        filter = array->GetCount() > 0 ? array->GetAt(0) : nullptr;
                    }
                    const auto* name = dynamic_cast<const CPdfName*>(filter);
                    ascii85 = name != nullptr &&
                              (name->GetBytes() == "A85" || name->GetBytes() == "ASCII85Decode");
                }
            }
        } catch (const PdfExcpt&) {
            return SIZE_MAX;
        }
        return ascii85 ? FindAscii85Eod(samples) : SIZE_MAX;
    }

    // One value of an inline image dictionary, within [pos, end); null for a
    // byte that starts none.
    IPdfObject* ParseDictValue(size_t pos, size_t end, size_t& used) const {
        if (pos >= end) {
            return nullptr;
        }
        const unsigned char* at = m_data + pos;
        const size_t available = end - pos;
        const unsigned char c = *at;
        if (c == '/') {
            return CPdfName::ParseFromBuf(at, available, used);
        }
        if (c == '[') {
            return CPdfArray::ParseFromBuf(at, available, used);
        }
        if (c == '<' && available >= 2 && at[1] == '<') {
            return CPdfDictionary::ParseFromBuf(at, available, used);
        }
        if (c == '<' || c == '(') {
            return CPdfString::ParseFromBuf(at, available, used);
        }
        if (IsNumberStart(c)) {
            return CPdfNumeric::ParseFromBuf(at, available, used);
        }
        if (c == 't' || c == 'f') {
            return CPdfBoolean::ParseFromBuf(at, available, used);
        }
        return nullptr;
    }

    // Just past the first "~>" at or after `from`; SIZE_MAX when none. The
    // last answer is remembered, so images searched in order scan once.
    size_t FindAscii85Eod(size_t from) {
        if (m_eodCached && from >= m_eodFrom && (m_eod == SIZE_MAX || from + 2 <= m_eod)) {
            return m_eod;
        }
        m_eodCached = true;
        m_eodFrom = from;
        m_eod = SIZE_MAX;
        for (size_t at = from; at < m_length && m_length - at >= 2; ++at) {
            if (m_data[at] == '~' && m_data[at + 1] == '>') {
                m_eod = at + 2;
                break;
            }
        }
        return m_eod;
    }

    bool IsCandidate(size_t at) const {
        return m_data[at] == 'E' && m_data[at + 1] == 'I' && EndsInlineImage(m_data[at + 2]);
    }

    // Whether the bytes from `pos` on read as content: the end of the data,
    // an operand or comment, or a keyword or number of printable ASCII.
    bool LooksLikeContent(size_t pos) const {
        // Runs of white space hold no candidate, so the scans stay linear.
        while (pos < m_length && IsWhite(m_data[pos])) {
            ++pos;
        }
        if (pos >= m_length) {
            return true;
        }
        const unsigned char c = m_data[pos];
        if (IsDelimiter(c)) {
            return true;  // operands, comments, and the stray bytes the parser skips
        }
        if (m_length - pos >= 2 && (c == 'B' || c == 'E') &&
            (m_data[pos + 1] == 'T' || (c == 'B' && m_data[pos + 1] == 'I'))) {
            return true;  // taken as "BT", "ET" or "BI" whatever follows
        }
        const bool keywordOrNumber = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                     c == '\'' || c == '"' || IsNumberStart(c);
        if (!keywordOrNumber) {
            return false;
        }
        const size_t end =
            m_length - pos < kImageEndLookahead ? m_length : pos + kImageEndLookahead;
        for (size_t i = pos; i < end && !IsWhite(m_data[i]) && !IsDelimiter(m_data[i]); ++i) {
            if (m_data[i] < 0x21 || m_data[i] > 0x7E) {
                return false;
            }
        }
        return true;
    }

    size_t NextGoodEnd(size_t from) {
        if (m_cached && from >= m_from && (m_good == SIZE_MAX || from <= m_good)) {
            return m_good;
        }
        m_cached = true;
        m_from = from;
        m_good = SIZE_MAX;
        for (size_t at = from; at < m_length && m_length - at >= 3; ++at) {
            if (IsCandidate(at) && LooksLikeContent(at + 3)) {
                m_good = at;
                break;
            }
        }
        return m_good;
    }

    const unsigned char* m_data;
    size_t m_length;
    bool m_eodCached = false;
    size_t m_eodFrom = 0;
    size_t m_eod = SIZE_MAX;
    bool m_cached = false;
    size_t m_from = 0;
    size_t m_good = SIZE_MAX;
};

// Objects inside an array or dictionary operand (its elements, theirs, ...).
// The object parser caps the nesting, so the recursion is bounded.
int64_t CountNested(const IPdfObject* object) {
    int64_t count = 0;
    if (const auto* array = AsKind<CPdfArray>(object)) {
        const int n = array->GetCount();
        for (int i = 0; i < n; ++i) {
            count += 1 + CountNested(array->GetAt(i));
        }
    } else if (const auto* dict = AsKind<CPdfDictionary>(object)) {
        for (const auto& entry : dict->GetMap()) {
            count += 1 + CountNested(entry.second);
        }
    }
    return count;
}

class CTokenBudget {
public:
    explicit CTokenBudget(int64_t limit) : m_left(limit) {}
    void Take(int64_t count = 1) {
        if (count > m_left) {
            throw PdfExcpt(kParseLocation, "Too many objects in content stream");
        }
        m_left -= count;
    }

private:
    int64_t m_left;
};

}  // namespace

CPdfContentStream* CPdfContentStream::ParseFromBuf(const unsigned char* data, size_t length,
                                                   size_t& consumed, int pageNumber) {
    return ParseFromBuf(data, length, consumed, pageNumber, kMaxContentTokens);
}

CPdfContentStream* CPdfContentStream::ParseFromBuf(const unsigned char* data, size_t length,
                                                   size_t& consumed, int pageNumber,
                                                   int64_t maxTokens) {
    // The page number belongs to the caller, which sets it on the result.
    (void)pageNumber;
    if (data == nullptr) {
        length = 0;
    }
    auto stream = std::make_unique<CPdfContentStream>();
    std::vector<std::unique_ptr<IPdfObject>> pending;
    CTokenBudget budget(maxTokens);
    CImageEndFinder imageEnds(data, length);
    size_t taken = 0;

    const auto appendOperator = [&](std::unique_ptr<CPdfOperator> op) {
        budget.Take();
        op->ReserveOperands(pending.size());
        for (auto& operand : pending) {
            op->AddOperand(operand.release());
        }
        pending.clear();
        stream->m_operators.push_back(std::move(op));
    };

    size_t pos = 0;
    while (pos < length) {
        const unsigned char c = data[pos];
        const bool hasNext = length - pos >= 2;
        const unsigned char next = hasNext ? data[pos + 1] : 0;

        // "BT" and "ET" are recognised before anything else.
        if (hasNext && (c == 'B' || c == 'E') && next == 'T') {
            appendOperator(std::make_unique<CPdfOperator>(c == 'B' ? "BT" : "ET"));
            pos += 2;
            taken += 2;
            continue;
        }
        if (IsWhite(c)) {
            ++pos;
            continue;
        }
        if (c == '%') {
            while (pos < length && data[pos] != '\r' && data[pos] != '\n') {
                ++pos;
            }
            continue;
        }
        if (hasNext && c == 'B' && next == 'I') {
            // Everything up to "EI" and a SPACE, LF or CR is the image, taken
            // byte for byte: its dictionary, "ID" and samples that may hold
            // any byte, "EI" followed by TAB or another letter included.
            const size_t start = pos + 2;
            const size_t end = imageEnds.Find(start);
            if (end == SIZE_MAX) {
                throw PdfExcpt(kParseLocation, "Invalid inline image");
            }
            budget.Take();
            auto image = std::make_unique<CInlineImage>();
            image->SetRawData(data + start, end - start);
            // An image takes no operands: whatever preceded it is dropped.
            pending.clear();
            stream->m_operators.push_back(std::move(image));
            taken += end + 2 - pos;
            pos = end + 2;
            continue;
        }

        const unsigned char* at = data + pos;
        const size_t available = length - pos;
        size_t used = 0;
        std::unique_ptr<IPdfObject> operand;
        if (c == '/') {
            operand.reset(CPdfName::ParseFromBuf(at, available, used));
        } else if (c == '<' && next == '<') {
            operand.reset(CPdfDictionary::ParseFromBuf(at, available, used));
        } else if (c == '<' || c == '(') {
            operand.reset(CPdfString::ParseFromBuf(at, available, used));
        } else if (c == '[') {
            operand.reset(CPdfArray::ParseFromBuf(at, available, used));
        } else if (IsNumberStart(c)) {
            operand.reset(CPdfNumeric::ParseFromBuf(at, available, used));
        }
        if (operand) {
            budget.Take(1 + CountNested(operand.get()));
            pending.push_back(std::move(operand));
            // Every ParseFromBuf consumes at least its first byte.
            used = used == 0 ? 1 : used;
            pos += used;
            taken += used;
            continue;
        }
        if (IsDelimiter(c)) {
            // A closer or brace where a token starts belongs to nothing: it is
            // skipped (an empty keyword would never advance the scan).
            ++pos;
            ++taken;
            continue;
        }

        // A keyword (operator): every byte up to white space or a delimiter.
        // "true", "false" and "null" are read this way too.
        size_t end = pos;
        while (end < length && !IsWhite(data[end]) && !IsDelimiter(data[end])) {
            ++end;
        }
        appendOperator(std::make_unique<CPdfOperator>(
            std::string(reinterpret_cast<const char*>(at), end - pos)));
        taken += end - pos;
        pos = end;
    }
    // Operands after the last operator belong to no operator; they are
    // dropped, as a consumer of the content would ignore them.
    consumed = taken;
    return stream.release();
}
