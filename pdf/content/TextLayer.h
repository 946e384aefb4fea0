// The text layer of page content: one character record per code of every
// string the content shows, with the character's Unicode text, its box on
// the page and the links back to the string it came from. The records are
// what the page says: they are ordered into reading order, joined into the
// page text, searched for marked text, and (after a replacement has edited
// them) written back into the strings they came from.
//
// CPdfTextLayer is the content stream's text sink (IPdfTextSink): attach one
// with CPdfContentStream::SetTextSink before ProcessedContent.
//
// Positions: nothing is drawn, so a character's box is an approximation
// built from the current point, the CTM, the font size and the font's
// advance widths (ISO 32000-1 9.4.4, simplified as described at ShowString).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/document/SearchResult.h"

class CPdfFont;

// Most character records one page may hold. A record costs some 90 bytes;
// real pages stay far below (a dense page holds some 10 000 characters),
// while a decoded content stream of a few megabytes could otherwise demand
// gigabytes. A page beyond it fails to process ("Too much text on the
// page") rather than being read in part.
constexpr size_t kMaxCharRecords = size_t{1} << 20;

// The text of one character record: one character, or nothing once a
// replacement blanked the record. Held in place (no heap, no destructor), so
// that the records of a page are small and copied as plain bytes.
class CPdfRecordText {
public:
    CPdfRecordText() = default;
    // One character.
    explicit CPdfRecordText(wchar_t c) noexcept : m_char(c), m_size(1) {}

    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    // `count` is 0 or 1: a record holds at most one character.
    void assign(size_t count, wchar_t c);
    wchar_t operator[](size_t index) const { return index < m_size ? m_char : L'\0'; }
    std::wstring str() const { return std::wstring(m_size, m_char); }
    bool operator==(const std::wstring& other) const {
        return other.size() == m_size && (m_size == 0 || other[0] == m_char);
    }
    bool operator!=(const std::wstring& other) const { return !(*this == other); }

private:
    wchar_t m_char = L'\0';
    unsigned char m_size = 0;
};

struct CPdfCharRecord {
    // Provided, so that a record made in place in a vector is not zeroed
    // before its members are set (value-initialisation would do that).
    CPdfCharRecord() noexcept {}
    // A shown character, every member given: the text layer makes each
    // record in place this way, writing every member once.
    CPdfCharRecord(double x0_, double y0_, double x1_, double y1_, double height_,
                   const CPdfFont* font_, int page_, uint32_t code_, int operatorSerial_,
                   int stringIndex_, int charIndex_, int arrayElement_, wchar_t text_,
                   bool cid_) noexcept
        : x0(x0_), y0(y0_), x1(x1_), y1(y1_), height(height_), font(font_), page(page_),
          code(code_), operatorSerial(operatorSerial_), stringIndex(stringIndex_),
          charIndex(charIndex_), arrayElement(arrayElement_), text(text_), cid(cid_) {}

    // The character's box on the page (after the CTM).
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    // Effective font height.
    double height = 12.0;
    const CPdfFont* font = nullptr;  // not owned: one of the page content's fonts
    int page = 0;
    // The character code taken from the string.
    uint32_t code = 0;
    // Serial number of the showing operator.
    int operatorSerial = 0;
    // The shown string the record belongs to (CPdfContentStream::GetShownString).
    int stringIndex = 0;
    // Position of the character within its string, from 0.
    int charIndex = 0;
    // Inside "TJ": the number of strings of that array shown before this
    // record's string; -1 otherwise.
    int arrayElement = -1;
    // One character, or empty once a replacement blanked the record. A code
    // without a Unicode value has the character 0 (which is not empty).
    CPdfRecordText text;
    // Set on records a replacement made or blanked.
    bool replaced = false;
    bool cid = false;

    // x0, y0, x1, y1.
    std::array<double, 4> Box() const { return {x0, y0, x1, y1}; }
    // The font's resource name ("F1") and base font name (after the alias
    // table of the standard 14 fonts), read from the font (kept by the page
    // content as long as its records); empty without a font.
    const std::string& FontResource() const;
    const std::string& FontName() const;
};

