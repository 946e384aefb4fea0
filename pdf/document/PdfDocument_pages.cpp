// Page content of the document: reading a page's content streams into one
// buffer, the cache of parsed and processed page contents, and writing a
// page's new content back into its streams.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PageContentCache.h"

namespace {

constexpr const char* kExtractLocation = "Content extraction";
constexpr const char* kReplaceLocation = "Content replacement";

// Between two joined content streams: a stream may end right after a token
// ("Q", "cm"), and ISO 32000-1 7.8.2 makes each stream's end a token
// boundary, so joining them with nothing between would merge two tokens.
constexpr unsigned char kStreamSeparator = '\n';

}  // namespace

void CPdfDocument::GetPageData(CPdfDictionary& page, unsigned char* destination, int& size) {
    std::vector<CPdfStream*> streams;
    if (CPdfStream* stream = LookupStream(page, "Contents")) {
        streams.push_back(stream);
    } else if (CPdfArray* array = LookupArray(page, "Contents")) {
        const int count = array->GetCount();
        streams.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const auto* ref = dynamic_cast<const CPdfIndirectRef*>(array->GetAt(i));
            if (ref == nullptr) {
                throw PdfExcpt(kExtractLocation, "Indirect reference expected");
            }
            auto* stream = dynamic_cast<CPdfStream*>(GetObject(ref->GetObjNum(), ref->GetGenNum()));
            if (stream == nullptr) {
                throw PdfExcpt(kExtractLocation, "Content stream is missing");
            }
            streams.push_back(stream);
        }
    }

    int64_t total = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        CPdfStream& stream = *streams[i];
        if (!stream.IsDecoded() && stream.GetDataLength() > 0) {
            stream.Inflate();
        }
        total += stream.GetDataLength();
        if (i > 0) {
            total += 1;
        }
        if (total > INT_MAX) {
            throw PdfExcpt(kExtractLocation, "Page content is too large");
        }
    }
    if (destination == nullptr) {
        size = static_cast<int>(total);
        return;
    }
    if (size < total) {
        throw PdfExcpt(kExtractLocation, "Insufficient buffer space");
    }
    size_t written = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (i > 0) {
            destination[written++] = kStreamSeparator;
        }
        const auto length = static_cast<size_t>(streams[i]->GetDataLength());
        if (length > 0) {
            std::memcpy(destination + written, streams[i]->GetData(), length);
            written += length;
        }
    }
    size = static_cast<int>(written);
}

namespace {

// Parses and processes page content bytes for `pageNumber` of `doc`, with a
// text layer attached.
std::unique_ptr<CPdfContentStream> ProcessContentBytes(CPdfDocument& doc,
                                                       const unsigned char* data, size_t size,
                                                       int pageNumber) {
    size_t consumed = 0;
    std::unique_ptr<CPdfContentStream> content(
        CPdfContentStream::ParseFromBuf(data, size, consumed, pageNumber));
    content->SetPageNumber(pageNumber);
    content->SetTextSink(std::make_unique<CPdfTextLayer>());
    content->ProcessedContent(&doc);
    return content;
}

uint64_t ContentKey(int objNum, int genNum) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(objNum)) << 32) |
           static_cast<uint32_t>(genNum);
}

}  // namespace

// How often each content stream is listed in the /Contents of the pages
// (each page dictionary counted once, however often the tree names it), so
// that writing n pages back asks about sharing in constant time instead of
// walking every page n times. Built on first use; SetPageContentCounted
// keeps it current as it changes a page's /Contents.
class CPdfDocument::CContentUses {
public:
    explicit CContentUses(CPdfDocument& doc) : m_doc(doc) {}

    // Whether objNum/genNum is also shown by another page, or listed twice
    // by `page`.
    bool Shared(const CPdfDictionary& page, int objNum, int genNum) {
        Build();
        const auto it = m_uses.find(ContentKey(objNum, genNum));
        const int total = it == m_uses.end() ? 0 : it->second;
        if (m_pages.count(&page) == 0) {
            return total > 0;
        }
        const int own = m_doc.CountContentUses(page, objNum, genNum);
        return own > 1 || total - own > 0;
    }
    // Around a change of the /Contents of `page`: its old references stop
    // counting, its new ones start.
    void Forget(const CPdfDictionary& page) { Add(page, -1); }
    void Count(const CPdfDictionary& page) { Add(page, +1); }

private:
    void Build() {
        if (m_built) {
            return;
        }
        m_built = true;
        for (const PageTreeNode* leaf : m_doc.m_pageLeaves) {
            if (leaf != nullptr && leaf->dict != nullptr && m_pages.insert(leaf->dict).second) {
                Add(*leaf->dict, +1, true);
            }
        }
    }
    void Add(const CPdfDictionary& page, int delta, bool building = false) {
        if (!m_built || (!building && m_pages.count(&page) == 0)) {
            return;
        }
        m_doc.ForEachContentRef(page, [&](const CPdfIndirectRef& ref) {
            m_uses[ContentKey(ref.GetObjNum(), ref.GetGenNum())] += delta;
        });
    }

