// CPdfStream::Inflate: decodes a stream's data in place through its filter list
// (FlateDecode through zlib, ASCII85Decode) and removes the filter entries.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

#include "pdf/file/StreamFilters.h"
#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kLocation = "CPdfStream::Inflate()";
constexpr size_t kFirstOutputSize = 64 * 1024;

enum class EFilter { kFlate, kAscii85 };

EFilter ParseFilterName(const IPdfObject* value) {
    const std::string& name = static_cast<const CPdfName*>(value)->GetBytes();
    if (name == "FlateDecode" || name == "Fl") {
        return EFilter::kFlate;
    }
    if (name == "ASCII85Decode" || name == "A85") {
        return EFilter::kAscii85;
    }
    throw PdfExcpt(kLocation, "Unsupported filter");
}

EFilter ParseFilterElement(const IPdfObject* value) {
    switch (value->GetType()) {
    case kPdfTypeName:
        return ParseFilterName(value);
    case kPdfTypeIndirectRef:
        throw PdfExcpt(kLocation, "Ref object. todo list");
    default:
        throw PdfExcpt(kLocation, "Unsupported filter");
    }
}

// The filter list, read from the dictionary in key order, so "F" and "Filter"
// are seen before "FunctionType". Returns false when the scan reaches
// "FunctionType": function streams with a filter array, or none, are left
// as they are.
bool CollectFilters(const CPdfDictionary& dict, std::vector<EFilter>& filters) {
    for (const auto& entry : dict.GetMap()) {
        const std::string& key = entry.first;
        const IPdfObject* value = entry.second;
        if (key == "FunctionType") {
            return false;
        }
        if ((key != "Filter" && key != "F") || value == nullptr ||
            value->GetType() == kPdfTypeNull) {
            continue;
        }
        if (value->GetType() != kPdfTypeArray) {
            // A single filter name ends the scan.
            filters.push_back(ParseFilterElement(value));
            return true;
        }
        const auto* array = static_cast<const CPdfArray*>(value);
        for (int i = 0; i < array->GetCount(); ++i) {
            filters.push_back(ParseFilterElement(array->GetAt(i)));
        }
    }
    return true;
}

struct InflateEnder {
    void operator()(z_stream* zs) const { inflateEnd(zs); }
};

// Inflates zlib data whole. The output buffer grows until the end of the
// deflate data; input that ends early (a truncated stream) keeps what was
// decoded. Output beyond `maxSize` raises instead of being cut.
CHeapBytes InflateZlib(const unsigned char* data, int length, int64_t maxSize, size_t& outLength) {
    z_stream zs{};
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(length);
    if (inflateInit(&zs) != Z_OK) {
        throw PdfExcpt(kLocation, "Failed to initialize filter");
    }
    std::unique_ptr<z_stream, InflateEnder> ender(&zs);

    // One byte more than the limit tells "exactly the limit" from "more".
    const size_t limit = static_cast<size_t>(maxSize < 0 ? 0 : maxSize) + 1;
    size_t capacity = std::min(limit, kFirstOutputSize);
    CHeapBytes out(static_cast<unsigned char*>(std::malloc(capacity)));
    if (!out) {
        throw std::bad_alloc();
    }
    size_t produced = 0;
    for (;;) {
        zs.next_out = out.get() + produced;
        zs.avail_out = static_cast<uInt>(capacity - produced);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        produced = capacity - zs.avail_out;
        if (produced > static_cast<size_t>(maxSize)) {
            throw PdfExcpt(kLocation, "Failed to inflate data");
        }
        if (ret == Z_STREAM_END) {
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            throw PdfExcpt(kLocation, "Failed to inflate data");
        }
        if (zs.avail_out == 0) {
            const size_t grown = capacity > limit / 2 ? limit : capacity * 2;
            auto* bigger = static_cast<unsigned char*>(std::realloc(out.get(), grown));
            if (bigger == nullptr) {
                throw std::bad_alloc();
            }
            out.release();
            out.reset(bigger);
            capacity = grown;
            continue;
        }
        if (zs.avail_in == 0) {
            break;  // truncated data: keep what it gave
        }
        throw PdfExcpt(kLocation, "Failed to inflate data");
    }
    outLength = produced;
    return out;
}

}  // namespace

void InflateStream(CPdfStream& stream, int64_t maxInflatedSize) {
    if (stream.GetData() == nullptr || stream.GetDataLength() <= 0) {
        return;
    }
    if (stream.IsDecoded()) {
        throw PdfExcpt(kLocation, "The stream is already uncompressed");
    }
    std::vector<EFilter> filters;
    if (!CollectFilters(stream.GetDictionary(), filters)) {
        return;
    }
    if (filters.empty()) {
        stream.SetDecoded(true);
        stream.SetRecompress(false);
        return;
    }
    // Each step replaces the data, so a failing later step keeps the earlier
    // steps' results.
    for (EFilter filter : filters) {
        if (filter == EFilter::kAscii85) {
            stream.Decode85(stream.GetData(), stream.GetDataLength());
            continue;
        }
        size_t length = 0;
        CHeapBytes out =
            InflateZlib(stream.GetData(), stream.GetDataLength(), maxInflatedSize, length);
        if (length == 0) {
            out.reset();
        } else if (auto* shrunk = static_cast<unsigned char*>(std::realloc(out.get(), length))) {
            out.release();
            out.reset(shrunk);
        }
        stream.SetData(out.release(), static_cast<int>(length), true);
    }
    stream.SetDecoded(true);
    // "DecodeParms" stays: the data keeps any predictor, and Deflate restores
    // the filter it belongs to.
    stream.GetDictionary().Remove("Filter");
    stream.GetDictionary().Remove("F");
}

void CPdfStream::Inflate() { InflateStream(*this, kMaxInflatedSize); }
