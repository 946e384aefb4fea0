// Page content of the document: reading a page's content streams into one
// buffer, the cache of parsed and processed page contents, and writing a
// page's new content back into its streams.
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pdf/content/ContentStream.h"
#include "pdf/content/TextLayer.h"
#include "pdf/document/PageContentCache.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/objects/SmallBlocks.h"

namespace {

constexpr const char* kExtractLocation = "Content extraction";
constexpr const char* kReplaceLocation = "Content replacement";

// Helper threads that process pages read ahead.
constexpr unsigned kMaxReadAheadHelpers = 2;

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

    // A stream still encoded is decoded as Inflate does it, but goes on
    // holding its stored data (the page may never be changed: most are
    // not, and their decoded content would stay in memory until the file
    // is written). Decoded for the size, it is handed to the call that
    // asks for the bytes right after.
    if (destination == nullptr) {
        m_pageDataAhead.clear();
    }
    int64_t total = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        CPdfStream& stream = *streams[i];
        if (!stream.IsDecoded() && stream.GetDataLength() > 0) {
            std::vector<unsigned char> decoded;
            stream.InflateDeferred(destination == nullptr ? &decoded : nullptr);
            if (destination == nullptr && stream.IsPacked()) {
                m_pageDataAhead.emplace_back(&stream, std::move(decoded));
            }
        }
        total += stream.GetDataLength();
        if (i > 0) {
            total += 1;
        }
        if (total > INT_MAX) {
            m_pageDataAhead.clear();
            throw PdfExcpt(kExtractLocation, "Page content is too large");
        }
    }
    if (destination == nullptr) {
        size = static_cast<int>(total);
        return;
    }
    // Whatever happens, what was decoded ahead serves this call only.
    std::vector<std::pair<const CPdfStream*, std::vector<unsigned char>>> ahead;
    ahead.swap(m_pageDataAhead);
    if (size < total) {
        throw PdfExcpt(kExtractLocation, "Insufficient buffer space");
    }
    size_t written = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (i > 0) {
            destination[written++] = kStreamSeparator;
        }
        const CPdfStream& stream = *streams[i];
        const auto length = static_cast<size_t>(stream.GetDataLength());
        const auto early = std::find_if(ahead.begin(), ahead.end(), [&](const auto& entry) {
            return entry.first == &stream && entry.second.size() == length;
        });
        if (length == 0) {
            continue;
        }
        if (early != ahead.end() && stream.IsPacked()) {
            std::memcpy(destination + written, early->second.data(), length);
        } else {
            stream.CopyData(destination + written);
        }
        written += length;
    }
    size = static_cast<int>(written);
}