    CPdfDocument& m_doc;
    bool m_built = false;
    std::unordered_set<const CPdfDictionary*> m_pages;
    std::unordered_map<uint64_t, int> m_uses;
};

std::unique_ptr<CPdfContentStream> CPdfDocument::MakePageContent(int pageNumber) {
    CPdfDictionary* page = FindPage(pageNumber);
    if (page == nullptr) {
        return nullptr;
    }
    int size = 0;
    GetPageData(*page, nullptr, size);
    if (size <= 0) {
        return nullptr;
    }
    std::vector<unsigned char> data(static_cast<size_t>(size));
    GetPageData(*page, data.data(), size);
    return ProcessContentBytes(*this, data.data(), static_cast<size_t>(size), pageNumber);
}

CPdfDocument::CCachedPage* CPdfDocument::FindCachedPage(int pageNumber) {
    const auto it = m_pageContentIndex.find(pageNumber);
    return it == m_pageContentIndex.end() ? nullptr : m_pageContents[it->second].get();
}

CPdfContentStream* CPdfDocument::GetPageContent(int pageNumber) {
    if (CCachedPage* cached = FindCachedPage(pageNumber)) {
        if (cached->content == nullptr) {
            // A finished page is read again from the bytes it rendered to (or,
            // once written back, from the page itself).
            cached->content =
                cached->rendered
                    ? ProcessContentBytes(*this, cached->rendered.get(),
                                          static_cast<size_t>(cached->renderedLength), pageNumber)
                    : MakePageContent(pageNumber);
            if (cached->content == nullptr) {
                cached->content = ProcessContentBytes(*this, nullptr, 0, pageNumber);
            }
            cached->rendered.reset();
            cached->renderedLength = 0;
        }
        return cached->content.get();
    }
    std::unique_ptr<CPdfContentStream> content = MakePageContent(pageNumber);
    if (content == nullptr) {
        return nullptr;
    }
    auto entry = std::make_unique<CCachedPage>();
    entry->page = pageNumber;
    entry->content = std::move(content);
    m_pageContentIndex[pageNumber] = m_pageContents.size();
    m_pageContents.push_back(std::move(entry));
    return m_pageContents.back()->content.get();
}

void CPdfDocument::ClearPageContentCache() {
    m_pageContents.clear();
    m_pageContentIndex.clear();
}

void CPdfDocument::FinishPageContent(int pageNumber) {
    CCachedPage* cached = FindCachedPage(pageNumber);
    if (cached == nullptr || cached->content == nullptr) {
        return;
    }
    unsigned char* buffer = nullptr;
    int length = 0;
    cached->content->Render(buffer, length);
    cached->rendered = std::shared_ptr<const unsigned char>(buffer, FreeDeleter());
    cached->renderedLength = length;
    cached->content.reset();
    DeflateEarly(cached->rendered, length);
}

void CPdfDocument::CommitPageContents(bool rendered) {
    CContentUses uses(*this);
    for (const auto& cached : m_pageContents) {
        CPdfDictionary* page = FindPage(cached->page);
        if (page == nullptr) {
            continue;
        }
        if (cached->content == nullptr) {
            if (cached->rendered) {
                SetPageContentCounted(*page, cached->rendered.get(), cached->renderedLength,
                                      false, uses);
                // The page holds these bytes now; it is read from there if
                // it is asked for again.
                cached->rendered.reset();
                cached->renderedLength = 0;
            }
            continue;
        }
        unsigned char* buffer = nullptr;
        int length = 0;
        if (rendered) {
            cached->content->Render(buffer, length);
        } else {
            cached->content->RenderUnchanged(buffer, length);
        }
        CHeapBytes owned(buffer);
        SetPageContentCounted(*page, buffer, length, false, uses);
    }
}

void CPdfDocument::SetPageContent(CPdfDictionary& page, const unsigned char* bytes, int length,
                                  bool compressed) {
    CContentUses uses(*this);
    SetPageContentCounted(page, bytes, length, compressed, uses);
}

