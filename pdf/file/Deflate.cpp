// CPdfStream::Deflate: compresses decoded stream data with zlib before saving.
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include <zlib.h>

#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kLocation = "CPdfStream::Deflate()";
constexpr int kCompressionLevel = 9;

struct DeflateEnder {
    void operator()(z_stream* zs) const { deflateEnd(zs); }
};

}  // namespace

void CPdfStream::Deflate() {
    if (!m_decoded) {
        throw PdfExcpt(kLocation, "The stream is already compressed");
    }
    if (!m_recompress) {
        return;  // it had no filter when read: written back uncompressed
    }
    // Empty data is refused, and the writer keeps such a stream as it is.
    if (m_data == nullptr || m_length <= 0) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }

    z_stream zs{};
    if (deflateInit(&zs, kCompressionLevel) != Z_OK) {
        throw PdfExcpt(kLocation, "Cannot init deflate filter.");
    }
    std::unique_ptr<z_stream, DeflateEnder> ender(&zs);

    // deflateBound is enough for one Z_FINISH call. For data below 2 GB it
    // cannot wrap even where uLong has 32 bits; SetData holds INT_MAX at most.
    const uLong bound = deflateBound(&zs, static_cast<uLong>(m_length));
    if (bound < static_cast<uLong>(m_length) || bound > static_cast<uLong>(INT_MAX)) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }
    CHeapBytes out(static_cast<unsigned char*>(std::malloc(bound)));
    if (!out) {
        throw std::bad_alloc();
    }
    zs.next_in = m_data;
    zs.avail_in = static_cast<uInt>(m_length);
    zs.next_out = out.get();
    zs.avail_out = static_cast<uInt>(bound);
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        throw PdfExcpt(kLocation, "Cannot deflate stream data.");
    }
    SetData(out.release(), static_cast<int>(zs.total_out), false);
    m_dict.Set("Filter", new CPdfName("FlateDecode"));
}
