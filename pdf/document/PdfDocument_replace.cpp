// Applying replacement requests to a loaded document: marked text in page
// content and marked parts of link URIs.
//
// Positions. A text request names its text by its position in the page text
// (as GetTaggedText numbered it), a link request by the position of its
// opening marker in the URI (second id; no second id means 0). Replacing
// changes the length of the text around later requests, so after each
// replacement the later requests that point behind it move by the change in
// length, and those whose text overlaps the replaced text are marked
// consumed: their text is gone. The two marker pairs "-8-"/"-8-" and
// "8-"/"-8" find one element twice ("8-x-8" inside "-8-x-8-"); when both
// are requested the outer one replaces, whichever comes first. Every request
// therefore replaces its own text whatever the order of the list.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextReplace.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/Search.h"
#include "pdf/objects/Cp1252.h"
#include "pdf/objects/PdfLookup.h"

namespace {

constexpr const char* kReplaceLocation = "CPdfDocument::Replace()";
constexpr const char* kCheckLocation = "CPdfDocument::CheckeReplacementRequest";

constexpr const char* kTextPhase = "Applying replacements in text streams";
constexpr const char* kLinkPhase = "Applying replacements in link annotations";

// The link rectangle follows a replaced text whose bottom lies less than
// this far above the rectangle's bottom (or whose left edge lies less than
// this far left of the rectangle's right edge).
constexpr double kRectReach = 5.0;

bool ActsOnText(const CPdfReplacementRequest& r) {
    return r.scope == kScopeText || (r.scope == kScopeHyperlinks && r.inText);
}

bool ActsOnLinks(const CPdfReplacementRequest& r) {
    return r.scope == kScopeHyperlinks && r.inAnnotations;
}

// trunc(scale * (k / n + i / (n * P))), exactly.
int ReplacePercent(int scale, size_t k, size_t n, int i, int pages) {
    const int64_t denominator = static_cast<int64_t>(n) * pages;
    if (denominator <= 0) {
        return 0;
    }
    return static_cast<int>(scale * (static_cast<int64_t>(k) * pages + i) / denominator);
}

int Length(const std::wstring& text) {
    return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

// Characters without a Windows-1252 byte, as U+XXXX.
std::string Unwritable(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        std::string byte;
        if (!WideToBytes(std::wstring(1, c), byte)) {
            char code[16];
            std::snprintf(code, sizeof code, "%sU+%04X", out.empty() ? "" : " ",
                          static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    if (!WideToBytes(text, bytes)) {
        throw PdfExcpt(kReplaceLocation, "Text cannot be written into a link: " + Unwritable(text));
    }
    return bytes;
}

// Position of a link request's marked text in its URI.
int UriPosition(const CPdfReplacementRequest& r) { return r.ids.size() >= 2 ? r.ids[1] : 0; }

void SetUriPosition(CPdfReplacementRequest& r, int position) {
    if (r.ids.size() < 2) {
        r.ids.resize(2);
    }
    r.ids[1] = position;
}

// The requests of a list by page and by link annotation, each in list
// order, so that the bookkeeping after one replacement looks only at the
// requests it can concern instead of the whole list (which would make a
// rebrand of n pages cost n * n).
class CRequestIndex {
public:
    explicit CRequestIndex(const CPdfReplacementRequests& list) {
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] == nullptr) {
                continue;  // done with
            }
            const CPdfReplacementRequest& r = *list[k];
            m_byPage[r.page].push_back(k);
            if (ActsOnLinks(r) && ActsOnText(r)) {
                // Text bookkeeping rewrites its ids: it may name any link.
                m_anyLink.push_back(k);
            } else if (ActsOnLinks(r) && !r.ids.empty()) {
                m_byLink[r.ids[0]].push_back(k);
            }
        }
    }
    // The requests on `page`.
    const std::vector<size_t>& OnPage(int page) const { return Find(m_byPage, page); }
    // The requests that can name link annotation `objNum` (ids[0]).
    std::vector<size_t> OfLink(int objNum) const {
        const std::vector<size_t>& named = Find(m_byLink, objNum);
        std::vector<size_t> out;
        out.reserve(named.size() + m_anyLink.size());
        std::merge(named.begin(), named.end(), m_anyLink.begin(), m_anyLink.end(),
                   std::back_inserter(out));
        return out;
    }

private:
    static const std::vector<size_t>& Find(const std::unordered_map<int, std::vector<size_t>>& map,
                                           int key) {
        static const std::vector<size_t> none;
        const auto it = map.find(key);
        return it == map.end() ? none : it->second;
    }

    std::unordered_map<int, std::vector<size_t>> m_byPage;
    std::unordered_map<int, std::vector<size_t>> m_byLink;
    std::vector<size_t> m_anyLink;
};

// The places in `list` whose indices are in `candidates`, from `from` on,
// skipping those freed when done with; `f` may free the request it is given.
template <class F>
void ForEachSlotFrom(CPdfReplacementRequests& list, const std::vector<size_t>& candidates,
                     size_t from, F&& f) {
    for (auto it = std::lower_bound(candidates.begin(), candidates.end(), from);
         it != candidates.end(); ++it) {
        if (list[*it] != nullptr) {
            f(list[*it]);
        }
    }
}

// The requests of `list` whose indices are in `candidates`, from `from` on,
// skipping those freed when done with.
template <class F>
void ForEachFrom(CPdfReplacementRequests& list, const std::vector<size_t>& candidates, size_t from,
                 F&& f) {
    ForEachSlotFrom(list, candidates, from,
                    [&f](std::unique_ptr<CPdfReplacementRequest>& slot) { f(*slot); });
}

// Moves, or marks consumed, later text requests on `page` after the page
// text [position, position + oldLength) became `newLength` characters. A
// consumed request that acts on page text only is freed at once: nothing
// reads it again (its own turn and the link phase pass over it either way),
// and a long document's second marker pair finds every marked text again.
void MoveTextRequests(CPdfReplacementRequests& list, const CRequestIndex& index, size_t from,
                      int page, int position, int oldLength, int newLength) {
    const int64_t end = static_cast<int64_t>(position) + oldLength;
    ForEachSlotFrom(
        list, index.OnPage(page), from, [&](std::unique_ptr<CPdfReplacementRequest>& slot) {
            CPdfReplacementRequest& r = *slot;
            if (r.consumed || r.page != page || !ActsOnText(r) || r.ids.empty()) {
                return;
            }
            const int64_t q = r.ids[0];
            if (q >= end) {
                const int64_t moved = q + newLength - oldLength;
                r.ids.assign(1, static_cast<int>(std::clamp<int64_t>(moved, 0, INT_MAX)));
            } else if (q + Length(r.MarkedText()) > position) {
                r.consumed = true;
                if (!ActsOnLinks(r)) {
                    slot.reset();
                }
            }
        });
}

// Moves the rectangle-text offsets of later link requests on `page`.
void MoveLinkOffsets(CPdfReplacementRequests& list, const CRequestIndex& index, size_t from,
                     int page, int position, int oldLength, int newLength) {
    const int64_t end = static_cast<int64_t>(position) + oldLength;
    ForEachFrom(list, index.OnPage(page), from, [&](CPdfReplacementRequest& r) {
        if (r.page != page || !ActsOnLinks(r) || r.secondText.empty() || r.offset < end) {
            return;
        }
        const int64_t moved = static_cast<int64_t>(r.offset) + newLength - oldLength;
        r.offset = static_cast<int>(std::clamp<int64_t>(moved, 0, INT_MAX));
    });
}

// Whether a later, pending request among `candidates` that `same` accepts
// covers more than the text [position, position + length): then that
// request replaces it.
template <class F>
bool InsideLaterRequest(const CPdfReplacementRequests& list, const std::vector<size_t>& candidates,
                        size_t k, int64_t position, int64_t length, F&& same,
                        int (*positionOf)(const CPdfReplacementRequest&)) {
    for (auto it = std::upper_bound(candidates.begin(), candidates.end(), k);
         it != candidates.end(); ++it) {
        if (list[*it] == nullptr) {
            continue;
        }
        const CPdfReplacementRequest& r = *list[*it];
        if (r.consumed || !same(r)) {
            continue;
        }
        const int64_t start = positionOf(r);
        const int64_t end = start + Length(r.MarkedText());
        if (start <= position && end >= position + length && end - start > length) {
            return true;
        }
    }
    return false;
}

int TextPosition(const CPdfReplacementRequest& r) { return r.ids.empty() ? -1 : r.ids[0]; }

// Whether a link request also rewrites the page text inside its rectangle
// (rewriting a text by itself is skipped).
bool RewritesLinkText(const CPdfReplacementRequest& r) {
    return ActsOnLinks(r) && !r.secondText.empty() && !r.thirdText.empty() &&
           r.secondText != r.thirdText;
}

// When a page's content is final, so that the page can be rendered at once
// and only its bytes wait for CommitPageContents instead of the whole
// processed page: after a request's turn on its page, no later request that
// is still pending (not consumed) can change that page's content. Text
// requests change it in the text phase; link requests that rewrite the text
// in their rectangle change it in the later link phase.
class CPageFinishPlan {
public:
    CPageFinishPlan(const CPdfReplacementRequests& list, int pages) : m_list(list) {
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] == nullptr) {
                continue;
            }
            const CPdfReplacementRequest& r = *list[k];
            if (r.page >= 1 && r.page <= pages && (ActsOnText(r) || RewritesLinkText(r))) {
                m_touching[r.page].push_back(k);
            }
        }
    }

    // Whether page `page` is final after request k's turn in the text phase
    // (`linkPhase` false) or in the link phase.
    bool FinalAfter(size_t k, int page, bool linkPhase) const {
        const auto it = m_touching.find(page);
        if (it == m_touching.end()) {
            return true;
        }
        for (const size_t j : it->second) {
            if (m_list[j] == nullptr) {
                continue;  // its turn is over
            }
            const CPdfReplacementRequest& r = *m_list[j];
            if (RewritesLinkText(r)) {
                // Its turn comes in the link phase.
                if ((!linkPhase || j > k) && !r.consumed) {
                    return false;
                }
            } else if (!linkPhase && j > k && !r.consumed) {
                return false;
            }
        }
        return true;
    }

