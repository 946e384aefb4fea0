// CPdfDocument: the writer. Stream compression, encryption with the standard
// security handler (RC4, ISO 32000-1 7.6.3) and the rendering of the whole
// file with a classic cross-reference table (7.5.4) and trailer (7.5.5).
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pdf/document/FileIo.h"
#include "pdf/document/PageContentCache.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfXref.h"
#include "pdf/file/SecurityHandler.h"
#include "pdf/objects/PdfLookup.h"
#include "pdf/objects/SmallBlocks.h"

namespace {

constexpr const char* kSaveLocation = "CPdfDocument::Save()";
constexpr const char* kEncryptLocation = "CPdfDocument::Encrypt()";
constexpr const char* kSavingPhase = "Saving document";
constexpr const char* kEncryptingPhase = "Encrypting";

// CompressAllStreams deflates on helper threads too from this much data on,
// with at most this many helpers.
constexpr int64_t kParallelDeflateBytes = 256 * 1024;
constexpr size_t kMaxDeflateHelpers = 3;

// Rendered bytes collected before they go to the sink in one write.
constexpr size_t kChunkSize = 256 * 1024;
// Room for the trailer after the cross-reference table.
constexpr int64_t kTrailerReserve = 1024;
// Attempts at a free temporary name beside the target.
constexpr int kTempNameAttempts = 16;

// ISO 32000-1 7.5.2: a file without a version in its header is written as
// the oldest version whose features the writer uses.
constexpr const char* kDefaultVersion = "PDF-1.4";

int ToSignedP(const CPdfNumeric& numeric) {
    // /P is a 32-bit pattern; some writers store it unsigned (4294967292).
    int64_t value = 0;
    if (numeric.IsInteger()) {
        value = numeric.GetInt();
    } else if (std::isfinite(numeric.GetReal()) && std::fabs(numeric.GetReal()) < 9.0e15) {
        value = static_cast<int64_t>(numeric.GetReal());
    }
    const auto bits = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    return bits > 0x7FFFFFFFu ? static_cast<int>(static_cast<int64_t>(bits) - 0x100000000ll)
                              : static_cast<int>(bits);
}

}  // namespace

// Receives the rendered file in order; Write reports false on an I/O error.
class CPdfDocument::CSink {
public:
    virtual bool Write(const char* data, size_t length) = 0;
    virtual ~CSink() = default;
};

class CPdfDocument::CBufferSink : public CPdfDocument::CSink {
public:
    bool Write(const char* data, size_t length) override {
        m_bytes.append(data, length);
        return true;
    }
    std::string m_bytes;
};

class CPdfDocument::CFileSink : public CPdfDocument::CSink {
public:
    explicit CFileSink(IOutputFile& file) : m_file(file) {}
    bool Write(const char* data, size_t length) override { return m_file.Write(data, length); }

private:
    IOutputFile& m_file;
};

// --- Streams and encryption -------------------------------------------------

// The finished pages of a replacement, deflated in order by one helper
// thread while the replacement goes on. A page's rendered bytes are freed
// once deflated. Rendering is quicker than level-9 deflate: when more
// rendered content waits than the backlog allows, the thread that adds a
// page deflates waiting pages itself, so that what waits stays bounded and
// both processors work. The backlog is twice the largest page so far,
// within kMinWaitingBytes and kMaxWaitingBytes: small pages need little of
// it to keep the helper busy, and large ones still find room for one page
// waiting while another is deflated. Nothing of the document is touched off
// its thread. The bytes the helper deflated wait for CommitPageContents in
// blocks of the thread that adds pages, which copies them there: the C heap
// keeps each thread's blocks in an arena of that thread, where the blocks
// the replacement frees could not hold them, and the helper's arena would
// grow by all of them. The helper frees its own blocks, so that they serve
// its next pages.
// Dropping the queue leaves the pages not yet deflated waiting (Settle
// without a queue deflates them where they are asked for).
class CPdfDocument::CEarlyDeflate {
public:
    static constexpr size_t kMinWaitingBytes = 256 * 1024;
    static constexpr size_t kMaxWaitingBytes = 1 << 20;

