// CPdfFile over arbitrary bytes: header search, the cross-reference chain,
// the security handler, then Fetch and GetRawObject of every entry (within a
// bound) with every fetched stream read back. Only PdfExcpt may leave the
// engine.
//
// The first byte selects the passwords handed to the open: bit 0 the owner
// password "o", bit 1 the user password "u" (the passwords of the encrypted
// seeds), so that both authorisation paths and decryption are reached.
#include <cstddef>
#include <cstdint>

#include "pdf/file/PdfFile.h"
#include "pdf/file/Stream2.h"
#include "pdf/file/XRef.h"
#include "pdf/objects/Object2.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

constexpr int kMaxEntries = 20000;
constexpr int kMaxStreamBytes = 64 * 1024;

void Drain(const CPdfObject2& value) {
    if (!value.IsStream()) {
        return;
    }
    CPdfStream2* stream = value.GetStream();
    stream->Reset();
    for (int read = 0; read < kMaxStreamBytes && stream->GetChar() >= 0; ++read) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const char* owner = (data[0] & 1) != 0 ? "o" : nullptr;
    const char* user = (data[0] & 2) != 0 ? "u" : nullptr;
    CPdfFile file;
    try {
        if (!file.Open(data + 1, size - 1, owner, user)) {
            return 0;
        }
    } catch (const PdfExcpt&) {
        return 0;
    }
    CPdfXRef& xref = *file.GetXRef();
    const int count = xref.GetEntryCount() < kMaxEntries ? xref.GetEntryCount() : kMaxEntries;
    for (int num = 0; num < count; ++num) {
        try {
            const CPdfXRefEntry entry = xref.GetEntry(num);
            Drain(xref.Fetch(num, entry.type == kXRefInUse ? entry.gen : 0));
        } catch (const PdfExcpt&) {
        }
        try {
            size_t length = 0;
            file.GetRawObject(num, &length);
        } catch (const PdfExcpt&) {
        }
    }
    try {
        Drain(xref.GetTrailer().GetDict()->Lookup("Root"));
    } catch (const PdfExcpt&) {
    }
    return 0;
}