private:
    const CPdfReplacementRequests& m_list;
    std::unordered_map<int, std::vector<size_t>> m_touching;
};

// The annotations of a page among `targets` (object numbers) that are
// stored dictionaries, each once; the others are not even read. An
// annotation `action` reports changed goes back to holding only its bytes.
template <class F>
void ForEachAnnotation(CPdfDocument& doc, CPdfDictionary& page, const std::vector<int>& targets,
                       F&& action) {
    const CPdfArray* annots = doc.LookupArray(page, "Annots");
    if (annots == nullptr) {
        return;
    }
    std::unordered_set<int> seen;
    for (int a = 0; a < annots->GetCount(); ++a) {
        const auto* ref = dynamic_cast<const CPdfIndirectRef*>(annots->GetAt(a));
        if (ref == nullptr ||
            std::find(targets.begin(), targets.end(), ref->GetObjNum()) == targets.end()) {
            continue;
        }
        auto* annot =
            dynamic_cast<CPdfDictionary*>(doc.GetObject(ref->GetObjNum(), ref->GetGenNum()));
        if (annot == nullptr || !seen.insert(ref->GetObjNum()).second) {
            continue;
        }
        if (action(ref->GetObjNum(), *annot)) {
            doc.RepackAnnotation(ref->GetObjNum(), ref->GetGenNum());
        }
    }
}

