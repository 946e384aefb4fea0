// Whole-document load over arbitrary bytes, then the page tree, the typed
// lookups and the writer: SaveToBuffer with its two-call protocol, and once
// more after RC4 encryption. Only PdfExcpt may leave the engine.
//
// The password callback answers "view" (the user password of the encrypted
// seeds) and then gives up, so the password loop, authorisation and
// decryption are reached and the loop's end is exercised.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

// Output larger than this is not rendered (the harness stays fast).
constexpr int kMaxOutput = 64 << 20;
// Pages visited through FindPage.
constexpr int kMaxPages = 2000;

class CCallback : public IPdfDocumentCallback {
public:
    bool OnProgress(const char*, int percent) override { return percent >= 0 && percent <= 100; }
    bool OnPasswordRequest(CPdfDocument*, std::string& password) override {
        password = "view";
        return ++m_requests < 3;
    }

private:
    int m_requests = 0;
};

void SaveToBuffer(CPdfDocument& doc) {
    int size = 0;
    try {
        doc.SaveToBuffer(nullptr, size);
    } catch (const PdfSmallBfrExcpt& e) {
        size = e.GetRequiredSize();
    }
    if (size <= 0 || size > kMaxOutput) {
        return;
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(size));
    doc.SaveToBuffer(buffer.data(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCallback callback;
    CPdfDocument doc(&callback);
    try {
        doc.Load(data, size);
        if (!doc.IsLoaded()) {
            return 0;
        }
        try {
            (void)doc.GetPageCount();
        } catch (const PdfExcpt&) {
        }
        const int pages = doc.GetLeafCount() < kMaxPages ? doc.GetLeafCount() : kMaxPages;
        for (int page = 1; page <= pages; ++page) {
            int rotate = 0;
            CPdfDictionary* dict = doc.FindPage(page, &rotate);
            if (dict != nullptr) {
                (void)doc.FindResources(dict);
                (void)doc.LookupArray(*dict, "Annots");
            }
        }
        (void)doc.GetProducer();
        SaveToBuffer(doc);
        CPdfPermissions permissions;
        doc.GetEncryptionParameters(permissions);
        doc.CompressAllStreams();
        doc.Encrypt("owner", "user", doc.GetKeyBits(), permissions);
        SaveToBuffer(doc);
    } catch (const PdfExcpt&) {
    }
    return 0;
}
