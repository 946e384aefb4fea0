// CPdfStream::Inflate over FlateDecode, ASCII85Decode or both (the first byte
// chooses), then Deflate and Inflate again: the second round must give back
// the bytes of the first. Only PdfExcpt may leave the engine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/file/StreamFilters.h"
#include "pdf/objects/PdfObjects.h"

namespace {

// Small enough that a decompression bomb costs milliseconds.
constexpr int64_t kFuzzInflateLimit = int64_t{16} << 20;

void SetFilters(CPdfDictionary& dict, uint8_t choice) {
    switch (choice % 5) {
    case 0:
        dict.Set("Filter", new CPdfName("FlateDecode"));
        break;
    case 1:
        dict.Set("Filter", new CPdfName("ASCII85Decode"));
        break;
    case 2: {
        auto* both = new CPdfArray;
        both->Append(new CPdfName("A85"));
        both->Append(new CPdfName("Fl"));
        dict.Set("Filter", both);
        break;
    }
    case 3: {
        auto* both = new CPdfArray;
        both->Append(new CPdfName("FlateDecode"));
        both->Append(new CPdfName("ASCII85Decode"));
        dict.Set("F", both);
        break;
    }
    default:
        dict.Set("F", new CPdfName("Fl"));
        dict.Set("FunctionType", new CPdfNumeric(4));
        break;
    }
}

std::string DataOf(const CPdfStream& stream) {
    return stream.GetDataLength() == 0
               ? std::string()
               : std::string(reinterpret_cast<const char*>(stream.GetData()),
                             static_cast<size_t>(stream.GetDataLength()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    CPdfStream stream;
    SetFilters(stream.GetDictionary(), data[0]);
    stream.SetDataCopy(data + 1, size - 1);
    try {
        InflateStream(stream, kFuzzInflateLimit);
    } catch (const PdfExcpt&) {
        return 0;
    }
    if (!stream.IsDecoded() || stream.GetDataLength() == 0) {
        return 0;
    }
    const std::string decoded = DataOf(stream);
    try {
        stream.Deflate();
        InflateStream(stream, kFuzzInflateLimit);
    } catch (const PdfExcpt&) {
        std::abort();  // our own compressed data must inflate
    }
    if (DataOf(stream) != decoded) {
        std::abort();
    }
    return 0;
}