// The reading order of the page text: rotation 0 by (10000 - y0, x0),
// rotation 90 by (y0, x0), stable; other rotations keep show order. A record
// at the key of an earlier one adds nothing to the page text. Search and
// replacement both read the page text in this order. Non-finite coordinates
// count as 0 so that every key compares.
using CharRecordSortKey = std::pair<double, double>;
bool HasCharRecordSortKey(int rotation);
inline CharRecordSortKey CharRecordSortKeyOf(const CPdfCharRecord& record, int rotation) {
    const double x0 = std::isfinite(record.x0) ? record.x0 : 0.0;
    const double y0 = std::isfinite(record.y0) ? record.y0 : 0.0;
    if (rotation == 0) {
        // Finite: 10000 less a finite number rounds to a finite number.
        return {10000.0 - y0, x0};
    }
    return {y0, x0};
}

// How a key compares with `previous` (both from CharRecordSortKeyOf, so
// finite): -1 below it, 0 equal, 1 above. The passes over a page's records
// ask both questions of every record.
inline int CompareSortKeys(const CharRecordSortKey& key, const CharRecordSortKey& previous) {
    if (key.first != previous.first) {
        return key.first < previous.first ? -1 : 1;
    }
    if (key.second != previous.second) {
        return key.second < previous.second ? -1 : 1;
    }
    return 0;
}

// A record a replacement made (as opposed to the ones it blanked): it shares
// the sort key of the record it was put before, and it always counts.
inline bool IsMadeRecord(const CPdfCharRecord& record) {
    return record.replaced && !record.text.empty();
}

// The page text of `records`: their first characters read in the order
// `order` gives, or as they stand when it is null (they must then be in key
// order: false, with nothing composed, at the first record out of it). On
// pages that sort, a record at the key of the last record that counted adds
// nothing, except a record a replacement made; in key order equal keys are
// next to each other. `recordOf`, when given, receives for each character
// the index of its record. The text is not normalised.
bool ComposeRecordText(const std::vector<CPdfCharRecord>& records, int rotation,
                       const std::vector<size_t>* order, std::wstring& text,
                       std::vector<size_t>* recordOf);
// The indices of `records` in key order (stable: equal keys in show order).
std::vector<size_t> CharRecordKeyOrder(const std::vector<CPdfCharRecord>& records, int rotation);

// A word of the page text; the layer yields none (see GetWords).
struct CPdfWord {
    std::wstring text;
    int offset = 0;
    double x = 0;
    double y = 0;
};

// Page text characters that producers use in place of the marker
// characters: U+2010 HYPHEN and U+FF0D FULLWIDTH HYPHEN-MINUS become "-",
// U+FF18 FULLWIDTH DIGIT EIGHT "8", U+FF5B and U+FF5D the fullwidth braces
// "{" and "}". Every other character stays.
wchar_t NormaliseChar(wchar_t c);
void NormaliseText(std::wstring& text);

class CPdfTextLayer : public IPdfTextSink {
public:
    // `maxRecords`: the cap on records (tests use small caps).
    explicit CPdfTextLayer(size_t maxRecords = kMaxCharRecords) : m_maxRecords(maxRecords) {}

    // IPdfTextSink.
    // Forgets the records and the run state (each processing run starts
    // afresh, so a page reads the same whatever was processed before it) and
    // takes the stream's page number and rotation.
    void BeginContent(const CPdfContentStream& stream) override;
    // One record per code of the shown string (none without a current font).
    // Throws "Too much text on the page" past the cap on records.
    void ShowString(const CPdfContentStream& stream, const CPdfGraphicsState& state,
                    const CPdfShownString& shown) override;
    // Rebuilds, from its records, every shown string that holds a replaced
    // record; every other string stays exactly as parsed.
    void WriteBackStrings(const CPdfContentStream& stream) override;
    std::unique_ptr<IPdfTextSink> CreateEmpty() const override;