namespace {

// Parses and processes page content bytes for `pageNumber` of `doc`, with a
// text layer attached.
std::unique_ptr<CPdfContentStream> ProcessContentBytes(CPdfDocument& doc, const unsigned char* data,
                                                       size_t size, int pageNumber) {
    size_t consumed = 0;
    std::unique_ptr<CPdfContentStream> content(
        CPdfContentStream::ParseFromBuf(data, size, consumed, pageNumber));
    content->SetPageNumber(pageNumber);
    content->SetTextSink(std::make_unique<CPdfTextLayer>());
    content->ProcessedContent(&doc);
    return content;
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
    // by `page` (leaf `leaf`, SIZE_MAX for a dictionary that is none).
    bool Shared(const CPdfDictionary& page, size_t leaf, int objNum, int genNum) {
        Build();
        const auto it = m_uses.find(RefKey(objNum, genNum));
        const int total = it == m_uses.end() ? 0 : it->second;
        if (m_pages.count(LeafKey(leaf)) == 0) {
            return total > 0;
        }
        const int own = m_doc.CountContentUses(page, objNum, genNum);
        return own > 1 || total - own > 0;
    }
    // Around a change of the /Contents of `page`: its old references stop
    // counting, its new ones start.
    void Forget(const CPdfDictionary& page, size_t leaf) { Add(page, leaf, -1); }
    void Count(const CPdfDictionary& page, size_t leaf) { Add(page, leaf, +1); }

private:
    // Counts every page once. A page parsed only to be counted goes back to
    // its bytes at once.
    void Build() {
        if (m_built) {
            return;
        }
        m_built = true;
        const std::vector<const PageTreeNode*>& leaves = m_doc.m_pageLeaves;
        for (size_t i = 0; i < leaves.size(); ++i) {
            const CPdfIndirectRef& ref = leaves[i]->ref;
            CPdfIndirect* stored = m_doc.FindStored(ref.GetObjNum(), ref.GetGenNum());
            if (stored == nullptr ||
                !m_pages.insert(RefKey(ref.GetObjNum(), ref.GetGenNum())).second) {
                continue;
            }
            const bool parsed = stored->GetDirect() != nullptr;
            if (!parsed) {
                m_doc.ParsePageObject(i, *stored);
            }
            if (const auto* page = dynamic_cast<const CPdfDictionary*>(stored->GetDirect())) {
                AddAll(*page, +1);
            }
            if (!parsed) {
                (void)m_doc.RepackPageObject(i);
            }
        }
    }
    uint64_t LeafKey(size_t leaf) const {
        if (leaf >= m_doc.m_pageLeaves.size()) {
            return 0;  // no object has number 0
        }
        const CPdfIndirectRef& ref = m_doc.m_pageLeaves[leaf]->ref;
        return RefKey(ref.GetObjNum(), ref.GetGenNum());
    }
    void Add(const CPdfDictionary& page, size_t leaf, int delta) {
        if (m_built && m_pages.count(LeafKey(leaf)) != 0) {
            AddAll(page, delta);
        }
    }
    void AddAll(const CPdfDictionary& page, int delta) {
        m_doc.ForEachContentRef(page, [&](const CPdfIndirectRef& ref) {
            m_uses[RefKey(ref.GetObjNum(), ref.GetGenNum())] += delta;
        });
    }

    CPdfDocument& m_doc;
    bool m_built = false;
    std::unordered_set<uint64_t> m_pages;  // RefKey of every leaf's object
    std::unordered_map<uint64_t, int> m_uses;
};

// --- Reading pages ahead ------------------------------------------------------
//
// Processing a page is parsing its content and running its operators with a
// text layer; the document is touched only to find the page, read its
// content bytes and read its resources and fonts. Those steps stay on the
// document's thread (stored objects are parsed and decoded on first use, so
// the document is not safe to share); the parse and the run, most of the
// work, go to helper threads, which work on the next pages while the
// document's thread does whatever it does with the page before. A page's
// errors are raised when the page is asked for, in the order processing it
// then would have raised them: reading its content first, then parsing,
// then its resources, then running.
class CPdfDocument::CReadAhead {
public:
    // Throws std::system_error when not even one helper thread can start.
    CReadAhead(std::vector<int> pages, PageTextSearchPlan textSearch, unsigned helpers)
        : m_pages(std::move(pages)), m_textSearch(std::move(textSearch)) {
        try {
            for (unsigned h = 0; h < helpers; ++h) {
                m_workers.emplace_back([this]() {
                    const CSmallBlockScope blocks;
                    Work();
                });
            }
        } catch (const std::system_error&) {
            if (m_workers.empty()) {
                throw;
            }
        }
    }
    ~CReadAhead() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
        for (std::thread& worker : m_workers) {
            worker.join();
        }
    }
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // Page `pageNumber` processed and searched, when it is the next page of
    // the plan: true with its search (not done for a page without content
    // bytes), or its error raised. False when the caller asks for another
    // page: the plan is given up and the caller processes pages itself from
    // then on.
    bool Take(CPdfDocument& doc, int pageNumber, CPageTextSearch& textSearch) {
        if (m_given || m_taken >= m_pages.size() || m_pages[m_taken] != pageNumber) {
            GiveUp();
            return false;
        }
        // The page asked for, and those behind it, handed to the helpers
        // before waiting, so that they always have work.
        while (m_prepared < m_pages.size() && m_prepared <= m_taken + kMaxPagesAhead &&
               (m_prepared <= m_taken + kMinPagesAhead || m_bytesAhead < kMaxBytesAhead)) {
            std::unique_ptr<CJob> job = Prepare(doc, m_pages[m_prepared], m_textSearch);
            m_bytesAhead += job->contentBytes;
            Submit(std::move(job));
            ++m_prepared;
        }
        std::unique_ptr<CJob> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Helpers finish pages in any order; they are taken in plan order.
            // While the page asked for is not done, this thread runs the
            // next page no helper has started rather than wait idle.
            while (!m_jobs.front()->finished) {
                if (m_started < m_jobs.size()) {
                    RunNextLocked(lock);
                    continue;
                }
                m_done.wait(lock);
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            --m_started;
        }
        m_bytesAhead -= job->contentBytes;
        ++m_taken;
        if (job->error) {
            std::rethrow_exception(job->error);
        }
        textSearch = std::move(job->textSearch);
        return true;
    }

private:
    // Pages prepared beyond the one asked for: enough to keep the helpers
    // busy, few enough that little is read for nothing when a loop stops.
    // Three always; with only three, the helpers often ran out of work
    // while the page in front was still being processed, so more are read,
    // up to eight, while the pages ahead hold less than kMaxBytesAhead of
    // content. Small pages go eight ahead; large pages stay at three.
    static constexpr size_t kMinPagesAhead = 3;
    static constexpr size_t kMaxPagesAhead = 8;
    static constexpr size_t kMaxBytesAhead = 64 * 1024;

