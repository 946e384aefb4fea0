// The searches of a loaded document: marked text in page content, marked
// parts of link-annotation URIs (or whole URIs), and URLs written as page
// text; the result and request kinds they use.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/document/PageContentCache.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/Search.h"
#include "pdf/objects/Cp1252.h"
#include "pdf/objects/PdfLookup.h"

namespace {

constexpr const char* kTextLocation = "SearchTextStream";
constexpr const char* kAnnotLocation = "CPdfDocument::SearchAnnotatedHyperlinks()";
constexpr const char* kUrlLocation = "SearchPlainTextURLs";

constexpr const char* kTextPhase = "Searching in text streams";
constexpr const char* kAnnotPhase = "Searching in link annotations";
constexpr const char* kUrlPhase = "Searching in plain-text hyperlinks";

// A link whose rectangle covers no page text (always, since the text layer
// finds no text by rectangle) is described as an image.
const wchar_t* const kImageText = L"image";

bool ServesText(const CPdfSearchRequest& request) {
    return request.scope == kScopeAll || request.scope == kScopeText;
}

bool ServesHyperlinks(const CPdfSearchRequest& request) {
    return request.scope == kScopeAll || request.scope == kScopeHyperlinks;
}

// base + trunc(33 * (k / n + i / (n * P))), computed exactly in integers.
int SearchPercent(int base, size_t k, size_t n, int i, int pages) {
    const int64_t denominator = static_cast<int64_t>(n) * pages;
    if (denominator <= 0) {
        return base;
    }
    const int64_t numerator = 33 * (static_cast<int64_t>(k) * pages + i);
    return base + static_cast<int>(numerator / denominator);
}

// A /Rect number: anything but a finite number reads as 0.
double RectNumber(const CPdfArray& rect, int index) {
    double value = 0;
    if (!LookupNumber(rect, index, &value) || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

// Truncated toward zero and kept within the int range.
int CutToInt(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    if (truncated >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(truncated);
}

// The font dictionary a /Font entry names, directly or through references.
CPdfDictionary* ResolveDictionary(CPdfDocument& doc, IPdfObject* value) {
    for (int hop = 0; hop <= CPdfDocument::kMaxReferenceHops && value != nullptr; ++hop) {
        if (auto* dict = dynamic_cast<CPdfDictionary*>(value)) {
            return dict;
        }
        const auto* ref = dynamic_cast<const CPdfIndirectRef*>(value);
        if (ref == nullptr) {
            return nullptr;
        }
        value = doc.GetObject(ref->GetObjNum(), ref->GetGenNum());
    }
    return nullptr;
}

// /FontName of the font's descriptor; for a Type 0 font the descriptor of
// its descendant font. False when any step is missing.
bool FindFontName(CPdfDocument& doc, CPdfDictionary& page, const std::string& resource,
                  std::string& name) {
    CPdfDictionary* resources = doc.FindResources(&page);
    if (resources == nullptr) {
        return false;
    }
    CPdfDictionary* fonts = doc.LookupDictionary(*resources, "Font");
    if (fonts == nullptr) {
        return false;
    }
    CPdfDictionary* font = ResolveDictionary(doc, fonts->Get(resource));
    if (font == nullptr) {
        return false;
    }
    CPdfDictionary* descriptor = doc.LookupDictionary(*font, "FontDescriptor");
    if (descriptor == nullptr) {
        if (CPdfArray* descendants = doc.LookupArray(*font, "DescendantFonts")) {
            if (descendants->GetCount() > 0) {
                if (CPdfDictionary* cidFont = ResolveDictionary(doc, descendants->GetAt(0))) {
                    descriptor = doc.LookupDictionary(*cidFont, "FontDescriptor");
                }
            }
        }
    }
    if (descriptor == nullptr) {
        return false;
    }
    const auto* fontName = LookupDirect<CPdfName>(*descriptor, "FontName");
    if (fontName == nullptr) {
        return false;
    }
    name = fontName->GetBytes();
    return true;
}

}  // namespace

// --- What the searches read from a page ---------------------------------------

// Makes the document's search memo for its lifetime unless a search that is
// already running (Search driving the three searches) has one.
class CPdfDocument::CSearchScope {
public:
    explicit CSearchScope(CPdfDocument& doc) : m_doc(doc), m_owner(doc.m_searchMemo == nullptr) {
        if (m_owner) {
            m_doc.m_searchMemo = std::make_unique<CSearchMemo>();
        }
    }
    ~CSearchScope() {
        if (m_owner) {
            m_doc.m_searchMemo.reset();
        }
    }
    CSearchScope(const CSearchScope&) = delete;
    CSearchScope& operator=(const CSearchScope&) = delete;

private:
    CPdfDocument& m_doc;
    bool m_owner;
};

namespace {

// Whether request k's marked-text search will look at `page` (the request
// checks that throw at its turn are left to that turn).
bool TextSearchVisits(const CPdfSearchRequest& request, int page) {
    return ServesText(request) && !request.openBracket.empty() && !request.closeBracket.empty() &&
           (request.page == 0 || request.page == page);
}

// Results found without markers (the ones an owner may filter out).
size_t CountUnmarked(const CPdfSearchResults& results) {
    size_t count = 0;
    for (const auto& result : results) {
        if (result != nullptr && result->openBracket.empty() && result->closeBracket.empty()) {
            ++count;
        }
    }
    return count;
}

}  // namespace

void CPdfDocument::ReadRectFacts(const CPdfArray& rect, CLinkAnnotFacts& facts) {
    facts.rectCount = rect.GetCount();
    if (facts.rectCount < 4) {
        return;
    }
    for (int n = 0; n < 4; ++n) {
        facts.rect[static_cast<size_t>(n)] = RectNumber(rect, n);
    }
}

void CPdfDocument::ReadLinkFacts(const CPdfDictionary& annot, bool withUri,
                                 CLinkAnnotFacts& facts) {
    facts = CLinkAnnotFacts();
    const auto* subtype = LookupDirect<CPdfName>(annot, "Subtype");
    if (subtype == nullptr) {
        return;
    }
    if (subtype->GetBytes() != "Link") {
        facts.subtype = CLinkAnnotFacts::kOtherSubtype;
        return;
    }
    facts.subtype = CLinkAnnotFacts::kLink;
    const CPdfArray* rect = LookupArray(annot, "Rect");
    if (rect == nullptr) {
        return;
    }
    ReadRectFacts(*rect, facts);
    if (facts.rectCount < 4 || !withUri) {
        return;
    }
    CPdfDictionary* action = LookupDictionary(annot, "A");
    const CPdfString* uri = action != nullptr ? LookupString(*action, "URI") : nullptr;
    if (uri != nullptr) {
        facts.hasUri = true;
        facts.uri = uri->GetBytes();
    }
}

// The facts of page `pageNumber`, processing the page when they are not yet
// known or when text requests from `firstTextRequest` on (SIZE_MAX: none)
// still need their results. A page in the page content cache is read from
// there (and stays); any other page is processed into a temporary content
// stream that is gone when this returns. Processing errors propagate and
// leave no facts behind.
// The page's processed content for a search: the cached one when there is
// one, else a fresh one that `temporary` owns, so that searching leaves the
// cache as it was. Null for a page without content.
CPdfContentStream* CPdfDocument::SearchPageContent(int pageNumber,
                                                   std::unique_ptr<CPdfContentStream>& temporary) {
    if (FindCachedPage(pageNumber) != nullptr) {
        return GetPageContent(pageNumber);
    }
    temporary = MakePageContent(pageNumber);
    return temporary.get();
}

CPdfDocument::CPageSearchFacts&
CPdfDocument::PageSearchFacts(int pageNumber, const std::vector<CPdfSearchRequest>& requests,
                              size_t firstTextRequest) {
    auto& pages = m_searchMemo->pages;
    auto known = pages.find(pageNumber);
    std::vector<size_t> pending;
    for (size_t k = firstTextRequest; k < requests.size(); ++k) {
        if (TextSearchVisits(requests[k], pageNumber) &&
            (known == pages.end() || known->second.text.count(k) == 0)) {
            pending.push_back(k);
        }
    }
    if (known != pages.end() && pending.empty()) {
        return known->second;
    }

    // A page read ahead was processed and searched already (or has no
    // content bytes); one searched for other requests is processed here.
    std::unique_ptr<CPdfContentStream> temporary;
    CPdfContentStream* content = nullptr;
    CPageTextSearch ahead;
    const bool taken = FindCachedPage(pageNumber) == nullptr && TakePageAhead(pageNumber, ahead);
    if (!taken || (ahead.done && ahead.requests != pending)) {
        ahead = CPageTextSearch();
        content = SearchPageContent(pageNumber, temporary);
    }
    CPdfTextLayer* layer = content != nullptr ? GetTextLayer(*content) : nullptr;

    CPageSearchFacts fresh;
    CPageSearchFacts& facts = known != pages.end() ? known->second : fresh;
    if (known == pages.end()) {
        if (ahead.done) {
            // Processed, searched and dropped where it was read ahead.
            facts = std::move(ahead.facts);
            facts.hasContent = true;
        } else {
            facts.hasContent = content != nullptr;
            if (layer != nullptr) {
                TakeLayerFacts(*layer, ReadPageLinkRects(pageNumber), facts);
            }
        }
    }
    // Every pending text request's results from one reading of the page text.
    std::vector<std::pair<std::wstring, std::wstring>> markers;
    for (size_t k : pending) {
        markers.emplace_back(BytesToWide(requests[k].openBracket),
                             BytesToWide(requests[k].closeBracket));
    }
    std::vector<CPdfSearchResults> found(pending.size());
    if (ahead.done) {
        found = std::move(ahead.found);
    } else if (layer != nullptr && !pending.empty()) {
        layer->GetTaggedTexts(markers, found);
    }
    for (size_t p = 0; p < pending.size(); ++p) {
        facts.text[pending[p]] = std::move(found[p]);
    }
    if (known == pages.end()) {
        return pages.emplace(pageNumber, std::move(fresh)).first->second;
    }
    return known->second;
}

// The rectangle of every Link annotation the link search may meet on the
// page. An annotation this walk cannot read is left to the link search,
// which reports it (and asks the page then).
CPdfDocument::CPageLinkRects CPdfDocument::ReadPageLinkRects(int pageNumber) {
    CPageLinkRects links;
    try {
        CPdfDictionary* page = FindPage(pageNumber);
        const CPdfArray* annots = page != nullptr ? LookupArray(*page, "Annots") : nullptr;
        CLinkAnnotFacts scratch;
        for (int a = 0; annots != nullptr && a < annots->GetCount(); ++a) {
            const auto* ref = dynamic_cast<const CPdfIndirectRef*>(annots->GetAt(a));
            const CLinkAnnotFacts* facts =
                ref != nullptr ? ReadLinkAnnot(ref->GetObjNum(), ref->GetGenNum(), false, scratch)
                               : nullptr;
            if (facts == nullptr || facts->subtype != CLinkAnnotFacts::kLink ||
                facts->rectCount < 4) {
                continue;
            }
            links.rects.emplace_back(ref->GetObjNum(), facts->rect);
        }
        links.complete = true;
    } catch (const PdfExcpt&) {
        links.rects.clear();
        links.complete = false;
    }
    return links;
}

void CPdfDocument::TakeLayerFacts(const CPdfTextLayer& layer, const CPageLinkRects& links,
                                  CPageSearchFacts& facts) {
    layer.GetWords(facts.words);
    // The plain-text URL search looks only at the words that read as URLs:
    // the others are not kept through the rest of the search (a long
    // document has a few hundred thousand of them).
    facts.words.erase(
        std::remove_if(facts.words.begin(), facts.words.end(),
                       [](const CPdfWord& word) { return !IsUrlCandidate(word.text); }),
        facts.words.end());
    facts.words.shrink_to_fit();
    for (const auto& link : links.rects) {
        CPageSearchFacts::CRectText entry;
        std::copy(link.second.begin(), link.second.end(), entry.rect);
        entry.text = layer.GetStringByRect(entry.rect[0], entry.rect[1], entry.rect[2],
                                           entry.rect[3], &entry.indicator);
        if (!entry.text.empty() || entry.indicator != 0) {
            facts.rectTexts.emplace(link.first, std::move(entry));
        }
    }
    facts.rectTextsComplete = links.complete;
}

// The text layer's text inside a Link annotation's rectangle on a page whose
// facts are known.
std::wstring CPdfDocument::RectTextOf(int pageNumber, int objNum, const double (&rect)[4],
                                      int& indicator) {
    const CPageSearchFacts& facts = m_searchMemo->pages.at(pageNumber);
    const auto range = facts.rectTexts.equal_range(objNum);
    for (auto it = range.first; it != range.second; ++it) {
        if (std::equal(rect, rect + 4, it->second.rect)) {
            indicator = it->second.indicator;
            return it->second.text;
        }
    }
    indicator = 0;
    if (facts.rectTextsComplete) {
        return std::wstring();
    }
    std::unique_ptr<CPdfContentStream> temporary;
    CPdfContentStream* content = SearchPageContent(pageNumber, temporary);
    const CPdfTextLayer* layer = content != nullptr ? GetTextLayer(*content) : nullptr;
    return layer != nullptr ? layer->GetStringByRect(rect[0], rect[1], rect[2], rect[3], &indicator)
                            : std::wstring();
}

// --- Result and request kinds -------------------------------------------------

CPdfReplacementRequest::CPdfReplacementRequest(const CPdfSearchResult& result)
    : CPdfSearchResult(result) {
    if (const auto* link = dynamic_cast<const CAnnotatedHyperlink*>(&result)) {
        inAnnotations = true;
        annotations = link->annotations;
        offset = link->rectFlag;
        thirdText = link->rectText;
        replacement = (openBracket.empty() && closeBracket.empty()) ? text : MarkedText();
    } else if (dynamic_cast<const CPlainTextHyperlink*>(&result) != nullptr) {
        inText = true;
    }
}

void FindBracketed(const std::wstring& text, const std::wstring& open, const std::wstring& close,
                   std::vector<std::wstring>& segments, std::vector<int>& positions) {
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
            // No closing marker behind this opening marker, so none behind a
            // later one either: going on could only rescan the same tail
            // once per opening marker.
            return;
        }
        segments.push_back(text.substr(start, closeAt - start));
        positions.push_back(openAt > static_cast<size_t>(INT_MAX) ? INT_MAX
                                                                  : static_cast<int>(openAt));
        from = closeAt + close.size();
    }
}

bool IsUrlCandidate(const std::wstring& word) {
    if (word.compare(0, 7, L"http://") == 0 || word.compare(0, 3, L"www") == 0) {
        return true;
    }
    if (word.find(L"mailto:") == std::wstring::npos || word.find(L'@') == std::wstring::npos) {
        return false;
    }
    for (wchar_t c : word) {
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool digit = c >= L'0' && c <= L'9';
        if (!letter && !digit && c != L'-' && c != L'.' && c != L':' && c != L'@') {
            return false;
        }
    }
    return true;
}

void RemoveDuplicateLinks(CPdfSearchResults& results) {
    std::set<std::pair<std::wstring, int>> urls;
    for (const auto& result : results) {
        if (dynamic_cast<const CPlainTextHyperlink*>(result.get()) != nullptr &&
            !result->ids.empty()) {
            urls.emplace(result->text, result->ids.front());
        }
    }
    if (urls.empty()) {
        return;
    }
    CPdfSearchResults kept;
    kept.reserve(results.size());
    for (auto& result : results) {
        const bool duplicate = result->scope == kScopeText && !result->ids.empty() &&
                               urls.count({result->text, result->ids.front()}) > 0;
        if (!duplicate) {
            kept.push_back(std::move(result));
        }
    }
    results.swap(kept);
}

// --- The searches ---------------------------------------------------------------

bool CPdfDocument::Search(CPdfSearchResults& results,
                          const std::vector<CPdfSearchRequest>& requests, bool annotationsOnly) {
    IntegrityCheck();
    // The pages the search parses go back to their bytes when it ends.
    const CPageScope pages(*this);
    CSearchScope scope(*this);
    if (annotationsOnly) {
        if (!SearchAnnotatedHyperlinks(results, requests)) {
            return false;
        }
        RemoveDuplicateLinks(results);
        return true;
    }

    const size_t firstText = results.size();
    if (!SearchTextStream(results, requests)) {
        return false;
    }
    // The name of the font each marked text was found in, from its page's
    // font resources.
    for (size_t i = firstText; i < results.size(); ++i) {
        CPdfSearchResult& result = *results[i];
        if (result.fontResource.empty()) {
            continue;
        }
        CPdfDictionary* page = FindPage(result.page);
        std::string name;
        if (page != nullptr && FindFontName(*this, *page, result.fontResource, name)) {
            result.fontName = name;
        }
    }
    if (!Progress("Search text", 33)) {
        ClearPageContentCache();
        return false;
    }
    if (!SearchAnnotatedHyperlinks(results, requests)) {
        return false;
    }
    if (!Progress("Search hyperlinks", 66)) {
        ClearPageContentCache();
        return false;
    }
    if (!SearchPlainTextURLs(results, requests)) {
        return false;
    }
    RemoveDuplicateLinks(results);
    return true;
}

bool CPdfDocument::SearchTextStream(CPdfSearchResults& results,
                                    const std::vector<CPdfSearchRequest>& requests) {
    if (!Progress(kTextPhase, 0)) {
        return false;
    }
    CSearchScope scope(*this);
    const int pages = GetLeafCount();
    // The first text request processes every page it visits (the later ones
    // find the pages' facts known): those pages are read ahead.
    std::unique_ptr<CReadAheadScope> ahead;
    for (size_t k = 0; k < requests.size(); ++k) {
        const CPdfSearchRequest& request = requests[k];
        if (!ServesText(request)) {
            continue;
        }
        if (request.page != 0 && (request.page < 1 || request.page > GetPageCount())) {
            throw PdfExcpt(kTextLocation, "Invalid text search request - invalid page number");
        }
        if (!ahead) {
            std::vector<int> visits;
            for (int i = 1; i <= pages; ++i) {
                if ((request.page == 0 || request.page == i) && FindCachedPage(i) == nullptr &&
                    m_searchMemo->pages.count(i) == 0) {
                    visits.push_back(i);
                }
            }
            // Each page is searched for the text requests from this one on
            // that visit it, as PageSearchFacts does on a page's first visit.
            const auto textSearch = [this, &requests, k](int page, CPageTextSearch& search) {
                for (size_t r = k; r < requests.size(); ++r) {
                    if (TextSearchVisits(requests[r], page)) {
                        search.requests.push_back(r);
                        search.markers.emplace_back(BytesToWide(requests[r].openBracket),
                                                    BytesToWide(requests[r].closeBracket));
                    }
                }
                search.links = ReadPageLinkRects(page);
            };
            ahead = std::make_unique<CReadAheadScope>(*this, std::move(visits), textSearch);
        }
        if (request.openBracket.empty() || request.closeBracket.empty()) {
            throw PdfExcpt(kTextLocation,
                           "Invalid text search request - one of brackets is missing");
        }
        for (int i = 1; i <= pages; ++i) {
            if (request.page != 0 && request.page != i) {
                continue;
            }
            if (!Progress(kTextPhase, SearchPercent(0, k, requests.size(), i, pages))) {
                ClearPageContentCache();
                return false;
            }
            // This request's results, with those of the later text requests
            // that visit the page, are taken when the page is first processed.
            CPageSearchFacts& facts = PageSearchFacts(i, requests, k);
            const auto found = facts.text.find(k);
            if (found != facts.text.end()) {
                for (auto& result : found->second) {
                    results.push_back(std::move(result));
                }
                found->second.clear();
            }
        }
    }
    return true;
}

bool CPdfDocument::SearchAnnotatedHyperlinks(CPdfSearchResults& results,
                                             const std::vector<CPdfSearchRequest>& requests) {
    CSearchScope scope(*this);
    const int pages = GetLeafCount();
    size_t unmarked = CountUnmarked(results);
    for (size_t k = 0; k < requests.size(); ++k) {
        const CPdfSearchRequest& request = requests[k];
        if (!ServesHyperlinks(request)) {
            continue;
        }
        if (request.page != 0 && (request.page < 1 || request.page > GetPageCount())) {
            throw PdfExcpt(kAnnotLocation,
                           "Invalid hyperlink search request - invalid page number");
        }
        const bool marked = !request.openBracket.empty() || !request.closeBracket.empty();
        const bool oneMarker = request.openBracket.empty() != request.closeBracket.empty();
        const std::wstring open = BytesToWide(request.openBracket);
        const std::wstring close = BytesToWide(request.closeBracket);
        for (int i = 1; i <= pages; ++i) {
            if (request.page != 0 && request.page != i) {
                continue;
            }
            if (!Progress(kAnnotPhase, SearchPercent(33, k, requests.size(), i, pages))) {
                ClearPageContentCache();
                return false;
            }
            // Links are searched only on pages with content.
            const bool hasContent = PageSearchFacts(i, requests, SIZE_MAX).hasContent;
            CPdfDictionary* page = FindPage(i);
            if (!hasContent || page == nullptr) {
                continue;
            }
            const CPdfArray* annots = LookupArray(*page, "Annots");
            if (annots == nullptr) {
                continue;
            }
            // An annotation listed twice on a page is one link.
            std::unordered_set<int> seen;
            CLinkAnnotFacts scratch;
            for (int a = 0; a < annots->GetCount(); ++a) {
                // Direct dictionaries are skipped: a result names its
                // annotation by object number.
                const auto* ref = dynamic_cast<const CPdfIndirectRef*>(annots->GetAt(a));
                if (ref == nullptr) {
                    continue;
                }
                const CLinkAnnotFacts* facts =
                    ReadLinkAnnot(ref->GetObjNum(), ref->GetGenNum(), true, scratch);
                if (facts == nullptr || !seen.insert(ref->GetObjNum()).second) {
                    continue;
                }
                if (facts->subtype == CLinkAnnotFacts::kNoSubtype) {
                    throw PdfExcpt(kAnnotLocation, "Annotation subtype is missing");
                }
                if (facts->subtype != CLinkAnnotFacts::kLink) {
                    continue;
                }
                if (facts->rectCount < 4) {
                    throw PdfExcpt(kAnnotLocation, "Rect entry is missing");
                }
                // A URI read in hexadecimal form is used by its bytes.
                if (!facts->hasUri || facts->uri.empty()) {
                    continue;
                }
                const std::string& bytes = facts->uri;
                if (oneMarker) {
                    throw PdfExcpt(kAnnotLocation,
                                   "Invalid hyperlink search request - one of brackets is missing");
                }
                if (!marked && unmarked >= m_unmarkedResultLimit) {
                    continue;
                }
                const std::wstring target = BytesToWide(bytes);
                std::vector<std::wstring> segments;
                std::vector<int> positions;
                if (marked) {
                    FindBracketed(target, open, close, segments, positions);
                } else {
                    segments.push_back(target);
                    positions.push_back(0);
                }
                const double box[4] = {facts->rect[0], facts->rect[1], facts->rect[2],
                                       facts->rect[3]};
                for (size_t s = 0; s < segments.size(); ++s) {
                    auto link = std::make_unique<CAnnotatedHyperlink>();
                    link->text = segments[s];
                    link->scope = kScopeHyperlinks;
                    link->ids.push_back(ref->GetObjNum());
                    if (positions[s] != 0) {
                        link->ids.push_back(positions[s]);
                    }
                    link->page = i;
                    link->openBracket = open;
                    link->closeBracket = close;
                    link->x = CutToInt(box[0]);
                    link->y = CutToInt(box[1]);
                    int indicator = 0;
                    link->rectText = RectTextOf(i, ref->GetObjNum(), box, indicator);
                    link->rectFlag = indicator;
                    if (link->rectText.empty() && indicator == 0) {
                        link->rectText = kImageText;
                        link->rectFlag = -1;
                    }
                    link->annotations.push_back(ref->GetObjNum());
                    results.push_back(std::move(link));
                    if (!marked) {
                        ++unmarked;
                    }
                }
            }
        }
    }
    return true;
}

bool CPdfDocument::SearchPlainTextURLs(CPdfSearchResults& results,
                                       const std::vector<CPdfSearchRequest>& requests) {
    CSearchScope scope(*this);
    const int pages = GetLeafCount();
    size_t unmarked = CountUnmarked(results);
    for (size_t k = 0; k < requests.size(); ++k) {
        const CPdfSearchRequest& request = requests[k];
        if (!ServesHyperlinks(request)) {
            continue;
        }
        if (request.page != 0 && (request.page < 1 || request.page > GetPageCount())) {
            throw PdfExcpt(kUrlLocation, "Invalid text search request - invalid page number");
        }
        const bool marked = !request.openBracket.empty() || !request.closeBracket.empty();
        const bool oneMarker = request.openBracket.empty() != request.closeBracket.empty();
        const std::wstring open = BytesToWide(request.openBracket);
        const std::wstring close = BytesToWide(request.closeBracket);
        for (int i = 1; i <= pages; ++i) {
            if (request.page != 0 && request.page != i) {
                continue;
            }
            if (!Progress(kUrlPhase, SearchPercent(66, k, requests.size(), i, pages))) {
                ClearPageContentCache();
                return false;
            }
            const CPageSearchFacts& facts = PageSearchFacts(i, requests, SIZE_MAX);
            if (!facts.hasContent) {
                continue;
            }
            for (const CPdfWord& word : facts.words) {
                if (!IsUrlCandidate(word.text)) {
                    continue;
                }
                if (oneMarker) {
                    throw PdfExcpt(kUrlLocation,
                                   "Invalid hyperlink search request - one of brackets is missing");
                }
                if (!marked && unmarked >= m_unmarkedResultLimit) {
                    continue;
                }
                std::vector<std::wstring> segments;
                std::vector<int> positions;
                if (marked) {
                    FindBracketed(word.text, open, close, segments, positions);
                } else {
                    segments.push_back(word.text);
                    positions.push_back(0);
                }
                for (size_t s = 0; s < segments.size(); ++s) {
                    auto url = std::make_unique<CPlainTextHyperlink>();
                    url->text = segments[s];
                    url->scope = kScopeHyperlinks;
                    const int64_t id = static_cast<int64_t>(word.offset) + positions[s];
                    url->ids.push_back(id > INT_MAX ? INT_MAX : static_cast<int>(id));
                    url->page = i;
                    url->openBracket = open;
                    url->closeBracket = close;
                    url->x = word.x;
                    url->y = word.y;
                    results.push_back(std::move(url));
                    if (!marked) {
                        ++unmarked;
                    }
                }
            }
        }
    }
    return true;
}