// The link rectangles over a replaced text follow its new width (or, for
// text running upwards, its new height). Only the annotations that change
// are parsed.
void AdjustLinkRects(CPdfDocument& doc, CPdfDictionary& page, const std::array<double, 8>& box) {
    const double a = box[0];
    const double b = box[1];
    const double c = box[2];
    const double d = box[3];
    const CPdfArray* annots = doc.LookupArray(page, "Annots");
    if (annots == nullptr) {
        return;
    }
    std::unordered_set<int> seen;
    CPdfDocument::CLinkAnnotFacts scratch;
    for (int k = 0; k < annots->GetCount(); ++k) {
        const auto* ref = dynamic_cast<const CPdfIndirectRef*>(annots->GetAt(k));
        if (ref == nullptr) {
            continue;
        }
        const CPdfDocument::CLinkAnnotFacts* facts =
            doc.ReadLinkAnnot(ref->GetObjNum(), ref->GetGenNum(), false, scratch);
        if (facts == nullptr || !seen.insert(ref->GetObjNum()).second ||
            facts->subtype != CPdfDocument::CLinkAnnotFacts::kLink || facts->rectCount < 4) {
            continue;
        }
        const double y1 = facts->rect[1];
        const double x2 = facts->rect[2];
        int index = -1;
        double value = 0;
        if (c != a && b - y1 > 0 && b - y1 < kRectReach) {
            index = 2;
            value = c;
        } else if (d != b && a - x2 > -kRectReach && a - x2 < 0) {
            index = 1;
            value = d;
        }
        if (index < 0) {
            continue;
        }
        auto* annot =
            dynamic_cast<CPdfDictionary*>(doc.GetObject(ref->GetObjNum(), ref->GetGenNum()));
        CPdfArray* rect = annot != nullptr ? doc.LookupArray(*annot, "Rect") : nullptr;
        if (rect != nullptr && rect->GetCount() >= 4) {
            rect->SetAt(index, CPdfNumeric::CreateReal(value));
            doc.RepackAnnotation(ref->GetObjNum(), ref->GetGenNum());
        }
    }
}

