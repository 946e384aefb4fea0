// The second layer's own inflater with predictors, built through the filter
// chain. The first five bytes choose the decode parameters (valid or not), the
// rest is the stream data. Checks: decoding ends within the bound that DEFLATE
// allows, a second pass after Reset gives the same bytes, LookChar agrees with
// GetChar, and without a predictor the output equals zlib's wherever zlib
// decodes the whole stream.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "pdf/file/Stream2.h"
#include "pdf/objects/Object2.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

// zlib's complete decoding of `data`, or false when zlib rejects or the data ends early.
bool ZlibInflate(const uint8_t* data, size_t size, std::string& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    unsigned char chunk[16384];
    int ret = Z_OK;
    while (ret == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        ret = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(chunk), sizeof(chunk) - zs.avail_out);
        if (ret == Z_OK && zs.avail_out != 0 && zs.avail_in == 0) {
            break;
        }
    }
    inflateEnd(&zs);
    return ret == Z_STREAM_END;
}

// Reads the stream to its end, at most `limit` bytes (abort beyond: the
// stream did not end).
std::string ReadAll(CPdfStream2& stream, size_t limit, bool peek) {
    std::string out;
    stream.Reset();
    for (;;) {
        const int peeked = peek ? stream.LookChar() : 0;
        const int c = stream.GetChar();
        if (peek && peeked != c) {
            std::abort();
        }
        if (c < 0) {
            break;
        }
        out.push_back(static_cast<char>(c));
        if (out.size() > limit) {
            std::abort();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    static const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 1, 1, 12, 12, 2, 3, 0, 16};
    static const int kBits[] = {8, 8, 1, 2, 4, 16, 8, 3, 0, 32};
    const int predictor = kPredictors[data[0] & 15];
    const int colors = (data[1] & 0x80) != 0 ? (data[1] & 0x3f) : 1 + (data[1] & 3);
    const int bits = kBits[data[2] % 10];
    const int columns = (data[3] << 8 | data[4]) - 2;
    const uint8_t* body = data + 5;
    const size_t bodySize = size - 5;

    auto parms = std::make_unique<CPdfDictionary2>(nullptr);
    parms->Add("Predictor", CPdfObject2::MakeInt(predictor));
    parms->Add("Columns", CPdfObject2::MakeInt(columns));
    parms->Add("Colors", CPdfObject2::MakeInt(colors));
    parms->Add("BitsPerComponent", CPdfObject2::MakeInt(bits));
    auto dict = std::make_unique<CPdfDictionary2>(nullptr);
    dict->Add("Filter", CPdfObject2::MakeName("FlateDecode"));
    dict->Add("DecodeParms", CPdfObject2::MakeDict(std::move(parms)));
    const CPdfObject2 dictValue = CPdfObject2::MakeDict(std::move(dict));

    try {
        CPdfStream2* source =
            new CPdfMemoryStream(body, 0, static_cast<int64_t>(bodySize), false, dictValue);
        CPdfStream2* stream = MakeFilterChain(dictValue, source);
        if (stream == nullptr) {
            return 0;
        }
        // DEFLATE yields at most 258 bytes per two input bits (a one-bit
        // length code and a one-bit distance code); predictors only drop bytes.
        const size_t limit = bodySize * 8 * 129 + 258;
        const std::string first = ReadAll(*stream, limit, false);
        const std::string second = ReadAll(*stream, limit, true);
        if (first != second) {
            std::abort();
        }
        std::string reference;
        if (predictor == 1 && ZlibInflate(body, bodySize, reference) && reference != first) {
            std::abort();
        }
        stream->DecRef();
    } catch (const PdfExcpt&) {
    }
    return 0;
}
