// ProcessedContent against a loaded document: the document seen as a content
// source (its pages and stored objects).
#include "pdf/content/ContentStream.h"
#include "pdf/document/PdfDocument.h"

namespace {

class CDocumentContentSource : public IPdfContentSource {
public:
    explicit CDocumentContentSource(CPdfDocument* document) : m_document(document) {}

    IPdfObject* GetObject(int objNum, int genNum) override {
        return m_document->GetObject(objNum, genNum);
    }
    CPdfDictionary* FindPage(int pageNumber, int* rotate) override {
        return m_document->FindPage(pageNumber, rotate);
    }
    CPdfDocument* GetDocument() const { return m_document; }

private:
    CPdfDocument* m_document;
};

}  // namespace

void CPdfContentStream::ProcessedContent(CPdfDocument* document) {
    if (document == nullptr) {
        throw PdfExcpt("CPdfContentStream::ProcessedContent", "One of page objects is missing");
    }
    // Fonts of earlier runs keep their adapter as resolver: reuse it for the
    // same document, keep it alive for another.
    IPdfContentSource* source = nullptr;
    for (const auto& owned : m_ownedSources) {
        if (static_cast<CDocumentContentSource*>(owned.get())->GetDocument() == document) {
            source = owned.get();
        }
    }
    if (source == nullptr) {
        m_ownedSources.push_back(std::make_unique<CDocumentContentSource>(document));
        source = m_ownedSources.back().get();
    }
    Process(source, document);
}
