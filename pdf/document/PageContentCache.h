// The document's private bookkeeping of processed page content: the entries
// of the page content cache and what a running search took from each page.
// Included by the document's own sources only.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/document/PdfDocument.h"

// A page Replace has finished: the content as it rendered it, until it is
// deflated; then only the deflated form. `state` is guarded by the
// deflating of finished pages while it is queued there; the bytes belong
// to whichever thread deflates them until the state is kSettled.
struct CPdfDocument::CFinishedContent {
    enum EState { kWaiting, kDeflating, kSettled };
    CHeapBytes rendered;  // null once deflated
    int length = 0;       // of the rendered content
    CHeapBytes deflated;  // null unless deflated
    int deflatedLength = 0;
    EState state = kWaiting;
};

// One page of the page content cache: its processed content, or, once
// Replace has finished the page, only the content as it rendered it.
struct CPdfDocument::CCachedPage {
    int page = 0;
    std::unique_ptr<CPdfContentStream> content;
    // Shared with the deflating of finished pages, which may outlast it.
    std::shared_ptr<CFinishedContent> finished;
};

// Everything the three searches read from one processed page, so that a page
// is processed once however many requests and searches visit it.
struct CPdfDocument::CPageSearchFacts {
    // The page yields a content stream (it has content bytes).
    bool hasContent = false;
    // Marked-text results of the text requests, by request index, taken
    // before the request's turn and handed out at its turn.
    std::map<size_t, CPdfSearchResults> text;
    // The text layer's rectangle texts that are not "nothing" (empty text,
    // indicator 0), by annotation object number, for the rectangle they were
    // asked for; complete when every Link annotation of the page was asked.
    struct CRectText {
        double rect[4] = {0, 0, 0, 0};
        std::wstring text;
        int indicator = 0;
    };
    std::multimap<int, CRectText> rectTexts;
    bool rectTextsComplete = false;
    // The page's words that read as URLs (IsUrlCandidate), in page order.
    std::vector<CPdfWord> words;
};

// The Link annotations of a page whose rectangle texts the link search may
// ask for, read from the document; incomplete when an annotation could not
// be read (the link search then meets and reports it).
struct CPdfDocument::CPageLinkRects {
    std::vector<std::pair<int, std::array<double, 4>>> rects;  // object number, /Rect
    bool complete = false;
};

// A search of a page read ahead, done on the thread that processed the page
// so that its records are read where they were made; the processed page is
// then dropped there too.
struct CPdfDocument::CPageTextSearch {
    // Filled by the plan on the document's thread: text request indices and
    // their markers, and the page's link rectangles.
    std::vector<size_t> requests;
    std::vector<std::pair<std::wstring, std::wstring>> markers;
    CPageLinkRects links;
    // Filled where the page was processed: found[i] for requests[i], and the
    // page's facts apart from the marked texts.
    std::vector<CPdfSearchResults> found;
    CPageSearchFacts facts;
    bool done = false;
};

class CPdfDocument::CSearchMemo {
public:
    std::unordered_map<int, CPageSearchFacts> pages;
};
