// Search results: what a search of the document found and where. The text
// layer of page content appends marked texts (CHyperlinkResult, scope 1);
// the hyperlink searches add their own kinds.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CPdfSearchResult {
public:
    CPdfSearchResult() = default;
    // A copy carries text, scope, ids, page, markers and position; the font
    // strings start empty (they describe the place the original was found
    // in, which the copy's owner looks up again when it needs them).
    CPdfSearchResult(const CPdfSearchResult& other)
        : text(other.text), scope(other.scope), ids(other.ids), page(other.page),
          openBracket(other.openBracket), closeBracket(other.closeBracket), x(other.x), y(other.y) {
    }
    CPdfSearchResult& operator=(const CPdfSearchResult& other) {
        text = other.text;
        scope = other.scope;
        ids = other.ids;
        page = other.page;
        openBracket = other.openBracket;
        closeBracket = other.closeBracket;
        x = other.x;
        y = other.y;
        fontResource.clear();
        fontName.clear();
        return *this;
    }
    virtual ~CPdfSearchResult() = default;

    // The found text without its markers (or the whole URL when searched
    // without markers).
    std::wstring text;
    // 0 after construction; 1 marked text in page content; 2 hyperlinks.
    int scope = 0;
    // Identification of the place: for marked page text the position of the
    // opening marker in the page text.
    std::vector<int> ids;
    int page = 0;  // from 1
    std::wstring openBracket;
    std::wstring closeBracket;
    double x = 0;
    double y = 0;
    // Resource name of the font of found page text, and that font's name.
    std::string fontResource;
    std::string fontName;
};

class CHyperlinkResult : public CPdfSearchResult {};

// The caller owns the list and its results.
using CPdfSearchResults = std::vector<std::unique_ptr<CPdfSearchResult>>;