// The link requests that have nothing to do in the text phase (they act on
// link annotations only and rewrite no page text) wait for the link phase
// in one block of bytes instead of as objects: a long document has
// thousands, each several blocks of the heap, beside the text phase's work.
// Their slots stay empty meanwhile, as the text phase's bookkeeping passes
// over empty slots and would pass over these requests anyway. Every field
// of the request is kept (see Search.h).
class CParkedRequests {
public:
    static bool Parks(const CPdfReplacementRequest& r) {
        return ActsOnLinks(r) && !ActsOnText(r) && r.secondText.empty();
    }

    void Park(CPdfReplacementRequests& list) {
        size_t size = 0;
        for (const auto& r : list) {
            if (r != nullptr && Parks(*r)) {
                CSizer sizer;
                Fields(*r, sizer);
                size += sizer.size;
            }
        }
        m_bytes.reserve(size);
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] != nullptr && Parks(*list[k])) {
                CWriter writer{m_bytes};
                Fields(*list[k], writer);
                m_slots.push_back(k);
                list[k].reset();
            }
        }
    }

    void Restore(CPdfReplacementRequests& list) {
        CReader reader{m_bytes, 0};
        for (const size_t k : m_slots) {
            auto r = std::make_unique<CPdfReplacementRequest>();
            Fields(*r, reader);
            list[k] = std::move(r);
        }
        m_slots.clear();
        std::vector<unsigned char>().swap(m_bytes);
    }

private:
    // Visits every field of a request in one order for sizing, writing and
    // reading.
    template <class R, class V> static void Fields(R& r, V& v) {
        v(r.text);
        v(r.scope);
        v(r.ids);
        v(r.page);
        v(r.openBracket);
        v(r.closeBracket);
        v(r.x);
        v(r.y);
        v(r.fontResource);
        v(r.fontName);
        v(r.replacement);
        v(r.inAnnotations);
        v(r.inText);
        v(r.secondText);
        v(r.offset);
        v(r.thirdText);
        v(r.annotations);
        v(r.consumed);
    }

    template <class T> static constexpr bool kPlain = std::is_arithmetic<T>::value;

    struct CSizer {
        size_t size = 0;
        template <class T> void operator()(const T& value) {
            if constexpr (kPlain<T>) {
                size += sizeof value;
            } else {
                size += sizeof(size_t) + value.size() * sizeof(value[0]);
            }
        }
    };
    struct CWriter {
        std::vector<unsigned char>& out;
        void Put(const void* data, size_t length) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            out.insert(out.end(), bytes, bytes + length);
        }
        template <class T> void operator()(const T& value) {
            if constexpr (kPlain<T>) {
                Put(&value, sizeof value);
            } else {
                const size_t count = value.size();
                Put(&count, sizeof count);
                Put(value.data(), count * sizeof(value[0]));
            }
        }
    };
    struct CReader {
        const std::vector<unsigned char>& in;
        size_t at;
        void Get(void* data, size_t length) {
            if (length > 0) {
                std::memcpy(data, in.data() + at, length);
                at += length;
            }
        }
        template <class T> void operator()(T& value) {
            if constexpr (kPlain<T>) {
                Get(&value, sizeof value);
            } else {
                size_t count = 0;
                Get(&count, sizeof count);
                value.resize(count);
                Get(value.data(), count * sizeof(value[0]));
            }
        }
    };

    std::vector<unsigned char> m_bytes;
    std::vector<size_t> m_slots;  // the list index of each parked request, in order
};

struct CSpan {
    size_t position;
    size_t length;
};

