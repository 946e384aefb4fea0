// Page content of the document: reading a page's content streams into one
// buffer, the cache of parsed and processed page contents, and writing a
// page's new content back into its streams.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/document/PdfDocument.h"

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

CPdfContentStream* CPdfDocument::GetPageContent(int pageNumber) {
    for (const auto& cached : m_pageContents) {
        if (cached->GetPageNumber() == pageNumber) {
            return cached.get();
        }
    }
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

    size_t consumed = 0;
    std::unique_ptr<CPdfContentStream> content(CPdfContentStream::ParseFromBuf(
        data.data(), static_cast<size_t>(size), consumed, pageNumber));
    data = std::vector<unsigned char>();
    content->SetPageNumber(pageNumber);
    content->SetTextSink(std::make_unique<CPdfTextLayer>());
    content->ProcessedContent(this);
    m_pageContents.push_back(std::move(content));
    return m_pageContents.back().get();
}

void CPdfDocument::ClearPageContentCache() { m_pageContents.clear(); }

void CPdfDocument::CommitPageContents(bool rendered) {
    for (const auto& content : m_pageContents) {
        CPdfDictionary* page = FindPage(content->GetPageNumber());
        if (page == nullptr) {
            continue;
        }
        unsigned char* buffer = nullptr;
        int length = 0;
        if (rendered) {
            content->Render(buffer, length);
        } else {
            content->RenderUnchanged(buffer, length);
        }
        CHeapBytes owned(buffer);
        SetPageContent(*page, buffer, length, false);
    }
}

void CPdfDocument::SetPageContent(CPdfDictionary& page, const unsigned char* bytes, int length,
                                  bool compressed) {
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
    bool shared = false;
    if (ref != nullptr) {
        std::unordered_set<const CPdfDictionary*> seen;
        int uses = 0;
        for (const PageTreeNode* leaf : m_pageLeaves) {
            if (leaf == nullptr || leaf->dict == nullptr || !seen.insert(leaf->dict).second) {
                continue;
            }
            const int pageUses = CountContentUses(*leaf->dict, ref->GetObjNum(), ref->GetGenNum());
            if (leaf->dict == &page) {
                shared = shared || pageUses > 1;
            } else {
                uses += pageUses;
            }
        }
        shared = shared || uses > 0;
    }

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
        page.Set("Contents", new CPdfIndirectRef(objNum, 0));
        return;
    }

    if (collapse) {
        page.Set("Contents", new CPdfIndirectRef(ref->GetObjNum(), ref->GetGenNum()));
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

int CPdfDocument::CountContentUses(const CPdfDictionary& page, int objNum, int genNum) {
    IPdfObject* contents = page.Get("Contents");
    int uses = 0;
    auto count = [&](const IPdfObject* element) {
        const auto* ref = dynamic_cast<const CPdfIndirectRef*>(element);
        if (ref != nullptr && ref->GetObjNum() == objNum && ref->GetGenNum() == genNum) {
            ++uses;
        }
    };
    const CPdfArray* array = dynamic_cast<const CPdfArray*>(contents);
    if (const auto* ref = dynamic_cast<const CPdfIndirectRef*>(contents)) {
        count(ref);
        array = dynamic_cast<const CPdfArray*>(GetObject(ref->GetObjNum(), ref->GetGenNum()));
    }
    if (array != nullptr) {
        for (int i = 0; i < array->GetCount(); ++i) {
            count(array->GetAt(i));
        }
    }
    return uses;
}