    CEarlyDeflate()
        : m_worker([this]() {
              const CSmallBlockScope blocks;
              Work();
          }) {}
    ~CEarlyDeflate() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable()) {
            m_worker.join();
        }
    }
    CEarlyDeflate(const CEarlyDeflate&) = delete;
    CEarlyDeflate& operator=(const CEarlyDeflate&) = delete;

    void Add(const std::shared_ptr<CFinishedContent>& page) {
        std::vector<std::shared_ptr<CFinishedContent>> deflated;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            deflated.swap(m_deflatedByHelper);
        }
        std::vector<CHeapBytes> copied;
        for (const std::shared_ptr<CFinishedContent>& done : deflated) {
            CopyHere(*done, copied);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (CHeapBytes& bytes : copied) {
                m_helperBlocks.push_back(std::move(bytes));
            }
            m_queue.push_back(page);
            m_waitingBytes += static_cast<size_t>(page->length);
            m_backlog = std::max(m_backlog,
                                 std::min(kMaxWaitingBytes, 2 * static_cast<size_t>(page->length)));
        }
        m_wake.notify_one();
        while (std::shared_ptr<CFinishedContent> next = TakeBeyondBacklog()) {
            Deflate(*next);
        }
    }

    // `page` deflated (or failed): by this thread when it is still waiting,
    // else by the helper.
    void Settle(CFinishedContent& page) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (page.state == CFinishedContent::kWaiting) {
            page.state = CFinishedContent::kDeflating;
            m_waitingBytes -= static_cast<size_t>(page.length);
            lock.unlock();
            Deflate(page);
            return;
        }
        m_settled.wait(lock, [&]() { return page.state == CFinishedContent::kSettled; });
    }

    // Deflates a page taken from the queue (state kDeflating) and settles it.
    void Deflate(CFinishedContent& page) {
        Run(page);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            page.state = CFinishedContent::kSettled;
        }
        m_settled.notify_all();
    }

    // Deflates `page` on the calling thread; on failure it keeps its
    // rendered bytes (and CompressAllStreams deflates the stream itself).
    static void Run(CFinishedContent& page) {
        try {
            DeflateBytes(page.rendered.get(), page.length, page.deflated, page.deflatedLength);
            page.rendered.reset();
        } catch (...) {
            page.deflated.reset();
            page.deflatedLength = 0;
        }
    }

private:
    // Moves the deflated bytes of a page the helper settled into a block of
    // this thread; the helper's block goes to `old`, for the helper to free.
    static void CopyHere(CFinishedContent& page, std::vector<CHeapBytes>& old) {
        if (!page.deflated || page.deflatedLength <= 0) {
            return;
        }
        const auto length = static_cast<size_t>(page.deflatedLength);
        CHeapBytes copy(static_cast<unsigned char*>(std::malloc(length)));
        if (!copy) {
            return;  // it stays where it is
        }
        std::memcpy(copy.get(), page.deflated.get(), length);
        old.push_back(std::move(page.deflated));
        page.deflated = std::move(copy);
    }

    // The oldest waiting page, marked as being deflated, while more than
    // the backlog waits; null otherwise.
    std::shared_ptr<CFinishedContent> TakeBeyondBacklog() {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (m_waitingBytes > m_backlog && !m_queue.empty()) {
            std::shared_ptr<CFinishedContent> page = std::move(m_queue.front());
            m_queue.pop_front();
            if (page->state == CFinishedContent::kWaiting) {
                page->state = CFinishedContent::kDeflating;
                m_waitingBytes -= static_cast<size_t>(page->length);
                return page;
            }
        }
        return nullptr;
    }
    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this]() { return m_closed || !m_queue.empty(); });
            if (m_closed) {
                return;
            }
            std::shared_ptr<CFinishedContent> page = std::move(m_queue.front());
            m_queue.pop_front();
            if (page->state != CFinishedContent::kWaiting) {
                continue;  // taken by the document's thread
            }
            page->state = CFinishedContent::kDeflating;
            m_waitingBytes -= static_cast<size_t>(page->length);
            std::vector<CHeapBytes> blocks;
            blocks.swap(m_helperBlocks);
            lock.unlock();
            blocks.clear();
            Deflate(*page);
            lock.lock();
            m_deflatedByHelper.push_back(std::move(page));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;     // a page queued, or closing
    std::condition_variable m_settled;  // a page deflated
    std::deque<std::shared_ptr<CFinishedContent>> m_queue;
    // Pages the helper deflated since the last Add, and the blocks their
    // bytes were in, which the helper frees itself (see CopyHere).
    std::vector<std::shared_ptr<CFinishedContent>> m_deflatedByHelper;
    std::vector<CHeapBytes> m_helperBlocks;
    size_t m_waitingBytes = 0;
    size_t m_backlog = kMinWaitingBytes;  // what may wait
    bool m_closed = false;
    std::thread m_worker;  // last: it starts once the rest is ready
};

