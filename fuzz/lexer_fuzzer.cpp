// The lexer and CPdfParser2 over arbitrary bytes: values are parsed until the
// end of input (or a bounded number of values), every stream value is read
// back, and only PdfExcpt may leave the parser.
//
// The first byte also selects decryption: bit 0 parses with an RC4 file key,
// bit 1 with an AES one, so strings and streams go through decryption too.
#include <cstddef>
#include <cstdint>

#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/Object2.h"
#include "pdf/objects/Parser2.h"
#include "pdf/objects/PdfExcpt.h"
#include "pdf/objects/PdfObject.h"

namespace {

constexpr int kMaxValues = 10000;
constexpr int kMaxStreamBytes = 1 << 20;

// Nothing is stored: references resolve to null, except that generation 1
// gives the object number as an integer, so that a stream Length may come
// through a reference.
class CFuzzFetcher : public IPdfFetcher {
public:
    CPdfObject2 Fetch(int objNum, int genNum) override {
        return genNum == 1 ? CPdfObject2::MakeInt(objNum) : CPdfObject2::MakeNull();
    }
};

// Walks stored values in place (copying a container at every level would
// cost depth x size); references are resolved once through the fetcher.
void Visit(const CPdfObject2& value, int depth) {
    if (value.IsStream()) {
        CPdfStream2* stream = value.GetStream();
        stream->Reset();
        int read = 0;
        while (read < kMaxStreamBytes && stream->GetChar() >= 0) {
            ++read;
        }
    } else if (value.IsArray() && depth < kMaxNesting) {
        const CPdfArray2& array = *value.GetArray();
        for (int i = 0; i < array.GetCount(); ++i) {
            if (array.At(i).IsRef()) {
                Visit(array.Get(i), depth + 1);
            } else {
                Visit(array.At(i), depth + 1);
            }
        }
    } else if (value.IsDict() && depth < kMaxNesting) {
        const CPdfDictionary2& dict = *value.GetDict();
        for (int i = 0; i < dict.GetCount(); ++i) {
            if (dict.ValueAt(i).IsRef()) {
                Visit(dict.Lookup(dict.KeyAt(i)), depth + 1);
            } else {
                Visit(dict.ValueAt(i), depth + 1);
            }
        }
    } else if (value.IsString()) {
        value.GetStringBytes();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned char kFileKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                               0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    const unsigned char* fileKey = nullptr;
    int algorithm = kCryptRC4;
    int keyLength = 5;
    if (size > 0 && (data[0] & 1) != 0) {
        fileKey = kFileKey;
    }
    if (size > 0 && (data[0] & 2) != 0) {
        fileKey = kFileKey;
        algorithm = kCryptAES;
        keyLength = 16;
    }

    CFuzzFetcher fetcher;
    // The base stream outlives every value parsed from it, as the file's does.
    CPdfStream2* base =
        new CPdfMemoryStream(data, 0, static_cast<int64_t>(size), false, CPdfObject2());
    {
        CPdfLexer lexer(base->MakeSubStream(0, false, 0, CPdfObject2()));
        CPdfParser2 parser(&fetcher, &lexer);
        for (int i = 0; i < kMaxValues; ++i) {
            try {
                CPdfObject2 value = parser.NextObject(fileKey, algorithm, keyLength, 7, 0);
                if (value.IsEOF()) {
                    break;
                }
                Visit(value, 0);
            } catch (const PdfExcpt&) {
                // A clean refusal of one value ("Missing 'endstream'"); the
                // parser goes on after it.
            }
        }
    }
    base->DecRef();
    return 0;
}