    // Records in show order; after SortCharRecords in reading order.
    std::vector<CPdfCharRecord>& GetRecords() { return m_records; }
    const std::vector<CPdfCharRecord>& GetRecords() const { return m_records; }
    int GetPageNumber() const { return m_pageNumber; }
    int GetRotation() const { return m_rotation; }

    // Reading order: rotation 0 sorts by (10000 - y0, x0), rotation 90 by
    // (y0, x0), both ascending; other rotations keep show order. The sort is
    // stable (ties stay in show order) and keeps every record.
    void SortCharRecords();

    // The page text: the texts of the records in vector order, except that
    // on pages that sort (rotation 0 and 90) a record whose sort key equals
    // an earlier record's key adds nothing (overprinted characters read
    // once), unless a replacement made it. `recordOfChar`, when given,
    // receives for each character of the text the index of the record that
    // produced it.
    void ComposePageText(std::wstring& text, std::vector<size_t>* recordOfChar) const;
    void GetPageText(std::wstring& text) const { ComposePageText(text, nullptr); }

    // Sorts, then appends one CHyperlinkResult (scope 1) per text found
    // between `open` and `close` in the normalised page text. Empty markers
    // find nothing.
    void GetTaggedText(const std::wstring& open, const std::wstring& close,
                       CPdfSearchResults& results);
    // The same for several marker pairs, sorting and composing the page text
    // once: results[i] receives (appended) what markers[i] finds.
    void GetTaggedTexts(const std::vector<std::pair<std::wstring, std::wstring>>& markers,
                        std::vector<CPdfSearchResults>& results);

    // The program finds no plain-text words and no text by rectangle: both
    // yield nothing, whatever the page holds. Link search relies on this
    // (a link's rectangle text is then "image").
    void GetWords(std::vector<CPdfWord>& words) const;
    std::wstring GetStringByRect(double x1, double y1, double x2, double y2, int* indicator) const;

private:
    // ComposePageText when the records are in key order (equal keys are then
    // next to each other); false, with nothing composed, at the first record
    // out of it (rotations that sort only).
    bool ComposeInKeyOrder(std::wstring& text, std::vector<size_t>* recordOfChar) const;
    // Sorts and composes the page text (as SortCharRecords, then
    // ComposePageText).
    void ComposeSorted(std::wstring& text, std::vector<size_t>& recordOfChar);
    // Puts the records in key order (SortCharRecords without its check).
    void ReorderByKey();

    // The marked texts of the normalised page text `text` (recordOfChar as
    // ComposePageText gives it).
    void FindTaggedText(const std::wstring& text, const std::vector<size_t>& recordOfChar,
                        const std::wstring& open, const std::wstring& close,
                        CPdfSearchResults& results) const;

    // Marks every entry of the code cache unfilled.
    void NextCodeGeneration();

    size_t m_maxRecords;
    std::vector<CPdfCharRecord> m_records;
    // The codes of the string being shown (storage kept from string to
    // string).
    std::vector<uint32_t> m_shownCodes;
    int m_pageNumber = 0;
    int m_rotation = 0;
    // The run state: device start point of the current run of strings and
    // the advance along it so far.
    double m_runX = 0;
    double m_runY = 0;
    double m_runAdvance = 0;

    // What the last 8-bit font used gives for each code (first character
    // and width), filled as codes are first shown. Entries of another
    // generation are unfilled; the generation moves on with every new font
    // and every new content, so a font address reused later finds nothing.
    struct CCodeEntry {
        uint32_t generation = 0;
        wchar_t text = L'\0';
        // The width is small enough for ShowString's unchecked arithmetic.
        bool smallWidth = false;
        double width = 0;
    };
    const CPdfFont* m_codeFont = nullptr;
    uint32_t m_codeGeneration = 0;
    std::array<CCodeEntry, 256> m_codes{};
};

// The stream's text layer; null when it has none (or a sink of another kind).
CPdfTextLayer* GetTextLayer(const CPdfContentStream& stream);
