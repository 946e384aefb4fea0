// Marked text in the page text: the text between an opening and a closing
// marker, with the place and font it was shown in.
#include <algorithm>
#include <memory>

#include "pdf/content/TextLayer.h"

wchar_t NormaliseChar(wchar_t c) {
    switch (static_cast<uint32_t>(c)) {
    case 0x2010:  // HYPHEN
    case 0xFF0D:  // FULLWIDTH HYPHEN-MINUS
        return L'-';
    case 0xFF18:  // FULLWIDTH DIGIT EIGHT
        return L'8';
    case 0xFF5B:  // FULLWIDTH LEFT CURLY BRACKET
        return L'{';
    case 0xFF5D:  // FULLWIDTH RIGHT CURLY BRACKET
        return L'}';
    default:
        return c;
    }
}

void NormaliseText(std::wstring& text) {
    // Every character the table changes lies at U+2010 or above, and most
    // pages have none there: a branch-free pass (which the compiler turns
    // into vector instructions) finds that out first.
    uint32_t highest = 0;
    for (const wchar_t c : text) {
        highest = std::max(highest, static_cast<uint32_t>(c));
    }
    if (highest < 0x2010) {
        return;
    }
    for (wchar_t& c : text) {
        if (static_cast<uint32_t>(c) >= 0x2010) {
            c = NormaliseChar(c);
        }
    }
}

void CPdfTextLayer::ComposeSorted(std::wstring& text, std::vector<size_t>& recordOfChar) {
    // Most pages show their text in reading order: then sorting would move
    // nothing, and composing finds that out in the same pass.
    if (ComposeInKeyOrder(text, &recordOfChar)) {
        return;
    }
    // Found out of key order (and only pages that sort can be): sorted
    // without checking the order again.
    ReorderByKey();
    ComposePageText(text, &recordOfChar);
}

void CPdfTextLayer::GetTaggedText(const std::wstring& open, const std::wstring& close,
                                  CPdfSearchResults& results) {
    std::wstring text;
    std::vector<size_t> recordOfChar;
    ComposeSorted(text, recordOfChar);
    NormaliseText(text);
    FindTaggedText(text, recordOfChar, open, close, results);
}

void CPdfTextLayer::GetTaggedTexts(
    const std::vector<std::pair<std::wstring, std::wstring>>& markers,
    std::vector<CPdfSearchResults>& results) {
    results.resize(std::max(results.size(), markers.size()));
    std::wstring text;
    std::vector<size_t> recordOfChar;
    ComposeSorted(text, recordOfChar);
    NormaliseText(text);
    for (size_t i = 0; i < markers.size(); ++i) {
        FindTaggedText(text, recordOfChar, markers[i].first, markers[i].second, results[i]);
    }
}

void CPdfTextLayer::FindTaggedText(const std::wstring& text,
                                   const std::vector<size_t>& recordOfChar,
                                   const std::wstring& open, const std::wstring& close,
                                   CPdfSearchResults& results) const {
    if (open.empty() || close.empty()) {
        return;
    }
    size_t from = 0;
    for (;;) {
        const size_t openAt = text.find(open, from);
        if (openAt == std::wstring::npos) {
            return;
        }
        const size_t start = openAt + open.size();
        const size_t closeAt = text.find(close, start);
        if (closeAt == std::wstring::npos) {
            // No close marker behind this open marker, so none behind any
            // later one either.
            return;
        }
        // start <= closeAt < text.size(): both characters have records.
        const CPdfCharRecord& marker = m_records[recordOfChar[openAt]];
        const CPdfCharRecord& first = m_records[recordOfChar[start]];
        auto result = std::make_unique<CHyperlinkResult>();
        result->text = text.substr(start, closeAt - start);
        result->scope = 1;
        result->ids.push_back(static_cast<int>(openAt));
        result->page = m_pageNumber;
        result->openBracket = open;
        result->closeBracket = close;
        result->fontResource = marker.FontResource();
        result->fontName = marker.FontName();
        result->x = first.x0;
        result->y = first.y0;
        results.push_back(std::move(result));
        from = closeAt + close.size();
    }
}
