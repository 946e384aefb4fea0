// Character records: made from every shown string, put into reading order,
// joined into the page text.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "pdf/content/Font.h"
#include "pdf/content/TextLayer.h"

namespace {

constexpr const char* kShowLocation = "CPdfContentStream::ShowString";

// Stands in for a Unicode value that does not fit one wide character (a
// supplementary-plane value where wchar_t has 16 bits, or no code point at
// all): a record's text is exactly one character.
constexpr wchar_t kReplacementChar = static_cast<wchar_t>(0xFFFD);

// Room BeginContent adds for the records a replacement puts in (one per
// character of the new value), so that putting them in moves the records
// behind them instead of the whole page's records to new storage.
constexpr size_t kReplacementRoom = 256;

double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

// Numbers of at most this magnitude can be multiplied in pairs and summed
// (a run of any length of such products) without leaving the finite range.
constexpr double kBoundedMagnitude = 1e100;

wchar_t ToWide(PdfUnicode value) {
    if (value > 0x10FFFF || static_cast<uint64_t>(value) > static_cast<uint64_t>(WCHAR_MAX)) {
        return kReplacementChar;
    }
    return static_cast<wchar_t>(value);
}

// A page's records are many: they hold nothing on the heap and are copied,
// moved and dropped as plain bytes.
static_assert(std::is_trivially_copyable<CPdfCharRecord>::value &&
                  std::is_trivially_destructible<CPdfCharRecord>::value,
              "character records are plain bytes");

// Whether the records are in key order already (each key at least the one
// before).
bool InKeyOrder(const std::vector<CPdfCharRecord>& records, int rotation) {
    if (records.empty()) {
        return true;
    }
    CharRecordSortKey previous = CharRecordSortKeyOf(records[0], rotation);
    for (size_t i = 1; i < records.size(); ++i) {
        const CharRecordSortKey key = CharRecordSortKeyOf(records[i], rotation);
        if (key < previous) {
            return false;
        }
        previous = key;
    }
    return true;
}

}  // namespace

void CPdfRecordText::assign(size_t count, wchar_t c) {
    if (count > 1) {
        throw std::length_error("A character record holds one character");
    }
    m_char = c;
    m_size = static_cast<unsigned char>(count);
}

const std::string& CPdfCharRecord::FontResource() const {
    static const std::string none;
    return font != nullptr ? font->GetResourceName() : none;
}

const std::string& CPdfCharRecord::FontName() const {
    static const std::string none;
    return font != nullptr ? font->GetBaseFontName() : none;
}

bool HasCharRecordSortKey(int rotation) { return rotation == 0 || rotation == 90; }

std::unique_ptr<IPdfTextSink> CPdfTextLayer::CreateEmpty() const {
    return std::make_unique<CPdfTextLayer>(m_maxRecords);
}

void CPdfTextLayer::BeginContent(const CPdfContentStream& stream) {
    m_records.clear();
    m_codeFont = nullptr;
    NextCodeGeneration();
    // Room for one record per byte of the strings the show operators hold
    // (within the page's cap): in a font of one-byte codes exactly the
    // records the page makes, so that they are never moved while they grow
    // one string at a time. Growing a large page's records held the old and
    // the new storage at once, up to three times the records; two-byte codes
    // reserve at most twice what they need.
    size_t bytes = 0;
    const auto add = [&bytes](const IPdfObject* operand) {
        if (const auto* text = AsKind<CPdfString>(operand)) {
            bytes += static_cast<size_t>(std::max(0, text->GetLength()));
        }
    };
    for (int i = 0; i < stream.GetOperatorCount() && bytes < m_maxRecords; ++i) {
        const CPdfOperator* op = stream.GetOperator(i);
        if (!op->IsKeyword("Tj") && !op->IsKeyword("TJ") && !op->IsKeyword("'") &&
            !op->IsKeyword("\"")) {
            continue;
        }
        for (int j = 0; j < op->GetOperandCount(); ++j) {
            const IPdfObject* operand = op->GetOperand(j);
            if (const auto* array = AsKind<CPdfArray>(operand)) {
                for (int e = 0; e < array->GetCount(); ++e) {
                    add(array->GetAt(e));
                }
            } else {
                add(operand);
            }
        }
    }
    m_records.reserve(std::min(bytes, m_maxRecords) + kReplacementRoom);
    m_pageNumber = stream.GetPageNumber();
    m_rotation = stream.GetRotation();
    m_runX = 0;
    m_runY = 0;
    m_runAdvance = 0;
}