bool Overlaps(size_t position, size_t length, const CSpan& span) {
    return position < span.position + span.length && span.position < position + length;
}

// Replaces request k's marked text `search` by `replacement` in the URI
// bytes of annotation `objNum` at the request's own position. When that
// position does not hold the text (a request whose position is not known),
// every occurrence that no later request of the same annotation claims is
// replaced instead. Moves (or consumes) the later requests of that
// annotation. Returns whether the bytes changed.
bool ReplaceInUri(CPdfReplacementRequests& list, const CRequestIndex& index, size_t k, int objNum,
                  std::string& bytes, const std::string& search, const std::string& replacement) {
    CPdfReplacementRequest& request = *list[k];
    const auto sameLink = [objNum](const CPdfReplacementRequest& r) {
        return ActsOnLinks(r) && !r.ids.empty() && r.ids[0] == objNum;
    };
    const std::vector<size_t> ofLink = index.OfLink(objNum);
    std::vector<CSpan> claimed;
    ForEachFrom(list, ofLink, k + 1, [&](const CPdfReplacementRequest& r) {
        if (r.consumed || !sameLink(r)) {
            return;
        }
        const int position = UriPosition(r);
        if (position >= 0) {
            claimed.push_back({static_cast<size_t>(position), r.MarkedText().size()});
        }
    });

    std::vector<CSpan> spans;
    if (!request.ids.empty() && request.ids[0] == objNum) {
        const int own = UriPosition(request);
        if (own >= 0 && static_cast<size_t>(own) <= bytes.size() &&
            bytes.compare(static_cast<size_t>(own), search.size(), search) == 0) {
            if (InsideLaterRequest(list, ofLink, k, own, static_cast<int64_t>(search.size()),
                                   sameLink, UriPosition)) {
                request.consumed = true;
                return false;
            }
            spans.push_back({static_cast<size_t>(own), search.size()});
        }
    }
    if (spans.empty() && !search.empty()) {
        // Every occurrence that no later request claims, left to right
        // without overlap.
        size_t at = bytes.find(search);
        while (at != std::string::npos) {
            const auto clash = [&](const CSpan& span) { return Overlaps(at, search.size(), span); };
            if (std::any_of(claimed.begin(), claimed.end(), clash)) {
                at = bytes.find(search, at + 1);
                continue;
            }
            spans.push_back({at, search.size()});
            at = bytes.find(search, at + search.size());
        }
    }
    if (spans.empty()) {
        return false;
    }

    // Right to left, so that each span's position is still the original one
    // when it is replaced, and later requests move by every span before them.
    std::sort(spans.begin(), spans.end(),
              [](const CSpan& x, const CSpan& y) { return x.position > y.position; });
    for (const CSpan& span : spans) {
        bytes.replace(span.position, span.length, replacement);
        const int64_t end = static_cast<int64_t>(span.position + span.length);
        const int64_t delta =
            static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(span.length);
        ForEachFrom(list, ofLink, k + 1, [&](CPdfReplacementRequest& r) {
            if (r.consumed || !sameLink(r)) {
                return;
            }
            const int64_t position = UriPosition(r);
            if (position >= end) {
                SetUriPosition(r,
                               static_cast<int>(std::clamp<int64_t>(position + delta, 0, INT_MAX)));
            } else if (position + Length(r.MarkedText()) > static_cast<int64_t>(span.position)) {
                r.consumed = true;
            }
        });
    }
    return true;
}

}  // namespace

bool CPdfDocument::Replace(const CPdfReplacementRequests& requests) {
    IntegrityCheck();
    CPdfReplacementRequests validated;
    CheckeReplacementRequest(requests, validated);
    return ReplaceValidated(validated);
}

bool CPdfDocument::Replace(CPdfReplacementRequests&& requests) {
    IntegrityCheck();
    CheckRequests(requests, nullptr);
    CPdfReplacementRequests validated;
    validated.reserve(requests.size());
    for (std::unique_ptr<CPdfReplacementRequest>& request : requests) {
        if (request != nullptr) {
            request->consumed = false;
            validated.push_back(std::move(request));
        }
    }
    requests.clear();
    return ReplaceValidated(validated);
}

