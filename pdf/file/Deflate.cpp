// CPdfStream::Deflate: compresses decoded stream data with zlib before saving.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <zlib.h>

#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kLocation = "CPdfStream::Deflate()";
constexpr int kCompressionLevel = 9;

struct DeflateEnder {
    void operator()(z_stream* zs) const { deflateEnd(zs); }
};

}  // namespace

void DeflateBytes(const unsigned char* data, int length, CHeapBytes& out, int& outLength) {
    // Empty data is refused, and the writer keeps such a stream as it is.
    if (data == nullptr || length <= 0) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }

    z_stream zs{};
    if (deflateInit(&zs, kCompressionLevel) != Z_OK) {
        throw PdfExcpt(kLocation, "Cannot init deflate filter.");
    }
    std::unique_ptr<z_stream, DeflateEnder> ender(&zs);

    // deflateBound is enough for one Z_FINISH call. For data below 2 GB it
    // cannot wrap even where uLong has 32 bits; SetData holds INT_MAX at most.
    const uLong bound = deflateBound(&zs, static_cast<uLong>(length));
    if (bound < static_cast<uLong>(length) || bound > static_cast<uLong>(INT_MAX)) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }
    CHeapBytes buffer(static_cast<unsigned char*>(std::malloc(bound)));
    if (!buffer) {
        throw std::bad_alloc();
    }
    // zlib reads the input through a non-const pointer but never writes it.
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = static_cast<uInt>(length);
    zs.next_out = buffer.get();
    zs.avail_out = static_cast<uInt>(bound);
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }
    // Streams keep their deflated data until the file is written: only as
    // large as it needs to be.
    const auto produced = static_cast<size_t>(zs.total_out);
    if (auto* shrunk = static_cast<unsigned char*>(std::realloc(buffer.get(), produced))) {
        (void)buffer.release();
        buffer.reset(shrunk);
    }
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