    struct CJob {
        int pageNumber = 0;
        bool hasContent = false;
        std::vector<unsigned char> bytes;
        size_t contentBytes = 0;  // bytes.size() when prepared
        CPdfPreparedPage prepared;
        // The marked texts searched for as soon as the page is processed.
        CPageTextSearch textSearch;
        std::exception_ptr error;
        bool finished = false;  // under m_mutex
    };

    // The document's part of processing a page, as MakePageContent does it.
    static std::unique_ptr<CJob> Prepare(CPdfDocument& doc, int pageNumber,
                                         const PageTextSearchPlan& textSearch) {
        auto job = std::make_unique<CJob>();
        job->pageNumber = pageNumber;
        try {
            textSearch(pageNumber, job->textSearch);
            CPdfDictionary* page = doc.FindPage(pageNumber);
            if (page == nullptr) {
                return job;
            }
            int size = 0;
            doc.GetPageData(*page, nullptr, size);
            if (size <= 0) {
                return job;
            }
            job->bytes.resize(static_cast<size_t>(size));
            doc.GetPageData(*page, job->bytes.data(), size);
            job->bytes.resize(static_cast<size_t>(size));
            job->contentBytes = job->bytes.size();
            job->hasContent = true;
            job->prepared = CPdfContentStream::PreparePage(&doc, pageNumber);
        } catch (...) {
            job->hasContent = false;
            job->error = std::current_exception();
        }
        return job;
    }

    void Submit(std::unique_ptr<CJob> job) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Waits for the helpers to finish what they have started and drops
    // everything read ahead.
    void GiveUp() {
        if (m_given) {
            return;
        }
        m_given = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closed = true;
        m_wake.notify_all();
        m_done.wait(lock, [this]() { return m_running == 0; });
        m_jobs.clear();
        m_started = 0;
        m_bytesAhead = 0;
    }

    static void Run(CJob& job) {
        if (!job.hasContent) {
            return;
        }
        try {
            size_t consumed = 0;
            std::unique_ptr<CPdfContentStream> content(CPdfContentStream::ParseFromBuf(
                job.bytes.data(), job.bytes.size(), consumed, job.pageNumber));
            std::vector<unsigned char>().swap(job.bytes);
            content->SetPageNumber(job.pageNumber);
            content->SetTextSink(std::make_unique<CPdfTextLayer>());
            content->ProcessedContent(std::move(job.prepared));
            // The page is searched here, where its records were just made,
            // and dropped: only what the search takes goes back.
            CPageTextSearch& search = job.textSearch;
            CPdfTextLayer& layer = *GetTextLayer(*content);
            TakeLayerFacts(layer, search.links, search.facts);
            search.found.clear();
            search.found.resize(search.markers.size());
            layer.GetTaggedTexts(search.markers, search.found);
            search.done = true;
        } catch (...) {
            job.error = std::current_exception();
        }
    }