void CPdfDocument::CEarlyDeflateDeleter::operator()(CEarlyDeflate* early) const { delete early; }

void CPdfDocument::DeflateEarly(const std::shared_ptr<CFinishedContent>& finished) {
    // Empty content is never deflated (Deflate refuses it).
    if (!finished->rendered || finished->length <= 0) {
        finished->state = CFinishedContent::kSettled;
        return;
    }
    if (!m_earlyDeflate && std::thread::hardware_concurrency() >= 2) {
        try {
            m_earlyDeflate.reset(new CEarlyDeflate());
        } catch (const std::system_error&) {
            // No thread to be had: the page is deflated here.
        }
    }
    if (m_earlyDeflate) {
        m_earlyDeflate->Add(finished);
        return;
    }
    // Deflated now rather than when the streams are compressed: the same
    // work, and only the deflated form waits.
    CEarlyDeflate::Run(*finished);
    finished->state = CFinishedContent::kSettled;
}

void CPdfDocument::SettleFinished(CFinishedContent& finished) {
    if (m_earlyDeflate) {
        m_earlyDeflate->Settle(finished);
    } else if (finished.state == CFinishedContent::kWaiting) {
        CEarlyDeflate::Run(finished);
        finished.state = CFinishedContent::kSettled;
    }
}