namespace {

// What every record of one shown string shares, held in locals while the
// string is shown: read through the state and the shown string, these would
// be loaded again after every record written (the records might alias them).
struct CStringPlace {
    const CPdfFont* font;
    bool cid;
    int page;
    int operatorSerial;
    int stringIndex;
    int arrayElement;
    double x;
    double y;
    double height;
    double charSpacing;
    double wordSpacing;
};

// The first character and the width of one code of `font` (a character 0
// when the code has no Unicode value; width 1 when the font fails on it: the
// character still keeps its place in the string).
void DecodeCode(const CPdfFont& font, bool cid, uint32_t code, wchar_t& text, double& width) {
    width = 1.0;
    PdfUnicode unicode[kMaxUnicodePerCode] = {};
    int unicodeCount = 0;
    try {
        // The code's own bytes: one for an 8-bit font, two (big-endian) for
        // a CID font.
        unsigned char bytes[2];
        int length = 1;
        if (cid) {
            bytes[0] = static_cast<unsigned char>((code >> 8) & 0xFF);
            bytes[1] = static_cast<unsigned char>(code & 0xFF);
            length = 2;
        } else {
            bytes[0] = static_cast<unsigned char>(code & 0xFF);
        }
        uint32_t decoded = 0;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        font.GetNextChar(bytes, length, &decoded, unicode, kMaxUnicodePerCode, &unicodeCount, &dx,
                         &dy, &ox, &oy);
        width = cid ? dx : font.GetWidth(code);
    } catch (const PdfExcpt&) {
        width = 1.0;
        unicodeCount = 0;
    }
    width = Finite(width);
    text = unicodeCount > 0 ? ToWide(unicode[0]) : L'\0';
}

// Appends the record of one shown code, placed after the run so far (`run`,
// the advance along the run), and gives the run's advance after it. Inline:
// it runs once per shown character, from the two places in ShowString. With
// `bounded`, every input of the arithmetic is at most kBoundedMagnitude: no
// sum or product below can then leave the finite range, and the checks for
// that are left out of the chain from one character to the next.
inline double AppendRecord(std::vector<CPdfCharRecord>& records, const CStringPlace& place,
                           uint32_t code, size_t i, wchar_t text, double width, double run,
                           bool bounded) {
    const double height = place.height;
    double x0, x1, y1;
    if (bounded) {
        double advance = width * height + width * place.charSpacing;
        if (text == L' ') {
            advance += height * place.wordSpacing;
        }
        x0 = place.x + run;
        x1 = x0 + advance;
        y1 = place.y + height;
        run += advance;
    } else {
        double advance = Finite(width * height + width * place.charSpacing);
        if (text == L' ') {
            advance = Finite(advance + height * place.wordSpacing);
        }
        x0 = Finite(place.x + run);
        x1 = Finite(x0 + advance);
        y1 = Finite(place.y + height);
        run = Finite(run + advance);
    }
    // Made in place: the capacity is there (ShowString reserved it).
    records.emplace_back(x0, place.y, x1, y1, height, place.font, place.page, code,
                         place.operatorSerial, place.stringIndex, static_cast<int>(i),
                         place.arrayElement, text, place.cid);
    return run;
}

}  // namespace

