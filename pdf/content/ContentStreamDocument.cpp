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

CPdfPreparedPage CPdfContentStream::PreparePage(CPdfDocument* document, int pageNumber) {
    CPdfPreparedPage prepared;
    prepared.document = document;
    prepared.pageNumber = pageNumber;
    if (document == nullptr) {
        prepared.error = std::make_exception_ptr(
            PdfExcpt("CPdfContentStream::ProcessedContent", "One of page objects is missing"));
        return prepared;
    }
    prepared.source = std::make_unique<CDocumentContentSource>(document);
    ReadResources(prepared.source.get(), pageNumber, prepared);
    return prepared;
}

void CPdfContentStream::ProcessedContent(CPdfPreparedPage&& prepared) {
    // The stream shows the page it was prepared for. Without an adapter
    // PreparePage failed before reading anything: its error is raised (in
    // Process, after the adapter, when reading the resources failed).
    m_pageNumber = prepared.pageNumber;
    if (prepared.source == nullptr) {
        if (prepared.error) {
            std::rethrow_exception(prepared.error);
        }
        throw PdfExcpt("CPdfContentStream::ProcessedContent", "One of page objects is missing");
    }
    // The adapter the fonts were made with lives as long as they do; it also
    // serves later runs against the same document.
    IPdfContentSource* source = nullptr;
    for (const auto& owned : m_ownedSources) {
        if (static_cast<CDocumentContentSource*>(owned.get())->GetDocument() == prepared.document) {
            source = owned.get();
        }
    }
    m_ownedSources.push_back(std::move(prepared.source));
    if (source == nullptr) {
        source = m_ownedSources.back().get();
    }
    Process(source, prepared.document, &prepared);
}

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