void CPdfDocument::CompressAllStreams() {
    IntegrityCheck();
    std::vector<CPdfStream*> streams;
    int64_t bytes = 0;
    for (const auto& object : m_objects) {
        // A stream still held as its unparsed body was never decoded: Deflate
        // would refuse it as "already compressed".
        if (auto* stream = dynamic_cast<CPdfStream*>(object->GetDirect())) {
            streams.push_back(stream);
            if (stream->IsDecoded()) {
                bytes += stream->GetDataLength();
            }
        }
    }

    // Level-9 deflate is most of the work of a save, and every stream is
    // compressed on its own: the streams are shared out between this thread
    // and helpers (one per further processor, a few at most) when there is
    // enough data to be worth it. Streams still as stored ("already
    // compressed") and empty ones refuse; they are written as they are.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&]() {
        for (size_t i = next.fetch_add(1); i < streams.size() && !failed;
             i = next.fetch_add(1)) {
            try {
                streams[i]->Deflate();
            } catch (const PdfExcpt&) {
            }
        }
    };
    size_t helpers = 0;
    if (bytes >= kParallelDeflateBytes && streams.size() > 1) {
        const unsigned processors = std::thread::hardware_concurrency();
        helpers = std::min<size_t>(processors > 1 ? processors - 1 : 0, kMaxDeflateHelpers);
    }
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> errors(helpers);
    for (size_t h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back([&, h]() {
                const CSmallBlockScope blocks;
                try {
                    work();
                } catch (...) {
                    errors[h] = std::current_exception();
                    failed = true;
                }
            });
        } catch (const std::system_error&) {
            break;  // no thread to be had: this thread does the rest
        }
    }
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
        failed = true;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (!error && e) {
            error = e;
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

bool CPdfDocument::GetEncryptionParameters(CPdfPermissions& permissions) {
    IntegrityCheck();
    if (m_encryptRef.GetObjNum() <= 0) {
        return false;
    }
    const auto* dict = dynamic_cast<CPdfDictionary*>(
        GetObject(m_encryptRef.GetObjNum(), m_encryptRef.GetGenNum()));
    if (dict == nullptr) {
        return false;
    }
    const auto* p = LookupDirect<CPdfNumeric>(*dict, "P");
    const auto* r = LookupDirect<CPdfNumeric>(*dict, "R");
    if (p != nullptr && r != nullptr) {
        const int revision = r->IsInteger() ? r->GetInt() : 0;
        AddPermissionsFromP(permissions, static_cast<uint32_t>(ToSignedP(*p)), revision);
    }
    return true;
}

void CPdfDocument::Encrypt(const std::string& ownerPassword, const std::string& userPassword,
                           int keyBits, const CPdfPermissions& permissions) {
    IntegrityCheck();
    if (m_encrypted) {
        throw PdfExcpt(kEncryptLocation, "Document is already encrypted");
    }
    const auto* first =
        m_id.GetCount() > 0 ? dynamic_cast<const CPdfString*>(m_id.GetAt(0)) : nullptr;
    if (first == nullptr) {
        throw PdfExcpt(kEncryptLocation, "Document ID error");
    }
    // The ID's value as bytes (a hex string decoded), the same bytes the
    // trailer writes and readers feed into the key.
    const std::string id = first->GetBytes();
    if (id.size() != 16) {
        throw PdfExcpt(kEncryptLocation, "Document ID error (wrong length)");
    }
    // A package that asks for encryption of a document read without it has
    // no key length of its own: use 128 bits.
    if (keyBits == 0) {
        keyBits = 128;
    }
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0) {
        throw PdfExcpt(kEncryptLocation, "Unsupported key length");
    }
    const int revision = keyBits == 40 ? 2 : 3;
    const int version = keyBits == 40 ? 1 : 2;
    if (ownerPassword.empty()) {
        throw PdfExcpt(kEncryptLocation, "Document cannot be encrypted without owner password");
    }
    const int p = BuildPermissionValue(permissions, revision);
    const CPdfEncryptValues values =
        ComputeEncryptValues(ownerPassword, userPassword, p, revision, keyBits, id);
    const auto* key = reinterpret_cast<const unsigned char*>(values.fileKey.data());
    const int keyLength = keyBits / 8;

    const size_t count = m_objects.size();
    int lastPercent = -1;
    for (size_t index = 0; index < count; ++index) {
        const int percent =
            static_cast<int>(100 * static_cast<int64_t>(index) / static_cast<int64_t>(count));
        if (m_callback != nullptr && percent != lastPercent) {
            lastPercent = percent;
            (void)m_callback->OnProgress(kEncryptingPhase, percent);
        }
        CPdfIndirect& object = *m_objects[index];
        if (m_encryptRef.GetObjNum() > 0 && object.GetObjNum() == m_encryptRef.GetObjNum() &&
            object.GetGenNum() == m_encryptRef.GetGenNum()) {
            continue;
        }
        const bool wasBytes = object.GetDirect() == nullptr;
        object.Crypt(key, keyLength, kCryptRC4, object.GetObjNum(), object.GetGenNum(), kXRefInUse,
                     true);
        if (wasBytes) {
            // Only written from here on: held as its encrypted bytes.
            (void)object.Repack();
        }
    }
    // The facts of annotations held as bytes describe their plain text.
    m_linkFacts.clear();

    m_encrypted = true;
    auto dict = std::make_unique<CPdfDictionary>();
    dict->Set("Filter", new CPdfName("Standard"));
    dict->Set("O", new CPdfString(values.o));
    dict->Set("U", new CPdfString(values.u));
    dict->Set("Length", new CPdfNumeric(keyBits));
    dict->Set("P", new CPdfNumeric(p));
    dict->Set("V", new CPdfNumeric(version));
    dict->Set("R", new CPdfNumeric(revision));
    const int objNum = GetMaxObjectNumber() + 1;
    auto object = std::make_unique<CPdfIndirect>(objNum, 0);
    object->SetDirect(dict.release());
    AppendObject(std::move(object));
    m_encryptRef.Set(objNum, 0);
}