    // Runs the first job not yet started; `lock` holds m_mutex on entry and
    // on return, and is let go while the job runs.
    void RunNextLocked(std::unique_lock<std::mutex>& lock) {
        // Jobs stay where they are (each is on the heap) until taken, and
        // only finished ones are taken.
        CJob* job = m_jobs[m_started++].get();
        ++m_running;
        lock.unlock();
        Run(*job);
        lock.lock();
        --m_running;
        job->finished = true;
        m_done.notify_all();
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this]() { return m_closed || m_started < m_jobs.size(); });
            if (m_closed) {
                return;
            }
            RunNextLocked(lock);
        }
    }

    const std::vector<int> m_pages;
    const PageTextSearchPlan m_textSearch;
    size_t m_prepared = 0;    // pages handed to the helper
    size_t m_taken = 0;       // pages given to the caller
    size_t m_bytesAhead = 0;  // content bytes of the pages handed and not taken
    bool m_given = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;  // work for the helpers, or closing
    std::condition_variable m_done;  // a page finished, or a helper idle
    // Pages handed to the helpers and not yet taken, in plan order; the
    // first m_started of them were started by a helper.
    std::deque<std::unique_ptr<CJob>> m_jobs;
    size_t m_started = 0;
    int m_running = 0;
    bool m_closed = false;
    std::vector<std::thread> m_workers;  // last: they start once the rest is ready
};

void CPdfDocument::CReadAheadDeleter::operator()(CReadAhead* readAhead) const { delete readAhead; }

CPdfDocument::CReadAheadScope::CReadAheadScope(CPdfDocument& doc, std::vector<int> pages,
                                               PageTextSearchPlan textSearch)
    : m_doc(doc) {
    // Worth it only where a second processor can do the work. This thread
    // prepares the pages and otherwise runs them along with the helpers, so
    // there is a helper per processor (two at most: the document's thread
    // prepares the pages for all of them).
    const unsigned processors = std::thread::hardware_concurrency();
    if (doc.m_readAhead || pages.size() < 2 || processors < 2) {
        return;
    }
    try {
        doc.m_readAhead.reset(new CReadAhead(std::move(pages), std::move(textSearch),
                                             std::min(processors, kMaxReadAheadHelpers)));
        m_owner = true;
    } catch (const std::system_error&) {
        // No thread to be had: pages are processed as they are asked for.
    }
}

CPdfDocument::CReadAheadScope::~CReadAheadScope() {
    if (m_owner) {
        m_doc.m_readAhead.reset();
    }
}

bool CPdfDocument::TakePageAhead(int pageNumber, CPageTextSearch& textSearch) {
    return m_readAhead && m_readAhead->Take(*this, pageNumber, textSearch);
}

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
            CFinishedContent* finished = cached->finished.get();
            if (finished != nullptr) {
                SettleFinished(*finished);
            }
            if (finished != nullptr && finished->deflated) {
                // Decoded from a copy: should processing fail, the page
                // stays finished as it was.
                const auto deflatedLength = static_cast<size_t>(finished->deflatedLength);
                CHeapBytes copy(static_cast<unsigned char*>(std::malloc(deflatedLength)));
                if (!copy) {
                    throw std::bad_alloc();
                }
                std::memcpy(copy.get(), finished->deflated.get(), deflatedLength);
                CPdfStream decoded;
                decoded.SetDeflatedData(std::move(copy), finished->deflatedLength,
                                        finished->length);
                cached->content = ProcessContentBytes(
                    *this, decoded.GetData(), static_cast<size_t>(finished->length), pageNumber);
            } else if (finished != nullptr && finished->rendered) {
                cached->content =
                    ProcessContentBytes(*this, finished->rendered.get(),
                                        static_cast<size_t>(finished->length), pageNumber);
            } else {
                cached->content = MakePageContent(pageNumber);
            }
            if (cached->content == nullptr) {
                cached->content = ProcessContentBytes(*this, nullptr, 0, pageNumber);
            }
            cached->finished.reset();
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
    // Its finished pages were all it deflated.
    m_earlyDeflate.reset();
}