void CPdfDocument::SetPageContentCounted(CPdfDictionary& page, const unsigned char* bytes,
                                         int length, bool compressed, CContentUses& uses) {
    if (length < 0 || (bytes == nullptr && length > 0)) {
        throw PdfExcpt(kReplaceLocation, "Page content is missing");
    }
    IPdfObject* contents = page.Get("Contents");
    CPdfStream* target = dynamic_cast<CPdfStream*>(contents);
    const CPdfIndirectRef* ref = nullptr;
    bool collapse = false;
    if (target == nullptr) {
        // An array of streams, given directly or (as some producers write it)
        // through a reference; the page keeps only its first stream.
        auto* array = dynamic_cast<CPdfArray*>(contents);
        if (array == nullptr) {
            if (const auto* direct = dynamic_cast<const CPdfIndirectRef*>(contents)) {
                array =
                    dynamic_cast<CPdfArray*>(GetObject(direct->GetObjNum(), direct->GetGenNum()));
            }
        }
        if (array != nullptr) {
            ref = array->GetCount() > 0 ? dynamic_cast<const CPdfIndirectRef*>(array->GetAt(0))
                                        : nullptr;
            if (ref == nullptr) {
                throw PdfExcpt(kReplaceLocation, "Indirect erference expected");
            }
            collapse = true;
        } else {
            ref = dynamic_cast<const CPdfIndirectRef*>(contents);
        }
        if (ref == nullptr) {
            throw PdfExcpt(kReplaceLocation, "Page content is missing");
        }
        target = dynamic_cast<CPdfStream*>(GetObject(ref->GetObjNum(), ref->GetGenNum()));
        if (target == nullptr) {
            throw PdfExcpt(kReplaceLocation, "Page content is missing");
        }
    }

    // A stream this page shares with another page (a common background, two
    // pages that show the same content) or lists twice keeps its data: the
    // other pages must not change.
    const bool shared = ref != nullptr && uses.Shared(page, ref->GetObjNum(), ref->GetGenNum());

    CHeapBytes copy(
        static_cast<unsigned char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1)));
    if (!copy) {
        throw std::bad_alloc();
    }
    if (length > 0) {
        std::memcpy(copy.get(), bytes, static_cast<size_t>(length));
    }

    if (shared) {
        const int objNum = GetMaxObjectNumber() + 1;
        if (objNum <= 0) {
            throw PdfExcpt(kReplaceLocation, "Too many objects");
        }
        auto stream = std::make_unique<CPdfStream>();
        stream->SetData(copy.release(), length, !compressed);
        if (compressed) {
            stream->GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
        }
        auto object = std::make_unique<CPdfIndirect>(objNum, 0);
        object->SetDirect(stream.release());
        AppendObject(std::move(object));
        uses.Forget(page);
        page.Set("Contents", new CPdfIndirectRef(objNum, 0));
        uses.Count(page);
        return;
    }

    if (collapse) {
        const int objNum = ref->GetObjNum();
        const int genNum = ref->GetGenNum();
        uses.Forget(page);
        page.Set("Contents", new CPdfIndirectRef(objNum, genNum));
        uses.Count(page);
    }
    if (!compressed) {
        // The data is plain content now: whatever filters described the old
        // data no longer apply.
        CPdfDictionary& dict = target->GetDictionary();
        dict.Remove("Filter");
        dict.Remove("F");
        dict.Remove("DecodeParms");
        dict.Remove("DP");
    }
    target->SetData(copy.release(), length, !compressed);
}

template <class F> void CPdfDocument::ForEachContentRef(const CPdfDictionary& page, F&& use) {
    IPdfObject* contents = page.Get("Contents");
    const CPdfArray* array = dynamic_cast<const CPdfArray*>(contents);
    if (const auto* ref = dynamic_cast<const CPdfIndirectRef*>(contents)) {
        use(*ref);
        array = dynamic_cast<const CPdfArray*>(GetObject(ref->GetObjNum(), ref->GetGenNum()));
    }
    if (array != nullptr) {
        for (int i = 0; i < array->GetCount(); ++i) {
            if (const auto* element = dynamic_cast<const CPdfIndirectRef*>(array->GetAt(i))) {
                use(*element);
            }
        }
    }
}

int CPdfDocument::CountContentUses(const CPdfDictionary& page, int objNum, int genNum) {
    int uses = 0;
    ForEachContentRef(page, [&](const CPdfIndirectRef& ref) {
        if (ref.GetObjNum() == objNum && ref.GetGenNum() == genNum) {
            ++uses;
        }
    });
    return uses;
}