// --- Rendering --------------------------------------------------------------

// The sum of the objects' rendering bounds.
int64_t CPdfDocument::SumRenderingBounds() {
    int64_t bound = 0;
    for (const auto& object : m_objects) {
        bound = SatAdd(bound, object->GetMaxRenderingLen());
    }
    return bound;
}

// Renders header, objects 1..N, table and trailer into `sink`. False when the
// owner cancelled (nothing more is written then).
bool CPdfDocument::RenderFile(CSink& sink) {
    std::string chunk;
    chunk.reserve(kChunkSize);
    int64_t offset = 0;
    auto flush = [&]() {
        if (!chunk.empty()) {
            if (!sink.Write(chunk.data(), chunk.size())) {
                throw PdfExcpt(kSaveLocation, "File I/O error");
            }
            offset += static_cast<int64_t>(chunk.size());
            chunk.clear();
            if (chunk.capacity() > 2 * kChunkSize) {
                std::string().swap(chunk);  // after one large object
                chunk.reserve(kChunkSize);
            }
        }
    };

    chunk += '%';
    chunk += m_version.empty() ? kDefaultVersion : m_version;
    chunk += "\r\n";

    const int n = GetMaxObjectNumber();
    CPdfXref xref;
    xref.AddSubsection(1);
    xref.Reserve(static_cast<size_t>(n));
    int lastPercent = -1;
    for (int objNum = 1; objNum <= n; ++objNum) {
        const int percent = static_cast<int>(100 * static_cast<int64_t>(objNum) / n);
        if (m_callback != nullptr && percent != lastPercent) {
            lastPercent = percent;
            if (!m_callback->OnProgress(kSavingPhase, percent)) {
                return false;
            }
        }
        const CPdfIndirect* object = FindStoredByNumber(objNum);
        if (object == nullptr) {
            xref.AddEntry(0, 0, 'f');
            continue;
        }
        // A large object goes out on its own rather than growing the chunk.
        if (chunk.size() >= kChunkSize / 2) {
            flush();
        }
        const int64_t position = offset + static_cast<int64_t>(chunk.size());
        if (position > INT_MAX) {
            throw PdfExcpt(kSaveLocation, "Out of memory");
        }
        // A stream still held as its unparsed body is written from a parsed
        // copy, so that its /Length is a direct integer equal to the data (the
        // source's may be wrong or indirect). A body the parser rejects is
        // copied as it is.
        std::unique_ptr<IPdfObject> parsed;
        if (object->GetDirect() == nullptr && object->IsStream()) {
            parsed.reset(object->Clone());
            try {
                static_cast<CPdfIndirect*>(parsed.get())->InternalParse();
            } catch (const PdfExcpt&) {
                parsed.reset();
            }
        }
        (parsed ? static_cast<const CPdfIndirect*>(parsed.get()) : object)->AppendRendering(chunk);
        chunk += "\r\n";
        xref.AddEntry(static_cast<int>(position), object->GetGenNum(), 'n');
    }

    // The table (20 bytes per object) goes into a chunk of its own, sized for
    // it once: grown by doubling, it would briefly need three times its size.
    flush();
    const int64_t xrefOffset = offset;
    if (xrefOffset > INT_MAX) {
        throw PdfExcpt(kSaveLocation, "Out of memory");
    }
    std::string().swap(chunk);
    chunk.reserve(static_cast<size_t>(SatAdd(xref.GetMaxRenderingLen(), kTrailerReserve)));
    xref.AppendRendering(chunk);

    CPdfDictionary trailer;
    trailer.SetCopy("Root", &m_rootRef);
    // Object 0 heads the free list: an absent Info is left out, not named 0.
    if (m_infoRef.GetObjNum() > 0) {
        trailer.SetCopy("Info", &m_infoRef);
    }
    trailer.Set("Size", new CPdfNumeric(n + 1));
    trailer.SetCopy("ID", &m_id);
    if (m_encrypted) {
        trailer.SetCopy("Encrypt", &m_encryptRef);
    }
    chunk += "trailer\r\n";
    trailer.AppendRendering(chunk);
    chunk += "\r\nstartxref\r\n";
    chunk += std::to_string(xrefOffset);
    chunk += "\r\n%%EOF";
    flush();
    return true;
}

