// Processing content against a loaded document: its pages, inherited
// attributes and stored font objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/document/PdfDocument.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

// A PDF with a classic cross-reference table holding objects 1..n in order.
std::string BuildPdf(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

TEST(ContentDocument, ProcessesPagesOfALoadedDocument) {
    const std::string pdf = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        // Resources and rotation inherited by page 4.
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 90 "
        "/Resources << /Font << /F2 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 0 /Resources << /Font 7 0 R >> >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /F1 5 0 R >>",
    });
    CPdfDocument document;
    document.Load(reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    ASSERT_EQ(document.GetLeafCount(), 2);

    const struct {
        int page;
        const char* font;
        int rotation;
    } cases[] = {{1, "F1", 0}, {2, "F2", 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        CSinkLog log;
        auto stream = Parse("BT /F1 12 Tf /F2 10 Tf (x) Tj ET", c.page);
        stream->SetTextSink(std::make_unique<CRecordingSink>(&log));
        ASSERT_EQ(ErrorOf([&] { stream->ProcessedContent(&document); }), "");
        EXPECT_EQ(stream->GetDocument(), &document);
        EXPECT_EQ(stream->GetRotation(), c.rotation);
        ASSERT_EQ(log.shown.size(), 1u);
        EXPECT_EQ(log.shown[0].fontResource, c.font);
        // Processing again reuses the document's fonts safely.
        ASSERT_EQ(ErrorOf([&] { stream->ProcessedContent(&document); }), "");
        EXPECT_EQ(log.shown[0].fontResource, c.font);
    }

    auto missing = Parse("q", 3);
    EXPECT_EQ(ErrorOf([&] { missing->ProcessedContent(&document); }),
              "CPdfContentStream::ProcessedContent : One of page objects is missing");
}

}  // namespace