void CPdfTextLayer::ShowString(const CPdfContentStream& stream, const CPdfGraphicsState& state,
                               const CPdfShownString& shown) {
    (void)stream;
    // No current font (no "Tf" yet, or only unknown resource names): the
    // string makes no records. The stream has still given it its index, so
    // the strings behind it stay paired with their own records.
    const CPdfFont* font = state.font;
    if (font == nullptr || shown.text == nullptr) {
        return;
    }
    GetShownStringCodes(*font, *shown.text, m_shownCodes);
    const std::vector<uint32_t>& codes = m_shownCodes;
    if (codes.size() > m_maxRecords - std::min(m_maxRecords, m_records.size())) {
        throw PdfExcpt(kShowLocation, "Too much text on the page");
    }

    // The start point in device space, each coordinate as its absolute value.
    const auto& ctm = state.ctm;
    const double x = Finite(std::fabs(ctm[0] * state.x + ctm[2] * state.y + ctm[4]));
    const double y = Finite(std::fabs(ctm[1] * state.x + ctm[3] * state.y + ctm[5]));
    if (x != m_runX || y != m_runY) {
        // A new start point starts a new run; strings shown from the same
        // point continue the run (showing never moves the state's point).
        m_runX = x;
        m_runY = y;
        m_runAdvance = 0;
    }

    // Effective font height: the font size through the text matrix and the
    // CTM.
    const auto& tm = state.textMatrix;
    const double u = state.fontSize * tm[3];
    const double v = state.fontSize * tm[2];
    const double p = u * ctm[2] + v * ctm[0];
    const double q = u * ctm[3] + v * ctm[1];
    const double height = Finite(std::sqrt(p * p + q * q));

    const bool cid = font->IsCIDFont();
    if (!cid && font != m_codeFont) {
        m_codeFont = font;
        NextCodeGeneration();
    }
    // Grown geometrically (never past the cap): reserving exactly what each
    // string adds would move every record of the page once per string.
    const size_t needed = m_records.size() + codes.size();
    if (needed > m_records.capacity()) {
        m_records.reserve(std::max(needed, std::min(2 * m_records.capacity(), m_maxRecords)));
    }
    // Whether the string's own numbers are small enough for the unchecked
    // arithmetic (NaN compares false, so it is never taken for small).
    const auto small = [](double value) { return std::fabs(value) <= kBoundedMagnitude; };
    const bool boundedString = small(x) && small(y) && small(height) && small(m_runAdvance) &&
                               small(state.charSpacing) && small(state.wordSpacing);
    const CStringPlace place{
        font, cid, m_pageNumber, shown.operatorSerial, shown.stringIndex, shown.arrayElement,
        x,    y,   height,       state.charSpacing,    state.wordSpacing};
    // Locals as well, for the same reason.
    const uint32_t* const codeData = codes.data();
    const size_t codeCount = codes.size();
    const uint32_t generation = m_codeGeneration;
    double run = m_runAdvance;
    for (size_t i = 0; i < codeCount; ++i) {
        const uint32_t code = codeData[i];
        if (!cid && code < m_codes.size()) {
            CCodeEntry& entry = m_codes[code];
            if (entry.generation != generation) {
                DecodeCode(*font, false, code, entry.text, entry.width);
                entry.smallWidth = small(entry.width);
                entry.generation = generation;
            }
            run = AppendRecord(m_records, place, code, i, entry.text, entry.width, run,
                               boundedString && entry.smallWidth);
            continue;
        }
        wchar_t text = L'\0';
        double width = 1.0;
        DecodeCode(*font, cid, code, text, width);
        run = AppendRecord(m_records, place, code, i, text, width, run,
                           boundedString && small(width));
    }
    m_runAdvance = run;
}

void CPdfTextLayer::NextCodeGeneration() {
    if (++m_codeGeneration == 0) {
        // Wrapped: no entry may look filled.
        m_codes.fill(CCodeEntry{});
        m_codeGeneration = 1;
    }
}

std::vector<size_t> CharRecordKeyOrder(const std::vector<CPdfCharRecord>& records, int rotation) {
    std::vector<CharRecordSortKey> keys(records.size());
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        keys[i] = CharRecordSortKeyOf(records[i], rotation);
        order[i] = i;
    }
    // Stable: records at the same key stay in show order, and all of them
    // stay (overprinted characters and zero advances produce equal keys).
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

void CPdfTextLayer::SortCharRecords() {
    if (!HasCharRecordSortKey(m_rotation) || m_records.size() < 2) {
        return;
    }
    // Most pages show their text in reading order already: nothing moves
    // (and nothing is allocated to find that out).
    if (InKeyOrder(m_records, m_rotation)) {
        return;
    }
    ReorderByKey();
}