void CPdfDocument::SaveToBuffer(unsigned char* destination, int& size) {
    IntegrityCheck();
    const int64_t bound = SumRenderingBounds();
    const int64_t required = SatMul(2, bound);
    if (required > INT_MAX) {
        throw PdfExcpt(kSaveLocation, "Out of memory");
    }
    if (destination == nullptr || size < required) {
        throw PdfSmallBfrExcpt(kSaveLocation, "", nullptr, static_cast<int>(required));
    }
    CBufferSink sink;
    try {
        if (!RenderFile(sink)) {
            Reset();
            size = 0;
            return;
        }
    } catch (const std::bad_alloc&) {
        throw PdfExcpt(kSaveLocation, "Out of memory");
    } catch (const std::length_error&) {
        throw PdfExcpt(kSaveLocation, "Out of memory");
    }
    // The bounds are estimates; never write past the caller's buffer.
    if (sink.m_bytes.size() > static_cast<size_t>(size)) {
        throw PdfSmallBfrExcpt(kSaveLocation, "", nullptr, static_cast<int>(sink.m_bytes.size()));
    }
    std::memcpy(destination, sink.m_bytes.data(), sink.m_bytes.size());
    size = static_cast<int>(sink.m_bytes.size());
}

void CPdfDocument::Save(const std::wstring& path) { SaveUtf8(WideToUtf8(path), nullptr); }

// The file is rendered straight into a new temporary file beside the target,
// flushed to the device and renamed over the target. Whatever fails, or a
// cancellation, removes the temporary file: the target is either the old
// file or the complete new one.
void CPdfDocument::SaveUtf8(const std::string& path, IFileSystem* fileSystem) {
    IntegrityCheck();
    IFileSystem& fs = fileSystem != nullptr ? *fileSystem : GetDefaultFileSystem();

    std::random_device device;
    std::mt19937 generator(device());
    std::string tempPath;
    std::unique_ptr<IOutputFile> file;
    const std::string modeSource = fs.Exists(path) ? path : std::string();
    for (int attempt = 0; attempt < kTempNameAttempts && !file; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(generator()));
        tempPath = path + suffix;
        file = fs.CreateNew(tempPath, modeSource);
    }
    if (!file) {
        throw PdfExcpt(kSaveLocation, "Failed to open file");
    }

    bool completed = false;
    try {
        CFileSink sink(*file);
        completed = RenderFile(sink);
    } catch (...) {
        file->Abandon();
        fs.Remove(tempPath);
        try {
            throw;
        } catch (const std::bad_alloc&) {
            throw PdfExcpt(kSaveLocation, "Out of memory");
        } catch (const std::length_error&) {
            throw PdfExcpt(kSaveLocation, "Out of memory");
        }
    }
    if (!completed) {
        file->Abandon();
        fs.Remove(tempPath);
        Reset();
        return;
    }
    if (!file->Commit() || !fs.Replace(tempPath, path)) {
        fs.Remove(tempPath);
        throw PdfExcpt(kSaveLocation, "File I/O error");
    }
}