void CPdfDocument::FinishPageContent(int pageNumber) {
    CCachedPage* cached = FindCachedPage(pageNumber);
    if (cached == nullptr || cached->content == nullptr) {
        return;
    }
    unsigned char* buffer = nullptr;
    int length = 0;
    cached->content->Render(buffer, length);
    CHeapBytes bytes(buffer);
    auto finished = std::make_shared<CFinishedContent>();
    finished->rendered = std::move(bytes);
    finished->length = length;
    cached->finished = finished;
    cached->content.reset();
    DeflateEarly(finished);
}

void CPdfDocument::CommitPageContents(bool rendered) {
    const CPageScope pages(*this);
    CContentUses uses(*this);
    for (const auto& cached : m_pageContents) {
        CPdfDictionary* page = FindPage(cached->page);
        if (page == nullptr) {
            continue;
        }
        const auto leaf = static_cast<size_t>(cached->page - 1);
        if (cached->content == nullptr) {
            if (CFinishedContent* finished = cached->finished.get()) {
                SettleFinished(*finished);
                CNewContent content;
                content.length = finished->length;
                if (finished->deflated) {
                    content.bytes = std::move(finished->deflated);
                    content.length = finished->deflatedLength;
                    content.plainLength = finished->length;
                } else if (finished->rendered) {
                    content.bytes = std::move(finished->rendered);
                } else {
                    continue;
                }
                // The page holds these bytes now; it is read from there if
                // it is asked for again.
                cached->finished.reset();
                SetPageContentCounted(*page, leaf, std::move(content), uses);
                ReleasePage(cached->page);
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
        CNewContent content;
        content.bytes.reset(buffer);
        content.length = length;
        SetPageContentCounted(*page, leaf, std::move(content), uses);
    }
}

void CPdfDocument::SetPageContent(CPdfDictionary& page, const unsigned char* bytes, int length,
                                  bool compressed) {
    if (length < 0 || (bytes == nullptr && length > 0)) {
        throw PdfExcpt(kReplaceLocation, "Page content is missing");
    }
    CNewContent content;
    content.bytes.reset(
        static_cast<unsigned char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1)));
    if (!content.bytes) {
        throw std::bad_alloc();
    }
    if (length > 0) {
        std::memcpy(content.bytes.get(), bytes, static_cast<size_t>(length));
    }
    content.length = length;
    content.compressed = compressed;
    CContentUses uses(*this);
    SetPageContentCounted(page, LeafIndexOf(page), std::move(content), uses);
}

void CPdfDocument::SetPageContentCounted(CPdfDictionary& page, size_t leaf, CNewContent content,
                                         CContentUses& uses) {
    const int length = content.length;
    const bool compressed = content.compressed;
    if (length < 0 || (!content.bytes && length > 0)) {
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
    const bool shared =
        ref != nullptr && uses.Shared(page, leaf, ref->GetObjNum(), ref->GetGenNum());

    // Stores the bytes in `stream` as the content it is now.
    const auto store = [&](CPdfStream& stream) {
        if (content.plainLength > 0) {
            stream.SetDeflatedData(std::move(content.bytes), length, content.plainLength);
        } else {
            stream.SetData(content.bytes.release(), length, !compressed);
        }
    };

    if (shared) {
        const int objNum = GetMaxObjectNumber() + 1;
        if (objNum <= 0) {
            throw PdfExcpt(kReplaceLocation, "Too many objects");
        }
        auto stream = std::make_unique<CPdfStream>();
        store(*stream);
        if (compressed) {
            stream->GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
        }
        auto object = std::make_unique<CPdfIndirect>(objNum, 0);
        object->SetDirect(stream.release());
        AppendObject(std::move(object));
        ForgetPageBytes(leaf);
        uses.Forget(page, leaf);
        page.Set("Contents", new CPdfIndirectRef(objNum, 0));
        uses.Count(page, leaf);
        return;
    }

    if (collapse) {
        const int objNum = ref->GetObjNum();
        const int genNum = ref->GetGenNum();
        ForgetPageBytes(leaf);
        uses.Forget(page, leaf);
        page.Set("Contents", new CPdfIndirectRef(objNum, genNum));
        uses.Count(page, leaf);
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
    store(*target);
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