bool CPdfDocument::ReplaceValidated(CPdfReplacementRequests& validated) {
    // Every parsed page is written back at the end: pages a search parsed
    // are dropped first, so that only the pages the requests reach are
    // rewritten. They are dropped again however the replacement ends, and
    // then the pages go back to their bytes (the scope outlives the guard).
    const CPageScope pages(*this);
    ClearPageContentCache();
    struct CCacheGuard {
        CPdfDocument& doc;
        ~CCacheGuard() { doc.ClearPageContentCache(); }
    } guard{*this};
    CParkedRequests parked;
    parked.Park(validated);
    if (!ReplaceInTextStreams(validated)) {
        return false;
    }
    if (!Progress("Replace in text streams", 66)) {
        return false;
    }
    parked.Restore(validated);
    if (!ReplaceInLinkAnnotations(validated)) {
        return false;
    }
    CommitPageContents(true);
    return true;
}

void CPdfDocument::CheckeReplacementRequest(const CPdfReplacementRequests& requests,
                                            CPdfReplacementRequests& validated) {
    CheckRequests(requests, &validated);
}

void CPdfDocument::CheckRequests(const CPdfReplacementRequests& requests,
                                 CPdfReplacementRequests* copies) {
    // For each request, whether a later one has the same ids, scope and page.
    std::vector<bool> repeatedLater(requests.size(), false);
    std::set<std::tuple<int, int, std::vector<int>>> later;
    for (size_t i = requests.size(); i-- > 0;) {
        if (requests[i] == nullptr) {
            continue;
        }
        const CPdfReplacementRequest& r = *requests[i];
        repeatedLater[i] = !later.emplace(r.scope, r.page, r.ids).second;
    }
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i] == nullptr) {
            continue;
        }
        const CPdfReplacementRequest& r = *requests[i];
        if (r.scope == kScopeAll || r.page <= 0) {
            throw PdfExcpt(kCheckLocation, "Invalid request - scope is undefined");
        }
        if (r.text.empty() || r.replacement.empty()) {
            throw PdfExcpt(kCheckLocation,
                           "Invalid request - original or replacement string is undefined");
        }
        if (repeatedLater[i]) {
            throw PdfExcpt(kCheckLocation, "Invalid request - duplicate IDs");
        }
        if (ActsOnLinks(r)) {
            // Link targets are bytes: a character without one would be lost.
            std::string bytes;
            if (!WideToBytes(r.MarkedText(), bytes) || !WideToBytes(r.replacement, bytes)) {
                throw PdfExcpt(kCheckLocation, "The value cannot be written into a link: " +
                                                   Unwritable(r.MarkedText() + r.replacement));
            }
        }
        if (copies != nullptr) {
            auto copy = std::make_unique<CPdfReplacementRequest>(r);
            copy->consumed = false;
            copies->push_back(std::move(copy));
        }
    }
}

bool CPdfDocument::ReplaceInTextStreams(CPdfReplacementRequests& validated) {
    if (!Progress(kTextPhase, 0)) {
        ClearPageContentCache();
        return false;
    }
    const int pages = GetLeafCount();
    const size_t n = validated.size();
    // A page whose content is final is rendered at once, so that only its
    // bytes wait for CommitPageContents and not the whole processed page.
    const CPageFinishPlan plan(validated, pages);
    const CRequestIndex index(validated);
    for (size_t k = 0; k < n; ++k) {
        if (validated[k] == nullptr) {
            continue;  // consumed by an earlier replacement and freed
        }
        CPdfReplacementRequest& request = *validated[k];
        // Only the request's own page does any work, so only it is reported.
        const int i = request.page;
        if (ActsOnText(request) && i >= 1 && i <= pages) {
            if (!Progress(kTextPhase, ReplacePercent(66, k, n, i, pages))) {
                ClearPageContentCache();
                return false;
            }
            const auto apply = [&]() {
                if (request.consumed) {
                    return;
                }
                CPdfContentStream* content = GetPageContent(i);
                if (content == nullptr) {
                    return;
                }
                const std::wstring search = request.MarkedText();
                const int hint = TextPosition(request);
                const auto samePage = [i](const CPdfReplacementRequest& r) {
                    return ActsOnText(r) && r.page == i;
                };
                if (hint >= 0 && InsideLaterRequest(validated, index.OnPage(i), k, hint,
                                                    Length(search), samePage, TextPosition)) {
                    request.consumed = true;
                    return;
                }
                const CPdfTextReplacement done =
                    ReplaceTaggedText(*content, search, request.replacement, hint);
                if (!done.found) {
                    return;
                }
                const std::array<double, 8>& box = done.box;
                if (box[0] != 0 || box[1] != 0 || box[2] != 0 || box[3] != 0) {
                    AdjustUnderlines(*content, box);
                }
                if (box[2] != box[0] || box[3] != box[1]) {
                    if (CPdfDictionary* page = FindPage(i)) {
                        AdjustLinkRects(*this, *page, box);
                    }
                }
                MoveTextRequests(validated, index, k + 1, i, done.position, Length(search),
                                 Length(request.replacement));
                MoveLinkOffsets(validated, index, k + 1, i, done.position, Length(search),
                                Length(request.replacement));
            };
            apply();
            if (plan.FinalAfter(k, i, false)) {
                FinishPageContent(i);
            }
            // Unless it waits for more requests.
            ReleasePage(i);
        }
        // A request that acts on page text only is done with after its turn:
        // nothing reads it again, so it is freed at once instead of waiting
        // beside the pages' new content (a long document has thousands).
        if (!ActsOnLinks(request)) {
            validated[k].reset();
        }
    }
    return true;
}