void CPdfTextLayer::ReorderByKey() {
    // The records move in place, one cycle of the permutation at a time: a
    // sorted copy would hold a large page's records twice.
    std::vector<size_t> order = CharRecordKeyOrder(m_records, m_rotation);
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;  // in place, or placed by an earlier cycle
        }
        CPdfCharRecord held = std::move(m_records[start]);
        size_t at = start;
        for (;;) {
            const size_t from = order[at];
            order[at] = at;
            if (from == start) {
                m_records[at] = std::move(held);
                break;
            }
            m_records[at] = std::move(m_records[from]);
            at = from;
        }
    }
}

bool ComposeRecordText(const std::vector<CPdfCharRecord>& records, int rotation,
                       const std::vector<size_t>* order, std::wstring& text,
                       std::vector<size_t>* recordOf) {
    const bool dedupe = HasCharRecordSortKey(rotation);
    // Written through pointers into storage sized for every record, then cut
    // to what was written: a page has thousands of records.
    const size_t count = records.size();
    text.assign(count, L'\0');
    wchar_t* const textOut = text.data();
    size_t* indexOut = nullptr;
    if (recordOf != nullptr) {
        recordOf->assign(count, 0);
        indexOut = recordOf->data();
    }
    size_t written = 0;
    CharRecordSortKey previous;
    // Where the key of the last record that counted for its position is:
    // nowhere yet, in `previous`, or (once a made record came after it) in
    // `lastCounted`.
    enum { kNoneCounted, kPreviousCounted, kSavedCounted } counted = kNoneCounted;
    CharRecordSortKey lastCounted;
    for (size_t i = 0; i < count; ++i) {
        const size_t index = order != nullptr ? (*order)[i] : i;
        const CPdfCharRecord& record = records[index];
        if (dedupe) {
            const CharRecordSortKey key = CharRecordSortKeyOf(record, rotation);
            const int step = i > 0 ? CompareSortKeys(key, previous) : 1;
            if (order == nullptr && step < 0) {
                text.clear();
                if (recordOf != nullptr) {
                    recordOf->clear();
                }
                return false;
            }
            if (IsMadeRecord(record)) {
                if (counted == kPreviousCounted) {
                    lastCounted = previous;
                    counted = kSavedCounted;
                }
                previous = key;
            } else {
                // The first record at a position speaks for it: text drawn
                // twice at the same place (a shadow, a bold imitation) reads
                // once.
                const bool repeated =
                    counted == kPreviousCounted
                        ? step == 0
                        : counted == kSavedCounted && CompareSortKeys(key, lastCounted) == 0;
                previous = key;
                counted = kPreviousCounted;
                if (repeated) {
                    continue;
                }
            }
        }
        if (record.text.empty()) {
            continue;
        }
        textOut[written] = record.text[0];
        if (indexOut != nullptr) {
            indexOut[written] = index;
        }
        ++written;
    }
    text.resize(written);
    if (recordOf != nullptr) {
        recordOf->resize(written);
    }
    return true;
}

bool CPdfTextLayer::ComposeInKeyOrder(std::wstring& text, std::vector<size_t>* recordOfChar) const {
    return ComposeRecordText(m_records, m_rotation, nullptr, text, recordOfChar);
}

void CPdfTextLayer::ComposePageText(std::wstring& text, std::vector<size_t>* recordOfChar) const {
    // Out of key order (ComposeInKeyOrder then leaves both empty): the keys
    // seen are remembered.
    if (ComposeInKeyOrder(text, recordOfChar)) {
        return;
    }
    std::set<CharRecordSortKey> seen;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const CPdfCharRecord& record = m_records[i];
        if (!IsMadeRecord(record) && !seen.insert(CharRecordSortKeyOf(record, m_rotation)).second) {
            continue;
        }
        if (record.text.empty()) {
            continue;
        }
        text.push_back(record.text[0]);
        if (recordOfChar != nullptr) {
            recordOfChar->push_back(i);
        }
    }
}

void CPdfTextLayer::GetWords(std::vector<CPdfWord>& words) const { (void)words; }

std::wstring CPdfTextLayer::GetStringByRect(double x1, double y1, double x2, double y2,
                                            int* indicator) const {
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
    if (indicator != nullptr) {
        *indicator = 0;
    }
    return std::wstring();
}

CPdfTextLayer* GetTextLayer(const CPdfContentStream& stream) {
    return dynamic_cast<CPdfTextLayer*>(stream.GetTextSink());
}
