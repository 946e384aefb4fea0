// Search requests, the hyperlink result kinds and replacement requests.
//
// A search request names two markers (or none) and where to look; the
// searches of CPdfDocument append one result per element found. The caller
// shows the results to the user and turns the ones the user changed into
// replacement requests, which CPdfDocument::Replace applies.
//
// Strings: requests carry engine bytes (markers), results and replacement
// requests wide strings, converted with BytesToWide / WideToBytes
// (pdf/objects/Cp1252.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/document/SearchResult.h"

// Where a search looks, and what a result or request refers to.
enum EPdfSearchScope {
    kScopeAll = 0,         // requests: every search; results: not yet set
    kScopeText = 1,        // marked text in page content
    kScopeHyperlinks = 2,  // link annotations and plain-text URLs
};

struct CPdfSearchRequest {
    std::string openBracket;
    std::string closeBracket;
    // Neither of the next two is read by the searches.
    std::string reservedText;
    int reservedValue = 1;
    // 1-based page to search; 0 searches every page.
    int page = 0;
    int scope = kScopeAll;
};

// The URI of a link annotation, or a marked part of it.
class CAnnotatedHyperlink : public CHyperlinkResult {
public:
    // The page text inside the link rectangle, or "image" when there is none.
    std::wstring rectText;
    // What the rectangle text lookup reported; -1 together with "image".
    int rectFlag = 0;
    // Object numbers of the link annotations that carry the URI.
    std::vector<int> annotations;
};

// A URL written as page text (the text layer yields no words, so none is
// ever found; the kind exists for the search and replacement logic).
class CPlainTextHyperlink : public CHyperlinkResult {};

// One element to replace: the search result it was made from and the new
// text. Ids, offsets and the consumed flag are moved by Replace while
// earlier requests change the text around them.
// Every field of a request and of its result part is also listed where a
// replacement keeps requests as bytes (CParkedRequests, PdfDocument_replace.cpp).
class CPdfReplacementRequest : public CPdfSearchResult {
public:
    CPdfReplacementRequest() = default;
    // Copies the result's fields. A link annotation's request acts on the
    // annotations (its replacement starts as the whole marked text, markers
    // included); a plain-text URL's request acts on page text.
    explicit CPdfReplacementRequest(const CPdfSearchResult& result);
    CPdfReplacementRequest(const CPdfReplacementRequest&) = default;
    CPdfReplacementRequest& operator=(const CPdfReplacementRequest&) = default;

    std::wstring replacement;
    bool inAnnotations = false;
    bool inText = false;
    // When not empty, the page text inside the link rectangle (thirdText) is
    // rewritten to this as well.
    std::wstring secondText;
    // Page-text position of thirdText; starts as the link's rectFlag.
    int offset = 0;
    std::wstring thirdText;
    std::vector<int> annotations;
    // Set while replacing when an earlier request replaced text that
    // overlaps this request's text (the two marker pairs find the same
    // element); such a request changes nothing.
    bool consumed = false;

    // Opening marker + text + closing marker: what the request looks for.
    std::wstring MarkedText() const { return openBracket + text + closeBracket; }
};

using CPdfReplacementRequests = std::vector<std::unique_ptr<CPdfReplacementRequest>>;

// The marker scan shared by the searches: every text between `open` and the
// next `close` behind it, with the position of its opening marker. An opening
// marker with no closing marker behind it is skipped and the scan goes on
// with the next opening marker. Empty markers find nothing.
void FindBracketed(const std::wstring& text, const std::wstring& open, const std::wstring& close,
                   std::vector<std::wstring>& segments, std::vector<int>& positions);

// A page-text word that reads as a URL: it starts with "http://" or "www",
// or it contains "mailto:" and "@" and consists only of ASCII letters,
// digits, "-", ".", ":" and "@".
bool IsUrlCandidate(const std::wstring& word);

// Removes every marked-text result (scope 1) that has the text and the first
// id of a plain-text URL result: the same place found twice.
void RemoveDuplicateLinks(CPdfSearchResults& results);
