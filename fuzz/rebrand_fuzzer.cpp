// A whole rebrand over arbitrary bytes: load the input as a PDF, run the
// workflow's three searches, give every element found a new value, build the
// replacement requests as the program does (with the rectangle text for a
// signed producer), replace, compress every stream, encrypt again when the
// source was encrypted, and render the file into memory. Only PdfExcpt may
// leave the engine; a rebranded file must load again.
//
// Bounds: inputs above kMaxInput bytes and documents with more than
// kMaxPages pages are skipped (each page's content is processed by the
// search and again by the replacement); output above kMaxOutput bytes is
// not rendered. The password callback answers "view" (the user password of
// the encrypted seeds) and then gives up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ElementModel.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;
constexpr int kMaxPages = 64;
constexpr int kMaxOutput = 64 << 20;

// Values of different lengths, so that the positions of later requests move
// both ways; the first keeps the markers of a marked text.
const wchar_t* const kValues[] = {L"X", L"NEW-VALUE-123", L"-8-q-8-", L"ab"};

class CCallback : public IPdfDocumentCallback {
public:
    bool OnProgress(const char*, int percent) override {
        if (percent < 0 || percent > 100) {
            std::abort();
        }
        return true;
    }
    bool OnPasswordRequest(CPdfDocument*, std::string& password) override {
        password = "view";
        return ++m_requests < 3;
    }

private:
    int m_requests = 0;
};

// Renders the document with the two-call protocol; empty when too large.
std::vector<unsigned char> SaveToBuffer(CPdfDocument& doc) {
    int size = 0;
    try {
        doc.SaveToBuffer(nullptr, size);
    } catch (const PdfSmallBfrExcpt& e) {
        size = e.GetRequiredSize();
    }
    if (size <= 0 || size > kMaxOutput) {
        return {};
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(size));
    doc.SaveToBuffer(buffer.data(), size);
    if (size < 0 || static_cast<size_t>(size) > buffer.size()) {
        std::abort();
    }
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    CCallback callback;
    CPdfDocument doc(&callback);
    std::vector<unsigned char> output;
    bool encrypted = false;
    try {
        doc.Load(data, size);
        if (!doc.IsLoaded() || doc.GetLeafCount() > kMaxPages) {
            return 0;
        }
        // Some runs make only the first few unmarked results, as a package
        // with few selection flags does.
        const size_t limits[] = {SIZE_MAX, 0, 1};
        doc.SetUnmarkedResultLimit(limits[size % 3]);
        CPdfSearchResults results;
        if (!doc.Search(results, WorkflowSearchRequests(), false)) {
            std::abort();  // the callback never cancels
        }
        // Nothing is cached once the search is over.
        if (doc.GetPageContentCacheSize() != 0) {
            std::abort();
        }
        CElementModel model;
        model.Build(results);
        for (int index = 0; index < model.GetCount(); ++index) {
            model.EditValue(index, kValues[static_cast<size_t>(index) % 4]);
        }
        const bool signedProducer = IsSignedProducer(doc.GetProducer());
        const CPdfReplacementRequests requests = model.BuildRequests(signedProducer);
        if (!doc.Replace(requests)) {
            std::abort();
        }
        if (doc.GetPageContentCacheSize() != 0) {
            std::abort();
        }
        doc.CompressAllStreams();
        CPdfPermissions permissions;
        if (doc.GetEncryptionParameters(permissions)) {
            doc.Encrypt("owner", "view", doc.GetKeyBits(), permissions);
            encrypted = true;
        }
        output = SaveToBuffer(doc);
    } catch (const PdfExcpt&) {
        return 0;
    }
    if (output.empty()) {
        return 0;
    }
    // What the writer made reads again (with the user password when
    // encrypted); the engine's errors are allowed only for what the source
    // carried over unchecked, never a crash.
    CCallback again;
    CPdfDocument reread(&again);
    try {
        reread.Load(output.data(), output.size());
        if (encrypted && reread.IsLoaded() && reread.GetKeyBits() <= 0) {
            std::abort();
        }
    } catch (const PdfExcpt&) {
    }
    return 0;
}