bool CPdfDocument::ReplaceInLinkAnnotations(CPdfReplacementRequests& validated) {
    const int pages = GetLeafCount();
    const size_t n = validated.size();
    const CPageFinishPlan plan(validated, pages);
    const CRequestIndex index(validated);
    for (size_t k = 0; k < n; ++k) {
        if (validated[k] == nullptr || !ActsOnLinks(*validated[k])) {
            continue;
        }
        CPdfReplacementRequest& request = *validated[k];
        const int first = request.page > 0 ? request.page : 1;
        const int last = request.page > 0 ? std::min(request.page, pages) : pages;
        for (int i = first; i <= last; ++i) {
            // Page i goes back to its bytes after its turn, unless its
            // content waits for more requests.
            struct CRelease {
                CPdfDocument& doc;
                int page;
                ~CRelease() {
                    try {
                        doc.ReleasePage(page);
                    } catch (...) {
                        // Out of memory while rendering: the page stays parsed.
                    }
                }
            } release{*this, i};
            if (!Progress(kLinkPhase, 66 + std::min(33, ReplacePercent(33, k, n, i, pages)))) {
                ClearPageContentCache();
                return false;
            }
            if (request.consumed) {
                continue;
            }
            CPdfDictionary* page = FindPage(i);
            if (page == nullptr) {
                continue;
            }
            const std::string search = Narrow(request.MarkedText());
            const std::string replacement = Narrow(request.replacement);
            ForEachAnnotation(
                *this, *page, request.annotations, [&](int objNum, CPdfDictionary& annot) -> bool {
                    const auto* subtype = LookupDirect<CPdfName>(annot, "Subtype");
                    if (subtype == nullptr) {
                        throw PdfExcpt(kReplaceLocation, "Annotation subtype is missing");
                    }
                    if (subtype->GetBytes() != "Link") {
                        return false;
                    }
                    CPdfDictionary* action = LookupDictionary(annot, "A");
                    CPdfString* uri = action != nullptr ? LookupString(*action, "URI") : nullptr;
                    if (uri == nullptr) {
                        return false;
                    }
                    // A URI read in hexadecimal form is replaced in its bytes.
                    std::string bytes = uri->GetBytes();
                    if (bytes.empty() ||
                        !ReplaceInUri(validated, index, k, objNum, bytes, search, replacement)) {
                        return false;
                    }
                    uri->SetBytes(bytes);
                    return true;
                });

            // The page text inside the link rectangle, rewritten as well when
            // asked to. Rewriting a text by itself would only lose its layout
            // (the text goes into one string), so equal texts are left alone.
            if (!RewritesLinkText(request)) {
                continue;
            }
            if (CPdfContentStream* content = GetPageContent(i)) {
                const CPdfTextReplacement done = ReplaceTaggedText(
                    *content, request.thirdText, request.secondText, request.offset);
                if (done.found) {
                    MoveTextRequests(validated, index, k + 1, i, done.position,
                                     Length(request.thirdText), Length(request.secondText));
                    MoveLinkOffsets(validated, index, k + 1, i, done.position,
                                    Length(request.thirdText), Length(request.secondText));
                }
            }
            if (plan.FinalAfter(k, i, true)) {
                FinishPageContent(i);
            }
        }
    }
    return true;
}
