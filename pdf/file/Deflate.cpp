// CPdfStream::Deflate: compresses decoded stream data with zlib before saving.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <zlib.h>

#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kLocation = "CPdfStream::Deflate()";
constexpr int kCompressionLevel = 9;

// A compressor: zlib's state (at level 9 some 260 KB in five blocks) and a
// buffer for output of the usual size of a page's content.
struct CDeflater {
    z_stream zs{};
    bool initialised = false;
    std::vector<unsigned char> scratch;

    ~CDeflater() {
        if (initialised) {
            deflateEnd(&zs);
        }
    }
};

// Output up to this size goes through the compressor's own buffer and is
// then copied to a block of exactly its size; larger output is made in a
// block of its own.
constexpr size_t kScratchBytes = 64 * 1024;
// Idle compressors kept for the next stream: as many as the threads that
// usually compress at once (some 0.6 MB in all, kept while the program runs).
constexpr size_t kIdleDeflaters = 2;

// A page's content is a few KB. Making and ending zlib's state for each page
// scattered the heap: the small results that stay (the compressed content,
// the finished page) filled the holes the last state left, so the next state
// needed fresh space: a rebrand of 2,000 pages peaked some 0.4 MB higher.
// Used compressors wait here to be reset and used again.
class CDeflaterPool {
public:
    std::unique_ptr<CDeflater> Take() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<CDeflater> deflater = std::move(m_idle.back());
                m_idle.pop_back();
                return deflater;
            }
        }
        return std::make_unique<CDeflater>();
    }

    // Beyond the idle ones kept, a compressor is ended, outside the lock.
    void Give(std::unique_ptr<CDeflater> deflater) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_idle.size() < kIdleDeflaters) {
                m_idle.push_back(std::move(deflater));
                return;
            }
        }
        deflater.reset();
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CDeflater>> m_idle;
};

CDeflaterPool& Deflaters() {
    static CDeflaterPool pool;
    return pool;
}

}  // namespace

void DeflateBytes(const unsigned char* data, int length, CHeapBytes& out, int& outLength) {
    // Empty data is refused, and the writer keeps such a stream as it is.
    if (data == nullptr || length <= 0) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }

    // A stream that fails ends its compressor with it: only one that
    // finished cleanly goes back to be reset.
    std::unique_ptr<CDeflater> deflater = Deflaters().Take();
    z_stream& zs = deflater->zs;
    if (!deflater->initialised) {
        if (deflateInit(&zs, kCompressionLevel) != Z_OK) {
            throw PdfExcpt(kLocation, "Cannot init deflate filter.");
        }
        deflater->initialised = true;
    } else if (deflateReset(&zs) != Z_OK) {
        throw PdfExcpt(kLocation, "Cannot init deflate filter.");
    }

    // deflateBound is enough for one Z_FINISH call. For data below 2 GB it
    // cannot wrap even where uLong has 32 bits; SetData holds INT_MAX at most.
    const uLong bound = deflateBound(&zs, static_cast<uLong>(length));
    if (bound < static_cast<uLong>(length) || bound > static_cast<uLong>(INT_MAX)) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }
    const bool small = bound <= kScratchBytes;
    CHeapBytes buffer;
    unsigned char* target = nullptr;
    if (small) {
        if (deflater->scratch.empty()) {
            deflater->scratch.resize(kScratchBytes);
        }
        target = deflater->scratch.data();
    } else {
        buffer.reset(static_cast<unsigned char*>(std::malloc(bound)));
        if (!buffer) {
            throw std::bad_alloc();
        }
        target = buffer.get();
    }
    // zlib reads the input through a non-const pointer but never writes it.
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = static_cast<uInt>(length);
    zs.next_out = target;
    zs.avail_out = static_cast<uInt>(bound);
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }
    // Streams keep their deflated data until the file is written: only as
    // large as it needs to be.
    const auto produced = static_cast<size_t>(zs.total_out);
    if (small) {
        buffer.reset(static_cast<unsigned char*>(std::malloc(produced > 0 ? produced : 1)));
        if (!buffer) {
            throw std::bad_alloc();
        }
        std::memcpy(buffer.get(), target, produced);
    } else if (auto* shrunk = static_cast<unsigned char*>(std::realloc(buffer.get(), produced))) {
        (void)buffer.release();
        buffer.reset(shrunk);
    }
    Deflaters().Give(std::move(deflater));
    out = std::move(buffer);
    outLength = static_cast<int>(produced);
}

void CPdfStream::Deflate() {
    if (!m_decoded) {
        throw PdfExcpt(kLocation, "The stream is already compressed");
    }
    if (!m_recompress) {
        return;  // it had no filter when read: written back uncompressed
    }
    if (m_packing == kDeflated) {
        // Held in exactly the form this makes of it.
        DropPacking();
        SetData(m_data, m_length, false);
        m_dict.Set("Filter", new CPdfName("FlateDecode"));
        return;
    }
    Unpack();
    CHeapBytes out;
    int outLength = 0;
    DeflateBytes(m_data, m_length, out, outLength);
    SetData(out.release(), outLength, false);
    m_dict.Set("Filter", new CPdfName("FlateDecode"));
}
